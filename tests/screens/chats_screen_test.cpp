/*
 * End-to-end tests of the chat list screen against a reference server process. asha is signed in
 * through the app's gate. ravi logs in through a bare Session and ChatService and opens a direct
 * chat with asha, which every test works on. Tests have ravi send messages, or have asha type into
 * the search field or choose options. They then poll with waitFor until the list model or the
 * search results change, and some also read the server's copy through onServer. The helpers
 * shell(), store() and screen() reach through app, so they are used only after SetUp has reached
 * the shell.
 */
#include "screens/chats_screen.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QUuid>

#include "../app/app_fixture.h"
#include "api/chat_service.h"
#include "platform/prefs.h"
#include "screens/chat_list_model.h"
#include "store/chat_store.h"
#include "store/session.h"
#include "support/async.h"
#include "support/server_process.h"
#include "ui/sheet.h"

namespace tovio {
namespace {

using test::waitFor;

// asha in the app, ravi as a second client without a window, on the reference server.
struct ChatsScreenTest : ::testing::Test {
    // Step order in SetUp: the server must be up, the gate must show sign-in, asha signs in, then
    // either the terms page or the shell appears. Terms are accepted if shown, and the last wait
    // holds until the shell's store has loaded.
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        app = test::makeApp(server.origin(), profile.path());
        ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::signIn; }));
        test::signIn(*app, QStringLiteral("asha"), server.demoPassword());
        ASSERT_TRUE(waitFor([&] {
            const auto shows = app->gate()->shows();
            return shows == Gate::Shows::terms || shows == Gate::Shows::shell;
        }));
        // The terms page may or may not come up, so it is ticked and accepted only when it is
        // shown.
        if (app->gate()->shows() == Gate::Shows::terms) {
            app->gate()->content()->findChild<QCheckBox*>(QStringLiteral("agree"))->click();
            app->gate()->content()->findChild<QPushButton*>(QStringLiteral("accept"))->click();
        }
        ASSERT_TRUE(waitFor([&] { return shell() && store()->loaded(); }));

        // ravi's prefs live in a separate temporary profile, so his session state never shares
        // files with asha's profile.
        peerPrefs = std::make_unique<Prefs>(Prefs::fileFor(peerProfile.path()));
        peer = std::make_unique<Session>(peerApi, *peerPrefs, peerProtection);
        ASSERT_TRUE(test::await(peer->login(QStringLiteral("ravi"), server.demoPassword())).ok);
        // direct() is called as ravi with asha's name. Its id is the chat each test watches in
        // asha's list.
        direct = test::await(peerService.direct(QStringLiteral("asha"))).id;
    }
    // The store is stopped, and teardown waits up to 3 s for syncing to end before the app is
    // destroyed. The waitFor result is ignored, so teardown goes on even if a sync is still
    // running. The 200 ms wait lets pending events run.
    void TearDown() override {
        if (shell()) {
            store()->stop();
            waitFor([&] { return !store()->syncing(); }, 3000);
        }
        QTest::qWait(200);
        app.reset();
    }
    // shell() is null when there is no app. store() and screen() dereference it without a check.
    HomeShell* shell() { return app ? app->gate()->shell() : nullptr; }
    ChatStore* store() { return shell()->store(); }
    ChatsScreen* screen() { return shell()->chatsScreen(); }
    // A linear scan of the model. It returns the address of the matching row, or null when the
    // chat is not listed, as happens with an archived chat in the main view. Tests call it again
    // on each poll rather than keeping an old pointer.
    const ChatRow* rowOf(qint64 id) {
        auto* model = screen()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->row(i).id == id) {
                return &model->row(i);
            }
        }
        return nullptr;
    }
    // What asha's account says about the chat on the server.
    Chat onServer(qint64 id) {
        // Each call fetches asha's full chat list from the server again. If the id is missing, a
        // non-fatal failure is recorded and a default Chat is returned, so the caller's field
        // checks fail as well.
        for (const Chat& chat : test::await(app->service().chats()).chats) {
            if (chat.id == id) {
                return chat;
            }
        }
        ADD_FAILURE() << "chat " << id << " not on the server";
        return {};
    }
    // Chooses `code` in the options sheet of `chatId` and waits for the store to show it.
    void choose(qint64 chatId, const char* code) {
        // The options sheet is found as the first Overlay child of the app. An ASSERT here returns
        // only from this helper, and waiting for the result is left to the callers' waitFor.
        screen()->options(chatId);
        auto* sheet = app->findChild<Overlay*>();
        ASSERT_NE(sheet, nullptr);
        sheet->choose(QLatin1String(code));
    }

    test::ServerProcess server;
    test::TempDir profile;
    test::TempDir peerProfile;
    std::unique_ptr<TovioApp> app;
    Api peerApi{server.origin()};
    test::PlainProtection peerProtection;
    std::unique_ptr<Prefs> peerPrefs;
    std::unique_ptr<Session> peer;
    ChatService peerService{peerApi};
    qint64 direct = 0;
};

TEST_F(ChatsScreenTest, ShowsWhatTheOtherUserSendsWithoutReloading) {
    // The UUID makes the text unique, so a preview left by an earlier run on the same server
    // cannot match.
    const QString text = QStringLiteral("hello from ravi ") + QUuid::createUuid().toString();
    test::await(peerService.sendText(direct, text));
    ASSERT_TRUE(waitFor([&] {
        const ChatRow* row = rowOf(direct);
        return row && row->preview == text;
    }));
    const ChatRow* row = rowOf(direct);
    EXPECT_GT(row->unread, 0);
    EXPECT_FALSE(row->time.isEmpty());
    EXPECT_FALSE(row->tick);  // not one's own message
}

