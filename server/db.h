#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace tovio::server {

// Thrown for every SQLite failure; the request that caused it is rolled back.
class DbError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Db;

// A LIKE pattern, used with a backslash as the ESCAPE character, that matches every text
// containing `text` as it is: its own '%', '_' and backslashes match only themselves.
std::string containsPattern(std::string_view text);

// One prepared statement. Parameters are bound by position (1-based); every value that
// comes from outside goes through bind(), never into the SQL text.
class Stmt {
  public:
    Stmt(Db& db, std::string_view sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, int64_t v);
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, int64_t>) Stmt& bind(int i, T v) {
        return bind(i, static_cast<int64_t>(v));
    }
    Stmt& bind(int i, double v);
    Stmt& bind(int i, std::string_view v);
    Stmt& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
    Stmt& bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
    Stmt& bindNull(int i);

    // Binds all arguments in order from 1.
    template <typename... A>
    Stmt& args(const A&... a) {
        int i = 0;
        (bind(++i, a), ...);
        return *this;
    }

    // Advances to the next row; false when done.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    int64_t i64(int col) const;
    double f64(int col) const;
    std::string text(int col) const;
    bool isNull(int col) const;

  private:
    Db& db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool* busy_ = nullptr;  // the cache slot's flag, or none for a statement of its own
};

class Db {
  public:
    explicit Db(const std::string& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const char* sql);
    int64_t lastId() const;
    int changes() const;
    sqlite3* handle() const { return db_; }

    // Convenience: the first column of the first row, or none.
    template <typename... A>
    std::optional<int64_t> scalar(std::string_view sql, const A&... a) {
        Stmt s(*this, sql);
        s.args(a...);
        if (!s.step() || s.isNull(0))
            return std::nullopt;
        return s.i64(0);
    }
    template <typename... A>
    void run(std::string_view sql, const A&... a) {
        Stmt s(*this, sql);
        s.args(a...);
        s.run();
    }

    [[noreturn]] void fail(const char* what) const;

    // Prepared statements are kept per SQL text and handed out to one user at a time; a text
    // already in use (a nested query of the same shape) gets a statement of its own, and
    // `busy` is then left empty.
    sqlite3_stmt* acquire(std::string_view sql, bool*& busy);

  private:
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        bool busy = false;
    };
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, Cached> cache_;
};

// A transaction that rolls back unless committed.
class Tx {
  public:
    Tx(Db& db, bool immediate);
    ~Tx();
    void commit();

  private:
    Db& db_;
    bool open_ = true;
};

}  // namespace tovio::server
