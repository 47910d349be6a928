/*
 * Draws each kind of status row straight from the StatusRow the model holds, and reports each
 * row's height, so the list needs no widget per row. paint and sizeHint fetch the row through the
 * model and hand it to paintRow and heightOf. helpEvent, paintRow and the screen's tap handling
 * all use addButtonRect, so the tooltip, the painted button and the tap area stay in one place.
 * Fonts are derived in lookFor once per base font and theme generation. Each row keeps its
 * laid-out text in its own cache, which is rebuilt only when the width it was laid for changes.
 */
#include "screens/status_row_delegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QStaticText>
#include <QToolTip>

#include "i18n/i18n.h"
#include "screens/status_list_model.h"
#include "ui/metrics.h"
#include "ui/theme.h"
#include "widgets/avatar.h"
#include "widgets/icons.h"
#include "widgets/status_look.h"

namespace tovio {

namespace {}  // namespace

// The height depends only on the row's kind, so every row of one kind has the same height whatever
// its text.
int StatusRowDelegate::heightOf(const StatusRow& row) {
    switch (row.kind) {
        case StatusRow::Kind::mine:
            return metrics::kStatusMineRowHeight;
        case StatusRow::Kind::header:
            return metrics::kStatusHeaderHeight;
        case StatusRow::Kind::person:
            return metrics::kStatusRowHeight;
        case StatusRow::Kind::empty:
            return metrics::kStatusEmptyHeight;
        case StatusRow::Kind::privacy:
            return metrics::kStatusPrivacyHeight;
    }
    // Reached only by a value outside the five kinds; it falls back to a person row's height.
    return metrics::kStatusRowHeight;
}

// The button is a square of kStatusAddButton pixels, kSpaceL in from the row's right edge and
// centred in height. For a row at x 0, width 400 and height 72, with a 36-pixel button and a
// kSpaceL of 16: right() is 399, so left = 399 - 16 - 36 = 347 and top = (72 - 36) / 2 = 18.
QRect StatusRowDelegate::addButtonRect(const QRect& row) {
    const int size = metrics::kStatusAddButton;
    return QRect(row.right() - metrics::kSpaceL - size, row.top() + (row.height() - size) / 2, size,
                 size);
}

// The width follows the view, and only the height depends on the row. The cast assumes the index
// belongs to a StatusListModel.
QSize StatusRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const auto* model = static_cast<const StatusListModel*>(index.model());
    return QSize(option.rect.width(), heightOf(model->row(index.row())));
}

void StatusRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const auto* model = static_cast<const StatusListModel*>(index.model());
    // Focus and hover share one highlight: either state makes paintRow's focused flag true.
    paintRow(*painter, option.rect, model->row(index.row()),
             option.state & (QStyle::State_HasFocus | QStyle::State_MouseOver), option.font);
}

