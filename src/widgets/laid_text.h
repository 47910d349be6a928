#pragma once

#include <QColor>
#include <QFont>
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

// The colours and fonts of a title with a line under it.
struct TwoLineLook {
    QFont titleFont;
    QFont lineFont;
    QColor titleColour;
    QColor lineColour;
};

// Draws `title` over `line`, both cut to `space` from `left`, centred in `rect` as one block;
// lays them out again only when `space` changed.
void paintTitleAndLine(QPainter& p, LaidRow& laid, const QRect& rect, int left, int space,
                       const QString& title, const QString& line, const TwoLineLook& look);

}  // namespace tovio
