#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "api/api.h"
#include "api/models.h"

namespace tovio {

class DataProtection;
class LocalCache;
class Prefs;

// Who is signed in. Restores a saved sign-in at start, signs in (with a second step when the
// account asks for it), keeps the token protected in the preference store, signs out, and ends
// the session when the server no longer accepts it. Emits `changed()` after every change.
class Session : public QObject {
    Q_OBJECT

  public:
    Session(Api& api, Prefs& prefs, DataProtection& protection, QObject* parent = nullptr);

    Api& api;
    std::optional<QString> username;  // none = signed out
    bool ready = false;               // true once `init` has finished

    // Keeps the signed-in account's local cache in `dir` (before `init`); none keeps no cache.
    void setCacheDir(const QString& dir) { cacheDir_ = dir; }
    // The local cache of the signed-in user; null when none is kept.
    const std::shared_ptr<LocalCache>& cache() const { return cache_; }

    // Restores the saved sign-in and checks it with the server. Never throws.
    QCoro::Task<void> init();
    // First sign-in step. Never throws: failures come back in the result.
    QCoro::Task<LoginResult> login(QString username, QString password);
    // Second sign-in step with the token of the first one. Never throws.
    QCoro::Task<LoginResult> verifyMfa(QString mfaToken, QString code);
    // Signs out on the server (whatever it answers) and locally. Never throws.
    QCoro::Task<void> logout();
    // The server answered 401: forgets the session; nothing happens while signed out.
    void expired();

  signals:
    void changed();

  private:
    QCoro::Task<void> _accept(QJsonObject answer);
    void _clear();
    // Opens the cache of `user` with the profile's key (made on first use).
    QCoro::Task<void> openCache(QString user);
    QString cachePath() const;

    Prefs& prefs_;
    DataProtection& protection_;
    QString cacheDir_;
    std::shared_ptr<LocalCache> cache_;
};

}  // namespace tovio
