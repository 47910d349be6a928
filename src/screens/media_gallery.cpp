/*
 * Full-window viewer that pages through a list of chat media: pictures are shown in a zoomable
 * view, videos in a page from a replaceable maker, under a translucent top bar and a footer with
 * the caption, counter, zoom controls and thumbnail strip. The current index i_ into items_ is the
 * state every method reads: go() leads to onPage(), which slides the stage and calls showCurrent()
 * to load the page, then rebuildChrome() rebuilds the bar and footer and layOut() places them.
 * GalleryPictures fetches and decodes pictures and hands out raw bytes. Buttons and menu entries
 * reach trigger() through a queued call; download, share, open-with, rotate and copy are handled
 * here, and other actions go to run_, whose answer may replace or remove the item. Coroutines hold
 * a guarded pointer because the gallery can close while they wait.
 */
#include "screens/media_gallery.h"

#include <QApplication>
#include <QClipboard>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <stdexcept>

#include "i18n/i18n.h"
#include "platform/share_service.h"
#include "screens/gallery_pictures.h"
#include "screens/gallery_share.h"
#include "screens/gallery_strip.h"
#include "screens/video_page.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/sheet.h"
#include "ui/theme.h"
#include "utils/chat_format.h"
#include "widgets/chat_icons.h"
#include "widgets/common.h"
#include "widgets/icons.h"
#include "widgets/pickers.h"
#include "widgets/zoom_image_view.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

// A function-local static shared by every gallery; it starts empty, and while empty showCurrent()
// falls back to makeVideoPage.
MediaGallery::VideoPageMaker& videoPageMaker() {
    static MediaGallery::VideoPageMaker maker;
    return maker;
}

// The translucent black behind the top bar and the footer.
class ChromePanel : public QWidget {
  public:
    // Setting the text roles of the palette gives labels and button texts on the panel the chrome
    // text colour without setting it on each child.
    explicit ChromePanel(QWidget* parent) : QWidget(parent) {
        QPalette colours = palette();
        for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
            colours.setColor(role, kGalleryLook.onChrome);
        }
        setPalette(colours);
    }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kGalleryLook.chrome); }
};

QIcon whiteIcon(ChatIcon icon) {
    return makeChatIcon(icon, kGalleryLook.onChrome, metrics::kIconSize);
}

// Buttons take no focus, so the gallery keeps it and its keyPressEvent still gets the arrow, zoom
// and rotate keys after a click.
QToolButton* chromeButton(QWidget* parent, const QString& name, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setProperty("kind", "icon");
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    return button;
}

// Only these four codes have their own icon; for any other code rebuildBar uses the generic share
// pixmap.
std::optional<ChatIcon> buttonIcon(const QString& code) {
    if (code == "reply"_L1)
        return ChatIcon::reply;
    if (code == "forward"_L1)
        return ChatIcon::forward;
    if (code == "star"_L1)
        return ChatIcon::star;
    if (code == "download"_L1)
        return ChatIcon::download;
    return std::nullopt;
}

// Writes the whole file beside `path` and then puts it in place, so that a failed write leaves
// nothing under the chosen name (and an earlier file there as it was).
void writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    // A failed open, a short write or a failed commit all cancel the write and throw; download()
    // reports that as a failure to save.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        out.cancelWriting();
        throw std::runtime_error("cannot write the file");
    }
}

}  // namespace

// Replaces the maker for all galleries; only pages shown after the call use the new one.
void MediaGallery::setVideoPageMaker(VideoPageMaker maker) {
    videoPageMaker() = std::move(maker);
}

