#include <gtest/gtest.h>

#include <QMenu>
#include <QToolButton>

#include "ui/sheet.h"

namespace tovio {
namespace {

// A menu opened from a button stays inside the window, whether the button sits at its right
// edge (the chat's ⋮ button) or at its left.
TEST(Menu, StaysInsideTheWindow) {
    for (int x : {370, 0}) {
        QWidget window;
        window.resize(400, 300);
        auto* button = new QToolButton(&window);
        button->setGeometry(x, 10, 30, 30);
        window.show();
        auto task =
            showMenu(button, {{QStringLiteral("mute"), QStringLiteral("Mute notifications")},
                              {QStringLiteral("report"), QStringLiteral("Report")}});
        auto* menu = button->findChild<QMenu*>();
        ASSERT_NE(menu, nullptr);
        const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
        EXPECT_GE(menu->geometry().left(), area.left()) << x;
        EXPECT_LE(menu->geometry().right(), area.right()) << x;
        EXPECT_EQ(menu->geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y());
        menu->close();
    }
}

}  // namespace
}  // namespace tovio
