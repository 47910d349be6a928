/*
 * Implements a wrapping layout. Items are kept in insertion order, and both real placement
 * (setGeometry) and the height query (heightForWidth) go through arrange, which differs between
 * the two only in whether it moves the items. The layout owns its items and deletes them when it
 * is destroyed. It never asks to expand. Its minimum is as wide as its widest item, and its
 * preferred size is everything on one line.
 */
#include "widgets/velk_flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace tovio {

VelkFlowLayout::VelkFlowLayout(int hSpacing, int vSpacing, QWidget* parent)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

VelkFlowLayout::~VelkFlowLayout() {
    // takeAt(0) returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void VelkFlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int VelkFlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* VelkFlowLayout::itemAt(int index) const {
    // An out-of-range index gives null, as QLayout expects from itemAt and takeAt.
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* VelkFlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations VelkFlowLayout::expandingDirections() const {
    return {};
}

bool VelkFlowLayout::hasHeightForWidth() const {
    return true;
}

int VelkFlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), true);
}

QSize VelkFlowLayout::minimumSize() const {
    // As narrow as the widest item: everything else wraps.
    QSize size;
    for (const QLayoutItem* item : items_) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize VelkFlowLayout::sizeHint() const {
    // One line when there is room for it.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // Spacing goes only between visible items: hints 40 and 60 wide with a spacing of 8 give a
        // width of 108.
        width += (width > 0 ? hSpacing_ : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void VelkFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, false);
}

int VelkFlowLayout::arrange(const QRect& rect, bool dryRun) const {
    // Margins come off first, so items are placed inside them and line widths are measured against
    // the inner area.
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    // One line at a time: its items, then each centred on the line's height.
    QList<std::pair<QLayoutItem*, QRect>> line;
    int lineHeight = 0;
    const auto finishLine = [&] {
        if (!dryRun) {
            for (auto& [item, box] : line) {
                // Each item is centred vertically in its line: a 20-high item in a 30-high line
                // moves down by 5.
                box.moveTop(y + (lineHeight - box.height()) / 2);
                item->setGeometry(box);
            }
        }
        y += lineHeight;
        line.clear();
        lineHeight = 0;
    };
    int x = area.x();
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        // An item wider than the line gets the line to itself, cut to its width.
        const QSize hint = item->sizeHint().boundedTo(
            QSize(std::max(item->minimumSize().width(), area.width()), QWIDGETSIZE_MAX));
        // A new line starts only when the current one already has items, so the first item of a
        // line is always placed even if it does not fit.
        if (!line.isEmpty() && x + hint.width() > area.x() + area.width()) {
            finishLine();
            y += vSpacing_;
            x = area.x();
        }
        line.append({item, QRect(QPoint(x, y), hint)});
        // x runs past the item by the spacing, so the fit test for the next item already counts
        // the gap.
        x += hint.width() + hSpacing_;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // The last line is always finished. With no visible items, y stays at the inner top, and the
    // result is just the two vertical margins.
    finishLine();
    // Measured from rect's top, the result is the top margin, the lines, the gaps between them and
    // the bottom margin.
    return y - rect.y() + contentsMargins().bottom();
}

}  // namespace tovio
