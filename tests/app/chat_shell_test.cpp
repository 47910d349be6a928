// The home shell shows the conversation screen: beside the list on a wide window, as a page of
// its own on a narrow one.
#include <QCheckBox>
#include <QToolButton>

#include "app/app_fixture.h"
#include "screens/chat_screen.h"
#include "screens/message_list_model.h"
#include "store/chat_store.h"
#include "support/server_process.h"
#include "ui/navigator.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

TEST(ChatShell, OpensTheConversationEmbeddedOrAsAPage) {
    ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    TempDir profile;
    auto app = makeApp(server.origin(), profile.path(), QSize(1000, 700));
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::signIn; }));
    signIn(*app, u"asha"_s, server.demoPassword());
    ASSERT_TRUE(waitFor([&] {
        return app->gate()->shows() == Gate::Shows::terms ||
               app->gate()->shows() == Gate::Shows::shell;
    }));
    if (app->gate()->shows() == Gate::Shows::terms) {
        auto* terms = app->gate()->content();
        terms->findChild<QCheckBox*>(u"agree"_s)->click();
        terms->findChild<QPushButton*>(u"accept"_s)->click();
    }
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::shell; }));
    auto* shell = app->findChild<HomeShell*>();
    ASSERT_TRUE(shell);
    ASSERT_TRUE(waitFor([&] { return shell->store()->loaded(); }));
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
    page->findChild<QToolButton*>(u"back"_s)->click();
    EXPECT_TRUE(waitFor([&] { return nav->depth() == 1; }));
}

}  // namespace
}  // namespace tovio::test
