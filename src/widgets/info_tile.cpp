/*
 * Implements a clickable tile that paints an optional icon, an elided title, a word-wrapped
 * subtitle and an optional switch, sized from the layout metrics and coloured from the current
 * theme at paint time. The setters only store state and call update(), adding updateGeometry()
 * when the text height can change, so the layout asks heightForWidth again. textWidth is the
 * shared measure: heightForWidth and paintEvent both wrap the subtitle at it, so the height
 * reserved and the text drawn agree. A switch tile emits flipped with the opposite of on_ on a
 * click and leaves on_ alone until setOn is called.
 */
#include "widgets/info_tile.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/metrics.h"
#include "ui/theme.h"

namespace tovio {

using namespace metrics;

InfoTile::InfoTile(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Height-for-width lets a layout give the tile more height when a narrow width wraps the
    // subtitle onto more lines.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The click only reports the wanted state; on_ changes only through setOn, so a refused change
    // leaves the switch where it was.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (switch_) {
            emit flipped(!on_);
        }
    });
}

void InfoTile::setTitle(const QString& title) {
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

void InfoTile::setSubtitle(const QString& subtitle) {
    subtitle_ = subtitle;
    setAccessibleDescription(subtitle);
    // A new subtitle can wrap to a different number of lines, so the layout must ask
    // heightForWidth again.
    updateGeometry();
    update();
}

// Both overloads fill the same variant, so setting one kind of icon replaces the other.
void InfoTile::setIcon(Icon icon) {
    icon_ = icon;
    update();
}

void InfoTile::setIcon(ChatIcon icon) {
    icon_ = icon;
    update();
}

void InfoTile::setTone(Tone tone) {
    tone_ = tone;
    update();
}

void InfoTile::setInfoOnly(bool infoOnly) {
    infoOnly_ = infoOnly;
    setFocusPolicy(infoOnly ? Qt::NoFocus : Qt::StrongFocus);
    setCursor(infoOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Disabling the button also stops clicked from firing, and paintEvent checks infoOnly_ to skip
    // the hover fill.
    setEnabled(!infoOnly);
    update();
}

void InfoTile::setOn(bool on) {
    // Any call, even setOn(false), turns the tile into a switch tile; nothing here sets switch_
    // back to false.
    switch_ = true;
    on_ = on;
    setAccessibleDescription(subtitle_);
    update();
}

// Subtracts the padding on both sides, the icon column when an icon is set and the switch column
// on a switch tile; with a pad of 16, an icon of 24 and a switch of 44, a 320 wide tile leaves 320
// − 32 − 40 − 60 = 188.
int InfoTile::textWidth(int width) const {
    int w = width - 2 * kTilePad;
    if (!std::holds_alternative<std::monostate>(icon_)) {
        w -= kTileIcon + kTilePad;
    }
    if (switch_) {
        w -= kSwitchWidth + kTilePad;
    }
    // The floor of 40 keeps the wrap width from reaching zero or going negative on very narrow
    // tiles.
    return std::max(40, w);
}

int InfoTile::heightForWidth(int width) const {
    const QFontMetrics title(font());
    int height = title.height();
    if (!subtitle_.isEmpty()) {
        QFont small = font();
        // The subtitle font is 0.88 of the title's point size; paintEvent uses the same factor, so
        // the measured and drawn heights match.
        small.setPointSizeF(font().pointSizeF() * 0.88);
        const QFontMetrics metrics(small);
        // The 10000 tall box leaves the height unbounded, so boundingRect returns the full wrapped
        // height; the 2 is the title-to-subtitle gap, as in paintEvent.
        height +=
            2 +
            metrics.boundingRect(QRect(0, 0, textWidth(width), 10000), Qt::TextWordWrap, subtitle_)
                .height();
    }
    // The 24 adds vertical padding around the text block, and kTileHeight is the floor.
    return std::max(kTileHeight, height + 24);
}

QSize InfoTile::sizeHint() const {
    // Before layout, width() can be small or zero, so the hint assumes at least 320 wide.
    const int width = std::max(this->width(), 320);
    return QSize(width, heightForWidth(width));
}

QSize InfoTile::minimumSizeHint() const {
    return QSize(120, kTileHeight);
}

// Reads the theme on each call, so a theme change shows on the next paint; plain falls through to
// the theme's text colour.
QColor InfoTile::toneColour() const {
    const auto& theme = currentTheme();
    switch (tone_) {
        case Tone::accent:
            return theme.accent;
        case Tone::danger:
            return theme.danger;
        case Tone::warning:
            return theme.warning;
        case Tone::plain:
            break;
    }
    return theme.onSurface;
}

// The hover fill depends on underMouse, so entering and leaving must repaint.
void InfoTile::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    update();
}

void InfoTile::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}

