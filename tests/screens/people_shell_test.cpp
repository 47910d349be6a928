// The people pages inside the whole app: the new-chat button, the chat the contacts page starts
// opening beside the list, the settings tab and its sign-out.
#include <QCheckBox>
#include <QPushButton>

#include "app/app_fixture.h"
#include "screens/chat_context.h"
#include "screens/chat_info_screen.h"
#include "screens/chat_screen.h"
#include "screens/contacts_screen.h"
#include "screens/settings_screen.h"
#include "store/chat_store.h"
#include "support/server_process.h"
#include "ui/navigator.h"
#include "widgets/info_tile.h"

namespace tovio::test {
namespace {

// The whole app at 1000 by 700: sign in, get past the gate, start a chat from the contacts page,
// check the chat pane and its info page, then sign out from the settings tab.
TEST(PeopleShell, NewChatOpensBesideTheListAndSettingsSignsOut) {
    ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    TempDir profile;
    auto app = makeApp(server.origin(), profile.path(), QSize(1000, 700));
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::signIn; }));
    signIn(*app, "asha", server.demoPassword());
    ASSERT_TRUE(waitFor([&] {
        return app->gate()->shows() == Gate::Shows::terms ||
               app->gate()->shows() == Gate::Shows::shell;
    }));
    // The terms page appears only some of the time, so the test accepts it only when the gate
    // shows it.
    if (app->gate()->shows() == Gate::Shows::terms) {
        auto* terms = app->gate()->content();
        terms->findChild<QCheckBox*>("agree")->click();
        terms->findChild<QPushButton*>("accept")->click();
    }
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::shell; }));
    auto* shell = app->findChild<HomeShell*>();
    // The store must have loaded before the new-chat button is used.
    ASSERT_TRUE(waitFor([&] { return shell->store()->loaded(); }));
    Navigator* nav = app->navigator();

    shell->findChild<QPushButton*>("newChat")->click();
    auto* contacts = qobject_cast<ContactsScreen*>(nav->top());
    ASSERT_NE(contacts, nullptr);
    // People load asynchronously, so the test waits for the list before it taps meera.
    ASSERT_TRUE(waitFor([&] { return contacts->people().has_value(); }));
    contacts->tapPerson("meera");
    ASSERT_TRUE(waitFor([&] { return shell->selectedChat().has_value(); }));
    // A depth of one means the contacts page was popped and only the shell is left on the
    // navigator.
    EXPECT_EQ(nav->depth(), 1) << "the contacts page closed";
    EXPECT_EQ(shell->tab(), 0);
    const Chat* opened = shell->store()->chat(*shell->selectedChat());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->other, QString("meera"));

    // The open chat offers its info page, which the shell makes.
    ChatScreen* pane = nullptr;
    // The pane is found by its type, and the test waits until it shows the chat that was just
    // opened.
    ASSERT_TRUE(waitFor([&] {
        pane = shell->findChild<ChatScreen*>();
        return pane && pane->chatId() == opened->id;
    }));
    ASSERT_TRUE(pane->context().offers(ChatScreenHost::Feature::chatInfo));
    // The test owns the page that the host returns and deletes it at once.
    QWidget* info = pane->context().host().chatInfoPage(opened->id);
    EXPECT_NE(qobject_cast<ChatInfoScreen*>(info), nullptr);
    delete info;

    // Tab index 2 is settings. The profile has to load before the sign-out tile is clicked.
    shell->setTab(2);
    auto* settings = shell->findChild<SettingsScreen*>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitFor([&] { return settings->me().has_value(); }));
    settings->findChild<InfoTile*>("signOut")->click();
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::signIn; }));
}

}  // namespace
}  // namespace tovio::test
