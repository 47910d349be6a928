/*
 * Keeps one shared record of the app's foreground state, fed by the application's state changes,
 * and turns each real change into `resumed` or `paused`. `bringForward` restores, raises and
 * focuses a window.
 */
#include "ui/foreground.h"

#include <QGuiApplication>
#include <QWidget>

namespace tovio {

Foreground& Foreground::instance() {
    static auto* foreground = new Foreground;
    return *foreground;
}

Foreground::Foreground() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &Foreground::setState);
    }
}

void Foreground::setState(Qt::ApplicationState state) {
    // A repeated state emits nothing.
    if (state == state_) {
        return;
    }
    state_ = state;
    if (state == Qt::ApplicationActive) {
        emit resumed();
    } else if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) {
        emit paused();
    }
}

void bringForward(QWidget* window) {
    if (window->isMinimized()) {
        window->showNormal();
    } else {
        window->show();
    }
    window->raise();
    window->activateWindow();
}

}  // namespace tovio
