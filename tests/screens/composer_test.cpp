// The writing end of a chat: focus on opening, the bar's height, button
// texts with an ampersand and how destructive confirmations are offered.
#include "screens/composer.h"

#include <QKeySequence>
#include <QMenu>
#include <QTextLayout>
#include <QToolButton>
#include <QtMath>

#include "chat_fixture.h"
#include "screens/chat_menu.h"
#include "screens/input_bar.h"
#include "screens/message_action_runner.h"
#include "screens/message_list_view.h"
#include "ui/theme.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

// An ampersand in a choice is shown, not taken as a shortcut mark, in sheets, dialogs and menus.
TEST(ChoiceTexts, AmpersandIsShownAsWritten) {
    QWidget window;
    window.resize(600, 500);
    window.show();
    const QList<Choice> choices = {{u"both"_s, u"Photos & videos"_s}};
    for (const auto place : {Overlay::Place::bottom, Overlay::Place::centre}) {
        auto* overlay = new Overlay(&window, place, {}, {}, choices);
        auto* button = overlay->panel()->findChild<QPushButton*>(u"both"_s);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty())
            << button->text().toStdString();
        overlay->dismiss();
    }
    auto menu = showMenu(&window, choices);
    QMenu* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (shown = window.findChild<QMenu*>()) != nullptr; }, 5000));
    ASSERT_EQ(shown->actions().size(), 1);
    EXPECT_TRUE(QKeySequence::mnemonic(shown->actions().first()->text()).isEmpty());
    shown->close();
    QApplication::processEvents();
}

TEST_F(ChatScreenTest, OpeningFocusesTheFieldAndTheBarFitsItsPage) {
    auto* screen = open(directChat());
    InputBar* bar = screen->composer()->bar();
    MessageField* field = bar->field();
    EXPECT_TRUE(waitUntil([&] { return window.focusWidget() == field; }, 5000));

    // The list reaches the bar, which is as tall as the writing row, not the secret-chat gate.
    QApplication::processEvents();
    EXPECT_EQ(bar->height(), field->parentWidget()->sizeHint().height());
    EXPECT_GE(screen->list()->mapTo(screen, QPoint(0, screen->list()->height())).y(),
              bar->mapTo(screen, QPoint(0, 0)).y() - 1);

    // The attach sheet shows "Photos & videos" with its ampersand.
    QTest::mouseClick(bar->attachButton(), Qt::LeftButton);
    Overlay* sheet = overlay();
    ASSERT_NE(sheet, nullptr);
    auto* gallery = sheet->panel()->findChild<QPushButton*>(u"gallery"_s);
    ASSERT_NE(gallery, nullptr);
    EXPECT_TRUE(QKeySequence::mnemonic(gallery->text()).isEmpty());
    sheet->dismiss();
}

// The field is a rounded box like every other field: its corners show the bar behind it, empty
// or not, in either theme.
TEST_F(ChatScreenTest, MessageFieldIsRounded) {
    applyTheme(ThemeMode::dark);
    auto* screen = open(directChat());
    InputBar* bar = screen->composer()->bar();
    MessageField* field = bar->field();
    for (const QString& text : {QString(), u"some words"_s}) {
        field->setText(text);
        QApplication::processEvents();
        const QImage image = bar->grab().toImage();
        const QRect box(field->mapTo(bar, QPoint(0, 0)), field->size());
        const QColor fill = currentTheme().inputFill;
        EXPECT_EQ(image.pixelColor(box.center().x(), box.top() + 2).rgb(), fill.rgb())
            << qPrintable(text);
        EXPECT_NE(image.pixelColor(box.topLeft()).rgb(), fill.rgb()) << qPrintable(text);
        EXPECT_NE(image.pixelColor(box.bottomRight()).rgb(), fill.rgb()) << qPrintable(text);
    }
}

// The field is as tall as the lines it shows, in whatever script, so marks above and below a
// line (Devanagari vowel signs, for one) are never cut off; the placeholder too.
TEST_F(ChatScreenTest, MessageFieldShowsItsLinesWhole) {
    applyTheme(ThemeMode::dark);
    auto* screen = open(directChat());
    MessageField* field = screen->composer()->bar()->field();
    const auto needed = [&](const QString& text) {
        const qreal margin = field->document()->documentMargin();
        qreal height = 2 * margin;
        for (const QString& paragraph : (text.isEmpty() ? u"x"_s : text).split(u'\n')) {
            QTextLayout layout(paragraph, field->font());
            layout.setTextOption(field->document()->defaultTextOption());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(field->viewport()->width() - 2 * margin);
                height += line.height();
            }
            layout.endLayout();
        }
        return height;
    };
    const QString hindi = u"मैं शर्तें स्वीकार करता हूँ"_s;
    struct Case {
        QString text;
        QString placeholder;
    } cases[] = {{QString(), u"Message"_s},
                 {u"some words"_s, u"Message"_s},
                 {hindi, u"Message"_s},
                 {QString(), hindi},
                 {hindi + u"\n"_s + hindi + u"\n"_s + hindi, u"Message"_s}};
    for (const Case& c : cases) {
        field->setPlaceholderText(c.placeholder);
        field->setText(c.text);
        QApplication::processEvents();
        const QString shown = c.text.isEmpty() ? c.placeholder : c.text;
        EXPECT_GE(field->viewport()->height(), qCeil(needed(shown)) - 1) << qPrintable(shown);
    }
}

// Destructive confirmations are in the danger colour; the safe choice has the focus and Enter.
TEST_F(ChatScreenTest, DestructiveConfirmationsAreNeverTheDefault) {
    const qint64 chat = directChat();
    auto* screen = open(chat);
    auto* field = screen->composer()->bar()->field();
    field->setText(u"keep me"_s);
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] {
        const Message* m = lastIn(*asha->store, chat);
        return m && m->id > 0 && m->text == u"keep me"_s;
    }));
    const Message sent = *lastIn(*asha->store, chat);

    struct Case {
        const char* name;
        std::function<void()> ask;
        QStringList dangers;
    };
    const QList<Case> cases = {
        {"delete message",
         [&] { screen->actions()->run(sent, u"delete"_s); },
         {u"everyone"_s, u"me"_s}},
        {"end secret chat", [&] { screen->chatMenu()->endSecret(true); }, {u"end"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.ask();
        QPointer<Overlay> dialog = overlay();
        ASSERT_NE(dialog, nullptr);
        for (const QString& code : c.dangers) {
            auto* button = dialog->panel()->findChild<QPushButton*>(code);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->property("tone").toString(), u"danger"_s);
            EXPECT_FALSE(button->isDefault());
            EXPECT_FALSE(button->hasFocus() || dialog->focusWidget() == button);
            // Enter on a destructive button does not run it.
            QTest::keyClick(button, Qt::Key_Return);
            EXPECT_FALSE(dialog.isNull() || dialog->isHidden());
        }
        auto* cancel = dialog->panel()->findChild<QPushButton*>(u"cancel"_s);
        ASSERT_NE(cancel, nullptr);
        EXPECT_TRUE(cancel->isDefault());
        EXPECT_EQ(dialog->focusWidget(), cancel);
        QTest::keyClick(cancel, Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return dialog.isNull() || dialog->isHidden(); }, 5000));
        QApplication::processEvents();
    }
    await(asha->store->syncNow());
    const Message* last = lastIn(*asha->store, chat);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->id, sent.id);
    EXPECT_FALSE(last->deleted);
    EXPECT_TRUE(asha->store->chat(chat) != nullptr);
}

}  // namespace
}  // namespace tovio::test
