/*
 * Serves a site folder's app registry, help topics and placements, and takes help questions and
 * support tickets. Paths from requests and from registry.json are confined to the folder by
 * plainName and siteFile, and reads go through readFile, which caps size at 4 MiB. The registry
 * route turns each local archive path into a full address with its size and SHA-256. Hashes are
 * cached by size and modification time in a HashCache shared across requests. The two POST routes
 * share one PostLimit, so questions and tickets together count toward a single per-address quota,
 * and both store their input in tables created at registration.
 */
#include "routes_site.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "crypto_util.h"

namespace tovio::server {

namespace fs = std::filesystem;

namespace {

// Largest file readFile will load, 4 MiB. Larger JSON files are treated as absent.
constexpr size_t kMaxSiteFile = 4 * 1024 * 1024;
constexpr int kPostsPerMinute = 10;

// With an error_code, std::filesystem::file_size returns the maximum uintmax_t on failure, which
// exceeds the cap, so an unreadable size also yields nullopt.
std::optional<std::string> readFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kMaxSiteFile)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::optional<json> readJson(const fs::path& path) {
    auto text = readFile(path);
    if (!text)
        return std::nullopt;
    // Parsing with exceptions disabled returns a discarded value on malformed text, so bad JSON
    // reads as absent instead of throwing.
    json doc = json::parse(*text, nullptr, false);
    if (doc.is_discarded())
        return std::nullopt;
    return doc;
}

// Accepts 1 to 40 letters, digits, '-' or '_'. Any name used to build a file name passes this
// first, so it cannot contain '/' or '.'.
bool plainName(const std::string& s) {
    return !s.empty() && s.size() <= 40 && std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
}

// A path of the site ("/static/x.zip") as a file inside it, or none when it leaves it.
std::optional<fs::path> siteFile(const fs::path& root, const std::string& path) {
    // Examples: "/static/x.zip" gives root/static/x.zip. "/a/../../b" normalizes to "../b" and is
    // refused, and "/" leaves an empty relative path and is refused. Backslashes are rejected
    // outright.
    if (path.empty() || path[0] != '/' || path.find('\\') != std::string::npos)
        return std::nullopt;
    fs::path rel = fs::path(path.substr(1)).lexically_normal();
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..")
        return std::nullopt;
    return root / rel;
}

// Streams the file through SHA-256 in 64 KiB chunks and returns the digest as lower-level hex text
// from hexEncode, 64 characters for SHA-256.
std::string fileSha256Hex(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    std::vector<char> buf(1 << 16);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // The final short read sets the stream's fail state but still reports its byte count, so
        // the tail of the file is hashed before the loop stops.
        if (in.gcount() > 0)
            EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(in.gcount()));
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &len);
    return hexEncode(std::string_view(reinterpret_cast<const char*>(md), len));
}

// The address the client reached us at: plain http for loopback, else https (the site is then
// behind a TLS front).
std::string baseOf(const httplib::Request& req) {
    std::string host = req.get_header_value("Host");
    bool ok =
        !host.empty() && host.size() < 256 &&
        std::all_of(host.begin(), host.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        });
    if (!ok)
        host = "127.0.0.1";
    bool loopback = host.rfind("127.", 0) == 0 || host.rfind("localhost", 0) == 0 ||
                    host.rfind("[::1]", 0) == 0;
    return (loopback ? "http://" : "https://") + host;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string w;
    for (unsigned char c : text + " ") {
        if (std::isalnum(c) || c >= 0x80) {
            w += static_cast<char>(std::tolower(c));
        } else if (!w.empty()) {
            if (w.size() > 2)
                out.push_back(w);
            w.clear();
        }
    }
    return out;
}

