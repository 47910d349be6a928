#include "ui/ask_dialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "ui/sheet.h"
#include "ui/theme.h"

namespace tovio {
namespace {

// What is added to a dialog or sheet over a shown window is on screen at once, and the panel is
// fitted to it with the buttons whole below it.
TEST(AskDialog, AddedContentIsShownAndFittedAtOnce) {
    applyTheme(ThemeMode::dark);
    struct Case {
        const char* name;
        Overlay::Place place;
        void (*add)(Overlay*, QWidget*);
    };
    for (const Case& c : {Case{"dialog", Overlay::Place::centre, &addToDialog},
                          Case{"sheet", Overlay::Place::bottom, &addToSheet}}) {
        QWidget window;
        window.resize(800, 700);
        window.show();
        auto* overlay = new Overlay(&window, c.place, QStringLiteral("Title"), QString(),
                                    {{QStringLiteral("close"), QStringLiteral("Close")}});
        auto* extra = new QWidget;
        extra->setMinimumSize(240, 200);
        c.add(overlay, extra);
        EXPECT_TRUE(extra->isVisible()) << c.name;
        EXPECT_GE(extra->height(), 200) << c.name;
        EXPECT_TRUE(overlay->panel()->rect().contains(extra->geometry())) << c.name;
        const auto* button = overlay->panel()->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_GE(button->height(), button->minimumSizeHint().height()) << c.name;

        // One its maker hid stays hidden.
        auto* hidden = new QWidget;
        hidden->hide();
        c.add(overlay, hidden);
        EXPECT_FALSE(hidden->isVisible()) << c.name;
    }
}

}  // namespace
}  // namespace tovio
