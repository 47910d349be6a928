/*
 * Builds the page that plays one chat video. A stacked layout switches between a failure label, a
 * spinner, and the picture with its controls. The constructor lays out the widgets, wires the
 * buttons, the speed menu and the seek bar, then starts `prepare`. `prepare` opens a streamed
 * player or, for a secret video, plays opened bytes through a temporary copy. Player signals drive
 * `refresh`, which picks the stack page and updates the labels and the bar, while `fail` switches
 * to the failure label for good. Speed and mute live in `Parts`, so choices made before the player
 * exists are applied once it does.
 */
#include "screens/video_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/api.h"
#include "i18n/i18n.h"
#include "platform/media_player.h"
#include "screens/voice_notes.h"
#include "store/chat_store.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/services.h"
#include "utils/chat_format.h"
#include "widgets/common.h"
#include "widgets/video_view.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

// The entries of the speed menu, in menu order; each one becomes a menu action that calls setSpeed
// with that value.
constexpr double kSpeeds[] = {0.5, 1.0, 1.25, 1.5, 2.0};

// Formats a speed for the button and the menu. 1.25 keeps two decimals ("1.25x") and every other
// speed keeps one, so 0.5 gives "0.5x" and 2.0 gives "2.0x".
QString speedText(double speed) {
    return QString::number(speed, 'f', speed == 1.25 ? 2 : 1) + u'x';
}

// Makes a parentless text tool button with its object name and the "kind" property set to "text";
// the layout it is added to takes ownership.
QToolButton* controlButton(const QString& name, const QString& text) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(text);
    button->setProperty("kind", "text");
    return button;
}

}  // namespace

// The page's widgets and playback state, kept behind the pointer. player stays null until prepare
// stores one. cleanup, when set, removes the temporary copy of a secret video and runs in the
// destructor after the player is gone.
struct VideoPage::Parts {
    QStackedLayout* stack = nullptr;
    QLabel* failure = nullptr;
    QWidget* waiting = nullptr;
    QWidget* content = nullptr;
    VideoView* view = nullptr;
    SeekBar* bar = nullptr;
    QLabel* time = nullptr;
    QToolButton* back = nullptr;
    QToolButton* playPause = nullptr;
    QToolButton* forward = nullptr;
    QToolButton* mute = nullptr;
    QToolButton* speedButton = nullptr;

    std::unique_ptr<MediaPlayer> player;
    std::function<void()> cleanup;
    // Once true it stays true: refresh returns at once and player() returns null from then on.
    bool failed = false;
    bool muted = false;
    // Kept here, with muted, so a speed or mute chosen before the player exists is applied when
    // prepare attaches the player.
    double speed = 1.0;
};

