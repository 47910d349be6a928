/*
 * Paints the rows of the chat list straight from ChatListModel's ChatRow, with no widget per row.
 * paint adds the hover tint, then paintRow draws the selection or focus fill, the avatar and the
 * first line (lock, title, time). It then draws the second line, first from the right (unread
 * pill, pin, muted mark), then from the left (draft mark or ticks and sender, then preview). Three
 * caches keep painting cheap: fonts are kept per base font and pens per theme generation. Text
 * laid out once is kept in the row's own `laid` object, and elided text is laid out again only
 * when its width changes.
 */
#include "screens/chat_row_delegate.h"

#include <QPainter>
#include <QStaticText>
#include <cmath>

#include "screens/chat_list_model.h"
#include "ui/metrics.h"
#include "ui/theme.h"
#include "widgets/avatar.h"
#include "widgets/common.h"
#include "widgets/icons.h"
#include "widgets/laid_text.h"

namespace tovio {

namespace {

constexpr int kPad = metrics::kChatRowPadding;
constexpr int kAvatar = metrics::kChatRowAvatar;
constexpr int kMark = metrics::kChatRowMark;
constexpr int kLock = metrics::kChatRowLock;

// Icons are drawn once per colour and reused for every row.
const QPixmap& cachedIcon(Icon icon, int size, QRgb colour) {
    static QHash<quint64, QPixmap> cache;
    // The key puts the icon above bit 48 and the size above bit 32, with the colour's 32 bits
    // below. The static cache is never cleared, so it holds one pixmap for each icon, size and
    // colour that has been drawn.
    const quint64 key = (quint64(icon) << 48) ^ (quint64(size) << 32) ^ colour;
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.insert(key, iconPixmap(icon, size, QColor::fromRgba(colour), 2));
    }
    return *it;
}

}  // namespace

void paintTicks(QPainter& p, const QRectF& rect, int tick, const QColor& grey) {
    // Read and delivered draw two checks. Any other value, sent included, draws one.
    const bool read = tick == static_cast<int>(Tick::read);
    const bool two = read || tick == static_cast<int>(Tick::delivered);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(
        QPen(read ? currentTheme().brand : grey, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The check's points scale with the rect height. For h = 12 the stroke runs from (x, top+6.6)
    // down to (x+3.6, top+10.2) and up to (x+9.6, top+2.4), and a second check starts 4.8 px
    // further right.
    const qreal h = rect.height();
    const auto check = [&](qreal x) {
        const QPointF pts[] = {{x, rect.top() + h * 0.55},
                               {x + h * 0.3, rect.top() + h * 0.85},
                               {x + h * 0.8, rect.top() + h * 0.2}};
        p.drawPolyline(pts, 3);
    };
    check(rect.left());
    if (two) {
        check(rect.left() + h * 0.4);
    }
    p.restore();
}

ChatRowDelegate::ChatRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize ChatRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Every row has the same fixed height whatever its content; only the width follows the view.
    return QSize(option.rect.width(), kRowHeight);
}

void ChatRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // The cast assumes this delegate is only set on views whose model is a ChatListModel.
    const auto* model = static_cast<const ChatListModel*>(index.model());
    const ChatRow& row = model->row(index.row());
    // The pointer over a row that is not the open chat lights it faintly.
    if (option.state & QStyle::State_MouseOver && !(selected_ && *selected_ == row.id)) {
        painter->fillRect(option.rect, withOpacity(currentTheme().onSurface, kHoverOpacity));
    }
    paintRow(*painter, option.rect, row, option.state & QStyle::State_HasFocus, option.font);
}

const ChatRowDelegate::Fonts& ChatRowDelegate::fontsFor(const QFont& base) const {
    // Only one base font is kept: a different base font rebuilds the set. For a 10 pt base the
    // title comes out at 10.8 pt and the small and pill fonts at 8.5 pt.
    if (hasFonts_ && fonts_.base == base) {
        return fonts_;
    }
    Fonts f;
    f.base = base;
    f.title = base;
    f.title.setPointSizeF(base.pointSizeF() * 1.08);
    f.title.setWeight(QFont::DemiBold);
    f.titleBold = f.title;
    f.titleBold.setWeight(QFont::Bold);
    f.small = base;
    f.small.setPointSizeF(base.pointSizeF() * 0.85);
    f.pill = f.small;
    f.pill.setBold(true);
    f.preview = base;
    f.previewStrong = base;
    f.previewStrong.setWeight(QFont::Medium);
    f.sender = base;
    f.sender.setWeight(QFont::Bold);
    fonts_ = f;
    hasFonts_ = true;
    return fonts_;
}

