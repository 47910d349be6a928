/*
 * Draws the app's line icons with QPainter on a 24 by 24 grid and wraps them as pixmaps and
 * theme-following QIcons. paint24 holds one drawing per Icon value, stroked with a round-capped
 * pen of width 2 in the given colour. paintIcon maps that grid onto any rectangle by translating
 * and scaling, and every other entry point goes through it. iconPixmap paints once into a
 * transparent pixmap, while makeIcon and logoIcon hand a drawing function to themedIcon instead of
 * a finished picture.
 */
#include "widgets/icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/themed_icon.h"

namespace tovio {

namespace {

// Icons are drawn on a 24 by 24 grid.
QPainterPath bubblePath() {
    // A rounded body from y 4 to 17 and a triangular tail down to y 21, merged with united() so
    // the filled chat icon has no seam and the outlined one no line where they overlap.
    QPainterPath p;
    p.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
    QPainterPath tail;
    tail.moveTo(7, 16);
    tail.lineTo(6, 21);
    tail.lineTo(12, 16.5);
    tail.closeSubpath();
    return p.united(tail);
}

// Flat top edges from the peak at (12, 2.5) out to x 4 and 20, straight sides down to y 11, then
// two cubic curves meeting at the point (12, 21.5).
QPainterPath shieldPath() {
    QPainterPath p;
    p.moveTo(12, 2.5);
    p.lineTo(20, 5.5);
    p.lineTo(20, 11);
    p.cubicTo(20, 16, 16.5, 19.5, 12, 21.5);
    p.cubicTo(7.5, 19.5, 4, 16, 4, 11);
    p.lineTo(4, 5.5);
    p.closeSubpath();
    return p;
}

// Body from y 10.5 to 20.5 and a shackle rising from its top; the negative sweep makes the arc run
// clockwise from 180 to 0 degrees, over the top of an 8-wide circle from x 8 to 16.
void lockShape(QPainter& p) {
    p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
    QPainterPath shackle;
    shackle.moveTo(8, 10.5);
    shackle.lineTo(8, 7.5);
    shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
    shackle.lineTo(16, 10.5);
    p.drawPath(shackle);
}

// The pen set here applies to every case; cases that fill either add a brush (pin, muted) or drop
// the pen (chat) so the fill is not widened by a stroke.
void paint24(QPainter& p, Icon icon, const QColor& c) {
    QPen pen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
        case Icon::chat:
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPath(bubblePath());
            break;
        case Icon::bubble:
            p.drawPath(bubblePath());
            break;
        case Icon::addComment:
            p.drawPath(bubblePath());
            p.drawLine(QPointF(12, 7), QPointF(12, 14));
            p.drawLine(QPointF(8.5, 10.5), QPointF(15.5, 10.5));
            break;
        case Icon::shieldCheck:
            p.drawPath(shieldPath());
            p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
            break;
        case Icon::shield:
            p.drawPath(shieldPath());
            break;
        case Icon::eye:
        // Two quadratic curves between (2, 12) and (22, 12) form the almond outline; eyeOff adds a
        // diagonal across it.
        case Icon::eyeOff: {
            QPainterPath eye;
            eye.moveTo(2, 12);
            eye.quadTo(12, 2, 22, 12);
            eye.quadTo(12, 22, 2, 12);
            p.drawPath(eye);
            p.drawEllipse(QPointF(12, 12), 3, 3);
            if (icon == Icon::eyeOff) {
                p.drawLine(QPointF(4, 4), QPointF(20, 20));
            }
            break;
        }
        case Icon::back:
            p.drawLine(QPointF(20, 12), QPointF(4, 12));
            p.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(4, 12), QPointF(11, 19)}));
            break;
        case Icon::translate: {
            // Two glyphs at 11 px, one top-left and one bottom-right, with a short underline under
            // the first; the font change lasts until paintIcon's restore().
            QFont font = p.font();
            font.setPixelSize(11);
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRectF(1, 2, 12, 12), Qt::AlignCenter, QStringLiteral("A"));
            p.drawText(QRectF(11, 10, 12, 12), Qt::AlignCenter, QStringLiteral("अ"));
            p.drawLine(QPointF(3, 20), QPointF(9, 20));
            break;
        }
        case Icon::gear: {
            // Eight spokes 45 degrees apart from radius 6 to 9.5, e.g. i = 2 gives a = pi/2 and a
            // spoke from (12, 18) to (12, 21.5), then the rim and the hub.
            for (int i = 0; i < 8; ++i) {
                const double a = i * M_PI / 4;
                p.drawLine(QPointF(12 + 6 * std::cos(a), 12 + 6 * std::sin(a)),
                           QPointF(12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a)));
            }
            p.drawEllipse(QPointF(12, 12), 6, 6);
            p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
            break;
        }
        case Icon::ringChart:
            // drawArc takes sixteenths of a degree: the first arc sweeps 250 degrees clockwise
            // from the top, the second 70 degrees from 110, leaving a 20-degree gap at each end
            // between them.
            p.drawArc(QRectF(3, 3, 18, 18), 90 * 16, -250 * 16);
            p.drawArc(QRectF(3, 3, 18, 18), 110 * 16, 70 * 16);
            p.drawEllipse(QPointF(12, 12), 4, 4);
            break;
        case Icon::search:
            p.drawEllipse(QPointF(10, 10), 6, 6);
            p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
            break;
        case Icon::archive:
            p.drawRect(QRectF(3, 4, 18, 5));
            p.drawRect(QRectF(5, 9, 14, 11));
            p.drawLine(QPointF(10, 13), QPointF(14, 13));
            break;
        case Icon::lock:
            lockShape(p);
            break;
        case Icon::pin:
            p.setBrush(c);
            p.drawPolygon(QPolygonF({QPointF(9, 3), QPointF(15, 3), QPointF(14, 10),
                                     QPointF(17, 14), QPointF(7, 14), QPointF(10, 10)}));
            p.drawLine(QPointF(12, 14), QPointF(12, 21));
            break;
        case Icon::muted:
            p.setBrush(c);
            p.drawPolygon(QPolygonF({QPointF(3, 9), QPointF(7, 9), QPointF(12, 4), QPointF(12, 20),
                                     QPointF(7, 15), QPointF(3, 15)}));
            p.drawLine(QPointF(16, 9), QPointF(21, 15));
            p.drawLine(QPointF(21, 9), QPointF(16, 15));
            break;
        case Icon::noNetwork:
            // Two 90-degree arcs centred on the top, a dot under them and a slash across the
            // whole.
            p.drawArc(QRectF(2, 6, 20, 20), 45 * 16, 90 * 16);
            p.drawArc(QRectF(6, 10, 12, 12), 45 * 16, 90 * 16);
            p.drawPoint(QPointF(12, 19));
            p.drawLine(QPointF(4, 3), QPointF(20, 21));
            break;
        case Icon::check:
            p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
            break;
        case Icon::gavel:
            p.drawLine(QPointF(9, 5), QPointF(15, 11));
            p.drawLine(QPointF(6, 8), QPointF(12, 14));
            p.drawLine(QPointF(7.5, 6.5), QPointF(13.5, 12.5));
            p.drawLine(QPointF(12, 9), QPointF(20, 17));
            p.drawLine(QPointF(3, 21), QPointF(13, 21));
            break;
        case Icon::flag:
            p.drawLine(QPointF(5, 3), QPointF(5, 21));
            p.drawPolygon(QPolygonF({QPointF(5, 4), QPointF(19, 4), QPointF(16, 8.5),
                                     QPointF(19, 13), QPointF(5, 13)}));
            break;
        case Icon::share:
            p.drawEllipse(QPointF(18, 5), 2.5, 2.5);
            p.drawEllipse(QPointF(6, 12), 2.5, 2.5);
            p.drawEllipse(QPointF(18, 19), 2.5, 2.5);
            p.drawLine(QPointF(8.2, 10.8), QPointF(15.8, 6.2));
            p.drawLine(QPointF(8.2, 13.2), QPointF(15.8, 17.8));
            break;
        case Icon::sweep:
            p.drawLine(QPointF(20, 3), QPointF(12, 12));
            p.drawPolygon(
                QPolygonF({QPointF(10, 11), QPointF(14, 14), QPointF(11, 21), QPointF(3, 16)}));
            break;
        case Icon::balance:
            p.drawLine(QPointF(12, 3), QPointF(12, 20));
            p.drawLine(QPointF(4, 6), QPointF(20, 6));
            p.drawLine(QPointF(7, 21), QPointF(17, 21));
            // Each pan is the lower half of an ellipse: from 180 degrees, a positive 180-degree
            // sweep runs through the bottom.
            p.drawArc(QRectF(2, 8, 8, 6), 180 * 16, 180 * 16);
            p.drawArc(QRectF(14, 8, 8, 6), 180 * 16, 180 * 16);
            break;
    }
}

}  // namespace

