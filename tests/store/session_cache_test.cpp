// The session's side of the local cache: a restored sign-in with kept chats is ready at once, and
// the account's cache goes with the session.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include "api/api.h"
#include "platform/data_protection.h"
#include "platform/prefs.h"
#include "store/local_cache.h"
#include "store/session.h"
#include "support/async.h"
#include "support/plain_protection.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace tovio {
namespace {

using test::await;
using test::ScriptedAnswer;
using test::ScriptedServer;

// Runs the event loop until the server has been asked something (false after 5 seconds).
bool untilAsked(const ScriptedServer& server) {
    QElapsedTimer clock;
    clock.start();
    while (server.requests().empty() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return !server.requests().empty();
}

class SessionCacheTest : public ::testing::Test {
  protected:
    SessionCacheTest() {
        server.json("POST", "/api/v1/auth/login", R"({"token":"tok","user":{"username":"ann"}})");
    }

    // Signs ann in on the profile and keeps a chat list for her; the app then exits.
    void signInAndKeepChats() {
        Api api(server.origin());
        Session session(api, prefs, protection);
        session.setCacheDir(dir.path());
        ASSERT_TRUE(await(session.login("ann", "pw")).ok);
        ASSERT_TRUE(session.cache());
        Chat chat;
        chat.id = 1;
        chat.title = QStringLiteral("Ravi");
        session.cache()->putChats({chat}, 5);
    }

    QString cacheFile() const { return dir.file("chat_cache.db"); }

    test::TempDir dir;
    Prefs prefs{dir.file("prefs.ini")};
    test::PlainProtection protection;
    ScriptedServer server;
};

TEST_F(SessionCacheTest, KeptChatsMakeARestoredSignInReadyBeforeTheServerAnswers) {
    signInAndKeepChats();
    ASSERT_TRUE(QFile::exists(cacheFile()));
    // The key is kept protected, never as plain bytes.
    EXPECT_TRUE(prefs.value("tovio_cache_key").value_or(QString()).startsWith("dp1:"));

    ScriptedAnswer held;
    held.status = 401;
    held.body = R"({"error":"expired"})";
    held.hold = true;
    server.script("GET", "/api/v1/auth/me", held);
    Api api(server.origin());
    Session session(api, prefs, protection);
    session.setCacheDir(dir.path());
    auto restore = session.init();
    // Ready with the saved user while the server still holds its answer.
    ASSERT_TRUE(untilAsked(server));
    EXPECT_TRUE(session.ready);
    EXPECT_EQ(session.username, "ann");
    ASSERT_TRUE(session.cache());
    EXPECT_TRUE(session.cache()->chats());

    // The server no longer takes the session: it ends, and what was kept goes with it.
    server.release();
    await(std::move(restore));
    EXPECT_FALSE(session.username);
    EXPECT_FALSE(session.cache());
    EXPECT_FALSE(QFile::exists(cacheFile()));
}

TEST_F(SessionCacheTest, WithoutKeptChatsARestoreWaitsForTheServerAsBefore) {
    ScriptedAnswer held;
    held.body = R"({"user":{"username":"ann"}})";
    held.hold = true;
    server.script("GET", "/api/v1/auth/me", held);
    prefs.setValue("tovio_session_user", "ann");
    Api api(server.origin());
    Session session(api, prefs, protection);
    session.setCacheDir(dir.path());
    auto restore = session.init();
    ASSERT_TRUE(untilAsked(server));
    EXPECT_FALSE(session.ready);
    server.release();
    await(std::move(restore));
    EXPECT_TRUE(session.ready);
    EXPECT_EQ(session.username, "ann");
}

TEST_F(SessionCacheTest, SigningOutDeletesTheAccountsCache) {
    signInAndKeepChats();
    server.json("POST", "/api/v1/auth/logout", "{}");
    Api api(server.origin());
    Session session(api, prefs, protection);
    session.setCacheDir(dir.path());
    server.json("GET", "/api/v1/auth/me", R"({"user":{"username":"ann"}})");
    await(session.init());
    ASSERT_TRUE(session.cache());
    await(session.logout());
    EXPECT_FALSE(session.cache());
    EXPECT_FALSE(QFile::exists(cacheFile()));
}

TEST_F(SessionCacheTest, AnotherUserSigningInStartsWithAnEmptyCache) {
    signInAndKeepChats();
    server.json("POST", "/api/v1/auth/login", R"({"token":"t2","user":{"username":"ravi"}})");
    Api api(server.origin());
    Session session(api, prefs, protection);
    session.setCacheDir(dir.path());
    ASSERT_TRUE(await(session.login("ravi", "pw")).ok);
    ASSERT_TRUE(session.cache());
    EXPECT_EQ(session.cache()->user(), "ravi");
    EXPECT_FALSE(session.cache()->hasChats());
}

}  // namespace
}  // namespace tovio
