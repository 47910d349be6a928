// A restored sign-in starts from what the last run kept: the chats list is on the first painted
// frame while the server does not answer, the server's list replaces it when it does, and the
// drafts of chats that are not secret come back.
#include <QDirIterator>
#include <QFile>
#include <QListView>
#include <QPlainTextEdit>

#include "app/app_fixture.h"
#include "platform/prefs.h"
#include "screens/chat_list_model.h"
#include "screens/chat_screen.h"
#include "screens/chats_screen.h"
#include "screens/input_bar.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

// A direct chat whose last message is id 12, the newest message of kRaviPage, so the kept row and
// the kept page agree.
const std::string kRavi =
    R"({"id":1,"kind":"direct","title":"Ravi Chat","last_at":"2026-12-16T10:00:00Z",)"
    R"("last":{"id":12,"sender":"ravi","kind":"text","text":"lunch?"}})";
// A secret chat: its row and its draft must never reach the profile's files, which the restart
// checks through the row count and the byte search.
const std::string kSecret =
    R"({"id":2,"kind":"secret","title":"Meera Secret","last_at":"2026-12-16T09:00:00Z",)"
    R"("secret":{"state":"active","my_device":"d1","my_key":"","peer_key":""}})";
// Scripted only for the second start; its row showing up proves that the server's list replaced
// the kept one.
const std::string kFresh =
    R"({"id":3,"kind":"group","title":"Fresh Chat","last_at":"2026-12-16T11:00:00Z"})";
// Two messages for chat 1; after the restart the test waits for exactly these two to be in the
// store.
const std::string kRaviPage =
    R"({"has_more":false,"items":[)"
    R"({"id":11,"cid":1,"sender":"asha","kind":"text","text":"hi there"},)"
    R"({"id":12,"cid":1,"sender":"ravi","kind":"text","text":"lunch?"}]})";

// Searches for the text in UTF-8 and as raw UTF-16 code units, two bytes each in machine byte
// order, so text written in either form is caught. For example, "hi" on a little-endian machine is
// 'h',0,'i',0.
bool holds(const QByteArray& bytes, const QString& text) {
    return bytes.contains(text.toUtf8()) ||
           bytes.contains(QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
}

// What the window showed when it painted for the first time.
class FirstFrame : public QObject {
  public:
    // Keeps a reference to the owning pointer rather than the app, so it can be built before
    // startOn creates the window. An application-wide filter sees the paint events of every
    // widget.
    explicit FirstFrame(std::unique_ptr<TovioApp>& app) : app_(app) {
        qApp->installEventFilter(this);
    }
    ~FirstFrame() override { qApp->removeEventFilter(this); }

    bool painted = false;
    Gate::Shows shows = Gate::Shows::waiting;
    int rows = -1;
    QString firstRow;

  protected:
    // Only the first paint of a widget inside the app window counts; `painted` shuts out later
    // ones. `rows` stays -1 when the gate has no shell at that moment.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted && event->type() == QEvent::Paint && app_ && watched->isWidgetType() &&
            app_->isAncestorOf(static_cast<QWidget*>(watched))) {
            painted = true;
            shows = app_->gate()->shows();
            if (auto* shell = app_->gate()->shell()) {
                const auto* model = shell->chatsScreen()->findChild<QListView*>()->model();
                rows = model->rowCount();
                firstRow = rows > 0 ? model->index(0, 0).data().toString() : QString();
            }
        }
        // Never consumes the event, so the paint still happens.
        return false;
    }

  private:
    std::unique_ptr<TovioApp>& app_;
};

class CachedStartTest : public ::testing::Test {
  protected:
    // The answers of a server that has the chats; `hold` keeps each request waiting.
    void script(test::ScriptedServer& server, const std::vector<std::string>& chats, bool hold) {
        // Every answer shares the same `hold`, so with hold set no request is answered until
        // release().
        const auto answer = [hold](const std::string& body) {
            test::ScriptedAnswer a;
            a.body = body;
            a.hold = hold;
            return a;
        };
        // Joins the chat objects with commas; {kRavi, kSecret} gives "kRavi,kSecret" inside the
        // items array.
        std::string items;
        for (const auto& chat : chats) {
            items += (items.empty() ? "" : ",") + chat;
        }
        server.script("GET", "/api/v1/auth/me", answer(R"({"user":{"username":"asha"}})"));
        server.script(
            "GET", "/api/v1/chat/me",
            answer(R"({"profile":{"username":"asha"},"terms_accepted":true,"terms_version":"1"})"));
        server.script("GET", "/api/v1/chat/chats",
                      answer(R"({"cursor":1,"items":[)" + items + "]}"));
        server.script("GET", "/api/v1/chat/sync", answer(R"({"cursor":2})"));
        server.script("GET", "/api/v1/chat/chats/1/messages", answer(kRaviPage));
        server.script("GET", "/api/v1/chat/chats/2/messages",
                      answer(R"({"has_more":false,"items":[]})"));
    }

