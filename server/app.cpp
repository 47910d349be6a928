/*
 * Runs every API request through one path. `mount` registers the route groups and the pre-routing
 * `screen`. `route` wraps each handler so its body is parsed outside the lock; then, unless it is
 * raw, the handler runs under `locked`, which holds the mutex and one transaction, signs the user
 * in from the session cookie and turns `HttpError`, JSON and other exceptions into JSON error
 * answers. Presence, typing and failed sign-ins live in plain maps with no lock of their own;
 * `takeActivity` and `takeWentOffline` hand their changes to the periodic sweep. `settleFiles`
 * removes media files according to whether the transaction committed.
 */
#include "app.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>

#include "chat_ops.h"
#include "compress.h"
#include "crypto_util.h"
#include "http_front.h"
#include "media.h"
#include "password.h"
#include "routes_auth.h"
#include "routes_calls.h"
#include "routes_chats.h"
#include "routes_me.h"
#include "routes_messages.h"
#include "routes_people.h"
#include "routes_secret.h"
#include "routes_status.h"
#include "schema.h"
#include "sync.h"

namespace tovio::server {
namespace {

// Splits the header on ';', trims the leading spaces of each part and returns what follows
// "name=". For example, "a=1; velk_session=xyz" with the name velk_session gives "xyz". A missing
// cookie gives an empty string, which callers treat as not signed in.
std::string cookieValue(const std::string& header, const std::string& name) {
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(';', pos);
        if (end == std::string::npos)
            end = header.size();
        std::string part = header.substr(pos, end - pos);
        size_t b = part.find_first_not_of(' ');
        if (b != std::string::npos) {
            part = part.substr(b);
            // The '=' must follow the name directly, so a cookie whose name only starts with the
            // same letters does not match.
            if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 &&
                part[name.size()] == '=') {
                return part.substr(name.size() + 1);
            }
        }
        pos = end + 1;
    }
    return {};
}

// Answers at least this large are worth compressing for a client that takes gzip.
constexpr size_t kCompressFrom = 1400;

void sendJson(const httplib::Request& req, httplib::Response& res, int status, const json& body) {
    res.status = status;
    // Invalid UTF-8 is replaced instead of making `dump` throw.
    std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
    // The library would compress "application/json" itself, with Brotli at its slowest
    // quality; with the charset named it leaves the body alone and the choice is ours.
    if (text.size() >= kCompressFrom && !loopbackAddress(req.remote_addr) &&
        acceptsGzip(req.get_header_value("Accept-Encoding"))) {
        text = gzipFast(text);
        res.set_header("Content-Encoding", "gzip");
        // Vary marks the body as depending on Accept-Encoding, for caches in between.
        res.set_header("Vary", "Accept-Encoding");
    }
    res.set_content(std::move(text), "application/json; charset=utf-8");
}

// Only requests with these methods are screened for a body; all others pass `screen` untouched.
bool hasBody(const std::string& method) {
    return method == "POST" || method == "PUT" || method == "PATCH";
}

}  // namespace

// `db` is built from `cfg` in the initializer list, which works because `cfg` is declared before
// `db` in App.
App::App(Config c) : cfg(std::move(c)), db(cfg.dataDir + "/tovio.db") {
    mediaDir = cfg.dataDir + "/media";
    std::filesystem::create_directories(mediaDir);
    createSchema(db);
    // Resumes the change counter from the stored meta row; a missing row gives 0.
    seq_ = db.scalar("SELECT value FROM meta WHERE key='seq'").value_or(0);
    // Runs in the constructor, in a read transaction, before any route is registered.
    if (size_t n = locked(false, [&] { return sweepOrphanFiles(); }))
        std::cerr << "tovio-server: removed " << n << " media files no record names" << std::endl;
    // The hash is computed once, so checks for unknown users cost as much as checks for real ones.
    dummyHash_ = hashPassword("no such user", cfg.scryptLogN);
}

bool App::checkPassword(std::string_view password, const std::string& stored) {
    // The semaphore limits concurrent hashes to `kHashSlots`. The slot is released on both the
    // normal and the exception path, so a throw does not lose a slot.
    hashSlots_.acquire();
    bool ok;
    try {
        ok = verifyPassword(password, stored.empty() ? dummyHash_ : stored);
    } catch (...) {
        hashSlots_.release();
        throw;
    }
    hashSlots_.release();
    // An empty stored hash always fails, even though the fixed hash was checked to spend the same
    // time.
    return ok && !stored.empty();
}

