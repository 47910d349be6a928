// The home shell shows the conversation screen: beside the list on a wide window, as a page of
// its own on a narrow one.
#include <QCheckBox>
#include <QListView>
#include <QToolButton>

#include "app/app_fixture.h"
#include "screens/chat_list_model.h"
#include "screens/chat_screen.h"
#include "screens/chats_screen.h"
#include "screens/composer.h"
#include "screens/input_bar.h"
#include "screens/message_list_model.h"
#include "screens/message_list_view.h"
#include "store/chat_store.h"
#include "support/server_process.h"
#include "ui/navigator.h"
#include "widgets/bubble.h"
#include "widgets/title_bar.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

// The conversation shown beside the list, once it has its messages.
ChatScreen* shownPane(HomeShell* shell, qint64 chat) {
    ChatScreen* pane = nullptr;
    const bool shown = waitFor([&] {
        pane = shell->findChild<ChatScreen*>();
        return pane && pane->chatId() == chat && pane->model()->rowCount() > 1 &&
               shell->store()->openChatId() == chat;
    });
    return shown ? pane : nullptr;
}

// Stops polling and lets the requests still on their way finish before the app goes.
void settle(HomeShell* shell) {
    shell->store()->stop();
    waitFor([&] { return !shell->store()->syncing(); }, 3000);
    QTest::qWait(300);
}

// asha signed in on a wide window of her own, against a server of its own.
class ChatShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        app = makeApp(server.origin(), profile.path(), QSize(1000, 700));
        shell = enterShell(*app, server.demoPassword());
        ASSERT_TRUE(shell);
    }
    void TearDown() override {
        if (shell) {
            settle(shell);
        }
    }

    ServerProcess server;
    TempDir profile;
    std::unique_ptr<TovioApp> app;
    HomeShell* shell = nullptr;
};

MessageField* fieldOf(ChatScreen* screen) {
    return screen->findChild<MessageField*>(u"messageField"_s);
}

TEST_F(ChatShellTest, OpensTheConversationEmbeddedOrAsAPage) {
    const qint64 chat = shell->store()->chats().first().id;

    // Wide: embedded beside the list, without a back arrow.
    shell->open(shell, chat);
    ChatScreen* pane = nullptr;
    ASSERT_TRUE(waitFor([&] {
        pane = shell->findChild<ChatScreen*>();
        return pane && pane->model()->rowCount() > 1;
    }));
    EXPECT_TRUE(pane->embedded());
    EXPECT_EQ(pane->chatId(), chat);
    EXPECT_TRUE(pane->findChild<QToolButton*>(u"back"_s)->isHidden());
    EXPECT_EQ(shell->store()->openChatId(), chat);

    // Narrow: pushed as a page that its back arrow closes.
    app->resize(700, 700);
    QApplication::processEvents();
    shell->open(shell, chat);
    auto* nav = app->navigator();
    ASSERT_TRUE(waitFor([&] { return nav->depth() == 2; }));
    auto* page = qobject_cast<ChatScreen*>(nav->top());
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->embedded());
    // Its back arrow is the one of every other page.
    {
        auto* back = page->findChild<QToolButton*>(u"back"_s);
        TitleBar bar;
        const QSize iconSize(24, 24);
        EXPECT_EQ(back->icon().pixmap(iconSize).toImage(),
                  bar.backButton()->icon().pixmap(iconSize).toImage());
    }
    // Opening it again while it is the page shown keeps that page.
    shell->open(shell, chat);
    QApplication::processEvents();
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->top(), page);
    page->findChild<QToolButton*>(u"back"_s)->click();
    EXPECT_TRUE(waitFor([&] { return nav->depth() == 1; }));
}

// Opening the chat already beside the list again (from code, a click or a double click on its
// row) keeps its screen, what is typed in it, and the chat open in the store.
TEST_F(ChatShellTest, OpeningTheShownChatAgainKeepsIt) {
    const qint64 chat = shell->store()->chats().first().id;
    shell->open(shell, chat);
    QPointer<ChatScreen> pane = shownPane(shell, chat);
    ASSERT_TRUE(pane);
    fieldOf(pane)->setText(u"half a thought"_s);

    auto* list = shell->chatsScreen()->findChild<QListView*>(u"chatList"_s);
    ASSERT_TRUE(list);
    QModelIndex row;
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        const QModelIndex index = list->model()->index(i, 0);
        if (index.data(ChatListModel::IdRole).toLongLong() == chat) {
            row = index;
        }
    }
    ASSERT_TRUE(row.isValid());
    shell->open(shell, chat);
    const QPoint centre = list->visualRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::qWait(200);

    ASSERT_TRUE(pane);
    EXPECT_EQ(shell->findChild<ChatScreen*>(), pane.data());
    EXPECT_EQ(fieldOf(pane)->text(), u"half a thought"_s);
    EXPECT_EQ(shell->store()->openChatId(), chat);
}

