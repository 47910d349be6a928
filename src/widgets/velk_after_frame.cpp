#include "widgets/velk_after_frame.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tovio {

namespace {

constexpr int kSettleMs = 300;  // after the first frame, before the deferred work
int delayMs = kSettleMs;

// Watches the application's paint events until one reaches the widget's window.
class FirstFrameWatch : public QObject {
  public:
    FirstFrameWatch(QWidget* widget, std::function<void()> then)
        : QObject(widget), widget_(widget), then_(std::move(then)) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->window() != widget_->window()) {
            return false;
        }
        qApp->removeEventFilter(this);
        // The frame is flushed once all of its paint events are done; then the window is left
        // to settle.
        QTimer::singleShot(0, this, [this] {
            QTimer::singleShot(velkAfterFrameDelay(), this, [this] {
                const auto then = std::move(then_);
                deleteLater();
                then();
            });
        });
        return false;
    }

  private:
    QWidget* widget_;
    std::function<void()> then_;
};

}  // namespace

int velkAfterFrameDelay() {
    return delayMs;
}

void setVelkAfterFrameDelay(int ms) {
    delayMs = ms;
}

void velkAfterFirstFrame(QWidget* widget, std::function<void()> then) {
    new FirstFrameWatch(widget, std::move(then));
}

}  // namespace tovio
