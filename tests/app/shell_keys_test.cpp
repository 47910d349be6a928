// The keyboard shortcuts of the signed-in app: moving between chats, finding in the open one,
// the list of shortcuts, and none of them before signing in.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include "app/app_fixture.h"
#include "screens/chat_find_bar.h"
#include "screens/chat_list_model.h"
#include "screens/chat_screen.h"
#include "screens/chats_screen.h"
#include "screens/message_list_model.h"
#include "screens/quick_switcher.h"
#include "screens/shortcuts_sheet.h"
#include "store/chat_store.h"
#include "support/async.h"
#include "support/server_process.h"
#include "ui/navigator.h"
#include "ui/sheet.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

// Presses keys where the focus is, as a user does.
void press(QWidget* window, QKeyCombination keys) {
    // The offscreen platform drops the window's activation when a conversation page opens (a
    // window on a desktop stays active): give it back, as a user's window has it.
    if (QApplication::activeWindow() != window) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
    QApplication::processEvents();
}

Overlay* shownLayer(QWidget* window, const QString& name) {
    for (auto* o : window->findChildren<Overlay*>(name)) {
        if (o->isVisible()) {
            return o;
        }
    }
    return nullptr;
}

class ShellKeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        app = makeApp(server.origin(), profile.path(), QSize(1000, 700));
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    }
    void TearDown() override {
        if (shell) {
            shell->store()->stop();
            waitFor([&] { return !shell->store()->syncing(); }, 3000);
            QTest::qWait(300);
        }
    }

    // The ids of the chats list, in its order.
    QList<qint64> order() {
        QList<qint64> ids;
        auto* model = shell->chatsScreen()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            ids.append(model->row(i).id);
        }
        return ids;
    }
    // The conversation on screen: beside the list, or the page on top.
    qint64 shownChat() {
        auto* nav = app->navigator();
        if (nav->depth() > 1) {
            auto* page = qobject_cast<ChatScreen*>(nav->top());
            return page ? page->chatId() : -1;
        }
        auto* pane = shell->findChild<ChatScreen*>();
        return pane ? pane->chatId() : 0;
    }

    ServerProcess server;
    TempDir profile;
    std::unique_ptr<TovioApp> app;
    HomeShell* shell = nullptr;
};

TEST_F(ShellKeysTest, ListsEveryShortcutAndActsOnlyOnceSignedIn) {
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::signIn; }));
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::CTRL, Qt::Key_K), QKeyCombination(Qt::CTRL, Qt::Key_Slash)}) {
        press(app.get(), keys);
        EXPECT_EQ(shownLayer(app.get(), u"quickSwitcher"_s), nullptr);
        EXPECT_EQ(shownLayer(app.get(), u"shortcutsSheet"_s), nullptr);
    }

    shell = enterShell(*app, server.demoPassword());
    ASSERT_TRUE(shell);
    press(app.get(), QKeyCombination(Qt::CTRL, Qt::Key_Slash));
    Overlay* sheet = shownLayer(app.get(), u"shortcutsSheet"_s);
    ASSERT_TRUE(sheet);
    QStringList listed;
    for (auto* keys : sheet->findChildren<QLabel*>(u"keys"_s)) {
        listed.append(keys->text());
    }
    QStringList does;
    for (auto* text : sheet->findChildren<QLabel*>(u"does"_s)) {
        does.append(text->text());
    }
    EXPECT_EQ(listed, (QStringList{u"Ctrl+K"_s, u"Ctrl+F"_s, u"Alt+Up"_s, u"Alt+Down"_s,
                                   u"Ctrl+/"_s, u"Up"_s, u"F5"_s}));
    ASSERT_EQ(does.size(), 7);
    EXPECT_EQ(does[5], u"Edit your last message"_s);
    // Other shortcuts wait while the sheet is over the window.
    press(app.get(), QKeyCombination(Qt::CTRL, Qt::Key_K));
    EXPECT_EQ(shownLayer(app.get(), u"quickSwitcher"_s), nullptr);
    press(app.get(), QKeyCombination(Qt::Key_Escape));
    EXPECT_TRUE(waitFor([&] { return !shownLayer(app.get(), u"shortcutsSheet"_s); }, 2000));
    EXPECT_EQ(app->navigator()->depth(), 1);

    // A field on a page that claims every key for itself still lets the app's keys through.
    struct GreedyField : QLineEdit {
        bool event(QEvent* e) override {
            if (e->type() == QEvent::ShortcutOverride) {
                e->accept();
                return true;
            }
            return QLineEdit::event(e);
        }
    };
    auto* field = new GreedyField;
    app->navigator()->push(field);
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    press(app.get(), QKeyCombination(Qt::CTRL, Qt::Key_K));
    EXPECT_TRUE(shownLayer(app.get(), u"quickSwitcher"_s));
}

// Alt+Down / Alt+Up walk the chats list in its order and stop at its ends; with no chat open
// Alt+Down opens the first and Alt+Up the last. Ctrl+F finds in the chat on screen.
TEST_F(ShellKeysTest, MovesBetweenChatsAndFindsInTheOpenOne) {
    shell = enterShell(*app, server.demoPassword());
    ASSERT_TRUE(shell);
    // A third chat, so that there is a middle one.
    await(app->service().direct(u"meera"_s));
    await(shell->store()->refresh());
    ASSERT_TRUE(waitFor([&] { return order().size() == 3; }));
    const QList<qint64> ids = order();

    struct Step {
        Qt::Key key;
        int expected;  // index in the list's order
    };
    const QList<Step> steps{
        {Qt::Key_Up, 2},                                      // nothing open: the last
        {Qt::Key_Down, 2},                                    // the end: stays
        {Qt::Key_Up, 1},   {Qt::Key_Up, 0}, {Qt::Key_Up, 0},  // the start: stays
        {Qt::Key_Down, 1},
    };
    for (const QString& layout : {u"wide"_s, u"narrow"_s}) {
        if (layout == u"narrow"_s) {
            app->resize(700, 700);
            QApplication::processEvents();
            app->navigator()->popToFirst();
            QApplication::processEvents();
            ASSERT_FALSE(shell->wide());
        }
        for (const Step& step : steps) {
            press(app.get(), QKeyCombination(Qt::ALT, step.key));
            EXPECT_TRUE(waitFor([&] { return shownChat() == ids[step.expected]; }, 3000))
                << layout.toStdString() << " expected " << step.expected;
            // One conversation page at a time.
            EXPECT_LE(app->navigator()->depth(), 2) << layout.toStdString();
        }
    }

    // Ctrl+F on the conversation page: its find bar, with the typing in its field.
    auto* page = qobject_cast<ChatScreen*>(app->navigator()->top());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() > 1; }));
    press(app.get(), QKeyCombination(Qt::CTRL, Qt::Key_F));
    ChatFindBar* bar = ChatFindBar::of(page);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), bar->field());
    press(app.get(), QKeyCombination(Qt::Key_Escape));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(app->navigator()->depth(), 2);  // Escape closed the bar, not the page

    // With no conversation on screen, Ctrl+F goes to the chats list's search.
    app->navigator()->popToFirst();
    QApplication::processEvents();
    press(app.get(), QKeyCombination(Qt::CTRL, Qt::Key_F));
    EXPECT_EQ(QApplication::focusWidget(),
              shell->chatsScreen()->findChild<QLineEdit*>(u"search"_s));
}

}  // namespace
}  // namespace tovio::test
