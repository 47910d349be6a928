/*
 * Keeps the link library's environment and the profile file shared with sibling apps, plus helpers
 * for launching and describing apps. The environment lives in one function-local static.
 * setVelkEnv replaces it, and velkEnv fills a missing origin lazily from environment variables, so
 * velkUrl and every caller see one origin. shareVelkProfile writes the profile through
 * velkProfileJson and loadVelkProfile reads it. Both use the path from velkProfileFile and read at
 * most about 1 MiB.
 */
#include "link/velk_link.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include "i18n/i18n.h"
#include "link/velk_apps.h"
#include "link/velk_link_text.h"
#include "link/velk_registry.h"
#include "utils/json_text.h"
#include "utils/ordered_json.h"

namespace tovio {

namespace {

VelkEnv& env() {
    static VelkEnv e;
    return e;
}

// A profile file larger than this is not one any sibling app wrote.
constexpr qint64 kMaxProfileBytes = 1024 * 1024;

}  // namespace

void setVelkEnv(const VelkEnv& e) {
    env() = e;
    // TOVIO_LINK_ORIGIN points the link elsewhere than the chat server (a separate site).
    const QString linkOrigin = qEnvironmentVariable("TOVIO_LINK_ORIGIN");
    if (!linkOrigin.isEmpty()) {
        env().origin = linkOrigin;
    }
    while (env().origin.endsWith(QLatin1Char('/'))) {
        env().origin.chop(1);
    }
}

// While the origin stays empty, each call reads the variables again; once one of them gives a
// value, it is kept.
const VelkEnv& velkEnv() {
    // Without an origin of its own the link follows TOVIO_LINK_ORIGIN, else the chat server's.
    if (env().origin.isEmpty()) {
        QString origin = qEnvironmentVariable("TOVIO_LINK_ORIGIN");
        if (origin.isEmpty()) {
            origin = qEnvironmentVariable("TOVIO_ORIGIN");
        }
        while (origin.endsWith(QLatin1Char('/'))) {
            origin.chop(1);
        }
        env().origin = origin;
    }
    return env();
}

QString velkUrl(const QString& path) {
    return velkEnv().origin + path;
}

// On Windows only APPDATA counts; elsewhere the generic data folder is used when APPDATA is unset.
std::optional<QString> velkProfileFile() {
    QString base = qEnvironmentVariable("APPDATA");
#ifndef Q_OS_WIN
    if (base.isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
#endif
    if (base.isEmpty()) {
        return std::nullopt;
    }
    return QDir(base).filePath(QStringLiteral("SOLVAR/profile.json"));
}

// Only the nine listed keys are written, so other members of `profile` are dropped, and so are
// blank values.
QByteArray velkProfileJson(const VelkProfile& profile, qint64 nowMs) {
    OrderedJson out;
    for (const VelkProfileKey& k : velkProfileKeys) {
        const QString value = profile.value(QLatin1String(k.key)).trimmed();
        if (!value.isEmpty()) {
            out.add(QLatin1String(k.key), value);
        }
    }
    out.add(QStringLiteral("_at"), QString::number(nowMs));
    out.add(QStringLiteral("_by"), QLatin1String(velkSelfId));
    return out.toJson();
}

// With no profile folder nothing is written, but the app count is still returned.
int shareVelkProfile(const VelkProfile& profile) {
    const QByteArray json = velkProfileJson(profile, QDateTime::currentMSecsSinceEpoch());
    if (const auto file = velkProfileFile()) {
        if (!QDir().mkpath(QFileInfo(*file).absolutePath())) {
            qWarning("velk: cannot make the folder of %s", qPrintable(*file));
            return 0;
        }
        // A file no sibling app could read is kept aside rather than overwritten unseen.
        QFile old(*file);
        // At most one byte past the cap is read. A non-blank text that is not a JSON object,
        // including one cut at the cap, is copied to ".broken". Any earlier copy is removed first
        // because QFile::copy does not overwrite.
        if (old.exists() && old.open(QIODevice::ReadOnly)) {
            const QByteArray text = old.read(kMaxProfileBytes + 1);
            old.close();
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
            if (!text.trimmed().isEmpty() &&
                (error.error != QJsonParseError::NoError || !doc.isObject())) {
                const QString aside = *file + QStringLiteral(".broken");
                QFile::remove(aside);
                QFile::copy(*file, aside);
            }
        }
        // Written beside the file and renamed over it: a reader or another writer sees the old
        // file or the new one, never a part.
        QSaveFile out(*file);
        if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size() || !out.commit()) {
            qWarning("velk: cannot write %s: %s", qPrintable(*file), qPrintable(out.errorString()));
            return 0;
        }
    }
    // One is subtracted from the size of the app list.
    return static_cast<int>(velkApps().size()) - 1;
}

VelkProfile loadVelkProfile() {
    VelkProfile out;
    const auto file = velkProfileFile();
    if (!file) {
        return out;
    }
    QFile in(*file);
    if (!in.exists()) {
        return out;
    }
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning("velk: cannot read %s", qPrintable(*file));
        return out;
    }
    // Reading one byte past the limit reveals oversize: 1,048,577 bytes read means the file
    // exceeds 1 MiB.
    const QByteArray text = in.read(kMaxProfileBytes + 1);
    if (text.size() > kMaxProfileBytes) {
        qWarning("velk: %s is too large for a profile; ignored", qPrintable(*file));
        return out;
    }
    if (text.trimmed().isEmpty()) {
        return out;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning("velk: %s is not a profile (%s); ignored", qPrintable(*file),
                 qPrintable(error.errorString()));
        return out;
    }
    const QJsonObject object = doc.object();
    // Every member is kept, not only the shared keys, and each is turned into text by jsonText.
    for (auto it = object.begin(); it != object.end(); ++it) {
        out.insert(it.key(), jsonText(it.value()));
    }
    return out;
}

// Duplicate ids in the list collapse into one entry.
QSet<QString> installedVelkApps() {
    QSet<QString> ids;
    for (const VelkApp& app : velkApps()) {
        ids.insert(app.id);
    }
    return ids;
}

// setQuery replaces any query the web URL already had.
QString velkAppLaunchUrl(const VelkApp& app) {
    QUrl url(app.webUrl());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("do"), QStringLiteral("home"));
    query.addQueryItem(QStringLiteral("from"), QLatin1String(velkSelfId));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

bool openVelkApp(const VelkApp& app) {
    const QUrl url(velkAppLaunchUrl(app));
    // Only http and https URLs are handed to the desktop launcher.
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

VelkLinkIn initialVelkLink() {
    return {};
}

QStringList velkDeviceAbis() {
    return {};
}

// "photo.JPG" tests "jpg", "a." tests the empty text, and "README" tests "readme"; entries of
// `extensions` must be lower case to match.
bool VelkSharedFile::hasExtension(const QString& name, const QStringList& extensions) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = (dot < 0 ? name : name.mid(dot + 1)).toLower();
    return extensions.contains(ext);
}

// The translation is looked up by the current language code; an empty translation counts as
// missing.
QString velkAbout(const VelkApp& app) {
    const QString own = app.aboutT.value(appLang().code());
    if (!own.isEmpty()) {
        return own;
    }
    return rt(app.about);
}

}  // namespace tovio
