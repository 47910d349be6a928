/*
 * Builds and runs the call page around one CallSession. The constructor takes the session out of
 * its Qt parent, lays out the notice, halo, name, status and controls over two video views that it
 * places by hand, wires button clicks to session actions and renderer frames to the views, then
 * starts the session, the tone and a one-second clock. Each session change and each tick while
 * connected goes through rebuild, which sets the views, the halo and its pulse, the texts and the
 * buttons. The session is held by QPointer, so every handler checks it; the destructor hangs up if
 * needed, disposes of it and deletes it later.
 */
#include "screens/call_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "calls/call_session.h"
#include "i18n/i18n.h"
#include "platform/tone_player.h"
#include "screens/call_controls.h"
#include "ui/icon_label.h"
#include "ui/metrics.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "utils/chat_format.h"
#include "widgets/call_halo.h"
#include "widgets/call_video_view.h"
#include "widgets/icons.h"

namespace tovio {

namespace {

QLabel* roleLabel(const char* role, const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setProperty("role", role);
    label->setAlignment(Qt::AlignCenter);
    // Wrapping is on for the name and status; the notice turns it off once made.
    label->setWordWrap(true);
    return label;
}

}  // namespace

CallScreen::CallScreen(CallSession* session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      remoteView_(new CallVideoView(CallVideoView::Look::page, this)),
      selfView_(new CallVideoView(CallVideoView::Look::selfView, this)),
      lock_(new IconLabel(makeIcon(Icon::lock, &HudTheme::onCall), metrics::kIconSmall)),
      notice_(roleLabel("callNotice", QStringLiteral("callNotice"))),
      halo_(new CallHalo),
      name_(roleLabel("callName", QStringLiteral("callName"))),
      status_(roleLabel("callStatus", QStringLiteral("callStatus"))),
      controls_(new CallControls) {
    setObjectName(QStringLiteral("callScreen"));
    setFocusPolicy(Qt::StrongFocus);
    // With no Qt parent nothing else deletes the session under the page; the destructor disposes
    // of it and deletes it instead.
    session_->setParent(nullptr);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(metrics::kCallPagePadding, metrics::kCallPagePadding,
                               metrics::kCallPagePadding, metrics::kCallControlsBottom);
    column->setSpacing(metrics::kSpaceM);
    auto* noticeRow = new QHBoxLayout;
    noticeRow->setSpacing(metrics::kSpaceXs);
    noticeRow->addStretch();
    noticeRow->addWidget(lock_);
    notice_->setWordWrap(false);
    noticeRow->addWidget(notice_);
    noticeRow->addStretch();
    column->addLayout(noticeRow);
    column->addSpacing(metrics::kSpaceXxl);
    column->addWidget(halo_, 0, Qt::AlignHCenter);
    column->addSpacing(metrics::kSpaceS);
    column->addWidget(name_);
    column->addWidget(status_);
    // The stretch keeps the controls at the bottom while the notice, halo and names stay at the
    // top.
    column->addStretch(1);
    column->addWidget(controls_);

    // The two video views are outside the layout: the remote one fills the page behind everything,
    // the self view stays on top.
    remoteView_->lower();
    remoteView_->hide();
    selfView_->hide();
    selfView_->raise();

    const CallInfo& call = session_->call();
    halo_->setPerson(call.peerAvatar, call.peerName);
    name_->setText(call.peerName);

    auto* controls = controls_;
    // Each handler checks session_, which the QPointer turns null once the session is deleted.
    connect(controls, &CallControls::declineClicked, this, [this] {
        if (session_) {
            session_->decline();
        }
    });
    connect(controls, &CallControls::acceptClicked, this, [this] {
        if (session_) {
            session_->accept();
        }
    });
    connect(controls, &CallControls::muteClicked, this, [this] {
        if (session_) {
            session_->toggleMute();
        }
    });
    connect(controls, &CallControls::cameraClicked, this, [this] {
        if (session_) {
            session_->toggleCamera();
        }
    });
    connect(controls, &CallControls::endClicked, this, [this] {
        if (session_) {
            session_->hangUp();
        }
    });
    // Frames go to the views as they arrive, whether or not the view is visible at the moment.
    connect(session_->localRenderer(), &VideoRenderer::frameChanged, this, [this] {
        if (session_) {
            selfView_->setFrame(session_->localRenderer()->frame());
        }
    });
    connect(session_->remoteRenderer(), &VideoRenderer::frameChanged, this, [this] {
        if (session_) {
            remoteView_->setFrame(session_->remoteRenderer()->frame());
        }
    });
    connect(&appLang(), &AppLang::changed, this, &CallScreen::retranslate);

    // Opening: listen, start the session, the tone and the clock.
    connect(session_, &CallSession::changed, this, &CallScreen::changed);
    // Connecting before init means a change the session emits during init already reaches the
    // page.
    session_->init();
    // Placed after init so the tone sees the state init left; it plays nothing unless the call
    // rings.
    startTone();
    // The one-second tick refreshes the mm:ss status, only while the page is shown and the call is
    // connected.
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, [this] {
        if (Navigator::shows(this) && session_ && session_->state() == CallPhase::connected) {
            rebuild();
        }
    });
    clock_.start();
    // The first rebuild shows the opening state without waiting for a change or a tick.
    rebuild();
}

CallScreen::~CallScreen() {
    // The tone and the clock stop first so neither fires into a page that is going away.
    stopTone();
    clock_.stop();
    // The pulse has no Qt parent, so it is deleted here by hand.
    delete pulse_;
    pulse_ = nullptr;
    if (!session_) {
        return;
    }
    // Dropping the session's connections first keeps hangUp and dispose from calling changed on a
    // page being destroyed.
    disconnect(session_, nullptr, this, nullptr);
    CallSession* session = session_;
    if (session->state() != CallPhase::ended) {
        // Leaving the page in any way ends the call; the request goes out before the session
        // closes, and the session's own guard drops whatever answers after it is gone.
        session->hangUp();
    }
    session->dispose();
    // deleteLater lets events already queued for the session run before it is deleted.
    session->deleteLater();
}

// Static and given `now`, so the text is worked out for any moment: connected 75 seconds before
// `now` passes 75 to mmss.
QString CallScreen::statusText(const CallSession& session, const QDateTime& now) {
    switch (session.state()) {
        case CallPhase::ended:
            switch (session.endReason()) {
                case CallEndReason::declined:
                    return t(QStringLiteral("Call declined"));
                case CallEndReason::missed:
                    return t(QStringLiteral("No answer"));
                case CallEndReason::cancelled:
                    return t(QStringLiteral("Call cancelled"));
                case CallEndReason::elsewhere:
                    return t(QStringLiteral("Answered on another device"));
                case CallEndReason::media:
                    return t(QStringLiteral("Could not use the microphone or camera."));
                default:
                    return t(QStringLiteral("Call ended"));
            }
        case CallPhase::ringing:
            if (session.call().outgoing) {
                return t(QStringLiteral("Ringing…"));
            }
            return session.video() ? t(QStringLiteral("Incoming video call"))
                                   : t(QStringLiteral("Incoming voice call"));
        case CallPhase::connecting:
            return t(QStringLiteral("Connecting…"));
        case CallPhase::connected:
            // Connected without a start time yet shows an empty status line.
            if (!session.connectedAt()) {
                return {};
            }
            return mmss(session.connectedAt()->secsTo(now));
    }
    return {};
}

QString CallScreen::status() const {
    return status_->text();
}

QString CallScreen::notice() const {
    return notice_->text();
}

bool CallScreen::showsRemote() const {
    // The other side's picture shows only for a connected video call whose remote video is on.
    return session_ && session_->video() && session_->remoteVideo() &&
           session_->state() == CallPhase::connected;
}

void CallScreen::changed() {
    // Nothing is updated while another page is on top or once the session is gone.
    if (!Navigator::shows(this) || !session_) {
        return;
    }
    // Any state other than ringing stops the tone.
    if (session_->state() != CallPhase::ringing) {
        stopTone();
    }
    // leaving_ makes the close be scheduled once, however many changes follow the end.
    if (session_->state() == CallPhase::ended && !leaving_) {
        leaving_ = true;
        // The QPointer guard covers a page destroyed before the delay runs; the page closes itself
        // only if it is still shown then.
        QTimer::singleShot(kLeaveMs, this, [self = QPointer<CallScreen>(this)] {
            if (self && Navigator::shows(self)) {
                self->closeWhenOnTop();
            }
        });
    }
    rebuild();
}

void CallScreen::closeWhenOnTop() {
    auto* nav = Navigator::of(this);
    if (!nav) {
        return;
    }
    if (nav->top() == this) {
        nav->pop();
        return;
    }
    // A page over this one (another call, say) is not this page's to close: wait until this
    // page is on top again.
    connect(nav, &Navigator::pagesChanged, this, &CallScreen::closeWhenOnTop,
            Qt::SingleShotConnection);
}

void CallScreen::rebuild() {
    if (!session_) {
        return;
    }
    const CallPhase phase = session_->state();
    const bool ringing = phase == CallPhase::ringing;
    const bool remote = showsRemote();

    remoteView_->setVisible(remote);
    if (remote) {
        remoteView_->setFrame(session_->remoteRenderer()->frame());
    }
    // The self view shows for a video call with the camera on, from the end of ringing until the
    // call ends.
    const bool self =
        session_->video() && !session_->cameraOff() && !ringing && phase != CallPhase::ended;
    selfView_->setVisible(self);
    if (self) {
        selfView_->setFrame(session_->localRenderer()->frame());
        // Raised each time so it stays above the remote view.
        selfView_->raise();
    }

    halo_->setVisible(!remote);
    halo_->setRinging(ringing);
    // Stopped rather than deleted, so a later ring reuses the same animation.
    if (ringing) {
        ensurePulse();
    } else if (pulse_) {
        pulse_->stop();
    }
    // Refreshes the notice and the status, including the running clock.
    retranslate();
    controls_->showFor(*session_);
    update();
}

void CallScreen::retranslate() {
    if (!session_) {
        return;
    }
    notice_->setText(session_->secret() ? t(QStringLiteral("End-to-end encrypted call"))
                                        : t(QStringLiteral("Encrypted call · never recorded")));
    // The status is worked out for the current time on every call, which is what makes the clock
    // tick.
    status_->setText(statusText(*session_, QDateTime::currentDateTime()));
    controls_->retranslate();
}

void CallScreen::ensurePulse() {
    if (!pulse_) {
        // Made without a parent; the destructor deletes it.
        pulse_ = new QVariantAnimation;
        pulse_->setStartValue(0.0);
        pulse_->setEndValue(1.0);
        pulse_->setDuration(kPulseMs);
        // A loop count of -1 repeats until stopped, each loop going from 0 to 1 over kPulseMs.
        pulse_->setLoopCount(-1);
        connect(pulse_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { halo_->setPulse(value.toReal()); });
    }
    // Called on every rebuild while ringing, so it starts only when not already running.
    if (pulse_->state() != QAbstractAnimation::Running) {
        pulse_->start();
    }
}

void CallScreen::startTone() {
    if (!session_) {
        return;
    }
    // Outgoing calls hear the ringback tone, incoming ones the ring.
    const QString name =
        session_->call().outgoing ? QStringLiteral("ringback.wav") : QStringLiteral("ring.wav");
    auto* tone = new TonePlayer(TonePlayer::soundFile(name), this);
    if (session_->state() != CallPhase::ringing || !tone->play()) {
        // Too late to ring, or the sound cannot be played: the call goes on without a tone.
        delete tone;
        return;
    }
    // tone_ is set only after the tone has started playing.
    tone_ = tone;
    // A tone that breaks while it plays is dropped.
    connect(tone_, &TonePlayer::failed, this, &CallScreen::stopTone);
}

void CallScreen::stopTone() {
    // tone_ is cleared first, so a second call (from the failed signal or the destructor) finds
    // nothing and does nothing.
    TonePlayer* tone = tone_;
    tone_ = nullptr;
    if (tone) {
        tone->stop();
        // deleteLater because stopTone can run inside the tone's own failed signal.
        tone->deleteLater();
    }
}

void CallScreen::back() {
    if (!session_) {
        return;
    }
    // An incoming call that still rings is declined; anything else is hung up.
    if (session_->state() == CallPhase::ringing && !session_->call().outgoing) {
        session_->decline();
    } else {
        session_->hangUp();
    }
}

void CallScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && session_ && session_->state() != CallPhase::ended) {
        // The page does not close while the call goes on: leaving ends the call instead, and
        // the page then closes as every ended call does.
        back();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CallScreen::paintEvent(QPaintEvent*) {
    if (showsRemote()) {
        return;  // the other side's picture covers the page
    }
    QPainter p(this);
    const qreal ratio = devicePixelRatioF();
    // The background is rendered again only when the pixel size or the theme generation changes,
    // and reused for every other paint.
    if (background_.size() != size() * ratio || backgroundGeneration_ != themeGeneration()) {
        HudTheme look = currentTheme();
        // The page is always painted dark with the call-page colour as its window, whatever the
        // app's brightness.
        look.brightness = Brightness::dark;
        look.window = look.callPage;
        background_ = QPixmap::fromImage(renderHudBackground(size(), look, ratio));
        backgroundGeneration_ = themeGeneration();
    }
    p.drawPixmap(0, 0, background_);
}

void CallScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The remote view fills the page; the self view sits at the top right, inset by kCallSelfRight
    // and kCallSelfTop.
    remoteView_->setGeometry(rect());
    selfView_->move(width() - metrics::kCallSelfRight - selfView_->width(), metrics::kCallSelfTop);
}

}  // namespace tovio