    // Writes the session user and token into the profile's prefs before the app exists, so the app
    // starts as a restored sign-in with no sign-in screen.
    void startOn(const QString& origin) {
        Prefs prefs(Prefs::fileFor(profile.path()));
        prefs.setValue(u"tovio_session_user"_s, u"asha"_s);
        prefs.setValue(u"tovio_session_token"_s, u"t0k"_s);
        app = makeApp(origin, profile.path());
    }

    // Stops polling, lets requests on their way end, and closes the app.
    void close() {
        // With no app or no shell, this only waits and resets.
        if (auto* shell = app ? app->gate()->shell() : nullptr) {
            shell->store()->stop();
            waitFor([&] { return !shell->store()->syncing(); }, 3000);
        }
        QTest::qWait(100);
        app.reset();
    }

    // Makes every test end with the app destroyed, even after a failed assertion; calling close
    // twice only resets an already empty pointer.
    void TearDown() override { close(); }

    HomeShell* shell() { return app ? app->gate()->shell() : nullptr; }
    QAbstractItemModel* rows() { return shell()->chatsScreen()->findChild<QListView*>()->model(); }
    // Finds the row by IdRole and returns its display text. It returns an empty string when no row
    // has the id, which the tests use to check whether a row exists.
    QString rowOf(qint64 chatId) {
        for (int i = 0; i < rows()->rowCount(); ++i) {
            if (rows()->index(i, 0).data(ChatListModel::IdRole).toLongLong() == chatId) {
                return rows()->index(i, 0).data().toString();
            }
        }
        return {};
    }
    // Opens a chat beside the list and types into its field.
    void typeInto(qint64 chatId, const QString& text) {
        // On failure, ASSERT_TRUE returns from this void helper, leaving the field untouched.
        shell()->open(shell(), chatId);
        ChatScreen* pane = nullptr;
        ASSERT_TRUE(waitFor([&] {
            pane = shell()->findChild<ChatScreen*>();
            return pane && pane->chatId() == chatId;
        }));
        auto* field = pane->findChild<QPlainTextEdit*>(u"messageField"_s);
        ASSERT_TRUE(field);
        field->setPlainText(text);
    }

    TempDir profile;
    std::unique_ptr<TovioApp> app;
};

TEST_F(CachedStartTest, ARestartShowsTheKeptChatsAtOnceAndTheDraftsThatMayBeKept) {
    {
        test::ScriptedServer server;
        script(server, {kRavi, kSecret}, false);
        startOn(server.origin());
        ASSERT_TRUE(waitFor([&] { return shell() && shell()->store()->chats().size() == 2; }));
        typeInto(1, u"see you at noon"_s);
        typeInto(2, u"whisper text"_s);
        typeInto(1, u"see you at noon"_s);  // leaving the secret chat keeps its draft in memory
        // The secret chat's draft shows in its row while the app runs, so it is held in memory.
        ASSERT_TRUE(waitFor([&] { return rowOf(2).contains(u"whisper text"_s); }));
        close();
    }
    // Every byte kept in the profile must hold none of the typed or chat texts in plain form.
    const QByteArray files = allBytes(profile.path());
    EXPECT_FALSE(holds(files, u"whisper text"_s));
    EXPECT_FALSE(holds(files, u"see you at noon"_s));  // sealed like the rest
    EXPECT_FALSE(holds(files, u"Ravi Chat"_s));

    // The server does not answer at first: the kept list is painted without it.
    test::ScriptedServer server;
    // Every request is held, so whatever is painted first can only come from what the last run
    // kept.
    script(server, {kRavi, kSecret, kFresh}, true);
    // Built before startOn, because the window is created there and may paint at once.
    FirstFrame first(app);
    startOn(server.origin());
    ASSERT_TRUE(waitFor([&] { return first.painted; }));
    EXPECT_EQ(first.shows, Gate::Shows::shell);
    EXPECT_EQ(first.rows, 1);  // the secret chat was never kept
    EXPECT_TRUE(first.firstRow.startsWith(u"Ravi Chat"_s)) << first.firstRow.toStdString();
    EXPECT_TRUE(first.firstRow.contains(u"Draft: see you at noon"_s))
        << first.firstRow.toStdString();

    // A kept chat opens with its kept page, and its draft is back in the field.
    shell()->open(shell(), 1);
    ChatScreen* pane = nullptr;
    ASSERT_TRUE(waitFor([&] {
        pane = shell()->findChild<ChatScreen*>();
        const auto* messages = shell()->store()->messages(1);
        return pane && messages && messages->size() == 2;
    }));
    EXPECT_EQ(pane->findChild<QPlainTextEdit*>(u"messageField"_s)->toPlainText(),
              u"see you at noon"_s);

    // The server answers: its list replaces the kept one.
    server.release();
    // stale() turns false once the server's answers have replaced the kept data.
    ASSERT_TRUE(waitFor([&] { return !shell()->store()->stale(); }));
    ASSERT_TRUE(waitFor([&] { return rows()->rowCount() == 3; }));
    EXPECT_TRUE(rowOf(3).startsWith(u"Fresh Chat"_s));
    EXPECT_FALSE(rowOf(2).isEmpty());
    // The secret chat is back from the server, but without its draft: that draft lived only in the
    // previous run's memory.
    EXPECT_FALSE(rowOf(2).contains(u"whisper text"_s));
}

