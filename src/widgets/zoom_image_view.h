#pragma once

#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QTransform>
#include <QWidget>

namespace tovio {

// One picture filling its space, fitted and centred, turned by quarter turns, inside a zoom and
// pan transformation of the view (scale 1 to 6). Dragging pans while zoomed in; at 1 a sideways
// drag asks for the next or previous page. The wheel zooms around the pointer, a double click
// zooms to 2.5 at the point (or back to 1), a single click is a tap. While there is no picture
// it shows a spinner or, when loading failed, a broken-picture icon.
class ZoomImageView : public QWidget {
    Q_OBJECT

  public:
    static constexpr qreal kMinScale = 1.0;
    static constexpr qreal kMaxScale = 6.0;
    static constexpr qreal kZoomStep = 1.5;
    static constexpr qreal kDoubleTapScale = 2.5;
    // Above this the picture counts as zoomed in (dragging pans, the zoom-out controls work).
    static constexpr qreal kZoomedFrom = 1.01;

    enum class State { loading, ready, failed };

    explicit ZoomImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void setFailed();
    void setLoading();
    State state() const { return state_; }
    const QImage& image() const { return image_; }

    // The largest axis scale of the transformation.
    qreal scale() const;
    const QTransform& transformation() const { return transform_; }
    // Scales to `s` (held within 1 to 6) so that `point` (the centre when none) stays where it is.
    void zoomTo(qreal s, std::optional<QPointF> point = std::nullopt);
    void zoomIn() { zoomTo(scale() * kZoomStep); }
    void zoomOut() { zoomTo(scale() / kZoomStep); }
    void zoomReset() { zoomTo(1); }

    // Quarter turns clockwise, 0 to 3.
    int turns() const { return turns_; }
    void setTurns(int turns);

  signals:
    void transformChanged();
    void tapped();
    // A sideways drag at scale 1: +1 for the next page, -1 for the previous.
    void swiped(int direction);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void setTransformation(const QTransform& transform);
    // Keeps the zoomed picture covering the view: no panning past its edges.
    QTransform held(QTransform transform) const;
    QRectF fitted() const;

    QImage image_;
    State state_ = State::loading;
    QTransform transform_;
    int turns_ = 0;
    QPointF pressAt_;
    QPointF lastAt_;
    bool pressed_ = false;
    bool dragged_ = false;
    QTimer tap_;
    int spin_ = 0;
    QTimer spinner_;
};

}  // namespace tovio