// The starting index is clamped into the list: with 3 items, 7 becomes 2 and −1 becomes 0. An
// empty list also gives 0 although no item exists, so every method that reads items_[i_] checks
// for an empty list first.
MediaGallery::MediaGallery(QList<GalleryItem> items, int initial, bool secret,
                           QStringList reactions, GalleryRun run,
                           std::function<QCoro::Task<QByteArray>(GalleryItem)> fetch,
                           QWidget* parent)
    : QWidget(parent),
      items_(std::move(items)),
      i_(items_.isEmpty() ? 0 : std::clamp(initial, 0, int(items_.size()) - 1)),
      secret_(secret),
      reactions_(std::move(reactions)),
      run_(std::move(run)),
      pictures_(new GalleryPictures(std::move(fetch), this)),
      stage_(new QWidget(this)),
      view_(new ZoomImageView(stage_)),
      slide_(new QVariantAnimation(this)),
      bar_(new ChromePanel(this)),
      footer_(new ChromePanel(this)),
      previous_(chromeButton(this, u"previous"_s, t(u"Previous"_s))),
      next_(chromeButton(this, u"next"_s, t(u"Next"_s))) {
    setObjectName(u"mediaGallery"_s);
    setFocusPolicy(Qt::StrongFocus);
    // The paint event fills the whole rectangle, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    connect(view_, &ZoomImageView::transformChanged, this, &MediaGallery::updateZoomControls);
    connect(view_, &ZoomImageView::tapped, this, &MediaGallery::toggleChrome);
    // A swipe gives −1 or +1; go() ignores a result outside the list.
    connect(view_, &ZoomImageView::swiped, this, [this](int direction) { go(i_ + direction); });
    connect(pictures_, &GalleryPictures::ready, this, [this](qint64 id) {
        // A picture that becomes ready is shown only if it is still the current page and not a
        // video; otherwise it waits until showCurrent() asks for it. Ready without a picture means
        // the decode failed.
        if (i_ < items_.size() && items_[i_].message.id == id && !items_[i_].video()) {
            const QImage* picture = pictures_->picture(id);
            if (picture) {
                view_->setImage(*picture);
            } else {
                view_->setFailed();
            }
        }
    });

    slide_->setDuration(kPageMs);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    // The animation moves only the stage's x, from one page width to 0, as set in onPage().
    connect(slide_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& x) { stage_->move(x.toInt(), 0); });

    const QPixmap back = iconPixmap(Icon::back, metrics::kIconSize, kGalleryLook.onChrome, 2);
    previous_->setIcon(back);
    // The next arrow is the back arrow mirrored horizontally, so both come from one pixmap.
    next_->setIcon(back.transformed(QTransform::fromScale(-1, 1)));
    previous_->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    next_->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    previous_->setFixedSize(metrics::kGalleryArrow, metrics::kGalleryArrow);
    next_->setFixedSize(metrics::kGalleryArrow, metrics::kGalleryArrow);
    connect(previous_, &QToolButton::clicked, this, [this] { go(i_ - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { go(i_ + 1); });

    // The footer: caption, counter with the zoom controls, thumbnails.
    auto* column = new QVBoxLayout(footer_);
    column->setContentsMargins(metrics::kSpaceM, metrics::kSpaceS, metrics::kSpaceM,
                               metrics::kSpaceS);
    column->setSpacing(metrics::kSpaceS);
    caption_ = new QScrollArea(footer_);
    caption_->setObjectName(u"caption"_s);
    caption_->setFrameShape(QFrame::NoFrame);
    caption_->setWidgetResizable(true);
    caption_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    caption_->viewport()->setAutoFillBackground(false);
    // The caption area is capped in height, so a long caption scrolls inside it instead of pushing
    // the footer up.
    caption_->setMaximumHeight(metrics::kGalleryCaptionMax);
    captionText_ = new QLabel(caption_);
    captionText_->setObjectName(u"captionText"_s);
    captionText_->setWordWrap(true);
    captionText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    captionText_->setAutoFillBackground(false);
    caption_->setWidget(captionText_);
    column->addWidget(caption_);

    auto* row = new QHBoxLayout;
    row->addStretch();
    counter_ = new QLabel(footer_);
    counter_->setObjectName(u"counter"_s);
    row->addWidget(counter_);
    zoomOut_ = chromeButton(footer_, u"zoomOut"_s, t(u"Zoom out"_s));
    zoomOut_->setText(u"−"_s);
    percent_ = new QLabel(footer_);
    percent_->setObjectName(u"zoomPercent"_s);
    zoomIn_ = chromeButton(footer_, u"zoomIn"_s, t(u"Zoom in"_s));
    zoomIn_->setText(u"+"_s);
    actual_ = chromeButton(footer_, u"actualSize"_s, t(u"Actual size"_s));
    actual_->setText(u"1:1"_s);
    connect(zoomOut_, &QToolButton::clicked, this, &MediaGallery::zoomOut);
    connect(zoomIn_, &QToolButton::clicked, this, &MediaGallery::zoomIn);
    connect(actual_, &QToolButton::clicked, this, &MediaGallery::zoomReset);
    row->addSpacing(metrics::kSpaceL);
    row->addWidget(zoomOut_);
    row->addWidget(percent_);
    row->addWidget(zoomIn_);
    row->addWidget(actual_);
    row->addStretch();
    column->addLayout(row);

    stripArea_ = new QScrollArea(footer_);
    stripArea_->setObjectName(u"thumbnails"_s);
    stripArea_->setFrameShape(QFrame::NoFrame);
    stripArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripArea_->viewport()->setAutoFillBackground(false);
    stripArea_->setFixedHeight(metrics::kGalleryThumb);
    strip_ = new GalleryStrip(pictures_, stripArea_);
    // The strip reads the gallery's own list through a pointer; act() hands it the pointer again
    // after removing an item.
    strip_->setItems(&items_);
    stripArea_->setWidget(strip_);
    connect(strip_, &GalleryStrip::picked, this, &MediaGallery::go);
    column->addWidget(stripArea_);
    stripScroll_ = new QVariantAnimation(this);
    stripScroll_->setDuration(kStripMs);
    stripScroll_->setEasingCurve(QEasingCurve::OutCubic);
    connect(stripScroll_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& x) { stripArea_->horizontalScrollBar()->setValue(x.toInt()); });

    showCurrent();
}

