/*
 * Tests of the contacts screen: starting one-to-one, group and secret chats, the pick mode that
 * returns names, debounced search, and row texts. They run on the PeopleTest fixture, whose push,
 * answer, overlay, opened and storeChat drive the navigator and dialogs and record which chats
 * were opened. loaded waits until the screen holds a people list. Most tests then tap people with
 * tapPerson and check titles, picks, opened chats and the store. One test replaces the screen's
 * search with a scripted function through setSearchForTests and resets it with an empty one at the
 * end.
 */
#include "screens/contacts_screen.h"

#include <QPushButton>

#include "people_fixture.h"
#include "ui/completer.h"
#include "widgets/title_bar.h"

namespace tovio::test {
namespace {

using ContactsTest = PeopleTest;

// The wait is a non-fatal EXPECT, and the screen is returned even on a timeout, so the caller goes
// on and its later checks report the failure.
ContactsScreen* loaded(ContactsScreen* screen) {
    EXPECT_TRUE(waitUntil([&] { return screen->people().has_value(); }));
    return screen;
}

QString titleOf(ContactsScreen* screen) {
    return screen->titleBar()->titleLabel()->text();
}

TEST_F(ContactsTest, StartsOneToOneGroupAndSecretChatsAndOpensEach) {
    // One-to-one: a tap opens it.
    auto* direct = loaded(push(new ContactsScreen));
    EXPECT_EQ(titleOf(direct), "New chat");
    // In the default mode a tap opens a direct chat. The store must already know the chat, and the
    // contacts page must be gone (depth 1).
    direct->tapPerson("meera");
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    ASSERT_NE(storeChat(opened[0]), nullptr) << "the store knows the chat before it opens";
    EXPECT_EQ(storeChat(opened[0])->other, QString("meera"));
    EXPECT_EQ(window.depth(), 1) << "the page closed";

    // Group: tick two, name it (trimmed), open it.
    auto* group = loaded(push(new ContactsScreen));
    // The newGroup tile switches the same screen into group mode, and the tile hides itself.
    group->findChild<InfoTile*>("newGroup")->click();
    EXPECT_EQ(titleOf(group), "New group");
    EXPECT_FALSE(group->findChild<InfoTile*>("newGroup")->isVisible());
    group->tapPerson("ravi");
    group->tapPerson("meera");
    // The title carries the number of picks ("· 2"), and picked() keeps tap order: ravi, then
    // meera.
    EXPECT_EQ(titleOf(group), "New group · 2");
    EXPECT_EQ(group->picked(), QStringList({"ravi", "meera"}));
    group->forwardButton()->click();
    // The name is entered with spaces around it. The chat is expected to be titled "Hikers", so
    // the name is trimmed.
    answer("groupNameDialog", "  Hikers  ");
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    ASSERT_NE(storeChat(opened[1]), nullptr);
    EXPECT_EQ(storeChat(opened[1])->kind, ChatKind::group);
    EXPECT_EQ(storeChat(opened[1])->title, "Hikers");

    // Secret chat: declining keeps the mode; accepting starts it.
    auto* secret = loaded(push(new ContactsScreen));
    secret->findChild<InfoTile*>("newSecretChat")->click();
    EXPECT_EQ(titleOf(secret), "New secret chat");
    EXPECT_TRUE(secret->findChild<QWidget*>("secretLine")->isVisible());
    secret->tapPerson("ravi");
    // Cancelling the secret-chat dialog must leave the screen in secret mode and on top. The 50 ms
    // gives any wrongly started chat time to show.
    overlay("secretChatDialog")->choose("cancel");
    QTest::qWait(50);
    EXPECT_TRUE(secret->secret());
    EXPECT_EQ(window.top(), secret);
    secret->tapPerson("ravi");
    overlay("secretChatDialog")->choose("start");
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 3; }));
    ASSERT_NE(storeChat(opened[2]), nullptr);
    EXPECT_TRUE(storeChat(opened[2])->isSecret());
}

TEST_F(ContactsTest, BlankOrCancelledGroupNameCreatesNothingAndKeepsTheTicks) {
    auto* screen = loaded(push(new ContactsScreen));
    screen->findChild<InfoTile*>("newGroup")->click();
    screen->tapPerson("ravi");
    // The count is taken before the loop. Both "ok" with a blank name and "cancel" must leave it
    // unchanged, keep the page open and keep ravi ticked.
    const qsizetype chats = asha->store->chats().size();
    for (const QString& code : {QString("ok"), QString("cancel")}) {
        screen->forwardButton()->click();
        answer("groupNameDialog", "   ", code);
        QTest::qWait(100);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(window.top(), screen);
        EXPECT_EQ(screen->picked(), QStringList({"ravi"}));
    }
    // The store is refreshed from the server before comparing, so a chat created there would show
    // in the count.
    await(asha->store->refresh());
    EXPECT_EQ(asha->store->chats().size(), chats);
}