void InfoTile::paintEvent(QPaintEvent*) {
    const auto& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The fill shows while hovered, focused or pressed, stronger (0.16) while pressed, and is
    // inset 2 and 1 pixels from the edges.
    if (!infoOnly_ && (underMouse() || hasFocus() || isDown())) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), kRadiusField, kRadiusField);
        p.fillPath(path, withOpacity(theme.accent, isDown() ? 0.16 : 0.10));
    }
    const QColor colour = toneColour();
    int x = kTilePad;
    // The icon is centred vertically; x moves past it only when an icon is drawn, so otherwise the
    // text starts at the padding.
    const QRectF iconRect(x, (height() - kTileIcon) / 2.0, kTileIcon, kTileIcon);
    if (const auto* icon = std::get_if<Icon>(&icon_)) {
        paintIcon(p, *icon, iconRect, tone_ == Tone::plain ? theme.muted : colour);
        x += kTileIcon + kTilePad;
    } else if (const auto* chatIcon = std::get_if<ChatIcon>(&icon_)) {
        paintChatIcon(p, *chatIcon, iconRect, tone_ == Tone::plain ? theme.muted : colour);
        x += kTileIcon + kTilePad;
    }
    const int textW = textWidth(width());
    const QFontMetrics titleMetrics(font());
    int textHeight = titleMetrics.height();
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.88);
    QRect subtitleRect;
    if (!subtitle_.isEmpty()) {
        subtitleRect = QFontMetrics(small).boundingRect(QRect(0, 0, textW, 10000), Qt::TextWordWrap,
                                                        subtitle_);
        textHeight += 2 + subtitleRect.height();
    }
    // Title and subtitle are centred as one block: a 64 tall tile with a 20 pixel title and no
    // subtitle gets y = (64 − 20) / 2 = 22.
    int y = (height() - textHeight) / 2;
    p.setPen(colour);
    p.setFont(font());
    p.drawText(QRect(x, y, textW, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(text(), Qt::ElideRight, textW));
    if (!subtitle_.isEmpty()) {
        y += titleMetrics.height() + 2;
        p.setPen(theme.muted);
        p.setFont(small);
        p.drawText(QRect(x, y, textW, subtitleRect.height()), Qt::TextWordWrap, subtitle_);
    }
    if (switch_) {
        const QRectF track(width() - kTilePad - kSwitchWidth, (height() - kSwitchHeight) / 2.0,
                           kSwitchWidth, kSwitchHeight);
        // Off draws a muted outline on a clear track, on a filled accent track; the 0.75 inset
        // keeps the 1.5 wide outline inside the track.
        p.setPen(on_ ? Qt::NoPen : QPen(theme.muted, 1.5));
        p.setBrush(on_ ? theme.accent : Qt::transparent);
        p.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), kSwitchHeight / 2.0,
                          kSwitchHeight / 2.0);
        // The knob sits 4 pixels in from the track on every side, so its diameter is the track
        // height minus 8; it rests at the right end when on.
        const qreal knob = kSwitchHeight - 8;
        const qreal knobX = on_ ? track.right() - 4 - knob : track.left() + 4;
        p.setPen(Qt::NoPen);
        p.setBrush(on_ ? theme.onAccent : theme.muted);
        p.drawEllipse(QRectF(knobX, track.top() + 4, knob, knob));
    }
}

}  // namespace tovio
