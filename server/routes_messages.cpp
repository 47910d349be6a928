/*
 * Serves messages: history pages, sending text or files, edit, delete for oneself or everyone,
 * reactions, stars, forwarding, read info, queueing to an external bridge, reports, search and the
 * starred list. The per-message routes start with requireVisible, which answers 404 for any
 * message the caller may not see. A message is unseen when it is unknown, hidden, expired, in a
 * chat they are not a member of, or at or before their visibleFrom mark. A change to one message
 * goes through bumpMessage, which raises its rev and gives it a new seq from app.bump(), and
 * chat-wide changes call touchChat or touchMember. Secret chats are kept out of forwarding,
 * bridges and search.
 */
#include "routes_messages.h"

#include <charconv>

#include "chat_ops.h"
#include "media.h"
#include "views.h"

namespace tovio::server {
namespace {

// Rows per history page. The query asks for one more row only to learn whether older messages
// exist.
constexpr int kPage = 50;
// Limit on message text in bytes (65536).
constexpr size_t kTextMax = 64 * 1024;

// A message the caller can see: in a chat they belong to, after their cleared point, not
// hidden for them, not expired.
struct Visible {
    int64_t id = 0;
    int64_t chatId = 0;
    int64_t senderId = 0;
    std::string kind;
    bool deleted = false;
    // 0 when the message has no file.
    int64_t mediaId = 0;
    // The caller's membership row in the message's chat, reused by later checks such as
    // requireCanWrite and the chat kind.
    Member member;
};

Visible requireVisible(App& app, int64_t messageId, int64_t uid) {
    Stmt s(app.db,
           "SELECT chat_id, sender_id, kind, deleted, media_id, expires_at FROM messages m "
           "WHERE id=? AND NOT EXISTS (SELECT 1 FROM hidden h WHERE h.user_id=? AND "
           "h.message_id=m.id)");
    s.args(messageId, uid);
    if (!s.step())
        fail(404, "Message not found.");
    // expires_at is compared with nowMs(), so a message whose expiry equals the current time
    // already counts as gone.
    if (!s.isNull(5) && s.i64(5) <= nowMs())
        fail(404, "Message not found.");
    Visible v;
    v.id = messageId;
    v.chatId = s.i64(0);
    v.senderId = s.i64(1);
    v.kind = s.text(2);
    v.deleted = s.i64(3) != 0;
    v.mediaId = s.isNull(4) ? 0 : s.i64(4);
    // A membership failure becomes the same 404, so a non-member can't tell that the message
    // exists.
    try {
        v.member = requireMember(app, v.chatId, uid);
    } catch (const HttpError&) {
        fail(404, "Message not found.");
    }
    // Messages at or below visibleFrom were cleared for this caller. With visibleFrom 120, message
    // 120 is refused and 121 is allowed.
    if (messageId <= v.member.visibleFrom)
        fail(404, "Message not found.");
    return v;
}

void bumpMessage(App& app, int64_t messageId) {
    app.db.run("UPDATE messages SET rev=rev+1, seq=? WHERE id=?", app.bump(), messageId);
}

// Accepts only a plain run of digits covering the whole text. For example "12" gives 12, while
// "12a", "-3", "+5" and an empty text fail with 400.
int64_t parseField(const std::string& s, const char* key) {
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < 0) {
        fail(400, std::string("\"") + key + "\" must be a whole number.");
    }
    return v;
}

// 0 means no reply. Otherwise the target must be visible to the sender, which gives 404, and must
// be in the same chat, which gives 400.
int64_t checkReply(App& app, int64_t replyTo, const Member& m) {
    if (replyTo == 0)
        return 0;
    Visible v = requireVisible(app, replyTo, m.userId);
    if (v.chatId != m.chatId)
        fail(400, "You can only reply to a message of the same chat.");
    return replyTo;
}

}  // namespace

