/*
 * Lays out, paints and hit-tests a voice note's row inside a bubble's box: a round button at the
 * left, a slider track, the time text and a mic icon at the right edge. `buttonRect` and
 * `trackRect` give the same geometry to both `paint` and `hitAt`, so a press lands on what was
 * drawn. `VoicePlay` decides the button's mark, the thumb's place and the time text.
 * `voiceSeekSeconds` turns a slider value from `hitAt` into seconds.
 */
#include "widgets/voice_note.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/theme.h"
#include "utils/chat_format.h"
#include "widgets/chat_icons.h"

namespace tovio {

namespace {

// A kButton-sized square on the left edge, centred vertically in the row.
QRectF buttonRect(const QRectF& r) {
    return QRectF(r.left(), r.center().y() - VoiceNoteLook::kButton / 2, VoiceNoteLook::kButton,
                  VoiceNoteLook::kButton);
}

// The track starts 10 px after the button and ends before the time column, the mic icon and an 8
// px gap. Its width is at least 1, so `hitAt` never divides by zero. Example: rect 0 … 300 gives
// left 46, right 300 − 40 − 16 − 8 = 236, width 190.
QRectF trackRect(const QRectF& r) {
    const qreal left = r.left() + VoiceNoteLook::kButton + 10;
    const qreal right = r.right() - VoiceNoteLook::kTime - VoiceNoteLook::kMic - 8;
    return QRectF(left, r.center().y() - 8, std::max<qreal>(right - left, 1), 16);
}

}  // namespace

qint64 VoicePlay::shownSeconds() const {
    // position is whole seconds, so "< 1" means the start. A paused note at 0 shows its length,
    // and a playing one shows 0.
    return stage != Stage::playing && position < 1 ? total : position;
}

qreal VoicePlay::fraction() const {
    // A total under 1 gives 0 instead of dividing by it. The clamp keeps the thumb at the end when
    // position runs past total.
    return total >= 1 ? std::clamp(qreal(position) / qreal(total), qreal(0), qreal(1)) : 0;
}

int VoiceNoteLook::hitAt(const QRectF& rect, QPointF point) {
    // The button is tested first and its area grows by 4 px on each side, so a press on both the
    // button and the track's margin goes to the button.
    if (buttonRect(rect).adjusted(-4, -4, 4, 4).contains(point)) {
        return -1;
    }
    const QRectF track = trackRect(rect);
    // The slider's hit area is 4 px wider and 6 px taller on each side than the track. A press in
    // that margin clamps to 0 or 1000. Example: track left 46, width 190, x 141 gives 95 / 190 =
    // 0.5, which returns 500.
    if (track.adjusted(-4, -6, 4, 6).contains(point)) {
        const qreal at = (point.x() - track.left()) / track.width();
        return int(std::lround(std::clamp(at, qreal(0), qreal(1)) * 1000));
    }
    return -2;
}

qint64 voiceSeekSeconds(int at, qint64 total) {
    // Example: at 500, total 7 gives 3.5 + 0.5, and the floor is 4. Out-of-range values are
    // clamped to 0 … 1000 first.
    return qint64(std::floor(std::clamp(at, 0, 1000) * total / 1000.0 + 0.5));
}

void VoiceNoteLook::paint(QPainter& p, const QRectF& rect, const VoicePlay& play,
                          const QColor& controls, const QColor& text, const QFont& font) {
    // save/restore leave the caller's pen, brush, font and hints as they were.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF button = buttonRect(rect);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(controls, 0.22));
    p.drawEllipse(button);
    const QRectF mark = button.adjusted(8, 8, -8, -8);
    switch (play.stage) {
        case VoicePlay::Stage::loading: {
            QPen pen(controls, 2.2);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Qt angles are in sixteenths of a degree. The arc starts at 12 o'clock and runs 270°
            // clockwise, because the span is negative.
            p.drawArc(mark.adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
            break;
        }
        case VoicePlay::Stage::failed:
            paintChatIcon(p, ChatIcon::blocked, mark, controls);
            break;
        case VoicePlay::Stage::playing: {
            p.setBrush(controls);
            // The pause mark is two bars, each 22 % of the mark's width. Each bar is inset 20 %
            // from its side and 2 px from top and bottom.
            const qreal bar = mark.width() * 0.22;
            p.drawRoundedRect(
                QRectF(mark.left() + mark.width() * 0.2, mark.top() + 2, bar, mark.height() - 4), 1,
                1);
            p.drawRoundedRect(QRectF(mark.right() - mark.width() * 0.2 - bar, mark.top() + 2, bar,
                                     mark.height() - 4),
                              1, 1);
            break;
        }
        default:
            // Idle and paused both show the play mark.
            paintChatIcon(p, ChatIcon::play, mark, controls);
            break;
    }
    const QRectF track = trackRect(rect);
    const qreal y = track.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(controls, 0.3));
    // The whole track is drawn first at 30 % opacity, then the played part in full colour over it.
    // The thumb of radius 5 sits at x.
    p.drawRoundedRect(QRectF(track.left(), y - 1.5, track.width(), 3), 1.5, 1.5);
    const qreal x = track.left() + track.width() * play.fraction();
    p.setBrush(controls);
    p.drawRoundedRect(QRectF(track.left(), y - 1.5, x - track.left(), 3), 1.5, 1.5);
    p.drawEllipse(QPointF(x, y), 5, 5);
    p.setFont(font);
    p.setPen(text);
    // The time sits in the kTime column 4 px right of the track and is right-aligned.
    p.drawText(QRectF(track.right() + 4, rect.top(), kTime, rect.height()),
               Qt::AlignRight | Qt::AlignVCenter, mmss(play.shownSeconds()));
    paintChatIcon(p, ChatIcon::mic,
                  QRectF(rect.right() - kMic, rect.center().y() - kMic / 2, kMic, kMic), text);
    p.restore();
}

}  // namespace tovio
