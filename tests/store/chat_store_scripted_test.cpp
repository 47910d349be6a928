// The store against a server whose answers are scripted: overlapping syncs, answers that cannot
// be read, a 401 from the sync call, and the cache of opened secret files.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <string>

#include "api/api.h"
#include "api/chat_service.h"
#include "crypto/secret_keys.h"
#include "store/chat_store.h"
#include "store/chat_store_probe.h"
#include "support/async.h"
#include "support/scripted_server.h"

namespace tovio {
namespace {

using test::ScriptedAnswer;

// The sync path; the test counts only requests to it, so chat-list and page loads made by the
// store never change the counts checked below.
const std::string kSync = "/api/v1/chat/sync";

class ChatStoreScripted : public ::testing::Test {
  protected:
    // Walks every request the scripted server recorded and counts those on the sync path, whatever
    // their method or query.
    int syncRequests() const {
        int n = 0;
        for (const auto& r : server.requests()) {
            n += r.path == kSync ? 1 : 0;
        }
        return n;
    }

    test::ScriptedServer server;
    Api api{server.origin()};
    ChatService service{api};
    int expiredCalls = 0;
    // Members are built in declaration order, so server, api and service exist before the store
    // takes them. The coroutine counts session-expiry calls for the 401 test, and the last
    // argument, which the server tests use to load secret keys, is null here.
    ChatStore store{service, QStringLiteral("asha"),
                    [this]() -> QCoro::Task<> {
                        ++expiredCalls;
                        co_return;
                    },
                    nullptr};
};

TEST_F(ChatStoreScripted, ASyncWhileOneIsInFlightSendsNothing) {
    server.json("GET", kSync, R"({"cursor": 7})");
    int notified = 0;
    QObject::connect(&store, &ChatStore::changed, [&] { ++notified; });

    // The task runs up to the request and suspends there, so syncing() is already true before the
    // event loop turns.
    auto first = store.syncNow();  // waits for its answer
    EXPECT_TRUE(store.syncing());
    // With a pass in flight this call returns at once without a request; awaiting the first task
    // afterwards lets its answer arrive.
    test::await(store.syncNow());  // skipped at once
    test::await(std::move(first));

    EXPECT_EQ(syncRequests(), 1);
    EXPECT_EQ(store.cursor(), 7);
    EXPECT_FALSE(store.syncing());
    // Only the cursor moved, and a cursor change alone does not emit changed.
    EXPECT_EQ(notified, 0);  // the answer brought nothing

    // The next pass goes out with the new cursor.
    test::await(store.syncNow());
    EXPECT_EQ(syncRequests(), 2);
    // The query holds exactly one item, the cursor taken from the first answer.
    EXPECT_EQ(server.last().queryItems(), (std::vector<std::pair<QString, QString>>{
                                              {QStringLiteral("cursor"), QStringLiteral("7")}}));
}

TEST_F(ChatStoreScripted, ListenersHearOnlyOfPassesThatChangedSomething) {
    Chat ravi;
    ravi.id = 1;
    ravi.title = QStringLiteral("ravi");
    ChatStoreProbe::setChats(store, {ravi});
    // An empty kept list for chat 1, so a synced message for that chat has a list to land in.
    ChatStoreProbe::setMessages(store, 1, {});
    int notified = 0;
    QObject::connect(&store, &ChatStore::changed, [&] { ++notified; });
    struct Pass {
        const char* what;
        std::string answer;
        int status;
        bool heard;
    };
    // Each row is scripted, synced and checked in turn with the counter reset, so every row
    // asserts whether that pass emitted changed once or not at all. Repeating a typing set, a left
    // chat or an error text hears nothing. A 200 after a failure clears the error and is heard,
    // even though its cursor 6 is unchanged.
    const Pass passes[] = {
        {"nothing new", R"({"cursor": 2, "chats": [], "messages": [], "left": [], "typing": {},
                            "calls": []})",
         200, false},
        {"a message", R"({"cursor": 3, "messages": [{"id": 5, "cid": 1, "sender": "ravi"}]})", 200,
         true},
        {"ravi types", R"({"cursor": 3, "typing": {"1": ["ravi"]}})", 200, true},
        {"ravi still types", R"({"cursor": 3, "typing": {"1": ["ravi"]}})", 200, false},
        {"ravi stopped", R"({"cursor": 3, "typing": {}})", 200, true},
        {"a chat changed", R"({"cursor": 4, "chats": [{"id": 1, "kind": "direct",
                                                        "title": "Ravi K"}]})",
         200, true},
        {"a chat left", R"({"cursor": 5, "left": [1]})", 200, true},
        {"a chat left that is gone already", R"({"cursor": 6, "left": [1]})", 200, false},
        {"the server fails", R"({"error": "Try again later."})", 500, true},
        {"it fails the same way", R"({"error": "Try again later."})", 500, false},
        {"it answers again", R"({"cursor": 6})", 200, true},
    };
    for (const Pass& pass : passes) {
        server.json("GET", kSync, pass.answer, pass.status);
        notified = 0;
        test::await(store.syncNow());
        EXPECT_EQ(notified, pass.heard ? 1 : 0) << pass.what;
    }
    // The left chat stays removed even though later answers kept arriving.
    EXPECT_EQ(store.chat(1), nullptr);
}

