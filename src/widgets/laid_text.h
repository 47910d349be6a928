#pragma once

#include <QFont>
#include <QPen>
#include <QRect>
#include <QStaticText>
#include <QString>

class QPainter;

namespace tovio {

// Lays `text` out once in `font` (wrapped at `width`, or on one line when it is -1), for a
// painted row to draw again and again.
void layText(QStaticText& laid, const QString& text, const QFont& font, int width = -1);

// What a painted row of a person or a status keeps of its texts, laid out for one width.
struct LaidRow {
    int width = -1;
    QStaticText title;
    QStaticText line;
    QStaticText initials;
};

// The fonts and pens of a title with a line under it (pens a row keeps, so painting makes none).
struct TwoLineLook {
    const QFont& titleFont;
    const QFont& lineFont;
    const QPen& titlePen;
    const QPen& linePen;
};

// Draws `title` over `line`, both cut to `space` from `left`, centred in `rect` as one block;
// lays them out again only when `space` changed.
void paintTitleAndLine(QPainter& p, LaidRow& laid, const QRect& rect, int left, int space,
                       const QString& title, const QString& line, const TwoLineLook& look);

}  // namespace tovio
