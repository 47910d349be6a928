#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <semaphore>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config.h"
#include "db.h"
#include "request.h"

namespace tovio::server {

// The server's state: the database, the change counter, presence and typing. Every request
// runs under one lock and in one transaction, so changes commit in the order of their
// sequence numbers and a sync cursor never skips a change committed before it.
class App {
  public:
    explicit App(Config cfg);

    Config cfg;
    Db db;
    std::string mediaDir;

    // raw: no sign-in check, no lock, no transaction (the handler takes them itself).
    enum class Auth { none, user, raw };
    // What a route takes as its body: a small JSON object, or also a multipart upload.
    enum class Body { json, upload };
    using Handler = std::function<json(Call&)>;
    // Registers a handler under /api/v1/...; its answer is sent as JSON unless it is
    // discarded (the handler then filled the response itself).
    void route(httplib::Server& http, const char* method, const std::string& pattern,
               Handler handler, Auth auth = Auth::user, Body body = Body::json);
    void mount(httplib::Server& http);

    // Largest body of a route that signs in (nobody is signed in yet), of any other JSON
    // request, and the largest body read before the caller's session is checked.
    static constexpr size_t kSignInBodyMax = 4 * 1024;
    static constexpr size_t kJsonBodyMax = 1024 * 1024;
    static constexpr size_t kAnonymousBodyMax = 64 * 1024;
    // Refuses, before its body is read, a request whose body is compressed, has no length, is
    // larger than its route takes, or is large while nobody valid is signed in.
    httplib::Server::HandlerResponse screen(const httplib::Request& req, httplib::Response& res);

    // Password hashes at once: each scrypt holds about 32 MiB while it runs.
    static constexpr int kHashSlots = 4;
    // Checks a password against a stored hash, or against a fixed stand-in when the user is
    // unknown (empty stored), so both take the same time; at most kHashSlots run at once.
    bool checkPassword(std::string_view password, const std::string& stored);

    // Runs fn under the lock in one transaction (rolled back when fn throws).
    template <typename F>
    auto locked(bool write, F&& fn) {
        std::lock_guard lock(mu_);
        return inTx(write, std::forward<F>(fn));
    }
    template <typename F>
    auto inTx(bool write, F&& fn) {
        Tx tx(db, write);
        int64_t before = seq_;
        try {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                finish(tx, before);
                settleFiles(true);
            } else {
                auto r = fn();
                finish(tx, before);
                settleFiles(true);
                return r;
            }
        } catch (...) {
            seq_ = before;
            settleFiles(false);
            throw;
        }
    }

    // Media files follow the transaction that names them: a file written in it is removed if
    // it does not commit, and a file it drops is removed only once it has committed.
    void fileWritten(std::string path) { written_.push_back(std::move(path)); }
    void fileDropped(std::string path) { dropped_.push_back(std::move(path)); }
    // Removes files of DIR/media that no media row names: left by a crash between writing a
    // file and committing, or between committing a removal and removing the file.
    size_t sweepOrphanFiles();

    // The next change number; only inside a transaction.
    int64_t bump() { return ++seq_; }
    int64_t seq() const { return seq_; }
    void touchChat(int64_t chatId);
    void touchMember(int64_t chatId, int64_t userId);

    // Presence and typing live in memory; last-seen times are written out by the sweeper.
    // True when the user was not shown online until now (their chats then change for others).
    bool noteActive(int64_t uid, int64_t now);
    // Users shown online whose last request is now too old; they are shown offline from here.
    std::vector<int64_t> takeWentOffline(int64_t now);
    bool online(int64_t uid, int64_t now) const;
    int64_t lastSeen(int64_t uid, int64_t stored) const;
    void setTyping(int64_t chatId, int64_t uid, int64_t now);
    void clearTyping(int64_t chatId, int64_t uid);
    std::vector<int64_t> typing(int64_t chatId, int64_t now) const;

    // Failed sign-ins per key ("u:name", "a:address") within the window.
    bool loginBlocked(const std::string& key, int limit, int64_t now);
    void loginFailed(const std::string& key, int64_t now);
    void loginSucceeded(const std::string& key);
    // Takes back one failure counted at `at` (an attempt counted before its check passed).
    void loginForgiven(const std::string& key, int64_t at);

    // Last-seen times that changed since the last call, to be written to the database.
    std::vector<std::pair<int64_t, int64_t>> takeActivity();

  private:
    void finish(Tx& tx, int64_t before);
    void settleFiles(bool committed);
    std::vector<std::string> written_, dropped_;
    int64_t authenticate(Call& call);
    std::optional<int64_t> sessionUser(const std::string& cookieHeader);

    struct Rule {
        std::string method;
        std::regex pattern;
        Auth auth;
        Body body;
    };
    std::vector<Rule> rules_;
    std::string dummyHash_;
    std::counting_semaphore<kHashSlots> hashSlots_{kHashSlots};

    std::mutex mu_;
    int64_t seq_ = 0;
    std::unordered_map<int64_t, int64_t> active_;
    std::unordered_map<int64_t, int64_t> activeSaved_;
    std::unordered_set<int64_t> shownOnline_;
    std::unordered_map<int64_t, std::map<int64_t, int64_t>> typing_;
    std::unordered_map<std::string, std::vector<int64_t>> failures_;
};

}  // namespace tovio::server
