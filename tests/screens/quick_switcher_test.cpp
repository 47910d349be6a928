// The quick switcher: Ctrl+K anywhere in the signed-in app, chats by any part of their name,
// people without a chat from the server's people search, and its keys.
#include "screens/quick_switcher.h"

#include <QApplication>
#include <QLineEdit>

#include "app/app_fixture.h"
#include "screens/chats_screen.h"
#include "store/chat_store.h"
#include "support/server_process.h"
#include "ui/navigator.h"
#include "ui/sheet.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

Chat chat(qint64 id, const char* title, const char* other = nullptr) {
    Chat c;
    c.id = id;
    c.title = QString::fromUtf8(title);
    if (other) {
        c.other = QString::fromUtf8(other);
    }
    return c;
}

TEST(ChatsMatching, ByAnyPartOfTheTitleOrTheOtherPersonsUserName) {
    const QList<Chat> chats{chat(1, "Weekend trip"), chat(2, "Ravi Kumar", "ravi"),
                            chat(3, "Mum", "sunita_r"), chat(4, "Trip photos")};
    struct Case {
        const char* query;
        QList<qint64> ids;
    };
    const Case cases[] = {
        {"", {1, 2, 3, 4}},  // everything, in the store's order
        {"trip", {1, 4}},    // part of a title, any case
        {"EKEND T", {1}},    // across a word boundary
        {"sunita", {3}},     // the other person's user name
        {"  kum  ", {2}},    // surrounding blanks do not count
        {"meera", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chatsMatching(chats, QString::fromUtf8(c.query)), c.ids) << c.query;
    }
}

// asha signed in on a wide window against a server of her own.
class QuickSwitcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        app = makeApp(server.origin(), profile.path(), QSize(1000, 700));
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
        shell = enterShell(*app, server.demoPassword());
        ASSERT_TRUE(shell);
    }
    void TearDown() override {
        if (shell) {
            shell->store()->stop();
            waitFor([&] { return !shell->store()->syncing(); }, 3000);
            QTest::qWait(300);
        }
    }

    void press(QKeyCombination keys) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : app.get();
        QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
        QApplication::processEvents();
    }
    // Ctrl+K, and the switcher it opened.
    QuickSwitcher* open() {
        press(QKeyCombination(Qt::CTRL, Qt::Key_K));
        auto* found = app->findChild<QuickSwitcher*>();
        return found && found->isVisible() ? found : nullptr;
    }
    qint64 chatTitled(const QString& title) {
        for (const Chat& c : shell->store()->chats()) {
            if (c.title == title) {
                return c.id;
            }
        }
        return 0;
    }

    ServerProcess server;
    TempDir profile;
    std::unique_ptr<TovioApp> app;
    HomeShell* shell = nullptr;
};

TEST_F(QuickSwitcherTest, CtrlKFindsAChatByAPartOfItsName) {
    // From inside another field too: the composer of an open chat.
    shell->open(shell, chatTitled(u"Ravi Kumar"_s));
    ASSERT_TRUE(waitFor([&] { return shell->store()->openChatId().has_value(); }));
    QuickSwitcher* switcher = open();
    ASSERT_TRUE(switcher);
    EXPECT_EQ(QApplication::focusWidget(), switcher->field());
    QTest::keyClicks(switcher->field(), u"KEND"_s);
    const qint64 group = chatTitled(u"Weekend trip"_s);
    ASSERT_EQ(switcher->items().size(), 1);
    EXPECT_EQ(switcher->items()[0].chatId, group);
    press(QKeyCombination(Qt::Key_Return));
    EXPECT_TRUE(waitFor([&] { return shell->selectedChat() == group; }, 3000));
    EXPECT_TRUE(waitFor([&] { return !app->findChild<QuickSwitcher*>(); }, 2000));
}

TEST_F(QuickSwitcherTest, OffersPeopleWithoutAChatAndStartsTheirChat) {
    QuickSwitcher* switcher = open();
    ASSERT_TRUE(switcher);
    // ravi has a chat: he is offered as that chat, not again as a person.
    QTest::keyClicks(switcher->field(), u"ravi"_s);
    ASSERT_TRUE(waitFor([&] { return switcher->answers() == 1; }, 5000));
    ASSERT_EQ(switcher->items().size(), 1);
    EXPECT_EQ(switcher->items()[0].chatId, chatTitled(u"Ravi Kumar"_s));

    switcher->field()->clear();
    QTest::keyClicks(switcher->field(), u"meer"_s);
    ASSERT_TRUE(waitFor([&] { return switcher->answers() == 2; }, 5000));
    EXPECT_EQ(switcher->searches(), 2);  // one search per pause in typing, not one per key
    ASSERT_EQ(switcher->items().size(), 1);
    EXPECT_EQ(switcher->items()[0].chatId, 0);
    EXPECT_EQ(switcher->items()[0].username, u"meera"_s);
    press(QKeyCombination(Qt::Key_Return));
    qint64 opened = 0;
    ASSERT_TRUE(waitFor([&] {
        const Chat* c =
            shell->selectedChat() ? shell->store()->chat(*shell->selectedChat()) : nullptr;
        opened = c && c->other == u"meera"_s ? c->id : 0;
        return opened != 0;
    }));
    EXPECT_EQ(shell->store()->chat(opened)->kind, ChatKind::direct);
}

TEST_F(QuickSwitcherTest, UpDownMoveEnterOpensEscapeCloses) {
    // From a one-line field too, where Ctrl+K could mean "delete to the end of the line".
    auto* search = shell->chatsScreen()->findChild<QLineEdit*>(u"search"_s);
    search->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), search);
    QuickSwitcher* switcher = open();
    ASSERT_TRUE(switcher);
    ASSERT_EQ(switcher->items().size(), 2);  // every chat for an empty field
    struct Step {
        Qt::Key key;
        int current;
    };
    for (const Step step : {Step{Qt::Key_Down, 1}, Step{Qt::Key_Down, 1}, Step{Qt::Key_Up, 0},
                            Step{Qt::Key_Up, 0}, Step{Qt::Key_Down, 1}}) {
        press(QKeyCombination(step.key));
        EXPECT_EQ(switcher->current(), step.current);
    }
    // Escape closes the switcher and nothing under it.
    press(QKeyCombination(Qt::Key_Escape));
    EXPECT_TRUE(waitFor([&] { return !app->findChild<QuickSwitcher*>(); }, 2000));
    EXPECT_FALSE(shell->selectedChat().has_value());

    // Enter opens the row moved to.
    switcher = open();
    ASSERT_TRUE(switcher);
    press(QKeyCombination(Qt::Key_Down));
    const qint64 second = switcher->items()[1].chatId;
    press(QKeyCombination(Qt::Key_Enter));
    EXPECT_TRUE(waitFor([&] { return shell->selectedChat() == second; }, 3000));
}

}  // namespace
}  // namespace tovio::test
