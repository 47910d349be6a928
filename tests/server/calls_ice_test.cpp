// The ICE server list a client is handed for its calls.
#include <gtest/gtest.h>

#include "server/server_client.h"

namespace tovio::test {
namespace {

// The second entry is a TURN server with a single URL string plus a username and credential. The
// check below reads index 1, so that entry must stay second.
const char* kIce = R"([{"urls":["stun:stun.example.org:3478"]},)"
                   R"({"urls":"turn:turn.example.org:3478","username":"u","credential":"p"}])";

TEST(CallsIce, LoopbackClientsGetNoServersUnlessTold) {
    struct Case {
        const char* name;
        QStringList extra;
        bool proxied;  // the request came through a proxy on this machine
        size_t expected;
    };
    // A direct loopback request gets an empty list. Either a forwarded header or the
    // --ice-for-loopback switch brings back both configured entries.
    const Case cases[] = {
        {"direct loopback", {}, false, 0},
        {"through a proxy", {}, true, 2},
        {"loopback asked for", {QStringLiteral("--ice-for-loopback")}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerProcess server(QStringList{QStringLiteral("--scrypt-log-n"), QStringLiteral("12"),
                                         QStringLiteral("--ice-servers"),
                                         QString::fromLatin1(kIce)} +
                             c.extra);
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        AppClient asha(server);
        ASSERT_TRUE(asha.signIn(QStringLiteral("asha"), server.demoPassword()));
        httplib::Client http("127.0.0.1", server.port());
        // The session cookie carries asha's token, so the request is signed in without going
        // through AppClient.
        httplib::Headers headers{{"Cookie", "velk_session=" + tokenOf(asha)}};
        if (c.proxied) {
            headers.emplace("X-Forwarded-For", "203.0.113.7");
        }
        auto res = http.Get("/api/v1/chat/calls/ice", headers);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
        const auto body = nlohmann::json::parse(res->body);
        ASSERT_TRUE(body["ice"].is_array());
        EXPECT_EQ(body["ice"].size(), c.expected);
        if (c.expected) {
            EXPECT_EQ(body["ice"][1]["username"], "u");
        }
    }
}

}  // namespace
}  // namespace tovio::test
