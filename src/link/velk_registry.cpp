/*
 * Keeps the list of sibling apps: a built-in list until a registry document is applied, from the
 * store at the first load and then from the platform. velkApplyRegistry reads the document with
 * simdjson into VelkApp records, hands it to the Qt JSON reader when a member has an unusual
 * shape, and raises a version counter on success. Shared state tracks one load per run, one fetch
 * in flight and the last fetch result; resetVelkRegistry starts a new run so a fetch of an older
 * run records nothing.
 */
#include "link/velk_registry.h"

#include <simdjson.h>

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <stdexcept>

#include "link/velk_content.h"
#include "link/velk_counter.h"
#include "link/velk_http.h"
#include "link/velk_json.h"
#include "link/velk_link.h"
#include "platform/prefs.h"
#include "utils/json_text.h"

namespace tovio {

namespace {

// The registry fetch may take 20 seconds; the last accepted document is stored whole under
// kRegistryKey.
constexpr int kFetchTimeoutMs = 20000;
const QString kRegistryKey = QStringLiteral("velk.registry");

struct State {
    int run = 0;  // raised by a reset, so a fetch of an earlier run records nothing
    std::optional<QList<VelkApp>> apps;  // none: the built-in list
    // Set once ensureVelkRegistry has begun its load in this run.
    bool loaded = false;
    std::optional<bool> lastFetch;  // result of the last completed fetch of this run
    bool fetching = false;
    VelkCounter* fetchDone = nullptr;  // raised when a fetch completes
};

State& state() {
    static State s;
    // Created on first use and kept for the whole process, so waiters can hold its pointer across
    // resets.
    if (!s.fetchDone) {
        s.fetchDone = new VelkCounter;
    }
    return s;
}

QCoro::Task<bool> fetch() {
    // The minute count goes into the query, so the address changes once a minute.
    const qint64 minutes = QDateTime::currentSecsSinceEpoch() / 60;
    const QString url =
        velkUrl(QStringLiteral("/static/velk-apps.json?t=")) + QString::number(minutes);
    const VelkReply reply = co_await VelkHttp::get(QUrl(url), kFetchTimeoutMs);
    // The body is applied before it is stored, so only a document that was accepted replaces the
    // stored one.
    if (!reply.ok() || !velkApplyRegistry(reply.body)) {
        co_return false;
    }
    if (Prefs* prefs = velkEnv().prefs) {
        // A failed write reports failure even though the new apps are already in use.
        if (!prefs->setValue(kRegistryKey, QString::fromUtf8(reply.body))) {
            co_return false;
        }
    }
    co_return true;
}

// The registry can be large; it is read with a fast parser straight into the app records.
// Anything unusual for a registry (a text member that is a list or an object) is left to the
// general reader, which gives the same result more slowly.
enum class Fast { ok, unusual, invalid };

// A scalar as text the way the general reader gives it; false for lists and objects.
bool scalarText(simdjson::dom::element e, QString* out, const QString& null) {
    using T = simdjson::dom::element_type;
    // Strings give their text, null gives the caller's null text, lists and objects are refused,
    // and numbers and booleans go through the Qt value and jsonText.
    switch (e.type()) {
        case T::STRING:
            *out = velkUtf8(e.get_string().value_unsafe());
            return true;
        case T::NULL_VALUE:
            *out = null;
            return true;
        case T::ARRAY:
        case T::OBJECT:
            return false;
        default: {
            const QJsonValue v = velkQtValue(e);
            *out = jsonText(v);
            return true;
        }
    }
}

Fast readAppsFast(const QByteArray& text, QList<VelkApp>* apps) {
    static thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (!velkParse(parser, text, &root)) {
        return Fast::invalid;
    }
    simdjson::dom::array list;
    // The document must be an object with an apps array; otherwise neither reader is tried.
    if (!root.is_object() || root["apps"].get_array().get(list) != simdjson::SUCCESS) {
        return Fast::invalid;
    }
    const QString nullText = QStringLiteral("null");
    for (simdjson::dom::element item : list) {
        simdjson::dom::object o;
        if (item.get_object().get(o) != simdjson::SUCCESS) {
            // A single element that is not an object rejects the whole document.
            return Fast::invalid;
        }
        VelkApp app;
        QString section;
        bool hasWeb = false;
        // Missing id, name, scheme and package read as the text null, as a null value of these
        // members does; other members stay empty.
        app.id = app.name = app.scheme = app.package = nullText;
        for (auto field : o) {
            const std::string_view k = field.key;
            QString* target = nullptr;
            QString null;
            if (k == "id") {
                // Each branch sets target and its null text together; a null in the other text
                // members gives the empty text.
                target = &app.id, null = nullText;
            } else if (k == "name") {
                target = &app.name, null = nullText;
            } else if (k == "scheme") {
                target = &app.scheme, null = nullText;
            } else if (k == "package") {
                target = &app.package, null = nullText;
            } else if (k == "emoji") {
                target = &app.emoji;
            } else if (k == "about") {
                target = &app.about;
            } else if (k == "section") {
                target = &section;
            } else if (k == "web") {
                // A null web counts as missing, so web then takes the id.
                if (!field.value.is_null()) {
                    hasWeb = true;
                    target = &app.web;
                }
            } else if (k == "about_t") {
                if (field.value.is_null()) {
                    continue;
                }
                simdjson::dom::object t;
                if (field.value.get_object().get(t) != simdjson::SUCCESS) {
                    return Fast::invalid;
                }
                for (auto tr : t) {
                    QString value;
                    if (!scalarText(tr.value, &value, QString())) {
                        // A list or object as a translation hands the whole document to the
                        // general reader.
                        return Fast::unusual;
                    }
                    app.aboutT.insert(velkUtf8(tr.key), value);
                }
            } else if (k == "android" || k == "windows" || k == "linux") {
                if (field.value.is_null()) {
                    continue;
                }
                // Platform entries must be objects or null; anything else rejects the document.
                if (!field.value.is_object()) {
                    return Fast::invalid;
                }
                const QJsonObject entry = velkQtValue(field.value).toObject();
                (k == "android"   ? app.android
                 : k == "windows" ? app.windows
                                  : app.linuxBuild) = entry;
            }
            // Keys not listed are ignored; a text member holding a list or object makes the
            // document unusual.
            if (target && !scalarText(field.value, target, null)) {
                return Fast::unusual;
            }
        }
        if (!hasWeb) {
            app.web = app.id;
        }
        // section is the member's text, empty when missing; velkSectionOf derives the app's
        // section from it and the id.
        app.section = velkSectionOf(app.id, section);
        apps->append(std::move(app));
    }
    return Fast::ok;
}

// The general reader.
bool readAppsQt(const QByteArray& text, QList<VelkApp>* apps) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return false;
    }
    const QJsonValue appsValue = doc.object().value(QLatin1String("apps"));
    if (!appsValue.isArray()) {
        return false;
    }
    try {
        for (const QJsonValue& v : appsValue.toArray()) {
            if (!v.isObject()) {
                return false;
            }
            // Errors from VelkApp::fromJson arrive as std::invalid_argument and reject the
            // document below.
            apps->append(VelkApp::fromJson(v.toObject()));
        }
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

}  // namespace

QList<VelkApp> velkApps() {
    // Until a registry has been applied in this run, the built-in list is returned.
    return state().apps.value_or(velkBuiltInApps());
}

void setVelkApps(const QList<VelkApp>& apps) {
    // An empty list is ignored, so the current apps stay.
    if (!apps.isEmpty()) {
        state().apps = apps;
    }
}

std::optional<VelkApp> velkAppById(const QString& id) {
    // The first app with a matching id, in list order.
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
    QList<VelkApp> apps;
    // Fast reader first; on unusual its partial results are discarded and the Qt reader reads the
    // whole document again.
    const Fast fast = readAppsFast(text, &apps);
    if (fast == Fast::invalid) {
        return false;
    }
    if (fast == Fast::unusual) {
        apps.clear();
        if (!readAppsQt(text, &apps)) {
            return false;
        }
    }
    // A registry of zero or one app is rejected and leaves the current list.
    if (apps.size() <= 1) {
        return false;
    }
    // This app must be listed: when the registry lacks it, its built-in entries are appended.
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
    // Raised only after the new list is in place, so listeners read the new apps.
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
    // Without a store the built-in list stays until the fetch completes.
    if (Prefs* prefs = velkEnv().prefs) {
        if (const auto stored = prefs->value(kRegistryKey)) {
            velkApplyRegistry(stored->toUtf8());
        }
    }
    (void)refreshVelkRegistry(false);
    (void)refreshVelkContent();
    // The registry and content refreshes are not awaited; a caller resumes with only the stored
    // list applied.
    co_return;
}

QCoro::Task<bool> refreshVelkRegistry(bool force) {
    State& s = state();
    // Taken before any await; the counter is never replaced, so waiters and the final raise use
    // the same one.
    VelkCounter* done = s.fetchDone;
    if (!force) {
        if (s.fetching) {
            co_await qCoro(done, &VelkCounter::changed);
            // The result of the fetch that was waited on, or false when a reset cleared it
            // meanwhile.
            co_return state().lastFetch.value_or(false);
        }
        // Without force, one completed fetch per run answers every later call.
        if (s.lastFetch) {
            co_return *s.lastFetch;
        }
    } else if (s.fetching) {
        // A forced refresh waits for the running fetch first, then fetches anew.
        co_await qCoro(done, &VelkCounter::changed);
    }
    // Read through state() after each await; marking the fetch as running makes callers arriving
    // meanwhile wait for it.
    state().fetching = true;
    const int mine = state().run;
    const bool ok = co_await fetch();
    // A reset during the fetch raised run, so a stale result is not recorded and fetching is left
    // to the new run.
    if (state().run == mine) {
        state().fetching = false;
        state().lastFetch = ok;
    }
    // Raised in every case so waiters resume, even after a reset.
    done->raise();
    co_return ok;
}

void resetVelkRegistry() {
    State& s = state();
    // Raising run makes any fetch in flight finish without recording; apps return to the built-in
    // list and the next ensureVelkRegistry loads again.
    ++s.run;
    s.apps.reset();
    s.loaded = false;
    s.lastFetch.reset();
    s.fetching = false;
}

}  // namespace tovio
