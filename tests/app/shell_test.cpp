/*
 * Exercises the desktop app's home shell end to end against a scripted HTTP server. The fixture
 * scripts the sign-in, profile, chat list and sync answers and writes a session into the profile's
 * preferences. It then creates the app and waits until the chat store has loaded. Each test drives
 * the shell through window resizes, sync replies, the foreground state, the language menu or the
 * navigator, and checks what the widgets show. A test re-scripts the sync reply before asking the
 * store to sync, so the store reads the new body.
 */
#include <QAccessible>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QToolButton>

#include "app/open_call.h"
#include "app_fixture.h"
#include "i18n/i18n.h"
#include "platform/prefs.h"
#include "screens/chat_screen.h"
#include "screens/chats_screen.h"
#include "store/chat_store.h"
#include "support/async.h"
#include "support/scripted_server.h"
#include "ui/foreground.h"
#include "ui/nav.h"
#include "ui/navigator.h"

namespace tovio {
namespace {

using test::waitFor;

// QString::arg fills the lowest remaining markers. The first call replaces both %1 in id and
// title, the second fills %2, and the two-string call fills %3 and %4 together. For example,
// chatJson(2, 5, true) gives id 2, unread 5, muted true and archived false.
QByteArray chatJson(int id, int unread, bool muted = false, bool archived = false) {
    return QStringLiteral(R"({"id":%1,"kind":"direct","title":"Chat %1","unread":%2,)"
                          R"("muted":%3,"archived":%4,"last_at":"2026-12-16T10:00:00Z"})")
        .arg(id)
        .arg(unread)
        .arg(muted ? "true" : "false", archived ? "true" : "false")
        .toUtf8();
}

// A signed-in asha on a scripted server, the shell up and the chat list loaded.
struct ShellTest : ::testing::Test {
    // The default 1000-pixel width is at or above the 900-pixel wide threshold, so the shell
    // starts beside-the-list unless a test passes a narrower size.
    void start(const QList<QByteArray>& chats, QSize size = QSize(1000, 700)) {
        server.json("GET", "/api/v1/auth/me", R"({"user":{"username":"asha"}})");
        server.json("GET", "/api/v1/chat/me",
                    R"({"profile":{"username":"asha"},"terms_accepted":true,"terms_version":"1"})");
        server.json("GET", "/api/v1/chat/chats",
                    ("{\"cursor\":1,\"items\":[" + chats.join(',') + "]}").toStdString());
        // The first sync answer carries only a cursor, so the background sync leaves the loaded
        // list as it is.
        sync(R"({"cursor":2})");
        // The session is written into the profile's preference file before the app exists, which
        // is how the shell comes up signed in as asha.
        Prefs prefs(Prefs::fileFor(profile.path()));
        prefs.setValue(QStringLiteral("tovio_session_user"), QStringLiteral("asha"));
        prefs.setValue(QStringLiteral("tovio_session_token"), QStringLiteral("t0k"));
        app = test::makeApp(server.origin(), profile.path(), size);
        // A fatal assertion inside a helper returns only from the helper, so the failure is
        // recorded but the calling test keeps running.
        ASSERT_TRUE(waitFor([&] { return shell() && shell()->store()->loaded(); }));
    }
    void TearDown() override {
        // Requests still in flight when the Api goes corrupt the heap: let them end first.
        if (shell()) {
            shell()->store()->stop();
            waitFor([&] { return !shell()->store()->syncing(); }, 3000);
        }
        // A fixed pause lets queued events run out before the app and its widgets are destroyed.
        QTest::qWait(200);
        app.reset();
    }
    void sync(const std::string& body) { server.json("GET", "/api/v1/chat/sync", body); }
    // Returns null before the app exists or while its gate holds no shell, which TearDown relies
    // on.
    HomeShell* shell() { return app ? app->gate()->shell() : nullptr; }
    // Looked up by object name on every call; the tests dereference the result without a null
    // check.
    QLabel* badge() { return shell()->findChild<QLabel*>(QStringLiteral("chatsBadge")); }