MediaGallery::~MediaGallery() = default;

// The list's order is the order of the bar buttons and menu entries. Deleted messages lose reply,
// forward, star and info, secret chats lose forward and star, videos lose rotate, and copy needs a
// caption; a deleted secret video without text gets download, share, openwith, goto and delete.
// Labels are untranslated here and pass through t() when the bar is built.
QList<GalleryAction> MediaGallery::actionsFor(const GalleryItem& item, bool secret) {
    const Message& m = item.message;
    QList<GalleryAction> list;
    const auto add = [&](bool when, const char* code, const QString& label) {
        if (when) {
            list.append({QString::fromLatin1(code), label});
        }
    };
    add(!m.deleted, "reply", u"Reply"_s);
    add(!m.deleted && !secret, "forward", u"Forward"_s);
    add(!m.deleted && !secret, "star", m.starred ? u"Unstar"_s : u"Star"_s);
    add(true, "download", u"Download"_s);
    add(true, "share", u"Share to other apps"_s);
    add(true, "openwith", u"Open with"_s);
    add(!item.video(), "rotate", u"Rotate"_s);
    add(!m.text.isEmpty(), "copy", u"Copy caption"_s);
    add(true, "goto", u"Go to message"_s);
    add(!m.deleted && !m.sender.isEmpty(), "info", u"Info"_s);
    add(true, "delete", u"Delete"_s);
    return list;
}

// In a wide gallery the side arrows are shown and five actions become bar buttons instead of menu
// entries.
bool MediaGallery::wide() const {
    return width() >= metrics::kGalleryWideFrom;
}

qreal MediaGallery::scale() const {
    return view_->scale();
}

int MediaGallery::turns() const {
    // Quarter turns of the current item, 0 for an item never rotated or an empty list.
    return items_.isEmpty() ? 0 : turns_.value(items_[i_].message.id);
}

void MediaGallery::go(int index) {
    // An index outside the list or equal to the current one is ignored; otherwise the slide
    // direction comes from comparing the two.
    if (index < 0 || index >= items_.size() || index == i_) {
        return;
    }
    onPage(index, index > i_ ? 1 : -1);
}

void MediaGallery::onPage(int index, int direction) {
    // The page being left loses its zoom; its turns stay.
    view_->zoomReset();
    i_ = index;
    showCurrent();
    // The stage starts one width off on the side of travel: going forward at width 800 it slides
    // from x 800 to 0. A hidden or zero-width gallery just switches pages.
    if (isVisible() && width() > 0) {
        slide_->stop();
        slide_->setStartValue(direction * width());
        slide_->setEndValue(0);
        slide_->start();
    }
    if (!stripArea_->isHidden()) {
        QScrollBar* bar = stripArea_->horizontalScrollBar();
        // The target centres the current thumbnail in the viewport: with offsetOf = 500, a
        // 300-wide viewport and 60-pixel thumbnails it is 500 − 150 + 30 = 380, then clamped to
        // the scroll bar's range.
        const int target =
            std::clamp(GalleryStrip::offsetOf(index) - stripArea_->viewport()->width() / 2 +
                           metrics::kGalleryThumb / 2,
                       0, bar->maximum());
        stripScroll_->stop();
        stripScroll_->setStartValue(bar->value());
        stripScroll_->setEndValue(target);
        stripScroll_->start();
    }
    emit pageChanged(i_);
}

