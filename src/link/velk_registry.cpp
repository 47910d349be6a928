#include "link/velk_registry.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

#include "link/velk_content.h"
#include "link/velk_counter.h"
#include "link/velk_http.h"
#include "link/velk_link.h"
#include "platform/prefs.h"

namespace tovio {

namespace {

constexpr int kFetchTimeoutMs = 20000;
const QString kRegistryKey = QStringLiteral("velk.registry");

struct State {
    std::optional<QList<VelkApp>> apps;  // none: the built-in list
    bool loaded = false;
    std::optional<bool> lastFetch;  // result of the last completed fetch of this run
    bool fetching = false;
    VelkCounter* fetchDone = nullptr;  // raised when a fetch completes
};

State& state() {
    static State s;
    if (!s.fetchDone) {
        s.fetchDone = new VelkCounter;
    }
    return s;
}

QCoro::Task<bool> fetch() {
    const qint64 minutes = QDateTime::currentSecsSinceEpoch() / 60;
    const QString url =
        velkUrl(QStringLiteral("/static/velk-apps.json?t=")) + QString::number(minutes);
    const VelkReply reply = co_await VelkHttp::get(QUrl(url), kFetchTimeoutMs);
    if (!reply.ok() || !velkApplyRegistry(reply.body)) {
        co_return false;
    }
    if (Prefs* prefs = velkEnv().prefs) {
        if (!prefs->setValue(kRegistryKey, QString::fromUtf8(reply.body))) {
            co_return false;
        }
    }
    co_return true;
}

}  // namespace

QList<VelkApp> velkApps() {
    return state().apps.value_or(velkBuiltInApps());
}

void setVelkApps(const QList<VelkApp>& apps) {
    if (!apps.isEmpty()) {
        state().apps = apps;
    }
}

std::optional<VelkApp> velkAppById(const QString& id) {
    for (const VelkApp& app : velkApps()) {
        if (app.id == id) {
            return app;
        }
    }
    return std::nullopt;
}

VelkCounter& velkRegistryVersion() {
    static VelkCounter counter;
    return counter;
}

bool velkApplyRegistry(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return false;
    }
    const QJsonValue appsValue = doc.object().value(QLatin1String("apps"));
    if (!appsValue.isArray()) {
        return false;
    }
    QList<VelkApp> apps;
    try {
        for (const QJsonValue& v : appsValue.toArray()) {
            if (!v.isObject()) {
                return false;
            }
            apps.append(VelkApp::fromJson(v.toObject()));
        }
    } catch (const std::invalid_argument&) {
        return false;
    }
    if (apps.size() <= 1) {
        return false;
    }
    const bool hasSelf = std::any_of(apps.begin(), apps.end(), [](const VelkApp& a) {
        return a.id == QLatin1String(velkSelfId);
    });
    if (!hasSelf) {
        for (const VelkApp& own : velkBuiltInApps()) {
            if (own.id == QLatin1String(velkSelfId)) {
                apps.append(own);
            }
        }
    }
    setVelkApps(apps);
    velkRegistryVersion().raise();
    return true;
}

QCoro::Task<void> ensureVelkRegistry() {
    State& s = state();
    if (s.loaded) {
        co_return;
    }
    // Reading the stored document does not wait, so the first caller finishes the load before
    // any other caller can start.
    s.loaded = true;
    if (Prefs* prefs = velkEnv().prefs) {
        if (const auto stored = prefs->value(kRegistryKey)) {
            velkApplyRegistry(stored->toUtf8());
        }
    }
    (void)refreshVelkRegistry(false);
    (void)refreshVelkContent();
    co_return;
}

QCoro::Task<bool> refreshVelkRegistry(bool force) {
    State& s = state();
    VelkCounter* done = s.fetchDone;
    if (!force) {
        if (s.fetching) {
            co_await qCoro(done, &VelkCounter::changed);
            co_return state().lastFetch.value_or(false);
        }
        if (s.lastFetch) {
            co_return *s.lastFetch;
        }
    } else if (s.fetching) {
        // A forced refresh waits for the running fetch first, then fetches anew.
        co_await qCoro(done, &VelkCounter::changed);
    }
    state().fetching = true;
    const bool ok = co_await fetch();
    state().fetching = false;
    state().lastFetch = ok;
    done->raise();
    co_return ok;
}

void resetVelkRegistry() {
    State& s = state();
    s.apps.reset();
    s.loaded = false;
    s.lastFetch.reset();
    s.fetching = false;
}

}  // namespace tovio
