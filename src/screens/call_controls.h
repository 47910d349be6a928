#pragma once

#include <QList>
#include <QWidget>

namespace tovio {

class CallRoundButton;
class CallSession;

// The row of round buttons at the bottom of the call page. While an incoming call rings:
// "Decline" and "Accept", large and spread evenly across the width. While the call rings out,
// connects or runs: "Mute"/"Unmute", "Camera" (video calls only) and "End", centred, wrapping on
// a narrow window. Once it has ended: nothing, in an area of the same height.
class CallControls : public QWidget {
    Q_OBJECT

  public:
    explicit CallControls(QWidget* parent = nullptr);

    // Shows the buttons for the session as it is now.
    void showFor(const CallSession& session);
    // Re-reads the labels in the interface language.
    void retranslate();

    CallRoundButton* decline() const { return decline_; }
    CallRoundButton* accept() const { return accept_; }
    CallRoundButton* mute() const { return mute_; }
    CallRoundButton* camera() const { return camera_; }
    CallRoundButton* end() const { return end_; }
    // The buttons shown now, left to right.
    QList<CallRoundButton*> shown() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void declineClicked();
    void acceptClicked();
    void muteClicked();
    void cameraClicked();
    void endClicked();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Places the shown buttons for `width`; returns the height they take.
    int place(int width, bool apply) const;

    CallRoundButton* decline_;
    CallRoundButton* accept_;
    CallRoundButton* mute_;
    CallRoundButton* camera_;
    CallRoundButton* end_;
    bool spread_ = false;
    bool muted_ = false;
};

}  // namespace tovio
