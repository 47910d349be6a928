#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPalette>
#include <QPixmap>
#include <QWidget>
#include <array>

#include "ui/observable.h"
#include "ui/services.h"

class QPainter;

namespace tovio {

enum class Brightness { dark, light };

// Colours with the same meaning in both themes.
namespace hud {
inline constexpr QRgb kAccent = 0xFF19F5A5;   // unread counts, secret marks, ticks, badges
inline constexpr QRgb kOnBadge = 0xFF04120D;  // text on accent badges
inline constexpr QRgb kError = 0xFFFF4D6D;
inline constexpr QRgb kPin = 0xFFFFC857;   // pin and star marks
inline constexpr QRgb kCyan = 0xFF3DD9FF;  // the logo gradient runs from kAccent to kCyan
}  // namespace hud

// One of the two looks of the app: its colour roles, the palette and the style sheet.
struct HudTheme {
    Brightness brightness = Brightness::dark;
    QColor accent;
    QColor onAccent;
    QColor secondary;
    QColor surface;
    QColor onSurface;
    QColor muted;
    QColor outline;
    QColor surfaceHighest;
    QColor window;
    QColor bar;  // title bar and navigation bar
    QColor inputFill;
    QColor chip;
    QColor snack;
    QColor drawer;

    // Marks and states.
    QColor warning;      // amber: the disappearing-message timer, stars, pins, amber action tiles
    QColor danger;       // errors and destructive actions (red action tiles, "Delete for everyone")
    QColor online;       // the presence dot on avatars and a lively state line
    QColor greyBadge;    // the unread count of a muted chat
    QColor onGreyBadge;  // its digits
    QColor scrim;        // the dim over the window behind sheets and dialogs
    QColor linkHighlight;  // a pressed link in selectable text

    // The conversation.
    QColor ownBubbleFrom;     // own bubbles: the gradient's top left
    QColor ownBubbleTo;       // own bubbles: the gradient's bottom right
    QColor otherBubble;       // others' bubbles
    QColor onOwnBubble;       // text on own bubbles
    QColor onOwnBubbleMuted;  // time and unread ticks on own bubbles
    QColor tickRead;          // read ticks
    QColor quoteFillOwn;      // the quoted message box inside an own bubble
    QColor mediaBackdrop;     // the box of a video or a picture still loading
    QColor dayChip;           // day separators and system lines in the message list
    // Group sender names and quote names: one colour per user name, the same everywhere.
    std::array<QColor, 6> namePalette;

    // The secret-chat key picture.
    std::array<QColor, 4> keyPalette;  // the cells
    QColor keyBackground;              // behind the cells

    QPalette palette;
    QString styleSheet;

    bool dark() const { return brightness == Brightness::dark; }
};

HudTheme buildHudTheme(Brightness brightness);
// The style rules of the contacts, chat info and settings pages (part of the theme's style sheet).
QString peopleStyleSheet(const HudTheme& theme);

// The theme in use, and switching it: the palette and style sheet of the whole application
// change at once, so every open screen restyles.
const HudTheme& currentTheme();
void applyTheme(ThemeMode mode);
// How long the change between dark and light takes on screen.
inline constexpr int kThemeAnimationMs = 200;
// Applies the theme like `applyTheme` and lets every visible window fade from its old look into
// the new one over kThemeAnimationMs (a picture of the old look drawn over the window, more
// transparent each frame). The new theme is in place at once; a window resized meanwhile drops
// its fade. The same brightness again is applied without a fade.
void switchTheme(ThemeMode mode);
// Whether the fade of a switch is still on screen in some window.
bool themeSwitching();
// Emits `changed` after every `applyTheme`: widgets that tint icons with theme colours listen.
Notifier& themeChanges();

// `colour` with its alpha replaced by `opacity` (0..1).
QColor withOpacity(QColor colour, qreal opacity);
// `over` painted at `opacity` on the opaque `under`.
QColor blend(const QColor& under, const QColor& over, qreal opacity);

struct Shadow {
    QColor colour;
    qreal blur = 0;
    qreal spread = 0;
};

// The two-layer glow of panels and a few accent elements.
std::array<Shadow, 2> neonGlow(const QColor& colour, qreal glow);

// The look of a raised block.
struct PanelLook {
    qreal radius = 16;
    QColor fillFrom;  // top left
    QColor fillTo;    // bottom right
    QColor border;
    QList<Shadow> shadows;
};
PanelLook hudPanel(const HudTheme& theme, qreal glow);
inline PanelLook hudPanel(qreal glow) {
    return hudPanel(currentTheme(), glow);
}
// Paints the panel into `rect`; the shadows are drawn around it, so leave room for them.
void paintPanel(QPainter& painter, const QRectF& rect, const PanelLook& look);

// The glowing title of the product name.
struct TextStyle {
    QColor colour;
    qreal pointSize = 0;
    int weight = 400;
    qreal letterSpacing = 0;
    Shadow shadow;
    QFont font() const;
};
TextStyle glowText();

// The grid background as one still picture.
QImage renderHudBackground(QSize size, const HudTheme& theme, qreal devicePixelRatio = 1);

// Draws the grid background behind its child. The picture is painted once and only painted
// again when the size or one of the colours it uses changes.
class HudBackground : public QWidget {
    Q_OBJECT

  public:
    explicit HudBackground(QWidget* child = nullptr, QWidget* parent = nullptr);
    void setChild(QWidget* child);
    int renders() const { return renders_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Key {
        QSize size;
        qreal ratio = 0;
        QRgb accent = 0;
        QRgb secondary = 0;
        QRgb window = 0;
        Brightness brightness = Brightness::dark;
        bool operator==(const Key&) const = default;
    };
    Key key_;
    QPixmap picture_;
    int renders_ = 0;
};

// A block drawn with the panel look; its content goes into its layout.
class HudPanel : public QWidget {
    Q_OBJECT

  public:
    explicit HudPanel(qreal glow, QWidget* parent = nullptr);
    // Room around the panel for its glow.
    static constexpr int kGlowMargin = 20;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    qreal glow_;
};

// A label in the glowing title style.
class GlowLabel : public QWidget {
    Q_OBJECT

  public:
    explicit GlowLabel(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
};

}  // namespace tovio
