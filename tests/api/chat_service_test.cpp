/*
 * Tests ChatService against a ScriptedServer. Each test scripts a canned answer for a method and
 * path, awaits one service call, then checks the request the server last recorded (path, query,
 * JSON body or multipart parts) and the record parsed from the answer. The fixture builds the
 * server first, then an Api on the server's origin, then the service over that Api. The tests
 * cover escaping of path segments, exact request bodies, query strings, lenient reading of
 * numbers, answers refused with ParseError, and HTTP and transport failures reaching the caller.
 */
#include "api/chat_service.h"

#include <gtest/gtest.h>

#include "support/async.h"
#include "support/scripted_server.h"

namespace tovio {
namespace {

using test::await;
using test::ScriptedAnswer;
using test::ScriptedServer;

const std::string kBase = "/api/v1/chat";

class ChatServiceTest : public ::testing::Test {
  protected:
    ScriptedServer server;
    // Members are initialised in declaration order, so server must stay above api and api above
    // service; reordering them would build the Api from a server not yet constructed.
    Api api{server.origin()};
    ChatService service{api};
};

// A user name is one path segment whatever it holds.
TEST_F(ChatServiceTest, UserNamesStayOnePathSegment) {
    // The space is expected as %20 and the slash as %2F, so the name stays a single segment. The
    // answer also carries a float id 4.0 and a numeric title 8, which must read back as 4 and "8".
    server.json("GET", kBase + "/users/ann%20lee%2Fx", R"({"user":{"username":"ann lee/x"},
        "common_groups":[{"id":4.0,"title":"Team"},{"id":7,"title":8}]})");
    const UserDetail detail = await(service.user("ann lee/x"));
    EXPECT_EQ(server.last().path, kBase + "/users/ann%20lee%2Fx");
    EXPECT_EQ(detail.user.username, "ann lee/x");
    ASSERT_EQ(detail.commonGroups.size(), 2);
    EXPECT_EQ(detail.commonGroups[0].id, 4);
    EXPECT_EQ(detail.commonGroups[1].title, "8");

    // The same escaping applies to a member name placed in the middle of a path.
    server.json("POST", kBase + "/chats/3/members/a%2Fb/admin", "{}");
    await(service.member(3, "a/b", "admin"));
    EXPECT_EQ(server.last().path, kBase + "/chats/3/members/a%2Fb/admin");
}

TEST_F(ChatServiceTest, RequestBodies) {
    struct Case {
        const char* name;
        std::string path;
        std::function<QCoro::Task<void>()> call;
        std::string body;
    };
    // Wraps each service call, whatever its result type, in a Task<void>, so every case fits the
    // one std::function type in Case.
    auto run = [](auto task) -> QCoro::Task<void> { co_await std::move(task); };
    // Bodies are compared as exact strings, so key order matters and absent optionals must be left
    // out. For example, the minimal report sends only chat_id and reason, with no user, message_id
    // or text.
    const std::vector<Case> cases = {
        {"report, all", "/report",
         [&] { return run(service.report(1, "spam", 2, QString("bad"), QString("ann"))); },
         R"({"user":"ann","chat_id":1,"message_id":2,"reason":"spam","text":"bad"})"},
        {"report, minimal", "/report", [&] { return run(service.report(1, "spam")); },
         R"({"chat_id":1,"reason":"spam"})"},
        {"report, user only", "/report",
         [&] { return run(service.report(1, "abuse", std::nullopt, std::nullopt, QString("bo"))); },
         R"({"user":"bo","chat_id":1,"reason":"abuse"})"},
        {"delete for me", "/messages/9/delete",
         [&] { return run(service.deleteMessage(9, false)); }, R"({"scope":"me"})"},
        {"delete for everyone", "/messages/9/delete",
         [&] { return run(service.deleteMessage(9, true)); }, R"({"scope":"everyone"})"},
        {"send text", "/chats/4/messages", [&] { return run(service.sendText(4, "hi")); },
         R"({"text":"hi"})"},
        {"send reply", "/chats/4/messages", [&] { return run(service.sendText(4, "hi", 77)); },
         R"({"text":"hi","reply_to":77})"},
        {"read", "/chats/4/read", [&] { return run(service.read(4, 120)); }, R"({"up_to":120})"},
        {"typing", "/chats/4/typing", [&] { return run(service.typing(4)); }, "{}"},
        {"forward", "/messages/9/forward",
         [&] {
             return run(service.forward(9, {1, 2}));
         },
         R"({"chats":[1,2]})"},
        {"start call", "/calls", [&] { return run(service.startCall(4, true)); },
         R"({"chat_id":4,"kind":"video"})"},
        {"register key", "/keys", [&] { return run(service.registerKey("dev", "pub", "Windows")); },
         R"({"device_id":"dev","public_key":"pub","label":"Windows"})"},
        {"new group", "/groups",
         [&] {
             return run(service.newGroup("T", {"a", "b"}));
         },
         R"({"title":"T","members":["a","b"]})"},
        {"block", "/block", [&] { return run(service.block("bo", false)); },
         R"({"user":"bo","blocked":false})"},
        {"delete account", "/me/delete-account", [&] { return run(service.deleteAccount()); },
         R"({"confirm":"DELETE"})"},
    };
    // One answer holds every object these calls may read (message, call, chat, sent_to), so each
    // call can parse its result from the same text.
    const std::string answer =
        R"({"message":{"id":1},"call":{"id":2},"chat":{"id":3},"sent_to":[]})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is scripted again on each pass, using that case's path.
        server.json("POST", kBase + c.path, answer);
        await(c.call());
        EXPECT_EQ(server.last().path, kBase + c.path);
        EXPECT_EQ(server.last().body, c.body);
    }
}

