/*
 * Checks how Session restores a saved sign-in at start-up, signs in, takes the second step, logs
 * out and expires. Requests go to a ScriptedServer on the local machine, and protection only adds
 * and strips a marker, so the tests can see what reaches prefs. Each test runs Session's
 * coroutines to their end with await. It then checks the session's username and ready state, the
 * Api's token and cookie, what prefs holds under the token and user keys, and how often changed
 * fired. A token reaches prefs only in protected form, while the user name is kept in the clear.
 */
#include "store/session.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/data_protection.h"
#include "platform/prefs.h"
#include "support/async.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace tovio {
namespace {

using test::await;
using test::ScriptedServer;

// Keys Session writes in prefs; tests read them directly to see what is kept on disk.
const QString kTokenKey = "tovio_session_token";
const QString kUserKey = "tovio_session_user";
// Message expected both for unreachable servers and for answers the session cannot use, such as
// non-JSON or an answer without a user.
const QString kNetworkText = QString::fromUtf8(kNetworkErrorText);

// Reversible stand-in for the operating system's protection.
class FakeProtection : public DataProtection {
  public:
    bool broken = false;

    QCoro::Task<QByteArray> protect(QByteArray plain) override {
        // Throwing here lets a test check that sign-in still succeeds when the token cannot be
        // protected.
        if (broken) {
            throw std::runtime_error("no protection here");
        }
        // Prepends a 7-byte marker that unprotect checks and strips with mid(7), so a round trip
        // returns the input unchanged.
        co_return QByteArray("sealed:") + plain;
    }
    QCoro::Task<std::optional<QByteArray>> unprotect(QByteArray blob) override {
        // A value kept in the clear lacks the marker and yields nullopt, which the plain-text
        // restore case depends on.
        if (!blob.startsWith("sealed:")) {
            co_return std::nullopt;
        }
        co_return blob.mid(7);
    }
};

class SessionTest : public ::testing::Test {
  protected:
    SessionTest() {
        // Counts every changed signal; helpers reset it so each check counts only its own step.
        QObject::connect(&session, &Session::changed, [this] { ++notifications; });
    }

    std::optional<QString> storedToken() {
        // Reads back through the same protection, giving what Session stored after unsealing, or
        // nullopt when nothing readable is there.
        const auto bytes = await(loadProtected(prefs, protection, kTokenKey));
        return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
    }

    void signIn() {
        server.json("POST", "/api/v1/auth/login", R"({"token":"tok","user":{"username":"ann"}})");
        ASSERT_TRUE(await(session.login("ann", "pw")).ok);
        // The login's own notification is not counted by later checks.
        notifications = 0;
    }

