#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include "app/main.h"
#include "platform/win/win_api.h"

namespace tovio {

// The Windows side of the app's window: placed at its logical origin and size scaled for the
// nearest monitor, its title bar following the user's app mode (also when it changes), and
// hidden from the screen until its first frame is drawn.
class WinWindowHost final : public QObject, public AppHost, public QAbstractNativeEventFilter {
  public:
    explicit WinWindowHost(win::WinApi& api) : api_(api) {}

    void showWindow(QWidget& window) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    win::WinApi& api_;
    win::WindowHandle handle_ = nullptr;
    bool drawn_ = false;
};

}  // namespace tovio
