#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/gate.h"
#include "app/home_shell.h"
#include "app/tovio_app.h"
#include "platform/data_protection.h"
#include "store/chat_store.h"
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

// Signs asha in (accepting the terms if asked) and waits for her chats; nullptr when any step
// does not come.
inline HomeShell* enterShell(TovioApp& app, const QString& password) {
    if (!waitFor([&] { return app.gate()->shows() == Gate::Shows::signIn; })) {
        return nullptr;
    }
    signIn(app, QStringLiteral("asha"), password);
    if (!waitFor([&] {
            return app.gate()->shows() == Gate::Shows::terms ||
                   app.gate()->shows() == Gate::Shows::shell;
        })) {
        return nullptr;
    }
    if (app.gate()->shows() == Gate::Shows::terms) {
        auto* terms = app.gate()->content();
        terms->findChild<QCheckBox*>(QStringLiteral("agree"))->click();
        terms->findChild<QPushButton*>(QStringLiteral("accept"))->click();
    }
    if (!waitFor([&] { return app.gate()->shows() == Gate::Shows::shell; })) {
        return nullptr;
    }
    auto* shell = app.findChild<HomeShell*>();
    if (!shell || !waitFor([&] { return shell->store()->loaded(); })) {
        return nullptr;
    }
    return shell;
}

}  // namespace tovio::test
