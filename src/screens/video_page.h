#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "api/models.h"

namespace tovio {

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

  signals:
    // A tap anywhere on the page outside the controls.
    void tapped();

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    bool active_ = true;
};

// The page for `message` (a video); `onTap` is called on a tap outside the controls.
QWidget* makeVideoPage(const Message& message, bool secret, std::function<void()> onTap = {});

}  // namespace tovio
