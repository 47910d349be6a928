#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

#include "ui/theme.h"

class QPainter;

namespace tovio {

// The background colour of a text update when the server gives none.
inline constexpr const char* kDefaultStatusColour = "#7A3CFF";

// The colour of a status colour text: an optional leading "#", then a hexadecimal number whose
// lowest 24 bits are red, green and blue; anything unreadable is the default colour. Always
// opaque.
QColor hexColour(const QString& text);

// The line icons only the status pages use.
enum class StatusIcon { plus, palette, videoCamera };
void paintStatusIcon(QPainter& painter, StatusIcon icon, const QRectF& rect, const QColor& colour);
// The icon in the colour of `role`, drawn when shown (it follows a theme switch).
QIcon makeStatusIcon(StatusIcon icon, ColourRole role);

// The ring around a person's avatar in the status list: the accent with a glow while they have
// updates not yet seen, grey once all are seen. Returns the rectangle left for the picture.
QRectF paintStatusRing(QPainter& painter, const QRectF& rect, bool unseen);

// The viewer's progress: `count` segments side by side in `rect`, those before `current` full,
// the current one filled to `progress` (0..1), later ones empty.
void paintStatusSegments(QPainter& painter, const QRectF& rect, int count, int current,
                         qreal progress);

}  // namespace tovio