// Builds one lower-case text from a topic's title, summary, purpose, tags and steps, for substring
// matching against question words. Fields that are missing or of the wrong type are skipped.
std::string topicText(const json& t) {
    std::string out;
    for (const char* key : {"title", "summary", "purpose"})
        if (t.contains(key) && t[key].is_string())
            out += t[key].get<std::string>() + " ";
    for (const char* key : {"tags", "steps"})
        if (t.contains(key) && t[key].is_array())
            for (const auto& v : t[key])
                if (v.is_string())
                    out += v.get<std::string>() + " ";
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A help file may be either {"topics": [...]} or a bare array. Any other shape, or no file at all,
// yields no topics.
json topicsOf(const fs::path& root, const std::string& app) {
    auto doc = readJson(root / "help" / (app + ".json"));
    if (!doc)
        return json::array();
    if (doc->is_object() && doc->contains("topics") && (*doc)["topics"].is_array())
        return (*doc)["topics"];
    if (doc->is_array())
        return *doc;
    return json::array();
}

// Posts of one client address within the last minute.
class PostLimit {
  public:
    // Sliding one-minute window per address. Times older than 60000 ms are dropped first, and a
    // refused post is not recorded, so a client that keeps retrying regains a slot 60 s after its
    // oldest counted post.
    bool allow(const std::string& address, int64_t now) {
        std::lock_guard lock(mu_);
        // operator[] creates an entry for every new address, including ones that end up refused.
        auto& times = seen_[address];
        std::erase_if(times, [now](int64_t t) { return now - t > 60000; });
        if (static_cast<int>(times.size()) >= kPostsPerMinute)
            return false;
        times.push_back(now);
        // Past 10000 tracked addresses the whole map is cleared, resetting every address's window
        // at once.
        if (seen_.size() > 10000)
            seen_.clear();
        return true;
    }

  private:
    std::mutex mu_;
    std::map<std::string, std::vector<int64_t>> seen_;
};

// Cache of archive hashes keyed by the file's full path. The stamp is "size:modification ticks",
// and a cached hash is reused only while the stamp is unchanged.
struct HashCache {
    std::mutex mu;
    std::map<std::string, std::pair<std::string, std::string>> byPath;  // key → (stamp, sha)
};

}  // namespace

