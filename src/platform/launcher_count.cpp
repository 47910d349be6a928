/*
 * Builds the session-bus signal that shows an unread count on the program's launcher entry. The
 * constructor derives the application address and the object path from the desktop entry once, and
 * `show` sends one `Update` signal per call from that path. An empty desktop entry leaves both
 * empty, so `show` then sends nothing.
 */
#include "platform/launcher_count.h"

#include <QDBusMessage>
#include <QRegularExpression>
#include <QVariantMap>

namespace tovio {

LauncherCount::LauncherCount(QDBusConnection bus, const QString& desktopEntry)
    : bus_(std::move(bus)) {
    if (desktopEntry.isEmpty()) {
        return;
    }
    appUri_ = QStringLiteral("application://") + desktopEntry + QStringLiteral(".desktop");
    // An object path takes letters, digits and "_" between its slashes.
    QString name = desktopEntry;
    // Dots are kept here so the split below turns them into path levels. For example,
    // "org.example.Tovio-Beta" becomes "org.example.Tovio_Beta" and then
    // "/org/example/Tovio_Beta/UnreadCount". SkipEmptyParts drops the empty pieces a leading or
    // doubled dot would leave.
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.]")), QStringLiteral("_"));
    path_ = QStringLiteral("/") + name.split(QLatin1Char('.'), Qt::SkipEmptyParts).join('/') +
            QStringLiteral("/UnreadCount");
}

void LauncherCount::show(qint64 unread) {
    if (appUri_.isEmpty() || !bus_.isConnected()) {
        return;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(path_, QLatin1String(kInterface), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), unread);
    // A count of zero or less hides the badge rather than showing "0".
    properties.insert(QStringLiteral("count-visible"), unread > 0);
    signal << appUri_ << properties;
    bus_.send(signal);
}

}  // namespace tovio
