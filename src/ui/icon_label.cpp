#include "ui/icon_label.h"

#include <QPainter>

namespace tovio {

IconLabel::IconLabel(const QIcon& icon, int size, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size, size);
}

void IconLabel::setIcon(const QIcon& icon) {
    icon_ = icon;
    update();
}

void IconLabel::setIconSize(int size) {
    size_ = size;
    setFixedSize(size, size);
    update();
}

void IconLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    icon_.paint(&p, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

}  // namespace tovio