VideoPage::VideoPage(const Message& message, bool secret, QWidget* parent)
    : QWidget(parent), parts_(std::make_unique<Parts>()) {
    Parts& d = *parts_;
    setObjectName(u"videoPage"_s);
    // The stack holds the failure label, the spinner and the content, in that order. The spinner
    // is shown first, until refresh sees a player past loading.
    d.stack = new QStackedLayout(this);
    d.failure = new QLabel(t(u"Could not play here."_s));
    d.failure->setObjectName(u"videoFailure"_s);
    d.failure->setAlignment(Qt::AlignCenter);
    d.stack->addWidget(d.failure);
    d.waiting = centredSpinner();
    d.stack->addWidget(d.waiting);

    d.content = new QWidget;
    auto* column = new QVBoxLayout(d.content);
    column->setContentsMargins(0, 0, 0, 0);
    d.view = new VideoView;
    // A click on the picture is passed on as the page's tapped signal, the same as a left click
    // elsewhere on the page.
    connect(d.view, &VideoView::clicked, this, &VideoPage::tapped);
    column->addWidget(d.view, 1);
    auto* controls = new QWidget;
    controls->setObjectName(u"videoControls"_s);
    auto* box = new QVBoxLayout(controls);
    box->setContentsMargins(metrics::kVideoControlsSide, 0, metrics::kVideoControlsSide,
                            metrics::kVideoControlsLift);
    d.bar = new SeekBar;
    d.bar->setObjectName(u"videoSeek"_s);
    box->addWidget(d.bar);
    auto* row = new QHBoxLayout;
    d.time = new QLabel;
    d.time->setObjectName(u"videoTime"_s);
    row->addWidget(d.time);
    row->addStretch(1);
    d.back = controlButton(u"videoBack"_s, t(u"Back 10 s"_s));
    d.playPause = controlButton(u"videoPlay"_s, QString());
    d.forward = controlButton(u"videoForward"_s, t(u"Forward 10 s"_s));
    d.mute = controlButton(u"videoMute"_s, QString());
    d.speedButton = controlButton(u"videoSpeed"_s, speedText(1.0));
    d.speedButton->setToolTip(t(u"Speed"_s));
    // InstantPopup opens the speed menu on the press itself, so the button has no separate click
    // action.
    d.speedButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(d.speedButton);
    for (double speed : kSpeeds) {
        // Each action captures its own speed value, so picking "1.5x" calls setSpeed(1.5).
        menu->addAction(speedText(speed), this, [this, speed] { setSpeed(speed); });
    }
    d.speedButton->setMenu(menu);
    for (QToolButton* b : {d.back, d.playPause, d.forward, d.mute, d.speedButton}) {
        row->addWidget(b);
    }
    box->addLayout(row);
    column->addWidget(controls);
    d.stack->addWidget(d.content);
    d.stack->setCurrentWidget(d.waiting);

    connect(d.back, &QToolButton::clicked, this, [this] { skip(-10); });
    connect(d.forward, &QToolButton::clicked, this, [this] { skip(10); });
    // Without a player (before prepare stores one, or after fail released it) the press does
    // nothing.
    connect(d.playPause, &QToolButton::clicked, this, [this] {
        if (MediaPlayer* p = parts_->player.get()) {
            p->isPlaying() ? p->pause() : p->play();
        }
    });
    connect(d.mute, &QToolButton::clicked, this, [this] { setMuted(!parts_->muted); });
    connect(d.bar, &SeekBar::seekRequested, this, [this](qint64 ms) {
        if (MediaPlayer* p = parts_->player.get()) {
            p->seek(ms);
        }
    });
    // Runs before any player exists, so the play and mute buttons get their text and tooltips and
    // the spinner stays in front.
    refresh();
    prepare(message, secret);
}

VideoPage::~VideoPage() {
    // The player lets go of its file before the copy is deleted.
    parts_->player.reset();
    if (parts_->cleanup) {
        parts_->cleanup();
    }
}

// Null both before prepare has stored a player and after a failure, so skip, setSpeed and setMuted
// leave the player alone in both cases.
MediaPlayer* VideoPage::player() const {
    return parts_->failed ? nullptr : parts_->player.get();
}
bool VideoPage::failed() const {
    return parts_->failed;
}

QCoro::Task<> VideoPage::prepare(Message message, bool secret) {
    // Guards the one suspension below: if the page is destroyed while the secret bytes are
    // fetched, the coroutine ends without touching parts_.
    QPointer self(this);
    std::unique_ptr<MediaPlayer> player;
    if (!secret) {
        Api* api = services().api;
        if (!api) {
            fail();
            co_return;
        }
        const QString url = api->abs(message.mediaUrl);
        player = makeMediaPlayer();
        player->openUrl(url, api->mediaHeaders(url));
    } else {
        // Secret bytes come from the signed-in user's store; without a scope or a store, the video
        // goes straight to the failure label.
        ChatStore* store = services().scope ? services().scope->store() : nullptr;
        if (!store) {
            fail();
            co_return;
        }
        QByteArray bytes;
        bool fetched = true;
        try {
            bytes = co_await store->secretFile(message);
        } catch (...) {
            fetched = false;
        }
        if (!self) {
            co_return;
        }
        if (!fetched) {
            fail();
            co_return;
        }
        try {
            // playerForBytes hands back the player together with the cleanup for its temporary
            // copy. An exception from it ends in the failure label.
            BytesPlayer made = playerForBytes(bytes, voiceExtension(message));
            player = std::move(made.player);
            parts_->cleanup = std::move(made.cleanup);
        } catch (const std::exception&) {
            fail();
            co_return;
        }
    }
    // The raw pointer is taken before ownership moves into parts_, so the signals below can be
    // connected to the stored player.
    MediaPlayer* p = player.get();
    parts_->player = std::move(player);
    connect(p, &MediaPlayer::failed, this, [this] { fail(); });
    // Playback starts on its own only if the page is active at the moment the player becomes
    // ready. Every state change also redraws the controls.
    connect(p, &MediaPlayer::stateChanged, this, [this](MediaPlayer::State state) {
        if (state == MediaPlayer::State::ready && active_) {
            parts_->player->play();
        }
        refresh();
    });
    connect(p, &MediaPlayer::positionChanged, this, &VideoPage::refresh);
    connect(p, &MediaPlayer::durationChanged, this, &VideoPage::refresh);
    // Each new frame updates the view's aspect ratio and picture. The player is looked up again
    // because fail may have released it.
    connect(p, &MediaPlayer::frameChanged, this, [this] {
        if (MediaPlayer* player = parts_->player.get()) {
            parts_->view->setAspect(player->aspectRatio());
            parts_->view->setFrame(player->frame());
        }
    });
    // Applies choices made while the page was waiting; for example, 1.5x picked from the menu
    // before the player existed takes effect here.
    p->setSpeed(parts_->speed);
    p->setVolume(parts_->muted ? 0 : 1);
}

