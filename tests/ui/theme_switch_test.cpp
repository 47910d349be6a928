#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "link/velk_tap_text_view.h"
#include "ui/icon_label.h"
#include "ui/theme.h"
#include "widgets/avatar.h"
#include "widgets/chat_icons.h"
#include "widgets/icons.h"
#include "widgets/title_bar.h"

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

// A page of the kinds of parts every screen has: a bar with an icon button, a styled field, an
// icon shown like a picture and a painted widget with its own cached pens.
struct Page {
    Page() {
        auto* column = new QVBoxLayout(&window);
        bar->setTitle(QStringLiteral("Ravi"));
        bar->setBackVisible(true);
        column->addWidget(bar);
        close->setProperty("kind", "icon");
        close->setIcon(makeChatIcon(ChatIcon::close, &HudTheme::muted));
        close->setIconSize(QSize(22, 22));
        column->addWidget(close);
        column->addWidget(field);
        composer->setProperty("kind", "composer");
        composer->setFixedHeight(44);
        column->addWidget(composer);
        column->addWidget(lock);
        avatar->set(QString(), QStringLiteral("Ravi"), false, true, true);
        column->addWidget(avatar);
        // Focus frames and a blinking cursor would differ between two pages.
        for (auto* part : window.findChildren<QWidget*>()) {
            part->setFocusPolicy(Qt::NoFocus);
        }
        window.resize(320, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QList<QWidget*> parts() const { return {bar, close, field, composer, lock, avatar}; }
    QList<QImage> grabs() const {
        QList<QImage> images;
        for (auto* part : parts()) {
            images.append(part->grab().toImage());
        }
        return images;
    }

    QWidget window;
    TitleBar* bar = new TitleBar;
    QToolButton* close = new QToolButton;
    QLineEdit* field = new QLineEdit;
    QPlainTextEdit* composer = new QPlainTextEdit;
    IconLabel* lock = new IconLabel(makeIcon(Icon::lock, &HudTheme::muted), 16);
    Avatar* avatar = new Avatar(84);
};

int pixelsOf(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

TEST(ThemeSwitch, OpenWidgetsTakeTheNewLookAsIfBuiltInIt) {
    const HudTheme dark = buildHudTheme(Brightness::dark);
    const HudTheme light = buildHudTheme(Brightness::light);
    applyTheme(ThemeMode::dark);
    Page open;
    const QList<QImage> darkLook = open.grabs();

    applyTheme(ThemeMode::light);
    Page fresh;
    const QList<QImage> before = open.grabs();
    const QList<QImage> after = fresh.grabs();
    for (qsizetype i = 0; i < before.size(); ++i) {
        const char* name = open.parts()[i]->metaObject()->className();
        EXPECT_NE(before[i], darkLook[i]) << name << " kept the dark look";
        EXPECT_EQ(before[i], after[i]) << name << " differs from one built in the light theme";
    }

    // The field's fill, the icons' strokes and the avatar's ring gap have the light values.
    for (QWidget* field :
         {static_cast<QWidget*>(open.field), static_cast<QWidget*>(open.composer)}) {
        const QImage image = field->grab().toImage();
        EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), light.inputFill.rgb());
    }
    for (QWidget* icon : {static_cast<QWidget*>(open.close), static_cast<QWidget*>(open.lock)}) {
        const QImage image = icon->grab().toImage();
        EXPECT_GT(pixelsOf(image, light.muted.rgb()), 0);
        EXPECT_EQ(pixelsOf(image, dark.muted.rgb()), 0);
    }
    const QImage avatar = open.avatar->grab().toImage();
    EXPECT_EQ(avatar.pixel(42, 3), light.window.rgb());
    const QImage back = open.bar->backButton()->grab().toImage();
    EXPECT_GT(pixelsOf(back, light.onSurface.rgb()), 0);

    // And back: the pictures drawn in the light theme are not reused.
    applyTheme(ThemeMode::dark);
    EXPECT_EQ(open.grabs(), darkLook);
    EXPECT_EQ(open.avatar->grab().toImage().pixel(42, 3), dark.window.rgb());
}

// Counts its paints; nothing else asks it to repaint.
class PaintCounter : public QWidget {
  public:
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(ThemeSwitch, EveryShownWidgetIsPaintedAgain) {
    applyTheme(ThemeMode::dark);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* painted = new PaintCounter;
    painted->setFixedSize(40, 40);
    column->addWidget(painted);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted->paints > 0; }));
    const int before = painted->paints;
    applyTheme(ThemeMode::light);
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted->paints > before; }, 1000));
    applyTheme(ThemeMode::dark);
}

TEST(ThemeSwitch, ThemedIconIsDrawnAtTheSizeAndRatioAskedFor) {
    applyTheme(ThemeMode::dark);
    const QIcon icon = makeIcon(Icon::chat, &HudTheme::brand);
    EXPECT_FALSE(icon.isNull());
    const QPixmap plain = icon.pixmap(QSize(24, 24), 1.0);
    EXPECT_EQ(plain.size(), QSize(24, 24));
    const QPixmap sharp = icon.pixmap(QSize(24, 24), 2.0);
    EXPECT_EQ(sharp.size(), QSize(48, 48));
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
    // The filled bubble's middle is the role's colour at either ratio; a disabled icon is dimmed.
    EXPECT_EQ(plain.toImage().pixel(12, 10), currentTheme().brand.rgb());
    EXPECT_EQ(sharp.toImage().pixel(24, 20), currentTheme().brand.rgb());
    const QPixmap disabled = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled);
    EXPECT_NE(disabled.toImage().pixel(12, 10), currentTheme().brand.rgb());
}

TEST(ThemeSwitch, SelectedLinkTextIsFilledWithTheThemesHighlight) {
    // The text layout below the theme gets the fill from its caller; without one it uses the
    // application palette's link colour, which comes out as the same role in either theme.
    TapTextLayout text;
    // Four blanks, selected: nothing is drawn over their fill.
    text.setText(QStringLiteral("    https://example.com"), QApplication::font());
    text.layOut(400);
    const auto fillAt = [&text](const QColor& given) {
        QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        text.draw(painter, QPointF(0, 0), Qt::black, Qt::black, {0, 4}, given);
        painter.end();
        return QColor(image.pixel(2, int(text.size().height() / 2)));
    };
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        applyTheme(mode);
        const QColor highlight = currentTheme().linkHighlight;
        const QColor expected = blend(Qt::black, withOpacity(highlight, 1), highlight.alphaF());
        for (const QColor& given : {highlight, QColor()}) {
            const QColor fill = fillAt(given);
            EXPECT_NEAR(fill.red(), expected.red(), 1);
            EXPECT_NEAR(fill.green(), expected.green(), 1);
            EXPECT_NEAR(fill.blue(), expected.blue(), 1);
        }
    }
    // A colour of the caller's own is used as it is.
    EXPECT_EQ(fillAt(QColor(Qt::red)).rgb(), QColor(Qt::red).rgb());
}

}  // namespace
}  // namespace tovio
