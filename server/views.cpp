/*
 * Turns database rows into the JSON a single viewer receives, so flags such as starred, mine,
 * blocked, unread and here depend on who asks. chatJson does the most: it reads the chat and the
 * viewer's member row, counts unread messages, previews the last message with previewJson and
 * combines the receipt marks of the others. Outside groups it also copies the peer's personJson
 * fields over the chat's own. Messages come through messageFromRow, which reads columns by
 * position in the order kMessageColumns fixes, so any query using those columns must also join
 * users as u and media as md.
 */
#include "views.h"

#include "chat_ops.h"

namespace tovio::server {

// Position matters: messageFromRow reads id at 0, md.name at 5, deleted at 11, expires_at at 14
// and rev at 15, so adding or moving a column means changing those indexes too.
const char* const kMessageColumns =
    "m.id, m.chat_id, u.username, m.kind, m.text, md.name, m.media_name, m.media_size, "
    "m.duration, m.reply_to, m.forwarded, m.deleted, m.edited, m.created_at, m.expires_at, m.rev";

// An empty stored name gives an empty string instead of a URL, which is how a missing avatar or
// file is sent.
std::string mediaUrl(const std::string& storedName) {
    return storedName.empty() ? std::string() : "/api/v1/chat/media/" + storedName;
}

json personJson(App& app, int64_t viewer, int64_t userId) {
    Stmt s(app.db,
           "SELECT username, name, about, avatar, show_last_seen, last_seen FROM users WHERE id=?");
    s.args(userId);
    // An unknown id gives an empty object, which callJson reads with defaults.
    if (!s.step())
        return json::object();
    int64_t now = nowMs();
    bool showSeen = s.i64(4) != 0;
    bool blocked =
        app.db.scalar("SELECT 1 FROM blocks WHERE user_id=? AND blocked_id=?", viewer, userId)
            .has_value();
    bool blockedMe =
        app.db.scalar("SELECT 1 FROM blocks WHERE user_id=? AND blocked_id=?", userId, viewer)
            .has_value();
    bool chatted =
        app.db
            .scalar(
                "SELECT 1 FROM members a JOIN members b ON a.chat_id=b.chat_id JOIN chats c "
                "ON c.id=a.chat_id WHERE a.user_id=? AND b.user_id=? AND c.kind='direct'",
                viewer, userId)
            .has_value();
    // Online state and last seen are withheld when the person hides them or has blocked the
    // viewer; the viewer blocking them hides neither.
    bool visible = showSeen && !blockedMe;
    // A person without a display name is shown under their username.
    json p = {{"username", s.text(0)},
              {"name", s.text(1).empty() ? s.text(0) : s.text(1)},
              {"about", s.text(2)},
              {"avatar", mediaUrl(s.text(3))},
              {"online", visible && app.online(userId, now)},
              {"last_seen", visible ? isoTime(app.lastSeen(userId, s.i64(5))) : json(nullptr)},
              {"chatted", chatted},
              {"blocked", blocked},
              {"blocked_me", blockedMe}};
    return p;
}

json previewJson(App& app, int64_t messageId) {
    Stmt s(app.db,
           "SELECT m.id, u.username, m.kind, m.text, m.deleted, m.created_at FROM messages m "
           "JOIN users u ON u.id=m.sender_id WHERE m.id=?");
    s.args(messageId);
    // A missing message gives null, so a reply pointing at an absent message shows as null.
    if (!s.step())
        return nullptr;
    bool deleted = s.i64(4) != 0;
    return {{"id", s.i64(0)},     {"sender", s.text(1)},
            {"kind", s.text(2)},  {"text", deleted ? std::string() : s.text(3)},
            {"deleted", deleted}, {"created_at", isoTime(s.i64(5))}};
}

// Groups reaction rows by emoji, in the order of each emoji's first reaction. For rows x by user
// a, y by user b and x by user c, it yields x with count 2 and by [a, c], then y with count 1 and
// by [b]. mine is set when any row's user is the viewer.
static json reactionsOf(App& app, int64_t viewer, int64_t messageId) {
    Stmt s(app.db,
           "SELECT r.emoji, u.username, r.user_id FROM reactions r JOIN users u ON u.id=r.user_id "
           "WHERE r.message_id=? ORDER BY r.at, r.user_id");
    s.args(messageId);
    json out = json::array();
    while (s.step()) {
        std::string emoji = s.text(0);
        json* entry = nullptr;
        // A linear search of the groups built so far, so each emoji appears once in out.
        for (auto& e : out) {
            if (e["emoji"] == emoji)
                entry = &e;
        }
        if (!entry) {
            out.push_back({{"emoji", emoji}, {"count", 0}, {"mine", false}, {"by", json::array()}});
            entry = &out.back();
        }
        (*entry)["count"] = (*entry)["count"].get<int64_t>() + 1;
        (*entry)["by"].push_back(s.text(1));
        if (s.i64(2) == viewer)
            (*entry)["mine"] = true;
    }
    return out;
}

json messageFromRow(App& app, int64_t viewer, Stmt& s) {
    int64_t id = s.i64(0);
    // A deleted message keeps its kind, duration, reply and times but loses its text, media and
    // reactions.
    bool deleted = s.i64(11) != 0;
    json m = {{"id", id},
              {"cid", s.i64(1)},
              {"sender", s.text(2)},
              {"kind", s.text(3)},
              {"text", deleted ? std::string() : s.text(4)},
              {"media_url", deleted ? std::string() : mediaUrl(s.text(5))},
              {"media_name", deleted ? std::string() : s.text(6)},
              {"media_size", deleted ? 0 : s.i64(7)},
              {"duration", s.i64(8)},
              {"reply_to", s.isNull(9) ? json(nullptr) : previewJson(app, s.i64(9))},
              {"forwarded", s.i64(10) != 0},
              {"deleted", deleted},
              {"edited", s.i64(12) != 0},
              {"starred",
               app.db.scalar("SELECT 1 FROM stars WHERE user_id=? AND message_id=?", viewer, id)
                   .has_value()},
              {"created_at", isoTime(s.i64(13))},
              {"expires_at", s.isNull(14) ? json(nullptr) : isoTime(s.i64(14))},
              {"reactions", deleted ? json::array() : reactionsOf(app, viewer, id)},
              {"rev", s.i64(15)}};
    return m;
}

json messageJson(App& app, int64_t viewer, int64_t messageId) {
    Stmt s(app.db, std::string("SELECT ") + kMessageColumns +
                       " FROM messages m JOIN users u ON u.id=m.sender_id "
                       "LEFT JOIN media md ON md.id=m.media_id WHERE m.id=?");
    s.args(messageId);
    if (!s.step())
        return nullptr;
    return messageFromRow(app, viewer, s);
}

json chatJson(App& app, int64_t viewer, int64_t chatId) {
    Stmt s(app.db,
           "SELECT c.kind, c.title, c.about, c.avatar, c.admins_only, c.last_at, c.secret_state, "
           "c.secret_ttl, c.created_by, m.role, m.muted, m.pinned, m.archived, m.visible_from, "
           "m.read, m.device, m.pubkey FROM chats c JOIN members m ON m.chat_id=c.id "
           "AND m.user_id=? WHERE c.id=?");
    s.args(viewer, chatId);
    if (!s.step())
        return nullptr;
    int64_t now = nowMs();
    std::string kind = s.text(0);
    int64_t visibleFrom = s.i64(13);
    int64_t myRead = s.i64(14);
    json c = {{"id", chatId},
              {"kind", kind},
              {"title", s.text(1)},
              {"avatar", mediaUrl(s.text(3))},
              {"about", s.text(2)},
              {"my_role", s.text(9)},
              {"other", nullptr},
              {"muted", s.i64(10) != 0},
              {"pinned", s.i64(11) != 0},
              {"archived", s.i64(12) != 0},
              {"online", false},
              {"blocked", false},
              {"blocked_me", false},
              {"admins_only", s.i64(4) != 0},
              {"last_seen", nullptr},
              {"secret", nullptr}};
    c["members_count"] =
        app.db.scalar("SELECT COUNT(*) FROM members WHERE chat_id=? AND left=0", chatId)
            .value_or(0);
    // Counts from the later of visible_from and the viewer's read mark. With 100 and 120, only ids
    // above 120 count, and the viewer's own, deleted, system and hidden messages are left out.
    c["unread"] = app.db
                      .scalar(
                          "SELECT COUNT(*) FROM messages m WHERE m.chat_id=? AND m.id>? AND "
                          "m.sender_id<>? AND m.deleted=0 AND m.kind<>'system' AND NOT EXISTS "
                          "(SELECT 1 FROM hidden h WHERE h.user_id=? AND h.message_id=m.id)",
                          chatId, std::max(visibleFrom, myRead), viewer, viewer)
                      .value_or(0);
    // The last message this viewer can see.
    auto lastId = app.db.scalar(
        "SELECT m.id FROM messages m WHERE m.chat_id=? AND m.id>? AND (m.expires_at IS NULL OR "
        "m.expires_at>?) AND NOT EXISTS (SELECT 1 FROM hidden h WHERE h.user_id=? AND "
        "h.message_id=m.id) ORDER BY m.id DESC LIMIT 1",
        chatId, visibleFrom, now, viewer);
    // Expired messages are left out here by time, even before the sweeper blanks them; a deleted
    // one still shows, with its text emptied by previewJson.
    c["last"] = lastId ? previewJson(app, *lastId) : json(nullptr);
    // With no visible message, the chat's stored last_at is used.
    c["last_at"] = lastId ? c["last"]["created_at"] : isoTime(s.i64(5));

    // Receipts: the marks of the others who share them (the lowest, in a group).
    Stmt r(app.db,
           "SELECT MIN(m.delivered), MIN(m.read), COUNT(*) FROM members m JOIN users u ON "
           "u.id=m.user_id WHERE m.chat_id=? AND m.user_id<>? AND m.left=0 AND u.read_receipts=1");
    r.args(chatId, viewer);
    int64_t delivered = 0, read = 0;
    // COUNT guards the empty case: with no other member sharing receipts, MIN would be NULL and
    // both marks stay 0. In a group where the others have delivered up to 50 and 40, delivered is
    // 40.
    if (r.step() && r.i64(2) > 0) {
        delivered = r.i64(0);
        read = r.i64(1);
    }
    c["receipts"] = {{"delivered", delivered}, {"read", read}};

    json typing = json::array();
    for (int64_t uid : app.typing(chatId, now)) {
        if (uid != viewer)
            typing.push_back(usernameOf(app, uid));
    }
    c["typing"] = typing;

    // Outside groups, the chat's own title, avatar and about are replaced by the other member's
    // person fields; if there is no other member row, they stay as stored.
    if (kind != "group") {
        int64_t other = app.db
                            .scalar(
                                "SELECT user_id FROM members WHERE chat_id=? AND user_id<>? "
                                "LIMIT 1",
                                chatId, viewer)
                            .value_or(0);
        if (other) {
            json p = personJson(app, viewer, other);
            c["other"] = p["username"];
            c["title"] = p["name"];
            c["avatar"] = p["avatar"];
            c["about"] = p["about"];
            c["online"] = p["online"];
            c["last_seen"] = p["last_seen"];
            c["blocked"] = p["blocked"];
            c["blocked_me"] = p["blocked_me"];
        }
        // Secret chats add the peer's key from its member row and the starter's username, each
        // left empty when that row is missing.
        if (kind == "secret") {
            std::string peerKey;
            if (other) {
                Stmt k(app.db, "SELECT pubkey FROM members WHERE chat_id=? AND user_id=?");
                k.args(chatId, other);
                if (k.step())
                    peerKey = k.text(0);
            }
            std::string startedBy;
            if (!s.isNull(8)) {
                Stmt u(app.db, "SELECT username FROM users WHERE id=?");
                u.args(s.i64(8));
                if (u.step())
                    startedBy = u.text(0);
            }
            c["secret"] = {{"state", s.text(6)},   {"my_device", s.text(15)},
                           {"my_key", s.text(16)}, {"peer_key", peerKey},
                           {"ttl", s.i64(7)},      {"started_by", startedBy}};
        }
    }
    return c;
}

json callJson(App& app, int64_t viewer, int64_t callId, const std::string& device) {
    Stmt s(app.db,
           "SELECT chat_id, caller_id, callee_id, kind, state, caller_device, callee_device, "
           "created_at, answered_at FROM calls WHERE id=?");
    s.args(callId);
    if (!s.step())
        return nullptr;
    // Which side the viewer is on decides both the peer and which device column applies.
    bool outgoing = s.i64(1) == viewer;
    int64_t peer = outgoing ? s.i64(2) : s.i64(1);
    std::string state = s.text(4);
    // The device that placed or took the call handles it; while ringing, every device of the
    // callee may take it.
    bool here = true;
    // For an outgoing call placed from device 'a', a request from device 'b' gets here=false.
    if (outgoing) {
        here = s.text(5) == device;
    } else if (state != "ringing") {
        here = s.text(6) == device;
    }
    // personJson gives an empty object for a missing user, so value() falls back to empty strings.
    json p = personJson(app, viewer, peer);
    return {{"id", callId},
            {"chat_id", s.i64(0)},
            {"kind", s.text(3)},
            {"state", state},
            {"peer", p.value("username", "")},
            {"peer_name", p.value("name", "")},
            {"peer_avatar", p.value("avatar", "")},
            {"outgoing", outgoing},
            {"here", here},
            {"created_at", isoTime(s.i64(7))},
            {"answered_at", s.isNull(8) ? json(nullptr) : isoTime(s.i64(8))}};
}

}  // namespace tovio::server
