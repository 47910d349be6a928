/*
 * Handles password sign-in, the optional second step by TOTP or backup code, sign-out and the
 * current-user lookup, all registered through App::route. A correct password either issues a
 * session through signIn or, for a user with a TOTP secret, stores a short-lived MFA token that
 * /auth/mfa later trades for a session. Failed attempts are counted under two keys, the lowercased
 * user name and the remote address, and checkLimits refuses with 429 once either is blocked.
 * Session and MFA tokens are 32 random bytes sent to the client in hex, while the database keeps
 * only their SHA-256 hex hashes.
 */
#include "routes_auth.h"

#include "accounts.h"
#include "crypto_util.h"
#include "password.h"
#include "totp.h"

namespace tovio::server {
namespace {

// The cookie name is also returned in the sign-in JSON, and logout searches the Cookie header for
// it.
constexpr const char* kCookie = "velk_session";
// Five minutes (300000 ms) after a correct password; /auth/mfa accepts the token only while
// expires_at is later than now.
constexpr int64_t kMfaTokenMs = 5 * 60 * 1000;

// ASCII-only lowercasing, so "Alice" and "alice" share one limit key; UTF-8 bytes and other
// characters pass through unchanged.
std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Issues a session: the token goes to the client once; only its hash is kept.
json signIn(App& app, Call& call, int64_t uid) {
    // The plain token leaves the server only in the cookie and the response body; the session row
    // stores its hash.
    std::string token = hexEncode(randomBytes(32));
    int64_t now = nowMs();
    // With sessionDays 30, expires_at is now + 2592000000 ms; the LL literal keeps the product in
    // 64 bits.
    app.db.run("INSERT INTO sessions(token_hash, user_id, created_at, expires_at) VALUES (?,?,?,?)",
               sha256Hex(token), uid, now, now + app.cfg.sessionDays * 86400000LL);
    // Max-Age is in seconds and matches the database lifetime of the session.
    call.res.set_header("Set-Cookie", std::string(kCookie) + "=" + token +
                                          "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                                          std::to_string(app.cfg.sessionDays * 86400));
    Stmt s(app.db, "SELECT username, name FROM users WHERE id=?");
    s.args(uid);
    s.step();
    return {{"token", token},
            {"cookie", kCookie},
            {"user", {{"username", s.text(0)}, {"name", s.text(1)}}}};
}

// Refuses when either key has reached its configured failure limit; the counting itself is done by
// the callers.
void checkLimits(App& app, const std::string& userKey, const std::string& addrKey, int64_t now) {
    if (app.loginBlocked(userKey, app.cfg.loginUserFailures, now) ||
        app.loginBlocked(addrKey, app.cfg.loginAddressFailures, now)) {
        fail(429, "Too many sign-in attempts. Please try again in a few minutes.");
    }
}

}  // namespace

void registerAuthRoutes(App& app, httplib::Server& http) {
    // The password check runs outside the lock: the hash is slow on purpose. The attempt is
    // counted as a failure before the hash, so parallel guesses meet the limit at once; it is
    // taken back when the password was right. An unknown name is hashed too, against a
    // stand-in, so the answer takes as long as for a real user.
    app.route(
        http, "POST", "/auth/login",
        [&app](Call& call) -> json {
            const json& b = call.body();
            std::string username = needText(b, "username", 200);
            std::string password = needText(b, "password", 1024);
            // The "u:" and "a:" prefixes keep a user name and an address from ever sharing a
            // counter key.
            std::string userKey = "u:" + lower(username);
            std::string addrKey = "a:" + call.req.remote_addr;
            int64_t now = nowMs();
            struct Found {
                int64_t uid = 0;
                std::string hash;
                bool mfa = false;
            };
            Found f = app.locked(false, [&] {
                checkLimits(app, userKey, addrKey, now);
                // Both keys are counted before the lookup and the hash; the second locked section
                // takes them back on success.
                app.loginFailed(userKey, now);
                app.loginFailed(addrKey, now);
                Found r;
                Stmt s(app.db,
                       "SELECT id, password, totp_secret IS NOT NULL FROM users WHERE username=? "
                       "AND deleted=0");
                s.args(username);
                // An unknown or deleted user leaves uid 0 and an empty hash in the result.
                if (s.step()) {
                    r.uid = s.i64(0);
                    r.hash = s.text(1);
                    r.mfa = s.i64(2) != 0;
                }
                return r;
            });
            // For uid 0 an empty hash is passed; the result alone decides the 401 below.
            bool ok = app.checkPassword(password, f.uid ? f.hash : std::string());
            // A 401 thrown here leaves both failures counted in the first section standing.
            return app.locked(true, [&]() -> json {
                if (!ok)
                    fail(401, "Wrong user name or password.");
                app.loginForgiven(addrKey, now);
                app.loginForgiven(userKey, now);
                // No session yet: the client must post this token together with a code to
                // /auth/mfa within kMfaTokenMs.
                if (f.mfa) {
                    std::string token = hexEncode(randomBytes(32));
                    app.db.run(
                        "INSERT INTO mfa_tokens(token_hash, user_id, expires_at) VALUES (?,?,?)",
                        sha256Hex(token), f.uid, now + kMfaTokenMs);
                    return {{"mfa_required", true}, {"mfa_token", token}};
                }
                app.loginSucceeded(userKey);
                return signIn(app, call, f.uid);
            });
        },
        App::Auth::raw);

    app.route(
        http, "POST", "/auth/mfa",
        [&app](Call& call) -> json {
            const json& b = call.body();
            std::string token = needText(b, "mfa_token", 200);
            std::string code = needText(b, "code", 64);
            int64_t now = nowMs();
            Stmt s(
                app.db,
                "SELECT t.user_id, u.username, u.totp_secret, u.totp_last_step FROM mfa_tokens t "
                "JOIN users u ON u.id=t.user_id WHERE t.token_hash=? AND t.expires_at>? AND "
                "u.deleted=0");
            // The join refuses an unknown token, an expired token and a deleted user alike, all
            // with the same 401.
            s.args(sha256Hex(token), now);
            if (!s.step())
                fail(401, "The sign-in has expired. Please sign in again.");
            int64_t uid = s.i64(0);
            std::string userKey = "u:" + lower(s.text(1));
            std::string addrKey = "a:" + call.req.remote_addr;
            // Limits are checked only once the token is found, so an unknown token touches no
            // counter.
            checkLimits(app, userKey, addrKey, now);
            auto secret = base32Decode(s.text(2));
            int64_t lastStep = s.i64(3);
            bool ok = false;
            // A secret that fails to decode or decodes empty skips TOTP, so only a backup code can
            // succeed.
            if (secret && !secret->empty()) {
                auto step = totpMatch(*secret, code, now / 1000);
                // A code is good once: a replay within its window is refused.
                if (step && *step > lastStep) {
                    app.db.run("UPDATE users SET totp_last_step=? WHERE id=?", *step, uid);
                    ok = true;
                }
            }
            if (!ok) {
                // The update itself spends the backup code; changes() tells whether an unused
                // matching row existed, so each code works once.
                app.db.run(
                    "UPDATE backup_codes SET used=1 WHERE user_id=? AND code_hash=? AND used=0",
                    uid, backupCodeHash(code));
                ok = app.db.changes() > 0;
            }
            if (!ok) {
                // Unlike login, failures here are counted only after the check fails.
                app.loginFailed(userKey, now);
                app.loginFailed(addrKey, now);
                fail(401, "The code is not right.");
            }
            app.loginSucceeded(userKey);
            // The MFA token is deleted only on success, so a wrong code can be retried with the
            // same token until it expires or the limits block.
            app.db.run("DELETE FROM mfa_tokens WHERE token_hash=?", sha256Hex(token));
            return signIn(app, call, uid);
        },
        App::Auth::none);

    app.route(
        http, "POST", "/auth/logout",
        [&app](Call& call) -> json {
            std::string cookie = call.req.get_header_value("Cookie");
            std::string prefix = std::string(kCookie) + "=";
            size_t pos = 0;
            // Every occurrence of the cookie is revoked; the check on the preceding character
            // skips names that merely end in the cookie name.
            while ((pos = cookie.find(prefix, pos)) != std::string::npos) {
                if (pos == 0 || cookie[pos - 1] == ' ' || cookie[pos - 1] == ';') {
                    size_t end = cookie.find(';', pos);
                    // For "a=1; velk_session=abc; b=2": pos is 5, the prefix is 13 long and end is
                    // 21, so the length is 21 - 5 - 13 = 3, giving "abc".
                    std::string token = cookie.substr(
                        pos + prefix.size(),
                        end == std::string::npos ? std::string::npos : end - pos - prefix.size());
                    app.db.run("DELETE FROM sessions WHERE token_hash=?", sha256Hex(token));
                }
                // Moving past the prefix keeps find from returning the same position again.
                pos += prefix.size();
            }
            // The client cookie is cleared, and ok returned, even when no session row matched.
            call.res.set_header(
                "Set-Cookie",
                std::string(kCookie) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
            return {{"ok", true}};
        },
        App::Auth::none);

    app.route(http, "GET", "/auth/me", [&app](Call& call) -> json {
        Stmt s(app.db, "SELECT username, name FROM users WHERE id=?");
        // call.uid is the signed-in caller that the route filled in before this handler runs.
        s.args(call.uid);
        s.step();
        return {{"user", {{"username", s.text(0)}, {"name", s.text(1)}}}};
    });
}

}  // namespace tovio::server