namespace {

// Draws laid-out text vertically centred in a line at `top`.
void drawLine(QPainter& p, qreal x, int top, int height, const QStaticText& text) {
    p.drawStaticText(QPointF(x, top + (height - text.size().height()) / 2), text);
}

}  // namespace

void ChatRowDelegate::paintRow(QPainter& p, const QRect& rect, const ChatRow& row, bool focused,
                               const QFont& base) const {
    const HudTheme& theme = currentTheme();
    const Fonts& fonts = fontsFor(base);
    // A change of themeGeneration rebuilds all pens and brushes, so rows pick up the new theme's
    // colours on their next paint.
    if (!pens_.ready || pens_.generation != themeGeneration()) {
        pens_.generation = themeGeneration();
        pens_.ready = true;
        pens_.brand = QPen(theme.brand);
        pens_.muted = QPen(theme.muted);
        pens_.text = QPen(theme.onSurface);
        pens_.onBrand = QPen(theme.onBrand);
        pens_.onGrey = QPen(theme.onGreyBadge);
        pens_.draft = QPen(theme.draftMark);
        pens_.selected = QBrush(withOpacity(theme.brand, 0.12));
        pens_.focused = QBrush(withOpacity(theme.accent, 0.10));
    }
    // The open chat's fill wins over keyboard focus.
    if (selected_ && *selected_ == row.id) {
        p.fillRect(rect, pens_.selected);
    } else if (focused) {
        p.fillRect(rect, pens_.focused);
    }
    // The layout cache is made on the row's first paint and kept with the row afterwards.
    if (!row.laid) {
        row.laid = std::make_shared<ChatRow::Laid>();
    }
    auto& laid = *row.laid;
    const int top = rect.top();
    const QRectF avatar(rect.left() + kPad, top + (rect.height() - kAvatar) / 2.0, kAvatar,
                        kAvatar);
    paintAvatar(p, avatar, laid.initials, row.title, row.group, row.online, row.avatar);

    // The text column starts 12 px right of the avatar. The two text lines start 14 and 40 px
    // below the row's top.
    const int left = rect.left() + kPad + kAvatar + 12;
    const int right = rect.right() - kPad;
    const int lineOne = top + 14;
    const int lineTwo = top + 40;
    constexpr int kLine = metrics::kChatRowLine;

    // First line: lock, title, time.
    if (laid.time.text().isEmpty() && !row.time.isEmpty()) {
        layText(laid.time, row.time, fonts.small);
    }
    const int timeWidth = static_cast<int>(std::ceil(laid.time.size().width()));
    p.setFont(fonts.small);
    // The time turns the brand colour while the chat has unread messages.
    p.setPen(row.unread > 0 ? pens_.brand : pens_.muted);
    drawLine(p, right - timeWidth, lineOne, kLine, laid.time);
    int x = left;
    if (row.secret) {
        p.drawPixmap(QRect(x, lineOne + 3, kLock, kLock),
                     cachedIcon(Icon::lock, kLock, theme.brand.rgba()));
        x += 18;
    }
    const QFont& titleFont = row.unread > 0 ? fonts.titleBold : fonts.title;
    // The title's width is what is left between x and the time, less an 8 px gap. For right = 400,
    // a time 40 px wide and x = 80, that is 272 px. It is elided again only when that width
    // changes, for example on a resize.
    const int titleSpace = right - timeWidth - 8 - x;
    if (laid.titleWidth != titleSpace) {
        laid.titleWidth = titleSpace;
        layText(laid.title,
                QFontMetrics(titleFont).elidedText(row.title, Qt::ElideRight, titleSpace),
                titleFont);
    }
    p.setFont(titleFont);
    p.setPen(row.secret ? pens_.brand : pens_.text);
    drawLine(p, x, lineOne, kLine, laid.title);

    // Second line, from the right: unread pill, pin, muted mark; then ticks, sender, preview.
    int end = right;
    if (row.unread > 0) {
        if (laid.unread.text().isEmpty()) {
            layText(laid.unread, row.unreadText, fonts.pill);
        }
        // The pill is at least its text height plus 4 wide, so short counts stay near round;
        // longer text gets 12 px of padding. With text 8×14 that is max(18, 20) = 20; with text 22
        // px wide it is 34.
        const qreal width =
            std::max(laid.unread.size().height() + 4, laid.unread.size().width() + 12);
        const QRectF pill(end - width, lineTwo, width, kLine);
        // A muted chat's pill is drawn in the grey variant, with matching text colour below.
        paintPill(p, pill, QString(), row.muted);
        p.setFont(fonts.pill);
        p.setPen(row.muted ? pens_.onGrey : pens_.onBrand);
        p.drawStaticText(QPointF(pill.center().x() - laid.unread.size().width() / 2,
                                 pill.center().y() - laid.unread.size().height() / 2),
                         laid.unread);
        // Each mark on the right moves `end` left, so later marks and the preview's space shrink
        // by it.
        end -= static_cast<int>(width) + 6;
    }
    if (row.pinned) {
        p.drawPixmap(QRect(end - kMark, lineTwo + 2, kMark, kMark),
                     cachedIcon(Icon::pin, kMark, theme.warning.rgba()));
        end -= 20;
    }
    if (row.muted) {
        p.drawPixmap(QRect(end - kMark, lineTwo + 2, kMark, kMark),
                     cachedIcon(Icon::muted, kMark, theme.muted.rgba()));
        end -= 20;
    }
    x = left;
    const bool drafted = row.showsDraft();
    // A draft takes the place of the ticks and the sender. The preview then shows the draft text
    // instead of the last message.
    if (drafted) {
        // "Draft:" and the unsent text stand where the last message would.
        if (laid.draftMark.text().isEmpty()) {
            layText(laid.draftMark, row.draftMark, fonts.sender);
        }
        p.setFont(fonts.sender);
        p.setPen(pens_.draft);
        drawLine(p, x, lineTwo, kLine, laid.draftMark);
        x += static_cast<int>(std::ceil(laid.draftMark.size().width()));
    }
    if (row.tick && !drafted) {
        // The ticks sit in a 20×12 box 4 px below the second line's top, and the text after them
        // moves 22 px right.
        paintTicks(p, QRectF(x, lineTwo + 4, 20, 12), static_cast<int>(*row.tick), theme.muted);
        x += 22;
    }
    if (!row.sender.isEmpty() && !drafted) {
        if (laid.sender.text().isEmpty()) {
            layText(laid.sender, row.sender, fonts.sender);
        }
        p.setFont(fonts.sender);
        p.setPen(pens_.text);
        drawLine(p, x, lineTwo, kLine, laid.sender);
        x += static_cast<int>(std::ceil(laid.sender.size().width()));
    }
    const bool strong = row.unread > 0;
    const QFont& previewFont = strong ? fonts.previewStrong : fonts.preview;
    // The preview keeps a 6 px gap before the right-hand marks. The width is clamped at 0 when the
    // sender and ticks already fill the line.
    const int space = std::max(0, end - 6 - x);
    if (laid.previewWidth != space) {
        laid.previewWidth = space;
        layText(laid.preview,
                QFontMetrics(previewFont)
                    .elidedText(drafted ? row.draft : row.preview, Qt::ElideRight, space),
                previewFont);
    }
    p.setFont(previewFont);
    // Accent-toned previews use the brand colour unless a draft is shown. Otherwise unread chats
    // get the normal text colour and read ones the muted colour.
    p.setPen(row.tone == ChatRow::PreviewTone::accent && !drafted ? pens_.brand
             : strong                                             ? pens_.text
                                                                  : pens_.muted);
    drawLine(p, x, lineTwo, kLine, laid.preview);
}

}  // namespace tovio
