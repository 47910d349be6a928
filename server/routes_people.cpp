#include "routes_people.h"

#include "chat_ops.h"
#include "views.h"

namespace tovio::server {

void registerPeopleRoutes(App& app, httplib::Server& http) {
    app.route(http, "GET", "/chat/contacts", [&app](Call& call) -> json {
        std::string q = call.req.get_param_value("q");
        if (q.size() > 100)
            fail(400, "The search text is too long.");
        const std::string pattern = containsPattern(q);
        // People one chats with come first.
        Stmt s(app.db,
               "SELECT u.id FROM users u WHERE u.id<>? AND u.deleted=0 AND (u.username LIKE ? "
               "ESCAPE '\\' OR u.name LIKE ? ESCAPE '\\') ORDER BY EXISTS (SELECT 1 FROM members a "
               "JOIN members b ON a.chat_id=b.chat_id JOIN chats c ON c.id=a.chat_id WHERE "
               "c.kind='direct' AND a.user_id=? AND b.user_id=u.id) DESC, u.name COLLATE NOCASE, "
               "u.username LIMIT 100");
        s.args(call.uid, pattern, pattern, call.uid);
        json items = json::array();
        while (s.step())
            items.push_back(personJson(app, call.uid, s.i64(0)));
        return {{"items", items}};
    });

    app.route(http, "GET", "/chat/users/([^/]+)", [&app](Call& call) -> json {
        int64_t uid = requireUser(app, call.capture(1));
        Stmt s(app.db,
               "SELECT c.id, c.title FROM chats c JOIN members a ON a.chat_id=c.id AND "
               "a.user_id=? AND a.left=0 JOIN members b ON b.chat_id=c.id AND b.user_id=? AND "
               "b.left=0 WHERE c.kind='group' ORDER BY c.title");
        s.args(call.uid, uid);
        json groups = json::array();
        while (s.step())
            groups.push_back({{"id", s.i64(0)}, {"title", s.text(1)}});
        return {{"user", personJson(app, call.uid, uid)}, {"common_groups", groups}};
    });

    app.route(http, "POST", "/chat/block", [&app](Call& call) -> json {
        const json& b = call.body();
        std::string username = needText(b, "user", 64);
        auto blocked = optFlag(b, "blocked");
        if (!blocked)
            fail(400, "\"blocked\" is missing.");
        int64_t other = requireUser(app, username);
        if (other == call.uid)
            fail(400, "You can't block yourself.");
        if (*blocked) {
            app.db.run("INSERT OR IGNORE INTO blocks(user_id, blocked_id) VALUES (?,?)", call.uid,
                       other);
            // A ringing or running call between the two ends now.
            Stmt c(app.db,
                   "SELECT id FROM calls WHERE state IN ('ringing','accepted') AND ((caller_id=? "
                   "AND callee_id=?) OR (caller_id=? AND callee_id=?))");
            c.args(call.uid, other, other, call.uid);
            while (c.step())
                app.db.run("UPDATE calls SET state='ended' WHERE id=?", c.i64(0));
        } else {
            app.db.run("DELETE FROM blocks WHERE user_id=? AND blocked_id=?", call.uid, other);
        }
        int64_t seq = app.bump();
        app.db.run(
            "UPDATE chats SET seq=? WHERE kind<>'group' AND id IN (SELECT a.chat_id FROM members a "
            "JOIN members b ON a.chat_id=b.chat_id WHERE a.user_id=? AND b.user_id=?)",
            seq, call.uid, other);
        return {{"ok", true}};
    });

    app.route(http, "GET", "/chat/blocked", [&app](Call& call) -> json {
        Stmt s(app.db,
               "SELECT b.blocked_id FROM blocks b JOIN users u ON u.id=b.blocked_id WHERE "
               "b.user_id=? ORDER BY u.username");
        s.args(call.uid);
        json items = json::array();
        while (s.step())
            items.push_back(personJson(app, call.uid, s.i64(0)));
        return {{"items", items}};
    });

    app.route(http, "GET", "/chat/bridges", [&app](Call&) -> json {
        return {{"bridges", app.cfg.bridges}};
    });
}

}  // namespace tovio::server
