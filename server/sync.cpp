#include "sync.h"

#include "chat_ops.h"
#include "views.h"

namespace tovio::server {

void registerSyncRoutes(App& app, httplib::Server& http) {
    app.route(http, "GET", "/chat/sync", [&app](Call& call) -> json {
        int64_t cursor = call.queryInt("cursor", 0);
        int64_t now = nowMs();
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
        // This device has now received everything up to each chat's last message.
        for (auto& r : rows) {
            if (!r.left && r.lastMsg > r.delivered) {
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
        // Messages changed after the cursor in every chat the caller is in (reactions and
        // stars change a message without changing its chat), in one pass over the index.
        Stmt ms(app.db, std::string("SELECT ") + kMessageColumns +
                            " FROM members mb JOIN messages m ON m.chat_id=mb.chat_id AND m.seq>? "
                            "AND m.id>mb.visible_from JOIN users u ON u.id=m.sender_id LEFT JOIN "
                            "media md ON md.id=m.media_id WHERE mb.user_id=? AND mb.left=0 AND NOT "
                            "EXISTS (SELECT 1 FROM hidden h WHERE h.user_id=mb.user_id AND "
                            "h.message_id=m.id) ORDER BY m.id");
        ms.args(cursor, call.uid);
        while (ms.step())
            messages.push_back(messageFromRow(app, call.uid, ms));
        json calls = json::array();
        Stmt cs(app.db,
                "SELECT id FROM calls WHERE state IN ('ringing','accepted') AND (caller_id=? OR "
                "callee_id=?) ORDER BY id");
        cs.args(call.uid, call.uid);
        while (cs.step())
            calls.push_back(callJson(app, call.uid, cs.i64(0), call.device));
        return {{"cursor", app.seq()}, {"chats", chats},   {"messages", messages},
                {"left", left},        {"typing", typing}, {"calls", calls}};
    });
}

}  // namespace tovio::server
