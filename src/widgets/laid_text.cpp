/*
 * Lays texts out once as static text and draws a two-line title block from that cache, so repeated
 * paints of a row skip layout until its width changes.
 */
#include "widgets/laid_text.h"

#include <QFontMetrics>
#include <QPainter>

namespace tovio {

void layText(QStaticText& laid, const QString& text, const QFont& font, int width) {
    laid.setText(text);
    laid.setTextFormat(Qt::PlainText);
    laid.setTextWidth(width);
    laid.setPerformanceHint(QStaticText::AggressiveCaching);
    laid.prepare(QTransform(), font);
}

void paintTitleAndLine(QPainter& p, LaidRow& laid, const QRect& rect, int left, int space,
                       const QString& title, const QString& line, const TwoLineLook& look) {
    // The cache key is only the width, so a caller whose title or line text changes must reset
    // laid.width, for example to -1, to see it.
    if (laid.width != space) {
        laid.width = space;
        layText(laid.title, QFontMetrics(look.titleFont).elidedText(title, Qt::ElideRight, space),
                look.titleFont);
        layText(laid.line, QFontMetrics(look.lineFont).elidedText(line, Qt::ElideRight, space),
                look.lineFont);
    }
    const qreal titleH = laid.title.size().height();
    const qreal lineH = laid.line.size().height();
    // The 2 pixel gap is counted in the block height, so the pair is centred as a whole.
    const qreal top = rect.top() + (rect.height() - titleH - lineH - 2) / 2;
    p.setFont(look.titleFont);
    p.setPen(look.titlePen);
    p.drawStaticText(QPointF(left, top), laid.title);
    p.setFont(look.lineFont);
    p.setPen(look.linePen);
    p.drawStaticText(QPointF(left, top + titleH + 2), laid.line);
}

}  // namespace tovio
