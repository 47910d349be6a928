/*
 * Shows one image fitted to the widget and turned in quarter turns, under a zoom and pan transform
 * that is only diagonal. Every change of that transform goes through `setTransformation`. It
 * clamps the transform with `held` and repaints and emits `transformChanged` only when the result
 * differs. Mouse handling shares `pressed_`, `dragged_`, `pressAt_` and `lastAt_`. A press records
 * the point, a move pans while zoomed, and a release either emits `swiped` or starts the
 * single-shot tap timer, which a double click stops. While loading, a timer turns an arc; on
 * failure an icon is shown.
 */
#include "widgets/zoom_image_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/metrics.h"
#include "ui/theme.h"
#include "widgets/chat_icons.h"

namespace tovio {

namespace {
// The spinner moves 8° every 16 ms: 45 steps, so one turn takes about 720 ms.
constexpr int kSpinStepMs = 16;
constexpr int kSpinStepDegrees = 8;
constexpr int kSpinArcDegrees = 270;
constexpr qreal kWheelStep = 1.15;  // zoom per notch of the wheel
}  // namespace

ZoomImageView::ZoomImageView(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole rect itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    tap_.setSingleShot(true);
    // With the double-click interval, `tapped` fires only when no second click comes in time.
    tap_.setInterval(QApplication::styleHints()->mouseDoubleClickInterval());
    connect(&tap_, &QTimer::timeout, this, &ZoomImageView::tapped);
    spinner_.setInterval(kSpinStepMs);
    connect(&spinner_, &QTimer::timeout, this, [this] {
        spin_ = (spin_ + kSpinStepDegrees) % 360;
        update();
    });
    // Started here because `state_` begins as loading.
    spinner_.start();
}

void ZoomImageView::setImage(const QImage& image) {
    image_ = image;
    // A null image counts as a failed load. The spinner stops in both cases.
    state_ = image.isNull() ? State::failed : State::ready;
    spinner_.stop();
    update();
}

void ZoomImageView::setFailed() {
    image_ = QImage();
    state_ = State::failed;
    spinner_.stop();
    update();
}

void ZoomImageView::setLoading() {
    image_ = QImage();
    state_ = State::loading;
    spinner_.start();
    update();
}

qreal ZoomImageView::scale() const {
    // The transforms built here have no shear, so the diagonal alone gives the scale.
    return std::max(std::abs(transform_.m11()), std::abs(transform_.m22()));
}

void ZoomImageView::zoomTo(qreal s, std::optional<QPointF> point) {
    s = std::clamp(s, kMinScale, kMaxScale);
    const QPointF p = point.value_or(QPointF(width() / 2.0, height() / 2.0));
    // This maps p onto itself: p·s + p(1 − s) = p. Example: s 2, p (100, 50) gives dx −100, dy
    // −50. It replaces any earlier pan, and `held` may then shift the result near the edges.
    setTransformation(QTransform(s, 0, 0, s, p.x() * (1 - s), p.y() * (1 - s)));
}

void ZoomImageView::setTurns(int turns) {
    // Wraps any count into 0 … 3: −1 gives 3, 5 gives 1.
    turns_ = ((turns % 4) + 4) % 4;
    update();
}

void ZoomImageView::setTransformation(const QTransform& transform) {
    // The clamp comes before the comparison, so a pan pushed against an edge causes no repaint and
    // no signal.
    const QTransform next = held(transform);
    if (next == transform_) {
        return;
    }
    transform_ = next;
    update();
    emit transformChanged();
}

QTransform ZoomImageView::held(QTransform t) const {
    const qreal s = std::max(std::abs(t.m11()), std::abs(t.m22()));
    // The view's corners may not come inside the scaled page: x within w(1 - s) … 0.
    const qreal dx = std::clamp(t.dx(), width() * (1 - s), 0.0);
    const qreal dy = std::clamp(t.dy(), height() * (1 - s), 0.0);
    // Only the two scale terms and the clamped shift are kept.
    return QTransform(t.m11(), 0, 0, t.m22(), dx, dy);
}

QRectF ZoomImageView::fitted() const {
    QSizeF size = image_.size();
    // After an odd number of turns the image lies on its side, so its sides swap before fitting.
    // Example: 800×600 in a 400×400 view gives 400×300 at (0, 50).
    if (turns_ % 2 == 1) {
        size.transpose();
    }
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void ZoomImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The whole rect is filled first, as WA_OpaquePaintEvent requires.
    p.fillRect(rect(), kGalleryLook.page);
    const QPointF centre(width() / 2.0, height() / 2.0);
    if (state_ == State::loading) {
        const qreal r = metrics::kGallerySpinner / 2.0;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(currentTheme().accent, 3, Qt::SolidLine, Qt::RoundCap));
        // The start angle moves clockwise as spin_ grows, so the 270° arc appears to turn.
        p.drawArc(QRectF(centre - QPointF(r, r), QSizeF(2 * r, 2 * r)), -spin_ * 16,
                  kSpinArcDegrees * 16);
        return;
    }
    if (state_ == State::failed) {
        const qreal r = metrics::kGalleryBrokenIcon / 2.0;
        paintChatIcon(p, ChatIcon::brokenImage,
                      QRectF(centre - QPointF(r, r), QSizeF(2 * r, 2 * r)), kGalleryLook.faint);
        return;
    }
    const QRectF box = fitted();
    // A picture made for this size is copied as it is.
    if (turns_ == 0 && transform_.isIdentity() &&
        std::abs(box.width() * devicePixelRatioF() - image_.width()) < 1.5 &&
        std::abs(box.height() * devicePixelRatioF() - image_.height()) < 1.5) {
        // The top-left is rounded to whole pixels, so the image is copied without resampling.
        p.drawImage(QRectF(box.topLeft().toPoint(), box.size()), image_);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The view transform is the outermost step. The origin then moves to the box centre and is
    // rotated, so turning happens around the picture's centre.
    p.setTransform(transform_);
    p.translate(box.center());
    p.rotate(90.0 * turns_);
    QSizeF drawn = box.size();
    // `fitted` swapped the sides for odd turns. Swapping back and rotating by 90° makes the drawn
    // image fill the box.
    if (turns_ % 2 == 1) {
        drawn.transpose();
    }
    p.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), image_);
}

void ZoomImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    dragged_ = false;
    // pressAt_ stays fixed for the drag distance and the swipe. lastAt_ follows each move for pan
    // deltas.
    pressAt_ = lastAt_ = event->position();
}

void ZoomImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) {
        return;
    }
    const QPointF at = event->position();
    if ((at - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        dragged_ = true;
    }
    // At scale 1, `held` would pin the shift to 0 anyway. Each move shifts the pan by the distance
    // since the last event.
    if (scale() > kZoomedFrom) {
        const QTransform& t = transform_;
        setTransformation(QTransform(t.m11(), 0, 0, t.m22(), t.dx() + at.x() - lastAt_.x(),
                                     t.dy() + at.y() - lastAt_.y()));
    }
    lastAt_ = at;
}

void ZoomImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = false;
    const qreal across = event->position().x() - pressAt_.x();
    // Only horizontal travel counts. Dragging left (negative) asks for the next page (+1).
    if (dragged_ && scale() <= kZoomedFrom && std::abs(across) >= metrics::kGallerySwipe) {
        emit swiped(across < 0 ? 1 : -1);
        return;
    }
    // A drag that is not a swipe ends without a tap.
    if (!dragged_) {
        tap_.start();  // a tap unless a second click follows
    }
}

void ZoomImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    tap_.stop();
    // Qt sends one more release after the double click. With pressed_ false that release returns
    // early and starts no tap.
    pressed_ = false;
    if (state_ != State::ready) {
        return;
    }
    // A double click toggles: when zoomed, back to 1 about the centre; otherwise 2.5 about the
    // pointer.
    if (scale() > kZoomedFrom) {
        zoomTo(1);
    } else {
        zoomTo(kDoubleTapScale, event->position());
    }
}

void ZoomImageView::wheelEvent(QWheelEvent* event) {
    // A standard notch is 120. Smaller deltas, such as from touchpads, truncate to 0 and go to the
    // parent. Example: 2 notches multiply the scale by 1.15² ≈ 1.32.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0 || state_ != State::ready) {
        event->ignore();
        return;
    }
    zoomTo(scale() * std::pow(kWheelStep, notches), event->position());
}

void ZoomImageView::resizeEvent(QResizeEvent*) {
    // The pan limits depend on width and height, so the current transform is clamped again for the
    // new size.
    setTransformation(transform_);
}

}  // namespace tovio