void MediaGallery::showCurrent() {
    // Clearing the sharpened id lets the new page get its own sharper decode when zoomed.
    sharpened_ = 0;
    if (videoPage_) {
        videoPage_->deleteLater();
        // The old video page is deleted later, and the pointer is cleared now so layOut() stops
        // touching it.
        videoPage_.clear();
    }
    if (items_.isEmpty()) {
        view_->hide();
        rebuildChrome();
        return;
    }
    const GalleryItem& item = items_[i_];
    if (item.video()) {
        view_->hide();
        // The tap handler holds a guarded pointer, so a tap after the gallery is gone does
        // nothing.
        const auto onTap = [self = QPointer(this)] {
            if (self) {
                self->toggleChrome();
            }
        };
        if (videoPageMaker()) {
            // A custom maker gets the stage as parent directly; the default page is parented to
            // the stage afterwards.
            videoPage_ = videoPageMaker()(item, true, onTap, stage_);
        } else {
            videoPage_ = makeVideoPage(item.message, item.secret(), onTap);
            videoPage_->setParent(stage_);
        }
        videoPage_->setObjectName(u"videoPage"_s);
        videoPage_->setGeometry(stage_->rect());
        videoPage_->show();
        // Within the stage the video page sits below its siblings; the bar and footer are siblings
        // of the stage, not children of it.
        videoPage_->lower();
    } else {
        view_->show();
        view_->zoomReset();
        // The page's quarter turns come back from turns_ by message id, while its zoom always
        // starts reset.
        view_->setTurns(turns_.value(item.message.id));
        const qint64 id = item.message.id;
        // Three cases: a decoded picture is shown at once, a known failure shows the failed state,
        // and otherwise the view shows loading while a decode sized for the screen is requested.
        if (const QImage* picture = pictures_->picture(id)) {
            view_->setImage(*picture);
        } else if (pictures_->failed(id)) {
            view_->setFailed();
        } else {
            view_->setLoading();
            pictures_->request(item, decodeBound());
        }
    }
    strip_->setCurrent(i_);
    rebuildChrome();
    // The neighbours are made ready once this page is on screen.
    QMetaObject::invokeMethod(this, &MediaGallery::prefetch, Qt::QueuedConnection);
}

void MediaGallery::prefetch() {
    // The next page is requested before the previous one; videos and indexes outside the list are
    // skipped.
    for (int at : {i_ + 1, i_ - 1}) {
        if (at >= 0 && at < items_.size() && !items_[at].video()) {
            pictures_->request(items_[at], decodeBound());
        }
    }
}

QSize MediaGallery::decodeBound() const {
    // Pages are decoded for the screen, so that showing one is a plain copy; a zoomed-in page
    // gets a sharper decode of its own (see `sharpen`).
    const QSize window = this->window()->size() * devicePixelRatioF();
    // A window smaller than kGallerySwipe on either side gets the full square bound instead of its
    // own size.
    if (window.width() < metrics::kGallerySwipe || window.height() < metrics::kGallerySwipe) {
        return QSize(metrics::kGalleryMaxSide, metrics::kGalleryMaxSide);
    }
    return window.boundedTo(QSize(metrics::kGalleryMaxSide, metrics::kGalleryMaxSide));
}

QCoro::Task<> MediaGallery::sharpen() {
    // Runs at most once per page: sharpened_ is set before the fetch and cleared only by
    // showCurrent(), so a failed attempt is not retried on that page.
    if (items_.isEmpty() || items_[i_].video() || sharpened_ == items_[i_].message.id) {
        co_return;
    }
    QPointer self(this);
    const qint64 id = items_[i_].message.id;
    sharpened_ = id;
    QImage detail;
    try {
        const QByteArray bytes = co_await bytesOf(i_);
        if (!self) {
            co_return;
        }
        detail = GalleryPictures::decode(bytes,
                                         QSize(metrics::kGalleryMaxSide, metrics::kGalleryMaxSide));
    } catch (...) {
        co_return;
    }
    // Still the page it was made for, and larger than what it shows.
    if (self && !items_.isEmpty() && items_[i_].message.id == id && !detail.isNull() &&
        view_->state() == ZoomImageView::State::ready && detail.width() > view_->image().width()) {
        view_->setImage(detail);
    }
}