// No other chat is opened before close, so the draft is still in the field when the app goes.
TEST_F(CachedStartTest, TheDraftOfTheChatOpenAtCloseIsKept) {
    {
        test::ScriptedServer server;
        script(server, {kRavi, kSecret}, false);
        startOn(server.origin());
        ASSERT_TRUE(waitFor([&] { return shell() && shell()->store()->chats().size() == 2; }));
        typeInto(1, u"still typing"_s);
        close();
    }
    test::ScriptedServer server;
    script(server, {kRavi, kSecret}, true);
    FirstFrame first(app);
    startOn(server.origin());
    ASSERT_TRUE(waitFor([&] { return first.painted; }));
    EXPECT_TRUE(first.firstRow.contains(u"Draft: still typing"_s)) << first.firstRow.toStdString();
}

// 5000 bytes of 0x7f stand in place of the cache file; the app must load from the server, not
// count as stale, and replace the file.
TEST_F(CachedStartTest, ASpoiledCacheFileStartsAsWithoutOne) {
    {
        QFile spoiled(profile.path() + u"/chat_cache.db"_s);
        ASSERT_TRUE(spoiled.open(QIODevice::WriteOnly));
        spoiled.write(QByteArray(5000, '\x7f'));
    }
    test::ScriptedServer server;
    script(server, {kRavi}, false);
    startOn(server.origin());
    ASSERT_TRUE(waitFor([&] { return shell() && shell()->store()->loaded(); }));
    EXPECT_FALSE(shell()->store()->stale());
    EXPECT_EQ(rows()->rowCount(), 1);
    close();
    // Made anew: the next start has the list at once.
    startOn(test::unreachableOrigin());
    ASSERT_TRUE(shell());
    EXPECT_TRUE(shell()->store()->stale());
    EXPECT_EQ(rows()->rowCount(), 1);
}

TEST_F(CachedStartTest, ASessionTheServerNoLongerTakesStillEndsAtTheSignIn) {
    {
        test::ScriptedServer server;
        script(server, {kRavi}, false);
        startOn(server.origin());
        ASSERT_TRUE(waitFor([&] { return shell() && shell()->store()->loaded(); }));
        close();
    }
    ASSERT_TRUE(QFile::exists(profile.path() + u"/chat_cache.db"_s));
    test::ScriptedServer server;
    script(server, {kRavi}, true);
    // auth/me is scripted again as a 401 with an error body.
    server.json("GET", "/api/v1/auth/me", R"({"error":"Session expired"})", 401);
    startOn(server.origin());
    // Checked without waiting: the shell exists as soon as startOn returns, built from the kept
    // chats.
    ASSERT_TRUE(shell());  // the kept chats first
    ASSERT_TRUE(waitFor([&] { return app->gate()->shows() == Gate::Shows::signIn; }));
    EXPECT_FALSE(QFile::exists(profile.path() + u"/chat_cache.db"_s));
    // Lets the held requests end before teardown closes the app.
    server.release();
}

}  // namespace
}  // namespace tovio::test
