#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;
class QStaticText;

namespace tovio {

// A round avatar: the initials of `title` on a colour picked from the name (pictures are loaded
// by the screens that show them large), a group mark for groups, and a green dot when online.
// `initials` are those of `title` (see initialsOf), given so that lists can work them out once.
void paintAvatar(QPainter& painter, const QRectF& rect, const QString& initials,
                 const QString& title, bool group, bool online);
// The same with the initials laid out once (lists keep them per row); for speed it leaves the
// painter's pen, brush, font and antialiasing as it set them.
void paintAvatar(QPainter& painter, const QRectF& rect, QStaticText& initials, const QString& title,
                 bool group, bool online);
// The one or two letters an avatar shows for `title`.
QString initialsOf(const QString& title);

}  // namespace tovio
