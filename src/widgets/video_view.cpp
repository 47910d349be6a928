/*
 * VideoView paints the latest frame letterboxed to the aspect on the theme's backdrop and emits
 * clicked on a left-button release. SeekBar draws a track, a buffered bar, a position bar and a
 * knob. It turns presses and left-button drags into a position and emits seekRequested with it.
 */
#include "widgets/video_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/metrics.h"
#include "ui/theme.h"

namespace tovio {

VideoView::VideoView(QWidget* parent) : QWidget(parent) {
    // Set because paintEvent fills the whole rect every time.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void VideoView::setFrame(const QImage& frame) {
    frame_ = frame;
    update();
}

void VideoView::setAspect(double aspect) {
    if (aspect != aspect_) {
        aspect_ = aspect;
        update();
    }
}

// Fits the width first and falls back to the height. At 800×600 with 16:9 that gives h 450, rect
// (0, 75, 800, 450). At 800×400, h 450 is too tall, so h 400, w 711, x 44.
QRect VideoView::pictureRect() const {
    const double ratio = aspect();
    int w = width();
    int h = int(w / ratio);
    if (h > height()) {
        h = height();
        w = int(h * ratio);
    }
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void VideoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), currentTheme().mediaBackdrop);
    if (!frame_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(pictureRect(), frame_);
    }
}

void VideoView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit clicked();
    }
}

SeekBar::SeekBar(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SeekBar::sizeHint() const {
    return QSize(200, metrics::kSeekBarHeight);
}

void SeekBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const HudTheme& theme = currentTheme();
    const qreal y = height() / 2.0;
    const qreal w = width();
    // Maps a time to an x. A zero duration puts everything at 0, and times outside 0..duration are
    // held to the ends.
    const auto at = [&](qint64 v) {
        return duration_ > 0 ? w * std::clamp(qreal(v) / qreal(duration_), qreal(0), qreal(1)) : 0;
    };
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.onSurface, 0.2));
    p.drawRoundedRect(QRectF(0, y - 2, w, 4), 2, 2);
    p.setBrush(withOpacity(theme.onSurface, 0.4));
    p.drawRoundedRect(QRectF(0, y - 2, at(buffered_), 4), 2, 2);
    p.setBrush(theme.accent);
    p.drawRoundedRect(QRectF(0, y - 2, at(position_), 4), 2, 2);
    // The knob centre stays 6 px from each end, so the radius-6 circle is never cut off.
    p.drawEllipse(QPointF(std::clamp(at(position_), qreal(6), w - 6), y), 6, 6);
}

void SeekBar::mousePressEvent(QMouseEvent* event) {
    seekTo(event->position().x());
}

void SeekBar::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        seekTo(event->position().x());
    }
}

// With width 200, x 50 and duration 60000, f is 0.25 and the position is 15000. The position is
// set locally before the signal, so the bar follows the drag at once.
void SeekBar::seekTo(qreal x) {
    if (duration_ <= 0 || width() <= 0) {
        return;
    }
    const qreal f = std::clamp(x / width(), qreal(0), qreal(1));
    position_ = qint64(f * duration_);
    update();
    emit seekRequested(position_);
}

}  // namespace tovio
