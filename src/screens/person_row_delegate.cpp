/*
 * Paints one row of a list of people: the avatar at the left, an optional mark at the right end,
 * then the title and line in the space between. The mark is a chat icon, a tick box or an admin
 * badge, and each narrows the text area. Fonts, pens and the translated badge text are kept in
 * look_ and rebuilt only when the base font or the theme's brightness changes. Icon pixmaps are
 * kept in a static table keyed by icon, size and colour. Footer rows get a fixed height and are
 * not painted.
 */
#include "screens/person_row_delegate.h"

#include <QPainter>
#include <QStaticText>
#include <cmath>

#include "i18n/i18n.h"
#include "screens/person_list_model.h"
#include "ui/metrics.h"
#include "ui/theme.h"
#include "widgets/avatar.h"
#include "widgets/icons.h"

namespace tovio {

namespace {

constexpr int kPad = 16;

const QPixmap& cachedIcon(Icon icon, int size, QRgb colour) {
    static QHash<quint64, QPixmap> cache;
    // The icon goes in from bit 48, the size from bit 32, and the colour fills the low 32 bits.
    // Entries are never removed.
    const quint64 key = (quint64(icon) << 48) ^ (quint64(size) << 32) ^ colour;
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.insert(key, iconPixmap(icon, size, QColor::fromRgba(colour), 2));
    }
    return *it;
}

}  // namespace

PersonRowDelegate::PersonRowDelegate(int rowHeight, int avatarSize, QObject* parent)
    : QStyledItemDelegate(parent), rowHeight_(rowHeight), avatarSize_(avatarSize) {}

QSize PersonRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const auto* model = static_cast<const PersonListModel*>(index.model());
    // Footer rows take metrics::kListFooter high; every other row takes the fixed height given at
    // construction.
    const bool footer = model && index.row() < model->rowCount() && model->row(index.row()).footer;
    return QSize(option.rect.width(), footer ? metrics::kListFooter : rowHeight_);
}

void PersonRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const auto* model = static_cast<const PersonListModel*>(index.model());
    paintRow(*painter, option.rect, model->row(index.row()),
             option.state & (QStyle::State_HasFocus | QStyle::State_MouseOver), option.font);
}

const PersonRowDelegate::Look& PersonRowDelegate::lookFor(const QFont& base) const {
    const HudTheme& theme = currentTheme();
    // The cached look is reused while the base font and the theme brightness are unchanged.
    if (look_.ready && look_.base == base && look_.theme == static_cast<int>(theme.brightness)) {
        return look_;
    }
    Look l;
    l.ready = true;
    l.theme = static_cast<int>(theme.brightness);
    l.base = base;
    l.title = base;
    l.title.setPointSizeF(base.pointSizeF() * 1.04);
    l.title.setWeight(QFont::DemiBold);
    l.line = base;
    l.line.setPointSizeF(base.pointSizeF() * 0.92);
    l.badge = base;
    l.badge.setPointSizeF(base.pointSizeF() * 0.8);
    l.badge.setBold(true);
    l.text = QPen(theme.onSurface);
    l.muted = QPen(theme.muted);
    l.accent = QPen(theme.accent, 1.2);
    l.focused = QBrush(withOpacity(theme.accent, 0.10));
    l.admin = t(QStringLiteral("Admin"));
    look_ = std::move(l);
    return look_;
}

void PersonRowDelegate::paintRow(QPainter& p, const QRect& rect, const PersonRow& row, bool focused,
                                 const QFont& base) const {
    if (row.footer) {
        return;
    }
    const Look& look = lookFor(base);
    const HudTheme& theme = currentTheme();
    if (focused) {
        p.fillRect(rect, look.focused);
    }
    // laid is mutable, so the laid-out texts can be made on first paint of a const row and kept
    // across paints.
    if (!row.laid) {
        row.laid = std::make_shared<PersonRow::Laid>();
    }
    auto& laid = *row.laid;
    const QRectF avatar(rect.left() + kPad, rect.top() + (rect.height() - avatarSize_) / 2.0,
                        avatarSize_, avatarSize_);
    paintAvatar(p, avatar, laid.initials, row.title, false, row.online, row.avatar);

    // Text starts 12 pixels past the avatar. right moves left by each mark's width plus 8.
    const int left = rect.left() + kPad + avatarSize_ + 12;
    int right = rect.right() - kPad;
    const int mark = metrics::kMarkSize;
    const int middle = rect.top() + rect.height() / 2;
    switch (row.mark) {
        case PersonRow::Mark::none:
            break;
        case PersonRow::Mark::chatted:
            p.drawPixmap(QRect(right - mark, middle - mark / 2, mark, mark),
                         cachedIcon(Icon::bubble, mark, theme.muted.rgba()));
            right -= mark + 8;
            break;
        case PersonRow::Mark::unticked:
        case PersonRow::Mark::ticked: {
            const bool ticked = row.mark == PersonRow::Mark::ticked;
            // The box is inset 1 pixel on every side of the mark square.
            const QRectF box(right - mark + 1, middle - mark / 2 + 1, mark - 2, mark - 2);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(ticked ? Qt::NoPen : QPen(theme.muted, 2));
            p.setBrush(ticked ? QBrush(theme.accent) : QBrush(Qt::NoBrush));
            p.drawRoundedRect(box, 4, 4);
            if (ticked) {
                p.drawPixmap(box.toAlignedRect(),
                             cachedIcon(Icon::check, mark - 2, theme.onAccent.rgba()));
            }
            right -= mark + 8;
            break;
        }
        case PersonRow::Mark::admin: {
            p.setFont(look.badge);
            const QFontMetrics metrics(look.badge);
            // The badge is the text's width plus 14. Its height of 20 with a corner radius of 10
            // makes a pill.
            const int width = metrics.horizontalAdvance(look.admin) + 14;
            const QRectF badge(right - width, middle - 10, width, 20);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(look.accent);
            p.setBrush(withOpacity(theme.accent, 0.12));
            p.drawRoundedRect(badge, 10, 10);
            p.drawText(badge, Qt::AlignCenter, look.admin);
            right -= width + 8;
            break;
        }
    }

    // max keeps the text width from going negative when the marks take all the room.
    paintTitleAndLine(p, laid, rect, left, std::max(0, right - left), row.title, row.line,
                      {look.title, look.line, look.text, look.muted});
}

}  // namespace tovio
