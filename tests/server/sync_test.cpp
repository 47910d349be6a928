/*
 * Tests of the chat sync feed against a running demo server. Each test takes a cursor from one
 * sync call, makes a change through one client, and checks that the next sync from that cursor
 * returns exactly the changed chats, messages, left chats or calls. One test has raw HTTP writers
 * posting on several threads while the main thread polls the feed, to show that the cursor never
 * passes over a committed write. The tests share the DemoTest fixture's server and its asha and
 * ravi clients.
 */
#include <QSet>
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "server_client.h"

namespace tovio::test {
namespace {

using SyncTest = DemoTest;

TEST_F(SyncTest, ChangesAfterTheCursorAndNothingElse) {
    qint64 chat = directId();
    // Cursor 0 asks for everything, so this returns every chat ravi belongs to in the demo data.
    SyncResult start = await(ravi.chat.sync(0));
    EXPECT_EQ(start.chats.size(), 2);
    SyncResult quiet = await(ravi.chat.sync(start.cursor));
    EXPECT_TRUE(quiet.chats.isEmpty());
    EXPECT_TRUE(quiet.messages.isEmpty());
    // With nothing new, the cursor may stay or grow but never goes back.
    EXPECT_GE(quiet.cursor, start.cursor);

    Message m = await(asha.chat.sendText(chat, "new"));
    // Syncing from quiet.cursor rather than start.cursor, so asha's message is the only change in
    // range.
    SyncResult next = await(ravi.chat.sync(quiet.cursor));
    ASSERT_EQ(next.messages.size(), 1);
    EXPECT_EQ(next.messages[0].id, m.id);
    ASSERT_EQ(next.chats.size(), 1);
    EXPECT_EQ(next.chats[0].id, chat);
    EXPECT_GT(next.cursor, quiet.cursor);

    // A reaction changes the message (with a higher rev) but not the list of chats.
    SyncResult before = await(asha.chat.sync(0));
    // asha's cursor comes from a sync made after the send, so only the reaction falls after it.
    await(ravi.chat.react(m.id, "🎉"));
    SyncResult reacted = await(asha.chat.sync(before.cursor));
    ASSERT_EQ(reacted.messages.size(), 1);
    EXPECT_EQ(reacted.messages[0].reactions.size(), 1);
    EXPECT_GT(reacted.messages[0].rev, m.rev);
}

// Writers post messages on their own connections while a reader follows the feed; every
// message committed before an answer's cursor must come in that answer or an earlier one.
TEST_F(SyncTest, CursorNeverSkipsConcurrentWrites) {
    qint64 chat = directId();
    qint64 group = groupId();
    // Writers 0 and 1 post to the direct chat and writers 2 and 3 to the group. Tokens alternate
    // by w % 2, so each chat gets posts from both users. That makes 4 × 40 = 160 posts in all.
    const int writers = 4, perWriter = 40;
    std::mutex mu;
    QSet<qint64> posted;
    std::atomic<int> running{writers};
    std::vector<std::thread> threads;
    std::string tokens[] = {tokenOf(asha), tokenOf(ravi)};
    for (int w = 0; w < writers; ++w) {
        // w is captured by value because the loop variable moves on; the rest is shared by
        // reference.
        threads.emplace_back([&, w] {
            httplib::Client http("127.0.0.1", server.port());
            httplib::Headers h{{"Cookie", "velk_session=" + tokens[w % 2]}};
            std::string path =
                "/api/v1/chat/chats/" + std::to_string(w < 2 ? chat : group) + "/messages";
            for (int i = 0; i < perWriter; ++i) {
                auto res = http.Post(path.c_str(), h, R"({"text":"load"})", "application/json");
                // Only answered posts are recorded, so a post that failed shows up in the final
                // count check.
                if (res && res->status == 200) {
                    auto j = nlohmann::json::parse(res->body);
                    std::lock_guard lock(mu);
                    // mu guards posted, which every writer fills and the reader copies.
                    posted.insert(j["message"]["id"].get<qint64>());
                }
            }
            // When the last writer finishes, running reaches zero and the reader's loop ends.
            --running;
        });
    }
    // The reader is asha's feed over raw HTTP, polling as fast as it can.
    httplib::Client http("127.0.0.1", server.port());
    httplib::Headers h{{"Cookie", "velk_session=" + tokenOf(asha)}};
    qint64 cursor = 0;
    QSet<qint64> seen;
    auto pull = [&] {
        auto res = http.Get(("/api/v1/chat/sync?cursor=" + std::to_string(cursor)).c_str(), h);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        auto j = nlohmann::json::parse(res->body);
        // Everything posted and answered before this request must be covered by now.
        for (const auto& m : j["messages"])
            seen.insert(m["id"].get<qint64>());
        // The next poll asks only for what came after this answer.
        cursor = j["cursor"].get<qint64>();
    };
    int polls = 0;
    while (running > 0) {
        QSet<qint64> donePosts;
        {
            // The snapshot is taken before the poll. Every id in it was answered before the
            // request went out, so it must be in this answer or an earlier one.
            std::lock_guard lock(mu);
            donePosts = posted;
        }
        pull();
        ++polls;
        for (qint64 id : donePosts)
            ASSERT_TRUE(seen.contains(id)) << id << " missed";
    }
    for (auto& t : threads)
        t.join();
    // One last pull after the join picks up posts committed after the loop's final poll.
    pull();
    EXPECT_EQ(posted.size(), writers * perWriter);
    for (qint64 id : posted)
        EXPECT_TRUE(seen.contains(id)) << id;
    // More than one poll shows that the feed was followed while writes were still going on.
    EXPECT_GT(polls, 1);
}

TEST_F(SyncTest, SomeoneComingOnlineChangesTheirChats) {
    SyncResult before = await(ravi.chat.sync(0));
    SyncResult quiet = await(ravi.chat.sync(before.cursor));
    EXPECT_TRUE(quiet.chats.isEmpty());
    AppClient meera(server);
    ASSERT_TRUE(meera.signIn("meera", server.demoPassword(), server.meeraSecret()));
    // A request from meera is what marks her as online.
    await(meera.chat.me());
    SyncResult after = await(ravi.chat.sync(quiet.cursor));
    ASSERT_EQ(after.chats.size(), 1);
    // The only chat that changes for ravi is the group.
    EXPECT_EQ(after.chats[0].id, groupId());
}

TEST_F(SyncTest, LeftChatsAndCallsComeWithTheFeed) {
    const qint64 group = groupId();  // asha is online from here
    SyncResult start = await(ravi.chat.sync(0));
    await(ravi.chat.leave(group));
    SyncResult after = await(ravi.chat.sync(start.cursor));
    // After leaving, the group is listed under left and not among the changed chats.
    EXPECT_EQ(after.left, QList<qint64>{group});
    EXPECT_TRUE(after.chats.isEmpty());

    CallInfo call = await(asha.chat.startCall(directId(), true));
    // ravi's feed shows asha's call as incoming, still ringing and named after her.
    SyncResult ringing = await(ravi.chat.sync(after.cursor));
    ASSERT_EQ(ringing.calls.size(), 1);
    EXPECT_EQ(ringing.calls[0].id, call.id);
    EXPECT_EQ(stateText(ringing.calls[0].state), "ringing");
    EXPECT_FALSE(ringing.calls[0].outgoing);
    EXPECT_TRUE(ringing.calls[0].here);
    EXPECT_EQ(ringing.calls[0].peerName, "Asha Rao");
}

}  // namespace
}  // namespace tovio::test
