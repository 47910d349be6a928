/*
 * Draws the line icons of the VelkIcon set. paintVelkIcon maps the target rect onto a 24 × 24 grid
 * and hands off to paint24. paint24 draws each shape with a 2-unit round pen and no fill; play is
 * the only icon it fills. velkIcon wraps this in a themed icon in one of two ways: with the colour
 * of a role, supplied at draw time, or with a fixed colour captured in the lambda, which then
 * ignores the theme it is given.
 */
#include "widgets/velk_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/themed_icon.h"

namespace tovio {

namespace {

// Draws on a 24 × 24 grid with a 2-unit round pen.
void paint24(QPainter& p, VelkIcon icon, const QColor& colour) {
    // Round caps and joins keep line ends and corners soft at any scale the caller's transform
    // gives.
    QPen pen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
        case VelkIcon::apps:
            // Four 6 × 6 squares start at 4 and 14 on each axis, leaving a 4-unit gap between
            // them.
            for (const QPointF at :
                 {QPointF(4, 4), QPointF(14, 4), QPointF(4, 14), QPointF(14, 14)}) {
                p.drawRoundedRect(QRectF(at, QSizeF(6, 6)), 1.5, 1.5);
            }
            break;
        case VelkIcon::fitScreen:
            // Four L-shaped corners, each 5 units along both edges, around a centred 8 × 8 square.
            p.drawPolyline(QPolygonF({{3, 8}, {3, 3}, {8, 3}}));
            p.drawPolyline(QPolygonF({{16, 3}, {21, 3}, {21, 8}}));
            p.drawPolyline(QPolygonF({{21, 16}, {21, 21}, {16, 21}}));
            p.drawPolyline(QPolygonF({{8, 21}, {3, 21}, {3, 16}}));
            p.drawRect(QRectF(8, 8, 8, 8));
            break;
        case VelkIcon::close:
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case VelkIcon::send:
            // The plane's outline comes first, then a fold line from its inner corner (11, 13) to
            // the nose at (21, 3).
            p.drawPolygon(QPolygonF({{3, 11}, {21, 3}, {13, 21}, {11, 13}}));
            p.drawLine(QPointF(11, 13), QPointF(21, 3));
            break;
        case VelkIcon::notes:
            p.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
            for (const qreal y : {8.0, 12.0, 16.0}) {
                // The last of the three lines stops at 13 instead of 16, drawn as a shorter final
                // line of text.
                p.drawLine(QPointF(8, y), QPointF(y == 16.0 ? 13 : 16, y));
            }
            break;
        case VelkIcon::attachment: {
            // Starts at (16, 7) on the right and goes down to a lower arc, which sweeps 180° under
            // the bottom to x 8. It then goes up the left side to a smaller arc over the top and
            // ends back down the middle at (13, 15).
            QPainterPath clip(QPointF(16, 7));
            clip.lineTo(16, 16);
            clip.arcTo(QRectF(8, 12, 8, 8), 0, -180);
            clip.lineTo(8, 6);
            clip.arcTo(QRectF(8, 2, 5, 5), 180, -180);
            clip.lineTo(13, 15);
            p.drawPath(clip);
            break;
        }
        case VelkIcon::refresh: {
            QPainterPath arc;
            // arcMoveTo sets the start at 60° on the circle without drawing a connecting line. The
            // arc then sweeps 300°, leaving a 60° gap, and the arrowhead sits near the start point
            // at about (16, 5).
            arc.arcMoveTo(QRectF(4, 4, 16, 16), 60);
            arc.arcTo(QRectF(4, 4, 16, 16), 60, 300);
            p.drawPath(arc);
            p.drawPolyline(QPolygonF({{15, 3}, {16.5, 5.2}, {14, 7}}));
            break;
        }
        case VelkIcon::openNew:
            // The box is open at its top-right, where the arrow leaves through the gap between x
            // 11 and y 13.
            p.drawPolyline(QPolygonF({{11, 4}, {4, 4}, {4, 20}, {20, 20}, {20, 13}}));
            p.drawLine(QPointF(12, 12), QPointF(20, 4));
            p.drawPolyline(QPolygonF({{14, 4}, {20, 4}, {20, 10}}));
            break;
        case VelkIcon::hub:
            p.drawEllipse(QPointF(12, 12), 3, 3);
            for (const QPointF at : {QPointF(12, 3), QPointF(4, 19), QPointF(20, 19)}) {
                p.drawEllipse(at, 2, 2);
                // Each spoke runs from 33% to 78% of the way from the centre to its point, so it
                // stops short of both circles. For the top point (12, 3), the spoke runs from y
                // 9.03 to y 4.98.
                p.drawLine(QPointF(12, 12) + (at - QPointF(12, 12)) * 0.33,
                           QPointF(12, 12) + (at - QPointF(12, 12)) * 0.78);
            }
            break;
        case VelkIcon::link:
            // Two rounded links, spanning x 2 to 13 and x 11 to 22, overlap by 2 units in the
            // middle.
            p.drawRoundedRect(QRectF(2, 8, 11, 8), 4, 4);
            p.drawRoundedRect(QRectF(11, 8, 11, 8), 4, 4);
            break;
        case VelkIcon::update:
            p.drawLine(QPointF(12, 3), QPointF(12, 15));
            p.drawPolyline(QPolygonF({{7, 10}, {12, 15}, {17, 10}}));
            p.drawPolyline(QPolygonF({{4, 15}, {4, 20}, {20, 20}, {20, 15}}));
            break;
        case VelkIcon::checkCircle:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawPolyline(QPolygonF({{8, 12}, {11, 15}, {16, 9}}));
            break;
        case VelkIcon::play:
            // The only filled icon: the brush takes the same colour as the pen.
            p.setBrush(colour);
            p.drawPolygon(QPolygonF({{8, 5}, {19, 12}, {8, 19}}));
            break;
    }
}

}  // namespace

void paintVelkIcon(QPainter& painter, VelkIcon icon, const QRectF& rect, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Translation comes before scaling, so the grid's origin lands on rect's top-left and 24 units
    // span its width and height.
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    paint24(painter, icon, colour);
    // Restoring here undoes the transform, pen, brush and render hint set for this icon.
    painter.restore();
}

QIcon velkIcon(VelkIcon icon, ColourRole role) {
    // The colour comes from role each time the icon is drawn, so a theme switch recolours it on
    // its next paint.
    return themedIcon([icon](QPainter& p, const QRectF& rect,
                             const QColor& colour) { paintVelkIcon(p, icon, rect, colour); },
                      role);
}

QIcon velkIcon(VelkIcon icon, const QColor& colour) {
    // The colour is captured once, and the theme passed in is ignored.
    return themedIcon([icon, colour](QPainter& p, const QRectF& rect, const HudTheme&) {
        paintVelkIcon(p, icon, rect, colour);
    });
}

}  // namespace tovio
