/*
 * Wraps one INI-format QSettings file. Every write or removal is synced at once, and success is
 * read from the store's status afterwards, so a failed write is reported to the caller right away
 * rather than at some later flush.
 */
#include "platform/prefs.h"

#include <QDir>
#include <QStandardPaths>

namespace tovio {

Prefs::Prefs(const QString& file) : settings_(file, QSettings::IniFormat) {}

QString Prefs::fileFor(const QString& profileDir) {
    QString dir = profileDir;
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        // Falls back to ".config/tovio" under the home folder when Qt reports no config location.
        if (dir.isEmpty()) {
            dir = QDir::home().filePath(QStringLiteral(".config/tovio"));
        }
    }
    // Creates the folder first so QSettings can make the file there; if this fails, the failure
    // shows later as a bad status.
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("tovio.ini"));
}

std::optional<QString> Prefs::value(const QString& key) const {
    const QVariant v = settings_.value(key);
    // A missing key gives an invalid QVariant, which keeps it apart from a stored empty string.
    if (!v.isValid()) {
        return std::nullopt;
    }
    return v.toString();
}

bool Prefs::setValue(const QString& key, const QString& value) {
    settings_.setValue(key, value);
    settings_.sync();
    return settings_.status() == QSettings::NoError;
}

bool Prefs::remove(const QString& key) {
    settings_.remove(key);
    settings_.sync();
    return settings_.status() == QSettings::NoError;
}

bool Prefs::ok() const {
    return settings_.status() == QSettings::NoError;
}

}  // namespace tovio
