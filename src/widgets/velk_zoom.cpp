/*
 * Zooms the held child by moving it between a plain vertical layout and a graphics scene shown
 * through a scaled view. Pinch gestures (through event), native touch-pad zoom (through the
 * application-wide event filter), the shortcuts and the badge all go through setScale. setScale
 * clamps the scale; above kEnlargedFrom it calls embed and sets the view's transform and scroll,
 * otherwise it calls release and hides the badge. embed and release each return early depending on
 * proxy_, so repeated zoom steps build or tear down nothing twice.
 */
#include "widgets/velk_zoom.h"

#include <QApplication>
#include <QGestureEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/metrics.h"
#include "ui/theme.h"
#include "widgets/velk_icons.h"

namespace tovio {

namespace {

// The step multiplies, so presses go 1 → 1.25 → 1.5625, and Ctrl+Minus divides back along the same
// steps.
constexpr qreal kKeyStep = 1.25;  // one press of Ctrl+Plus or Ctrl+Minus

}  // namespace

VelkZoom::VelkZoom(QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("velk-zoom"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(child);

    badge_ = new QPushButton(this);
    badge_->setObjectName(QStringLiteral("velk-zoom-reset"));
    badge_->setIcon(velkIcon(VelkIcon::fitScreen, currentTheme().onZoomBadge));
    badge_->setIconSize(QSize(metrics::kZoomBadgeIcon, metrics::kZoomBadgeIcon));
    badge_->setCursor(Qt::PointingHandCursor);
    badge_->setFocusPolicy(Qt::NoFocus);
    badge_->hide();
    connect(badge_, &QPushButton::clicked, this, &VelkZoom::reset);

    grabGesture(Qt::PinchGesture);
    // Gestures land on whatever is under the fingers; they are looked at on their way there.
    qApp->installEventFilter(this);

    // Each shortcut is owned by this widget and fires anywhere in its window, calling the given
    // lambda.
    const auto keys = [this](QKeySequence sequence, auto action) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    keys(QKeySequence::ZoomIn, [this] { setScale(scale_ * kKeyStep); });
    // A second binding for Ctrl+=, next to the platform's ZoomIn sequence.
    keys(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { setScale(scale_ * kKeyStep); });
    keys(QKeySequence::ZoomOut, [this] { setScale(scale_ / kKeyStep); });
    keys(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { reset(); });
}

VelkZoom::~VelkZoom() {
    // Takes out the application-wide filter the constructor installed.
    qApp->removeEventFilter(this);
    // Enlarged, the child goes with the scene, a child of this widget, as it would otherwise.
}

void VelkZoom::setScale(qreal scale, QPointF focus) {
    scale = std::clamp(scale, kMinScale, kMaxScale);
    // Returns when velkZoomScaleChanged reports no change, but a move to exactly 1 from any other
    // scale always goes on, so release and the signal still happen.
    if (!velkZoomScaleChanged(scale_, scale) && !(scale == 1 && scale_ != 1)) {
        return;
    }
    // A negative x marks "no focus point": zoom about the centre.
    if (focus.x() < 0) {
        focus = QPointF(width() / 2.0, height() / 2.0);
    }
    const qreal before = scale_;
    scale_ = scale;
    if (scale_ > kEnlargedFrom) {
        // The point under the focus stays under it.
        QPointF scenePoint = focus / before;
        if (view_) {
            scenePoint = view_->mapToScene(view_->viewport()->mapFrom(this, focus.toPoint()));
        }
        embed();
        view_->setTransform(QTransform::fromScale(scale_, scale_));
        // Scrolls so the scene point, scaled, lands under the focus. For example, scene point
        // (100, 50) at scale 2 with focus (100, 50) gives scroll (100, 50), so the point is drawn
        // at 200 − 100 = 100.
        const QPointF shown = scenePoint * scale_ - focus;
        view_->horizontalScrollBar()->setValue(qRound(shown.x()));
        view_->verticalScrollBar()->setValue(qRound(shown.y()));
        badge_->setText(badgeText(scale_));
        badge_->adjustSize();
        badge_->show();
        placeBadge();
    } else {
        // At or below kEnlargedFrom the scale snaps to 1, so scaleChanged then carries 1.
        scale_ = 1;
        release();
        badge_->hide();
    }
    emit scaleChanged(scale_);
}

void VelkZoom::reset() {
    setScale(1);
}

void VelkZoom::embed() {
    if (proxy_ || !child_) {
        return;
    }
    // Re-parenting the child can move focus away. The focused widget is kept here and refocused
    // once the child is in the scene, if it still exists and belongs to this zoom.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    scene_ = new QGraphicsScene(this);
    view_ = new QGraphicsView(scene_, this);
    view_->setObjectName(QStringLiteral("velk-zoom-view"));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                          QPainter::SmoothPixmapTransform);
    // The view covers the whole area while enlarged, so it has to grab pinches too.
    view_->grabGesture(Qt::PinchGesture);
    const QSize size = child_->size();
    layout_->removeWidget(child_);
    // QGraphicsScene::addWidget takes only a widget without a parent.
    child_->setParent(nullptr);
    proxy_ = scene_->addWidget(child_);
    proxy_->resize(size);
    // The scene is exactly the child's size, so the scroll range is the scaled size minus the
    // viewport.
    scene_->setSceneRect(QRectF(QPointF(0, 0), size));
    layout_->addWidget(view_);
    view_->show();
    // Keeps the badge above the view that was just added.
    badge_->raise();
    if (focused && holds(focused)) {
        focused->setFocus();
    }
}

void VelkZoom::release() {
    if (!proxy_) {
        return;
    }
    // child_ is a QPointer and can be null if the child was destroyed; then only the view is torn
    // down.
    QWidget* child = child_;
    if (child) {
        // Detaching first keeps the child out of the proxy's deletion. Inserting at 0 puts it back
        // first in the layout, ahead of the view being removed.
        proxy_->setWidget(nullptr);
        child->setParent(this);
        layout_->insertWidget(0, child);
        child->show();
    }
    layout_->removeWidget(view_);
    // The scene deletes the proxy, which no longer holds the child.
    view_->hide();
    // Deleted later, since release runs inside event handling (gestures, shortcuts) that may still
    // be in progress.
    view_->deleteLater();
    scene_->deleteLater();
    view_ = nullptr;
    scene_ = nullptr;
    proxy_ = nullptr;
    // Lays out at once, so the child gets its geometry before the next paint.
    layout_->activate();
    badge_->raise();
}

void VelkZoom::placeBadge() {
    // Top-right corner, inset by the metric constants; this runs again on every resize.
    badge_->move(width() - badge_->width() - metrics::kZoomBadgeRight, metrics::kZoomBadgeTop);
    badge_->raise();
}

void VelkZoom::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (proxy_) {
        // Enlarged, the content keeps the size of the window, seen bigger.
        proxy_->resize(event->size());
        scene_->setSceneRect(QRectF(QPointF(0, 0), QSizeF(event->size())));
    }
    placeBadge();
}

// A widget in the proxy has no parent widget, so the walk stops at the child; that is why child_
// is matched as well as this. Non-widgets fail the cast and give false.
bool VelkZoom::holds(const QObject* object) const {
    for (auto* w = qobject_cast<const QWidget*>(object); w; w = w->parentWidget()) {
        if (w == this || w == child_) {
            return true;
        }
    }
    return false;
}

bool VelkZoom::event(QEvent* event) {
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        // centerPoint is in screen coordinates, hence mapFromGlobal. The pinch is accepted and
        // consumed even when only other flags changed.
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
                setScale(scale_ * pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            }
            gestures->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}

bool VelkZoom::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::NativeGesture && watched->isWidgetType() && holds(watched)) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            QPointF at = mapFromGlobal(gesture->globalPosition());
            if (!rect().contains(at.toPoint())) {
                at = QPointF(-1, -1);  // the centre
            }
            // The native value is a change, not a factor: 0.1 at scale 2 gives 2.2.
            setScale(scale_ * (1 + gesture->value()), at);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tovio
