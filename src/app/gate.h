#pragma once

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "api/models.h"

namespace tovio {

class HomeShell;

// What the window shows in front of the app: a waiting page until the session is restored, the
// sign-in screen while nobody is signed in, the terms screen until the current terms are
// accepted, then the home shell of the signed-in user.
class Gate : public QWidget {
    Q_OBJECT

  public:
    enum class Shows { waiting, signIn, loading, failed, terms, shell };

    explicit Gate(QWidget* parent = nullptr);

    Shows shows() const { return shows_; }
    QWidget* content() const { return content_; }
    HomeShell* shell() const;
    const std::optional<QString>& error() const { return error_; }

  private:
    void rebuild();
    void show(Shows what, QWidget* content);
    QCoro::Task<> loadMe(QString user);
    void retry();
    // The waiting page's line saying what it waits for, shown while the keyring does.
    void showWaitingFor();

    std::optional<MeInfo> me_;
    std::optional<QString> lastUser_;
    std::optional<QString> error_;
    Shows shows_ = Shows::waiting;
    QPointer<QWidget> content_;
    QPointer<QLabel> waitingFor_;
    QString contentUser_;
};

}  // namespace tovio
