/*
 * Draws the call controls. paintCallIcon maps each CallIcon onto a chat icon picture, adding a
 * diagonal slash or a rotation for the off and hang-up states. CallRoundButton paints a filled
 * circle holding that icon, with its text label below. Each setter stores its value and repaints;
 * setLabel also asks for a new layout, because the size hint depends on the label's width.
 */
#include "widgets/call_round_button.h"

#include <QPainter>
#include <algorithm>

#include "ui/metrics.h"
#include "widgets/chat_icons.h"

namespace tovio {

namespace {

// The icon takes this share of the circle's diameter.
constexpr qreal kIconShare = 0.45;

QFont labelFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(metrics::kCallLabelPx);
    return font;
}

}  // namespace

void paintCallIcon(QPainter& p, CallIcon icon, const QRectF& rect, const QColor& colour) {
    const auto slash = [&] {
        // A stroke from top left to bottom right, parted from the icon by a gap.
        const qreal s = rect.width() / 24;
        p.save();
        // With s as one unit of the 24-unit icon grid, the slash runs from (3, 3) to (21, 21) with
        // a two-unit pen, whatever the size.
        p.setPen(QPen(colour, 2 * s, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(rect.topLeft() + QPointF(3 * s, 3 * s),
                   rect.topLeft() + QPointF(21 * s, 21 * s));
        p.restore();
    };
    switch (icon) {
        case CallIcon::hangUp: {
            // The handset turned down, as laid back on its hook.
            p.save();
            // Rotating about the rect's centre takes a move there, the turn and a move back, so
            // the handset stays inside rect.
            p.translate(rect.center());
            p.rotate(135);
            p.translate(-rect.center());
            paintChatIcon(p, ChatIcon::voiceCall, rect, colour);
            p.restore();
            return;
        }
        case CallIcon::phone:
            paintChatIcon(p, ChatIcon::voiceCall, rect, colour);
            return;
        case CallIcon::videoCamera:
        case CallIcon::camera:
            paintChatIcon(p, ChatIcon::videoCall, rect, colour);
            return;
        case CallIcon::cameraOff:
            paintChatIcon(p, ChatIcon::videoCall, rect, colour);
            slash();
            return;
        case CallIcon::mic:
            paintChatIcon(p, ChatIcon::mic, rect, colour);
            return;
        case CallIcon::micOff:
            paintChatIcon(p, ChatIcon::mic, rect, colour);
            slash();
            return;
    }
}

CallRoundButton::CallRoundButton(int diameter, QWidget* parent)
    : QAbstractButton(parent), diameter_(diameter) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void CallRoundButton::setIcon(CallIcon icon) {
    icon_ = icon;
    update();
}

void CallRoundButton::setFill(std::optional<ColourRole> fill) {
    fill_ = fill;
    update();
}

void CallRoundButton::setOn(bool on) {
    on_ = on;
    update();
}

void CallRoundButton::setLabel(const QString& label) {
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

QSize CallRoundButton::sizeHint() const {
    const QFontMetrics fm(labelFont(font()));
    // The width is the diameter or the label's advance plus 4, whichever is larger: a 64-pixel
    // circle with a 70-pixel label gives 74.
    const int width = std::max(diameter_, fm.horizontalAdvance(text()) + 4);
    return {width, diameter_ + metrics::kCallLabelGap + fm.height()};
}

void CallRoundButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const HudTheme& theme = currentTheme();
    // The circle sits at the top and is centred across the width, which a long label can make
    // wider than the diameter.
    const QRectF circle((width() - diameter_) / 2.0, 0, diameter_, diameter_);
    // A fixed fill names a colour member of the theme and takes precedence over the on and off
    // colours.
    QColor fill = fill_ ? theme.*(*fill_) : (on_ ? theme.callButtonOn : theme.callButtonOff);
    if (isDown()) {
        fill = fill.darker(120);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme.secondary, 2));
        p.drawEllipse(circle.adjusted(-3, -3, 3, 3));
    }
    const qreal side = diameter_ * kIconShare;
    const QRectF iconRect(circle.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const bool dark = on_ && !fill_;
    paintCallIcon(p, icon_, iconRect, dark ? theme.onCallButtonOn : theme.onCall);

    p.setFont(labelFont(font()));
    p.setPen(theme.onCall);
    // The label fills the space below the circle and the gap, drawn in the smaller label font.
    p.drawText(QRectF(0, diameter_ + metrics::kCallLabelGap, width(),
                      height() - diameter_ - metrics::kCallLabelGap),
               Qt::AlignHCenter | Qt::AlignTop, text());
}

}  // namespace tovio
