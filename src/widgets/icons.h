#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include "ui/theme.h"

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
// The icon in the colour of `role`, drawn when shown: it follows a theme switch. What buttons,
// actions, menus and IconLabel are given.
QIcon makeIcon(Icon icon, ColourRole role);
// A picture in a fixed colour. It does not follow a theme switch: painted widgets that need a
// picture make it in their paint code from the theme of that moment.
QPixmap iconPixmap(Icon icon, int size, const QColor& colour, qreal devicePixelRatio = 1);
// The chat icon filled with the logo gradient (brand to secondary, left to right), drawn when
// shown.
QIcon logoIcon();

}  // namespace tovio