TEST_F(ContactsTest, ALateAnswerNeverReplacesANewerQuerysResults) {
    // Each query gets its own Completer in answers, made on first use by operator[]. Each scripted
    // search waits on its query's Completer, so the test decides when answers arrive and in what
    // order.
    QMap<QString, Completer<QList<Person>>> answers;
    QStringList asked;
    ContactsScreen::setSearchForTests([&](QString q) -> QCoro::Task<QList<Person>> {
        asked << q;
        auto waiter = answers[q].wait();
        co_return co_await waiter;
    });
    auto* screen = push(new ContactsScreen);
    // The screen's first search has an empty query. Completing it with an empty list gives
    // people() a value.
    answers[""].complete({});
    ASSERT_TRUE(waitUntil([&] { return screen->people().has_value(); }));

    // Quick typing sends one search, after the pause.
    screen->queryField()->setText("r");
    // Three edits inside the debounce pause: at half of kDebounceMs only the first "" search has
    // been asked. After the pause exactly one more is asked, for "rav".
    screen->queryField()->setText("ra");
    screen->queryField()->setText("rav");
    QTest::qWait(ContactsScreen::kDebounceMs / 2);
    EXPECT_EQ(asked, QStringList({""}));
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 2; }));
    EXPECT_EQ(asked.last(), "rav");

    screen->queryField()->setText(" mee ");
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 3; }));
    EXPECT_EQ(asked.last(), "mee") << "the text is trimmed";
    Person meera;
    meera.username = "meera";
    meera.name = "Meera Iyer";
    // "mee" is answered first, then the older "rav" answer arrives. The list must keep meera and
    // drop the late answer, leaving one person.
    answers["mee"].complete({meera});
    ASSERT_TRUE(waitUntil([&] { return screen->model()->find("meera") == 0; }));
    Person ravi;
    ravi.username = "ravi";
    answers["rav"].complete({ravi});
    QTest::qWait(100);
    EXPECT_EQ(screen->model()->find("ravi"), -1) << "the older answer arrived late";
    EXPECT_EQ(screen->people()->size(), 1);
    // The search hook is set on the class, not on this screen, so it is reset to an empty function
    // for later tests.
    ContactsScreen::setSearchForTests({});
}

TEST_F(ContactsTest, PickModeListsOnlyNonMembersAndReturnsTheTickedNames) {
    // Pick mode with ravi already a member, so ravi must not be listed.
    auto* screen = new ContactsScreen(true, {"ravi"});
    QVariant result;
    bool closed = false;
    // The coroutine is started without being awaited, so the test goes on while the screen is
    // open. result and closed are set only when the screen closes with its result.
    auto wait = [&]() -> QCoro::Task<> {
        result = co_await window.pushForResult(screen);
        closed = true;
    };
    wait();
    loaded(screen);
    EXPECT_EQ(titleOf(screen), "Add members");
    EXPECT_EQ(screen->model()->find("ravi"), -1);
    EXPECT_GE(screen->model()->find("meera"), 0);
    EXPECT_FALSE(screen->findChild<InfoTile*>("newGroup")->isVisible());
    EXPECT_FALSE(screen->forwardButton()->isVisible());

    screen->tapPerson("meera");
    EXPECT_EQ(titleOf(screen), "Add members · 1");
    EXPECT_TRUE(screen->forwardButton()->isVisible());
    auto* chip = screen->findChild<QPushButton*>("chip:meera");
    ASSERT_NE(chip, nullptr);
    // The chip unticks meera. Its widget is gone only after processEvents, because removal is
    // deferred to the event loop.
    chip->click();
    EXPECT_EQ(titleOf(screen), "Add members");
    EXPECT_FALSE(screen->forwardButton()->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(screen->findChild<QPushButton*>("chip:meera"), nullptr);

    screen->tapPerson("meera");
    screen->forwardButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    // The result is the list of ticked names, and no chat is opened in pick mode.
    EXPECT_EQ(result.toStringList(), QStringList({"meera"}));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ContactsTest, RowsShowTheAboutTextOrTheUserName) {
    // Only ravi sets an about text. His row shows it and is marked chatted, while meera's row
    // falls back to "@meera" with no mark.
    OrderedJson about;
    about.add("about", "Trains and tea");
    await(ravi->service.updateMe(about));
    auto* screen = loaded(push(new ContactsScreen));
    const int r = screen->model()->find("ravi");
    const int m = screen->model()->find("meera");
    ASSERT_GE(r, 0);
    ASSERT_GE(m, 0);
    EXPECT_EQ(screen->model()->row(r).line, "Trains and tea");
    EXPECT_EQ(screen->model()->row(r).mark, PersonRow::Mark::chatted);
    EXPECT_EQ(screen->model()->row(m).line, "@meera");
    EXPECT_EQ(screen->model()->row(m).mark, PersonRow::Mark::none);
}

}  // namespace
}  // namespace tovio::test