// A sync whose answer stands still ends as a connection error once the transfer time-out
// passes, so the next tick syncs again instead of finding the pass still running.
TEST_F(ChatStoreScripted, AStalledSyncEndsAndTheNextOneGoesOut) {
    // Time-out in milliseconds; hold keeps the scripted answer from being sent until release().
    api.setTransferTimeout(300);
    ScriptedAnswer stalled{200, "application/json", R"({"cursor": 3})"};
    stalled.hold = true;
    server.script("GET", kSync, stalled);
    test::await(store.syncNow());
    EXPECT_FALSE(store.syncing());
    // The stalled pass counts as a connection error and takes no cursor, so the next request still
    // asks from 0.
    EXPECT_EQ(store.error(), QString::fromUtf8(kNetworkErrorText));
    EXPECT_EQ(store.cursor(), 0);

    server.json("GET", kSync, R"({"cursor": 9})");
    test::await(store.syncNow());
    EXPECT_EQ(syncRequests(), 2);
    EXPECT_EQ(store.cursor(), 9);
    // Frees the held answer so the server does not keep waiting on it.
    server.release();
}

TEST_F(ChatStoreScripted, AnUnreadableAnswerIsSkippedFromTheFailureOn) {
    ChatStoreProbe::setChats(store, {});
    ChatStoreProbe::setMessages(store, 1, {});
    // The second message has a reply that is not an object.
    server.json("GET", kSync, R"({
        "cursor": 12,
        "chats": [{"id": 1, "kind": "direct", "title": "ravi"}],
        "messages": [
            {"id": 5, "cid": 1, "sender": "ravi", "text": "before"},
            {"id": 6, "cid": 1, "sender": "ravi", "text": "bad", "reply_to": 5},
            {"id": 7, "cid": 1, "sender": "ravi", "text": "after"}],
        "typing": {"1": ["ravi"]}})");
    test::await(store.syncNow());
    // Reading stops at message 6, whose reply_to is a number, not an object. What was read before
    // it stays: cursor 12, chat 1 and message 5. Message 7 and the typing map come after the
    // failure and are dropped.
    EXPECT_EQ(store.error(), QString::fromUtf8(kNetworkErrorText));
    EXPECT_EQ(store.cursor(), 12);
    ASSERT_NE(store.chat(1), nullptr);
    ASSERT_EQ(store.messages(1)->size(), 1);
    EXPECT_EQ(store.messages(1)->first().text, QStringLiteral("before"));
    EXPECT_TRUE(store.typing().isEmpty());
    EXPECT_FALSE(store.syncing());

    // The next pass asks after that answer and goes on normally.
    server.json("GET", kSync, R"({"cursor": 13,
        "messages": [{"id": 8, "cid": 1, "sender": "ravi", "text": "next"}]})");
    test::await(store.syncNow());
    // The cursor from the half-read answer is sent, so that answer is not asked for again.
    EXPECT_EQ(server.last().queryItems().at(0).second, QStringLiteral("12"));
    EXPECT_FALSE(store.error());
    // Message 5 from the first answer and 8 from this one.
    EXPECT_EQ(store.messages(1)->size(), 2);

    // Answers of the wrong shape or no JSON at all never break the store.
    for (const char* body : {R"([1, 2])", R"({"cursor": 14, "chats": {"id": 1}})",
                             R"({"cursor": 15, "left": "x", "messages": [3]})", "<html>oops"}) {
        server.json("GET", kSync, body);
        test::await(store.syncNow());
        EXPECT_FALSE(store.syncing()) << body;
    }
    // None of the bad bodies removed or added a message or dropped the chat.
    EXPECT_EQ(store.messages(1)->size(), 2);
    ASSERT_NE(store.chat(1), nullptr);
}

