/*
 * Paints the last frame given to setFrame, cropped by coverSource to the widget's aspect ratio.
 * The self view adds a rounded clip, a backdrop, a horizontal flip and a border.
 */
#include "widgets/call_video_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/metrics.h"
#include "ui/theme.h"

namespace tovio {

CallVideoView::CallVideoView(Look look, QWidget* parent) : QWidget(parent), look_(look) {
    // Mouse events pass through to the widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (look_ == Look::selfView) {
        setFixedSize(metrics::kCallSelfWidth, metrics::kCallSelfHeight);
    }
}

void CallVideoView::setFrame(const QImage& frame) {
    frame_ = frame;
    if (!frame.isNull()) {
        ++frames_;
    }
    update();
}

QRectF CallVideoView::coverSource(QSizeF frameSize, QSizeF target) {
    if (frameSize.isEmpty() || target.isEmpty()) {
        return {};
    }
    // The larger ratio makes the frame cover the target. A 640 × 480 frame for a 320 × 320 target
    // scales by 2/3, shows 480 × 480 of the frame, and starts at (80, 0).
    const qreal scale =
        std::max(target.width() / frameSize.width(), target.height() / frameSize.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return QRectF(
        QPointF((frameSize.width() - shown.width()) / 2, (frameSize.height() - shown.height()) / 2),
        shown);
}

void CallVideoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    const bool self = look_ == Look::selfView;
    const HudTheme& theme = currentTheme();
    QPainterPath shape;
    if (self) {
        // The half-pixel inset keeps the whole 1-pixel border stroke within the widget.
        const QRectF inner = area.adjusted(0.5, 0.5, -0.5, -0.5);
        shape.addRoundedRect(inner, metrics::kCallSelfRadius, metrics::kCallSelfRadius);
        p.setClipPath(shape);
        p.fillRect(area, theme.mediaBackdrop);
    }
    if (!frame_.isNull()) {
        const QRectF source = coverSource(frame_.size(), area.size());
        if (self) {
            // A looking glass: the frame flipped left to right.
            p.save();
            // Moving by the width and then scaling x by −1 maps each x to width − x.
            p.translate(area.width(), 0);
            p.scale(-1, 1);
            p.drawImage(area, frame_, source);
            p.restore();
        } else {
            p.drawImage(area, frame_, source);
        }
    }
    if (self) {
        // Clipping is turned off first so the border stroke is not cut by the clip path.
        p.setClipping(false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme.accent, 1));
        p.drawPath(shape);
    }
}

}  // namespace tovio