// Zoom requests are ignored on video pages and on an empty list, as are the two below.
void MediaGallery::zoomIn() {
    if (!items_.isEmpty() && !items_[i_].video()) {
        view_->zoomIn();
    }
}

void MediaGallery::zoomOut() {
    if (!items_.isEmpty() && !items_[i_].video()) {
        view_->zoomOut();
    }
}

void MediaGallery::zoomReset() {
    if (!items_.isEmpty() && !items_[i_].video()) {
        view_->zoomReset();
    }
}

void MediaGallery::rotate() {
    if (items_.isEmpty() || items_[i_].video()) {
        return;
    }
    const qint64 id = items_[i_].message.id;
    // Turns wrap after four: a third turn stored as 3 becomes 0. They are kept per message id, so
    // they survive paging away and back.
    turns_[id] = (turns_.value(id) + 1) % 4;
    view_->setTurns(turns_[id]);
}

void MediaGallery::toggleChrome() {
    chrome_ = !chrome_;
    rebuildChrome();
}

// The bar and footer show only with chrome on and at least one item; each arrow also needs a wide
// gallery and a neighbour on its side.
void MediaGallery::rebuildChrome() {
    const bool any = !items_.isEmpty();
    bar_->setVisible(chrome_ && any);
    footer_->setVisible(chrome_ && any);
    previous_->setVisible(chrome_ && any && wide() && i_ > 0);
    next_->setVisible(chrome_ && any && wide() && i_ < items_.size() - 1);
    // Bar and footer are rebuilt only when an item exists, since both read items_[i_].
    if (any) {
        rebuildBar();
        rebuildFooter();
    }
    layOut();
}

void MediaGallery::rebuildBar() {
    const GalleryItem& item = items_[i_];
    const Message& m = item.message;
    // The bar is rebuilt from nothing: its layout and every direct child widget are deleted, so
    // the stored download button and spinner pointers are cleared with them.
    delete bar_->layout();
    for (QWidget* child : bar_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        delete child;
    }
    downloadButton_ = nullptr;
    downloadSpinner_ = nullptr;
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(metrics::kBarPadding, 0, metrics::kBarPadding, 0);
    row->setSpacing(metrics::kBarSpacing);

    auto* close = chromeButton(bar_, u"close"_s, t(u"Close"_s));
    close->setIcon(whiteIcon(ChatIcon::close));
    connect(close, &QToolButton::clicked, this, &MediaGallery::closeGallery);
    row->addWidget(close);

    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    sender_ = new QLabel(item.sender, bar_);
    sender_->setObjectName(u"sender"_s);
    when_ = new QLabel(
        m.createdAt ? dayLabel(m.createdAt) + u" "_s + clockOf(m.createdAt) : QString(), bar_);
    when_->setObjectName(u"when"_s);
    names->addStretch();
    names->addWidget(sender_);
    names->addWidget(when_);
    names->addStretch();
    row->addLayout(names, 1);

    // The react button shows the first reaction and opens a menu of all of them; each entry queues
    // a "react:" code carrying its emoji.
    if (!m.deleted && !reactions_.isEmpty()) {
        auto* react = chromeButton(bar_, u"react"_s, t(u"React"_s));
        react->setText(reactions_.first());
        react->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(react);
        for (const QString& emoji : std::as_const(reactions_)) {
            QAction* action = menu->addAction(emoji);
            action->setObjectName(u"react:"_s + emoji);
            connect(action, &QAction::triggered, this,
                    [this, emoji] { triggerLater(u"react:"_s + emoji); });
        }
        react->setMenu(menu);
        row->addWidget(react);
    }

    static const QStringList kWideButtons{u"reply"_s, u"forward"_s, u"star"_s, u"download"_s,
                                          u"share"_s};
    QMenu* more = nullptr;
    QToolButton* moreButton = chromeButton(bar_, u"more"_s, t(u"More"_s));
    moreButton->setIcon(whiteIcon(ChatIcon::more));
    moreButton->setPopupMode(QToolButton::InstantPopup);
    for (const GalleryAction& action : actionsFor(item, secret_)) {
        // Wide: reply, forward, star, download and share become buttons when the item offers them;
        // narrow: only download does. Every other action goes to the More menu, which is made on
        // first use.
        const bool button =
            wide() ? kWideButtons.contains(action.code) : action.code == "download"_L1;
        if (button) {
            auto* b = chromeButton(bar_, action.code, t(action.label));
            if (const auto icon = buttonIcon(action.code)) {
                b->setIcon(whiteIcon(*icon));
            } else {
                b->setIcon(
                    QIcon(iconPixmap(Icon::share, metrics::kIconSize, kGalleryLook.onChrome, 2)));
            }
            connect(b, &QToolButton::clicked, this,
                    [this, code = action.code] { triggerLater(code); });
            if (action.code == "download"_L1) {
                downloadButton_ = b;
                // The download button and its spinner are set from downloading_, so a bar rebuilt
                // during a download still shows it running.
                b->setEnabled(!downloading_);
                downloadSpinner_ = new Spinner(metrics::kIconSize, b);
                // The x expression reduces to kSpaceS, so the spinner sits kSpaceS in from the
                // button's left and top edges.
                downloadSpinner_->move(
                    (metrics::kIconSize + 2 * metrics::kSpaceS - metrics::kIconSize) / 2,
                    metrics::kSpaceS);
                downloadSpinner_->setVisible(downloading_);
            }
            row->addWidget(b);
            continue;
        }
        if (!more) {
            more = new QMenu(moreButton);
            more->setObjectName(u"moreMenu"_s);
        }
        QAction* entry = more->addAction(t(action.label));
        entry->setObjectName(action.code);
        if (action.code == "delete"_L1) {
            entry->setIcon(makeChatIcon(ChatIcon::bin, currentTheme().danger));
        }
        connect(entry, &QAction::triggered, this,
                [this, code = action.code] { triggerLater(code); });
    }
    if (more) {
        moreButton->setMenu(more);
        row->addWidget(moreButton);
    } else {
        // With no menu entries the More button is not added and is deleted at once.
        delete moreButton;
    }
}

