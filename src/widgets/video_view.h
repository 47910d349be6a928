#pragma once

#include <QImage>
#include <QWidget>

namespace tovio {

// Paints video frames centred at the video's aspect ratio (16 : 9 while none is known) on the
// media backdrop; a click anywhere reports `clicked`.
class VideoView : public QWidget {
    Q_OBJECT

  public:
    static constexpr double kDefaultAspect = 16.0 / 9.0;

    explicit VideoView(QWidget* parent = nullptr);

    void setFrame(const QImage& frame);
    // Width ÷ height; 0 or less for unknown.
    void setAspect(double aspect);
    double aspect() const { return aspect_ > 0 ? aspect_ : kDefaultAspect; }
    // Where the picture is drawn.
    QRect pictureRect() const;
    const QImage& frame() const { return frame_; }

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QImage frame_;
    double aspect_ = 0;
};

// A thin bar showing the played and loaded parts of a video; pressing or dragging it seeks.
class SeekBar : public QWidget {
    Q_OBJECT

  public:
    explicit SeekBar(QWidget* parent = nullptr);

    void setRange(qint64 duration) {
        duration_ = duration;
        update();
    }
    void setPosition(qint64 position) {
        position_ = position;
        update();
    }
    void setBuffered(qint64 buffered) {
        buffered_ = buffered;
        update();
    }
    QSize sizeHint() const override;

  signals:
    // The position chosen, in the units of the range.
    void seekRequested(qint64 position);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void seekTo(qreal x);
    qint64 duration_ = 0;
    qint64 position_ = 0;
    qint64 buffered_ = 0;
};

}  // namespace tovio
