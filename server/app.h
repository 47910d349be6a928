#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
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
    using Handler = std::function<json(Call&)>;
    // Registers a handler under /api/v1/...; its answer is sent as JSON unless it is
    // discarded (the handler then filled the response itself).
    void route(httplib::Server& http, const char* method, const std::string& pattern,
               Handler handler, Auth auth = Auth::user);
    void mount(httplib::Server& http);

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
            } else {
                auto r = fn();
                finish(tx, before);
                return r;
            }
        } catch (...) {
            seq_ = before;
            throw;
        }
    }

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

    // Last-seen times that changed since the last call, to be written to the database.
    std::vector<std::pair<int64_t, int64_t>> takeActivity();

  private:
    void finish(Tx& tx, int64_t before);
    int64_t authenticate(Call& call);

    std::mutex mu_;
    int64_t seq_ = 0;
    std::unordered_map<int64_t, int64_t> active_;
    std::unordered_map<int64_t, int64_t> activeSaved_;
    std::unordered_set<int64_t> shownOnline_;
    std::unordered_map<int64_t, std::map<int64_t, int64_t>> typing_;
    std::unordered_map<std::string, std::vector<int64_t>> failures_;
};

}  // namespace tovio::server