// Runs at most once. The player is released and deleted later by the event loop, so a failure
// reported from inside the player's own failed signal does not destroy it during that emission.
void VideoPage::fail() {
    Parts& d = *parts_;
    if (d.failed) {
        return;
    }
    d.failed = true;
    if (d.player) {
        d.player.release()->deleteLater();
    }
    d.stack->setCurrentWidget(d.failure);
}

void VideoPage::setActive(bool active) {
    // Stored even when there is no player yet, because prepare reads active_ when the player
    // becomes ready.
    active_ = active;
    MediaPlayer* p = player();
    if (!p) {
        return;
    }
    // Leaving the page pauses; coming back does not resume by itself.
    if (!active && p->isPlaying()) {
        p->pause();
    }
}

void VideoPage::skip(qint64 seconds) {
    MediaPlayer* p = player();
    if (!p) {
        return;
    }
    // Seconds become milliseconds and the target is held within the clip. At 4000 ms, skip(-10)
    // gives -6000, which is clamped to 0; at 55000 ms of 60000 ms, skip(10) stops at 60000.
    const qint64 target = std::clamp<qint64>(p->position() + seconds * 1000, 0, p->duration());
    p->seek(target);
    refresh();
}

void VideoPage::setSpeed(double speed) {
    // The button text changes even without a player. The player gets the speed now if it exists,
    // or later from prepare.
    parts_->speed = speed;
    parts_->speedButton->setText(speedText(speed));
    if (MediaPlayer* p = player()) {
        p->setSpeed(speed);
    }
}

void VideoPage::setMuted(bool muted) {
    parts_->muted = muted;
    if (MediaPlayer* p = player()) {
        p->setVolume(muted ? 0 : 1);
    }
    refresh();
}

// Redraws everything from the player's current state. After a failure it returns at once, so the
// failure label stays in front.
void VideoPage::refresh() {
    Parts& d = *parts_;
    if (d.failed) {
        return;
    }
    MediaPlayer* p = d.player.get();
    // Loading and idle keep the spinner; any other state shows the picture and the controls.
    const bool ready =
        p && p->state() != MediaPlayer::State::loading && p->state() != MediaPlayer::State::idle;
    d.stack->setCurrentWidget(ready ? d.content : d.waiting);
    const bool playing = p && p->isPlaying();
    const QString tip = t(playing ? u"Pause"_s : u"Play"_s);
    d.playPause->setText(playing ? u"❚❚"_s : u"▶"_s);
    d.playPause->setToolTip(tip);
    d.playPause->setAccessibleName(tip);
    const QString muteTip = t(d.muted ? u"Unmute"_s : u"Mute"_s);
    d.mute->setText(muteTip);
    d.mute->setToolTip(muteTip);
    // Without a player, the time label and the seek bar keep what they showed before.
    if (!p) {
        return;
    }
    // Position and duration are in milliseconds, and mmss is given whole seconds; for example,
    // 65400 ms is passed as 65.
    d.time->setText(mmss(p->position() / 1000) + u" / "_s + mmss(p->duration() / 1000));
    d.bar->setRange(p->duration());
    d.bar->setPosition(p->position());
    d.bar->setBuffered(p->buffered());
}

void VideoPage::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button counts as a tap.
    if (event->button() == Qt::LeftButton) {
        emit tapped();
    }
}

// The tapped connection uses the page as its context, so it goes away with the page. An empty
// onTap connects nothing.
QWidget* makeVideoPage(const Message& message, bool secret, std::function<void()> onTap) {
    auto* page = new VideoPage(message, secret);
    if (onTap) {
        QObject::connect(page, &VideoPage::tapped, page, std::move(onTap));
    }
    return page;
}

}  // namespace tovio
