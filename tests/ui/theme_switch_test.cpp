#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include "ui/theme.h"

namespace tovio {
namespace {

// A shown window whose whole area is the grid background.
struct Window {
    Window() : background(new QLabel(QStringLiteral("child"))) {
        background.resize(240, 160);
        background.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&background));
    }
    int topGrey() { return qGray(background.grab().toImage().pixel(200, 5)); }
    HudBackground background;
};

TEST(ThemeSwitch, FadesIntoTheTargetThemeWithinItsDuration) {
    applyTheme(ThemeMode::dark);
    Window window;
    const int dark = window.topGrey();
    const struct {
        ThemeMode mode;
        Brightness brightness;
    } steps[] = {{ThemeMode::light, Brightness::light}, {ThemeMode::dark, Brightness::dark}};
    for (const auto& step : steps) {
        QElapsedTimer clock;
        clock.start();
        switchTheme(step.mode);
        // The theme itself is the new one at once; the window shows a fade for a while.
        EXPECT_EQ(currentTheme().brightness, step.brightness);
        EXPECT_TRUE(themeSwitching());
        bool between = false;
        while (themeSwitching() && clock.elapsed() < 2000) {
            const int grey = window.topGrey();
            between = between || (grey > dark + 20 && grey < 230);
            QTest::qWait(15);
        }
        EXPECT_FALSE(themeSwitching());
        EXPECT_LE(clock.elapsed(), kThemeAnimationMs + 300);
        EXPECT_TRUE(between) << "no frame between the two looks";
        // The end state is exactly the target theme's look.
        const int grey = window.topGrey();
        if (step.brightness == Brightness::light) {
            EXPECT_GT(grey, 230);
        } else {
            EXPECT_EQ(grey, dark);
        }
    }
}

TEST(ThemeSwitch, NoFadeWithoutChangeOrAfterAResize) {
    applyTheme(ThemeMode::dark);
    Window window;
    switchTheme(ThemeMode::dark);
    EXPECT_FALSE(themeSwitching());
    switchTheme(ThemeMode::light);
    ASSERT_TRUE(themeSwitching());
    // The old picture no longer fits: the fade ends and the new look shows at once.
    window.background.resize(300, 160);
    EXPECT_TRUE(QTest::qWaitFor([] { return !themeSwitching(); }, 50));
    EXPECT_GT(window.topGrey(), 230);
    // A switch back while a fade runs replaces it.
    switchTheme(ThemeMode::dark);
    switchTheme(ThemeMode::light);
    EXPECT_EQ(window.background.findChildren<QWidget*>(QStringLiteral("themeFade")).size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([] { return !themeSwitching(); }, 1000));
    applyTheme(ThemeMode::dark);
}

}  // namespace
}  // namespace tovio
