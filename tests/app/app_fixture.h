#pragma once

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/gate.h"
#include "app/home_shell.h"
#include "app/tovio_app.h"
#include "platform/data_protection.h"
#include "support/plain_protection.h"
#include "support/temp_dir.h"

namespace tovio::test {

// Runs the event loop until `done` holds (false after `ms`).
template <typename F>
bool waitFor(F done, int ms = 10000) {
    return QTest::qWaitFor(done, ms);
}

// One app window on a server, with its own profile folder.
inline std::unique_ptr<TovioApp> makeApp(const QString& origin, const QString& profile,
                                         QSize size = QSize(1000, 700)) {
    AppOptions options;
    options.origin = origin;
    options.profileDir = profile;
    options.protection = std::make_unique<PlainProtection>();
    auto app = std::make_unique<TovioApp>(std::move(options));
    app->resize(size);
    app->show();
    return app;
}

// Types into the sign-in screen and submits.
inline void signIn(TovioApp& app, const QString& user, const QString& password) {
    auto* content = app.gate()->content();
    content->findChild<QLineEdit*>(QStringLiteral("username"))->setText(user);
    auto* pass = content->findChild<QLineEdit*>(QStringLiteral("password"));
    pass->setText(password);
    QTest::keyClick(pass, Qt::Key_Return);
}

}  // namespace tovio::test