void registerSiteRoutes(App& app, httplib::Server& http, const std::string& siteDir) {
    const fs::path root = fs::absolute(siteDir);
    // Creates the question and ticket tables on first run; existing tables are left as they are.
    app.db.exec(
        "CREATE TABLE IF NOT EXISTS site_questions(id INTEGER PRIMARY KEY, app TEXT NOT NULL, "
        "question TEXT NOT NULL, lang TEXT NOT NULL, answer TEXT NOT NULL, at INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS site_tickets(id INTEGER PRIMARY KEY, app TEXT NOT NULL, "
        "name TEXT NOT NULL, contact TEXT NOT NULL, message TEXT NOT NULL, at INTEGER NOT NULL);");
    // Held by shared_ptr so the route lambdas, which outlive this function, share one limiter and
    // one cache.
    auto limit = std::make_shared<PostLimit>();
    auto hashes = std::make_shared<HashCache>();

    http.Get("/static/velk-apps.json", [root, hashes](const httplib::Request& req,
                                                      httplib::Response& res) {
        auto doc = readJson(root / "registry.json");
        if (!doc || !doc->is_object()) {
            res.status = 404;
            res.set_content(R"({"error":"Not found."})", "application/json");
            return;
        }
        const std::string base = baseOf(req);
        if (doc->contains("apps") && (*doc)["apps"].is_array()) {
            for (auto& a : (*doc)["apps"]) {
                if (!a.is_object())
                    continue;
                for (const char* key : {"windows", "linux"}) {
                    if (!a.contains(key) || !a[key].is_object() || !a[key].contains("zip") ||
                        !a[key]["zip"].is_string())
                        continue;
                    const std::string zip = a[key]["zip"].get<std::string>();
                    // Only zips starting with '/' are site paths. Any other value is left
                    // untouched.
                    if (zip.rfind("/", 0) != 0)
                        continue;  // already an address
                    auto file = siteFile(root, zip);
                    std::error_code ec;
                    // A build whose archive path leaves the folder or does not name a regular file
                    // is removed from the app's entry.
                    if (!file || !fs::is_regular_file(*file, ec)) {
                        a.erase(key);
                        continue;
                    }
                    const auto size = fs::file_size(*file, ec);
                    const auto stamp =
                        std::to_string(size) + ":" +
                        std::to_string(fs::last_write_time(*file, ec).time_since_epoch().count());
                    std::string sha;
                    {
                        std::lock_guard lock(hashes->mu);
                        auto it = hashes->byPath.find(file->string());
                        if (it != hashes->byPath.end() && it->second.first == stamp)
                            sha = it->second.second;
                    }
                    if (sha.empty()) {
                        sha = fileSha256Hex(*file);
                        std::lock_guard lock(hashes->mu);
                        hashes->byPath[file->string()] = {stamp, sha};
                    }
                    a[key]["zip"] = base + zip;
                    a[key]["size"] = size;
                    a[key]["sha256"] = sha;
                }
            }
        }
        // Sizes and hashes follow the files on disk, so the rewritten registry is not cached by
        // clients.
        res.set_header("Cache-Control", "no-store");
        res.set_content(doc->dump(), "application/json");
    });

    app.route(
        http, "GET", "/help/app/([A-Za-z0-9_-]+)",
        [root](Call& call) -> json {
            const std::string name = call.capture(1);
            // The route pattern allows any length, so plainName also enforces the 40-character
            // limit.
            if (!plainName(name))
                fail(404, "Not found.");
            auto doc = readJson(root / "help" / (name + ".json"));
            if (!doc)
                fail(404, "Not found.");
            return *doc;
        },
        App::Auth::raw);

    app.route(
        http, "GET", "/apps/placements",
        [root](Call& call) -> json {
            const std::string name = call.req.get_param_value("app");
            const std::string lang = call.req.get_param_value("lang");
            if (!plainName(name))
                fail(400, "Unknown app.");
            std::optional<json> doc;
            // A plain lang looks first for APP.LANG.json and falls back to APP.json. A missing or
            // oddly shaped file gives an empty item list, not a 404.
            if (plainName(lang))
                doc = readJson(root / "placements" / (name + "." + lang + ".json"));
            if (!doc)
                doc = readJson(root / "placements" / (name + ".json"));
            json items = json::array();
            if (doc && doc->is_array())
                items = *doc;
            else if (doc && doc->is_object() && doc->contains("items") &&
                     (*doc)["items"].is_array())
                items = (*doc)["items"];
            return {{"ok", true}, {"items", items}};
        },
        App::Auth::raw);

    app.route(
        http, "POST", "/help/ask",
        [&app, root, limit](Call& call) -> json {
            // Checked before the body is parsed, so malformed requests also use up the quota.
            if (!limit->allow(call.req.remote_addr, nowMs())) {
                fail(429, "Too many requests.");
            }
            const json& body = call.body();
            const std::string name = optText(body, "app", 40).value_or("");
            const std::string question = needText(body, "question", 2000);
            // lang is only stored with the question; it does not pick the topics used.
            const std::string lang = optText(body, "lang", 10).value_or("en");
            if (!plainName(name))
                fail(400, "Unknown app.");
            const auto asked = words(question);
            if (asked.empty())
                fail(400, "Write a question.");
            // The topics that share most words with the question answer it.
            std::vector<std::pair<int, json>> scored;
            for (const auto& t : topicsOf(root, name)) {
                if (!t.is_object())
                    continue;
                const std::string text = topicText(t);
                int score = 0;
                // Each question word found anywhere in the topic text as a substring adds one.
                // "set" therefore matches "reset", and a word asked twice counts twice.
                for (const auto& w : asked)
                    score += text.find(w) != std::string::npos ? 1 : 0;
                if (score > 0)
                    scored.emplace_back(score, t);
            }
            // Stable sort, highest score first, so topics with equal scores keep the order of the
            // help file.
            std::stable_sort(scored.begin(), scored.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            std::string answer;
            json sources = json::array();
            if (scored.empty()) {
                answer = "I could not find that in the help. Please contact support.";
            } else {
                const json& best = scored.front().second;
                // The answer is "**title**: summary" followed by the best topic's string steps
                // numbered from 1. Non-string steps are skipped without using up a number.
                answer = "**" + best.value("title", std::string()) +
                         "**: " + best.value("summary", std::string());
                if (best.contains("steps") && best["steps"].is_array()) {
                    int n = 0;
                    for (const auto& s : best["steps"])
                        if (s.is_string())
                            answer += "\n" + std::to_string(++n) + ". " + s.get<std::string>();
                }
                // Up to three best-scoring topics are listed as sources.
                for (size_t i = 0; i < scored.size() && i < 3; ++i)
                    sources.push_back({{"id", scored[i].second.value("id", std::string())},
                                       {"title", scored[i].second.value("title", std::string())}});
            }
            // Every question is stored, including those that found no topic.
            app.locked(true, [&] {
                app.db.run(
                    "INSERT INTO site_questions(app, question, lang, answer, at) "
                    "VALUES(?,?,?,?,?)",
                    name, question, lang, answer, nowMs());
            });
            return {{"ok", true}, {"answer", answer}, {"sources", sources}};
        },
        App::Auth::raw);

    app.route(
        http, "POST", "/help/ticket",
        [&app, limit](Call& call) -> json {
            if (!limit->allow(call.req.remote_addr, nowMs())) {
                fail(429, "Too many requests.");
            }
            const json& body = call.body();
            const std::string name = optText(body, "app", 40).value_or("");
            const std::string person = optText(body, "name", 200).value_or("");
            const std::string contact = needText(body, "contact", 200);
            const std::string message = needText(body, "message", 5000);
            if (!plainName(name))
                fail(400, "Unknown app.");
            // needText alone does not reject empty strings here, so empty contact or message is
            // refused explicitly. The person's name may be empty.
            if (contact.empty() || message.empty())
                fail(400, "Write your message and a phone number or email.");
            // The id is read in the same locked call as the insert.
            const int64_t id = app.locked(true, [&] {
                app.db.run(
                    "INSERT INTO site_tickets(app, name, contact, message, at) VALUES(?,?,?,?,?)",
                    name, person, contact, message, nowMs());
                return app.db.lastId();
            });
            return {{"ok", true}, {"ticket_id", id}};
        },
        App::Auth::raw);
}

}  // namespace tovio::server
