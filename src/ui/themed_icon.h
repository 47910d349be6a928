#pragma once

#include <QIcon>
#include <QRectF>
#include <functional>

#include "ui/theme.h"

class QPainter;

namespace tovio {

// Draws a picture into `rect` with the colours of `theme`.
using ThemedPaint =
    std::function<void(QPainter& painter, const QRectF& rect, const HudTheme& theme)>;

// An icon that is drawn each time it is shown, at the size asked for and with the theme in use at
// that moment: after a theme switch its next paint has the new colours, with nothing to re-set.
// The pictures of the current theme are kept per size and mode, so painting it again is cheap.
// A disabled icon is drawn as the style dims pictures of disabled controls.
QIcon themedIcon(ThemedPaint paint);

// The same for the usual case: `paint` draws in one colour, that of `role`.
QIcon themedIcon(std::function<void(QPainter&, const QRectF&, const QColor&)> paint,
                 ColourRole role);

}  // namespace tovio
