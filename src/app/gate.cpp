/*
 * Picks the one widget the window shows in front of the app and swaps it as the session and the
 * profile load change. `rebuild` reads the session (`ready`, `username`) and the profile in `me_`,
 * then chooses the waiting, sign-in, loading, failed, terms or shell page; `show` replaces
 * `content_` only when the widget really differs. When the user changes, `rebuild` posts `loadMe`,
 * a coroutine that stores the profile or the error and then calls `rebuild` again. `retry` clears
 * `lastUser_` so the next `rebuild` treats the user as new and asks the server again. Language and
 * keyring callbacks refresh the waiting line and rebuild the failure page.
 */
#include "app/gate.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "api/api.h"
#include "api/chat_service.h"
#include "app/home_shell.h"
#include "i18n/i18n.h"
#include "platform/data_protection.h"
#include "screens/login_screen.h"
#include "screens/terms_screen.h"
#include "store/local_cache.h"
#include "store/session.h"
#include "ui/metrics.h"
#include "ui/services.h"
#include "ui/theme.h"
#include "widgets/common.h"
#include "widgets/image_cache.h"

namespace tovio {

Gate::Gate(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("gate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Every session change reruns the whole choice, so `rebuild` must be safe to call any number
    // of times; it keeps the shown widget whenever the page it picks is already up.
    connect(services().session, &Session::changed, this, &Gate::rebuild);
    if (auto* protection = services().protection) {
        // The QPointer guard lets the protection object call back after this gate is gone.
        protection->onWaitingChanged([self = QPointer<Gate>(this)] {
            if (self) {
                self->showWaitingFor();
            }
        });
    }
    connect(&appLang(), &AppLang::changed, this, [this] {
        showWaitingFor();
        // The failure page is translated only when it is built, and `rebuild` returns early while
        // `shows_` is failed. Switching to loading with no widget first makes `rebuild` build the
        // page again.
        if (shows_ == Shows::failed) {
            show(Shows::loading, nullptr);  // the failure page is built again, translated
            rebuild();
        }
    });
    rebuild();
}

HomeShell* Gate::shell() const {
    return qobject_cast<HomeShell*>(content_.data());
}

void Gate::show(Shows what, QWidget* content) {
    // The state is recorded even when the widget stays. Calling it with nullptr changes only the
    // state once the old content is gone.
    shows_ = what;
    if (content_ == content) {
        return;
    }
    if (content_) {
        layout()->removeWidget(content_);
        // Detached at once, so its pending work sees that it left the window.
        content_->setParent(nullptr);
        // Pressing Try again replaces the failure page from inside that page's own clicked signal,
        // so the widget is deleted later rather than at once.
        content_->deleteLater();
    }
    content_ = content;
    if (content) {
        layout()->addWidget(content);
        content->show();
    }
}

void Gate::rebuild() {
    Session& session = *services().session;
    // Until the session is restored only the waiting page shows. It is built once and kept while
    // the state stays waiting with its widget present.
    if (!session.ready) {
        if (shows_ != Shows::waiting || !content_) {
            auto* page = centredSpinner();
            waitingFor_ = new QLabel;
            waitingFor_->setObjectName(QStringLiteral("waitingFor"));
            waitingFor_->setProperty("role", "muted");
            waitingFor_->setAlignment(Qt::AlignCenter);
            static_cast<QVBoxLayout*>(page->layout())->insertWidget(2, waitingFor_);
            show(Shows::waiting, new HudBackground(page));
            showWaitingFor();
        }
        return;
    }
    if (!session.username) {
        // Both are cleared so a later sign-in, even as the same user, loads the profile afresh.
        me_.reset();
        lastUser_.reset();
        if (shows_ != Shows::signIn) {
            // Signed out: the pictures the user saw, opened secret ones among them, go too.
            ImageCache::instance().clear();
            show(Shows::signIn, new LoginScreen);
        }
        return;
    }
    const QString user = *session.username;
    // A new or changed user drops the previous profile and error. The load is posted rather than
    // run here, so this `rebuild` first shows loading, or the shell from the cache.
    if (lastUser_ != user) {
        lastUser_ = user;
        me_.reset();
        error_.reset();
        // A profile kept from the last run opens the shell at once; the server's comes after.
        if (const auto& cache = session.cache(); cache && cache->user() == user) {
            // The kept profile is used only when it belongs to this user, its terms are accepted
            // and the cache holds chats; otherwise the loading page waits for the server.
            if (auto kept = cache->me(); kept && kept->termsAccepted && cache->hasChats()) {
                me_ = std::move(kept);
            }
        }
        // The user is captured by value, so `loadMe` can check whether the answer still matters.
        QTimer::singleShot(0, this, [this, user] { loadMe(user); });
    }
    if (!me_) {
        if (error_) {
            // Once built, the failure page stays; later calls return here until `retry` clears the
            // error.
            if (shows_ == Shows::failed) {
                return;
            }
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->addStretch();
            auto* text = new QLabel(t(*error_));
            text->setObjectName(QStringLiteral("gateError"));
            text->setAlignment(Qt::AlignCenter);
            text->setWordWrap(true);
            column->addWidget(text);
            column->addSpacing(metrics::kSpaceL);
            auto* again = new QPushButton(t(QStringLiteral("Try again")));
            again->setObjectName(QStringLiteral("tryAgain"));
            again->setProperty("kind", "filled");
            again->setAccessibleName(again->text());
            connect(again, &QPushButton::clicked, this, &Gate::retry);
            column->addWidget(again, 0, Qt::AlignHCenter);
            column->addStretch();
            show(Shows::failed, new HudBackground(page));
        } else if (shows_ != Shows::loading) {
            show(Shows::loading, new HudBackground(centredSpinner()));
        }
        return;
    }
    if (me_->termsAccepted) {
        // One shell per user: a different user always gets a new shell and a new store.
        if (shows_ != Shows::shell || contentUser_ != user) {
            contentUser_ = user;
            show(Shows::shell, new HomeShell(user));
        }
        return;
    }
    if (shows_ != Shows::terms) {
        // Accepting the terms calls `retry`, which loads the profile again so `termsAccepted`
        // comes from the server.
        show(Shows::terms, new TermsScreen(me_->termsVersion, [self = QPointer<Gate>(this)] {
                 if (self) {
                     self->retry();
                 }
             }));
    }
}

void Gate::showWaitingFor() {
    if (!waitingFor_) {
        return;
    }
    // The keyring may be asking the user for a password meanwhile (a keyring never used).
    const auto* protection = services().protection;
    // The text is set on every call so a language change translates it. The line is shown only
    // while the protection object reports it is waiting, and stays hidden when there is none.
    waitingFor_->setText(t(QStringLiteral("Waiting for the system keyring…")));
    waitingFor_->setVisible(protection && protection->waitingForSystem());
}

void Gate::retry() {
    // With `lastUser_` cleared, `rebuild` treats the user as new: it drops `me_` and `error_` and
    // starts a fresh `loadMe`.
    lastUser_.reset();
    rebuild();
}

QCoro::Task<> Gate::loadMe(QString user) {
    // The gate may be destroyed while the request is awaited.
    QPointer<Gate> self(this);
    std::optional<MeInfo> me;
    std::optional<QString> failure;
    bool expired = false;
    try {
        me = co_await services().service->me();
    } catch (const ApiException& e) {
        // A 401 status is handed to the session as an expiry instead of being shown as an error.
        expired = e.status == 401;
        failure = e.message;
    } catch (...) {
        // Any other exception gives the generic network error text.
        failure = QString::fromUtf8(kNetworkErrorText);
    }
    // An answer for a user who is no longer the one asked about is dropped.
    if (!self || lastUser_ != user) {
        co_return;
    }
    if (expired) {
        services().session->expired();
        co_return;
    }
    if (me) {
        // The fresh profile is kept only in this user's cache, so the next run can take the
        // shortcut above.
        if (const auto& cache = services().session->cache(); cache && cache->user() == user) {
            cache->putMe(*me);
        }
        me_ = std::move(me);
    } else {
        error_ = failure;
    }
    // With `me_` set this moves on to the terms or the shell; with `error_` set it shows the
    // failure page.
    rebuild();
}

}  // namespace tovio
