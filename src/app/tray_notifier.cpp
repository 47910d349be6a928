#include "app/tray_notifier.h"

namespace tovio {

TrayNotifier::TrayNotifier(QSystemTrayIcon* tray, QObject* parent)
    : DesktopNotifier(parent), tray_(tray) {
    if (tray) {
        connect(tray, &QSystemTrayIcon::messageClicked, this, [this] {
            if (lastChat_ != 0) {
                emit activated(lastChat_);
            }
        });
    }
}

bool TrayNotifier::available() const {
    return tray_ && tray_->isVisible() && QSystemTrayIcon::supportsMessages();
}

void TrayNotifier::show(const DesktopNotice& notice) {
    if (!available()) {
        return;
    }
    lastChat_ = notice.chatId;
    tray_->showMessage(notice.title, notice.body, tray_->icon(), kShowMs);
}

void TrayNotifier::close(qint64 chatId) {
    // A shown message stays until it times out; a click on it no longer opens a chat the user
    // has already seen.
    if (chatId == lastChat_) {
        lastChat_ = 0;
    }
}

}  // namespace tovio
