/*
 * Draws the chat icons as vector paths on a 24 × 24 grid and caches them as pixmaps. paintChatIcon
 * scales the grid into any rectangle and hands the painter to strokeIcon, which picks the shapes
 * for each icon. chatIconPixmap renders an icon once per key into a static cache. The makeChatIcon
 * forms wrap either the painting code or cached pixmaps into a QIcon. Outlines use a round
 * two-unit pen; filled icons switch the pen off and use the colour as the brush.
 */
#include "widgets/chat_icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/themed_icon.h"

namespace tovio {

namespace {

// Every icon is drawn on a 24 × 24 grid and scaled into its rectangle.
void strokeIcon(QPainter& p, ChatIcon icon, const QColor& c) {
    // The pen is two grid units wide, so the stroke grows with the icon: at 48 pixels it is 4
    // pixels.
    QPen pen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (icon) {
        case ChatIcon::play:
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            path.moveTo(8, 5);
            path.lineTo(19, 12);
            path.lineTo(8, 19);
            path.closeSubpath();
            p.drawPath(path);
            return;
        case ChatIcon::download:
            p.drawLine(QPointF(12, 4), QPointF(12, 15));
            p.drawPolyline(QPolygonF({{7, 10}, {12, 15}, {17, 10}}));
            p.drawLine(QPointF(5, 20), QPointF(19, 20));
            return;
        case ChatIcon::document:
            path.moveTo(6, 3);
            path.lineTo(14, 3);
            path.lineTo(19, 8);
            path.lineTo(19, 21);
            path.lineTo(6, 21);
            path.closeSubpath();
            p.drawPath(path);
            p.drawPolyline(QPolygonF({{14, 3}, {14, 8}, {19, 8}}));
            p.drawLine(QPointF(9, 13), QPointF(16, 13));
            p.drawLine(QPointF(9, 17), QPointF(16, 17));
            return;
        case ChatIcon::forward:
            p.drawPolyline(QPolygonF({{14, 5}, {20, 11}, {14, 17}}));
            path.moveTo(20, 11);
            path.lineTo(10, 11);
            // The arrow's tail bends down to (4, 19); reply below draws the same shape mirrored
            // about x = 12.
            path.quadTo(4, 11, 4, 19);
            p.drawPath(path);
            return;
        case ChatIcon::reply:
            p.drawPolyline(QPolygonF({{10, 5}, {4, 11}, {10, 17}}));
            path.moveTo(4, 11);
            path.lineTo(14, 11);
            path.quadTo(20, 11, 20, 19);
            p.drawPath(path);
            return;
        case ChatIcon::star: {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            QPolygonF star;
            for (int i = 0; i < 10; ++i) {
                // Even points lie on the outer radius 9.5 and odd ones on 4.2, 36 degrees apart
                // starting straight up, so five tips alternate with five inner corners.
                const double r = i % 2 ? 4.2 : 9.5;
                const double a = -M_PI / 2 + i * M_PI / 5;
                star << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
            }
            p.drawPolygon(star);
            return;
        }
        case ChatIcon::clock:
        case ChatIcon::timer:
            // The timer's face sits one unit lower to leave room for the bar drawn above it at y =
            // 2.5.
            p.drawEllipse(QPointF(12, icon == ChatIcon::timer ? 13 : 12), 8.5, 8.5);
            p.drawPolyline(QPolygonF({{12, 7.5}, {12, 12.5}, {15.5, 14.5}}));
            if (icon == ChatIcon::timer) {
                p.drawLine(QPointF(10, 2.5), QPointF(14, 2.5));
            }
            return;
        case ChatIcon::blocked:
            p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            return;
        case ChatIcon::lock:
        case ChatIcon::unlock:
            p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
            path.moveTo(8, 11);
            path.lineTo(8, 8);
            // A half circle of radius 4 around (12, 7), running from the left over the top to (16,
            // 7). The lock then closes the shackle down to the body; the unlock leaves its right
            // side open.
            path.arcTo(QRectF(8, 3, 8, 8), 180, -180);
            if (icon == ChatIcon::lock) {
                path.lineTo(16, 11);
            }
            p.drawPath(path);
            return;
        case ChatIcon::videoCall:
            p.drawRoundedRect(QRectF(3, 7, 12, 10), 2, 2);
            // A wedge that widens from the body's right side at x = 15 to the full 7 to 17 span at
            // x = 21.
            p.drawPolygon(QPolygonF({{15, 11}, {21, 7}, {21, 17}, {15, 13}}));
            return;
        case ChatIcon::voiceCall:
            // The outline ends back at its start, (6, 3.5), so it needs no closeSubpath.
            path.moveTo(6, 3.5);
            path.lineTo(9.5, 3.5);
            path.lineTo(11, 8);
            path.lineTo(8.5, 9.5);
            path.quadTo(10, 13.5, 14.5, 15.5);
            path.lineTo(16, 13);
            path.lineTo(20.5, 14.5);
            path.lineTo(20.5, 18);
            path.quadTo(20, 20.5, 17.5, 20.5);
            path.quadTo(4, 19, 3.5, 6);
            path.quadTo(3.5, 3.5, 6, 3.5);
            p.drawPath(path);
            return;
        case ChatIcon::attach:
            // An open path: both loops are one stroke, ending at (12.5, 19.5) without closing.
            path.moveTo(16.5, 7);
            path.lineTo(8.5, 15);
            path.quadTo(7, 17, 9, 18.5);
            path.quadTo(10.5, 19.5, 12, 18);
            path.lineTo(19, 11);
            path.quadTo(22, 7, 18.5, 4.5);
            path.quadTo(15.5, 2.5, 13, 5);
            path.lineTo(5.5, 12.5);
            path.quadTo(1.5, 17, 5.5, 20.5);
            path.quadTo(9, 23, 12.5, 19.5);
            p.drawPath(path);
            return;
        case ChatIcon::send:
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            // The filled arrow has a notch: the path comes back in to (15, 12) between the two
            // tails.
            path.moveTo(3, 20);
            path.lineTo(21, 12);
            path.lineTo(3, 4);
            path.lineTo(3, 10);
            path.lineTo(15, 12);
            path.lineTo(3, 14);
            path.closeSubpath();
            p.drawPath(path);
            return;
        case ChatIcon::mic:
            p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
            path.moveTo(5.5, 11);
            path.quadTo(6, 17.5, 12, 17.5);
            path.quadTo(18, 17.5, 18.5, 11);
            p.drawPath(path);
            p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
            return;
        case ChatIcon::more:
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            for (double y : {5.0, 12.0, 19.0}) {
                p.drawEllipse(QPointF(12, y), 1.9, 1.9);
            }
            return;
        case ChatIcon::close:
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            return;
        case ChatIcon::picture:
            p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
            p.drawPolyline(QPolygonF({{3, 17}, {9, 11}, {13, 15}, {16, 12}, {21, 17}}));
            p.drawEllipse(QPointF(16, 9), 1.5, 1.5);
            return;
        case ChatIcon::brokenImage:
            p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
            p.drawPolyline(QPolygonF({{3, 14}, {8, 10}, {11, 13}, {14, 9}, {21, 14}}));
            p.drawLine(QPointF(5, 20), QPointF(19, 4));
            return;
        case ChatIcon::bin:
            p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
            p.drawPolyline(QPolygonF({{9, 6.5}, {9, 3.5}, {15, 3.5}, {15, 6.5}}));
            p.drawPolygon(QPolygonF({{6, 6.5}, {7.5, 20.5}, {16.5, 20.5}, {18, 6.5}}));
            return;
    }
}

}  // namespace

void paintChatIcon(QPainter& p, ChatIcon icon, const QRectF& rect, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    // Separate x and y factors stretch the grid into a rect that is not square. save and restore
    // keep the transform and the render hint from reaching the caller.
    p.scale(rect.width() / 24.0, rect.height() / 24.0);
    strokeIcon(p, icon, colour);
    p.restore();
}

const QPixmap& chatIconPixmap(ChatIcon icon, int size, QColor colour, qreal ratio) {
    // Integer keys: painting a list must not allocate.
    static QHash<quint64, QPixmap> cache;
    // Each field has its own bit range: the icon from bit 56, the size in 16 bits from bit 40, the
    // ratio times four in 8 bits from bit 32, and the 32-bit ARGB colour below. A ratio of 2
    // stores 8; a ratio of 1.5 stores 6.
    const quint64 key = (quint64(icon) << 56) ^ (quint64(size & 0xFFFF) << 40) ^
                        (quint64(qRound(ratio * 4) & 0xFF) << 32) ^ colour.rgba();
    auto it = cache.find(key);
    if (it == cache.end()) {
        // The pixmap has size × ratio device pixels but reports a logical size of size, so
        // painting QRectF(0, 0, size, size) fills it.
        QPixmap picture(QSize(size, size) * ratio);
        picture.setDevicePixelRatio(ratio);
        // A new pixmap's contents are undefined, so it is cleared before the icon is drawn.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paintChatIcon(painter, icon, QRectF(0, 0, size, size), colour);
        painter.end();
        it = cache.insert(key, picture);
    }
    return *it;
}

const QPixmap& chatIconPixmap(ChatIcon icon, int size, ColourRole role, qreal ratio) {
    // The colour is read from the theme on each call, so after a theme switch the key differs and
    // a new pixmap is made.
    return chatIconPixmap(icon, size, themeColour(role), ratio);
}

QIcon makeChatIcon(ChatIcon icon, ColourRole role) {
    return themedIcon([icon](QPainter& p, const QRectF& rect,
                             const QColor& colour) { paintChatIcon(p, icon, rect, colour); },
                      role);
}

QIcon makeChatIcon(ChatIcon icon, const QColor& colour, int size) {
    QIcon result;
    // A 1× and a 2× pixmap, so QIcon can choose between them by the screen's pixel ratio.
    result.addPixmap(chatIconPixmap(icon, size, colour, 1));
    result.addPixmap(chatIconPixmap(icon, size, colour, 2));
    return result;
}

}  // namespace tovio
