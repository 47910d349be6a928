/*
 * These tests check how the server handles malformed requests and oversized uploads. The first
 * sends a table of malformed or unauthorised requests to the demo server and expects each to get
 * its listed 4xx status with a JSON object whose "error" is a string. A normal chat listing
 * afterwards shows the server is still serving. The second test starts its own server with a
 * 1000-byte upload cap. It checks both sides of that cap, and that refused uploads leave no stored
 * file.
 */
#include "server_client.h"

namespace tovio::test {
namespace {

using MalformedTest = DemoTest;

// Every bad request gets a 4xx with an "error" text, and the server keeps serving.
TEST_F(MalformedTest, BadRequestsAreRefusedCleanly) {
    // Rows with signedIn send this token; the others send an empty one and reach the server
    // without a session.
    const std::string t = tokenOf(asha);
    const std::string chat = "/api/v1/chat/chats/" + std::to_string(directId());
    const std::string group = "/api/v1/chat/chats/" + std::to_string(groupId());
    struct Case {
        const char* method;
        std::string path;
        std::string body;
        bool signedIn;
        // Wrong types, missing or empty fields and bad query numbers answer 400. Ids that do not
        // exist, including one that overflows 64 bits, answer 404, as do media paths that climb
        // out of the folder or name no stored file.
        int status;
    } cases[] = {
        {"POST", "/api/v1/auth/login", "not json", false, 400},
        {"POST", "/api/v1/auth/login", "[1,2]", false, 400},
        {"POST", "/api/v1/auth/login", R"({"username":5,"password":"x"})", false, 400},
        {"POST", "/api/v1/auth/login", R"({"username":"asha"})", false, 400},
        {"POST", "/api/v1/auth/mfa", R"({"mfa_token":"nope","code":"123456"})", false, 401},
        {"GET", "/api/v1/chat/chats", "", false, 401},
        {"GET", "/api/v1/chat/nothing-here", "", true, 404},
        {"GET", "/api/v1/chat/chats/999999", "", true, 404},
        {"GET", "/api/v1/chat/chats/99999999999999999999999", "", true, 404},
        {"GET", chat + "/messages?before=abc", "", true, 400},
        {"GET", chat + "/messages?before=-1", "", true, 400},
        {"GET", "/api/v1/chat/sync?cursor=x", "", true, 400},
        {"POST", chat + "/messages", R"({"text":""})", true, 400},
        {"POST", chat + "/messages", R"({"text":["a"]})", true, 400},
        {"POST", chat + "/messages", R"({"text":"hi","reply_to":"1"})", true, 400},
        {"POST", chat + "/messages", R"({"text":"hi","reply_to":999999})", true, 404},
        {"POST", chat + "/messages", R"({"text":"hi","reply_to":1.5})", true, 400},
        {"POST", chat + "/messages", "{\"text\":\"\xff\xfe\"}", true, 400},
        {"POST", chat + "/read", R"({"up_to":"9"})", true, 400},
        {"POST", chat + "/read", "{}", true, 400},
        {"POST", chat + "/settings", R"({"pinned":1})", true, 400},
        {"POST", group + "/members", R"({"add":"ravi"})", true, 400},
        {"POST", group + "/members", R"({"add":[1]})", true, 400},
        {"POST", group + "/members/ravi/crown", "", true, 404},
        {"POST", group + "/group", R"({"title":""})", true, 400},
        {"POST", "/api/v1/chat/messages/1/delete", R"({"scope":"all"})", true, 400},
        {"POST", "/api/v1/chat/messages/1/forward", R"({"chats":[true]})", true, 400},
        {"POST", "/api/v1/chat/messages/999999/edit", R"({"text":"x"})", true, 404},
        {"POST", "/api/v1/chat/groups", R"({"title":"t","members":["ghost"]})", true, 404},
        {"POST", "/api/v1/chat/groups", R"({"members":[]})", true, 400},
        {"POST", "/api/v1/chat/calls", R"({"chat_id":"1"})", true, 400},
        {"POST", "/api/v1/chat/calls", R"({"chat_id":1,"kind":"hologram"})", true, 400},
        {"POST", "/api/v1/chat/calls/999/signal", R"({"type":"offer","data":"x"})", true, 404},
        {"POST", "/api/v1/chat/secret/", "{}", true, 404},
        {"POST", "/api/v1/chat/secret", R"({"user":"ravi"})", true, 400},
        {"POST", "/api/v1/chat/status", R"({"text":"x","bg":"#12345"})", true, 400},
        {"POST", "/api/v1/chat/status/999/view", "", true, 404},
        {"POST", "/api/v1/chat/block", R"({"user":"ravi","blocked":"yes"})", true, 400},
        {"POST", "/api/v1/chat/me", R"({"read_receipts":"off"})", true, 400},
        {"POST", "/api/v1/chat/me/avatar", "{}", true, 400},
        {"POST", "/api/v1/chat/report", R"({"chat_id":1})", true, 400},
        {"GET", "/api/v1/chat/media/../../tovio.db", "", true, 404},
        {"GET", "/api/v1/chat/media/0123456789abcdef0123456789abcdef", "", true, 404},
    };
    for (const auto& c : cases) {
        // An empty token sends no session at all.
        std::string token = c.signedIn ? t : std::string();
        auto res = std::string(c.method) == "POST" ? rawPost(server, c.path, c.body, token)
                                                   : rawGet(server, c.path, token);
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.method << " " << c.path << " " << c.body;
        // Parsing with exceptions off turns a non-JSON body into a discarded value. That fails
        // is_object, so the row fails instead of throwing.
        auto j = nlohmann::json::parse(res->body, nullptr, false);
        EXPECT_TRUE(j.is_object() && j.contains("error") && j["error"].is_string())
            << c.path << " answered " << res->body;
    }
    // Both demo chats are still listed after every bad row has been sent.
    EXPECT_EQ(await(asha.chat.chats()).chats.size(), 2) << "still serving";
}

TEST(Uploads, TooLargeIsRefusedAndNothingIsKept) {
    ServerProcess server({"--max-upload", "1000", "--scrypt-log-n", "12"});
    ASSERT_TRUE(server.ok());
    AppClient asha(server);
    ASSERT_TRUE(asha.signIn("asha", server.demoPassword()));
    qint64 chat = 0;
    // Every chat id is overwritten in turn, so the last chat in asha's list is used.
    for (const Chat& c : await(asha.chat.chats()).chats)
        chat = c.id;
    // At 1001 bytes the upload is one over the cap and is refused with 413.
    UploadFile big{"big.bin", std::nullopt, QByteArray(1001, 'b')};
    EXPECT_EQ(statusOf(asha.chat.sendFile(chat, big)), 413);
    // 3 << 20 is 3145728 bytes, about three thousand times the cap.
    UploadFile huge{"huge.bin", std::nullopt, QByteArray(3 << 20, 'h')};
    // Far over the limit the server may close the connection while the body is still coming.
    try {
        await(asha.chat.sendFile(chat, huge));
        ADD_FAILURE() << "accepted";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status, 413);
    } catch (const std::exception&) {
    }
    UploadFile ok{"ok.bin", std::nullopt, QByteArray(1000, 'o')};
    // Exactly 1000 bytes is accepted, so the cap is inclusive.
    EXPECT_EQ(await(asha.chat.sendFile(chat, ok)).mediaSize, 1000);
    // Only the accepted upload is on disk; neither refused upload left a file.
    EXPECT_EQ(QDir(server.mediaDir()).entryList(QDir::Files).size(), 1);
}

}  // namespace
}  // namespace tovio::test
