/*
 * Shows placements around a page. VelkPlacesHost wraps a child widget in a column, with a strip of
 * placements above it and one below it, and at most one centred popup card over it. When the
 * VelkPlaces store reports changed items or closed ids, rebuild asks velkPlacesLayout where each
 * placement goes, and replaces the strips and the popup only when the shown list differs. Each
 * placement becomes a VelkPlaceItem, which picks its widgets by placement type from the private
 * helpers here. Strip heights are capped at a share of the host's height, and the popup card is
 * re-placed on resize and whenever its content asks for a new layout.
 */
#include "widgets/velk_places_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "link/velk_http.h"
#include "link/velk_link_text.h"
#include "ui/metrics.h"
#include "ui/theme.h"
#include "widgets/image_cache.h"
#include "widgets/velk_after_frame.h"
#include "widgets/velk_flow_layout.h"
#include "widgets/velk_icons.h"

namespace tovio {

namespace {

constexpr int kRefreshMs = 30 * 1000;   // the countdown's redraw
constexpr int kImageTimeoutMs = 20000;  // a placement picture's download
constexpr int kCountdownLineMax = 90;   // the widest an icon text of a card grows

// A picture of a placement, fetched without the chat session, fitted into its box; nothing
// when it cannot be loaded. Tapping it opens `link` when there is one.
class PlaceImage : public QLabel {
  public:
    // The label starts hidden and shows itself only once a non-null picture for src is in the
    // image cache. A src that VelkPlaces::openable refuses, or a tel: or mailto: one, is never
    // requested, so the label stays hidden.
    PlaceImage(const QString& src, const QString& alt, QString link, int height, bool crop)
        : link_(std::move(link)), src_(src), crop_(crop) {
        setAccessibleName(alt);
        setAlignment(Qt::AlignCenter);
        if (height > 0) {
            setFixedHeight(height);
        }
        if (!link_.isEmpty()) {
            setCursor(Qt::PointingHandCursor);
        }
        hide();
        if (!VelkPlaces::openable(src) || src.startsWith(QLatin1String("tel:")) ||
            src.startsWith(QLatin1String("mailto:"))) {
            return;
        }
        auto& cache = ImageCache::instance();
        // Every cache load reaches this lambda, which reacts only to its own key. The label is the
        // connection's context, so the connection ends with the label.
        connect(&cache, &ImageCache::loaded, this, [this](const QString& key) {
            if (key == src_) {
                show_();
            }
        });
        // If the picture is already cached, it is shown at once and no request is made.
        if (cache.find(src_)) {
            show_();
        } else {
            // The fetch captures the url by value, not this. An unsuccessful reply hands empty
            // bytes to the cache.
            cache.requestBytes(src_, [url = src_]() -> QCoro::Task<QByteArray> {
                const VelkReply reply = co_await VelkHttp::get(QUrl(url), kImageTimeoutMs);
                co_return reply.ok() ? reply.body : QByteArray();
            });
        }
    }