TEST_F(ChatsScreenTest, SearchFindsMessagesAndShortTextClearsResults) {
    // The millisecond timestamp makes the word unique, so the search should find exactly one
    // message.
    const QString word =
        QStringLiteral("zebra") + QString::number(QDateTime::currentMSecsSinceEpoch());
    test::await(
        peerService.sendText(direct, QStringLiteral("a ") + word + QStringLiteral(" here")));
    auto* query = screen()->findChild<QLineEdit*>(QStringLiteral("search"));
    query->setText(word);
    // Right after setText there are no results yet, because the message search starts only after a
    // pause.
    EXPECT_FALSE(screen()->results());  // only after the pause
    ASSERT_TRUE(waitFor([&] { return screen()->results().has_value(); }));
    ASSERT_EQ(screen()->results()->size(), 1);
    EXPECT_EQ(screen()->results()->front().chatId, direct);
    auto* result = screen()->findChild<QPushButton*>(QStringLiteral("result"));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->text().contains(word));

    // A one-letter query clears the results and the result buttons at once, without waiting.
    query->setText(QStringLiteral("z"));
    EXPECT_FALSE(screen()->results());
    EXPECT_EQ(screen()->findChild<QPushButton*>(QStringLiteral("result")), nullptr);

    // A query that matches nothing gives results that are present but empty, unlike the absent
    // results of no search. The noResults widget is shown.
    query->setText(QStringLiteral("nothing-like-this-anywhere"));
    ASSERT_TRUE(waitFor([&] { return screen()->results().has_value(); }));
    EXPECT_TRUE(screen()->results()->isEmpty());
    EXPECT_NE(screen()->findChild<QWidget*>(QStringLiteral("noResults")), nullptr);
}

// Typing filters the chats by name at once (any case); Escape and the clear button empty it.
TEST_F(ChatsScreenTest, SearchFiltersChatsByName) {
    test::await(peerService.sendText(direct, QStringLiteral("hi")));
    ASSERT_TRUE(waitFor([&] { return rowOf(direct) != nullptr; }));
    const int all = screen()->model()->rowCount();
    const QString title = store()->chat(direct)->title;
    ASSERT_GE(title.size(), 3);
    // For a title such as "ravi", mid(1, 3) is "avi" and upper-cased it is "AVI". This tests
    // case-insensitive matching, and the ASSERT above guarantees three characters.
    const QString part = title.mid(1, 3).toUpper();
    auto* query = screen()->findChild<QLineEdit*>(QStringLiteral("search"));
    EXPECT_TRUE(query->isClearButtonEnabled());
    query->setFocus();
    QTest::keyClicks(query, part);
    // The checks run straight after typing, with no wait, because the name filter applies at once.
    EXPECT_NE(rowOf(direct), nullptr);
    for (int i = 0; i < screen()->model()->rowCount(); ++i) {
        EXPECT_TRUE(screen()->model()->row(i).title.contains(part, Qt::CaseInsensitive));
    }

    query->setText(QStringLiteral("no-chat-is-called-this"));
    EXPECT_EQ(screen()->model()->rowCount(), 0);
    // A filter that matches no chat leaves the emptyChats placeholder hidden.
    EXPECT_EQ(screen()->findChild<QWidget*>(QStringLiteral("emptyChats"))->isVisible(), false);

    // Escape empties the query, which brings back all `all` rows and leaves no search results.
    QTest::keyClick(query, Qt::Key_Escape);
    EXPECT_TRUE(query->text().isEmpty());
    EXPECT_EQ(screen()->model()->rowCount(), all);
    EXPECT_FALSE(screen()->results());
}

TEST_F(ChatsScreenTest, OptionsReachTheServer) {
    test::await(peerService.sendText(direct, QStringLiteral("first")));
    // Unread must be above zero first, so that choosing "read" later has something to clear.
    ASSERT_TRUE(waitFor([&] { return rowOf(direct) && rowOf(direct)->unread > 0; }));

    choose(direct, "pin");
    ASSERT_TRUE(waitFor([&] { return rowOf(direct) && rowOf(direct)->pinned; }));
    EXPECT_TRUE(onServer(direct).pinned);
    // Row 0 is read right after the pin shows, so pinned chats are expected to be sorted first by
    // then.
    EXPECT_EQ(screen()->model()->row(0).id, direct);  // pinned chats first

    choose(direct, "mute");
    ASSERT_TRUE(waitFor([&] { return rowOf(direct) && rowOf(direct)->muted; }));
    EXPECT_TRUE(onServer(direct).muted);

    choose(direct, "read");
    ASSERT_TRUE(waitFor([&] { return rowOf(direct) && rowOf(direct)->unread == 0; }));
    EXPECT_EQ(onServer(direct).unread, 0);

    choose(direct, "archive");
    // The archived chat leaves the main list. Clicking archiveRow switches to the archived view at
    // once, where the chat is listed again.
    ASSERT_TRUE(waitFor([&] { return rowOf(direct) == nullptr; }));
    EXPECT_TRUE(onServer(direct).archived);
    auto* archiveRow = screen()->findChild<QPushButton*>(QStringLiteral("archiveRow"));
    EXPECT_TRUE(archiveRow->isVisible());
    archiveRow->click();
    EXPECT_TRUE(screen()->showArchived());
    ASSERT_NE(rowOf(direct), nullptr);

    // "archive" chosen from the archived view unarchives the chat, so it leaves that view and the
    // server shows it as not archived.
    choose(direct, "archive");
    ASSERT_TRUE(waitFor([&] { return rowOf(direct) == nullptr; }));  // left the archive view
    EXPECT_FALSE(onServer(direct).archived);
}

}  // namespace
}  // namespace tovio
