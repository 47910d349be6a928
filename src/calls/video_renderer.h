#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>

namespace tovio {

// The latest picture of one video source (the user's camera or the peer), for a painted widget
// to draw. Frames are handed over from any thread; frameChanged() is emitted on the renderer's
// own thread, at most once per event-loop turn however fast frames come.
class VideoRenderer : public QObject {
    Q_OBJECT
  public:
    explicit VideoRenderer(QObject* parent = nullptr);

    // Makes the renderer ready to show a source; false when it cannot be.
    bool initialize();
    // Drops the picture and shows nothing more.
    void dispose();
    bool initialized() const;

    // The latest frame (null before the first one and after dispose).
    QImage frame() const;
    // Frames taken since initialize().
    quint64 frameCount() const;

    // Media side: the next frame, from any thread. Ignored unless initialized.
    void present(QImage frame);
    // Shows nothing (the source went away).
    void clear();

  signals:
    void frameChanged();

  private:
    void deliver();

    mutable QMutex mutex_;
    QImage frame_;
    quint64 frames_ = 0;
    bool initialized_ = false;
    bool pending_ = false;
};

}  // namespace tovio