void registerMessageRoutes(App& app, httplib::Server& http) {
    // before=0 or a missing before means start from the newest message. Rows are read newest first
    // and limited to kPage+1; the extra 51st row only sets has_more. The page is then reversed to
    // oldest first. Passing the smallest returned id as before fetches the next older page.
    app.route(http, "GET", R"(/chat/chats/(\d+)/messages)", [&app](Call& call) -> json {
        Member m = requireMember(app, call.id(), call.uid);
        int64_t before = call.queryInt("before", 0);
        if (before == 0)
            before = INT64_MAX;
        Stmt s(app.db, std::string("SELECT ") + kMessageColumns +
                           " FROM messages m JOIN users u ON u.id=m.sender_id LEFT JOIN media md "
                           "ON md.id=m.media_id WHERE m.chat_id=? AND m.id>? AND m.id<? AND "
                           "(m.expires_at IS NULL OR m.expires_at>?) AND NOT EXISTS (SELECT 1 FROM "
                           "hidden h WHERE h.user_id=? AND h.message_id=m.id) ORDER BY m.id DESC "
                           "LIMIT ?");
        s.args(m.chatId, m.visibleFrom, before, nowMs(), call.uid, kPage + 1);
        json items = json::array();
        bool more = false;
        while (s.step()) {
            if (static_cast<int>(items.size()) == kPage) {
                more = true;
                break;
            }
            items.push_back(messageFromRow(app, call.uid, s));
        }
        std::reverse(items.begin(), items.end());
        return {{"items", items}, {"has_more", more}};
    });

    app.route(
        http, "POST", R"(/chat/chats/(\d+)/messages)",
        [&app](Call& call) -> json {
            Member m = requireMember(app, call.id(), call.uid);
            // Write rights are checked before anything is parsed or stored.
            requireCanWrite(app, m);
            NewMessage msg;
            msg.chatId = m.chatId;
            msg.senderId = call.uid;
            // Messages in secret chats take the chat's timer from the membership row, and all
            // other messages get 0.
            msg.ttlSeconds = m.kind == "secret" ? m.secretTtl : 0;
            // A multipart body means a file message, and its kind defaults to document.
            if (call.req.is_multipart_form_data()) {
                std::string kind = formField(call.req, "kind").value_or("document");
                static const char* kinds[] = {"image", "video", "audio", "document"};
                if (std::find_if(std::begin(kinds), std::end(kinds),
                                 [&](const char* k) { return kind == k; }) == std::end(kinds)) {
                    fail(400, "\"kind\" must be image, video, audio or document.");
                }
                msg.kind = kind;
                msg.text = formField(call.req, "text").value_or("");
                if (msg.text.size() > kTextMax || !validUtf8(msg.text))
                    fail(400, "\"text\" is not valid.");
                // A missing duration counts as "0". Any other text must parse, or the request
                // fails with 400.
                msg.duration =
                    parseField(formField(call.req, "duration").value_or("0"), "duration");
                // An empty reply_to is treated as no reply.
                if (auto r = formField(call.req, "reply_to"); r && !r->empty()) {
                    msg.replyTo = checkReply(app, parseField(*r, "reply_to"), m);
                }
                // The file is stored only after every field has passed its check, so a rejected
                // request stores no file.
                StoredMedia media = storeUpload(app, call, "message", m.chatId);
                msg.mediaId = media.id;
                msg.mediaName = media.filename;
                msg.mediaSize = media.size;
            } else {
                const json& b = call.body();
                // Text messages must hold more than whitespace. A file's caption may be empty.
                msg.text = needText(b, "text", kTextMax);
                if (msg.text.find_first_not_of(" \t\r\n") == std::string::npos) {
                    fail(400, "The message is empty.");
                }
                msg.replyTo = checkReply(app, optInt(b, "reply_to").value_or(0), m);
            }
            int64_t id = insertMessage(app, msg);
            return {{"message", messageJson(app, call.uid, id)}};
        },
        App::Auth::user, App::Body::upload);

    app.route(http, "POST", R"(/chat/messages/(\d+)/edit)", [&app](Call& call) -> json {
        // Checks run in this order: visibility (404), text present, sender (403), deleted or
        // system kind (400), blank text for text messages only, then write rights. File captions
        // may be cleared to empty.
        Visible v = requireVisible(app, call.id(), call.uid);
        std::string text = needText(call.body(), "text", kTextMax);
        if (v.senderId != call.uid)
            fail(403, "You can only edit your own messages.");
        if (v.deleted || v.kind == "system")
            fail(400, "This message can't be edited.");
        if (v.kind == "text" && text.find_first_not_of(" \t\r\n") == std::string::npos) {
            fail(400, "The message is empty.");
        }
        requireCanWrite(app, v.member);
        app.db.run("UPDATE messages SET text=?, edited=1 WHERE id=?", text, v.id);
        bumpMessage(app, v.id);
        app.touchChat(v.chatId);
        return {{"message", messageJson(app, call.uid, v.id)}};
    });

    app.route(http, "POST", R"(/chat/messages/(\d+)/delete)", [&app](Call& call) -> json {
        Visible v = requireVisible(app, call.id(), call.uid);
        // scope defaults to me.
        std::string scope = optText(call.body(), "scope", 20).value_or("me");
        if (scope == "everyone") {
            if (v.senderId != call.uid || v.kind == "system") {
                fail(403, "You can only delete your own messages for everyone.");
            }
            // Deleting an already deleted message again changes nothing and still answers ok.
            if (!v.deleted) {
                // The row stays as a deleted marker with its text and file fields blanked, and its
                // reactions and stored file are removed.
                app.db.run(
                    "UPDATE messages SET deleted=1, text='', media_id=NULL, media_name='', "
                    "media_size=0 WHERE id=?",
                    v.id);
                app.db.run("DELETE FROM reactions WHERE message_id=?", v.id);
                if (v.mediaId)
                    deleteMedia(app, v.mediaId);
                bumpMessage(app, v.id);
                app.touchChat(v.chatId);
            }
        } else if (scope == "me") {
            // INSERT OR IGNORE makes hiding the same message twice harmless. Only the caller's
            // view changes, so only their membership is touched.
            app.db.run("INSERT OR IGNORE INTO hidden(user_id, message_id) VALUES (?,?)", call.uid,
                       v.id);
            app.db.run("DELETE FROM stars WHERE user_id=? AND message_id=?", call.uid, v.id);
            app.touchMember(v.chatId, call.uid);
        } else {
            fail(400, "\"scope\" must be me or everyone.");
        }
        return {{"ok", true}};
    });

    app.route(http, "POST", R"(/chat/messages/(\d+)/react)", [&app](Call& call) -> json {
        Visible v = requireVisible(app, call.id(), call.uid);
        // An empty or missing emoji takes the reaction back.
        std::string emoji = optText(call.body(), "emoji", 32).value_or("");
        if (v.deleted || v.kind == "system")
            fail(400, "You can't react to this message.");
        // In non-group chats, a block either way forbids reacting. When otherMember gives 0, the
        // block check is skipped.
        if (v.member.kind != "group") {
            int64_t other = otherMember(app, v.chatId, call.uid);
            if (other && blockedEither(app, call.uid, other)) {
                fail(403, "You can't react in this chat.");
            }
        }
        Stmt cur(app.db, "SELECT emoji FROM reactions WHERE message_id=? AND user_id=?");
        cur.args(v.id, call.uid);
        bool same = cur.step() && cur.text(0) == emoji;
        // The same emoji again, or an empty one, takes the reaction back.
        if (emoji.empty() || same) {
            app.db.run("DELETE FROM reactions WHERE message_id=? AND user_id=?", v.id, call.uid);
        } else {
            // Each user keeps at most one reaction per message, and a new emoji replaces the old
            // one and its time.
            app.db.run(
                "INSERT INTO reactions(message_id, user_id, emoji, at) VALUES (?,?,?,?) "
                "ON CONFLICT(message_id, user_id) DO UPDATE SET emoji=excluded.emoji, "
                "at=excluded.at",
                v.id, call.uid, emoji, nowMs());
        }
        bumpMessage(app, v.id);
        return {{"message", messageJson(app, call.uid, v.id)}};
    });

    app.route(http, "POST", R"(/chat/messages/(\d+)/star)", [&app](Call& call) -> json {
        // A toggle: removing a star is allowed even on a deleted message, but adding one is not.
        Visible v = requireVisible(app, call.id(), call.uid);
        bool starred;
        if (app.db.scalar("SELECT 1 FROM stars WHERE user_id=? AND message_id=?", call.uid, v.id)) {
            app.db.run("DELETE FROM stars WHERE user_id=? AND message_id=?", call.uid, v.id);
            starred = false;
        } else {
            if (v.deleted)
                fail(400, "This message was deleted.");
            app.db.run("INSERT INTO stars(user_id, message_id, at) VALUES (?,?,?)", call.uid, v.id,
                       nowMs());
            starred = true;
        }
        bumpMessage(app, v.id);
        return {{"starred", starred}};
    });

    app.route(http, "POST", R"(/chat/messages/(\d+)/forward)", [&app](Call& call) -> json {
        Visible v = requireVisible(app, call.id(), call.uid);
        // Up to 50 target chat ids.
        auto chats = needIntList(call.body(), "chats", 50);
        if (v.deleted || v.kind == "system")
            fail(400, "This message can't be forwarded.");
        // Sealed content belongs to one chat's keys: it does not travel.
        if (v.member.kind == "secret")
            fail(400, "Messages of secret chats can't be forwarded.");
        // The source row is read once, and its columns are copied into every forwarded message.
        Stmt s(app.db,
               "SELECT kind, text, media_name, media_size, duration FROM messages WHERE id=?");
        s.args(v.id);
        s.step();
        json sent = json::array();
        for (int64_t chatId : chats) {
            Member m;
            // A target the caller is not in, cannot write to, or that is secret is skipped
            // silently. sent_to lists only the chats that received the message.
            try {
                m = requireMember(app, chatId, call.uid);
                if (m.kind == "secret")
                    continue;
                requireCanWrite(app, m);
            } catch (const HttpError&) {
                continue;
            }
            NewMessage msg;
            msg.chatId = chatId;
            msg.senderId = call.uid;
            msg.kind = s.text(0);
            msg.text = s.text(1);
            msg.mediaName = s.text(2);
            msg.mediaSize = s.i64(3);
            msg.duration = s.i64(4);
            msg.forwarded = true;
            // The file is copied for each target chat, so each forwarded message has its own media
            // row.
            if (v.mediaId)
                msg.mediaId = copyMedia(app, v.mediaId, chatId, call.uid).id;
            insertMessage(app, msg);
            sent.push_back(chatId);
        }
        return {{"sent_to", sent}};
    });

    app.route(http, "GET", R"(/chat/messages/(\d+)/info)", [&app](Call& call) -> json {
        Visible v = requireVisible(app, call.id(), call.uid);
        if (v.senderId != call.uid)
            fail(403, "Only the sender can see who read a message.");
        Stmt s(app.db,
               "SELECT m.user_id, m.delivered, m.read, u.read_receipts FROM members m JOIN users u "
               "ON u.id=m.user_id WHERE m.chat_id=? AND m.user_id<>? AND m.left=0 ORDER BY "
               "u.username");
        s.args(v.chatId, call.uid);
        json items = json::array();
        while (s.step()) {
            // Both marks hold message ids. With read=140 in a member's row, message 135 counts as
            // read. A member with read receipts off always shows false for both delivered and
            // read.
            bool shares = s.i64(3) != 0;
            json p = personJson(app, call.uid, s.i64(0));
            p["delivered"] = shares && s.i64(1) >= v.id;
            p["read"] = shares && s.i64(2) >= v.id;
            items.push_back(std::move(p));
        }
        return {{"items", items}};
    });

    app.route(http, "POST", R"(/chat/messages/(\d+)/send-external)", [&app](Call& call) -> json {
        Visible v = requireVisible(app, call.id(), call.uid);
        const json& b = call.body();
        std::string provider = needText(b, "provider", 64);
        std::string address = needText(b, "address", 256);
        bool known = false;
        // provider must match an entry in cfg.bridges that has enabled set to true.
        for (const auto& br : app.cfg.bridges) {
            if (br.value("name", "") == provider && br.value("enabled", false))
                known = true;
        }
        if (!known)
            fail(400, "This service is not connected.");
        if (v.deleted || v.member.kind == "secret")
            fail(400, "This message can't be sent on.");
        // The message is only queued in the outbox; nothing is sent from this route.
        app.db.run(
            "INSERT INTO outbox(user_id, message_id, provider, address, created_at) "
            "VALUES (?,?,?,?,?)",
            call.uid, v.id, provider, address, nowMs());
        return {{"ok", true}, {"queued", true}};
    });

    app.route(http, "POST", "/chat/report", [&app](Call& call) -> json {
        const json& b = call.body();
        auto user = optText(b, "user", 64);
        int64_t chatId = optInt(b, "chat_id").value_or(0);
        auto messageId = optInt(b, "message_id");
        std::string reason = needText(b, "reason", 200);
        std::string text = optText(b, "text", 2000).value_or("");
        if (reason.empty())
            fail(400, "\"reason\" is missing.");
        // Checks run in this order: the named user must exist, the caller must belong to the chat,
        // and the message must be visible and in that chat when one is given. A report naming only
        // a message still fails with 400 unless a chat or user is given. Values that are absent
        // are stored as 0.
        int64_t userId = user ? requireUser(app, *user) : 0;
        if (chatId)
            requireMember(app, chatId, call.uid);
        if (messageId) {
            Visible v = requireVisible(app, *messageId, call.uid);
            if (chatId && v.chatId != chatId)
                fail(400, "The message is not in that chat.");
        }
        if (!chatId && !userId)
            fail(400, "Say what you are reporting.");
        Stmt s(app.db,
               "INSERT INTO reports(reporter_id, user_id, chat_id, message_id, reason, text, "
               "created_at) VALUES (?,?,?,?,?,?,?)");
        s.args(call.uid, userId, chatId, messageId.value_or(0), reason, text, nowMs());
        s.run();
        return {{"ok", true}};
    });

    app.route(http, "GET", "/chat/search", [&app](Call& call) -> json {
        std::string q = call.req.get_param_value("q");
        // The 200 limit counts bytes, and a query of only spaces returns an empty list without
        // reading the database.
        if (q.size() > 200)
            fail(400, "The search text is too long.");
        if (q.find_first_not_of(' ') == std::string::npos)
            return {{"items", json::array()}};
        // containsPattern builds the LIKE pattern, and the query's ESCAPE '\\' clause matches its
        // escape character.
        const std::string pattern = containsPattern(q);
        // Only chats the caller is still in count. Secret chats, system, deleted and hidden
        // messages, and messages at or before the caller's visibleFrom mark are left out. The
        // result is the newest 50 matches.
        Stmt s(app.db,
               std::string("SELECT ") + kMessageColumns +
                   " FROM messages m JOIN users u ON u.id=m.sender_id LEFT JOIN media md ON "
                   "md.id=m.media_id JOIN members mb ON mb.chat_id=m.chat_id AND "
                   "mb.user_id=? AND mb.left=0 JOIN chats c ON c.id=m.chat_id WHERE "
                   "c.kind<>'secret' AND m.kind<>'system' AND m.deleted=0 AND "
                   "m.id>mb.visible_from AND m.text LIKE ? ESCAPE '\\' AND NOT EXISTS "
                   "(SELECT 1 FROM hidden h WHERE h.user_id=mb.user_id AND "
                   "h.message_id=m.id) ORDER BY m.id DESC LIMIT 50");
        s.args(call.uid, pattern);
        json items = json::array();
        while (s.step())
            items.push_back(messageFromRow(app, call.uid, s));
        return {{"items", items}};
    });

    app.route(http, "GET", "/chat/starred", [&app](Call& call) -> json {
        // Ordered by when the star was set, newest first, with at most 200 rows. Stars on deleted
        // messages, on messages in chats the caller left and on messages cleared by visibleFrom
        // stay stored but are not listed.
        Stmt s(app.db,
               std::string("SELECT ") + kMessageColumns +
                   " FROM stars st JOIN messages m ON m.id=st.message_id JOIN users u ON "
                   "u.id=m.sender_id LEFT JOIN media md ON md.id=m.media_id JOIN members mb "
                   "ON mb.chat_id=m.chat_id AND mb.user_id=st.user_id AND mb.left=0 WHERE "
                   "st.user_id=? AND m.deleted=0 AND m.id>mb.visible_from ORDER BY st.at "
                   "DESC LIMIT 200");
        s.args(call.uid);
        json items = json::array();
        while (s.step())
            items.push_back(messageFromRow(app, call.uid, s));
        return {{"items", items}};
    });
}

}  // namespace tovio::server