TEST_F(ChatServiceTest, Queries) {
    server.json("GET", kBase + "/chats/4/messages", R"({"items":[{"id":1}],"has_more":true})");
    const MessagePage page = await(service.messages(4));
    // With no cursor given, messages is expected to send before=0.
    EXPECT_EQ(server.last().query, "before=0");
    EXPECT_EQ(page.messages.size(), 1);
    EXPECT_TRUE(page.hasMore);

    // Null items give an empty list. An empty search sends no query at all, while "an n" must
    // arrive as one query item whose decoded value keeps its space.
    server.json("GET", kBase + "/contacts", R"({"items":null})");
    EXPECT_TRUE(await(service.contacts("")).isEmpty());
    EXPECT_EQ(server.last().query, "");
    await(service.contacts("an n"));
    EXPECT_EQ(server.last().queryItems().at(0).second, "an n");

    // The second signal has a float id, a numeric type and object data, which must read as 9, "1"
    // and compact JSON text.
    server.json("GET", kBase + "/calls/5/signal", R"({"call":{"id":5,"state":"accepted"},
        "signals":[{"id":8,"type":"offer","data":"sdp"},{"id":9.0,"type":1,"data":{"a":1}}]})");
    const CallPoll poll = await(service.callSignals(5, 7));
    EXPECT_EQ(server.last().query, "after=7");
    EXPECT_TRUE(poll.call.live());
    ASSERT_EQ(poll.signalList.size(), 2);
    EXPECT_EQ(poll.signalList[1].id, 9);
    EXPECT_EQ(poll.signalList[1].type, "1");
    EXPECT_EQ(poll.signalList[1].data, R"({"a":1})");
}