void MediaGallery::rebuildFooter() {
    const GalleryItem& item = items_[i_];
    const QString caption = item.message.text;
    captionText_->setText(caption);
    caption_->setVisible(!caption.isEmpty());
    // The placeholders are filled after translation: the third of five items reads "3 of 5".
    counter_->setText(t(u"{n} of {total}"_s)
                          .replace(u"{n}"_s, QString::number(i_ + 1))
                          .replace(u"{total}"_s, QString::number(items_.size())));
    const bool picture = !item.video();
    for (QWidget* w : {static_cast<QWidget*>(zoomOut_), static_cast<QWidget*>(percent_),
                       static_cast<QWidget*>(zoomIn_), static_cast<QWidget*>(actual_)}) {
        w->setVisible(picture);
    }
    // The thumbnail strip shows only for two or more items.
    stripArea_->setVisible(items_.size() >= 2);
    updateZoomControls();
}

void MediaGallery::updateZoomControls() {
    const qreal s = view_->scale();
    // Called on every change of the view's transform; the first zoom past kZoomedFrom starts
    // sharpen() for the page, and the returned task is dropped.
    if (s > ZoomImageView::kZoomedFrom) {
        sharpen();
    }
    // The percentage is the rounded scale: 1.5 shows "150%".
    percent_->setText(QString::number(qRound(s * 100)) + u"%"_s);
    zoomOut_->setEnabled(s > ZoomImageView::kZoomedFrom);
    actual_->setEnabled(s > ZoomImageView::kZoomedFrom);
    // Zoom-in turns off within 0.01 of the maximum, so a scale that stops just below it does not
    // leave the button on.
    zoomIn_->setEnabled(s < ZoomImageView::kMaxScale - 0.01);
}

void MediaGallery::layOut() {
    const QRect area = rect();
    // While the slide runs only the size is set, so the animation's x offset is not overwritten.
    if (slide_->state() != QAbstractAnimation::Running) {
        stage_->setGeometry(area);
    } else {
        stage_->resize(area.size());
    }
    view_->setGeometry(stage_->rect());
    if (videoPage_) {
        videoPage_->setGeometry(stage_->rect());
    }
    bar_->setGeometry(0, 0, area.width(), metrics::kBarHeight);
    if (footer_->layout()) {
        // Activating the footer's layout first lets the height below include widgets just shown or
        // hidden by rebuildFooter().
        footer_->layout()->activate();
    }
    // A height-for-width layout, such as one with a wrapped caption, is asked for its height at
    // the gallery's width; any other uses its size hint.
    const int footerHeight = footer_->layout()->hasHeightForWidth()
                                 ? footer_->layout()->totalHeightForWidth(area.width())
                                 : footer_->sizeHint().height();
    footer_->setGeometry(0, area.height() - footerHeight, area.width(), footerHeight);
    const int arrowY = (area.height() - metrics::kGalleryArrow) / 2;
    previous_->move(metrics::kSpaceS, arrowY);
    next_->move(area.width() - metrics::kGalleryArrow - metrics::kSpaceS, arrowY);
    // The raise order keeps the bar, footer and arrows above the stage, which fills the whole
    // gallery.
    bar_->raise();
    footer_->raise();
    previous_->raise();
    next_->raise();
}

