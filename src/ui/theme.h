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

// One of the two looks of the app: its colour roles, the palette and the style sheet. Every colour
// the app shows is one of these roles, defined once in buildHudTheme.
//
// Following a theme switch (applyTheme replaces this theme, re-applies the application palette and
// style sheet, repolishes and repaints every widget):
// - Plain widgets get their look from the style sheet: set a "kind" or "role" property that the
//   style sheet of styleSheetOf (theme.cpp) styles; never a style sheet or palette of their own.
//   A property that changes later (a state line turning "lively") goes through setStyleProperty.
// - Painted widgets and delegates read `currentTheme()` in their paint code, never in a
//   constructor or a static; a cache of pens or pictures keys on `themeGeneration()`.
// - Icons take a role, not a colour: `makeIcon(Icon::back, &HudTheme::onSurface)` and
//   `makeChatIcon(ChatIcon::close, &HudTheme::muted)` (widgets/) give a QIcon whose pictures
//   are drawn when it is shown, in the role's colour of that moment (see ui/themed_icon.h);
//   set it on buttons, actions and menus as it is. Where a QLabel would show a pixmap, use
//   IconLabel (ui/icon_label.h), which paints such an icon.
struct HudTheme {
    Brightness brightness = Brightness::dark;
    // The page.
    QColor accent;     // filled buttons, focus frames, checked tabs, the spinner, selected text
    QColor onAccent;   // text and icons on accent fills (the floating button's icon)
    QColor secondary;  // cyan: links, button focus frames, the logo gradient's and avatar
                       // rings' other end, the background's second glow
    QColor surface;    // panels, cards, sheets, dialogs and menus
    QColor onSurface;  // body text and the icons of bars
    QColor muted;      // secondary text, placeholder text, idle icons and tabs
    QColor outline;    // field borders, dividers, scroll bar handles
    QColor surfaceHighest;  // tool tips and the palette's alternate rows
    QColor window;          // the window behind everything; the gap inside avatar rings
    QColor bar;             // title bar and navigation bar
    QColor inputFill;       // text fields and the composer's field
    QColor chip;            // small filled labels and chips
    QColor snack;           // a notice at the bottom of the window
    QColor onSnack;         // its text
    QColor drawer;          // a side drawer

    // The logo colours, the same in both themes.
    QColor brand;    // the logo green: badges and unread counts, avatar discs and letters, secret
                     // marks and read ticks in the chat list, the glowing product name
    QColor onBrand;  // digits and text on brand badges

    // Marks and states.
    QColor warning;      // amber: the disappearing-message timer, stars, pins, amber action tiles
    QColor danger;       // errors and destructive actions (red action tiles, "Delete for everyone")
    QColor draftMark;    // "Draft:" before a chat's unsent text in the chats list
    QColor online;       // the presence dot on avatars and a lively state line
    QColor greyBadge;    // the unread count of a muted chat
    QColor onGreyBadge;  // its digits
    QColor scrim;        // the dim over the window behind sheets and dialogs
    QColor linkHighlight;  // a pressed link in selectable text
    QColor findMatch;      // text found by "find in chat" in the message list
    QColor findCurrent;    // the found text of the match being shown
    QColor shadow;         // the palette's shadow role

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

    // The sibling-app pages and layers.
    QColor zoomBadge;      // the pill that resets the zoom (black, mostly opaque)
    QColor onZoomBadge;    // its icon and text
    QColor placesScrim;    // the dim behind a placement in the window's centre
    QColor onPlaceFill;    // text on a placement with a background of its own
    QColor placeButton;    // a placement's filled button on such a background
    QColor onPlaceButton;  // its text
    QColor upToDate;       // the check beside "Up to date"

    // The call screen, the same in both themes: a call always shows on its dark page.
    QColor callPage;        // the very dark green page under the grid
    QColor onCall;          // the name, status line, labels and idle button icons on it
    QColor callButtonOn;    // a round button that is on (muted, camera off)
    QColor callButtonOff;   // a round button that is off: faint translucent white
    QColor onCallButtonOn;  // the icon on a button that is on
    QColor callAccept;      // the accept button
    QColor callEnd;         // the decline and end buttons
    // Status updates.
    QColor statusBackdrop;  // behind the viewer's updates
    QColor onStatus;        // texts and icons over an update or a status colour
    QColor statusTrack;     // a progress segment still to come
    QColor statusShade;     // behind the viewer's top and bottom rows, for legibility
    QColor statusRingSeen;  // the ring of a person whose updates were all seen

    QPalette palette;
    QString styleSheet;

    bool dark() const { return brightness == Brightness::dark; }
};

HudTheme buildHudTheme(Brightness brightness);
// The style rules of the contacts, chat info and settings pages (part of the theme's style sheet).
QString peopleStyleSheet(const HudTheme& theme);
// The style rules of the sibling-app pages, the share sheet and the zoom badge.
QString velkStyleSheet(const HudTheme& theme);
// The style rules of the status pages (part of the theme's style sheet).
QString statusStyleSheet(const HudTheme& theme);

// A colour role of the theme, e.g. `&HudTheme::muted`: what icons and painted parts are given
// instead of a colour, so that they look it up when they paint.
using ColourRole = QColor HudTheme::*;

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
// Sets a style property ("kind", "role", "tone", "lively", ...) of a widget that may already be
// polished, and polishes it again so that the style sheet's rules for the new value apply.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);

// The colour of `role` in the theme in use.
QColor themeColour(ColourRole role);
// Counts the themes applied: caches of pens, brushes or pictures made from theme colours keep the
// number they were made at and are made again when it differs.
quint64 themeGeneration();
// Emits `changed` after every `applyTheme`, once every widget has been restyled: for what a
// widget works out from the theme outside of painting (fonts, sizes, graphics effects).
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
    qreal radius = 0;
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

// The conversation screen's rules of the style sheet (ui/theme_chat.cpp).
QString chatStyleSheet(const HudTheme& theme);
// The call page's rules of the style sheet (ui/theme_call.cpp).
QString callStyleSheet(const HudTheme& theme);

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

// The media gallery is black in either theme: its page, the translucent bars over the picture,
// their white content, the faint icon of a picture that failed and the dimmed thumbnails.
struct GalleryLook {
    QColor page{0, 0, 0};
    QColor chrome{0, 0, 0, 150};
    QColor onChrome{255, 255, 255};
    QColor faint{255, 255, 255, 70};
    qreal dimmedThumb = 0.65;
};
inline const GalleryLook kGalleryLook;

}  // namespace tovio
