#pragma once

#include <QColor>
#include <QIcon>

#include "ui/theme.h"

class QPainter;

namespace tovio {

// The line icons of the sibling-app pages, the share sheet and the zoom badge.
enum class VelkIcon {
    apps,         // a grid of four squares
    fitScreen,    // four corners pointing in
    close,        // a cross
    send,         // a paper plane
    notes,        // lines of text
    attachment,   // a paper clip
    refresh,      // a circular arrow
    openNew,      // a box with an arrow leaving it
    hub,          // a centre joined to three points
    link,         // two chain links
    update,       // an arrow down into a tray
    checkCircle,  // a tick in a ring
    play,         // a triangle
};

void paintVelkIcon(QPainter& painter, VelkIcon icon, const QRectF& rect, const QColor& colour);
// Drawn when shown in the colour of `role`, so it follows a theme switch.
QIcon velkIcon(VelkIcon icon, ColourRole role);
// In a fixed colour (on a fill of its own, such as the zoom badge).
QIcon velkIcon(VelkIcon icon, const QColor& colour);

}  // namespace tovio
