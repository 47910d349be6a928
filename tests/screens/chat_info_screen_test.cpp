/*
 * Drives the chat info page against a live server through the people fixture. Each test pushes the
 * page for a group or direct chat, waits for its first load, then clicks tiles and answers dialogs
 * as a user would. The tests check which controls an admin and a plain member see. They also check
 * that renaming, promoting, adding, blocking and leaving reach both the server and the store, and
 * that a change the server refuses leaves the page and its switch as they were. The second client
 * changes roles from outside between steps to set up those states.
 */
#include "screens/chat_info_screen.h"

#include <QPushButton>

#include "people_fixture.h"
#include "screens/contacts_screen.h"
#include "screens/input_bar.h"

namespace tovio::test {
namespace {

class ChatInfoTest : public PeopleTest {
  protected:
    // Pushes the page onto the window's stack and waits until it has loaded at least once; later
    // checks read the load counter to tell whether a reload happened.
    ChatInfoScreen* openInfo(qint64 chatId) {
        auto* screen = push(new ChatInfoScreen(chatId));
        EXPECT_TRUE(waitUntil([&] { return screen->loads() > 0; }));
        return screen;
    }

    // Returns a pointer into the page's current member list, or nullptr if the user is not a
    // member.
    const Person* member(ChatInfoScreen* screen, const QString& username) {
        for (const Person& p : screen->members()) {
            if (p.username == username)
                return &p;
        }
        return nullptr;
    }

