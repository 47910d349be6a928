/*
 * Each step reads the ids it will act on into a vector and finishes that statement before changing
 * any rows, then works through them. Blanked messages take a new app.bump() value as their seq, so
 * they count as changes for the next sync.
 */
#include "sweeper.h"

#include "chat_ops.h"
#include "media.h"
#include "routes_calls.h"

namespace tovio::server {

void sweep(App& app, int64_t now) {
    std::vector<int64_t> ids;
    {
        Stmt s(app.db, "SELECT id FROM calls WHERE state='ringing' AND created_at<=?");
        // The cutoff is in milliseconds: with ringSeconds 30 and now 100000, calls created at or
        // before 70000 become missed.
        s.args(now - app.cfg.ringSeconds * 1000LL);
        while (s.step())
            ids.push_back(s.i64(0));
    }
    for (int64_t id : ids)
        finishCall(app, id, "missed", "missed");

    struct Expired {
        int64_t id, chatId, mediaId;
    };
    std::vector<Expired> expired;
    {
        Stmt s(app.db,
               "SELECT id, chat_id, media_id FROM messages WHERE expires_at IS NOT NULL AND "
               "expires_at<=? AND deleted=0");
        s.args(now);
        // A NULL media_id becomes 0, which the loop below reads as no file to delete.
        while (s.step())
            expired.push_back({s.i64(0), s.i64(1), s.isNull(2) ? 0 : s.i64(2)});
    }
    for (const auto& e : expired) {
        // Setting deleted=1 keeps the row out of later passes, whose query selects only deleted=0.
        app.db.run(
            "UPDATE messages SET deleted=1, text='', media_id=NULL, media_name='', media_size=0, "
            "rev=rev+1, seq=? WHERE id=?",
            app.bump(), e.id);
        app.db.run("DELETE FROM reactions WHERE message_id=?", e.id);
        app.db.run("DELETE FROM stars WHERE message_id=?", e.id);
        if (e.mediaId)
            deleteMedia(app, e.mediaId);
        app.touchChat(e.chatId);
    }

    std::vector<std::pair<int64_t, int64_t>> statuses;
    {
        Stmt s(app.db, "SELECT id, media_id FROM statuses WHERE created_at<=?");
        s.args(now - app.cfg.statusHours * 3600000LL);
        while (s.step())
            statuses.emplace_back(s.i64(0), s.isNull(1) ? 0 : s.i64(1));
    }
    for (auto [id, mediaId] : statuses) {
        app.db.run("DELETE FROM status_views WHERE status_id=?", id);
        app.db.run("DELETE FROM statuses WHERE id=?", id);
        if (mediaId)
            deleteMedia(app, mediaId);
    }

    app.db.run("DELETE FROM sessions WHERE expires_at<=?", now);
    app.db.run("DELETE FROM mfa_tokens WHERE expires_at<=?", now);
    for (int64_t uid : app.takeWentOffline(now))
        touchChatsOf(app, uid);
    for (auto [uid, at] : app.takeActivity()) {
        // MAX keeps a stored last_seen from moving back if an older activity time is taken.
        app.db.run("UPDATE users SET last_seen=MAX(last_seen, ?) WHERE id=?", at, uid);
    }
}

}  // namespace tovio::server