  protected:
    void mouseReleaseEvent(QMouseEvent*) override {
        if (!link_.isEmpty()) {
            VelkPlaces::open(link_);
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Rescales the picture to the new width.
        show_();
    }

  private:
    void show_() {
        const QImage* image = ImageCache::instance().find(src_);
        if (!image || image->isNull()) {
            return;
        }
        // The box is the label's width (at least 1) and its fixed height when one was set,
        // otherwise the picture's own height. For example, a 400 × 300 picture in a 200-wide label
        // with no fixed height gets a 200 × 300 box: fitted, it becomes 200 × 150; cropped, it
        // expands to 400 × 300.
        const QSize box(std::max(1, width()),
                        maximumHeight() < QWIDGETSIZE_MAX ? maximumHeight() : image->height());
        setPixmap(QPixmap::fromImage(
            image->scaled(box, crop_ ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio,
                          Qt::SmoothTransformation)));
        show();
    }

    QString link_;
    QString src_;
    bool crop_;
};

// A card of a "cards" or "slider" placement.
class PlaceCard : public QWidget {
  public:
    // The card has a fixed size. An entry with a picture shows it cropped into the top half of the
    // card; otherwise its icon text is shown in a large font, capped at kCountdownLineMax pixels
    // wide.
    PlaceCard(const VelkPlaceEntry& item, int height, const QColor& colour) : url_(item.url) {
        setFixedSize(metrics::kPlaceCardWidth, height);
        if (!url_.isEmpty()) {
            setCursor(Qt::PointingHandCursor);
        }
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(metrics::kSpaceXs);
        if (!item.img.isEmpty()) {
            column->addWidget(new PlaceImage(item.img, {}, {}, height / 2, true));
        } else {
            auto* icon = new QLabel(item.icon);
            QFont font = icon->font();
            font.setPixelSize(metrics::kPlaceCardIconPx);
            icon->setFont(font);
            icon->setMaximumWidth(kCountdownLineMax);
            column->addWidget(icon);
        }
        // Each text is skipped when empty, word-wrapped, and capped at `lines` lines of its font
        // plus 2 pixels. Its colour is set through the palette.
        const auto line = [&](const QString& value, int lines, bool bold) {
            if (value.isEmpty()) {
                return;
            }
            auto* label = new QLabel(value);
            label->setWordWrap(true);
            QFont font = label->font();
            font.setBold(bold);
            label->setFont(font);
            label->setMaximumHeight(QFontMetrics(font).lineSpacing() * lines + 2);
            label->setStyleSheet(QString());
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, colour);
            label->setPalette(palette);
            column->addWidget(label);
        };
        line(item.title, 2, true);
        // The body text is shown only on a card with no picture.
        if (item.img.isEmpty()) {
            line(item.text, 3, false);
        }
        column->addStretch();
    }

  protected:
    void mouseReleaseEvent(QMouseEvent*) override {
        if (!url_.isEmpty()) {
            VelkPlaces::open(url_);
        }
    }

  private:
    QString url_;
};

// The row of cards of a placement: scrolls sideways with the wheel or the touch-pad, without a
// scroll bar (the cut-off card at the edge shows that there is more).
class CardRow : public QScrollArea {
  protected:
    void wheelEvent(QWheelEvent* event) override {
        // Pixel deltas from a touch-pad are used when present, otherwise wheel angle deltas.
        // Whichever axis moved more drives the horizontal bar, so a plain vertical wheel scrolls
        // the row sideways; a downward turn (negative y) moves the row right.
        const QPoint delta =
            event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
        const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        QScrollBar* bar = horizontalScrollBar();
        const int before = bar->value();
        bar->setValue(before - step);
        // At either end the wheel goes on to what holds the row.
        event->setAccepted(bar->value() != before);
    }
};

// A strip of placements: as tall as its content at the width it gets (so wrapped rows of
// buttons show whole), up to its maximum height, and scrolling beyond that.
class PlaceStrip : public QScrollArea {
  public:
    PlaceStrip() {
        QSizePolicy policy = sizePolicy();
        // Turning height-for-width on in the policy makes the host's layout ask heightForWidth
        // below.
        policy.setHeightForWidth(true);
        policy.setVerticalPolicy(QSizePolicy::Preferred);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QWidget* content = widget();
        const int wanted = content ? content->heightForWidth(width) : 0;
        // Uses the content's height at this width, or its size hint when it has no
        // height-for-width (-1), never above the strip's maximum height. With no content, the
        // result is 0.
        return std::min(maximumHeight(), wanted < 0 ? content->sizeHint().height() : wanted);
    }
    QSize sizeHint() const override {
        const QSize hint = QScrollArea::sizeHint();
        // Uses the current width once laid out, otherwise the width of the hint.
        return {hint.width(), heightForWidth(width() > 0 ? width() : hint.width())};
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The content grew or shrank (a picture arrived): the host lays the strip out again.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
        }
        // Events go on to QScrollArea, which handles its own resizing of the content.
        return QScrollArea::eventFilter(watched, event);
    }
};

// The dim over the window with the centre card.
class PlacePopup : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The scrim covers the whole popup, which placePopup sizes to the host. The card's surface
        // is then painted at the card's own geometry.
        p.fillRect(rect(), currentTheme().placesScrim);
        // The card's rounded surface; the card itself draws no background.
        if (auto* card = findChild<QWidget*>(QStringLiteral("velkPlacesCard"))) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(currentTheme().surface);
            p.drawRoundedRect(card->geometry(), metrics::kPlacePopupRadius,
                              metrics::kPlacePopupRadius);
        }
    }
    // Presses on the dim are accepted, so they stop here and do not reach the page beneath.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace

// The text is set at construction, then again each time the label is shown and every kRefreshMs
// while it stays shown. The timer stops on hide.
VelkCountdown::VelkCountdown(QString until, QString after, QWidget* parent)
    : QLabel(parent), until_(std::move(until)), after_(std::move(after)) {
    QFont font = this->font();
    font.setPixelSize(metrics::kPlaceCountdownPx);
    font.setWeight(QFont::ExtraBold);
    setFont(font);
    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, &VelkCountdown::refresh);
    refresh();
}

void VelkCountdown::refresh() {
    // The text is worked out from the until and after texts and the current time in UTC.
    setText(velkCountdownText(until_, after_, QDateTime::currentDateTimeUtc()));
}

void VelkCountdown::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    refresh();
    timer_.start();
}

void VelkCountdown::hideEvent(QHideEvent* event) {
    QLabel::hideEvent(event);
    timer_.stop();
}

VelkPlaceItem::VelkPlaceItem(const VelkPlace& place, bool inStrip, QWidget* parent)
    : QWidget(parent), place_(place), inStrip_(inStrip) {
    const QString& id = place.id;
    setObjectName(QStringLiteral("velk-place-") + id);
    const auto& theme = currentTheme();
    // There is a fill only when bg1 is set. A missing bg2 falls back to bg1, which gives a flat
    // colour.
    hasFill_ = place.bg1.has_value();
    if (hasFill_) {
        from_ = *place.bg1;
        to_ = place.bg2.value_or(*place.bg1);
    }
    // Over a fill, the text takes the placement's color, or the theme's onPlaceFill when there is
    // none; without a fill it takes onSurface.
    const QColor colour = hasFill_ ? place.color.value_or(theme.onPlaceFill) : theme.onSurface;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    // WindowText colours labels and Text colours text-entry widgets, so both follow the
    // placement's colour.
    setPalette(palette);

    auto* row = new QHBoxLayout(this);
    // In a strip, the top and bottom padding are equal; the popup uses separate top and bottom
    // values.
    const int vTop = inStrip ? metrics::kPlacePadStrip : metrics::kPlacePadPopupTop;
    const int vBottom = inStrip ? metrics::kPlacePadStrip : metrics::kPlacePadPopupBottom;
    row->setContentsMargins(metrics::kPlacePadLeft, vTop, metrics::kPlacePadRight, vBottom);
    auto* column = new QVBoxLayout;
    column->setSpacing(metrics::kPlaceGap);
    row->addLayout(column, 1);

    // Every text label gets the item's palette and wraps. Plain text format keeps the label from
    // interpreting markup in the placement's text.
    const auto coloured = [&](QLabel* label) {
        label->setPalette(palette);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    const auto titleView = [&] {
        if (place.title.isEmpty()) {
            return;
        }
        auto* label = coloured(new QLabel(place.title));
        label->setObjectName(QStringLiteral("velkPlaceTitle"));
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        column->addWidget(label);
    };
    const auto bodyView = [&] {
        if (!place.text.isEmpty()) {
            column->addWidget(coloured(new QLabel(place.text)));
        }
    };
    // Primary buttons are filled and the others outlined; a primary button on a fill is also
    // marked velkPlaceButton=onFill. A button with no url is disabled. The click lambda holds its
    // own copy of the url, and the button is the connection's context.
    const auto button = [&](const QString& label, const QString& url, bool primary, QLayout* into) {
        auto* b = new QPushButton(label);
        b->setProperty("kind", primary ? "filled" : "outlined");
        if (primary && hasFill_) {
            b->setProperty("velkPlaceButton", "onFill");
        }
        b->setEnabled(!url.isEmpty());
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, b, [url] { VelkPlaces::open(url); });
        into->addWidget(b);
        // Aligning left keeps the button at its own width instead of filling the column.
        into->setAlignment(b, Qt::AlignLeft);
        return b;
    };
    const auto labelButton = [&] {
        if (!place.label.isEmpty()) {
            button(place.label, place.url, true, column);
        }
    };

    switch (place.type) {
        case VelkPlaceType::image:
            // In a strip, pictures get a fixed height. In the popup, a height of 0 leaves the
            // label unfixed, so the picture takes its own height at the label's width.
            if (!place.src.isEmpty()) {
                column->addWidget(new PlaceImage(place.src, place.alt, place.link,
                                                 inStrip ? metrics::kPlaceImageStrip : 0, false));
            }
            if (!place.caption.isEmpty()) {
                auto* label = coloured(new QLabel(place.caption));
                label->setProperty("role", "small");
                column->addWidget(label);
            }
            break;
        case VelkPlaceType::video: {
            // The play button is labelled with the title, or with "▶" when there is no title, and
            // always carries the play icon.
            auto* play = button(place.title.isEmpty() ? QStringLiteral("▶") : place.title,
                                place.url, true, column);
            play->setObjectName(QStringLiteral("velk-place-video-") + id);
            play->setIcon(velkIcon(VelkIcon::play, &HudTheme::onAccent));
            break;
        }
        case VelkPlaceType::countdown: {
            titleView();
            auto* countdown = new VelkCountdown(place.until, place.after);
            countdown->setObjectName(QStringLiteral("velkCountdown"));
            countdown->setPalette(palette);
            column->addWidget(countdown);
            labelButton();
            break;
        }
        case VelkPlaceType::buttons: {
            // Wraps onto more lines when the window is narrow.
            auto* buttons = new VelkFlowLayout(metrics::kSpaceS, metrics::kSpaceS);
            buttons->setObjectName(QStringLiteral("velkPlaceButtons"));
            for (const VelkPlaceEntry& item : place.items) {
                // Entries without a label are skipped; ghost entries become outlined buttons.
                if (!item.label.isEmpty()) {
                    button(item.label, item.url, !item.ghost, buttons);
                }
            }
            column->addLayout(buttons);
            break;
        }
        case VelkPlaceType::cards:
        case VelkPlaceType::slider: {
            titleView();
            // The card height depends on where the item shows; the row adds kSpaceM below it.
            const int height = inStrip ? metrics::kPlaceCardsStrip : metrics::kPlaceCardsPopup;
            auto* scroller = new CardRow;
            scroller->setFrameShape(QFrame::NoFrame);
            scroller->setFixedHeight(height + metrics::kSpaceM);
            scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Resizing the content to the viewport, with the stretch after the cards, keeps a
            // short row of cards at the left.
            scroller->setWidgetResizable(true);
            auto* strip = new QWidget;
            auto* cards = new QHBoxLayout(strip);
            cards->setContentsMargins(0, 0, 0, 0);
            cards->setSpacing(metrics::kSpaceS);
            for (const VelkPlaceEntry& item : place.items) {
                cards->addWidget(new PlaceCard(item, height, colour));
            }
            cards->addStretch();
            scroller->setWidget(strip);
            // The row shows the placement's own background (a scroll area fills its content).
            strip->setAutoFillBackground(false);
            scroller->viewport()->setAutoFillBackground(false);
            column->addWidget(scroller);
            break;
        }
        case VelkPlaceType::quote: {
            // The text is wrapped in curly quotes and set in italics. The author, when given,
            // follows as a small line after a dash.
            auto* quote =
                coloured(new QLabel(QStringLiteral("“") + place.text + QStringLiteral("”")));
            QFont font = quote->font();
            font.setItalic(true);
            quote->setFont(font);
            column->addWidget(quote);
            if (!place.by.isEmpty()) {
                auto* author = coloured(new QLabel(QStringLiteral("— ") + place.by));
                author->setProperty("role", "small");
                column->addWidget(author);
            }
            break;
        }
        case VelkPlaceType::notice:
            // A notice shows its title, body and label button, each only when its text is
            // non-empty.
            titleView();
            bodyView();
            labelButton();
            break;
    }

    // Every placement type gets a close button at the top-right, in its text colour. A click
    // passes the placement's id, copied into the lambda, to VelkPlaces::close.
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("velk-place-close-") + id);
    close->setProperty("kind", "icon");
    close->setIcon(velkIcon(VelkIcon::close, colour));
    close->setIconSize(QSize(metrics::kIconSmall, metrics::kIconSmall));
    close->setAccessibleName(rt(QStringLiteral("Close")));
    close->setToolTip(rt(QStringLiteral("Close")));
    connect(close, &QToolButton::clicked, this, [id] { VelkPlaces::instance().close(id); });
    row->addWidget(close, 0, Qt::AlignTop);
}