// After a commit the dropped files are deleted; after a rollback the files written in the
// transaction are deleted. Both lists are emptied either way, and removal errors are ignored
// through `ec`.
void App::settleFiles(bool committed) {
    std::error_code ec;
    for (const auto& path : committed ? dropped_ : written_)
        std::filesystem::remove(path, ec);
    written_.clear();
    dropped_.clear();
}

// Loads every media name first, then removes each directory entry missing from that set. Only
// successful removals are counted; a directory that cannot be opened gives 0.
size_t App::sweepOrphanFiles() {
    std::unordered_set<std::string> named;
    {
        Stmt s(db, "SELECT name FROM media");
        while (s.step())
            named.insert(s.text(0));
    }
    size_t removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(mediaDir, ec)) {
        std::string name = entry.path().filename().string();
        if (named.count(name))
            continue;
        std::filesystem::remove(entry.path(), ec);
        if (!ec)
            ++removed;
    }
    return removed;
}

void App::finish(Tx& tx, int64_t before) {
    // The counter row is written only when this transaction took new numbers, so pure reads leave
    // meta alone.
    if (seq_ != before)
        db.run("UPDATE meta SET value=? WHERE key='seq'", seq_);
    tx.commit();
}

void App::touchChat(int64_t chatId) {
    // Each touch takes a fresh sequence number, so any sync cursor below it sees the chat again.
    db.run("UPDATE chats SET seq=? WHERE id=?", bump(), chatId);
}

void App::touchMember(int64_t chatId, int64_t userId) {
    db.run("UPDATE members SET seq=? WHERE chat_id=? AND user_id=?", bump(), chatId, userId);
}

// Matches the session by `token_hash`, the SHA-256 hex of the cookie token. Expired sessions and
// deleted users get a 401 from `fail()`. A token over 200 bytes is refused before hashing. Fills
// `call.username` as a side effect.
int64_t App::authenticate(Call& call) {
    std::string token = cookieValue(call.req.get_header_value("Cookie"), "velk_session");
    if (token.empty() || token.size() > 200)
        fail(401, "Please sign in.");
    Stmt s(db,
           "SELECT u.id, u.username FROM sessions s JOIN users u ON u.id=s.user_id "
           "WHERE s.token_hash=? AND s.expires_at>? AND u.deleted=0");
    s.args(sha256Hex(token), nowMs());
    if (!s.step())
        fail(401, "Please sign in.");
    call.username = s.text(1);
    return s.i64(0);
}

// Does the same check as `authenticate`, but returns nullopt instead of throwing. It takes the
// lock itself, so calling it while the lock is held would deadlock on the non-recursive mutex.
std::optional<int64_t> App::sessionUser(const std::string& cookieHeader) {
    std::string token = cookieValue(cookieHeader, "velk_session");
    if (token.empty() || token.size() > 200)
        return std::nullopt;
    return locked(false, [&] {
        return db.scalar(
            "SELECT u.id FROM sessions s JOIN users u ON u.id=s.user_id "
            "WHERE s.token_hash=? AND s.expires_at>? AND u.deleted=0",
            sha256Hex(token), nowMs());
    });
}

