/*
 * Downloads this app's content files from the platform into a folder under the support directory.
 * A manifest lists each file with its version, size and minimum build. refreshVelkContent runs the
 * download at most once until resetVelkContent. It shares its count with callers that arrive
 * meanwhile or later. Each file is checked for size and strict UTF-8 JSON, written to a ".part"
 * file and renamed into place. Its version is saved at once, so later runs fetch only newer files,
 * and velkContentVersion is raised when any file was replaced.
 */
#include "link/velk_content.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStringDecoder>

#include "link/velk_counter.h"
#include "link/velk_http.h"
#include "link/velk_link.h"
#include "link/velk_update.h"
#include "platform/prefs.h"

namespace tovio {

namespace {

constexpr int kManifestTimeoutMs = 20000;
constexpr int kFileTimeoutMs = 90000;
const QString kVersionsKey = QStringLiteral("velk.content.versions");

// Shared by refreshVelkContent and resetVelkContent: `started` marks a refresh in flight, `result`
// holds the finished count, and `done` is raised when a refresh ends so that waiting callers
// resume.
struct State {
    int run = 0;  // raised by a reset, so a refresh of an earlier run records nothing
    bool started = false;
    std::optional<int> result;
    VelkCounter* done = nullptr;
};

State& state() {
    static State s;
    // The counter is created on first use and never deleted, so a pointer captured by a waiting
    // refresh stays usable across resets.
    if (!s.done) {
        s.done = new VelkCounter;
    }
    return s;
}

qint64 whole(const QJsonValue& v) {
    return v.isDouble() ? static_cast<qint64>(v.toDouble()) : 0;
}

QString contentBase() {
    return velkUrl(QStringLiteral("/static/app-content/") + QLatin1String(velkSelfId));
}

// A file name of the manifest may hold folders, but never one that climbs out of the content
// folder or starts at a root.
bool safeName(const QString& name) {
    // A backslash or colon is refused outright, so Windows separators and drive letters such as
    // "C:" cannot form a path.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':'))) {
        return false;
    }
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

void saveVersions(const VelkContentVersions& versions) {
    Prefs* prefs = velkEnv().prefs;
    if (!prefs) {
        return;
    }
    QJsonObject o;
    for (auto it = versions.begin(); it != versions.end(); ++it) {
        o.insert(it.key(), it.value());
    }
    prefs->setValue(kVersionsKey,
                    QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

// The decoder is stateless, so a body ending inside a multi-byte sequence counts as an error
// instead of being held for more input.
bool strictUtf8Json(const QByteArray& body) {
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(body);
    if (decode.hasError()) {
        return false;
    }
    QJsonParseError error{};
    QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError;
}

QCoro::Task<int> refreshOnce() {
    // The minute count in the query changes the URL once a minute, so a cached manifest is reused
    // only within the same minute.
    const qint64 minutes = QDateTime::currentSecsSinceEpoch() / 60;
    const QString manifestUrl =
        contentBase() + QStringLiteral("/manifest.json?t=") + QString::number(minutes);
    const VelkReply head = co_await VelkHttp::get(QUrl(manifestUrl), kManifestTimeoutMs);
    if (!head.ok()) {
        co_return 0;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(head.body);
    if (!doc.isObject()) {
        co_return 0;
    }
    const QJsonObject manifest = doc.object();
    VelkContentVersions versions = velkContentVersions();
    const QString dir = velkContentDir();
    if (dir.isEmpty()) {
        co_return 0;
    }
    const QJsonObject files = manifest.value(QLatin1String("files")).toObject();
    int count = 0;
    for (const QString& name : velkContentToFetch(manifest, versions, velkCurrentBuild())) {
        if (!safeName(name)) {
            continue;
        }
        const QJsonObject entry = files.value(name).toObject();
        const QString path = entry.value(QLatin1String("path")).toString();
        if (path.isEmpty()) {
            continue;
        }
        const VelkReply reply =
            co_await VelkHttp::get(QUrl(contentBase() + QLatin1Char('/') + path), kFileTimeoutMs);
        // Only this file is skipped when its download fails, its length differs from "bytes" or it
        // is not UTF-8 JSON; its stored version is unchanged, so the next refresh tries it again.
        if (!reply.ok() || reply.body.size() != whole(entry.value(QLatin1String("bytes"))) ||
            !strictUtf8Json(reply.body)) {
            continue;
        }
        const QString target = QDir(dir).filePath(name);
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            continue;
        }
        // Writing to a ".part" file and renaming afterwards keeps a half-written body from ever
        // sitting under the target name.
        const QString part = target + QStringLiteral(".part");
        {
            QFile out(part);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                out.write(reply.body) != reply.body.size() || !out.flush()) {
                out.close();
                QFile::remove(part);
                continue;
            }
            out.close();
        }
        // The old file is removed first because QFile::rename does not overwrite an existing file.
        QFile::remove(target);
        if (!QFile::rename(part, target)) {
            QFile::remove(part);
            continue;
        }
        // Saved after each file, so files already written are not fetched again if the run stops
        // partway.
        versions.insert(name, whole(entry.value(QLatin1String("v"))));
        saveVersions(versions);
        ++count;
    }
    if (count > 0) {
        velkContentVersion().raise();
    }
    co_return count;
}

}  // namespace

QStringList velkContentToFetch(const QJsonObject& manifest, const VelkContentVersions& versions,
                               qint64 currentBuild) {
    QStringList out;
    const QJsonValue filesValue = manifest.value(QLatin1String("files"));
    if (!filesValue.isObject()) {
        return out;
    }
    // Taken in the order of their names (the reader keeps no member order).
    const QJsonObject files = filesValue.toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (!it.value().isObject()) {
            continue;
        }
        const QJsonObject entry = it.value().toObject();
        const qint64 v = whole(entry.value(QLatin1String("v")));
        const qint64 minBuild = whole(entry.value(QLatin1String("min_build")));
        // Due only when the version is above both the running build and the stored version, and
        // the build meets min_build. For example, build 40, stored 41, v 42, min_build 40 fetches;
        // v 40 does not.
        if (v > currentBuild && v > versions.value(it.key(), 0) && currentBuild >= minBuild) {
            out.append(it.key());
        }
    }
    return out;
}

QString velkContentDir() {
    const QString support = velkEnv().supportDir;
    if (support.isEmpty()) {
        return {};
    }
    return QDir(support).filePath(QStringLiteral("velk_content"));
}

VelkContentVersions velkContentVersions() {
    VelkContentVersions out;
    Prefs* prefs = velkEnv().prefs;
    if (!prefs) {
        return out;
    }
    const QJsonObject o =
        QJsonDocument::fromJson(prefs->value(kVersionsKey).value_or(QString()).toUtf8()).object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        out.insert(it.key(), whole(it.value()));
    }
    return out;
}

QCoro::Task<int> refreshVelkContent() {
    State& s = state();
    VelkCounter* done = s.done;
    if (s.result) {
        co_return *s.result;
    }
    if (s.started) {
        // A caller arriving mid-refresh waits for `done` and reads the stored count; if a reset
        // came in between, nothing was stored and it reads 0.
        co_await qCoro(done, &VelkCounter::changed);
        co_return state().result.value_or(0);
    }
    s.started = true;
    const int mine = s.run;
    const int count = co_await refreshOnce();
    // A reset during the download raises `run`, so this count goes to its own caller but is not
    // kept for later ones.
    if (state().run == mine) {
        state().result = count;
    }
    done->raise();
    co_return count;
}

VelkCounter& velkContentVersion() {
    static VelkCounter counter;
    return counter;
}

void resetVelkContent() {
    ++state().run;
    state().started = false;
    state().result.reset();
}

}  // namespace tovio