void VelkPlaceItem::paintEvent(QPaintEvent*) {
    // Without a fill, nothing is painted, and the parent's background shows through.
    if (!hasFill_) {
        return;
    }
    QPainter p(this);
    // The gradient runs left to right across the item.
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    gradient.setColorAt(0, from_);
    gradient.setColorAt(1, to_);
    if (inStrip_) {
        // In a strip, the fill covers the whole rectangle with square corners.
        p.fillRect(rect(), gradient);
        return;
    }
    // In the centre card: within the card's rounded corners.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(rect(), metrics::kPlacePopupRadius, metrics::kPlacePopupRadius);
}

VelkPlacesHost::VelkPlacesHost(QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child), column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("velk-places-host"));
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // The child holds stretch 1, so the strips take only their own height; the top strip is later
    // inserted at index 0 and the bottom one appended.
    column_->addWidget(child, 1);
    auto& places = VelkPlaces::instance();
    connect(&places, &VelkPlaces::itemsChanged, this, &VelkPlacesHost::rebuild);
    connect(&places, &VelkPlaces::closedChanged, this, &VelkPlacesHost::rebuild);
    // The stored placements and the refresh wait until the window's first frame is out.
    velkAfterFirstFrame(this, [] { VelkPlaces::instance().start(); });
    // Builds whatever the store already holds at construction.
    rebuild();
}