void MediaGallery::trigger(const QString& action) {
    if (action == "download"_L1) {
        download();
    } else if (action == "share"_L1) {
        share();
    } else if (action == "openwith"_L1) {
        openWith();
    } else if (action == "rotate"_L1) {
        rotate();
    } else if (action == "copy"_L1) {
        copyCaption();
    } else {
        // Every other code, such as reply, forward, star, goto, info, delete and the "react:"
        // codes, goes to the chat through act().
        act(action);
    }
}

void MediaGallery::triggerLater(const QString& action) {
    // The bar is built again after an action: leave the button's signal first.
    QMetaObject::invokeMethod(
        this, [this, action] { trigger(action); }, Qt::QueuedConnection);
}

QCoro::Task<> MediaGallery::act(QString action) {
    if (items_.isEmpty()) {
        co_return;
    }
    QPointer self(this);
    // The item and run_ are copied because the gallery may close or change its list while the
    // action runs.
    const GalleryItem item = items_[i_];
    // The gallery may close while the action runs: keep what is needed.
    const GalleryRun run = run_;
    if (!run) {
        co_return;
    }
    // Reply and goto leave the gallery: it closes first and the action runs afterwards.
    if (action == "reply"_L1 || action == "goto"_L1) {
        closeGallery();
        co_await run(item.message, action);
        co_return;
    }
    const std::optional<Message> now = co_await run(item.message, action);
    if (!self || closing_) {
        co_return;
    }
    // The item is looked up again by id, since the list may have changed during the await; if it
    // is no longer there, nothing is done.
    int at = -1;
    for (int k = 0; k < items_.size(); ++k) {
        if (items_[k].message.id == item.message.id) {
            at = k;
        }
    }
    if (at < 0) {
        co_return;
    }
    // A returned message that is not deleted replaces the item; only the current page needs its
    // chrome rebuilt.
    if (now && !now->deleted) {
        items_[at].message = *now;
        if (at == i_) {
            rebuildChrome();
        }
        co_return;
    }
    // No message or a deleted one removes the item with its picture and turns, and the gallery
    // closes when nothing is left.
    items_.removeAt(at);
    pictures_->forget(item.message.id);
    turns_.remove(item.message.id);
    if (items_.isEmpty()) {
        closeGallery();
        co_return;
    }
    // Removing an item before the current one shifts the index back; the clamp covers removing the
    // last item while it is current: with 4 items and i_ 3, removing index 3 leaves i_ at 2.
    if (at < i_) {
        --i_;
    }
    i_ = std::min(i_, int(items_.size()) - 1);
    strip_->setItems(&items_);
    showCurrent();
    emit pageChanged(i_);
}

void MediaGallery::copyCaption() {
    if (items_.isEmpty() || items_[i_].message.text.isEmpty()) {
        return;
    }
    QApplication::clipboard()->setText(items_[i_].message.text);
    snackText(t(u"Copied — paste it anywhere."_s));
}

