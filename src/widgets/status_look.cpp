/*
 * Holds the drawing for the status pages: it parses a status colour text, paints three line icons
 * on a 24-unit grid, and draws the avatar ring and the viewer's segmented progress bar.
 * makeStatusIcon wraps the icon painter in themedIcon, which supplies the painter, rectangle and
 * colour each time the icon is drawn. The ring and segment painters read the current theme on
 * every call, so their next paint after a theme switch uses the new colours. Each painter saves
 * and restores the painter, so the caller's pen, brush and transform come back unchanged.
 */
#include "widgets/status_look.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/metrics.h"
#include "ui/themed_icon.h"

namespace tovio {

QColor hexColour(const QString& text) {
    QString digits = text;
    if (digits.startsWith(QLatin1Char('#'))) {
        digits.remove(0, 1);
    }
    bool ok = false;
    // An empty text, or one with a leading sign, counts as unreadable just like a failed parse,
    // even where the parse itself reports success.
    qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok || digits.isEmpty() || digits.startsWith(QLatin1Char('+')) ||
        digits.startsWith(QLatin1Char('-'))) {
        // The fallback parses the default constant without its first character, the '#', as
        // hexadecimal.
        value = QString::fromLatin1(kDefaultStatusColour + 1).toULongLong(nullptr, 16);
    }
    // Only the low 24 bits are kept, and alpha is forced to 0xFF. For example, "#12345678" gives
    // 0x345678: red 0x34, green 0x56, blue 0x78, fully opaque.
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | (value & 0xFFFFFFu)));
}

void paintStatusIcon(QPainter& p, StatusIcon icon, const QRectF& rect, const QColor& c) {
    // Drawn on a 24 × 24 grid, scaled into `rect`.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    // The transform maps the 24 × 24 grid onto rect, so the pen width of 2 scales with it: in a 48
    // × 48 rect the lines are 4 pixels wide. A non-square rect stretches the icon.
    p.scale(rect.width() / 24.0, rect.height() / 24.0);
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
        case StatusIcon::plus:
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        // The outline is closed back at its start point (12, 3). The pen is then switched off and
        // the brush set, so the four dots are filled with no outline.
        case StatusIcon::palette: {
            QPainterPath path;
            path.moveTo(12, 3);
            path.cubicTo(6.5, 3, 3, 7, 3, 12);
            path.cubicTo(3, 17, 7, 21, 12, 21);
            path.cubicTo(13.5, 21, 14, 20, 13.5, 18.8);
            path.cubicTo(12.8, 17.2, 13.8, 16, 15.5, 16);
            path.lineTo(17, 16);
            path.cubicTo(19.5, 16, 21, 14.5, 21, 12);
            path.cubicTo(21, 7, 17, 3, 12, 3);
            p.drawPath(path);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            for (const QPointF& dot :
                 {QPointF(7.5, 11.5), QPointF(10, 7.5), QPointF(14.5, 7.5), QPointF(17, 11)}) {
                p.drawEllipse(dot, 1.5, 1.5);
            }
            break;
        }
        // A rounded body, with a trapezoid lens to its right that starts at the body's right edge
        // (x 15.5).
        case StatusIcon::videoCamera:
            p.drawRoundedRect(QRectF(3, 6.5, 12.5, 11), 2, 2);
            p.drawPolygon(QPolygonF({{15.5, 10.5}, {21, 7.5}, {21, 16.5}, {15.5, 13.5}}));
            break;
    }
    p.restore();
}

QIcon makeStatusIcon(StatusIcon icon, ColourRole role) {
    // The lambda captures only the icon; themedIcon passes in the painter, the rect and the colour
    // of role each time it draws.
    return themedIcon([icon](QPainter& p, const QRectF& rect,
                             const QColor& colour) { paintStatusIcon(p, icon, rect, colour); },
                      role);
}

QRectF paintStatusRing(QPainter& p, const QRectF& rect, bool unseen) {
    const HudTheme& theme = currentTheme();
    const qreal ring = metrics::kStatusRing;
    // The pen is centred on the ellipse's outline, so the ellipse is inset by half the ring width
    // to keep the whole stroke inside rect.
    const QRectF line = rect.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // For unseen updates, a wider translucent accent stroke goes down first as a glow. The
    // gradient ring is then drawn over it by the shared drawEllipse below.
    if (unseen) {
        p.setPen(QPen(withOpacity(theme.accent, 0.22), ring + 4));
        p.drawEllipse(line);
        // The sweep starts at 90° and returns to the accent at position 1, so its two ends meet in
        // the same colour.
        QConicalGradient sweep(rect.center(), 90);
        sweep.setColorAt(0, theme.accent);
        sweep.setColorAt(0.5, theme.secondary);
        sweep.setColorAt(1, theme.accent);
        p.setPen(QPen(QBrush(sweep), ring));
    } else {
        p.setPen(QPen(theme.statusRingSeen, ring));
    }
    p.drawEllipse(line);
    p.restore();
    // The returned rectangle is inset by the full ring width plus the gap. For example, were the
    // ring 3 and the gap 2, a 60 × 60 rect would leave 50 × 50 for the picture.
    const qreal inset = ring + metrics::kStatusRingGap;
    return rect.adjusted(inset, inset, -inset, -inset);
}

void paintStatusSegments(QPainter& p, const QRectF& rect, int count, int current, qreal progress) {
    // A count of zero or less draws nothing, which also keeps the width division below from
    // dividing by zero.
    if (count <= 0) {
        return;
    }
    const HudTheme& theme = currentTheme();
    const qreal gap = metrics::kStatusSegmentGap;
    // After the count - 1 gaps, the rest of the width is shared equally, never below 1. For
    // example, a width of 100 with 4 segments and a gap of 4 gives (100 - 12) / 4 = 22.
    const qreal width = std::max<qreal>(1, (rect.width() - gap * (count - 1)) / count);
    const qreal radius = rect.height() / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const QRectF segment(rect.left() + i * (width + gap), rect.top(), width, rect.height());
        p.setBrush(theme.statusTrack);
        p.drawRoundedRect(segment, radius, radius);
        // With current 2 and progress 0.5, segments 0 and 1 are full, segment 2 is half full and
        // the rest are empty. A current past the last index fills every segment, and a negative
        // one fills none.
        const qreal filled = i < current ? 1.0 : i == current ? std::clamp(progress, 0.0, 1.0) : 0;
        if (filled > 0) {
            p.setBrush(theme.onStatus);
            // The fill starts at the segment's left edge and uses the same radius as the track
            // under it.
            p.drawRoundedRect(QRectF(segment.topLeft(), QSizeF(width * filled, rect.height())),
                              radius, radius);
        }
    }
    p.restore();
}

}  // namespace tovio