// save() and restore() keep the translation, scale, pen and brush set here from reaching the
// caller. A non-square rect scales the axes differently, e.g. 48 by 24 stretches x by 2 and keeps
// y at 1.
void paintIcon(QPainter& painter, Icon icon, const QRectF& rect, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    paint24(painter, icon, colour);
    painter.restore();
}

QPixmap iconPixmap(Icon icon, int size, const QColor& colour, qreal ratio) {
    // The pixmap holds size times ratio device pixels, e.g. 24 at ratio 2 is 48 by 48, while the
    // device pixel ratio lets the painter keep working in size logical units.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintIcon(p, icon, QRectF(0, 0, size, size), colour);
    return pixmap;
}

QIcon makeIcon(Icon icon, ColourRole role) {
    // The lambda captures only the icon; the colour arrives as a parameter each time themedIcon
    // has it painted.
    return themedIcon([icon](QPainter& p, const QRectF& rect,
                             const QColor& colour) { paintIcon(p, icon, rect, colour); },
                      role);
}

QIcon logoIcon() {
    // Painted into a separate image so that SourceIn affects only the icon's own pixels, not what
    // p already holds.
    return themedIcon([](QPainter& p, const QRectF& rect, const HudTheme& theme) {
        // The shape in any opaque colour, then the gradient kept where the shape is.
        QImage mask(rect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter shape(&mask);
        paintIcon(shape, Icon::chat, QRectF(QPointF(0, 0), rect.size()), theme.brand);
        // SourceIn keeps the gradient only where the shape has coverage, so the shape's colour is
        // irrelevant.
        shape.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient gradient(0, 0, rect.width(), 0);
        gradient.setColorAt(0, theme.brand);
        gradient.setColorAt(1, theme.secondary);
        shape.fillRect(QRectF(QPointF(0, 0), rect.size()), gradient);
        // The image's painter has to end before the image itself is drawn.
        shape.end();
        p.drawImage(rect.topLeft(), mask);
    });
}

}  // namespace tovio
