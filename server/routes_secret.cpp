/*
 * Stores each user's device public keys and runs the lifecycle of two-person secret chats: create,
 * accept, end and set the message timer. A starter's registered device key goes into their member
 * row at creation, and the chat stays 'pending' until the other person accepts from a registered
 * device of their own. Their device and key then fill in their member row and the chat becomes
 * 'active'. The accept, end and timer routes all load the caller's membership through
 * requireSecret, so a chat of any other kind is refused before anything changes.
 */
#include "routes_secret.h"

#include "chat_ops.h"
#include "crypto_util.h"
#include "views.h"

namespace tovio::server {
namespace {

// Longest timer in seconds: 7 × 86400 = 604800, the upper bound quoted in the timer route's error.
constexpr int64_t kMaxTtl = 7 * 86400;

// Returns the public key stored for the caller's current device. An empty device id and an
// unregistered device fail with the same 400, so clients must POST /chat/keys before starting or
// accepting a secret chat.
std::string deviceKey(App& app, int64_t uid, const std::string& device) {
    if (device.empty())
        fail(400, "This device has no key yet. Register it first.");
    Stmt s(app.db, "SELECT public_key FROM devices WHERE user_id=? AND device_id=?");
    s.args(uid, device);
    if (!s.step())
        fail(400, "This device has no key yet. Register it first.");
    return s.text(0);
}

// Fails as requireMember does for non-members, then with 400 when the chat's kind is not "secret".
Member requireSecret(App& app, int64_t chatId, int64_t uid) {
    Member m = requireMember(app, chatId, uid);
    if (m.kind != "secret")
        fail(400, "This is not a secret chat.");
    return m;
}

}  // namespace

void registerSecretRoutes(App& app, httplib::Server& http) {
    app.route(http, "POST", "/chat/keys", [&app](Call& call) -> json {
        const json& b = call.body();
        std::string device = needText(b, "device_id", 64);
        std::string key = needText(b, "public_key", 64);
        std::string label = optText(b, "label", 64).value_or("");
        // Only lower-case hex digits pass: "a1f0" is accepted, while "A1F0" or "a1-f0" get a 400.
        if (device.empty() || device.find_first_not_of("0123456789abcdef") != std::string::npos) {
            fail(400, "\"device_id\" must be lower-case hexadecimal.");
        }
        // The key is kept as the Base64 text sent, but only after it decodes to exactly 32 bytes;
        // text that does not decode or decodes to another length is refused.
        auto raw = base64Decode(key);
        if (!raw || raw->size() != 32)
            fail(400, "\"public_key\" must be a 32-byte key in Base64.");
        // Re-registering the same device replaces its key and label instead of adding a row, keyed
        // on (user_id, device_id).
        app.db.run(
            "INSERT INTO devices(user_id, device_id, public_key, label, updated_at) "
            "VALUES (?,?,?,?,?) ON CONFLICT(user_id, device_id) DO UPDATE SET "
            "public_key=excluded.public_key, label=excluded.label, updated_at=excluded.updated_at",
            call.uid, device, key, label, nowMs());
        return {{"ok", true}};
    });

    app.route(http, "POST", "/chat/secret", [&app](Call& call) -> json {
        std::string username = needText(call.body(), "user", 64);
        int64_t other = requireUser(app, username);
        if (other == call.uid)
            fail(400, "You can't start a chat with yourself.");
        if (blockedEither(app, call.uid, other))
            fail(403, "You can't chat with this person.");
        std::string key = deviceKey(app, call.uid, call.device);
        int64_t now = nowMs();
        // The chat begins 'pending'; only the accept route moves it to 'active'.
        app.db.run(
            "INSERT INTO chats(kind, created_by, created_at, secret_state, seq) "
            "VALUES ('secret',?,?,'pending',?)",
            call.uid, now, app.bump());
        int64_t chatId = app.db.lastId();
        // The starter's row records the device and key they started from. The other person's row
        // below has neither until they accept.
        app.db.run(
            "INSERT INTO members(chat_id, user_id, role, device, pubkey, joined_at, seq) "
            "VALUES (?,?,'member',?,?,?,?)",
            chatId, call.uid, call.device, key, now, app.bump());
        app.db.run(
            "INSERT INTO members(chat_id, user_id, role, joined_at, seq) VALUES (?,?,'member',?,?)",
            chatId, other, now, app.bump());
        systemMessage(app, chatId, call.uid, {{"event", "secret_created"}, {"by", call.username}});
        return {{"chat", chatJson(app, call.uid, chatId)}};
    });

    app.route(http, "POST", R"(/chat/chats/(\d+)/secret/accept)", [&app](Call& call) -> json {
        Member m = requireSecret(app, call.id(), call.uid);
        // An ended chat cannot be revived by accepting it again.
        if (m.secretState == "ended")
            fail(409, "This secret chat has ended.");
        int64_t starter =
            app.db.scalar("SELECT created_by FROM chats WHERE id=?", m.chatId).value_or(0);
        // The starter cannot accept their own invitation. A missing chat row yields 0, which
        // matches no user, so that case falls through.
        if (starter == call.uid)
            fail(400, "The other person has to accept this secret chat.");
        std::string key = deviceKey(app, call.uid, call.device);
        // Accepting an active chat again from the same device just returns the chat. Accepting
        // from a different device is refused, so the key chosen at the first accept stays fixed.
        if (m.secretState == "active") {
            Stmt s(app.db, "SELECT device FROM members WHERE chat_id=? AND user_id=?");
            s.args(m.chatId, call.uid);
            s.step();
            if (s.text(0) != call.device) {
                fail(409, "This secret chat was accepted on another device.");
            }
            return {{"chat", chatJson(app, call.uid, m.chatId)}};
        }
        // The accepting device and its key are written before the state flips to 'active'.
        app.db.run("UPDATE members SET device=?, pubkey=? WHERE chat_id=? AND user_id=?",
                   call.device, key, m.chatId, call.uid);
        app.db.run("UPDATE chats SET secret_state='active' WHERE id=?", m.chatId);
        systemMessage(app, m.chatId, call.uid,
                      {{"event", "secret_accepted"}, {"by", call.username}});
        return {{"chat", chatJson(app, call.uid, m.chatId)}};
    });

    app.route(http, "POST", R"(/chat/chats/(\d+)/secret/end)", [&app](Call& call) -> json {
        Member m = requireSecret(app, call.id(), call.uid);
        // No state check here: ending an already ended chat is passed to endSecretChat as well.
        endSecretChat(app, m.chatId);
        return {{"ok", true}};
    });

    app.route(http, "POST", R"(/chat/chats/(\d+)/secret/timer)", [&app](Call& call) -> json {
        Member m = requireSecret(app, call.id(), call.uid);
        int64_t seconds = needInt(call.body(), "seconds");
        // The range is checked before the ended state, so an out-of-range value on an ended chat
        // reports 400 rather than 409.
        if (seconds < 0 || seconds > kMaxTtl)
            fail(400, "\"seconds\" must be between 0 and 604800.");
        if (m.secretState == "ended")
            fail(409, "This secret chat has ended.");
        // Setting the timer to its current value changes nothing and posts no system message.
        if (seconds != m.secretTtl) {
            app.db.run("UPDATE chats SET secret_ttl=? WHERE id=?", seconds, m.chatId);
            systemMessage(app, m.chatId, call.uid,
                          {{"event", "timer"}, {"by", call.username}, {"seconds", seconds}});
        }
        return {{"chat", chatJson(app, call.uid, m.chatId)}};
    });
}

}  // namespace tovio::server
