#pragma once

#include <QPointer>
#include <QSystemTrayIcon>

#include "platform/desktop_notifier.h"

namespace tovio {

// Notices as the tray icon's messages: toast notifications on Windows 10 and later, and the
// fallback on desktops whose D-Bus has no notification service. Such a message cannot be
// closed on its own, carries no reply field, and a click means the newest one.
class TrayNotifier : public DesktopNotifier {
    Q_OBJECT

  public:
    static constexpr int kShowMs = 10000;

    explicit TrayNotifier(QSystemTrayIcon* tray, QObject* parent = nullptr);

    bool available() const override;
    void show(const DesktopNotice& notice) override;
    void close(qint64 chatId) override;

  private:
    QPointer<QSystemTrayIcon> tray_;
    qint64 lastChat_ = 0;
};

}  // namespace tovio
