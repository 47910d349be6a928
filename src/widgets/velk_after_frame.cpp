#include "widgets/velk_after_frame.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tovio {

namespace {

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
        // The frame is flushed once all of its paint events are done; the second turn of the
        // loop lets what its own widgets queued while painting go first.
        QTimer::singleShot(0, this, [this] {
            QTimer::singleShot(0, this, [this] {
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

void velkAfterFirstFrame(QWidget* widget, std::function<void()> then) {
    new FirstFrameWatch(widget, std::move(then));
}

}  // namespace tovio