bool StatusRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* model = static_cast<const StatusListModel*>(index.model());
    // The bounds check guards row(), which indexes the list directly.
    if (event && model && index.row() < model->rowCount()) {
        const StatusRow& row = model->row(index.row());
        // The tooltip shows only over the round Add button, which one's own row has only once it
        // has updates. Every other hover goes to the base class.
        if (row.kind == StatusRow::Kind::mine && row.hasUpdates &&
            addButtonRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), t(QStringLiteral("Add")), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// The derived fonts are cached and rebuilt only when the base font or the theme generation
// changes. With a 10 pt base, the title is 10.4 pt demi-bold, the line is 9.2 pt and the header is
// 8.6 pt bold with letters spaced at 106%.
const StatusRowDelegate::Look& StatusRowDelegate::lookFor(const QFont& base) const {
    if (look_.ready && look_.base == base && look_.generation == themeGeneration()) {
        return look_;
    }
    Look l;
    l.ready = true;
    l.generation = themeGeneration();
    l.base = base;
    l.title = base;
    l.title.setPointSizeF(base.pointSizeF() * 1.04);
    l.title.setWeight(QFont::DemiBold);
    l.line = base;
    l.line.setPointSizeF(base.pointSizeF() * 0.92);
    l.header = base;
    l.header.setPointSizeF(base.pointSizeF() * 0.86);
    l.header.setWeight(QFont::Bold);
    l.header.setLetterSpacing(QFont::PercentageSpacing, 106);
    look_ = std::move(l);
    return look_;
}

void StatusRowDelegate::paintRow(QPainter& p, const QRect& rect, const StatusRow& row, bool focused,
                                 const QFont& base) const {
    const Look& look = lookFor(base);
    const HudTheme& theme = currentTheme();
    // The row is const, but its laid cache is mutable, so the first paint creates it and later
    // paints reuse it.
    if (!row.laid) {
        row.laid = std::make_shared<StatusRow::Laid>();
    }
    auto& laid = *row.laid;
    const int pad = metrics::kChatRowPadding;
    // Saved here and restored at the end, so the pen, brush, font and antialiasing set below don't
    // carry over to the view's next row.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    switch (row.kind) {
        case StatusRow::Kind::header: {
            // The text is laid out again only when the width differs from the stored one, as after
            // a resize.
            if (laid.width != rect.width()) {
                laid.width = rect.width();
                layText(laid.title, row.title, look.header);
            }
            p.setFont(look.header);
            p.setPen(theme.muted);
            // The header sits on the row's bottom edge, kSpaceXs above it, next to the section it
            // names.
            const qreal h = laid.title.size().height();
            p.drawStaticText(QPointF(rect.left() + pad, rect.bottom() - h - metrics::kSpaceXs),
                             laid.title);
            break;
        }
        case StatusRow::Kind::empty: {
            const QRectF panel =
                QRectF(rect).adjusted(pad, metrics::kSpaceM, -pad, -metrics::kSpaceM);
            paintPanel(p, panel, hudPanel(0.3));
            // The text wraps within the panel minus kSpaceL on each side, clamped at 0 for very
            // narrow views.
            const int space = std::max(0, int(panel.width()) - 2 * metrics::kSpaceL);
            if (laid.width != space) {
                laid.width = space;
                layText(laid.title, row.title, look.base, space);
            }
            const QSizeF size = laid.title.size();
            const qreal icon = metrics::kPlaceholderIcon / 2.0;
            // The icon, the gap and the text are centred as one block. For a panel 120 high, a
            // 24-pixel icon, a kSpaceS of 8 and 40 pixels of text, the block starts (120 - 24 - 8
            // - 40) / 2 = 24 below the panel's top.
            const qreal top =
                panel.top() + (panel.height() - icon - metrics::kSpaceS - size.height()) / 2;
            paintIcon(p, Icon::ringChart, QRectF(panel.center().x() - icon / 2, top, icon, icon),
                      theme.muted);
            p.setFont(look.base);
            p.setPen(theme.muted);
            p.drawStaticText(
                QPointF(panel.left() + metrics::kSpaceL, top + icon + metrics::kSpaceS),
                laid.title);
            break;
        }
        case StatusRow::Kind::privacy: {
            const int icon = metrics::kIconSmall;
            const int space = std::max(0, rect.width() - 2 * pad - icon - metrics::kSpaceS);
            if (laid.width != space) {
                laid.width = space;
                layText(laid.title, row.title, look.line, space);
            }
            const qreal h = laid.title.size().height();
            const qreal top = rect.top() + (rect.height() - h) / 2;
            paintIcon(p, Icon::lock, QRectF(rect.left() + pad, top + 1, icon, icon), theme.muted);
            p.setFont(look.line);
            p.setPen(theme.muted);
            p.drawStaticText(QPointF(rect.left() + pad + icon + metrics::kSpaceS, top), laid.title);
            break;
        }
        case StatusRow::Kind::mine:
        case StatusRow::Kind::person: {
            if (focused) {
                p.fillRect(rect, withOpacity(theme.accent, 0.10));
            }
            const bool mine = row.kind == StatusRow::Kind::mine;
            // A person's circle is the avatar plus the ring and its gap on both sides. One's own
            // row uses kStatusMineAvatar for the whole circle.
            const int size = mine ? metrics::kStatusMineAvatar
                                  : metrics::kStatusAvatar +
                                        2 * (metrics::kStatusRing + metrics::kStatusRingGap);
            const QRectF circle(rect.left() + pad, rect.top() + (rect.height() - size) / 2.0, size,
                                size);
            QRectF picture = circle;
            // When a ring is drawn, the avatar goes into the rectangle paintStatusRing returns.
            // One's own row without updates has no ring, so its avatar fills the whole circle.
            if (!mine || row.hasUpdates) {
                // One's own ring is always highlighted; a person's turns grey once all is seen.
                picture = paintStatusRing(p, circle, mine || row.unseen);
            }
            paintAvatar(p, picture, laid.initials, row.avatarName, false, false, row.avatar);
            if (mine && !row.hasUpdates) {
                const qreal b = metrics::kStatusAddBadge;
                // The badge overlaps the circle's bottom-right corner and reaches 2 pixels past
                // it. Its window-coloured outline separates it from the avatar.
                const QRectF badge(circle.right() - b + 2, circle.bottom() - b + 2, b, b);
                p.setPen(QPen(theme.window, 2));
                p.setBrush(theme.accent);
                p.drawEllipse(badge);
                paintStatusIcon(p, StatusIcon::plus, badge.adjusted(3, 3, -3, -3), theme.onAccent);
            }
            const int left = int(circle.right()) + metrics::kSpaceM;
            int right = rect.right() - pad;
            // With updates, one's own row shows the Add button instead of the badge, and the text
            // stops kSpaceS short of the button.
            if (mine && row.hasUpdates) {
                const QRect add = addButtonRect(rect);
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(theme.accent, 0.16));
                p.drawEllipse(add);
                paintStatusIcon(p, StatusIcon::plus, QRectF(add).adjusted(7, 7, -7, -7),
                                theme.accent);
                right = add.left() - metrics::kSpaceS;
            }
            // The width is clamped at 0 in case the avatar and the button leave no room for text.
            paintTitleAndLine(p, laid, rect, left, std::max(0, right - left), row.title, row.line,
                              {look.title, look.line, QPen(theme.onSurface), QPen(theme.muted)});
            break;
        }
    }
    p.restore();
}

}  // namespace tovio
