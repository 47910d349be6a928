#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;

namespace tovio {

// The app's line icons, drawn from paths so they take any colour and size.
enum class Icon {
    chat,
    shieldCheck,
    eye,
    eyeOff,
    back,
    translate,
    gear,
    ringChart,
    addComment,
    search,
    archive,
    lock,
    pin,
    muted,
    noNetwork,
    check,
    bubble,
    shield,
    gavel,
    flag,
    share,
    sweep,
    balance,
};

// Paints `icon` into `rect` with `colour`.
void paintIcon(QPainter& painter, Icon icon, const QRectF& rect, const QColor& colour);
QPixmap iconPixmap(Icon icon, int size, const QColor& colour, qreal devicePixelRatio = 1);
QIcon makeIcon(Icon icon, const QColor& colour, int size = 24);
// The chat icon filled with the logo gradient (accent to cyan, left to right).
QPixmap logoPixmap(int size, qreal devicePixelRatio = 1);

}  // namespace tovio
