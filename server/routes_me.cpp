/*
 * Serves the signed-in user's own account: reading and changing the profile and privacy switches,
 * replacing the avatar, accepting the terms, exporting one's data and deleting the account. meJson
 * builds the answer for the read and update routes and is the base of the export. Changes others
 * can see call touchChatsOf or touchChat so the chats showing this user are marked changed.
 * Deletion runs in a fixed order: leave every chat, drop the avatar file, blank the profile, clear
 * the extras in eraseAccountExtras, then remove sessions, devices and backup codes and end open
 * calls.
 */
#include "routes_me.h"

#include <vector>

#include "chat_ops.h"
#include "media.h"
#include "views.h"

namespace tovio::server {
namespace {

// Starts from the user's person view of themselves, adds both privacy switches, and drops the
// blocked, blocked_me and chatted fields, which only describe a relation to another person.
// terms_accepted is true only when the stored version equals the configured one. cursor is the
// current value of app.seq().
json meJson(App& app, int64_t uid) {
    json p = personJson(app, uid, uid);
    Stmt s(app.db, "SELECT show_last_seen, read_receipts, terms_version FROM users WHERE id=?");
    s.args(uid);
    s.step();
    p["show_last_seen"] = s.i64(0) != 0;
    p["read_receipts"] = s.i64(1) != 0;
    p.erase("blocked");
    p.erase("blocked_me");
    p.erase("chatted");
    return {{"profile", p},
            {"terms_accepted", s.text(2) == app.cfg.termsVersion},
            {"terms_version", app.cfg.termsVersion},
            {"suspended", false},
            {"is_admin", false},
            {"cursor", app.seq()}};
}

// Declared here so the delete-account route can call it; it is defined in the second anonymous
// namespace below.
void eraseAccountExtras(App& app, int64_t uid);

}  // namespace

void registerMeRoutes(App& app, httplib::Server& http) {
    app.route(http, "GET", "/chat/me",
              [&app](Call& call) -> json { return meJson(app, call.uid); });

    // Every field is optional and only the fields present are written. The name is checked before
    // any update runs, so a whitespace-only name fails with 400 and leaves every field unchanged.
    app.route(http, "POST", "/chat/me", [&app](Call& call) -> json {
        const json& b = call.body();
        auto name = optText(b, "name", 64);
        auto about = optText(b, "about", 500);
        auto showLastSeen = optFlag(b, "show_last_seen");
        auto readReceipts = optFlag(b, "read_receipts");
        if (name) {
            if (name->find_first_not_of(" \t\r\n") == std::string::npos) {
                fail(400, "The name can't be empty.");
            }
            app.db.run("UPDATE users SET name=? WHERE id=?", *name, call.uid);
        }
        if (about)
            app.db.run("UPDATE users SET about=? WHERE id=?", *about, call.uid);
        if (showLastSeen) {
            app.db.run("UPDATE users SET show_last_seen=? WHERE id=?", *showLastSeen, call.uid);
        }
        if (readReceipts) {
            app.db.run("UPDATE users SET read_receipts=? WHERE id=?", *readReceipts, call.uid);
        }
        // Runs even when no field was sent.
        touchChatsOf(app, call.uid);
        return meJson(app, call.uid);
    });

    app.route(
        http, "POST", "/chat/me/avatar",
        [&app](Call& call) -> json {
            // The new file is stored first, so a failed upload leaves the old avatar in place. The
            // old avatar's media row is then found through its name and deleted before the user
            // row points at the new name.
            StoredMedia media = storeUpload(app, call, "avatar", 0);
            Stmt old(app.db,
                     "SELECT md.id FROM users u JOIN media md ON md.name=u.avatar WHERE u.id=?");
            old.args(call.uid);
            if (old.step())
                deleteMedia(app, old.i64(0));
            app.db.run("UPDATE users SET avatar=? WHERE id=?", media.name, call.uid);
            touchChatsOf(app, call.uid);
            return {{"ok", true}, {"avatar", mediaUrl(media.name)}};
        },
        App::Auth::user, App::Body::upload);

    app.route(http, "POST", "/chat/me/accept-terms", [&app](Call& call) -> json {
        std::string version = needText(call.body(), "version", 64);
        // A client that read an older version gets 409 and nothing is stored.
        if (version != app.cfg.termsVersion) {
            fail(409, "The terms have changed. Please read the current terms.");
        }
        app.db.run("UPDATE users SET terms_version=? WHERE id=?", version, call.uid);
        return {{"ok", true}};
    });

    app.route(http, "GET", "/chat/me/export", [&app](Call& call) -> json {
        json out = meJson(app, call.uid);
        // The export is a snapshot, so the change cursor is left out.
        out.erase("cursor");
        json chats = json::array();
        // Only chats the user has not left, each cut down to id, kind, title and other.
        Stmt c(app.db, "SELECT chat_id FROM members WHERE user_id=? AND left=0 ORDER BY chat_id");
        c.args(call.uid);
        while (c.step()) {
            json chat = chatJson(app, call.uid, c.i64(0));
            chats.push_back({{"id", chat["id"]},
                             {"kind", chat["kind"]},
                             {"title", chat["title"]},
                             {"other", chat["other"]}});
        }
        json messages = json::array();
        Stmt m(app.db,
               "SELECT m.id, m.chat_id, m.kind, m.text, m.media_name, m.created_at FROM messages m "
               "JOIN chats c ON c.id=m.chat_id WHERE m.sender_id=? AND m.deleted=0 AND "
               "m.kind<>'system' AND c.kind<>'secret' ORDER BY m.id");
        m.args(call.uid);
        while (m.step()) {
            messages.push_back({{"id", m.i64(0)},
                                {"cid", m.i64(1)},
                                {"kind", m.text(2)},
                                {"text", m.text(3)},
                                {"media_name", m.text(4)},
                                {"created_at", isoTime(m.i64(5))}});
        }
        out["chats"] = chats;
        out["messages"] = messages;
        out["exported_at"] = isoTime(nowMs());
        return out;
    });

    app.route(http, "POST", "/chat/me/delete-account", [&app](Call& call) -> json {
        // A missing confirm reads as an empty text, so it fails the same way as a wrong one.
        if (optText(call.body(), "confirm", 20).value_or("") != "DELETE") {
            fail(400, "Type DELETE to confirm.");
        }
        int64_t uid = call.uid;
        // The chat ids are all read before any members row is changed.
        Stmt g(app.db, "SELECT chat_id FROM members WHERE user_id=? AND left=0");
        g.args(uid);
        std::vector<int64_t> chats;
        while (g.step())
            chats.push_back(g.i64(0));
        for (int64_t chatId : chats) {
            // The role goes back to member, so the departed account keeps no chat rights.
            app.db.run("UPDATE members SET left=1, role='member' WHERE chat_id=? AND user_id=?",
                       chatId, uid);
            app.touchMember(chatId, uid);
            app.touchChat(chatId);
        }
        Stmt old(app.db,
                 "SELECT md.id FROM users u JOIN media md ON md.name=u.avatar WHERE u.id=?");
        old.args(uid);
        if (old.step())
            deleteMedia(app, old.i64(0));
        // The users row stays, marked deleted and blanked, because the message queries join
        // messages to users by sender id and would lose the messages if the row were gone.
        app.db.run(
            "UPDATE users SET deleted=1, name='', about='', avatar='', totp_secret=NULL WHERE id=?",
            uid);
        eraseAccountExtras(app, uid);
        app.db.run("DELETE FROM sessions WHERE user_id=?", uid);
        app.db.run("DELETE FROM devices WHERE user_id=?", uid);
        app.db.run("DELETE FROM backup_codes WHERE user_id=?", uid);
        app.db.run(
            "UPDATE calls SET state='ended' WHERE state IN ('ringing','accepted') AND "
            "(caller_id=? OR callee_id=?)",
            uid, uid);
        return {{"ok", true}};
    });
}

// ---- Account deletion
// ----------------------------------------------------------------------------

namespace {

// What goes with a deleted account besides its profile: its status updates and their files,
// who saw them, its stars, its block list and its privacy choices (back to the defaults).
// Messages already delivered stay with the people who received them.
void eraseAccountExtras(App& app, int64_t uid) {
    // The file ids are gathered in full first, then each file is deleted.
    Stmt media(app.db, "SELECT media_id FROM statuses WHERE user_id=? AND media_id IS NOT NULL");
    media.args(uid);
    std::vector<int64_t> files;
    while (media.step())
        files.push_back(media.i64(0));
    for (int64_t id : files)
        deleteMedia(app, id);
    // Removes both the views this user made and the views of this user's statuses. It runs before
    // the statuses are deleted, because the subquery reads them.
    app.db.run(
        "DELETE FROM status_views WHERE viewer_id=? OR status_id IN (SELECT id FROM statuses "
        "WHERE user_id=?)",
        uid, uid);
    app.db.run("DELETE FROM statuses WHERE user_id=?", uid);
    app.db.run("DELETE FROM stars WHERE user_id=?", uid);
    app.db.run("DELETE FROM hidden WHERE user_id=?", uid);
    app.db.run("DELETE FROM blocks WHERE user_id=?", uid);
    // Privacy switches return to on, and the stored terms version is cleared.
    app.db.run("UPDATE users SET show_last_seen=1, read_receipts=1, terms_version='' WHERE id=?",
               uid);
}

}  // namespace

}  // namespace tovio::server
