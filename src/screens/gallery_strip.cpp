/*
 * Paints the gallery footer as a row of squares laid out at fixed steps. Only the squares inside
 * the dirty rectangle are drawn. A missing thumbnail is requested from `GalleryPictures` during
 * paint, and its `thumbReady` signal triggers a repaint. A click maps back to an index and is
 * emitted as `picked`.
 */
#include "screens/gallery_strip.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "screens/gallery_pictures.h"
#include "ui/metrics.h"
#include "ui/theme.h"
#include "widgets/chat_icons.h"

namespace tovio {

namespace {
// Distance from one thumbnail's left edge to the next; `offsetOf(i)` is `i * kStep`.
constexpr int kStep = metrics::kGalleryThumb + metrics::kGalleryThumbGap;
}

GalleryStrip::GalleryStrip(GalleryPictures* pictures, QWidget* parent)
    : QWidget(parent), pictures_(pictures) {
    setFixedHeight(metrics::kGalleryThumb);
    // Any thumbnail becoming ready repaints the whole strip; the paint event itself limits the
    // work to what is visible.
    connect(pictures_, &GalleryPictures::thumbReady, this, qOverload<>(&QWidget::update));
}

// Keeps the pointer and reads the list on every paint and click. The width is fixed here, so it is
// updated only when the list is set again.
void GalleryStrip::setItems(const QList<GalleryItem>* items) {
    items_ = items;
    setFixedWidth(sizeHint().width());
    update();
}

void GalleryStrip::setCurrent(int index) {
    current_ = index;
    update();
}

int GalleryStrip::offsetOf(int index) {
    return index * kStep;
}

QSize GalleryStrip::sizeHint() const {
    const int n = items_ ? int(items_->size()) : 0;
    // No gap after the last square: 3 items give `3*kStep - gap`, that is three thumbnails and two
    // gaps; 0 items give 0 instead of a negative width.
    return QSize(std::max(0, n * kStep - metrics::kGalleryThumbGap), metrics::kGalleryThumb);
}

void GalleryStrip::paintEvent(QPaintEvent* event) {
    if (!items_) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int size = metrics::kGalleryThumb;
    // Index range covering the dirty rectangle, clipped to the list, so a long strip paints only
    // what is exposed.
    const int first = std::max(0, event->rect().left() / kStep);
    const int last = std::min(int(items_->size()) - 1, event->rect().right() / kStep);
    const HudTheme& theme = currentTheme();
    for (int i = first; i <= last; ++i) {
        const GalleryItem& item = items_->at(i);
        const QRectF box(offsetOf(i), 0, size, size);
        p.setOpacity(i == current_ ? 1.0 : kGalleryLook.dimmedThumb);
        p.fillRect(box, theme.mediaBackdrop);
        const QRectF mark = box.adjusted(size / 4.0, size / 4.0, -size / 4.0, -size / 4.0);
        if (item.video()) {
            paintChatIcon(p, ChatIcon::videoCall, mark, kGalleryLook.onChrome);
        } else if (item.secret()) {
            paintChatIcon(p, ChatIcon::lock, mark, kGalleryLook.onChrome);
        } else if (const QImage* thumb = pictures_->thumb(item.message.id)) {
            // Cover the square: the middle of the picture.
            QSizeF part = QSizeF(box.size()).scaled(thumb->size(), Qt::KeepAspectRatio);
            const QRectF source(
                QPointF((thumb->width() - part.width()) / 2, (thumb->height() - part.height()) / 2),
                part);
            p.drawImage(box, *thumb, source);
        } else if (pictures_->thumbFailed(item.message.id)) {
            paintChatIcon(p, ChatIcon::picture, mark, kGalleryLook.onChrome);
        } else {
            // A request made during paint only queues work, because the decode is deferred to the
            // event loop.
            pictures_->requestThumb(item);
        }
        if (i == current_) {
            const qreal w = metrics::kGalleryThumbBorder;
            p.setPen(QPen(theme.accent, w));
            p.setBrush(Qt::NoBrush);
            // The pen is centred on the rectangle's edge, so the rectangle is inset by half the
            // pen width to keep the frame inside the square.
            p.drawRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2));
        }
    }
}

void GalleryStrip::mouseReleaseEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    // A click in the gap between two squares lands past the thumbnail width and is ignored.
    const int index = x / kStep;
    if (items_ && index >= 0 && index < items_->size() &&
        x - offsetOf(index) < metrics::kGalleryThumb) {
        emit picked(index);
    }
}

}  // namespace tovio