// Each chat keeps its unsent text and the reply it answers while another chat is open, beside
// the list or as a page; a cleared draft is forgotten.
TEST_F(ChatShellTest, KeepsEachChatsDraft) {
    ASSERT_GE(shell->store()->chats().size(), 2);
    const qint64 first = shell->store()->chats().at(0).id;
    const qint64 second = shell->store()->chats().at(1).id;

    shell->open(shell, first);
    auto* pane = shownPane(shell, first);
    ASSERT_TRUE(pane);
    const Message answered = shell->store()->messages(first)->last();
    pane->composer()->startReply(answered);
    fieldOf(pane)->setText(u"draft one"_s);

    shell->open(shell, second);
    pane = shownPane(shell, second);
    ASSERT_TRUE(pane);
    EXPECT_TRUE(fieldOf(pane)->text().isEmpty());
    EXPECT_FALSE(pane->composer()->replyTo());

    shell->open(shell, first);
    pane = shownPane(shell, first);
    ASSERT_TRUE(pane);
    EXPECT_EQ(fieldOf(pane)->text(), u"draft one"_s);
    ASSERT_TRUE(pane->composer()->replyTo());
    EXPECT_EQ(pane->composer()->replyTo()->id, answered.id);

    // As a page on a narrow window, and forgotten once cleared.
    app->resize(700, 700);
    auto* nav = app->navigator();
    for (const QString& typed : {u"draft one"_s, QString()}) {
        shell->open(shell, first);
        ASSERT_TRUE(waitFor([&] { return nav->depth() == 2; }));
        QPointer<ChatScreen> page = qobject_cast<ChatScreen*>(nav->top());
        ASSERT_TRUE(page);
        EXPECT_EQ(fieldOf(page)->text(), typed);
        fieldOf(page)->clear();
        page->findChild<InputBar*>()->findChild<QToolButton*>(u"bannerClose"_s)->click();
        nav->pop();
        ASSERT_TRUE(waitFor([&] { return nav->depth() == 1 && !page; }));
    }
}

// Narrowing the window hides the chat beside the list, so it is no longer open (new messages
// stay unread); widening shows it again with what was typed.
TEST_F(ChatShellTest, ANarrowWindowClosesTheHiddenChat) {
    const qint64 chat = shell->store()->chats().first().id;
    shell->open(shell, chat);
    auto* pane = shownPane(shell, chat);
    ASSERT_TRUE(pane);
    fieldOf(pane)->setText(u"not yet sent"_s);

    app->resize(700, 700);
    EXPECT_TRUE(
        waitFor([&] { return !shell->store()->openChatId() && !shell->findChild<ChatScreen*>(); }));

    app->resize(1000, 700);
    EXPECT_EQ(shell->selectedChat(), chat);
    pane = shownPane(shell, chat);
    ASSERT_TRUE(pane);
    EXPECT_EQ(fieldOf(pane)->text(), u"not yet sent"_s);
}

// The right edge of the newest own bubble, found through the list's own hit testing along
// the bubble's middle line; -1 when there is none.
int ownBubbleRight(ChatScreen* pane, const QString& me) {
    MessageListView* list = pane->list();
    const auto* messages = pane->model();
    for (int row = messages->rowCount() - 1; row >= 0; --row) {
        const Message* m = messages->message(row);
        if (!m || m->sender != me) {
            continue;
        }
        const QRect rect = list->visualRect(messages->index(row));
        if (!rect.isValid()) {
            return -1;
        }
        const int y = rect.center().y();
        for (int x = list->viewport()->width() - 1; x >= 0; --x) {
            const auto [id, hit] = list->hitAt(QPoint(x, y));
            if (id == m->id && hit.part != MessageBubble::Part::none) {
                return x;
            }
        }
        return -1;
    }
    return -1;
}

// Own bubbles keep to the right edge of the list through every resize of the window, wide and
// narrow layouts included.
TEST_F(ChatShellTest, OwnBubblesFollowTheRightEdge) {
    const qint64 chat = shell->store()->chats().first().id;
    shell->open(shell, chat);
    auto* pane = shownPane(shell, chat);
    ASSERT_TRUE(pane);
    fieldOf(pane)->setText(u"mine, on the right"_s);
    emit fieldOf(pane)->sendRequested();
    ASSERT_TRUE(waitFor([&] { return ownBubbleRight(pane, shell->user()) > 0; }));

    for (const int width : {1400, 1000, 1300, 700, 1200}) {
        app->resize(width, 700);
        QApplication::processEvents();
        if (width < HomeShell::kWideFrom) {
            continue;
        }
        pane = shownPane(shell, chat);
        ASSERT_TRUE(pane) << width;
        ASSERT_TRUE(waitFor([&] { return ownBubbleRight(pane, shell->user()) > 0; })) << width;
        const int edge = pane->list()->viewport()->width();
        EXPECT_GT(ownBubbleRight(pane, shell->user()), edge - 40) << "window " << width;
    }
}

}  // namespace
}  // namespace tovio::test
