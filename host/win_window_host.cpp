#include "win_window_host.h"

#include <windows.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "platform/win/title_bar.h"
#include "platform/win/window_rect.h"

namespace tovio {

namespace {
constexpr int kLongestHiddenMs = 3000;
}  // namespace

void WinWindowHost::showWindow(QWidget& window) {
    handle_ = reinterpret_cast<win::WindowHandle>(window.winId());
    api_.placeWindow(handle_, win::mainWindowRect(api_));
    win::applyTitleBarTheme(api_, handle_);
    // Shown to the window system (so that it is drawn) but not on the screen until it is.
    api_.setCloaked(handle_, true);
    window.installEventFilter(this);
    qApp->installNativeEventFilter(this);
    QApplication::setQuitOnLastWindowClosed(true);
    window.show();
    // Should no frame ever be drawn, the window still appears.
    QTimer::singleShot(kLongestHiddenMs, this, [this] { api_.setCloaked(handle_, false); });
}

bool WinWindowHost::eventFilter(QObject* watched, QEvent* event) {
    if (!drawn_ && event->type() == QEvent::Paint) {
        drawn_ = true;
        watched->removeEventFilter(this);
        // After the painting pass that this event starts has reached the window.
        QTimer::singleShot(0, this, [this] { api_.setCloaked(handle_, false); });
    }
    return false;
}

bool WinWindowHost::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "windows_generic_MSG" || handle_ == nullptr) {
        return false;
    }
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->hwnd != static_cast<HWND>(handle_)) {
        return false;
    }
    const auto* setting = msg->message == WM_SETTINGCHANGE && msg->lParam != 0
                              ? reinterpret_cast<const char16_t*>(msg->lParam)
                              : nullptr;
    if (win::isThemeChange(msg->message, setting)) {
        win::applyTitleBarTheme(api_, handle_);
    }
    return false;  // Qt goes on handling it
}

}  // namespace tovio
