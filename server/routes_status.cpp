/*
 * Serves short-lived statuses: text on a coloured background, or an uploaded image or video. It
 * also records who viewed each status and lets the poster list or delete them. Every read treats
 * only statuses newer than since() as live, so expired ones vanish without being deleted. groupOf
 * builds one person's group of live statuses for a given viewer, and the list route gathers these
 * for the caller and for each one-to-one chat partner. requireStatus gates the single-status
 * routes, giving the same 404 for expired, missing and hidden statuses.
 */
#include "routes_status.h"

#include <regex>

#include "chat_ops.h"
#include "media.h"
#include "views.h"

namespace tovio::server {
namespace {

// Background colours returned to clients with the status list.
const char* const kColours[] = {"#7A3CFF", "#E91E63", "#FF5722", "#009688",
                                "#3F51B5", "#795548", "#607D8B", "#2E7D32"};

// Cut-off time for live statuses. Example: statusHours 24 gives now minus 86,400,000 ms.
int64_t since(App& app) {
    return nowMs() - app.cfg.statusHours * 3600000LL;
}

// Returns personJson of the owner plus "items" of their live statuses, oldest id first. "all_seen"
// is true when the viewer has seen every item, and also when there are none.
json groupOf(App& app, int64_t viewer, int64_t owner) {
    json g = personJson(app, viewer, owner);
    Stmt s(app.db,
           "SELECT s.id, s.kind, s.text, s.bg, md.name, s.created_at FROM statuses s LEFT JOIN "
           "media md ON md.id=s.media_id WHERE s.user_id=? AND s.created_at>? ORDER BY s.id");
    s.args(owner, since(app));
    json items = json::array();
    bool allSeen = true;
    std::string username = g.value("username", "");
    while (s.step()) {
        int64_t id = s.i64(0);
        // Owners always count as having seen their own statuses.
        bool seen =
            owner == viewer ||
            app.db
                .scalar("SELECT 1 FROM status_views WHERE status_id=? AND viewer_id=?", id, viewer)
                .has_value();
        allSeen = allSeen && seen;
        json item = {{"id", id},
                     {"kind", s.text(1)},
                     {"text", s.text(2)},
                     {"bg", s.text(3)},
                     {"media_url", mediaUrl(s.text(4))},
                     {"created_at", isoTime(s.i64(5))},
                     {"seen", seen},
                     {"owner", username}};
        // The view count is added only when owners look at their own group.
        if (owner == viewer) {
            item["views"] = app.db.scalar("SELECT COUNT(*) FROM status_views WHERE status_id=?", id)
                                .value_or(0);
        }
        items.push_back(std::move(item));
    }
    g["items"] = items;
    g["all_seen"] = allSeen;
    return g;
}

struct StatusRow {
    int64_t id = 0;
    int64_t owner = 0;
    int64_t mediaId = 0;
};

StatusRow requireStatus(App& app, int64_t id, int64_t viewer) {
    Stmt s(app.db, "SELECT user_id, media_id FROM statuses WHERE id=? AND created_at>?");
    s.args(id, since(app));
    if (!s.step() || !statusVisible(app, viewer, s.i64(0)))
        fail(404, "Status not found.");
    // A NULL media_id becomes 0, which the delete route reads as no media.
    return {id, s.i64(0), s.isNull(1) ? 0 : s.i64(1)};
}

}  // namespace

void registerStatusRoutes(App& app, httplib::Server& http) {
    app.route(http, "GET", "/chat/status", [&app](Call& call) -> json {
        // People the caller chats with one-to-one, neither side blocking the other.
        Stmt s(app.db,
               "SELECT DISTINCT b.user_id FROM members a JOIN members b ON a.chat_id=b.chat_id "
               "AND b.user_id<>a.user_id JOIN chats c ON c.id=a.chat_id JOIN users u ON "
               "u.id=b.user_id WHERE a.user_id=? AND c.kind='direct' AND u.deleted=0 AND NOT "
               "EXISTS (SELECT 1 FROM blocks k WHERE (k.user_id=a.user_id AND "
               "k.blocked_id=b.user_id) OR (k.user_id=b.user_id AND k.blocked_id=a.user_id)) AND "
               "EXISTS (SELECT 1 FROM statuses st WHERE st.user_id=b.user_id AND st.created_at>?)");
        s.args(call.uid, since(app));
        std::vector<std::pair<std::string, json>> groups;
        while (s.step()) {
            json g = groupOf(app, call.uid, s.i64(0));
            // A status can expire between this query and groupOf's, leaving an empty group that is
            // skipped.
            if (g["items"].empty())
                continue;  // expired between the two queries
            std::string last = g["items"].back()["created_at"].get<std::string>();
            groups.emplace_back(last, std::move(g));
        }
        // Groups are ordered by their last item's created_at text, descending. The caller's own
        // group is returned separately as "mine", even when it has no items.
        std::sort(groups.begin(), groups.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        json others = json::array();
        for (auto& [_, g] : groups)
            others.push_back(std::move(g));
        json colours = json::array();
        for (const char* c : kColours)
            colours.push_back(c);
        return {
            {"mine", groupOf(app, call.uid, call.uid)}, {"others", others}, {"colours", colours}};
    });

    app.route(
        http, "POST", "/chat/status",
        [&app](Call& call) -> json {
            if (call.req.is_multipart_form_data()) {
                std::string text = formField(call.req, "text").value_or("");
                // For uploads, the caption is limited to 700 bytes and must be valid UTF-8.
                if (text.size() > 700 || !validUtf8(text))
                    fail(400, "\"text\" is not valid.");
                StoredMedia media = storeUpload(app, call, "status", 0);
                std::string lower = media.filename;
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                bool video = false;
                // Kind is chosen by file extension, case-insensitively. "Clip.MP4" is a video, and
                // every other name is stored as an image.
                for (const char* ext : {".mp4", ".mov", ".webm", ".mkv", ".avi", ".m4v"}) {
                    std::string e(ext);
                    if (lower.size() >= e.size() &&
                        lower.compare(lower.size() - e.size(), e.size(), e) == 0) {
                        video = true;
                    }
                }
                app.db.run(
                    "INSERT INTO statuses(user_id, kind, text, media_id, created_at) VALUES "
                    "(?,?,?,?,?)",
                    call.uid, video ? "video" : "image", text, media.id, nowMs());
            } else {
                const json& b = call.body();
                // Text statuses take up to 700 * 4 as the length limit, and text of only spaces,
                // tabs or line breaks is refused.
                std::string text = needText(b, "text", 700 * 4);
                std::string bg = optText(b, "bg", 7).value_or("#7A3CFF");
                if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
                    fail(400, "The status is empty.");
                }
                // bg must be '#' plus exactly six hex digits, such as "#2E7D32". The 7-character
                // limit above matches that length.
                static const std::regex colour("#[0-9A-Fa-f]{6}");
                if (!std::regex_match(bg, colour))
                    fail(400, "\"bg\" must be a colour like #7A3CFF.");
                app.db.run(
                    "INSERT INTO statuses(user_id, kind, text, bg, created_at) VALUES (?,?,?,?,?)",
                    call.uid, "text", text, bg, nowMs());
            }
            // lastId is the row just inserted by either branch.
            return {{"ok", true}, {"id", app.db.lastId()}};
        },
        App::Auth::user, App::Body::upload);

    app.route(http, "POST", R"(/chat/status/(\d+)/view)", [&app](Call& call) -> json {
        StatusRow st = requireStatus(app, call.id(), call.uid);
        // Owners' views of their own statuses are not recorded. INSERT OR IGNORE turns a
        // conflicting insert into a no-op instead of an error.
        if (st.owner != call.uid) {
            app.db.run(
                "INSERT OR IGNORE INTO status_views(status_id, viewer_id, at) VALUES (?,?,?)",
                st.id, call.uid, nowMs());
        }
        return {{"ok", true}};
    });

    app.route(http, "GET", R"(/chat/status/(\d+)/viewers)", [&app](Call& call) -> json {
        StatusRow st = requireStatus(app, call.id(), call.uid);
        // Only the poster may list viewers, most recent view first.
        if (st.owner != call.uid)
            fail(403, "Only the poster can see who viewed a status.");
        Stmt s(app.db, "SELECT viewer_id FROM status_views WHERE status_id=? ORDER BY at DESC");
        s.args(st.id);
        json items = json::array();
        while (s.step())
            items.push_back(personJson(app, call.uid, s.i64(0)));
        return {{"items", items}};
    });

    if (app.cfg.testClock) {
        // Tests of expiry move the whole server's clock instead of waiting a day.
        app.route(
            http, "POST", "/test/clock",
            [](Call& call) -> json {
                int64_t seconds = needInt(call.body(), "shift_seconds");
                // Shifts are limited to ±366 days and passed to shiftClock in milliseconds, so
                // since() and nowMs() move with them.
                if (seconds < -366LL * 86400 || seconds > 366LL * 86400)
                    fail(400, "\"shift_seconds\" is out of range.");
                shiftClock(seconds * 1000);
                return {{"ok", true}, {"now", isoTime(nowMs())}};
            },
            App::Auth::none);
    }

    app.route(http, "POST", R"(/chat/status/(\d+)/delete)", [&app](Call& call) -> json {
        StatusRow st = requireStatus(app, call.id(), call.uid);
        if (st.owner != call.uid)
            fail(403, "You can only delete your own status.");
        // Views are removed before their status, and the uploaded media last, only when the status
        // had any.
        app.db.run("DELETE FROM status_views WHERE status_id=?", st.id);
        app.db.run("DELETE FROM statuses WHERE id=?", st.id);
        if (st.mediaId)
            deleteMedia(app, st.mediaId);
        return {{"ok", true}};
    });
}

}  // namespace tovio::server
