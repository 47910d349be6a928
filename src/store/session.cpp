#include "store/session.h"

#include <openssl/crypto.h>

#include "crypto/primitives.h"
#include "platform/data_protection.h"
#include "platform/prefs.h"
#include "store/local_cache.h"
#include "utils/ordered_json.h"

namespace tovio {

namespace {

const QString kTokenKey = QStringLiteral("tovio_session_token");
const QString kUserKey = QStringLiteral("tovio_session_user");
// The key of the local cache, protected like the token.
const QString kCacheKeyKey = QStringLiteral("tovio_cache_key");
constexpr char kCacheFile[] = "chat_cache.db";

// The user name of a sign-in or restore answer; none when the answer has no user.
std::optional<QString> userOf(const QJsonObject& answer) {
    const QJsonValue user = answer.value(QLatin1String("user"));
    if (!user.isObject()) {
        return std::nullopt;
    }
    const QJsonValue name = user.toObject().value(QLatin1String("username"));
    if (!name.isString()) {
        return std::nullopt;
    }
    return name.toString();
}

LoginResult failed(QString error) {
    return LoginResult{false, std::move(error), std::nullopt};
}

}  // namespace

Session::Session(Api& api, Prefs& prefs, DataProtection& protection, QObject* parent)
    : QObject(parent), api(api), prefs_(prefs), protection_(protection) {}

QCoro::Task<void> Session::init() {
    std::optional<QString> savedUser;
    try {
        if (const auto token = co_await loadProtected(prefs_, protection_, kTokenKey)) {
            api.token = QString::fromUtf8(*token);
        }
        savedUser = prefs_.value(kUserKey);
    } catch (...) {
        // An unreadable store starts signed out.
        api.token.reset();
        savedUser.reset();
    }
    username = savedUser;
    bool shown = false;
    if (savedUser) {
        co_await openCache(*savedUser);
        // With the chats of the last run at hand the app shows at once; the server's check goes
        // on behind them and still ends a session it no longer accepts.
        if (cache_ && cache_->hasChats()) {
            shown = true;
            ready = true;
            emit changed();
        }
        try {
            const QJsonObject answer = co_await api.get(QStringLiteral("/api/v1/auth/me"));
            if (const auto name = userOf(answer); name && username && *name != *username) {
                username = name;
                if (shown) {
                    emit changed();
                }
            }
        } catch (const ApiException& error) {
            if (error.status == 401) {
                _clear();  // the saved sign-in is no longer valid
            }
        } catch (...) {
            // Offline: keep the saved sign-in until the server answers.
        }
    }
    if (shown) {
        co_return;
    }
    ready = true;
    emit changed();
}

QCoro::Task<LoginResult> Session::login(QString name, QString password) {
    try {
        const OrderedJson body{{QStringLiteral("username"), name.trimmed()},
                               {QStringLiteral("password"), password}};
        const QJsonObject answer =
            co_await api.postJson(QStringLiteral("/api/v1/auth/login"), body);
        if (answer.value(QLatin1String("mfa_required")) == QJsonValue(true)) {
            const QJsonValue mfaToken = answer.value(QLatin1String("mfa_token"));
            if (!mfaToken.isString()) {
                co_return failed(QString::fromUtf8(kNetworkErrorText));
            }
            co_return LoginResult{false, std::nullopt, mfaToken.toString()};
        }
        if (!userOf(answer)) {
            co_return failed(QString::fromUtf8(kNetworkErrorText));
        }
        co_await _accept(answer);
        co_return LoginResult{true, std::nullopt, std::nullopt};
    } catch (const ApiException& error) {
        co_return failed(error.message);
    } catch (...) {
        co_return failed(QString::fromUtf8(kNetworkErrorText));
    }
}

QCoro::Task<LoginResult> Session::verifyMfa(QString mfaToken, QString code) {
    try {
        const OrderedJson body{{QStringLiteral("mfa_token"), mfaToken},
                               {QStringLiteral("code"), code.trimmed()}};
        const QJsonObject answer = co_await api.postJson(QStringLiteral("/api/v1/auth/mfa"), body);
        if (!userOf(answer)) {
            co_return failed(QString::fromUtf8(kNetworkErrorText));
        }
        co_await _accept(answer);
        co_return LoginResult{true, std::nullopt, std::nullopt};
    } catch (const ApiException& error) {
        co_return failed(error.message);
    } catch (...) {
        co_return failed(QString::fromUtf8(kNetworkErrorText));
    }
}

QCoro::Task<void> Session::logout() {
    try {
        co_await api.postJson(QStringLiteral("/api/v1/auth/logout"), OrderedJson());
    } catch (...) {
        // Signing out never fails locally.
    }
    _clear();
}

void Session::expired() {
    if (username) {
        _clear();
    }
}

QCoro::Task<void> Session::_accept(QJsonObject answer) {
    const QJsonValue token = answer.value(QLatin1String("token"));
    api.token = token.isString() ? std::optional<QString>(token.toString()) : std::nullopt;
    const QJsonValue cookie = answer.value(QLatin1String("cookie"));
    if (cookie.isString()) {
        api.cookieName = cookie.toString();
    }
    username = userOf(answer);
    try {
        if (api.token) {
            co_await storeProtected(prefs_, protection_, kTokenKey, api.token->toUtf8());
        } else {
            prefs_.remove(kTokenKey);  // never restore an earlier session's token for this user
        }
        if (username) {
            prefs_.setValue(kUserKey, *username);
        }
    } catch (...) {
        // Not stored: the session lasts until the app ends.
    }
    if (username) {
        co_await openCache(*username);
    }
    emit changed();
}

void Session::_clear() {
    api.token.reset();
    username.reset();
    prefs_.remove(kTokenKey);
    prefs_.remove(kUserKey);
    // What was kept of the account (chats, pages, drafts) goes with the session.
    if (cache_) {
        cache_->discard();
        cache_.reset();
    } else if (!cacheDir_.isEmpty()) {
        LocalCache::removeFiles(cachePath());
    }
    emit changed();
}

QString Session::cachePath() const {
    return cacheDir_ + QLatin1Char('/') + QLatin1String(kCacheFile);
}

QCoro::Task<void> Session::openCache(QString user) {
    if (cacheDir_.isEmpty() || (cache_ && cache_->user() == user)) {
        co_return;
    }
    cache_.reset();
    std::optional<QByteArray> key;
    try {
        key = co_await loadProtected(prefs_, protection_, kCacheKeyKey);
        if (!key || key->size() != LocalCache::kKeySize) {
            // First use (or a key that no longer opens): a new key, and with it a new file.
            QByteArray fresh(LocalCache::kKeySize, Qt::Uninitialized);
            primitives::randomFill(primitives::Bytes(reinterpret_cast<unsigned char*>(fresh.data()),
                                                     std::size_t(fresh.size())));
            const bool stored = co_await storeProtected(prefs_, protection_, kCacheKeyKey, fresh);
            if (!stored) {
                co_return;  // no protection at rest: nothing is kept
            }
            key = std::move(fresh);
        }
    } catch (...) {
        co_return;
    }
    // A user who signed in meanwhile has a cache of their own.
    if (username == user) {
        cache_ = LocalCache::open(cachePath(), user, *key);
    }
    OPENSSL_cleanse(key->data(), std::size_t(key->size()));
}

}  // namespace tovio
