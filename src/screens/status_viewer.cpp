/*
 * Plays one person's status items full screen, one at a time, under a segmented progress bar. A
 * QVariantAnimation drives the bar; when it runs to its end it moves to the next item, or closes
 * the page after the last. showItem is the one place where the current item changes: it reports
 * unseen items, drops the old player, restarts the bar and starts loading the picture or video.
 * paintEvent then draws whatever is current. Taps, the arrow keys and space call prev, next, pause
 * and resume. For one's own status the page also offers deleting the item and listing its viewers.
 */
#include "screens/status_viewer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "api/api.h"
#include "api/chat_service.h"
#include "i18n/i18n.h"
#include "platform/media_player.h"
#include "screens/chat_overlays.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/services.h"
#include "ui/sheet.h"
#include "ui/theme.h"
#include "utils/chat_format.h"
#include "widgets/avatar.h"
#include "widgets/chat_icons.h"
#include "widgets/icons.h"
#include "widgets/image_cache.h"
#include "widgets/status_look.h"

namespace tovio {

namespace {

// Shared by every viewer; tests lower it through setItemMsForTests.
int& itemMs() {
    static int ms = StatusViewer::kItemMs;
    return ms;
}

bool isText(const StatusItem& item) {
    return item.kind == QLatin1String("text");
}

bool isVideo(const StatusItem& item) {
    return item.kind == QLatin1String("video");
}

QToolButton* iconButton(const char* name, const QIcon& icon) {
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setProperty("kind", "statusIcon");
    button->setIcon(icon);
    button->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    // Only Tab gives these buttons focus, so clicking one leaves keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

// Zero or a negative value restores kItemMs.
void StatusViewer::setItemMsForTests(int ms) {
    itemMs() = ms > 0 ? ms : kItemMs;
}

StatusViewer::StatusViewer(StatusGroup group, bool mine, QWidget* parent)
    : QWidget(parent), group_(std::move(group)), mine_(mine) {
    setObjectName(QStringLiteral("statusViewer"));
    setProperty("kind", "statusPage");
    setFocusPolicy(Qt::StrongFocus);

    auto* column = new QVBoxLayout(this);
    // The top margin leaves room for the segments that paintEvent draws at kSpaceM, plus a kSpaceS
    // gap below them.
    const int top = metrics::kSpaceM + metrics::kStatusSegmentHeight + metrics::kSpaceS;
    column->setContentsMargins(metrics::kBarPadding, top, metrics::kBarPadding, metrics::kSpaceL);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(metrics::kBarSpacing);
    back_ = iconButton("back", makeIcon(Icon::back, &HudTheme::onStatus));
    connect(back_, &QToolButton::clicked, this, &StatusViewer::close);
    bar->addWidget(back_);
    avatar_ = new Avatar(metrics::kStatusViewerAvatar);
    avatar_->set(group_.person.avatar,
                 group_.person.name.isEmpty() ? group_.person.username : group_.person.name, false,
                 false);
    bar->addWidget(avatar_);
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("statusOwner"));
    bar->addWidget(title_, 1);
    if (mine_) {
        delete_ = iconButton("delete", makeChatIcon(ChatIcon::bin, &HudTheme::onStatus));
        connect(delete_, &QToolButton::clicked, this, [this] { deleteCurrent(); });
        bar->addWidget(delete_);
    }
    column->addLayout(bar);
    column->addStretch(1);
    caption_ = new QLabel;
    caption_->setObjectName(QStringLiteral("statusCaption"));
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setWordWrap(true);
    QFont captionFont = caption_->font();
    captionFont.setPixelSize(metrics::kStatusCaptionPx);
    caption_->setFont(captionFont);
    column->addWidget(caption_);
    if (mine_) {
        views_ = iconButton("views", makeIcon(Icon::eye, &HudTheme::onStatus));
        views_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(views_, &QToolButton::clicked, this, [this] { viewers(); });
        column->addWidget(views_, 0, Qt::AlignHCenter);
    }

    bar_ = new QVariantAnimation(this);
    bar_->setStartValue(0.0);
    bar_->setEndValue(1.0);
    // Each step of the animation repaints, so the current segment fills as it runs.
    connect(bar_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Running to the end moves on to the next item, while pause and resume keep the current
    // position.
    connect(bar_, &QVariantAnimation::finished, this, &StatusViewer::next);
    // A picture loaded by the cache causes a repaint only if it belongs to the current item.
    connect(&ImageCache::instance(), &ImageCache::loaded, this, [this](const QString& key) {
        if (i_ < group_.items.size() && key == group_.items[i_].mediaUrl) {
            update();
        }
    });
    connect(&appLang(), &AppLang::changed, this, &StatusViewer::retranslate);

    // Others' updates start at the first not yet seen; one's own at the first.
    int start = 0;
    // If every item has been seen, start stays 0.
    if (!mine_) {
        for (int i = 0; i < group_.items.size(); ++i) {
            if (!group_.items[i].seen) {
                start = i;
                break;
            }
        }
    }
    retranslate();
    showItem(start);
}

StatusViewer::~StatusViewer() {
    bar_->stop();
}

// Before the first start the bar is stopped at time 0 and shows as empty. Once it has run to its
// end it is stopped at its full duration, and the current value of 1.0 shows it full.
qreal StatusViewer::progress() const {
    return bar_->state() == QAbstractAnimation::Stopped && bar_->currentTime() == 0
               ? 0.0
               : bar_->currentValue().toReal();
}

bool StatusViewer::paused() const {
    return bar_->state() == QAbstractAnimation::Paused;
}

void StatusViewer::retranslate() {
    back_->setToolTip(t(QStringLiteral("Back")));
    back_->setAccessibleName(back_->toolTip());
    if (delete_) {
        delete_->setToolTip(t(QStringLiteral("Delete")));
        delete_->setAccessibleName(delete_->toolTip());
    }
    // The owner line and the view count depend on the current item, so they are skipped while the
    // index is out of range.
    if (i_ < group_.items.size()) {
        const StatusItem& item = group_.items[i_];
        const QString owner = mine_                          ? t(QStringLiteral("My status"))
                              : group_.person.name.isEmpty() ? group_.person.username
                                                             : group_.person.name;
        title_->setText(owner + QStringLiteral("   ") + listTime(item.createdAt));
        if (views_) {
            // A missing count shows as 0.
            views_->setText(QString::number(item.views.value_or(0)));
            views_->setToolTip(t(QStringLiteral("Viewed by")));
            views_->setAccessibleName(views_->toolTip());
        }
    }
}

void StatusViewer::showItem(int index) {
    if (group_.items.isEmpty()) {
        close();
        return;
    }
    // The index is clamped to the items: asking for 7 in a 3-item group shows the last item, and
    // -1 shows the first.
    i_ = std::clamp(index, 0, static_cast<int>(group_.items.size()) - 1);
    const StatusItem& item = group_.items[i_];
    // Only other people's unseen items are reported; this does not change the item's local seen
    // flag.
    if (!mine_ && !item.seen) {
        report(item.id);
    }
    // A text item paints its own text full screen, so the caption shows only a media item's text
    // and is hidden when that is empty.
    caption_->setText(isText(item) ? QString() : item.text);
    caption_->setVisible(!caption_->text().isEmpty());
    // The previous item's video player is dropped before anything new starts.
    player_.reset();
    retranslate();
    // Stopping and then starting restarts the bar from zero at the default length; a video may
    // lengthen it later.
    bar_->stop();
    bar_->setDuration(itemMs());
    bar_->start();
    // Pictures load through the shared cache and appear when its loaded signal causes a repaint.
    // Videos get a player of their own.
    if (!isText(item) && !item.mediaUrl.isEmpty()) {
        if (isVideo(item)) {
            playVideo(item.mediaUrl);
        } else {
            ImageCache::instance().request(item.mediaUrl);
        }
    }
    update();
}

void StatusViewer::playVideo(const QString& mediaUrl) {
    Api* api = services().api;
    if (!api) {
        return;
    }
    const QString url = api->abs(mediaUrl);
    player_ = makeMediaPlayer();
    MediaPlayer* p = player_.get();
    connect(p, &MediaPlayer::frameChanged, this, [this] { update(); });
    connect(p, &MediaPlayer::failed, this, [this] { update(); });
    connect(p, &MediaPlayer::durationChanged, this, [this](qint64 ms) {
        // The segment of a video lasts as long as the video, and never less than a picture's.
        if (ms > bar_->duration()) {
            // The elapsed time is kept so the bar does not jump. With a 5000 ms default and a
            // 12000 ms video, 1800 ms in, the bar moves from 36% to 15%. The cap of 86,400,000 ms
            // still fits in an int.
            const int elapsed = bar_->currentTime();
            bar_->setDuration(static_cast<int>(std::min<qint64>(ms, 24LL * 3600 * 1000)));
            bar_->setCurrentTime(elapsed);
        }
    });
    p->openUrl(url, api->mediaHeaders(url));
    // The video starts only if the viewer is not paused, as when a finger is held down.
    if (!paused()) {
        p->play();
    }
}

QCoro::Task<> StatusViewer::report(qint64 id) {
    // The counter goes up when the report starts, whatever its result.
    ++reports_;
    try {
        co_await services().service->viewStatus(id);
    } catch (...) {
        // A seen report that fails is not retried and never shown.
    }
}

void StatusViewer::next() {
    // Ignored once closing has started, so a late finished signal, tap or key press cannot show
    // another item.
    if (closing_) {
        return;
    }
    if (i_ + 1 < group_.items.size()) {
        showItem(i_ + 1);
    } else {
        close();
    }
}

void StatusViewer::prev() {
    if (closing_) {
        return;
    }
    // On the first item, prev restarts that item.
    showItem(i_ > 0 ? i_ - 1 : i_);
}

void StatusViewer::pause() {
    // The state checks keep pause from touching a stopped bar and resume from starting one.
    if (bar_->state() == QAbstractAnimation::Running) {
        bar_->pause();
    }
    if (player_) {
        player_->pause();
    }
}

void StatusViewer::resume() {
    if (bar_->state() == QAbstractAnimation::Paused) {
        bar_->resume();
    }
    // A player that has failed is not asked to play again.
    if (player_ && player_->state() != MediaPlayer::State::failed) {
        player_->play();
    }
}

void StatusViewer::close() {
    auto* nav = Navigator::of(this);
    if (closing_ || !nav || nav->top() != this) {
        // Only the page on top closes itself; one under another page just stops.
        bar_->stop();
        return;
    }
    // Set before pop, so next and prev do nothing while the page leaves.
    closing_ = true;
    bar_->stop();
    if (player_) {
        player_->pause();
    }
    nav->pop();
}

void StatusViewer::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Every left press pauses at once; the release then decides between a tap and a hold.
        pressed_.start();
        pause();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void StatusViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_.isValid()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A press shorter than kTapMs counts as a tap. A tap on the left third of the width goes back
    // and a tap elsewhere goes forward; a longer hold only resumes. After a tap, showItem restarts
    // the bar.
    const bool tap = pressed_.elapsed() < kTapMs;
    // Invalidated so that a release with no matching press goes to the base class.
    pressed_.invalidate();
    event->accept();
    if (!tap) {
        resume();
    } else if (event->position().x() < width() / 3.0) {
        prev();
    } else {
        next();
    }
}

void StatusViewer::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
            prev();
            return;
        case Qt::Key_Right:
            next();
            return;
        case Qt::Key_Space:
            // Auto-repeat is ignored, so holding space pauses once and releasing it resumes once.
            if (!event->isAutoRepeat()) {
                pause();
            }
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void StatusViewer::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        resume();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void StatusViewer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const HudTheme& theme = currentTheme();
    p.fillRect(rect(), theme.statusBackdrop);
    if (i_ >= group_.items.size()) {
        return;
    }
    const StatusItem& item = group_.items[i_];
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A text item fills the screen with its own background colour and draws its text wrapped, kept
    // two bar heights clear of the top and the bottom.
    if (isText(item)) {
        p.fillRect(rect(), hexColour(item.bg));
        QFont font = this->font();
        font.setPixelSize(metrics::kStatusViewerPx);
        font.setBold(true);
        p.setFont(font);
        p.setPen(theme.onStatus);
        const QRect box = rect().adjusted(metrics::kSpaceXxl, metrics::kBarHeight * 2,
                                          -metrics::kSpaceXxl, -metrics::kBarHeight * 2);
        p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, item.text);
    } else {
        QImage frame;
        const QImage* picture = nullptr;
        if (isVideo(item)) {
            if (player_) {
                // The frame is copied into a local image, so the pointer below stays valid while
                // drawing.
                frame = player_->frame();
            }
            picture = frame.isNull() ? nullptr : &frame;
        } else {
            picture = ImageCache::instance().find(item.mediaUrl);
        }
        if (picture && !picture->isNull()) {
            // The picture is scaled to fit and then centred: a 1080x1920 picture in a 400x800
            // viewer becomes 400x711 and sits 44 pixels down.
            const QSize fitted = picture->size().scaled(size(), Qt::KeepAspectRatio);
            const QRect target(
                QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            p.drawImage(target, *picture);
        } else {
            // A picture that has not loaded yet, or a video with no frame, shows a faint camera
            // icon instead.
            const int s = metrics::kStatusPlaceholder;
            paintStatusIcon(p, StatusIcon::videoCamera,
                            QRectF((width() - s) / 2.0, (height() - s) / 2.0, s, s),
                            withOpacity(theme.onStatus, 0.25));
        }
    }
    // Shades behind the top and bottom rows keep them legible over a bright picture.
    if (!isText(item)) {
        QLinearGradient shade(0, 0, 0, metrics::kBarHeight * 2);
        shade.setColorAt(0, theme.statusShade);
        shade.setColorAt(1, Qt::transparent);
        p.fillRect(QRect(0, 0, width(), metrics::kBarHeight * 2), shade);
    }
    // The segments are painted last, over the picture and the shade.
    const QRectF segments(metrics::kSpaceS, metrics::kSpaceM, width() - 2 * metrics::kSpaceS,
                          metrics::kStatusSegmentHeight);
    paintStatusSegments(p, segments, static_cast<int>(group_.items.size()), i_, progress());
}

QCoro::Task<> StatusViewer::viewers() {
    QPointer<StatusViewer> self(this);
    if (i_ >= group_.items.size()) {
        co_return;
    }
    // The bar stays paused while the list loads and while the overlay is open.
    pause();
    const qint64 id = group_.items[i_].id;
    QList<Person> people;
    std::exception_ptr failure;
    try {
        people = co_await services().service->statusViewers(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    if (failure) {
        // The progress stays paused until the next touch or move.
        co_await showApiError(QPointer<QWidget>(self.data()), failure);
        co_return;
    }
    // The overlay's title is the translated label followed by the number of viewers.
    QPointer<Overlay> overlay = new Overlay(
        window(), Overlay::Place::bottom,
        t(QStringLiteral("Viewed by")) + QLatin1Char(' ') + QString::number(people.size()), {}, {});
    overlay->setObjectName(QStringLiteral("statusViewers"));
    auto* list = new QWidget(overlay->panel());
    list->setObjectName(QStringLiteral("viewerRows"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, metrics::kSpaceS, 0, 0);
    if (people.isEmpty()) {
        auto* none = new QLabel(t(QStringLiteral("No views yet")));
        none->setObjectName(QStringLiteral("noViews"));
        none->setProperty("role", "muted");
        column->addWidget(none);
    }
    for (const Person& person : std::as_const(people)) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("viewer:") + person.username);
        row->setFixedHeight(metrics::kStatusViewerRow);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(metrics::kSpaceM);
        const QString name = person.name.isEmpty() ? person.username : person.name;
        auto* picture = new Avatar(metrics::kStatusViewerRowAvatar);
        picture->set(person.avatar, name, false, false);
        line->addWidget(picture);
        line->addWidget(new QLabel(name), 1);
        column->addWidget(row);
    }
    static_cast<QVBoxLayout*>(overlay->panel()->layout())->insertWidget(1, list);
    list->show();
    refitOverlay(overlay, true);
    co_await waitOverlay(overlay);
    // Playback resumes only if the viewer is still shown. Focus returns to it so that the keys
    // reach it again.
    if (self && Navigator::shows(self)) {
        resume();
        setFocus();
    }
}

QCoro::Task<> StatusViewer::deleteCurrent() {
    QPointer<StatusViewer> self(this);
    // Only one's own items can be deleted.
    if (!mine_ || i_ >= group_.items.size()) {
        co_return;
    }
    pause();
    std::exception_ptr failure;
    try {
        co_await services().service->deleteStatus(group_.items[i_].id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    if (failure) {
        co_await showApiError(QPointer<QWidget>(self.data()), failure);
        co_return;
    }
    // After a deletion the whole viewer closes; StatusScreen::view then reloads the lists once the
    // page is gone.
    close();
}

}  // namespace tovio
