#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

#include "api/models.h"

namespace tovio {

class MediaPlayer;

// One chat video on a page of its own: the picture at its aspect ratio, a seek bar, the time,
// back and forward 10 s, play/pause, mute and a speed menu; "Could not play here." when the
// video cannot be played. A secret video is opened on this device (through the signed-in
// user's store) and played from a private temporary copy that is deleted with the page.
// The player is prepared when the page is made; it plays once the page is active.
class VideoPage : public QWidget {
    Q_OBJECT

  public:
    VideoPage(const Message& message, bool secret, QWidget* parent = nullptr);
    ~VideoPage() override;

    // Whether this page is the one shown; leaving it pauses the video (it does not resume by
    // itself when the page is shown again).
    void setActive(bool active);
    bool isActive() const { return active_; }
    // The player once it is prepared (null before and after a failure).
    MediaPlayer* player() const;
    bool failed() const;
    // Moves the position by `seconds`, held between the start and the end.
    void skip(qint64 seconds);
    // The speed menu's choice (0.5, 1, 1.25, 1.5 or 2).
    void setSpeed(double speed);
    void setMuted(bool muted);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  signals:
    // A tap anywhere on the page outside the controls.
    void tapped();

  private:
    QCoro::Task<> prepare(Message message, bool secret);
    void fail();
    void refresh();

    struct Parts;
    std::unique_ptr<Parts> parts_;
    bool active_ = true;
};

// The page for `message` (a video); `onTap` is called on a tap outside the controls.
QWidget* makeVideoPage(const Message& message, bool secret, std::function<void()> onTap = {});

}  // namespace tovio
