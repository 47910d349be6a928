#pragma once

#include <QPointer>
#include <QWidget>

#include "link/velk_zoom_scale.h"

class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsView;
class QPushButton;
class QVBoxLayout;

namespace tovio {

// Lets the user enlarge everything it holds up to four times with pinch or touch-pad zoom
// gestures (and Ctrl+Plus / Ctrl+Minus / Ctrl+0), pan while enlarged, and come back to normal
// size with one click on the badge at the top right. The mouse wheel never zooms.
//
// At normal size the child sits in it as in any layout. Enlarged, the child is shown through a
// scaled graphics view and stays fully usable there; at normal size again it comes back.
class VelkZoom : public QWidget {
    Q_OBJECT

  public:
    static constexpr qreal kMaxScale = velkZoomMaxScale;
    static constexpr qreal kMinScale = 1;
    // Above this the view counts as enlarged: badge shown, panning on.
    static constexpr qreal kEnlargedFrom = velkZoomShownAbove;

    explicit VelkZoom(QWidget* child, QWidget* parent = nullptr);
    ~VelkZoom() override;

    QWidget* child() const { return child_; }
    qreal scale() const { return scale_; }
    bool enlarged() const { return scale_ > kEnlargedFrom; }
    // Zooms to `scale` (kept within the limits) about `focus`, a point of this widget; the
    // centre when none.
    void setScale(qreal scale, QPointF focus = QPointF(-1, -1));
    // Back to normal size.
    void reset();
    QPushButton* badge() const { return badge_; }

    // The badge's text for a scale: the scale in percent, then "%  →  100%".
    static QString badgeText(qreal scale) { return velkZoomBadgeText(scale); }

  signals:
    void scaleChanged(qreal scale);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool holds(const QObject* object) const;
    void embed();
    void release();
    void placeBadge();

    QPointer<QWidget> child_;
    QVBoxLayout* layout_;
    QGraphicsScene* scene_ = nullptr;
    QGraphicsView* view_ = nullptr;
    QGraphicsProxyWidget* proxy_ = nullptr;
    QPushButton* badge_;
    qreal scale_ = 1;
};

}  // namespace tovio
