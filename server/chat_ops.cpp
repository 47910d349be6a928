/*
 * Chat helpers for route handlers, all working on `app.db` inside the caller's transaction. They
 * cover membership and permission checks that throw through `fail()`, user lookups, inserting
 * messages and ending secret chats. `insertMessage`, `touchChatsOf` and `endSecretChat` take
 * numbers from `app.bump`, so they may only run while a transaction is open.
 */
#include "chat_ops.h"

#include "media.h"

namespace tovio::server {

Member requireMember(App& app, int64_t chatId, int64_t uid) {
    Stmt s(app.db,
           "SELECT c.kind, m.role, m.visible_from, m.delivered, m.read, c.secret_state, "
           "c.secret_ttl, c.admins_only, c.last_msg FROM members m JOIN chats c ON c.id=m.chat_id "
           "WHERE m.chat_id=? AND m.user_id=? AND m.left=0");
    s.args(chatId, uid);
    // Members who left, strangers and missing chats all get the same 404.
    if (!s.step())
        fail(404, "Chat not found.");
    Member m;
    m.chatId = chatId;
    m.userId = uid;
    m.kind = s.text(0);
    m.role = s.text(1);
    m.visibleFrom = s.i64(2);
    m.delivered = s.i64(3);
    m.read = s.i64(4);
    m.secretState = s.text(5);
    m.secretTtl = s.i64(6);
    m.adminsOnly = s.i64(7) != 0;
    m.lastMsg = s.i64(8);
    return m;
}

void requireAdmin(const Member& m) {
    if (m.kind != "group")
        fail(400, "This is not a group.");
    if (m.role != "admin")
        fail(403, "Only group admins can do that.");
}

int64_t otherMember(App& app, int64_t chatId, int64_t uid) {
    // Returns 0 when no row other than the caller's exists.
    return app.db
        .scalar("SELECT user_id FROM members WHERE chat_id=? AND user_id<>? LIMIT 1", chatId, uid)
        .value_or(0);
}

// A block in either direction counts, so neither person can write to the other.
bool blockedEither(App& app, int64_t a, int64_t b) {
    return app.db
        .scalar(
            "SELECT 1 FROM blocks WHERE (user_id=? AND blocked_id=?) OR "
            "(user_id=? AND blocked_id=?)",
            a, b, b, a)
        .has_value();
}

void requireCanWrite(App& app, const Member& m) {
    // Groups check only the admins-only flag; blocks and secret state apply to the two-person
    // kinds.
    if (m.kind == "group") {
        if (m.adminsOnly && m.role != "admin")
            fail(403, "Only admins can send messages here.");
        return;
    }
    int64_t other = otherMember(app, m.chatId, m.userId);
    // `other` is 0 when nobody else is a member, and then the block check is skipped.
    if (other && blockedEither(app, m.userId, other)) {
        fail(403, "You can't send messages to this person.");
    }
    if (m.kind == "secret" && m.secretState != "active") {
        // Any state other than "active" is refused; "ended" gets its own text and every other
        // state is reported as not yet accepted.
        fail(409, m.secretState == "ended" ? "This secret chat has ended."
                                           : "The secret chat has not been accepted yet.");
    }
}

int64_t userIdByName(App& app, const std::string& username) {
    return app.db.scalar("SELECT id FROM users WHERE username=? AND deleted=0", username)
        .value_or(0);
}

int64_t requireUser(App& app, const std::string& username) {
    int64_t id = userIdByName(app, username);
    if (!id)
        fail(404, "User not found.");
    return id;
}

std::string usernameOf(App& app, int64_t uid) {
    Stmt s(app.db, "SELECT username FROM users WHERE id=?");
    s.args(uid);
    // An unknown id gives an empty string rather than an error.
    return s.step() ? s.text(0) : std::string();
}

int64_t insertMessage(App& app, const NewMessage& m) {
    int64_t now = nowMs();
    // The message row, the chat's seq and any reopened membership all share this one sequence
    // number.
    int64_t seq = app.bump();
    Stmt s(app.db,
           "INSERT INTO messages(chat_id, sender_id, kind, text, media_id, media_name, media_size, "
           "duration, reply_to, forwarded, created_at, expires_at, seq) "
           "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    s.args(m.chatId, m.senderId, m.kind, m.text);
    // Zero ids are stored as NULL, not as 0.
    if (m.mediaId) {
        s.bind(5, m.mediaId);
    } else {
        s.bindNull(5);
    }
    s.bind(6, m.mediaName).bind(7, m.mediaSize).bind(8, m.duration);
    if (m.replyTo) {
        s.bind(9, m.replyTo);
    } else {
        s.bindNull(9);
    }
    s.bind(10, m.forwarded).bind(11, now);
    // A `ttlSeconds` of 30 at a `now` of 1000000 gives an `expires_at` of 1030000; zero or less
    // stores NULL.
    if (m.ttlSeconds > 0) {
        s.bind(12, now + m.ttlSeconds * 1000);
    } else {
        s.bindNull(12);
    }
    s.bind(13, seq);
    s.run();
    int64_t id = app.db.lastId();
    app.db.run("UPDATE chats SET last_msg=?, last_at=?, seq=? WHERE id=?", id, now, seq, m.chatId);
    // The sender's own delivered and read marks move to the new id, so their own message never
    // shows as unread to them.
    app.db.run("UPDATE members SET delivered=?, read=? WHERE chat_id=? AND user_id=?", id, id,
               m.chatId, m.senderId);
    // A direct chat someone had closed comes back with the new message.
    app.db.run(
        "UPDATE members SET left=0, seq=? WHERE chat_id=? AND left=1 AND "
        "(SELECT kind FROM chats WHERE id=?)='direct'",
        seq, m.chatId, m.chatId);
    app.clearTyping(m.chatId, m.senderId);
    return id;
}

int64_t systemMessage(App& app, int64_t chatId, int64_t by, const json& event) {
    NewMessage m;
    m.chatId = chatId;
    m.senderId = by;
    m.kind = "system";
    m.text = event.dump();
    return insertMessage(app, m);
}

void touchChatsOf(App& app, int64_t uid) {
    // One number covers all of the user's current chats, so a single sync picks them all up.
    int64_t seq = app.bump();
    app.db.run(
        "UPDATE chats SET seq=? WHERE id IN (SELECT chat_id FROM members WHERE user_id=? AND "
        "left=0)",
        seq, uid);
}

void endSecretChat(App& app, int64_t chatId) {
    app.db.run("UPDATE chats SET secret_state='ended' WHERE id=?", chatId);
    // Media ids are collected first, because the messages that name them are deleted below.
    std::vector<int64_t> media;
    {
        Stmt s(app.db, "SELECT media_id FROM messages WHERE chat_id=? AND media_id IS NOT NULL");
        s.args(chatId);
        while (s.step())
            media.push_back(s.i64(0));
    }
    // Rows tied to the chat's messages go first, while the subquery can still find those message
    // ids.
    const char* perMessage[] = {"DELETE FROM reactions", "DELETE FROM stars", "DELETE FROM hidden"};
    for (const char* table : perMessage) {
        app.db.run(
            std::string(table) + " WHERE message_id IN (SELECT id FROM messages WHERE chat_id=?)",
            chatId);
    }
    app.db.run("DELETE FROM messages WHERE chat_id=?", chatId);
    for (int64_t id : media)
        deleteMedia(app, id);
    std::vector<int64_t> members;
    {
        Stmt s(app.db, "SELECT user_id FROM members WHERE chat_id=? AND left=0");
        s.args(chatId);
        while (s.step())
            members.push_back(s.i64(0));
    }
    // Every membership is marked left, but only the members who were present before get a touch.
    app.db.run("UPDATE members SET left=1 WHERE chat_id=?", chatId);
    for (int64_t uid : members)
        app.touchMember(chatId, uid);
    // The chat is touched last, so it gets a number above all the member touches.
    app.touchChat(chatId);
}

}  // namespace tovio::server