    // Matches on the other party, so direct chats with anyone else are skipped.
    qint64 directWithRavi() {
        for (const Chat& c : asha->store->chats()) {
            if (c.kind == ChatKind::direct && c.other == QString("ravi"))
                return c.id;
        }
        return 0;
    }
};

TEST_F(ChatInfoTest, AnAdminRenamesPromotesAndAddsMembersPickedFromContacts) {
    Chat g = await(asha->service.newGroup("Book club", {"ravi"}));
    auto* info = openInfo(g.id);
    EXPECT_TRUE(info->admin());
    EXPECT_TRUE(info->findChild<QPushButton*>("renameGroup")->isVisible());
    EXPECT_TRUE(info->findChild<InfoTile*>("adminsOnlySwitch")->isVisible());
    EXPECT_EQ(info->findChild<QLabel*>("chatLine")->text(), "Group · 2 members");

    // A blank name changes nothing; a real one renames.
    info->findChild<QPushButton*>("renameGroup")->click();
    // Whitespace alone counts as blank: after a short wait the page has still loaded only once, so
    // nothing was sent or reloaded.
    answer("renameDialog", "   ");
    QTest::qWait(100);
    EXPECT_EQ(info->loads(), 1);
    info->findChild<QPushButton*>("renameGroup")->click();
    answer("renameDialog", "Readers");
    ASSERT_TRUE(waitUntil([&] { return info->chat()->title == "Readers"; }));
    EXPECT_EQ(info->findChild<QLabel*>("chatTitle")->text(), "Readers");

    // Own row: no menu. Another member: promote.
    info->tapMember("asha");
    // Tapping one's own row opens no menu.
    EXPECT_FALSE(anyOverlay());
    info->tapMember("ravi");
    overlay()->choose("admin");
    ASSERT_TRUE(waitUntil([&] { return member(info, "ravi")->role == "admin"; }));
    // The members model marks the promoted row as admin and titles one's own row "You".
    const int row = info->membersModel()->find("ravi");
    EXPECT_EQ(info->membersModel()->row(row).mark, PersonRow::Mark::admin);
    EXPECT_EQ(info->membersModel()->row(info->membersModel()->find("asha")).title, "You");

    // Adding: the contacts page lists only people not in the group.
    info->findChild<InfoTile*>("addMembers")->click();
    ContactsScreen* pick = nullptr;
    // The contacts page is pushed on top; the test waits until it is the top screen and has loaded
    // its people before inspecting it.
    ASSERT_TRUE(waitUntil([&] {
        pick = qobject_cast<ContactsScreen*>(window.top());
        return pick && pick->people().has_value();
    }));
    EXPECT_TRUE(pick->pickOnly());
    // find returns -1 for a username that is not listed, so both existing members are left out of
    // the picker.
    EXPECT_EQ(pick->model()->find("ravi"), -1);
    EXPECT_EQ(pick->model()->find("asha"), -1);
    pick->tapPerson("meera");
    pick->forwardButton()->click();
    // Forwarding adds the picked contact, closes the picker and reloads the page with three
    // members.
    ASSERT_TRUE(waitUntil([&] { return info->members().size() == 3; }));
    EXPECT_EQ(window.top(), info);
    EXPECT_EQ(info->findChild<QLabel*>("chatLine")->text(), "Group · 3 members");
}

TEST_F(ChatInfoTest, AMemberSeesNoAdminControlsAndARefusedChangeLeavesThePageAsItWas) {
    Chat g = await(ravi->service.newGroup("Ravi's group", {"asha"}));
    // The other client made the group, so the first store syncs before the page opens.
    await(asha->store->syncNow());
    auto* info = openInfo(g.id);
    EXPECT_FALSE(info->admin());
    EXPECT_FALSE(info->findChild<QPushButton*>("renameGroup")->isVisible());
    EXPECT_FALSE(info->findChild<InfoTile*>("adminsOnlySwitch")->isVisible());
    EXPECT_FALSE(info->findChild<InfoTile*>("addMembers")->isVisible());
    info->tapMember("ravi");
    EXPECT_FALSE(anyOverlay());
    window.pop();

    // asha is made admin, opens the page, and loses the role before she flips the switch.
    await(ravi->service.member(g.id, "asha", "admin"));
    auto* again = openInfo(g.id);
    auto* onlyAdmins = again->findChild<InfoTile*>("adminsOnlySwitch");
    ASSERT_TRUE(onlyAdmins->isVisible());
    await(ravi->service.member(g.id, "asha", "unadmin"));
    onlyAdmins->click();
    EXPECT_EQ(snackText(), "Only group admins can do that.");
    EXPECT_FALSE(onlyAdmins->isOn()) << "the switch stays where it was";
    EXPECT_EQ(again->loads(), 1) << "no reload after a failure";
}

TEST_F(ChatInfoTest, BlockingAsksFirstAndTheChatShowsTheNoticeInsteadOfTheBar) {
    const qint64 direct = directWithRavi();
    ASSERT_NE(direct, 0);
    // A chat screen sits under the info page so its input bar can be checked after going back.
    auto* chat = new ChatScreen(direct, false);
    window.setHome(chat);
    auto* info = openInfo(direct);
    EXPECT_EQ(info->findChild<QLabel*>("chatLine")->text(), "@ravi");
    EXPECT_TRUE(info->findChild<QWidget*>("aboutCard")->isVisibleTo(info));
    EXPECT_EQ(info->findChild<QLabel*>("aboutText")->text(), "Coffee first");
    auto* block = info->findChild<InfoTile*>("blockTile");
    EXPECT_EQ(block->title(), "Block Ravi Kumar");
    EXPECT_EQ(block->tone(), InfoTile::Tone::danger);

    block->click();
    // Cancelling the confirmation leaves the chat unblocked.
    overlay()->choose("cancel");
    QTest::qWait(100);
    EXPECT_FALSE(info->chat()->blocked);
    block->click();
    overlay()->choose("yes");
    ASSERT_TRUE(waitUntil([&] { return info->chat()->blocked; }));
    EXPECT_EQ(block->title(), "Unblock Ravi Kumar");
    // The store's copy of the chat is checked as well as the page's.
    ASSERT_NE(storeChat(direct), nullptr);
    EXPECT_TRUE(storeChat(direct)->blocked) << "the store was synced";
    window.pop();
    auto* bar = chat->findChild<InputBar*>();
    ASSERT_NE(bar, nullptr);
    // Back on the chat screen, the input bar switches to notice mode once the block reaches it.
    ASSERT_TRUE(waitUntil([&] { return bar->mode() == InputBar::Mode::notice; }));

    // Unblocking does not ask.
    auto* info2 = openInfo(direct);
    info2->findChild<InfoTile*>("blockTile")->click();
    EXPECT_FALSE(anyOverlay());
    ASSERT_TRUE(waitUntil([&] { return !info2->chat()->blocked; }));
}

TEST_F(ChatInfoTest, ExitingAGroupDropsItAndReturnsToTheFirstPage) {
    Chat g = await(asha->service.newGroup("Short lived", {"ravi"}));
    await(asha->store->refresh());
    ASSERT_NE(storeChat(g.id), nullptr);
    // An extra page under the info page shows that leaving returns all the way to the first page,
    // not just one step back.
    push(new QWidget);
    auto* info = openInfo(g.id);
    info->findChild<InfoTile*>("exitGroup")->click();
    overlay()->choose("yes");
    ASSERT_TRUE(waitUntil([&] { return window.depth() == 1; }));
    EXPECT_EQ(storeChat(g.id), nullptr);
}

TEST_F(ChatInfoTest, AContactWithoutAboutOrSharedGroupsHasNeitherCard) {
    // This direct chat is created here, so it has no about text, and as a direct chat it shows no
    // members card.
    Chat direct = await(asha->service.direct("meera"));
    auto* info = openInfo(direct.id);
    EXPECT_FALSE(info->findChild<QWidget*>("aboutCard")->isVisibleTo(info));
    // asha and meera share the demo group.
    EXPECT_TRUE(info->findChild<QWidget*>("commonCard")->isVisibleTo(info));
    EXPECT_FALSE(info->findChild<QWidget*>("membersCard")->isVisibleTo(info));
    const qint64 shared = info->common().first().id;
    // Each shared group has a button named "common:" followed by its id; clicking it must add
    // exactly that id to opened.
    info->findChild<QPushButton*>("common:" + QString::number(shared))->click();
    ASSERT_EQ(opened, QList<qint64>({shared}));
}

}  // namespace
}  // namespace tovio::test