TEST_F(ChatStoreScripted, A401FromSyncStopsTheTimerAndEndsTheSession) {
    // start loads the chat list first and takes its cursor 3.
    server.json("GET", "/api/v1/chat/chats", R"({"items": [], "cursor": 3})");
    server.json("GET", kSync, R"({"error": "Please sign in again."})", 401);
    test::await(store.start());
    ASSERT_TRUE(store.running());
    ASSERT_TRUE(store.loaded());

    test::await(store.syncNow());
    // The 401 runs the expiry callback once, stops the timer, keeps the server's text as the error
    // and leaves the cursor at 3.
    EXPECT_EQ(expiredCalls, 1);
    EXPECT_FALSE(store.running());
    EXPECT_EQ(store.error(), QStringLiteral("Please sign in again."));
    EXPECT_EQ(store.cursor(), 3);

    // A later start polls again.
    server.json("GET", kSync, R"({"cursor": 4})");
    test::await(store.start());
    EXPECT_TRUE(store.running());
    // Stops the timer that start set going, so it does not poll past the test.
    store.stop();
}

TEST_F(ChatStoreScripted, OlderPagesGoInFrontWithoutRepeats) {
    const std::string page = "/api/v1/chat/chats/1/messages";
    // Builds a JSON array of messages with ids from `from` to `to` inclusive; items(60, 70) gives
    // 11 messages.
    const auto items = [](int from, int to) {
        std::string list;
        for (int id = from; id <= to; ++id) {
            // Appended piece by piece: g++ 12 at -O3 takes `"," + std::string(...)` for an
            // overlapping copy (a false -Wrestrict).
            if (!list.empty()) {
                list += ',';
            }
            list += R"({"id":)";
            list += std::to_string(id);
            list += R"(,"cid":1,"sender":"ravi","text":"m"})";
        }
        return "[" + list + "]";
    };
    server.json("GET", "/api/v1/chat/chats/1",
                R"({"chat": {"id": 1, "kind": "direct", "title": "ravi"}, "members": []})");
    server.json("GET", page, R"({"items": )" + items(60, 70) + R"(, "has_more": true})");
    test::await(store.open(1));
    ASSERT_NE(store.chat(1), nullptr);
    ASSERT_EQ(store.messages(1)->size(), 11);
    // A local message waits at the end; the anchor is the oldest confirmed one.
    ChatStoreProbe::upsert(store, Message{.id = -1, .chatId = 1, .sender = "asha"});

    // The older page overlaps the loaded one at 60 to 62; the merge must keep each of those ids
    // once.
    server.json("GET", page, R"({"items": )" + items(50, 62) + R"(, "has_more": false})");
    int notified = 0;
    QObject::connect(&store, &ChatStore::changed, [&] { ++notified; });
    // Clearing first means the loop below sees only requests made by loadOlder.
    server.clearRequests();
    test::await(store.loadOlder(1));
    std::vector<std::pair<QString, QString>> query;
    for (const auto& r : server.requests()) {
        if (r.method == "GET" && r.path == page) {
            query = r.queryItems();
        }
    }
    EXPECT_EQ(query, (std::vector<std::pair<QString, QString>>{
                         {QStringLiteral("before"), QStringLiteral("60")}}));
    QList<qint64> ids;
    for (const Message& m : *store.messages(1)) {
        ids.append(m.id);
    }
    QList<qint64> expected;
    for (qint64 id = 50; id <= 70; ++id) {
        expected.append(id);
    }
    expected.append(-1);
    // 50 to 62 go in front, 60 to 62 are not repeated, 63 to 70 follow, and the local message
    // stays last.
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(store.hasMore(1), false);
    // The whole merge is announced with a single changed signal.
    EXPECT_EQ(notified, 1);

    // Nothing more to load: no request.
    server.clearRequests();
    // has_more was false on the last page, so loadOlder returns without asking.
    test::await(store.loadOlder(1));
    for (const auto& r : server.requests()) {
        EXPECT_NE(r.path, page);
    }
}

