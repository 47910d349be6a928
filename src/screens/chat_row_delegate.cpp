#include "screens/chat_row_delegate.h"

#include <QPainter>

#include "app/theme.h"
#include "screens/chat_list_model.h"
#include "widgets/avatar.h"
#include "widgets/common.h"
#include "widgets/icons.h"

namespace tovio {

namespace {

constexpr int kPad = 16;
constexpr int kAvatar = 50;

// Icons are drawn once per colour and reused for every row.
const QPixmap& cachedIcon(Icon icon, int size, QRgb colour) {
    static QHash<quint64, QPixmap> cache;
    const quint64 key = (quint64(icon) << 48) ^ (quint64(size) << 32) ^ colour;
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.insert(key, iconPixmap(icon, size, QColor::fromRgba(colour), 2));
    }
    return *it;
}

}  // namespace

void paintTicks(QPainter& p, const QRectF& rect, int tick, const QColor& grey) {
    const bool read = tick == static_cast<int>(Tick::read);
    const bool two = read || tick == static_cast<int>(Tick::delivered);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(
        QPen(read ? QColor(hud::kAccent) : grey, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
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
    return QSize(option.rect.width(), kRowHeight);
}

void ChatRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const auto* model = static_cast<const ChatListModel*>(index.model());
    paintRow(*painter, option.rect, model->row(index.row()), option.state & QStyle::State_HasFocus,
             option.font);
}

void ChatRowDelegate::paintRow(QPainter& p, const QRect& rect, const ChatRow& row, bool focused,
                               const QFont& base) const {
    const HudTheme& theme = currentTheme();
    const QColor accent(hud::kAccent);
    if (selected_ && *selected_ == row.id) {
        p.fillRect(rect, withOpacity(accent, 0.12));
    } else if (focused) {
        p.fillRect(rect, withOpacity(theme.accent, 0.10));
    }
    const int top = rect.top();
    const QRectF avatar(rect.left() + kPad, top + (rect.height() - kAvatar) / 2.0, kAvatar,
                        kAvatar);
    paintAvatar(p, avatar, row.initials, row.title, row.group, row.online);

    const int left = rect.left() + kPad + kAvatar + 12;
    const int right = rect.right() - kPad;
    const int lineOne = top + 14;
    const int lineTwo = top + 40;
    constexpr int kLine = 20;

    // First line: lock, title, time.
    QFont titleFont = base;
    titleFont.setPointSizeF(base.pointSizeF() * 1.08);
    titleFont.setWeight(row.unread > 0 ? QFont::Bold : QFont::DemiBold);
    QFont small = base;
    small.setPointSizeF(base.pointSizeF() * 0.85);
    const QFontMetrics smallMetrics(small);
    const int timeWidth = smallMetrics.horizontalAdvance(row.time);
    p.setFont(small);
    p.setPen(row.unread > 0 ? accent : theme.muted);
    p.drawText(QRect(right - timeWidth, lineOne, timeWidth, kLine),
               Qt::AlignRight | Qt::AlignVCenter, row.time);
    int x = left;
    if (row.secret) {
        p.drawPixmap(QRect(x, lineOne + 3, 14, 14), cachedIcon(Icon::lock, 14, hud::kAccent));
        x += 18;
    }
    p.setFont(titleFont);
    p.setPen(row.secret ? accent : theme.onSurface);
    const QFontMetrics titleMetrics(titleFont);
    const int titleSpace = right - timeWidth - 8 - x;
    p.drawText(QRect(x, lineOne, titleSpace, kLine), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(row.title, Qt::ElideRight, titleSpace));

    // Second line, from the right: unread pill, pin, muted mark; then ticks, sender, preview.
    int end = right;
    if (row.unread > 0) {
        QFont pillFont = small;
        pillFont.setBold(true);
        p.setFont(pillFont);
        const qreal width = pillWidth(QFontMetricsF(pillFont), row.unreadText);
        const QRectF pill(end - width, lineTwo, width, kLine);
        paintPill(p, pill, row.unreadText, row.muted);
        end -= static_cast<int>(width) + 6;
    }
    if (row.pinned) {
        p.drawPixmap(QRect(end - 16, lineTwo + 2, 16, 16), cachedIcon(Icon::pin, 16, hud::kPin));
        end -= 20;
    }
    if (row.muted) {
        p.drawPixmap(QRect(end - 16, lineTwo + 2, 16, 16),
                     cachedIcon(Icon::muted, 16, theme.muted.rgba()));
        end -= 20;
    }
    x = left;
    if (row.tick) {
        paintTicks(p, QRectF(x, lineTwo + 4, 20, 12), static_cast<int>(*row.tick), theme.muted);
        x += 22;
    }
    QFont previewFont = base;
    previewFont.setWeight(row.unread > 0 ? QFont::Medium : QFont::Normal);
    if (!row.sender.isEmpty()) {
        QFont senderFont = previewFont;
        senderFont.setWeight(QFont::Bold);
        p.setFont(senderFont);
        p.setPen(theme.onSurface);
        const QFontMetrics senderMetrics(senderFont);
        const int width = std::min(senderMetrics.horizontalAdvance(row.sender), end - x);
        p.drawText(QRect(x, lineTwo, width, kLine), Qt::AlignLeft | Qt::AlignVCenter, row.sender);
        x += width;
    }
    p.setFont(previewFont);
    const bool strong = row.unread > 0;
    p.setPen(row.tone == ChatRow::PreviewTone::accent ? accent
             : strong                                 ? theme.onSurface
                                                      : theme.muted);
    const QFontMetrics previewMetrics(previewFont);
    const int space = std::max(0, end - 6 - x);
    p.drawText(QRect(x, lineTwo, space, kLine), Qt::AlignLeft | Qt::AlignVCenter,
               previewMetrics.elidedText(row.preview, Qt::ElideRight, space));
}

}  // namespace tovio