    test::ScriptedServer server;
    test::TempDir profile;
    std::unique_ptr<TovioApp> app;
};

// Wide mode starts at exactly 900 pixels, so 899 is narrow. When wide, the tab page keeps
// kListWidth; when narrow, it takes the whole window, e.g. 600 wide at 600.
TEST_F(ShellTest, WideFromExactly900) {
    start({chatJson(1, 0)});
    struct Case {
        int width;
        bool wide;
    };
    for (const auto c : {Case{900, true}, Case{899, false}, Case{1400, true}, Case{600, false}}) {
        app->resize(c.width, 700);
        // Processing events lets the resize reach the layouts before the widths are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(shell()->wide(), c.wide) << c.width;
        auto* list = shell()->findChild<QWidget*>(QStringLiteral("tabPage"));
        EXPECT_EQ(list->width(), c.wide ? HomeShell::kListWidth : c.width) << c.width;
    }
}

TEST_F(ShellTest, BadgeCountsOnlyChatsThatAreNeitherMutedNorArchived) {
    // Chat 2 has 5 unread but is muted, and chat 3 has 4 but is archived, so the badge starts
    // hidden.
    start({chatJson(1, 0), chatJson(2, 5, true), chatJson(3, 4, false, true)});
    EXPECT_FALSE(badge()->isVisible());
    struct Case {
        std::string chats;
        const char* text;
    };
    // Each reply updates only chat 1. At 99 unread the badge shows the number, at 100 it shows
    // "99+", and at 0 it hides, which a null text marks.
    const Case cases[] = {
        {chatJson(1, 7).toStdString(), "7"},
        {chatJson(1, 99).toStdString(), "99"},
        {chatJson(1, 100).toStdString(), "99+"},
        {chatJson(1, 0).toStdString(), nullptr},
    };
    for (const auto& c : cases) {
        sync(R"({"cursor":3,"chats":[)" + c.chats + "]}");
        test::await(shell()->store()->syncNow());
        EXPECT_EQ(badge()->isVisible(), c.text != nullptr) << c.chats;
        if (c.text) {
            EXPECT_EQ(badge()->text(), QString::fromLatin1(c.text));
        }
    }
}

TEST_F(ShellTest, BadgeStaysOnTheChatsIconWhenTheWindowChangesWidth) {
    start({chatJson(1, 3)}, QSize(1100, 700));
    ASSERT_TRUE(badge()->isVisible());
    auto* button = shell()->findChild<QToolButton*>(QStringLiteral("tab0"));
    // The widths fall on both sides of the 900 threshold. The badge's x must stay between the
    // middle of the chats button and that middle plus the icon width.
    for (const int width : {780, 600, 1400, 899}) {
        app->resize(width, 700);
        QCoreApplication::processEvents();
        const int middle = button->width() / 2;
        EXPECT_GE(badge()->x(), middle) << width;
        EXPECT_LE(badge()->x(), middle + button->iconSize().width()) << width;
    }
}

TEST_F(ShellTest, RingsOncePerCallAndOnlyForThisDevice) {
    QList<qint64> rung;
    // The recorder replaces the call window so rings are only counted; the end of the test
    // installs a no-op.
    setOpenCall([&](QWidget*, const CallInfo& call) { rung.append(call.id); });
    start({chatJson(1, 0)});
    // Only call 7 should ring: it is incoming, ringing and marked here. Call 8 is for another
    // device, 9 is outgoing and 10 is already accepted.
    sync(R"({"cursor":3,"calls":[)"
         R"({"id":7,"chat_id":1,"kind":"audio","state":"ringing","here":true},)"
         R"({"id":8,"chat_id":1,"kind":"video","state":"ringing","here":false},)"
         R"({"id":9,"chat_id":1,"kind":"audio","state":"ringing","outgoing":true},)"
         R"({"id":10,"chat_id":1,"kind":"audio","state":"accepted"}]})");
    // The same reply is synced three times to show a call rings once, not once per sync.
    for (int i = 0; i < 3; ++i) {
        test::await(shell()->store()->syncNow());
        QCoreApplication::processEvents();
    }
    waitFor([&] { return !rung.isEmpty(); }, 1000);
    // The extra wait gives a late second ring time to show up in the list.
    QTest::qWait(50);
    EXPECT_EQ(rung, QList<qint64>{7});
    setOpenCall([](QWidget*, const CallInfo&) {});
}

TEST_F(ShellTest, ForegroundStartsAndStopsPolling) {
    start({chatJson(1, 0)});
    ASSERT_TRUE(waitFor([&] { return shell()->store()->running(); }));
    // Hiding stops polling at once, so it is checked directly; becoming active restarts it
    // asynchronously, so that is waited for.
    Foreground::instance().setState(Qt::ApplicationHidden);
    EXPECT_FALSE(shell()->store()->running());
    Foreground::instance().setState(Qt::ApplicationActive);
    ASSERT_TRUE(waitFor([&] { return shell()->store()->running(); }));
}

TEST_F(ShellTest, LanguageSwitchRetranslatesAtOnceAndPersists) {
    // The catalogue is loaded from the build's assets folder, named by TOVIO_BIN_DIR, before the
    // app starts.
    initI18n(nullptr, qEnvironmentVariable("TOVIO_BIN_DIR") + QStringLiteral("/assets/i18n.json"));
    start({chatJson(1, 0)});
    auto* chatsTab = shell()->findChild<QToolButton*>(QStringLiteral("tab0"));
    EXPECT_EQ(chatsTab->text(), QStringLiteral("Chats"));
    auto* menu = shell()->findChild<QMenu*>(QStringLiteral("languageMenu"));
    ASSERT_EQ(menu->actions().size(), 17);
    // Triggering an action switches the app language, retranslates existing widgets without a
    // restart, and stores the code under app_lang in the profile's preferences.
    menu->findChild<QAction*>(QStringLiteral("hi"))->trigger();
    EXPECT_EQ(appLang().code(), QStringLiteral("hi"));
    EXPECT_NE(t(QStringLiteral("Try again")), QStringLiteral("Try again"));  // catalogue loaded
    EXPECT_EQ(chatsTab->text(), t(QStringLiteral("Chats")));
    EXPECT_EQ(Prefs(Prefs::fileFor(profile.path())).value(QStringLiteral("app_lang")),
              QStringLiteral("hi"));
    menu->findChild<QAction*>(QStringLiteral("en"))->trigger();
    EXPECT_EQ(chatsTab->text(), QStringLiteral("Chats"));
}

TEST_F(ShellTest, OpeningAChatBesideTheListOrAsAPage) {
    start({chatJson(1, 0), chatJson(2, 0)});
    auto* nav = app->navigator();
    // Wide: beside the list, and pages over the shell close.
    nav->push(new QLabel(QStringLiteral("contacts")));
    openChat(nav->top(), 2);
    EXPECT_EQ(shell()->selectedChat(), 2);
    EXPECT_EQ(nav->depth(), 1);
    auto* pane = shell()->findChild<ChatScreen*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->chatId(), 2);
    EXPECT_TRUE(pane->embedded());
    // Narrow: a page of its own.
    app->resize(700, 700);
    QCoreApplication::processEvents();
    openChat(shell()->chatsScreen(), 1);
    EXPECT_EQ(nav->depth(), 2);
    auto* page = qobject_cast<ChatScreen*>(nav->top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->chatId(), 1);
    EXPECT_FALSE(page->embedded());
}

TEST_F(ShellTest, EveryControlIsReachableWithTabAndNamed) {
    start({chatJson(1, 0)});
    ASSERT_TRUE(waitFor([&] { return shell()->chatsScreen()->list()->isVisible(); }));
    QSet<QWidget*> reached;
    // The walk starts after the window and stops when the chain returns to it or ends, so a
    // circular chain cannot loop forever.
    for (QWidget* w = app->nextInFocusChain(); w && w != app.get(); w = w->nextInFocusChain()) {
        // Only visible, enabled widgets that accept Tab focus count as reachable.
        if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
            reached.insert(w);
        }
    }
    for (const char* name : {"language", "search", "chatList", "newChat", "tab0", "tab1", "tab2"}) {
        auto* control = shell()->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_TRUE(reached.contains(control)) << name;
        // Each named control must also expose a non-empty accessible name.
        auto* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr) << name;
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << name;
    }
}

}  // namespace
}  // namespace tovio
