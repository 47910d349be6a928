#pragma once

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "calls/call_session.h"

class QLabel;
class QVariantAnimation;

namespace tovio {

class CallControls;
class CallHalo;
class CallVideoView;
class IconLabel;
class TonePlayer;

// The full-window page of one voice or video call. It is given its CallSession and owns it:
// it starts it, shows it after every change, rings (incoming) or plays the ringback tone
// (outgoing) while the call rings, and disposes of it when the page goes. Leaving the page while
// the call goes on hangs up (declines, while an incoming call rings); once the call has ended the
// page shows why for a moment and closes itself.
class CallScreen : public QWidget {
    Q_OBJECT

  public:
    // How long the halo takes to pulse once.
    static constexpr int kPulseMs = 1400;
    // How long the ended call stays on screen before the page closes.
    static constexpr int kLeaveMs = 1600;

    explicit CallScreen(CallSession* session, QWidget* parent = nullptr);
    ~CallScreen() override;

    CallSession* session() const { return session_; }

    // What the status line says for the session at `now`.
    static QString statusText(const CallSession& session, const QDateTime& now);

    // The parts, as shown now.
    QString status() const;
    QString notice() const;
    CallHalo* halo() const { return halo_; }
    CallControls* controls() const { return controls_; }
    CallVideoView* selfView() const { return selfView_; }
    CallVideoView* remoteView() const { return remoteView_; }
    // The tone playing now, or none.
    TonePlayer* tone() const { return tone_; }
    bool leaving() const { return leaving_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void changed();
    void rebuild();
    void retranslate();
    void startTone();
    void stopTone();
    void ensurePulse();
    // The user asks to leave while the call goes on: decline or hang up instead.
    void back();
    void closeWhenOnTop();
    bool showsRemote() const;

    QPointer<CallSession> session_;
    QVariantAnimation* pulse_ = nullptr;
    TonePlayer* tone_ = nullptr;
    QTimer clock_;
    bool leaving_ = false;

    CallVideoView* remoteView_;
    CallVideoView* selfView_;
    IconLabel* lock_;
    QLabel* notice_;
    CallHalo* halo_;
    QLabel* name_;
    QLabel* status_;
    CallControls* controls_;

    QPixmap background_;
    quint64 backgroundGeneration_ = 0;
};

}  // namespace tovio
