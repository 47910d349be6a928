/*
 * Checks the app's keyboard rules on a small page of real widgets. Escape leaves a pushed
 * navigator page but not the home page. Enter, Return or Space press a button only while it has
 * focus and no Control modifier is held.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "ui/navigator.h"

namespace tovio {
namespace {

// A page with a text field and a button, counting the button's presses.
struct Page : QWidget {
    Page() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(field);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this] { ++presses; });
    }
    // Member initialisers run before the constructor body, so the field and button already exist
    // when the layout adopts them.
    QLineEdit* field = new QLineEdit;
    QPushButton* button = new QPushButton(QStringLiteral("Go"));
    int presses = 0;
};

TEST(Keys, EscapeClosesThePushedPageButNeverTheFirst) {
    Navigator nav;
    auto* home = new Page;
    nav.setHome(home);
    auto* page = new Page;
    nav.push(page);
    nav.show();

    // The key goes to the field inside the page, yet it is the navigator that closes the page.
    QTest::keyClick(page->field, Qt::Key_Escape);
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.top(), home);

    QTest::keyClick(home->field, Qt::Key_Escape);
    EXPECT_EQ(nav.depth(), 1);
}

TEST(Keys, EnterPressesTheFocusedButtonOnly) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool onButton;
        int presses;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, true, 1},
        {Qt::Key_Enter, Qt::KeypadModifier, true, 1},
        {Qt::Key_Space, Qt::NoModifier, true, 1},        // as Qt always did
        {Qt::Key_Return, Qt::ControlModifier, true, 0},  // a shortcut, not a press
        {Qt::Key_Return, Qt::NoModifier, false, 0},      // Enter in a field stays the field's
    };
    for (const Case& c : cases) {
        // Each case builds a fresh page, so presses starts from 0.
        Page page;
        page.show();
        // Focus is awaited because the cases test what the focused widget does with the key.
        page.activateWindow();
        QWidget* target = c.onButton ? static_cast<QWidget*>(page.button) : page.field;
        target->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return target->hasFocus(); }));
        QTest::keyClick(target, c.key, c.modifiers);
        EXPECT_EQ(page.presses, c.presses) << c.key << " " << c.modifiers.toInt();
    }
}

}  // namespace
}  // namespace tovio
