#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QStringList>
#include <optional>

#include "platform/desktop_notifier.h"

class QDBusPendingCallWatcher;

namespace tovio {

// Notices through the desktop's notification service (org.freedesktop.Notifications) on a
// D-Bus connection: the app passes the session bus, tests a private one. A bus without the
// service means no notices, quietly: `available` turns false and `unavailable` is emitted once.
//
// Every call is asynchronous, so a service in this very process (a test's) answers too. Until
// the service has told its capabilities, notices wait (the newest per chat); while a chat's
// notice is on its way, a newer one for the chat waits for its id and then replaces it.
class DbusNotifier : public DesktopNotifier {
    Q_OBJECT

  public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    // `appName` and `desktopEntry` name the program to the service (the desktop entry without
    // ".desktop"); the entry's icon is the notices' icon.
    DbusNotifier(QDBusConnection bus, QString appName, QString desktopEntry,
                 QObject* parent = nullptr);

    bool available() const override { return available_; }
    void show(const DesktopNotice& notice) override;
    void close(qint64 chatId) override;

    // What the service said it can do; empty until it answered.
    const QStringList& capabilities() const { return capabilities_; }
    bool ready() const { return ready_; }

  private slots:
    void onActivationToken(uint id, const QString& token);
    void onActionInvoked(uint id, const QString& key);
    void onClosed(uint id, uint reason);
    void onReplied(uint id, const QString& text);

  private:
    void askCapabilities();
    void send(const DesktopNotice& notice);
    void sent(qint64 chatId, QDBusPendingCallWatcher* watcher);
    void fail();
    void forget(uint id);

    QDBusConnection bus_;
    QString appName_;
    QString desktopEntry_;
    bool available_ = true;
    bool ready_ = false;
    QStringList capabilities_;
    QHash<qint64, uint> idOfChat_;
    QHash<uint, qint64> chatOfId_;
    // A chat whose Notify call has not answered yet: what follows once its id is known.
    struct Flight {
        std::optional<DesktopNotice> next;
        bool closeAfter = false;
    };
    QHash<qint64, Flight> inFlight_;
    QHash<qint64, DesktopNotice> waiting_;  // until the capabilities are known
    // The token a Wayland compositor wants before it lets the clicked app's window forward.
    QHash<uint, QString> tokens_;
};

}  // namespace tovio
