#include "sync.h"

#include <cstdint>
#include <optional>

#include "chat_ops.h"
#include "views.h"

namespace tovio::server {

namespace {

// The change counter of the n-th (0-based) message change after `after` that the caller can
// see, if there is one.
std::optional<int64_t> nthChange(App& app, int64_t uid, int64_t after, int64_t n) {
    return app.db.scalar(
        "SELECT m.seq FROM members mb JOIN messages m ON m.chat_id=mb.chat_id AND m.seq>? AND "
        "m.id>mb.visible_from WHERE mb.user_id=? AND mb.left=0 ORDER BY m.seq LIMIT 1 OFFSET ?",
        after, uid, n);
}

}  // namespace

void registerSyncRoutes(App& app, httplib::Server& http) {
    // A sync answer holds the changed messages of at most cfg.syncPage changes, oldest change
    // first. When more are waiting, its cursor is the last change it holds rather than the
    // newest one, and the client's next pass goes on from there.
    app.route(http, "GET", "/chat/sync", [&app](Call& call) -> json {
        int64_t cursor = call.queryInt("cursor", 0);
        int64_t now = nowMs();
        int64_t pageEnd = INT64_MAX;
        if (auto last = nthChange(app, call.uid, cursor, app.cfg.syncPage - 1)) {
            if (nthChange(app, call.uid, *last, 0))
                pageEnd = *last;
        }
        bool whole = pageEnd == INT64_MAX;
        struct Row {
            int64_t chatId, memberSeq, chatSeq, lastMsg, delivered, visibleFrom;
            bool left;
        };
        std::vector<Row> rows;
        {
            Stmt s(
                app.db,
                "SELECT m.chat_id, m.seq, c.seq, c.last_msg, m.delivered, m.left, "
                "m.visible_from FROM members m JOIN chats c ON c.id=m.chat_id WHERE m.user_id=?");
            s.args(call.uid);
            while (s.step()) {
                rows.push_back(
                    {s.i64(0), s.i64(1), s.i64(2), s.i64(3), s.i64(4), s.i64(6), s.i64(5) != 0});
            }
        }
        // This device has now received everything up to each chat's last message (once the
        // last page is out).
        for (auto& r : rows) {
            if (whole && !r.left && r.lastMsg > r.delivered) {
                app.db.run("UPDATE members SET delivered=? WHERE chat_id=? AND user_id=?",
                           r.lastMsg, r.chatId, call.uid);
                int64_t seq = app.bump();
                app.db.run("UPDATE chats SET seq=? WHERE id=?", seq, r.chatId);
                r.chatSeq = seq;
            }
        }
        json chats = json::array(), messages = json::array(), left = json::array();
        json typing = json::object();
        for (const auto& r : rows) {
            if (r.left) {
                if (r.memberSeq > cursor)
                    left.push_back(r.chatId);
                continue;
            }
            if (std::max(r.memberSeq, r.chatSeq) > cursor) {
                chats.push_back(chatJson(app, call.uid, r.chatId));
            }
            for (int64_t uid : app.typing(r.chatId, now)) {
                if (uid != call.uid)
                    typing[std::to_string(r.chatId)].push_back(usernameOf(app, uid));
            }
        }
        // Messages changed after the cursor (up to the page's end) in every chat the caller is
        // in (reactions and stars change a message without changing its chat), in one pass
        // over the index.
        Stmt ms(app.db, std::string("SELECT ") + kMessageColumns +
                            " FROM members mb JOIN messages m ON m.chat_id=mb.chat_id AND m.seq>? "
                            "AND m.seq<=? AND m.id>mb.visible_from JOIN users u ON "
                            "u.id=m.sender_id LEFT JOIN media md ON md.id=m.media_id WHERE "
                            "mb.user_id=? AND mb.left=0 AND NOT EXISTS (SELECT 1 FROM hidden h "
                            "WHERE h.user_id=mb.user_id AND h.message_id=m.id) ORDER BY m.id");
        ms.args(cursor, pageEnd, call.uid);
        while (ms.step())
            messages.push_back(messageFromRow(app, call.uid, ms));
        json calls = json::array();
        Stmt cs(app.db,
                "SELECT id FROM calls WHERE state IN ('ringing','accepted') AND (caller_id=? OR "
                "callee_id=?) ORDER BY id");
        cs.args(call.uid, call.uid);
        while (cs.step())
            calls.push_back(callJson(app, call.uid, cs.i64(0), call.device));
        return {{"cursor", whole ? app.seq() : pageEnd},
                {"chats", chats},
                {"messages", messages},
                {"left", left},
                {"typing", typing},
                {"calls", calls}};
    });
}

}  // namespace tovio::server
