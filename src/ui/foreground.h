#pragma once

#include <QObject>

class QWidget;

namespace tovio {

// Whether the app is in the foreground, from the application state of the window system.
// Tests (and hosts without such a state) set it directly with `setState`.
class Foreground : public QObject {
    Q_OBJECT

  public:
    static Foreground& instance();

    Qt::ApplicationState state() const { return state_; }
    void setState(Qt::ApplicationState state);

  signals:
    void resumed();
    // The app was paused or hidden.
    void paused();

  private:
    Foreground();
    Qt::ApplicationState state_ = Qt::ApplicationActive;
};

// Shows the window (restoring it when minimised), raises it and asks for the focus: what a
// click on a notice, the tray's "Open" and a second start of the app do.
void bringForward(QWidget* window);

}  // namespace tovio