TEST_F(ChatServiceTest, NumericAnswers) {
    server.json("POST", kBase + "/messages/1/star", "{}");
    // A missing "starred" counts as false.
    EXPECT_FALSE(await(service.star(1)));
    server.json("POST", kBase + "/messages/1/star", R"({"starred":true})");
    EXPECT_TRUE(await(service.star(1)));

    // Ids in sent_to are truncated, so 5.9 becomes 5. The result follows the server's list, not
    // the requested ids, because 5 was never requested.
    server.json("POST", kBase + "/messages/1/forward", R"({"sent_to":[3,4.0,5.9]})");
    EXPECT_EQ(await(service.forward(1, {3, 4})), (QList<qint64>{3, 4, 5}));
    server.json("POST", kBase + "/messages/1/forward", "{}");
    EXPECT_TRUE(await(service.forward(1, {3})).isEmpty());

    struct Case {
        const char* body;
        std::optional<qint64> cursor;  // none: the answer is refused
    };
    // A cursor of 17.9 reads as 17, and a missing or null cursor reads as 0. A string cursor "17"
    // refuses the whole answer, unlike jsonInt, which reads "42" as 42. An object in place of the
    // items array is refused too.
    const std::vector<Case> cases = {
        {R"({"items":[{"id":1}],"cursor":17.9})", 17},
        {R"({"items":[],"cursor":42})", 42},
        {R"({"items":[]})", 0},
        {R"({"items":[],"cursor":"17"})", std::nullopt},
        {R"({"items":[],"cursor":null})", 0},
        {R"({"items":{},"cursor":1})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        server.json("GET", kBase + "/chats", c.body);
        if (c.cursor) {
            EXPECT_EQ(await(service.chats()).cursor, *c.cursor);
        } else {
            EXPECT_THROW(await(service.chats()), ParseError);
        }
    }
}

// A result object that is null or of the wrong type throws ParseError instead of yielding a
// default record.
TEST_F(ChatServiceTest, AnswersWithoutTheirObjectFail) {
    server.json("POST", kBase + "/chats/4/messages", R"({"message":null})");
    EXPECT_THROW(await(service.sendText(4, "hi")), ParseError);
    server.json("POST", kBase + "/direct", R"({"chat":[1]})");
    EXPECT_THROW(await(service.direct("ann")), ParseError);
    server.json("GET", kBase + "/status", R"({"others":[]})");
    EXPECT_THROW(await(service.status()), ParseError);
}

TEST_F(ChatServiceTest, SendFileFieldsAndPart) {
    server.json("POST", kBase + "/chats/4/messages", R"({"message":{"id":11,"kind":"audio"}})");
    const Message sent =
        await(service.sendFile(4, UploadFile{"voice-note.m4a", {}, "aac"}, "", 12, "audio", 10));
    EXPECT_EQ(sent.id, 11);
    const auto parts = server.last().parts;
    ASSERT_EQ(parts.size(), 5u);
    // Parts must come in exactly this order, with the file last, carrying the name it was uploaded
    // with.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"kind", "audio"}, {"text", ""}, {"duration", "12"}, {"reply_to", "10"}, {"file", "aac"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(parts[i].name, expected[i].first);
        EXPECT_EQ(parts[i].content, expected[i].second);
    }
    EXPECT_EQ(parts[4].filename, "voice-note.m4a");

    server.json("POST", kBase + "/status", "{}");
    // A media status sends two parts, with text before file.
    await(service.postMediaStatus(UploadFile{"p.jpg", {}, "jpg"}));
    ASSERT_EQ(server.last().parts.size(), 2u);
    EXPECT_EQ(server.last().parts[0].name, "text");
    EXPECT_EQ(server.last().parts[1].name, "file");
}

TEST_F(ChatServiceTest, FailuresReachTheCaller) {
    // A 401 answer with an "error" field must surface as ApiException, carrying the status and
    // that text.
    server.json("GET", kBase + "/sync", R"({"error":"Session expired"})", 401);
    try {
        await(service.sync(5));
        FAIL() << "no ApiException";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status, 401);
        EXPECT_EQ(e.message, "Session expired");
    }
    // Checked after the throw, to confirm the failed request still sent cursor=5.
    EXPECT_EQ(server.last().query, "cursor=5");

    // A dropped answer with cut-off JSON is expected to reach the caller as NetworkError, not
    // ParseError.
    ScriptedAnswer dropped{200, "application/json", R"({"cursor":)"};
    dropped.drop = true;
    server.script("GET", kBase + "/sync", dropped);
    EXPECT_THROW(await(service.sync(5)), NetworkError);
}

}  // namespace
}  // namespace tovio