// Runs with only the headers read. It returns Unhandled to let the request continue, or Handled
// after setting an error.
httplib::Server::HandlerResponse App::screen(const httplib::Request& req, httplib::Response& res) {
    using R = httplib::Server::HandlerResponse;
    auto refuse = [&](int status, const char* text) {
        // The body was not read, so the connection cannot carry another request.
        closeConnectionAfterThisRequest();
        res.set_header("Connection", "close");
        sendJson(req, res, status, {{"error", text}});
        return R::Handled;
    };
    if (!hasBody(req.method))
        return R::Unhandled;
    std::string encoding = req.get_header_value("Content-Encoding");
    if (!encoding.empty() && encoding != "identity")
        return refuse(415, "Compressed request bodies are not accepted.");
    // The body must declare its length up front; chunked transfer is refused because the limits
    // below compare that number.
    if (req.has_header("Transfer-Encoding") || !req.has_header("Content-Length"))
        return refuse(411, "The request needs a Content-Length.");
    uint64_t length = 0;
    {
        const std::string v = req.get_header_value("Content-Length");
        // `from_chars` rejects a sign, spaces and trailing text: "12abc" or "-1" both get 400.
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), length);
        if (ec != std::errc() || p != v.data() + v.size())
            return refuse(400, "The request is malformed.");
    }
    const Rule* rule = nullptr;
    // The first rule whose method and full-path regex match wins, in registration order.
    for (const auto& r : rules_) {
        if (r.method == req.method && std::regex_match(req.path, r.pattern)) {
            rule = &r;
            break;
        }
    }
    // Unmatched paths and routes without sign-in get 4 KiB. A user route gets 1 MiB, or
    // `maxUpload` plus 1 MiB for a multipart request to an upload route. For example, a
    // `maxUpload` of 26214400 gives 27262976.
    uint64_t limit = kSignInBodyMax;
    if (rule && rule->auth == Auth::user) {
        limit = rule->body == Body::upload && req.is_multipart_form_data()
                    ? static_cast<uint64_t>(cfg.maxUpload) + (1 << 20)
                    : kJsonBodyMax;
    }
    if (length > limit) {
        // The upload message is chosen only when the limit is above the JSON one, which happens
        // only for an upload route.
        return refuse(
            413, limit > kJsonBodyMax ? "The upload is too large." : "The request is too large.");
    }
    // A body over 64 KiB also needs a live session, judged from the cookie alone. For example, a
    // 100 KiB post with no valid cookie gets 401 here before its body is read.
    if (length > kAnonymousBodyMax && !sessionUser(req.get_header_value("Cookie")))
        return refuse(401, "Please sign in.");
    return R::Unhandled;
}

// Records a Rule with the same full pattern so that `screen` can find its limits. POST is
// registered as a write; every other method is registered with GET as a read.
void App::route(httplib::Server& http, const char* method, const std::string& pattern,
                Handler handler, Auth auth, Body body) {
    std::string full = "/api/v1" + pattern;
    bool write = std::string(method) == "POST";
    rules_.push_back({method, std::regex(full), auth, body});
    auto run = [this, handler, auth, write](const httplib::Request& req, httplib::Response& res) {
        Call call{req, res};
        call.device = req.get_header_value("X-Chat-Device");
        // A device id over 64 bytes is dropped rather than refused.
        if (call.device.size() > 64)
            call.device.clear();
        try {
            // The body is parsed here, before the lock, so a heavy one holds up nobody else.
            call.parseBody();
            json out;
            // Raw handlers get no lock and no transaction from here; they must take both
            // themselves.
            if (auth == Auth::raw) {
                out = handler(call);
            } else {
                // The sign-in check, the online touch and the handler share one transaction, so a
                // failing handler also undoes the chat touches. Only POST opens a write
                // transaction.
                out = locked(write, [&] {
                    bool fresh = false;
                    if (auth == Auth::user) {
                        call.uid = authenticate(call);
                        // Coming online changes how one's chats look to the others; when the
                        // request fails that change is rolled back too, and tried again later.
                        fresh = noteActive(call.uid, nowMs());
                        if (fresh)
                            touchChatsOf(*this, call.uid);
                    }
                    try {
                        return handler(call);
                    } catch (...) {
                        if (fresh)
                            shownOnline_.erase(call.uid);
                        throw;
                    }
                });
            }
            // A discarded json value means the handler already wrote the response itself.
            if (!out.is_discarded())
                sendJson(req, res, 200, out);
        } catch (const HttpError& e) {
            sendJson(req, res, e.status(), {{"error", e.what()}});
        } catch (const json::exception&) {
            sendJson(req, res, 400, {{"error", "The request is malformed."}});
        } catch (const std::exception& e) {
            // Unexpected errors are logged with the method and path, but the client only sees a
            // generic 500.
            std::cerr << "error in " << req.method << " " << req.path << ": " << e.what()
                      << std::endl;
            sendJson(req, res, 500, {{"error", "Something went wrong on the server."}});
        }
    };
    if (write) {
        http.Post(full, run);
    } else {
        http.Get(full, run);
    }
}

void App::mount(httplib::Server& http) {
    registerAuthRoutes(*this, http);
    registerChatRoutes(*this, http);
    registerMessageRoutes(*this, http);
    registerSyncRoutes(*this, http);
    registerSecretRoutes(*this, http);
    registerCallRoutes(*this, http);
    registerStatusRoutes(*this, http);
    registerPeopleRoutes(*this, http);
    registerMeRoutes(*this, http);
    registerMediaRoutes(*this, http);
    http.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return screen(req, res); });
    // Unknown paths and the library's own refusals (such as a body over the limit) still
    // answer with an "error" text.
    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& req, httplib::Response& res) {
            // A response that already carries a body, such as one set by `screen` or a handler, is
            // left unchanged.
            if (!res.body.empty() || res.content_length_ > 0)
                return httplib::Server::HandlerResponse::Unhandled;
            const char* text = res.status == 413   ? "The upload is too large."
                               : res.status == 404 ? "Not found."
                               : res.status == 416 ? "The range is not in the file."
                                                   : "The request was refused.";
            sendJson(req, res, res.status, {{"error", text}});
            return httplib::Server::HandlerResponse::Handled;
        }));
}

