/*
 * Checks the ServerProcess test helper and the totp function. A started server must expose a
 * loopback origin, a port, a demo password, a 32-character secret and a database file. It must
 * also accept a raw login and stop with exit status 0. addUser creates accounts that can sign in,
 * and totp must produce the fixed codes in its table.
 */
#include "support/server_process.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QFile>

namespace tovio::test {
namespace {

TEST(ServerProcess, StartsSignsInAndStops) {
    ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    EXPECT_TRUE(server.origin().startsWith("http://127.0.0.1:"));
    EXPECT_GT(server.port(), 0);
    EXPECT_FALSE(server.demoPassword().isEmpty());
    EXPECT_EQ(server.meeraSecret().size(), 32);
    EXPECT_TRUE(QFile::exists(server.dbPath()));

    httplib::Client http("127.0.0.1", server.port());
    // The password is spliced into the JSON text unescaped, which works only while it contains no
    // quote or backslash.
    std::string body =
        R"({"username":"asha","password":")" + server.demoPassword().toStdString() + R"("})";
    auto res = http.Post("/api/v1/auth/login", body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // The body is not parsed: the test only checks that a "token" key appears in it.
    EXPECT_NE(res->body.find("\"token\""), std::string::npos);

    EXPECT_EQ(server.stop(), 0);
    EXPECT_FALSE(server.running());
}

TEST(ServerProcess, AddsUsersThatCanSignIn) {
    ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    ASSERT_TRUE(server.addUser("kiran", "a long password"));
    EXPECT_FALSE(server.addUser("kiran", "another password")) << "names are unique";
    // addUser returns false both for a taken name and for a name with spaces.
    EXPECT_FALSE(server.addUser("no spaces allowed", "a long password"));

    httplib::Client http("127.0.0.1", server.port());
    auto res =
        http.Post("/api/v1/auth/login", R"({"username":"kiran","password":"a long password"})",
                  "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST(Totp, MatchesTheRfcTestVectors) {
    // RFC 6238 appendix B, SHA-1 key "12345678901234567890" in Base32.
    const QString secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
    struct Case {
        qint64 time;
        const char* code;
    } cases[] = {{59, "287082"},         {1111111109, "081804"}, {1111111111, "050471"},
                 {1234567890, "005924"}, {2000000000, "279037"}, {20000000000, "353130"}};
    for (const auto& c : cases)
        EXPECT_EQ(totp(secret, c.time), c.code) << c.time;
}

}  // namespace
}  // namespace tovio::test
