/*
 * Builds the application's look for a dark or a light brightness: a set of colour roles, a
 * QPalette and a style sheet, all derived in buildHudTheme from a few fixed colours. One current
 * theme lives in a function-local static. applyTheme replaces it, counts the change, installs it
 * on the application and repaints every widget, and switchTheme does the same behind a fading
 * picture of each window's old look. The remaining functions are painting helpers that read a
 * theme: the glowing rounded panel, the gradient and grid background with its cached picture, and
 * the glowing title text.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "ui/hud_style.h"
#include "ui/metrics.h"
#include "ui/theme_css.h"

namespace tovio {

// The fixed values the theme is built from; widgets read the roles of `currentTheme()`.
namespace hud {
inline constexpr QRgb kAccent = 0xFF19F5A5;   // the brand green; the dark theme's accent
inline constexpr QRgb kOnBadge = 0xFF04120D;  // text on brand badges
inline constexpr QRgb kError = 0xFFFF4D6D;
inline constexpr QRgb kPin = 0xFFFFC857;   // pin and star marks
inline constexpr QRgb kCyan = 0xFF3DD9FF;  // the logo gradient runs from kAccent to kCyan
}  // namespace hud

// Sets the alpha outright instead of scaling it, with the opacity clamped to 0..1. A
// half-transparent colour given 0.3 ends at 0.3, and 1.5 gives a fully opaque one.
QColor withOpacity(QColor colour, qreal opacity) {
    colour.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

// Mixes each channel linearly and rounds: with opacity 0.45, a channel of 200 under 0 over gives
// 200 + (0 - 200) * 0.45 = 110. The result is built from three channels only, so it is opaque
// whatever the alphas of the inputs.
QColor blend(const QColor& under, const QColor& over, qreal opacity) {
    auto mix = [opacity](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * opacity));
    };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()),
                  mix(under.blue(), over.blue()));
}

namespace {

// Maps the theme's roles onto the standard palette, for widgets that paint from it instead of from
// the style sheet.
QPalette paletteOf(const HudTheme& t) {
    QPalette p;
    p.setColor(QPalette::Window, t.window);
    p.setColor(QPalette::WindowText, t.onSurface);
    p.setColor(QPalette::Base, t.inputFill);
    p.setColor(QPalette::AlternateBase, t.surfaceHighest);
    p.setColor(QPalette::Text, t.onSurface);
    p.setColor(QPalette::Button, t.surface);
    p.setColor(QPalette::ButtonText, t.onSurface);
    p.setColor(QPalette::Highlight, t.accent);
    p.setColor(QPalette::HighlightedText, t.onAccent);
    p.setColor(QPalette::Link, t.secondary);
    p.setColor(QPalette::LinkVisited, t.secondary);
    p.setColor(QPalette::PlaceholderText, t.muted);
    p.setColor(QPalette::ToolTipBase, t.surfaceHighest);
    p.setColor(QPalette::ToolTipText, t.onSurface);
    p.setColor(QPalette::BrightText, t.danger);
    p.setColor(QPalette::Mid, t.outline);
    p.setColor(QPalette::Dark, t.outline);
    p.setColor(QPalette::Light, t.surfaceHighest);
    p.setColor(QPalette::Midlight, t.surfaceHighest);
    p.setColor(QPalette::Shadow, t.shadow);
    // Only the three text roles get a separate disabled colour; every other role keeps in the
    // disabled group the colour set above for all groups.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, t.muted);
    }
    return p;
}

// Rules are written with %n markers for colours, filled by QString::arg in ascending marker order,
// and with {name} tokens for radii, replaced in one pass near the end.
QString styleSheetOf(const HudTheme& t) {
    const QString accent = css::colour(t.accent);
    // The accent at a given opacity as style sheet colour text; most tints and borders below come
    // from it.
    const auto a = [&t](qreal opacity) { return css::colour(withOpacity(t.accent, opacity)); };
    // Cards are 92 % opaque in the dark theme and fully opaque in the light one.
    const QString cardFill = css::colour(t.dark() ? withOpacity(t.surface, 0.92) : t.surface);
    QString sheet;
    sheet += QStringLiteral(
                 "QLabel[role=\"muted\"], QLabel[role=\"labelMedium\"] { color: %1; }\n"
                 "QLabel[role=\"error\"] { color: %2; }\n"
                 "QLabel[role=\"accent\"] { color: %3; }\n")
                 .arg(css::colour(t.muted), css::colour(t.danger), accent);
    sheet += QStringLiteral("#titleBar { background: %1; border-bottom: 1px solid %2; }\n")
                 .arg(css::colour(t.bar), a(0.35));
    sheet += QStringLiteral("#navBar { background: %1; border-top: 1px solid %2; }\n")
                 .arg(css::colour(t.bar), css::colour(t.outline));
    sheet += QStringLiteral(
                 "QToolButton[kind=\"navItem\"] { background: transparent; border: none; "
                 "border-radius: {tab}; color: %1; padding: 4px 12px; }\n"
                 "QToolButton[kind=\"navItem\"]:checked { color: %2; background: %3; }\n"
                 "QToolButton[kind=\"navItem\"]:focus { border: 1px solid %4; }\n")
                 .arg(css::colour(t.muted), accent, a(0.20), a(0.6));
    sheet += QStringLiteral(
                 "QFrame[kind=\"card\"] { background: %1; border: 1px solid %2; "
                 "border-radius: {panel}; }\n")
                 .arg(cardFill, a(t.dark() ? 0.30 : 0.22));
    // On focus the border grows by one pixel and the padding shrinks by one, so the field's text
    // keeps its place.
    sheet += QStringLiteral(
                 "QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                 "border-radius: {field}; padding: 10px 12px; selection-background-color: %4; "
                 "selection-color: %5; }\n"
                 "QLineEdit:focus { border: 2px solid %4; padding: 9px 11px; }\n")
                 .arg(css::colour(t.inputFill), css::colour(t.onSurface), css::colour(t.outline),
                      accent, css::colour(t.onAccent));
    sheet += QStringLiteral(
                 "QPushButton[kind=\"filled\"] { background: %1; color: %2; border: none; "
                 "border-radius: {field}; padding: 14px 18px; }\n"
                 "QPushButton[kind=\"filled\"]:disabled { background: %3; color: %4; }\n"
                 "QPushButton[kind=\"filled\"]:focus { border: 2px solid %5; }\n")
                 .arg(accent, css::colour(t.onAccent), a(0.30),
                      css::colour(withOpacity(t.onSurface, 0.5)), css::colour(t.secondary));
    sheet += QStringLiteral(
                 "QPushButton[kind=\"outlined\"] { background: transparent; color: %1; "
                 "border: 1px solid %2; border-radius: {field}; padding: 10px 16px; }\n"
                 "QPushButton[kind=\"outlined\"]:focus { border: 2px solid %1; }\n"
                 "QPushButton[kind=\"text\"] { background: transparent; color: %1; border: none; "
                 "border-radius: {field}; padding: 8px 12px; }\n"
                 "QPushButton[kind=\"text\"]:focus, QPushButton[kind=\"text\"]:hover "
                 "{ background: %3; }\n")
                 .arg(accent, a(0.6), a(0.12));
    sheet +=
        QStringLiteral(
            "QPushButton[kind=\"fab\"] { background: %1; border: none; border-radius: {panel}; "
            "}\n"
            "QPushButton[kind=\"fab\"]:focus { border: 2px solid %2; }\n")
            .arg(accent, css::colour(t.secondary));
    sheet += QStringLiteral(
                 "QPushButton[kind=\"sheetItem\"] { text-align: left; background: transparent; "
                 "border: none; border-radius: {field}; padding: 14px 16px; color: %1; }\n"
                 "QPushButton[kind=\"sheetItem\"]:focus, QPushButton[kind=\"sheetItem\"]:hover "
                 "{ background: %2; }\n"
                 "QPushButton[kind=\"row\"] { text-align: left; background: transparent; "
                 "border: none; padding: 12px 16px; color: %1; }\n"
                 "QPushButton[kind=\"row\"]:focus, QPushButton[kind=\"row\"]:hover "
                 "{ background: %2; }\n")
                 .arg(css::colour(t.onSurface), a(0.10));
    sheet += QStringLiteral(
                 "QToolButton[kind=\"icon\"] { background: transparent; border: none; "
                 "border-radius: {iconButton}; padding: 6px; }\n"
                 "QToolButton[kind=\"icon\"]:focus, QToolButton[kind=\"icon\"]:hover "
                 "{ background: %1; }\n"
                 "QToolButton[kind=\"icon\"]::menu-indicator { image: none; }\n")
                 .arg(a(0.16));
    // The emoji picker's category tabs and skin tones: the chosen one on a tinted square.
    sheet += QStringLiteral(
                 "QToolButton[kind=\"emojiTab\"] { background: transparent; border: none; "
                 "border-radius: {iconButton}; padding: 0px; }\n"
                 "QToolButton[kind=\"emojiTab\"]:hover { background: %1; }\n"
                 "QToolButton[kind=\"emojiTab\"]:checked { background: %2; }\n")
                 .arg(a(0.10), a(0.24));
    sheet += QStringLiteral(
                 "#sheet { background: %1; border: 1px solid %2; border-bottom: none; "
                 "border-top-left-radius: {sheet}; border-top-right-radius: {sheet}; }\n"
                 "#dialog { background: %1; border: 1px solid %2; border-radius: {dialog}; }\n")
                 .arg(css::colour(t.surface), a(0.35));
    // The order %1, %3, %2 in the text is fine, since arg fills markers by number and not by
    // position.
    sheet += QStringLiteral(
                 "#snack { background: %1; color: %3; border: 1px solid %2; "
                 "border-radius: {field}; padding: 12px 16px; }\n")
                 .arg(css::colour(t.snack), a(0.5), css::colour(t.onSnack));
    // The unread count on the chats tab.
    sheet += QStringLiteral(
                 "QLabel[kind=\"badge\"] { background: %1; color: %2; border-radius: {badge}; "
                 "padding: 0 4px; font-weight: 800; font-size: 9pt; }\n")
                 .arg(css::colour(t.brand), css::colour(t.onBrand));
    // The large name over a page's content (the encryption key page).
    sheet += QStringLiteral("QLabel[role=\"pageTitle\"] { font-size: 22px; font-weight: 700; }\n");
    // A thin brand outline around a block of text (the safety number).
    sheet +=
        QStringLiteral(
            "QFrame[kind=\"outlinedPanel\"] { border: 1px solid %1; border-radius: {outlined}; }\n")
            .arg(css::colour(withOpacity(t.brand, 90 / 255.0)));
    sheet +=
        QStringLiteral(
            "QMenu { background: %1; border: 1px solid %2; border-radius: {field}; "
            "padding: 6px; }\n"
            "QMenu::item { color: %3; padding: 8px 18px 8px 10px; border-radius: {menuItem}; }\n"
            "QMenu::item:selected { background: %4; }\n")
            .arg(css::colour(t.surface), css::colour(t.outline), css::colour(t.onSurface), a(0.12));
    sheet +=
        QStringLiteral(
            "QToolTip { background: %1; color: %2; border: 1px solid %3; padding: 4px; }\n")
            .arg(css::colour(t.surfaceHighest), css::colour(t.onSurface), css::colour(t.outline));
    sheet += QStringLiteral(
                 "QFrame[kind=\"divider\"] { background: %1; border: none; min-height: 1px; "
                 "max-height: 1px; }\n"
                 "QFrame[kind=\"accentDivider\"] { background: %2; border: none; min-width: 1px; "
                 "max-width: 1px; }\n")
                 .arg(css::colour(t.outline), a(0.30));
    sheet += QStringLiteral(
                 "QScrollArea, QScrollArea > QWidget > QWidget#scrollBody, QListView "
                 "{ background: transparent; border: none; }\n"
                 "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }\n"
                 "QScrollBar::handle:vertical { background: %1; border-radius: {small}; "
                 "min-height: 24px; }\n"
                 "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }\n"
                 "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
                 .arg(css::colour(t.outline));
    sheet += QStringLiteral(
                 "QCheckBox { color: %1; spacing: 10px; }\n"
                 "QCheckBox::indicator { width: 18px; height: 18px; border: 2px solid %2; "
                 "border-radius: {small}; background: transparent; }\n"
                 "QCheckBox::indicator:checked { background: %3; border-color: %3; }\n"
                 "QCheckBox:focus { color: %3; }\n")
                 .arg(css::colour(t.onSurface), css::colour(t.muted), accent);
    // Text tones of buttons, after the kinds so that they win.
    sheet += QStringLiteral(
                 "QPushButton[tone=\"danger\"] { color: %1; }\n"
                 "QPushButton[tone=\"warning\"] { color: %2; }\n"
                 "QPushButton[tone=\"muted\"] { color: %3; }\n")
                 .arg(css::colour(t.danger), css::colour(t.warning), css::colour(t.muted));
    // The sizes come from metrics.h.
    const std::pair<const char*, int> sizes[] = {
        {"{field}", metrics::kRadiusField},           {"{panel}", metrics::kRadiusPanel},
        {"{sheet}", metrics::kRadiusSheet},           {"{dialog}", metrics::kRadiusDialog},
        {"{iconButton}", metrics::kRadiusIconButton}, {"{menuItem}", metrics::kRadiusMenuItem},
        {"{badge}", metrics::kRadiusBadge},           {"{tab}", metrics::kRadiusTab},
        {"{small}", metrics::kRadiusSmall},           {"{outlined}", metrics::kRadiusOutlined},
    };
    // Every occurrence of each token is replaced. The loop covers only the rules built above; the
    // sheets appended after it are added as they come.
    for (const auto& [token, size] : sizes) {
        sheet.replace(QLatin1String(token), css::px(size));
    }
    // The conversation screen's own rules.
    sheet += chatStyleSheet(t);
    sheet += peopleStyleSheet(t);
    sheet += velkStyleSheet(t);
    sheet += callStyleSheet(t);
    sheet += statusStyleSheet(t);
    return sheet;
}

// Starts dark on first use. applyTheme assigns into this same object, so references handed out by
// currentTheme stay valid and see the new values.
HudTheme& current() {
    static HudTheme theme = buildHudTheme(Brightness::dark);
    return theme;
}

}  // namespace

HudTheme buildHudTheme(Brightness brightness) {
    HudTheme t;
    t.brightness = brightness;
    // Both themes keep this colour as brand; only the dark theme also uses it unchanged as accent.
    const QColor green(hud::kAccent);
    if (brightness == Brightness::dark) {
        t.accent = green;
        t.onAccent = QColor(0xFF04070D);
        t.surface = QColor(0xFF0E1424);
        t.onSurface = QColor(0xFFE7ECFA);
        t.muted = QColor(0xFF93A0BE);
        t.outline = QColor(0xFF26324D);
        t.surfaceHighest = QColor(0xFF172036);
        t.window = QColor(0xFF070A12);
        t.bar = QColor(0xFF090D18);
        t.inputFill = QColor(0xFF111A2E);
        t.chip = QColor(0xFF111A2E);
        t.snack = QColor(0xFF111A2E);
        t.drawer = QColor(0xFF0A0F1C);
        t.onSnack = t.onSurface;
    } else {
        // The light accent is the brand colour moved 45 % of the way to black in each channel, so
        // a channel of 200 becomes 110.
        t.accent = blend(green, Qt::black, 0.45);
        t.onAccent = Qt::white;
        t.surface = Qt::white;
        t.onSurface = QColor(0xFF0B1020);
        t.muted = QColor(0xFF55607A);
        t.outline = QColor(0xFFD5DBEA);
        t.surfaceHighest = QColor(0xFFE9EDF7);
        t.window = QColor(0xFFF3F5FB);
        t.bar = Qt::white;
        t.inputFill = QColor(0xFFF6F8FD);
        t.chip = QColor(0xFFF1F4FB);
        t.snack = QColor(0xFF1A2236);
        t.drawer = Qt::white;
        t.onSnack = QColor(0xFFE7ECFA);  // the notice stays dark in the light theme
    }
    t.secondary = QColor(hud::kCyan);
    t.brand = green;
    t.onBrand = QColor(hud::kOnBadge);
    t.shadow = QColor(0, 0, 0, 120);

    // From here on the roles are shared by both brightnesses, with a few chosen by `dark`.
    const bool dark = brightness == Brightness::dark;
    t.warning = QColor(hud::kPin);
    t.danger = QColor(hud::kError);
    t.draftMark = QColor(hud::kError);
    t.online = QColor(0xFF2BF0A0);
    t.greyBadge = QColor(0xFF6B7591);
    t.onGreyBadge = Qt::white;
    t.scrim = QColor(0, 0, 0, 110);
    t.linkHighlight = QColor(61, 217, 255, 110);
    t.findMatch = withOpacity(QColor(hud::kPin), 0.35);
    t.findCurrent = withOpacity(QColor(hud::kPin), 0.7);

    t.ownBubbleFrom = QColor(0xFF0E5C47);
    t.ownBubbleTo = QColor(0xFF0B3F52);
    t.otherBubble = dark ? QColor(0xFF16213A) : QColor(Qt::white);
    t.onOwnBubble = Qt::white;
    t.onOwnBubbleMuted = QColor(255, 255, 255, 179);
    t.tickRead = QColor(hud::kCyan);
    t.quoteFillOwn = QColor(0, 0, 0, 50);
    t.mediaBackdrop = QColor(5, 10, 20);
    t.dayChip = dark ? QColor(8, 16, 30, 220) : QColor(255, 255, 255, 230);
    t.namePalette = {QColor(0xFF19F5A5), QColor(0xFF3DD9FF), QColor(0xFFFFC857),
                     QColor(0xFFFF7AD9), QColor(0xFFB38CFF), QColor(0xFFFF9F5A)};

    t.keyPalette = {QColor(0xFF19F5A5), QColor(0xFF3DD9FF), QColor(0xFFFFC857), QColor(0xFFFF7AD9)};
    t.keyBackground = QColor(0xFF052A20);

    t.zoomBadge = QColor(0, 0, 0, 184);  // 72 %
    t.onZoomBadge = Qt::white;
    t.placesScrim = QColor(0, 0, 0, 138);  // 54 %
    t.onPlaceFill = Qt::white;
    t.placeButton = Qt::white;
    t.onPlaceButton = QColor(0xFF111111);
    t.upToDate = QColor(0xFF2BC46D);
    t.callPage = QColor(0xFF03120D);
    t.onCall = Qt::white;
    t.callButtonOn = Qt::white;
    t.callButtonOff = QColor(255, 255, 255, 38);
    t.onCallButtonOn = QColor(0xFF04140E);
    t.callAccept = QColor(0xFF1FC46B);
    t.callEnd = QColor(0xFFE5484D);
    t.statusBackdrop = QColor(Qt::black);
    t.onStatus = Qt::white;
    t.statusTrack = QColor(255, 255, 255, 90);
    t.statusShade = QColor(0, 0, 0, 110);
    t.statusRingSeen = dark ? QColor(0xFF4A556F) : QColor(0xFFB4BCCF);

    // Built last because both read the roles set above.
    t.palette = paletteOf(t);
    t.styleSheet = styleSheetOf(t);
    return t;
}

const HudTheme& currentTheme() {
    return current();
}

void setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
    // An unchanged value returns early and skips the repolish and repaint.
    if (widget->property(name) == value) {
        return;
    }
    widget->setProperty(name, value);
    // Style sheet rules that select on the property are matched only when the widget is polished,
    // so it is unpolished and polished again.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QColor themeColour(ColourRole role) {
    // ColourRole is a pointer to a member of HudTheme, read from the current theme at the moment
    // of the call.
    return current().*role;
}

namespace {
// Raised by each applyTheme; a reader can compare a value it kept with themeGeneration to learn
// whether the theme changed since.
quint64 generation = 0;
}  // namespace

quint64 themeGeneration() {
    return generation;
}

Notifier& themeChanges() {
    static Notifier notifier;
    return notifier;
}

void applyTheme(ThemeMode mode) {
    // The theme and the generation change even without a QApplication; only the install steps
    // below need one.
    current() = buildHudTheme(mode == ThemeMode::dark ? Brightness::dark : Brightness::light);
    ++generation;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        return;
    }
    // HudStyle is installed once; later calls keep the existing instance.
    if (!qobject_cast<HudStyle*>(app->style())) {
        app->setStyle(new HudStyle);
    }
    // A new style sheet repolishes every widget (their "kind" and "role" looks).
    app->setPalette(current().palette);
    app->setStyleSheet(current().styleSheet);
    // Emitted after the palette and the sheet are in place, so listeners read the new theme
    // through currentTheme.
    emit themeChanges().changed();
    // Painted widgets, delegates and icons read the theme when they paint: paint everything
    // again, also what the style sheet did not touch.
    for (QWidget* widget : QApplication::allWidgets()) {
        widget->update();
    }
}

namespace {

// The old look of one window, drawn over it and faded out after a theme switch.
class ThemeFade : public QWidget {
  public:
    ThemeFade(QWidget* window, QPixmap picture) : QWidget(window), picture_(std::move(picture)) {
        setObjectName(QStringLiteral("themeFade"));
        // Covers the whole window but lets mouse presses through and takes no focus, so the window
        // stays usable during the fade.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        window->installEventFilter(this);
        // Counted from construction until destruction; themeSwitching reads this count.
        ++live();
        // A child of the fade, so it goes with it. Its values run from 1 to 0 over
        // kThemeAnimationMs, and each value repaints.
        auto* fade = new QVariantAnimation(this);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setDuration(kThemeAnimationMs);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            opacity_ = value.toReal();
            update();
        });
        connect(fade, &QVariantAnimation::finished, this, &ThemeFade::end);
        raise();
        show();
        fade->start();
    }
    ~ThemeFade() override { --live(); }
    ThemeFade(const ThemeFade&) = delete;
    ThemeFade& operator=(const ThemeFade&) = delete;

    static int& live() {
        static int count = 0;
        return count;
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setOpacity(opacity_);
        // The picture is in device pixels, so the source rectangle is scaled: with ratio 2, an
        // update of (10, 10, 50×20) reads (20, 20, 100×40) from it.
        const qreal ratio = picture_.devicePixelRatio();
        p.drawPixmap(event->rect(), picture_,
                     QRectF(event->rect().topLeft() * ratio, event->rect().size() * ratio));
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The old picture no longer fits a resized window; a widget added meanwhile must not
        // end up above the fade.
        if (watched == parent() && event->type() == QEvent::Resize) {
            end();
        } else if (watched == parent() && event->type() == QEvent::ChildAdded) {
            raise();
        }
        // Returning false lets the window handle every event as usual.
        return false;
    }

  private:
    void end() {
        // Guards against a second deleteLater when a resize arrives after the animation finished,
        // or the other way round.
        if (!ended_) {
            ended_ = true;
            hide();
            deleteLater();
        }
    }

    QPixmap picture_;
    qreal opacity_ = 1;
    bool ended_ = false;
};

}  // namespace

void switchTheme(ThemeMode mode) {
    const Brightness target = mode == ThemeMode::dark ? Brightness::dark : Brightness::light;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // With the same brightness, or without a QApplication, the theme is applied without a fade.
    if (!app || target == current().brightness) {
        applyTheme(mode);
        return;
    }
    // Guarded pointers, so a window destroyed during applyTheme is skipped below.
    QList<QPointer<QWidget>> windows;
    QList<QPixmap> pictures;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Hidden, minimised and zero-sized windows and pop-ups get no fade.
        if (!window->isVisible() || window->isMinimized() || window->size().isEmpty() ||
            (window->windowFlags() & Qt::Popup) == Qt::Popup) {
            continue;
        }
        // A fade still running is part of the picture, so a quick second switch does not jump.
        QList<ThemeFade*> running;
        // Only direct children of the window are searched for running fades.
        for (auto* child : window->children()) {
            if (auto* fade = dynamic_cast<ThemeFade*>(child)) {
                running.append(fade);
            }
        }
        // Grabbed before applyTheme, so the picture shows the old look. Running fades are deleted
        // only after the grab, so the new fade starts from what was on screen.
        pictures.append(window->grab());
        windows.append(window);
        for (auto* fade : running) {
            delete fade;
        }
    }
    applyTheme(mode);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (windows[i]) {
            new ThemeFade(windows[i], pictures[i]);
        }
    }
}

bool themeSwitching() {
    // True while any fade exists, from its creation until its destruction.
    return ThemeFade::live() > 0;
}

std::array<Shadow, 2> neonGlow(const QColor& colour, qreal glow) {
    // Two layered glows scaled by `glow`. At 1 they have alpha 0.28 with blur 18 and alpha 0.12
    // with blur 36; at 0.5 they become 0.14 with blur 9 and 0.06 with blur 18. The negative
    // spreads pull them in by 2 and 4 pixels.
    return {Shadow{withOpacity(colour, 0.28 * glow), 18 * glow, -2},
            Shadow{withOpacity(colour, 0.12 * glow), 36 * glow, -4}};
}

PanelLook hudPanel(const HudTheme& theme, qreal glow) {
    PanelLook look;
    look.radius = metrics::kRadiusPanel;
    // Dark panels mix 10 % accent into the surface at the top-left end of the gradient and glow by
    // `glow`. Light panels use 6 % and one faint accent shadow with blur 14, and ignore `glow`.
    look.fillFrom = blend(theme.surface, theme.accent, theme.dark() ? 0.10 : 0.06);
    look.fillTo = theme.dark() ? withOpacity(theme.surface, 0.92) : theme.surface;
    look.border = withOpacity(theme.accent, theme.dark() ? 0.38 : 0.30);
    if (theme.dark()) {
        const auto glows = neonGlow(theme.accent, glow);
        look.shadows = {glows[0], glows[1]};
    } else {
        look.shadows = {Shadow{withOpacity(theme.accent, 0.10), 14, 0}};
    }
    return look;
}

void paintPanel(QPainter& painter, const QRectF& rect, const PanelLook& look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A blur approximated by rings that fade outwards.
    for (const auto& shadow : look.shadows) {
        // Each shadow is eight rings, each the area between one rounded rectangle and the next
        // larger one, so rings never overlap. The edges grow from spread by blur/16 per step: for
        // spread -2 and blur 18 the first ring spans -2 to -0.875, and the next rings widen in
        // steps of 1.125 up to 7, which is spread + blur / 2.
        constexpr int kSteps = 8;
        QPainterPath inner;
        inner.addRoundedRect(
            rect.adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread),
            look.radius, look.radius);
        for (int step = 0; step < kSteps; ++step) {
            const qreal grow = shadow.spread + shadow.blur * (step + 1) / (2.0 * kSteps);
            QPainterPath outer;
            // The corner radius grows with the ring, so each outline stays parallel to the
            // panel's.
            outer.addRoundedRect(rect.adjusted(-grow, -grow, grow, grow), look.radius + grow,
                                 look.radius + grow);
            // Alpha falls with the square of fade, where fade is 0.9375 on the inner ring and
            // 0.0625 on the outer one. A shadow of alpha 0.28 thus gives about 0.148 inside and
            // 0.0007 outside.
            const qreal fade = 1.0 - (step + 0.5) / kSteps;
            QColor colour = shadow.colour;
            colour.setAlphaF(static_cast<float>(shadow.colour.alphaF() * fade * fade * 0.6));
            painter.setBrush(colour);
            painter.drawPath(outer.subtracted(inner));
            inner = outer;
        }
    }
    // The fill runs diagonally from fillFrom at the top-left to fillTo at the bottom-right.
    QLinearGradient fill(rect.topLeft(), rect.bottomRight());
    fill.setColorAt(0, look.fillFrom);
    fill.setColorAt(1, look.fillTo);
    painter.setBrush(fill);
    painter.setPen(QPen(look.border, 1));
    // Inset by half a pixel so the one-pixel border falls on whole pixels inside the rectangle.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), look.radius, look.radius);
    painter.restore();
}

QFont TextStyle::font() const {
    // Starts from the application font so its family is kept; size, weight and letter spacing come
    // from the style.
    QFont f = QApplication::font();
    f.setPointSizeF(pointSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

TextStyle glowText() {
    // Reads the current brand colour on each call, so every caller gets the present theme's
    // colour.
    const QColor accent = current().brand;
    return TextStyle{accent, 30, 800, 0.3, Shadow{withOpacity(accent, 0.55), 12, 0}};
}

QImage renderHudBackground(QSize size, const HudTheme& theme, qreal ratio) {
    // The image is sized in device pixels and tagged with the ratio, so painting on it uses
    // logical coordinates.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    const bool dark = theme.dark();
    const qreal w = size.width();
    const qreal h = size.height();
    QPainter p(&image);
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, theme.window);
    fill.setColorAt(1, blend(theme.window, theme.accent, dark ? 0.05 : 0.04));
    p.fillRect(QRectF(0, 0, w, h), fill);

    // The glow radius is 0.55 of the longer side: a 1000 by 600 size gives 550, and the second
    // glow uses 495.
    const qreal radius = 0.55 * std::max(w, h);
    const auto glow = [&p](QPointF centre, qreal r, const QColor& colour) {
        // An empty size gives radius 0, and the check then skips building a gradient of zero
        // radius.
        if (r <= 0) {
            return;
        }
        QRadialGradient g(centre, r);
        g.setColorAt(0, colour);
        g.setColorAt(1, withOpacity(colour, 0));
        // Only the square around the circle is filled; past the radius the gradient is fully
        // transparent.
        p.fillRect(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), g);
    };
    glow(QPointF(0.08 * w, 0.02 * h), radius, withOpacity(theme.accent, dark ? 0.16 : 0.07));
    glow(QPointF(0.95 * w, 0.92 * h), 0.9 * radius,
         withOpacity(theme.secondary, dark ? 0.12 : 0.05));

    const QColor line = dark ? withOpacity(Qt::white, 0.035) : withOpacity(theme.accent, 0.05);
    p.setPen(QPen(line, 0));  // cosmetic: one device pixel
    p.setRenderHint(QPainter::Antialiasing, false);
    // Lines one logical unit wide are filled without antialiasing, one every 36 logical pixels
    // from 0 on both axes.
    constexpr int kStep = 36;
    for (int x = 0; x < size.width(); x += kStep) {
        p.fillRect(QRectF(x, 0, 1, h), line);
    }
    for (int y = 0; y < size.height(); y += kStep) {
        p.fillRect(QRectF(0, y, w, 1), line);
    }
    return image;
}

HudBackground::HudBackground(QWidget* child, QWidget* parent) : QWidget(parent) {
    // The paint event draws every pixel of the rectangle it is asked for, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        setChild(child);
    }
}

void HudBackground::setChild(QWidget* child) {
    auto* box = static_cast<QVBoxLayout*>(layout());
    // Every item is taken out of the layout, and the old widgets are deleted later instead of at
    // once.
    while (auto* item = box->takeAt(0)) {
        if (auto* old = item->widget()) {
            old->deleteLater();
        }
        delete item;
    }
    box->addWidget(child);
}

void HudBackground::paintEvent(QPaintEvent* event) {
    const HudTheme& theme = currentTheme();
    // The picture depends on size, pixel ratio, three colours and brightness. A change in any of
    // them, or no picture yet, renders it again and counts the render.
    const Key key{size(),
                  devicePixelRatioF(),
                  theme.accent.rgba(),
                  theme.secondary.rgba(),
                  theme.window.rgba(),
                  theme.brightness};
    if (!(key == key_) || picture_.isNull()) {
        key_ = key;
        picture_ = QPixmap::fromImage(renderHudBackground(size(), theme, key.ratio));
        ++renders_;
    }
    QPainter p(this);
    p.drawPixmap(event->rect(), picture_,
                 QRectF(event->rect().topLeft() * key.ratio, event->rect().size() * key.ratio));
}

HudPanel::HudPanel(qreal glow, QWidget* parent) : QWidget(parent), glow_(glow) {
    // The margins are the glow room plus the padding, so laid-out children stay inside the painted
    // panel and the glow has space around it.
    constexpr int kPadding = metrics::kSpaceXl;
    setContentsMargins(kGlowMargin + kPadding, kGlowMargin + kPadding, kGlowMargin + kPadding,
                       kGlowMargin + kPadding);
}

void HudPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The panel is drawn inset by kGlowMargin, which leaves that band for the shadows painted
    // outside its rectangle.
    paintPanel(p, QRectF(rect()).adjusted(kGlowMargin, kGlowMargin, -kGlowMargin, -kGlowMargin),
               hudPanel(glow_));
}

GlowLabel::GlowLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    const TextStyle style = glowText();
    setFont(style.font());
    // The glow is a drop shadow with no offset, so it spreads evenly around the text.
    auto* effect = new QGraphicsDropShadowEffect(this);
    effect->setColor(style.shadow.colour);
    effect->setBlurRadius(style.shadow.blur);
    effect->setOffset(0, 0);
    setGraphicsEffect(effect);
    // The shadow colour follows theme changes. The effect is the receiver, so the connection ends
    // with it.
    connect(&themeChanges(), &Notifier::changed, effect,
            [effect] { effect->setColor(glowText().shadow.colour); });
    setAccessibleName(text);
}

void GlowLabel::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    // The size hint depends on the text, so layouts are told to ask for it again.
    updateGeometry();
    update();
}

QSize GlowLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    // The text's advance and height, plus 8 and 4 pixels of room.
    return QSize(metrics.horizontalAdvance(text_) + 8, metrics.height() + 4);
}

void GlowLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    // The pen colour is read at paint time, and applyTheme repaints every widget, so the text
    // follows a theme switch.
    p.setPen(glowText().colour);
    p.drawText(rect(), Qt::AlignCenter, text_);
}

}  // namespace tovio