QWidget* VelkPlacesHost::topStrip() const {
    return top_;
}

QWidget* VelkPlacesHost::bottomStrip() const {
    return bottom_;
}

QScrollArea* VelkPlacesHost::makeStrip(const QString& name, const QList<VelkPlace>& places) {
    auto* strip = new PlaceStrip;
    strip->setObjectName(name);
    strip->setProperty("velkPlace", "strip");
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const VelkPlace& place : places) {
        column->addWidget(new VelkPlaceItem(place, true));
    }
    strip->setWidget(content);
    // The strip filters its content's events, so a layout request from a picture arriving makes it
    // update its geometry.
    content->installEventFilter(strip);
    // The strip's height is capped at kPlaceStripMaxPct percent of the host's current height, at
    // least 1; resizeEvent recomputes this cap. For example, with 30 percent, a host 500 high
    // gives 150.
    strip->setMaximumHeight(std::max(1, height() * metrics::kPlaceStripMaxPct / 100));
    return strip;
}

void VelkPlacesHost::rebuild() {
    auto& places = VelkPlaces::instance();
    const VelkPlacesLayout layout = velkPlacesLayout(places.items(), places.closed());
    // Nothing to do when the same placements show.
    QList<VelkPlace> shown = layout.top + layout.bottom;
    if (!layout.popup.isEmpty()) {
        shown.append(layout.popup.first());
    }
    // Skips when the list is unchanged and either something is already built or nothing should be.
    // A first call with an empty layout therefore returns early, but an unchanged non-empty list
    // with nothing built goes on to build.
    if (shown == shown_ && (top_ || bottom_ || popup_ || layout.empty())) {
        return;
    }
    shown_ = std::move(shown);
    for (QWidget* old : {static_cast<QWidget*>(top_.data()), static_cast<QWidget*>(bottom_.data()),
                         popup_.data()}) {
        if (old) {
            // Old widgets are hidden at once, because deleteLater removes them only when control
            // returns to the event loop.
            old->hide();
            old->deleteLater();
        }
    }
    // Cleared before rebuilding, so a type with nothing to show leaves its pointer null.
    top_ = nullptr;
    bottom_ = nullptr;
    popup_ = nullptr;
    if (!layout.top.isEmpty()) {
        top_ = makeStrip(QStringLiteral("velk-places-top"), layout.top);
        column_->insertWidget(0, top_);
    }
    if (!layout.bottom.isEmpty()) {
        bottom_ = makeStrip(QStringLiteral("velk-places-bottom"), layout.bottom);
        column_->addWidget(bottom_);
    }
    if (!layout.popup.isEmpty()) {
        // Only one card at a time: closing it brings on the next.
        auto* popup = new PlacePopup(this);
        popup->setObjectName(QStringLiteral("velk-places-popup"));
        auto* card = new QScrollArea(popup);
        card->setObjectName(QStringLiteral("velkPlacesCard"));
        card->setFrameShape(QFrame::NoFrame);
        card->viewport()->setAutoFillBackground(false);
        card->setWidgetResizable(true);
        card->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* item = new VelkPlaceItem(layout.popup.first(), false);
        card->setWidget(item);
        item->installEventFilter(this);      // a picture arriving makes the card taller
        item->setAutoFillBackground(false);  // the popup paints the rounded surface
        popup_ = popup;
        // The popup is sized before it is shown, so it appears at its final geometry.
        placePopup();
        popup->show();
        // Raised above the child and the strips, which are siblings laid out under it.
        popup->raise();
    }
}