    test::TempDir dir;
    Prefs prefs{dir.file("prefs.ini")};
    FakeProtection protection;
    ScriptedServer server;
    // Members are built in declaration order, so the server exists before api asks its origin and
    // session gets both.
    Api api{server.origin()};
    Session session{api, prefs, protection};
    int notifications = 0;
};

TEST_F(SessionTest, RestoreChecksTheSavedSignIn) {
    struct Case {
        const char* name;
        std::optional<QString> token;       // saved protected
        std::optional<QString> plainToken;  // saved by an older version in the clear
        std::optional<QString> user;
        int status;  // of /auth/me; 0: unreachable
        std::string answer;
        std::optional<QString> username;  // afterwards
        std::optional<QString> apiToken;
        bool asked;
    };
    const std::vector<Case> cases = {
        {"confirmed", "t1", {}, "ann", 200, R"({"user":{"username":"Ann"}})", "Ann", "t1", true},
        {"no longer valid", "t1", {}, "ann", 401, R"({"error":"x"})", {}, {}, true},
        {"user without token", {}, {}, "ann", 401, "{}", {}, {}, true},
        {"offline", "t1", {}, "ann", 0, "", "ann", "t1", true},
        {"server trouble", "t1", {}, "ann", 500, "{}", "ann", "t1", true},
        {"answer without user", "t1", {}, "ann", 200, "{}", "ann", "t1", true},
        {"plain-text token",
         {},
         "old",
         "ann",
         200,
         R"({"user":{"username":"ann"}})",
         "ann",
         "old",
         true},
        {"nothing saved", {}, {}, {}, 200, "{}", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own prefs file and Session, so no saved state leaks between cases.
        test::TempDir caseDir;
        Prefs casePrefs(caseDir.file("prefs.ini"));
        if (c.token) {
            ASSERT_TRUE(await(storeProtected(casePrefs, protection, kTokenKey, c.token->toUtf8())));
        }
        if (c.plainToken) {
            casePrefs.setValue(kTokenKey, *c.plainToken);
        }
        if (c.user) {
            casePrefs.setValue(kUserKey, *c.user);
        }
        // A status of 0 points the Api at a refused port, so the server is never asked.
        Api caseApi(c.status == 0 ? test::unreachableOrigin() : server.origin());
        server.json("GET", "/api/v1/auth/me", c.answer, c.status == 0 ? 200 : c.status);
        // Clears the count so the request check below sees only this case.
        server.clearRequests();
        Session restoring(caseApi, casePrefs, protection);
        int notes = 0;
        bool readyWhenNotified = false;
        QObject::connect(&restoring, &Session::changed, [&] {
            ++notes;
            // Holds the state at the last notification, which must be ready: listeners never get
            // their final signal before restore finished.
            readyWhenNotified = restoring.ready;
        });

        await(restoring.init());

        EXPECT_TRUE(restoring.ready);
        EXPECT_GE(notes, 1);
        EXPECT_TRUE(readyWhenNotified);
        EXPECT_EQ(restoring.username, c.username);
        EXPECT_EQ(caseApi.token, c.apiToken);
        // Exactly one request when anything was saved and the server is reachable; "nothing saved"
        // asks nothing.
        EXPECT_EQ(server.requests().size(), c.asked && c.status != 0 ? 1u : 0u);
        if (c.asked && c.status != 0) {
            const auto cookie = server.last().header("Cookie");
            // A cookie goes out only when a token was saved in either form; the user-only case
            // asks without one and is refused.
            EXPECT_EQ(cookie.has_value(), c.token || c.plainToken);
        }
        // A sign-in the server refused is forgotten on disk too.
        EXPECT_EQ(casePrefs.value(kUserKey).has_value(), c.username.has_value());
        if (!c.username) {
            EXPECT_FALSE(casePrefs.value(kTokenKey));
        }
    }
}

TEST_F(SessionTest, LoginStoresTheSession) {
    server.json("POST", "/api/v1/auth/login",
                R"({"token":"tok","cookie":"sid","user":{"username":"Ann"}})");
    // The user name is trimmed of spaces and the tab, while the password is sent exactly as typed.
    const LoginResult result = await(session.login("  ann \t", "  pass word "));
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(server.last().body, R"({"username":"ann","password":"  pass word "})");
    // The name comes from the server's answer with its casing, not from what was typed.
    EXPECT_EQ(session.username, "Ann");
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(api.token, "tok");
    EXPECT_EQ(storedToken(), "tok");
    EXPECT_NE(prefs.value(kTokenKey), "tok");  // never in the clear
    EXPECT_EQ(prefs.value(kUserKey), "Ann");

    server.json("GET", "/api/v1/chat/me", "{}");
    await(api.get("/api/v1/chat/me"));
    // The cookie takes its name from the answer's cookie field and the token as value.
    EXPECT_EQ(server.last().header("Cookie"), "sid=tok");
}

TEST_F(SessionTest, LoginWithoutCookieNameKeepsTheCurrentOne) {
    api.cookieName = "custom";
    signIn();
    EXPECT_EQ(api.cookieName, "custom");
}

TEST_F(SessionTest, LoginOutcomes) {
    struct Case {
        const char* name;
        int status;
        std::string answer;
        bool ok;
        std::optional<QString> error;
        std::optional<QString> mfaToken;
    };
    const std::vector<Case> cases = {
        {"second step", 200, R"({"mfa_required":true,"mfa_token":"m1"})", false, {}, "m1"},
        {"mfa flag as text",
         200,
         R"({"mfa_required":"true","mfa_token":"m1","token":"t","user":{"username":"ann"}})",
         true,
         {},
         {}},
        {"second step without token", 200, R"({"mfa_required":true})", false, kNetworkText, {}},
        {"refused",
         401,
         R"({"error":"Wrong user name or password."})",
         false,
         "Wrong user name or password.",
         {}},
        {"rate limited",
         429,
         R"({"detail":"Too many attempts."})",
         false,
         "Too many attempts.",
         {}},
        {"answer without user", 200, R"({"token":"t"})", false, kNetworkText, {}},
        {"not JSON", 200, "<html></html>", false, kNetworkText, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears any sign-in left by an earlier successful case, so each case starts signed out.
        session.expired();
        notifications = 0;
        server.json("POST", "/api/v1/auth/login", c.answer, c.status);
        const LoginResult result = await(session.login("ann", "pw"));
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.mfaToken, c.mfaToken);
        EXPECT_EQ(session.username.has_value(), c.ok);
        EXPECT_EQ(notifications, c.ok ? 1 : 0);
        if (!c.ok) {
            EXPECT_FALSE(prefs.value(kUserKey));
            EXPECT_FALSE(api.token);
        }
    }

    api.origin = test::unreachableOrigin();
    const LoginResult offline = await(session.login("ann", "pw"));
    EXPECT_FALSE(offline.ok);
    EXPECT_EQ(offline.error, kNetworkText);
}

TEST_F(SessionTest, SecondStep) {
    server.json("POST", "/api/v1/auth/mfa", R"({"error":"Invalid code."})", 400);
    EXPECT_EQ(await(session.verifyMfa("m1", "000000")).error, "Invalid code.");

    server.json("POST", "/api/v1/auth/mfa", R"({"token":"t2","user":{"username":"ann"}})");
    // Spaces around the code are trimmed; the one inside is kept.
    const LoginResult result = await(session.verifyMfa("m1", " 123 456 "));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(server.last().body, R"({"mfa_token":"m1","code":"123 456"})");
    EXPECT_EQ(session.username, "ann");
    EXPECT_EQ(storedToken(), "t2");
}

// Without working protection the token is not written at all, and the session still works.
TEST_F(SessionTest, TokenIsNotStoredWithoutProtection) {
    protection.broken = true;
    signIn();
    EXPECT_EQ(api.token, "tok");
    EXPECT_FALSE(prefs.value(kTokenKey));
    EXPECT_EQ(prefs.value(kUserKey), "ann");
}

TEST_F(SessionTest, LogoutForgetsTheSessionEvenOffline) {
    signIn();
    server.json("POST", "/api/v1/auth/logout", "{}");
    await(session.logout());
    EXPECT_EQ(server.last().path, "/api/v1/auth/logout");
    // The login answer had no cookie field, so the Api's default cookie name is used.
    EXPECT_EQ(server.last().header("Cookie"), "velk_session=tok");
    EXPECT_FALSE(session.username);
    EXPECT_EQ(notifications, 1);

    signIn();
    // With the server unreachable the logout request fails, yet everything local is cleared and
    // one notification follows.
    api.origin = test::unreachableOrigin();
    await(session.logout());
    EXPECT_FALSE(session.username);
    EXPECT_FALSE(api.token);
    EXPECT_FALSE(prefs.value(kTokenKey));
    EXPECT_FALSE(prefs.value(kUserKey));
    EXPECT_EQ(notifications, 1);
}

TEST_F(SessionTest, ExpiredClearsOnce) {
    // Expiring while signed out changes nothing and notifies no one.
    session.expired();
    EXPECT_EQ(notifications, 0);

    signIn();
    api.deviceId = "dev";
    session.expired();
    // The second call finds nothing left to clear and stays silent.
    session.expired();
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(session.username);
    EXPECT_FALSE(api.token);
    // Expiry clears the token but keeps the device id.
    EXPECT_EQ(api.deviceId, "dev");
    EXPECT_FALSE(prefs.value(kTokenKey));
    EXPECT_FALSE(prefs.value(kUserKey));
}

}  // namespace
}  // namespace tovio
