#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace tovio {

class MessageAlerts;

// The tray icon, where the desktop has a tray: the logo with the unread count, the count in
// its tool tip, a click that brings the window forward, and a menu: "Open", "Mute all for an
// hour" (then "Unmute") and "Quit". The menu exists without a tray too.
class TrayIcon : public QObject {
    Q_OBJECT

  public:
    TrayIcon(QWidget* window, MessageAlerts& alerts, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Null where the desktop has no tray.
    QSystemTrayIcon* tray() const { return tray_; }
    QMenu* menu() const { return menu_; }

  private:
    void retranslate();
    void showUnread();
    void open();

    QPointer<QWidget> window_;
    MessageAlerts& alerts_;
    QMenu* menu_ = nullptr;
    QAction* open_ = nullptr;
    QAction* mute_ = nullptr;
    QAction* quit_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
};

}  // namespace tovio