void VelkPlacesHost::placePopup() {
    if (!popup_) {
        return;
    }
    // The popup covers the whole host, and the repaint moves the card's painted surface along with
    // the card.
    popup_->setGeometry(rect());
    popup_->update();
    auto* card = popup_->findChild<QScrollArea*>(QStringLiteral("velkPlacesCard"));
    if (!card) {
        return;
    }
    const int margin = metrics::kPlacePopupMargin;
    // The card's width is the smaller of kPlacePopupWidth and the host's width less both margins,
    // and never negative.
    const int width = std::min(metrics::kPlacePopupWidth, std::max(0, this->width() - 2 * margin));
    const int forWidth = card->widget()->heightForWidth(width);
    // Uses the content's height at that width, or its size hint when it has no height-for-width
    // (-1), plus 2.
    const int wanted = (forWidth >= 0 ? forWidth : card->widget()->sizeHint().height()) + 2;
    const int height = std::min(wanted, std::max(0, this->height() - 2 * margin));
    // Centred in the host and capped by the host's height less both margins. For example, with a
    // popup width of 400, a margin of 16 and a 360 × 640 host, a content of 500 gives a 328 × 502
    // card at (16, 69).
    card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

bool VelkPlacesHost::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on the card's item. After setWidget, the item's parent is the scroll area's
    // viewport, whose parent is the card; that parent chain is what this test matches.
    if (event->type() == QEvent::LayoutRequest && popup_ && watched->parent() &&
        watched->parent()->parent() ==
            popup_->findChild<QScrollArea*>(QStringLiteral("velkPlacesCard"))) {
        // The re-placing is queued with a zero timer, so it runs after the current event.
        QTimer::singleShot(0, this, &VelkPlacesHost::placePopup);
    }
    return QWidget::eventFilter(watched, event);
}

void VelkPlacesHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The strip cap follows the new height by the same percentage that makeStrip uses.
    const int most = std::max(1, event->size().height() * metrics::kPlaceStripMaxPct / 100);
    for (QScrollArea* strip : {top_.data(), bottom_.data()}) {
        if (strip) {
            strip->setMaximumHeight(most);
        }
    }
    // The popup re-covers the host and re-centres the card at the new size.
    placePopup();
}

}  // namespace tovio
