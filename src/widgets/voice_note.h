#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace tovio {

// What a voice note's player shows inside its bubble: the button, the slider and the time.
struct VoicePlay {
    enum class Stage { idle, loading, playing, paused, failed };
    Stage stage = Stage::idle;
    qint64 position = 0;  // whole seconds played
    qint64 total = 0;     // whole seconds: the player's length, or the message's until it knows

    bool operator==(const VoicePlay&) const = default;

    // The time under the slider: the length while not playing at the start, else the position.
    qint64 shownSeconds() const;
    // Where the slider's thumb sits, 0 … 1.
    qreal fraction() const;
};

// Paints and hit-tests the voice-note row inside `rect` (a bubble's media box).
struct VoiceNoteLook {
    static constexpr qreal kButton = 36;
    static constexpr qreal kTime = 40;
    static constexpr qreal kMic = 16;

    // The button (-1), a point on the slider (0 … 1000), or nothing (-2).
    static int hitAt(const QRectF& rect, QPointF point);
    static void paint(QPainter& painter, const QRectF& rect, const VoicePlay& play,
                      const QColor& controls, const QColor& text, const QFont& font);
};

// The slider value a press at `at` (0 … 1000 along the slider) seeks to, in whole seconds
// rounded to the nearest (halves up).
qint64 voiceSeekSeconds(int at, qint64 total);

}  // namespace tovio
