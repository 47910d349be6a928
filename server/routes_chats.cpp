/*
 * Serves the chat list, the detail view, read markers, typing, per-member settings, clearing and
 * leaving, direct chats, and groups with their members and admins. Membership is kept in members
 * rows keyed by chat and user; leaving or removal sets left=1 instead of deleting, which lets
 * addMember's upsert and /chat/direct bring a user back. Most changes end with touchChat or
 * touchMember, new chats and members take a number from app.bump(), and the list returns app.seq()
 * as its cursor. Group events others should see are posted with systemMessage, and ensureAdmin
 * promotes a member after a departure or demotion that left no admin.
 */
#include "routes_chats.h"

#include <algorithm>

#include "chat_ops.h"
#include "media.h"
#include "views.h"

namespace tovio::server {
namespace {

// Byte limit on a group title, used both at creation and on rename.
constexpr size_t kTitleMax = 100;
// Caps the names in one request, not the size of a group; repeated adds can grow it further.
constexpr size_t kMaxMembers = 256;

json memberList(App& app, int64_t viewer, int64_t chatId) {
    // Admins come first, then members by join time, with user_id breaking ties.
    Stmt s(app.db,
           "SELECT user_id, role FROM members WHERE chat_id=? AND left=0 ORDER BY role='admin' "
           "DESC, joined_at, user_id");
    s.args(chatId);
    json out = json::array();
    while (s.step()) {
        json p = personJson(app, viewer, s.i64(0));
        p["role"] = s.text(1);
        out.push_back(std::move(p));
    }
    return out;
}

// lastMsg seeds visible_from, delivered and read: joining when the last message id is 120 sets all
// three to 120. A former member hits the conflict branch and is revived with the same reset, left
// cleared.
void addMember(App& app, int64_t chatId, int64_t uid, const std::string& role, int64_t lastMsg) {
    int64_t seq = app.bump();
    app.db.run(
        "INSERT INTO members(chat_id, user_id, role, visible_from, delivered, read, joined_at, "
        "seq) "
        "VALUES (?,?,?,?,?,?,?,?) ON CONFLICT(chat_id, user_id) DO UPDATE SET left=0, "
        "role=excluded.role, visible_from=excluded.visible_from, delivered=excluded.delivered, "
        "read=excluded.read, joined_at=excluded.joined_at, seq=excluded.seq",
        chatId, uid, role, lastMsg, lastMsg, lastMsg, nowMs(), seq);
}

// Keeps a group with members from ever being without an admin.
void ensureAdmin(App& app, int64_t chatId) {
    // When an admin remains, nothing changes.
    if (app.db.scalar("SELECT 1 FROM members WHERE chat_id=? AND left=0 AND role='admin'",
                      chatId)) {
        return;
    }
    // The earliest joined remaining member becomes admin; with no members left, nothing is
    // updated.
    auto next = app.db.scalar(
        "SELECT user_id FROM members WHERE chat_id=? AND left=0 ORDER BY joined_at, user_id LIMIT "
        "1",
        chatId);
    if (next) {
        app.db.run("UPDATE members SET role='admin' WHERE chat_id=? AND user_id=?", chatId, *next);
    }
}

// A user the caller may put into a group: someone who blocked the caller is refused, so a
// block cannot be got round through a group.
int64_t requireAddable(App& app, int64_t caller, const std::string& username) {
    int64_t id = requireUser(app, username);
    // Only the target having blocked the caller is checked; the caller's own blocks do not stop
    // the add.
    if (app.db.scalar("SELECT 1 FROM blocks WHERE user_id=? AND blocked_id=?", id, caller))
        fail(403, "You can't add " + username + " to a group.");
    return id;
}

}  // namespace

void registerChatRoutes(App& app, httplib::Server& http) {
    app.route(http, "GET", "/chat/chats", [&app](Call& call) -> json {
        json items = json::array();
        // Pinned chats come first, then the most recent activity, taken from last_at or
        // created_at, then the newer id.
        Stmt s(app.db,
               "SELECT m.chat_id FROM members m JOIN chats c ON c.id=m.chat_id WHERE m.user_id=? "
               "AND m.left=0 ORDER BY m.pinned DESC, MAX(c.last_at, c.created_at) DESC, c.id DESC");
        s.args(call.uid);
        while (s.step())
            items.push_back(chatJson(app, call.uid, s.i64(0)));
        // The cursor is the sequence value at the time of the listing.
        return {{"items", items}, {"cursor", app.seq()}};
    });

    app.route(http, "GET", R"(/chat/chats/(\d+))", [&app](Call& call) -> json {
        Member m = requireMember(app, call.id(), call.uid);
        return {{"chat", chatJson(app, call.uid, m.chatId)},
                {"members", memberList(app, call.uid, m.chatId)}};
    });

    app.route(http, "POST", R"(/chat/chats/(\d+)/read)", [&app](Call& call) -> json {
        Member m = requireMember(app, call.id(), call.uid);
        // up_to is clamped to the chat's last message, and read only moves forward: up_to 500 with
        // lastMsg 120 and read 100 sets read to 120.
        int64_t upTo = std::min(needInt(call.body(), "up_to"), m.lastMsg);
        if (upTo > m.read) {
            // delivered is raised with read, so a read message never counts as undelivered.
            app.db.run(
                "UPDATE members SET read=?, delivered=MAX(delivered, ?) WHERE chat_id=? AND "
                "user_id=?",
                upTo, upTo, m.chatId, call.uid);
            app.touchChat(m.chatId);
        }
        return {{"ok", true}};
    });

    app.route(http, "POST", R"(/chat/chats/(\d+)/typing)", [&app](Call& call) -> json {
        Member m = requireMember(app, call.id(), call.uid);
        app.setTyping(m.chatId, call.uid, nowMs());
        return {{"ok", true}};
    });

    app.route(http, "POST", R"(/chat/chats/(\d+)/settings)", [&app](Call& call) -> json {
        Member m = requireMember(app, call.id(), call.uid);
        const json& b = call.body();
        // Each flag present in the body is written on its own; absent flags keep their value.
        for (const char* key : {"muted", "pinned", "archived"}) {
            if (auto v = optFlag(b, key)) {
                // The column name comes from the fixed list above, never from the request.
                app.db.run(
                    std::string("UPDATE members SET ") + key + "=? WHERE chat_id=? AND user_id=?",
                    *v, m.chatId, call.uid);
            }
        }
        app.touchMember(m.chatId, call.uid);
        return {{"ok", true}};
    });

    app.route(http, "POST", R"(/chat/chats/(\d+)/clear)", [&app](Call& call) -> json {
        Member m = requireMember(app, call.id(), call.uid);
        // Hides history up to the last message for this member only and marks it read; other
        // members keep theirs.
        app.db.run(
            "UPDATE members SET visible_from=?, read=MAX(read, ?) WHERE chat_id=? AND user_id=?",
            m.lastMsg, m.lastMsg, m.chatId, call.uid);
        app.touchMember(m.chatId, call.uid);
        return {{"ok", true}};
    });

    app.route(http, "POST", R"(/chat/chats/(\d+)/leave)", [&app](Call& call) -> json {
        Member m = requireMember(app, call.id(), call.uid);
        if (m.kind == "secret") {
            // A secret chat lives on two devices: leaving it ends it for both.
            endSecretChat(app, m.chatId);
            return {{"ok", true}};
        }
        // The announcement is posted while the caller is still an active member.
        if (m.kind == "group")
            systemMessage(app, m.chatId, call.uid, {{"event", "left"}, {"by", call.username}});
        // The chat's last_msg is read again here, after the system message above, instead of using
        // m.lastMsg.
        int64_t last = app.db.scalar("SELECT last_msg FROM chats WHERE id=?", m.chatId).value_or(0);
        // Leaving drops the admin role too, so a member who later rejoins starts as a plain
        // member.
        app.db.run(
            "UPDATE members SET left=1, role='member', visible_from=? WHERE chat_id=? AND "
            "user_id=?",
            last, m.chatId, call.uid);
        app.touchMember(m.chatId, call.uid);
        // Runs after the member row is updated, so a departing admin is no longer counted.
        if (m.kind == "group")
            ensureAdmin(app, m.chatId);
        app.touchChat(m.chatId);
        return {{"ok", true}};
    });

    app.route(http, "POST", R"(/chat/chats/(\d+)/group)", [&app](Call& call) -> json {
        Member m = requireMember(app, call.id(), call.uid);
        requireAdmin(m);
        const json& b = call.body();
        auto title = optText(b, "title", kTitleMax);
        auto adminsOnly = optFlag(b, "admins_only");
        auto about = optText(b, "about", 500);
        if (title) {
            std::string t = *title;
            // A title of only spaces, tabs and newlines is refused; other characters pass.
            if (t.find_first_not_of(" \t\n") == std::string::npos) {
                fail(400, "The group needs a name.");
            }
            app.db.run("UPDATE chats SET title=? WHERE id=?", t, m.chatId);
            // Only a rename is announced; admins_only and about change silently.
            systemMessage(app, m.chatId, call.uid,
                          {{"event", "renamed"}, {"by", call.username}, {"title", t}});
        }
        if (adminsOnly)
            app.db.run("UPDATE chats SET admins_only=? WHERE id=?", *adminsOnly, m.chatId);
        if (about)
            app.db.run("UPDATE chats SET about=? WHERE id=?", *about, m.chatId);
        app.touchChat(m.chatId);
        return {{"ok", true}};
    });

    app.route(
        http, "POST", R"(/chat/chats/(\d+)/group/avatar)",
        [&app](Call& call) -> json {
            Member m = requireMember(app, call.id(), call.uid);
            requireAdmin(m);
            // The new upload is stored before the old avatar's media is deleted; a chat without an
            // avatar finds no old row.
            StoredMedia media = storeUpload(app, call, "group", m.chatId);
            Stmt old(app.db,
                     "SELECT md.id FROM chats c JOIN media md ON md.name=c.avatar WHERE c.id=?");
            old.args(m.chatId);
            if (old.step())
                deleteMedia(app, old.i64(0));
            app.db.run("UPDATE chats SET avatar=? WHERE id=?", media.name, m.chatId);
            systemMessage(app, m.chatId, call.uid, {{"event", "photo"}, {"by", call.username}});
            return {{"ok", true}, {"avatar", mediaUrl(media.name)}};
        },
        App::Auth::user, App::Body::upload);

    app.route(http, "POST", R"(/chat/chats/(\d+)/members)", [&app](Call& call) -> json {
        Member m = requireMember(app, call.id(), call.uid);
        requireAdmin(m);
        // All names are resolved before any insert, so one unknown or blocking user fails the
        // request with nobody added.
        auto names = needTextList(call.body(), "add", kMaxMembers, 64);
        std::vector<int64_t> ids;
        for (const auto& n : names)
            ids.push_back(requireAddable(app, call.uid, n));
        json who = json::array();
        for (size_t i = 0; i < ids.size(); ++i) {
            // Active members are skipped, and so is a name repeated in the list, since the first
            // copy has already made that user active.
            if (app.db.scalar("SELECT 1 FROM members WHERE chat_id=? AND user_id=? AND left=0",
                              m.chatId, ids[i])) {
                continue;
            }
            addMember(app, m.chatId, ids[i], "member", m.lastMsg);
            who.push_back(usernameOf(app, ids[i]));
        }
        // Posted only when at least one user was actually added.
        if (!who.empty()) {
            systemMessage(app, m.chatId, call.uid,
                          {{"event", "added"}, {"by", call.username}, {"who", who}});
        }
        app.touchChat(m.chatId);
        return {{"ok", true}, {"added", who}};
    });

    app.route(
        http, "POST", R"(/chat/chats/(\d+)/members/([^/]+)/(admin|unadmin|remove))",
        [&app](Call& call) -> json {
            Member m = requireMember(app, call.id(), call.uid);
            requireAdmin(m);
            // Capture 2 is the user name segment and capture 3 the action chosen by the route
            // pattern.
            std::string username = call.capture(2);
            std::string action = call.capture(3);
            int64_t target = requireUser(app, username);
            // The target must be an active member of this chat as well.
            Member t = requireMember(app, m.chatId, target);
            if (action == "admin") {
                app.db.run("UPDATE members SET role='admin' WHERE chat_id=? AND user_id=?",
                           m.chatId, target);
            } else if (action == "unadmin") {
                app.db.run("UPDATE members SET role='member' WHERE chat_id=? AND user_id=?",
                           m.chatId, target);
                // Demoting the only admin who is also the earliest member promotes that same
                // member back.
                ensureAdmin(app, m.chatId);
            } else {
                // Self-removal is refused so that departures go through leave and its admin
                // handling.
                if (target == call.uid)
                    fail(400, "Use leave to leave the group.");
                // Removal hides history up to the chat's last message, as leaving does, and strips
                // the admin role.
                app.db.run(
                    "UPDATE members SET left=1, role='member', visible_from=? WHERE chat_id=? "
                    "AND user_id=?",
                    m.lastMsg, m.chatId, target);
                app.touchMember(m.chatId, target);
                systemMessage(app, m.chatId, call.uid,
                              {{"event", "removed"},
                               {"by", call.username},
                               {"who", json::array({usernameOf(app, target)})}});
            }
            (void)t;
            app.touchChat(m.chatId);
            return {{"ok", true}};
        });

    app.route(http, "POST", "/chat/direct", [&app](Call& call) -> json {
        std::string username = needText(call.body(), "user", 64);
        int64_t other = requireUser(app, username);
        if (other == call.uid)
            fail(400, "You can't start a chat with yourself.");
        // The key orders the two ids, so users 7 and 3 give "3:7" whoever starts the chat, and one
        // pair maps to one chat.
        std::string key = std::to_string(std::min(call.uid, other)) + ":" +
                          std::to_string(std::max(call.uid, other));
        auto existing = app.db.scalar("SELECT id FROM chats WHERE direct_key=?", key);
        int64_t chatId;
        if (existing) {
            chatId = *existing;
            // An existing chat is reused; a caller who had left it is brought back as an active
            // member.
            if (app.db.scalar("SELECT 1 FROM members WHERE chat_id=? AND user_id=? AND left=1",
                              chatId, call.uid)) {
                app.db.run("UPDATE members SET left=0 WHERE chat_id=? AND user_id=?", chatId,
                           call.uid);
                app.touchMember(chatId, call.uid);
            }
        } else {
            if (blockedEither(app, call.uid, other))
                fail(403, "You can't chat with this person.");
            app.db.run(
                "INSERT INTO chats(kind, created_by, created_at, direct_key, seq) "
                "VALUES ('direct',?,?,?,?)",
                call.uid, nowMs(), key, app.bump());
            chatId = app.db.lastId();
            // Both members start at 0, so the whole history of a new direct chat is visible.
            addMember(app, chatId, call.uid, "member", 0);
            addMember(app, chatId, other, "member", 0);
        }
        return {{"chat", chatJson(app, call.uid, chatId)}};
    });

    app.route(http, "POST", "/chat/groups", [&app](Call& call) -> json {
        const json& b = call.body();
        std::string title = needText(b, "title", kTitleMax);
        if (title.find_first_not_of(" \t\n") == std::string::npos) {
            fail(400, "The group needs a name.");
        }
        auto names = needTextList(b, "members", kMaxMembers, 64);
        std::vector<int64_t> ids;
        for (const auto& n : names) {
            int64_t id = requireAddable(app, call.uid, n);
            // The caller and repeated names are dropped here, though every name has already passed
            // requireAddable.
            if (id != call.uid && std::find(ids.begin(), ids.end(), id) == ids.end()) {
                ids.push_back(id);
            }
        }
        app.db.run(
            "INSERT INTO chats(kind, title, created_by, created_at, seq) "
            "VALUES ('group',?,?,?,?)",
            title, call.uid, nowMs(), app.bump());
        int64_t chatId = app.db.lastId();
        // The creator becomes the first admin of the group.
        addMember(app, chatId, call.uid, "admin", 0);
        for (int64_t id : ids)
            addMember(app, chatId, id, "member", 0);
        systemMessage(app, chatId, call.uid,
                      {{"event", "created"}, {"by", call.username}, {"title", title}});
        return {{"chat", chatJson(app, call.uid, chatId)}};
    });
}

}  // namespace tovio::server
