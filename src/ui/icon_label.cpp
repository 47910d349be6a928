/*
 * Paints its icon anew on every paint into a square of the set size. The square is placed inside
 * the widget's rect by the alignment and the layout direction.
 */
#include "ui/icon_label.h"

#include <QPainter>
#include <QStyle>

namespace tovio {

IconLabel::IconLabel(const QIcon& icon, int size, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void IconLabel::setIcon(const QIcon& icon) {
    icon_ = icon;
    update();
}

void IconLabel::setIconSize(int size) {
    size_ = size;
    // The size hint follows size_, so the layout must ask for it again.
    updateGeometry();
    update();
}

void IconLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void IconLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect box =
        QStyle::alignedRect(layoutDirection(), alignment_, QSize(size_, size_), rect());
    // A disabled widget draws the icon's disabled mode.
    icon_.paint(&p, box, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

}  // namespace tovio