// Returns each user whose in-memory activity time differs from the one last handed out, and
// records it as handed out, so each time is returned once. Nothing is ever removed from `active_`.
std::vector<std::pair<int64_t, int64_t>> App::takeActivity() {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (auto [uid, at] : active_) {
        auto it = activeSaved_.find(uid);
        if (it == activeSaved_.end() || it->second != at) {
            out.emplace_back(uid, at);
            activeSaved_[uid] = at;
        }
    }
    return out;
}

bool App::noteActive(int64_t uid, int64_t now) {
    active_[uid] = now;
    // `insert` reports true only when the uid was absent, so only the first request after being
    // shown offline returns true.
    return shownOnline_.insert(uid).second;
}

std::vector<int64_t> App::takeWentOffline(int64_t now) {
    std::vector<int64_t> out;
    for (auto it = shownOnline_.begin(); it != shownOnline_.end();) {
        auto a = active_.find(*it);
        // With `onlineSeconds` 60, a user last active at 1000000 ms is taken from a `now` of
        // 1060000 onward. A user with no activity entry is taken as well.
        if (a == active_.end() || now - a->second >= cfg.onlineSeconds * 1000LL) {
            out.push_back(*it);
            it = shownOnline_.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

bool App::online(int64_t uid, int64_t now) const {
    auto it = active_.find(uid);
    // Uses the same threshold as `takeWentOffline`: at exactly `onlineSeconds` the user already
    // counts as offline.
    return it != active_.end() && now - it->second < cfg.onlineSeconds * 1000LL;
}

int64_t App::lastSeen(int64_t uid, int64_t stored) const {
    auto it = active_.find(uid);
    // Takes the later of the two times, since memory may be ahead of the last value the sweeper
    // wrote.
    return it == active_.end() ? stored : std::max(stored, it->second);
}

void App::setTyping(int64_t chatId, int64_t uid, int64_t now) {
    // Stores when typing expires, not when it started; a repeat call moves the expiry forward.
    typing_[chatId][uid] = now + cfg.typingSeconds * 1000LL;
}

void App::clearTyping(int64_t chatId, int64_t uid) {
    auto it = typing_.find(chatId);
    if (it != typing_.end())
        it->second.erase(uid);
}

// Expired entries are skipped here, not erased.
std::vector<int64_t> App::typing(int64_t chatId, int64_t now) const {
    std::vector<int64_t> out;
    auto it = typing_.find(chatId);
    if (it == typing_.end())
        return out;
    for (auto [uid, until] : it->second) {
        if (until > now)
            out.push_back(uid);
    }
    return out;
}

bool App::loginBlocked(const std::string& key, int limit, int64_t now) {
    auto it = failures_.find(key);
    if (it == failures_.end())
        return false;
    auto& v = it->second;
    // Drops failures older than the window, then blocks at `limit` or more. With a limit of 5 and
    // a window of 900 s, five failures in the last 15 minutes block the key until the oldest ages
    // out.
    int64_t from = now - cfg.loginWindowSeconds * 1000LL;
    std::erase_if(v, [from](int64_t t) { return t < from; });
    return static_cast<int>(v.size()) >= limit;
}

void App::loginFailed(const std::string& key, int64_t now) {
    // Each failure is one timestamp; old ones are pruned only inside `loginBlocked`.
    failures_[key].push_back(now);
}

void App::loginSucceeded(const std::string& key) {
    // A success wipes every failure recorded under the key.
    failures_.erase(key);
}

void App::loginForgiven(const std::string& key, int64_t at) {
    auto it = failures_.find(key);
    if (it == failures_.end())
        return;
    // Removes a single matching timestamp, so two failures recorded in the same millisecond need
    // two calls.
    auto hit = std::find(it->second.begin(), it->second.end(), at);
    if (hit != it->second.end())
        it->second.erase(hit);
}

}  // namespace tovio::server
