/*
 * Checks the theme module: the colour sets built for both brightnesses, the glow layers and panel
 * shadows, the grid background picture and when it is drawn again, and how applyTheme and style
 * properties restyle widgets that are already open. The applied theme is global state shared by
 * every test in the process, so each test that moves to the light theme applies the dark one again
 * before it ends. buildHudTheme gives a theme's values without applying it, and the tests compare
 * what widgets draw with those values.
 */
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace tovio {
namespace {

TEST(Theme, LightAccentIsDarkenedWhileBadgeColourStays) {
    const HudTheme dark = buildHudTheme(Brightness::dark);
    const HudTheme light = buildHudTheme(Brightness::light);
    // The dark accent is the raw brand value; the light accent is derived from it.
    EXPECT_EQ(dark.accent.rgba(), 0xFF19F5A5u);
    // FF19F5A5 mixed 45% towards black.
    EXPECT_EQ(light.accent.rgba(), qRgb(14, 135, 91));
    // The palette's selection colour follows the darkened accent, not the brand.
    EXPECT_EQ(light.palette.color(QPalette::Highlight), light.accent);
    EXPECT_EQ(light.brand.rgba(), 0xFF19F5A5u);
    EXPECT_EQ(dark.brand, light.brand);
    EXPECT_EQ(dark.window.rgba(), 0xFF070A12u);
    EXPECT_EQ(light.window.rgba(), 0xFFF3F5FBu);
}

TEST(Theme, GlowHasTwoLayersScaledByGlow) {
    const auto glows = neonGlow(buildHudTheme(Brightness::dark).brand, 0.5);
    // Alphas are compared with a tolerance because they are derived fractions; blur and spread are
    // compared exactly.
    EXPECT_NEAR(glows[0].colour.alphaF(), 0.14, 0.01);
    EXPECT_DOUBLE_EQ(glows[0].blur, 9);
    EXPECT_DOUBLE_EQ(glows[0].spread, -2);
    EXPECT_NEAR(glows[1].colour.alphaF(), 0.06, 0.01);
    EXPECT_DOUBLE_EQ(glows[1].blur, 18);
    EXPECT_DOUBLE_EQ(glows[1].spread, -4);
    // The light panel has a single soft shadow whatever the glow.
    EXPECT_EQ(hudPanel(buildHudTheme(Brightness::light), 0.8).shadows.size(), 1);
    EXPECT_EQ(hudPanel(buildHudTheme(Brightness::dark), 0.8).shadows.size(), 2);
}

TEST(HudBackgroundPicture, NarrowWindowStillHasTheFirstGridLine) {
    const HudTheme theme = buildHudTheme(Brightness::dark);
    // A 30 by 30 picture is narrower than the gap between lines, yet the line at column 0 must
    // still be drawn.
    const QImage image = renderHudBackground(QSize(30, 30), theme);
    // Row 20 lies between horizontal lines: column 0 carries the vertical line, column 1 not.
    EXPECT_GT(qGray(image.pixel(0, 20)), qGray(image.pixel(1, 20)));
    const QImage wide = renderHudBackground(QSize(100, 100), theme);
    // At 100 by 100, column 36 and row 72 carry lines; each is compared with the pixel just past
    // it.
    EXPECT_GT(qGray(wide.pixel(36, 50)), qGray(wide.pixel(37, 50)));
    EXPECT_GT(qGray(wide.pixel(50, 72)), qGray(wide.pixel(50, 73)));
}

TEST(HudBackgroundPicture, PaintedOnceAndAgainOnlyWhenSizeOrThemeChanges) {
    applyTheme(ThemeMode::dark);
    HudBackground background(new QLabel(QStringLiteral("child")));
    background.resize(300, 200);
    background.grab();
    background.grab();
    // renders() counts the drawings of the picture: the second grab at the same size reuses the
    // first.
    EXPECT_EQ(background.renders(), 1);
    background.resize(320, 200);
    background.grab();
    EXPECT_EQ(background.renders(), 2);
    // A theme change forces a new drawing even though the size is unchanged.
    applyTheme(ThemeMode::light);
    const QImage light = background.grab().toImage();
    EXPECT_EQ(background.renders(), 3);
    // The light window colour now fills the top.
    EXPECT_GT(qGray(light.pixel(300, 5)), 200);
    applyTheme(ThemeMode::dark);
    // Switching back draws again in the dark look, so a picture from the earlier dark render is
    // not kept stale.
    EXPECT_LT(qGray(background.grab().toImage().pixel(300, 5)), 40);
}

TEST(Theme, SwitchRestylesOpenWidgets) {
    applyTheme(ThemeMode::dark);
    QPushButton button(QStringLiteral("Sign in"));
    button.setProperty("kind", "filled");
    button.resize(160, 48);
    // The button is never shown; grab still polishes it, so the style sheet applies.
    const QImage dark = button.grab().toImage();
    // The filled button is drawn in the accent colour.
    EXPECT_EQ(QColor(dark.pixel(20, 24)).rgb(), buildHudTheme(Brightness::dark).accent.rgb());
    applyTheme(ThemeMode::light);
    EXPECT_EQ(QColor(button.grab().toImage().pixel(20, 24)).rgb(),
              buildHudTheme(Brightness::light).accent.rgb());
    applyTheme(ThemeMode::dark);
}

TEST(Theme, PropertiesGiveWidgetsTheirLookAndFollowChanges) {
    applyTheme(ThemeMode::dark);
    // A reference to the live theme; it stays valid because this test does not switch themes.
    const HudTheme& theme = currentTheme();
    // A label's text colour from its role, and again when a property changes while it is shown.
    QLabel state(QStringLiteral("online"));
    state.setObjectName(QStringLiteral("chatSubtitle"));  // the conversation's state line
    state.show();
    EXPECT_EQ(state.palette().color(state.foregroundRole()), theme.muted);
    // The colour follows the property both ways, so clearing it must restore the muted role.
    setStyleProperty(&state, "lively", true);
    EXPECT_EQ(state.palette().color(state.foregroundRole()), theme.online);
    setStyleProperty(&state, "lively", false);
    EXPECT_EQ(state.palette().color(state.foregroundRole()), theme.muted);

    // Button tones win over the button's kind.
    const struct {
        const char* kind;
        const char* tone;
        QColor text;
    } tones[] = {
        {"sheetItem", "danger", theme.danger},
        {"sheetItem", "warning", theme.warning},
        {"text", "muted", theme.muted},
        {"sheetItem", "", theme.onSurface},
    };
    // Each case builds a fresh button, and ensurePolished applies the style without showing it; an
    // empty tone falls back to the kind's own colour.
    for (const auto& c : tones) {
        QPushButton button(QStringLiteral("Delete"));
        button.setProperty("kind", c.kind);
        button.setProperty("tone", c.tone);
        button.ensurePolished();
        EXPECT_EQ(button.palette().color(button.foregroundRole()), c.text) << c.kind << c.tone;
    }
}

}  // namespace
}  // namespace tovio