TEST_F(ChatStoreScripted, AStoreDiscardedWhileWaitingIsLeftAlone) {
    // The home shell drops its store on sign-out while requests are still out.
    server.json("GET", kSync, R"({"cursor": 7, "chats": [{"id": 1, "kind": "direct"}]})");
    server.json("POST", "/api/v1/chat/chats/1/messages",
                R"({"message": {"id": 5, "cid": 1, "sender": "asha", "text": "hi"}})");
    // Both tasks start on a store that is destroyed before either answer comes back.
    auto doomed = std::make_unique<ChatStore>(service, QStringLiteral("asha"), nullptr, nullptr);
    auto sync = doomed->syncNow();
    auto send = doomed->sendText(1, QStringLiteral("hi"));
    doomed.reset();
    test::await(std::move(sync));
    // Both tasks still finish after their store is gone; the send ends with a value.
    EXPECT_TRUE(test::await(std::move(send)).has_value());
}

TEST_F(ChatStoreScripted, TheThirtyFirstSecretFileEvictsTheFirst) {
    // Fixed seeds give the same two key pairs on every run; the peer seals each file for myKey.
    auto mine =
        SecretKeys::fromSeed(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa"), QByteArray(32, 'a'));
    auto peer =
        SecretKeys::fromSeed(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb"), QByteArray(32, 'b'));
    const QString peerKey = peer->publicKey();
    const QString myKey = mine->publicKey();
    ChatStoreProbe::setKeys(store, std::move(mine));
    Chat secret;
    secret.id = 7;
    secret.kind = ChatKind::secret;
    // The chat holds my key and the peer's key, so the store can open what the peer sealed.
    secret.secret = SecretInfo{QStringLiteral("active"), QString(), myKey, peerKey, 0};
    ChatStoreProbe::setChats(store, {secret});

    const auto fileMessage = [](int i) {
        Message m;
        // Ids start at 1, and the media URL carries the index, /media/f0 for i = 0.
        m.id = i + 1;
        m.chatId = 7;
        m.kind = MessageKind::document;
        m.mediaUrl = QStringLiteral("/media/f%1").arg(i);
        return m;
    };
    // Inclusive bound: one more file than the cache holds, so exactly one eviction happens.
    for (int i = 0; i <= ChatStore::kSecretFileCacheSize; ++i) {
        const QByteArray sealed = peer->seal(7, myKey, QByteArray("file ") + QByteArray::number(i));
        server.script("GET", "/media/f" + std::to_string(i),
                      {200, "application/octet-stream", sealed.toStdString()});
    }
    for (int i = 0; i <= ChatStore::kSecretFileCacheSize; ++i) {
        EXPECT_EQ(test::await(store.secretFile(fileMessage(i))),
                  QByteArray("file ") + QByteArray::number(i));
    }
    const auto urls = ChatStoreProbe::secretFileUrls(store);
    ASSERT_EQ(urls.size(), ChatStore::kSecretFileCacheSize);
    // The first file fetched, f0, was evicted; the oldest remaining entry is f1.
    EXPECT_EQ(urls.first(), QStringLiteral("/media/f1"));

    // A cached file needs no download; the evicted one is fetched again.
    server.clearRequests();
    test::await(store.secretFile(fileMessage(5)));
    // f5 is still cached, so reading it sends no request.
    EXPECT_TRUE(server.requests().empty());
    test::await(store.secretFile(fileMessage(0)));
    // f0 was evicted and is downloaded once more.
    EXPECT_EQ(server.requests().size(), 1u);

    // Damaged bytes fail the download that asked for them, and are not cached.
    server.script("GET", "/media/bad", {200, "application/octet-stream", "not sealed at all"});
    Message bad = fileMessage(99);
    bad.mediaUrl = QStringLiteral("/media/bad");
    // The bytes cannot be opened, so the awaited task throws.
    EXPECT_ANY_THROW(test::await(store.secretFile(bad)));
    // A failed open leaves the cache without an entry for that URL.
    EXPECT_FALSE(ChatStoreProbe::secretFileUrls(store).contains(QStringLiteral("/media/bad")));
}

}  // namespace
}  // namespace tovio