QCoro::Task<> MediaGallery::download() {
    // Only one download runs at a time, and an empty list has nothing to save.
    if (downloading_ || items_.isEmpty()) {
        co_return;
    }
    QPointer self(this);
    const int index = i_;
    const QString name = items_[index].fileName();
    downloading_ = true;
    if (downloadButton_) {
        downloadButton_->setEnabled(false);
        downloadSpinner_->show();
    }
    enum class End { cancelled, saved, fetchFailed, writeFailed } end = End::cancelled;
    try {
        const QByteArray bytes = co_await bytesOf(index);
        if (self) {
            const QString path = askSavePath(this, name);
            if (!path.isEmpty()) {
                // end is set to writeFailed before the write, so an exception from writeWhole() is
                // told apart from a failed fetch in the catch below.
                end = End::writeFailed;
                writeWhole(path, bytes);
                rememberFolder(FileKind::save, path);
                end = End::saved;
            }
        }
    } catch (...) {
        if (end != End::writeFailed) {
            end = End::fetchFailed;
        }
    }
    // Once the gallery is gone nothing is updated or announced; a gallery closed during the fetch
    // also never asks for a save path.
    if (!self) {
        co_return;
    }
    downloading_ = false;
    // The current download button is used, which may be a newer one from a rebuilt bar.
    if (downloadButton_) {
        downloadButton_->setEnabled(true);
        downloadSpinner_->hide();
    }
    switch (end) {
        case End::saved:
            snackText(t(u"Saved"_s));
            break;
        case End::fetchFailed:
            snackText(t(u"Could not download the file."_s));
            break;
        case End::writeFailed:
            snackText(t(u"Could not save the file."_s));
            break;
        // An empty save path counts as cancelled and shows no message.
        case End::cancelled:
            break;
    }
}

QCoro::Task<bool> MediaGallery::mayHandOver() {
    // Only secret items need consent before leaving the app; every other item, and an empty list,
    // may go at once.
    if (items_.isEmpty() || !items_[i_].secret()) {
        co_return true;
    }
    co_return co_await confirmSecretHandOver(this);
}

QCoro::Task<> MediaGallery::share() {
    if (items_.isEmpty()) {
        co_return;
    }
    QPointer self(this);
    const int index = i_;
    const GalleryItem item = items_[index];
    QByteArray bytes;
    try {
        bytes = co_await bytesOf(index);
    } catch (...) {
        if (self) {
            snackText(t(u"Could not download the file."_s));
        }
        co_return;
    }
    if (self) {
        co_await tovio::shareOut(this, item.message.text, bytes, item.fileName(), item.secret());
    }
}

QCoro::Task<> MediaGallery::openWith() {
    if (items_.isEmpty()) {
        co_return;
    }
    QPointer self(this);
    const int index = i_;
    const QString name = items_[index].fileName();
    // Consent is asked before the fetch, so a refusal downloads nothing.
    const bool agreed = co_await mayHandOver();
    if (!self || !agreed) {
        co_return;
    }
    try {
        const QByteArray bytes = co_await bytesOf(index);
        if (!self) {
            co_return;
        }
        // A true result from openWithDevice leads to the message that no app can open the file.
        if (openWithDevice(bytes, name)) {
            snackText(t(u"No app on this device can open it."_s));
        }
    } catch (...) {
        if (self) {
            snackText(t(u"Could not download the file."_s));
        }
    }
}

QCoro::Task<QByteArray> MediaGallery::bytesOf(int index) {
    // An index outside the list throws, which each caller catches like a failed fetch.
    if (index < 0 || index >= items_.size()) {
        throw std::runtime_error("no such item");
    }
    co_return co_await pictures_->bytesOf(items_[index]);
}

void MediaGallery::closeGallery() {
    // Repeated calls do nothing, and act() checks closing_ after its await so it leaves a closing
    // gallery alone.
    if (closing_) {
        return;
    }
    closing_ = true;
    emit closed();
    Navigator* navigator = Navigator::of(this);
    // As the top screen the gallery is popped from the navigator; otherwise it hides itself and is
    // deleted later.
    if (navigator && navigator->top() == this) {
        navigator->pop();
    } else {
        hide();
        deleteLater();
    }
}

void MediaGallery::snackText(const QString& text) {
    snack(this, text);
}

void MediaGallery::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            closeGallery();
            return;
        case Qt::Key_Right:
            go(i_ + 1);
            return;
        case Qt::Key_Left:
            go(i_ - 1);
            return;
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            zoomIn();
            return;
        case Qt::Key_Minus:
            zoomOut();
            return;
        case Qt::Key_0:
            zoomReset();
            return;
        case Qt::Key_R:
            rotate();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void MediaGallery::resizeEvent(QResizeEvent*) {
    // A resize can cross the wide width, which changes the arrows and which actions are buttons,
    // so the whole chrome is rebuilt rather than just laid out.
    if (!items_.isEmpty()) {
        rebuildChrome();
    } else {
        layOut();
    }
}

void MediaGallery::showEvent(QShowEvent*) {
    // Taking focus on show makes the keys in keyPressEvent work without a click first.
    setFocus();
}

void MediaGallery::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), kGalleryLook.page);
}

}  // namespace tovio
