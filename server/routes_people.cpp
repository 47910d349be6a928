#include "routes_people.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>
#include <vector>

#include "chat_ops.h"
#include "views.h"

namespace tovio::server {

json searchPeople(App& app, Call& call);

void registerPeopleRoutes(App& app, httplib::Server& http) {
    app.route(http, "GET", "/chat/contacts",
              [&app](Call& call) -> json { return searchPeople(app, call); });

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

// ---- People search -----------------------------------------------------------------------------

namespace {

constexpr int64_t kSearchPage = 50;
constexpr int64_t kSearchPageMax = 100;
constexpr int64_t kSearchOffsetMax = 10000;
constexpr size_t kSearchTextMax = 100;

size_t codePoints(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The text as one phrase of the trigram index: its own quotes doubled.
std::string searchPhrase(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// Bounds [low, high) of the texts that start with `text`, compared without case.
std::pair<std::string, std::string> prefixRange(std::string_view text) {
    std::string low(text);
    std::transform(low.begin(), low.end(), low.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    std::string high = low;
    while (!high.empty() && static_cast<unsigned char>(high.back()) == 0xFF)
        high.pop_back();
    if (high.empty())
        return {low, std::string("\xFF\xFF\xFF\xFF", 4)};
    high.back() = static_cast<char>(static_cast<unsigned char>(high.back()) + 1);
    return {low, high};
}

int64_t pageParam(Call& call, const char* key, int64_t fallback, int64_t low, int64_t high) {
    if (!call.req.has_param(key))
        return fallback;
    const std::string text = call.req.get_param_value(key);
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        fail(400, std::string("\"") + key + "\" is out of range.");
    return value;
}

}  // namespace

// People matching the search text, one page at a time ("offset", "limit"; "next" is the offset
// of the following page, null after the last). The people one has a one-to-one chat with come
// first, by name; then everyone else. An empty text lists everyone by name. A text of one or two
// characters matches the start of a name (those first, by name) or of a user name (by user
// name); a longer one matches anywhere in either through the trigram index, in the order the
// accounts were made. Every list is read in index order and only as far as the page needs, so
// no query sorts or reads the whole table.
json searchPeople(App& app, Call& call) {
    std::string q = call.req.get_param_value("q");
    const auto first = q.find_first_not_of(" \t\r\n");
    q = first == std::string::npos ? std::string()
                                   : q.substr(first, q.find_last_not_of(" \t\r\n") - first + 1);
    if (q.size() > kSearchTextMax)
        fail(400, "The search text is too long.");
    const int64_t offset = pageParam(call, "offset", 0, 0, kSearchOffsetMax);
    const int64_t limit = pageParam(call, "limit", kSearchPage, 1, kSearchPageMax);

    enum class Match { all, prefix, trigram };
    const Match match = q.empty() ? Match::all : codePoints(q) < 3 ? Match::prefix : Match::trigram;
    const auto [low, high] = prefixRange(q);
    const std::string contains = containsPattern(q);
    const std::string phrase = searchPhrase(q);
    const std::string nameRange = "(u.name >= ?2 COLLATE NOCASE AND u.name < ?3 COLLATE NOCASE)";
    const std::string userRange = "(u.username >= ?2 AND u.username < ?3)";
    // Binds ?1 (oneself), ?2 and ?3 (the prefix range) and ?4 (the contains pattern or the
    // index phrase), as far as the statement has them.
    const auto bind = [&](Stmt& s, const std::string& fourth) {
        s.bind(1, call.uid);
        if (match == Match::prefix) {
            s.bind(2, low);
            s.bind(3, high);
        } else if (match == Match::trigram) {
            s.bind(4, fourth);
        }
    };

    // The people one chats with one-to-one: few, so all of them are read and sorted.
    std::vector<int64_t> partners;
    std::unordered_set<int64_t> partnerSet;
    {
        const std::string condition =
            match == Match::all      ? "1"
            : match == Match::prefix ? "(" + nameRange + " OR " + userRange + ")"
                                     : "(u.username LIKE ?4 ESCAPE '\\' OR u.name LIKE ?4 ESCAPE "
                                       "'\\')";
        Stmt s(
            app.db,
            "SELECT u.id FROM users u WHERE u.deleted=0 AND u.id<>?1 AND u.id IN (SELECT "
            "b.user_id FROM members a JOIN chats c ON c.id=a.chat_id AND c.kind='direct' JOIN "
            "members b ON b.chat_id=a.chat_id AND b.user_id<>a.user_id WHERE a.user_id=?1) AND " +
                condition + " ORDER BY u.name COLLATE NOCASE, u.username");
        bind(s, contains);
        while (s.step()) {
            partners.push_back(s.i64(0));
            partnerSet.insert(s.i64(0));
        }
    }

    std::vector<int64_t> page;
    bool more = false;
    const auto total = static_cast<int64_t>(partners.size());
    for (int64_t i = offset; i < total && static_cast<int64_t>(page.size()) < limit; ++i)
        page.push_back(partners[static_cast<size_t>(i)]);
    more = offset + limit < total;

    // Everyone else, streamed from the indexes and skipped up to the page.
    std::vector<std::string> streams;
    switch (match) {
        case Match::all:
            streams.push_back(
                "SELECT u.id FROM users u INDEXED BY users_by_name WHERE u.deleted=0 AND "
                "u.id<>?1 ORDER BY u.name COLLATE NOCASE, u.username");
            break;
        case Match::prefix:
            streams.push_back("SELECT u.id FROM users u INDEXED BY users_by_name WHERE " +
                              nameRange +
                              " AND u.deleted=0 AND u.id<>?1 ORDER BY u.name COLLATE NOCASE, "
                              "u.username");
            streams.push_back("SELECT u.id FROM users u WHERE " + userRange + " AND NOT " +
                              nameRange + " AND u.deleted=0 AND u.id<>?1 ORDER BY u.username");
            break;
        case Match::trigram:
            streams.push_back(
                "SELECT u.id FROM user_search s JOIN users u ON u.id=s.rowid WHERE user_search "
                "MATCH ?4 AND u.deleted=0 AND u.id<>?1 ORDER BY s.rowid");
            break;
    }
    int64_t skip = std::max<int64_t>(0, offset - total);
    for (const std::string& sql : streams) {
        if (more)
            break;
        Stmt s(app.db, sql);
        bind(s, phrase);
        while (s.step()) {
            const int64_t id = s.i64(0);
            if (partnerSet.count(id))
                continue;
            if (skip > 0) {
                --skip;
                continue;
            }
            if (static_cast<int64_t>(page.size()) == limit) {
                more = true;
                break;
            }
            page.push_back(id);
        }
    }

    json items = json::array();
    for (int64_t id : page)
        items.push_back(personJson(app, call.uid, id));
    return {{"items", items}, {"next", more ? json(offset + limit) : json(nullptr)}};
}

}  // namespace tovio::server
