#pragma once

#include <QImage>
#include <QWidget>

namespace tovio {

// One picture of a call: the latest frame of a camera, scaled to cover the widget (cut at the
// sides or top and bottom, never stretched). The own camera is shown mirrored, as in a looking
// glass, in a small frame with rounded corners and a thin accent border; the other side's picture
// fills the page as it is. Without a frame it paints nothing, so what is behind shows.
class CallVideoView : public QWidget {
    Q_OBJECT

  public:
    enum class Look { page, selfView };

    explicit CallVideoView(Look look, QWidget* parent = nullptr);

    // Shows `frame` from the next paint on; a null image clears the picture.
    void setFrame(const QImage& frame);
    bool hasFrame() const { return !frame_.isNull(); }
    QImage frame() const { return frame_; }
    int frames() const { return frames_; }
    Look look() const { return look_; }

    // The part of a frame of `frameSize` that covers `target`, centred: what the view shows.
    static QRectF coverSource(QSizeF frameSize, QSizeF target);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Look look_;
    QImage frame_;
    int frames_ = 0;
};

}  // namespace tovio
