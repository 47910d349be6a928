/*
 * Wraps a SQLite connection. Db opens the file with WAL, full sync and foreign keys, and caches
 * prepared statements by their SQL text. Stmt borrows a statement through Db::acquire for its
 * lifetime; on destruction it resets the statement and marks it free, or finalizes it if it was a
 * private copy. Tx issues BEGIN and rolls back in its destructor unless commit succeeded. Every
 * SQLite failure becomes a DbError carrying SQLite's message, through Db::fail.
 */
#include "db.h"

namespace tovio::server {

// For example, "50%_off" becomes "%50\%\_off%".
std::string containsPattern(std::string_view text) {
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

Stmt::Stmt(Db& db, std::string_view sql) : db_(db) {
    stmt_ = db.acquire(sql, busy_);
}

Stmt::~Stmt() {
    // An empty busy_ means the statement is a private copy, so it is finalized rather than
    // returned to the cache.
    if (!busy_) {
        sqlite3_finalize(stmt_);
        return;
    }
    // Resetting and clearing the bindings before freeing the slot means the next borrower starts
    // from the first row with no leftover parameters.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *busy_ = false;
}

Stmt& Stmt::bind(int i, int64_t v) {
    if (sqlite3_bind_int64(stmt_, i, v) != SQLITE_OK)
        db_.fail("bind");
    return *this;
}

Stmt& Stmt::bind(int i, double v) {
    if (sqlite3_bind_double(stmt_, i, v) != SQLITE_OK)
        db_.fail("bind");
    return *this;
}

Stmt& Stmt::bind(int i, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view does not need to outlive the
    // statement.
    if (sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        db_.fail("bind");
    }
    return *this;
}

Stmt& Stmt::bindNull(int i) {
    if (sqlite3_bind_null(stmt_, i) != SQLITE_OK)
        db_.fail("bind");
    return *this;
}

bool Stmt::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // fail is [[noreturn]], so control does not run off the end of this function.
    db_.fail("step");
}

void Stmt::run() {
    while (step()) {
    }
}

void Stmt::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int64_t Stmt::i64(int col) const {
    return sqlite3_column_int64(stmt_, col);
}
double Stmt::f64(int col) const {
    return sqlite3_column_double(stmt_, col);
}
bool Stmt::isNull(int col) const {
    return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

std::string Stmt::text(int col) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    // A NULL column gives an empty string; use isNull to tell it apart from an empty text. The
    // bytes are read after the text, so the length matches the returned buffer.
    if (!p)
        return {};
    return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

Db::Db(const std::string& path) {
    // NOMUTEX opens the connection without SQLite's own locking, so it must not be used by two
    // threads at once.
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError("cannot open database " + path + ": " + msg);
    }
    // Lock waits retry for up to 5000 ms before a step fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL");
    // FULL: a commit is on the disk before it is acknowledged, also across a power loss.
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
}

Db::~Db() {
    for (auto& [sql, c] : cache_)
        sqlite3_finalize(c.stmt);
    sqlite3_close_v2(db_);
}

sqlite3_stmt* Db::acquire(std::string_view sql, bool*& busy) {
    auto it = cache_.find(std::string(sql));
    // A cached statement is handed out only when free. A nested use of the same SQL falls through
    // and prepares a new one.
    if (it != cache_.end() && !it->second.busy) {
        it->second.busy = true;
        busy = &it->second.busy;
        return it->second.stmt;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail("prepare");
    }
    // The new statement is cached only when its text has no entry yet. Otherwise busy stays empty,
    // and Stmt finalizes it on destruction.
    busy = nullptr;
    if (it == cache_.end()) {
        auto& slot = cache_[std::string(sql)];
        slot.stmt = stmt;
        slot.busy = true;
        busy = &slot.busy;
    }
    return stmt;
}

void Db::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw DbError(msg);
    }
}

int64_t Db::lastId() const {
    return sqlite3_last_insert_rowid(db_);
}
int Db::changes() const {
    return sqlite3_changes(db_);
}

void Db::fail(const char* what) const {
    throw DbError(std::string(what) + ": " + sqlite3_errmsg(db_));
}

Tx::Tx(Db& db, bool immediate) : db_(db) {
    db_.exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Tx::~Tx() {
    if (open_) {
        // Errors are swallowed because this destructor can run while an exception is already
        // unwinding.
        try {
            db_.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Tx::commit() {
    db_.exec("COMMIT");
    // open_ is cleared only after COMMIT succeeds, so a failed commit is still rolled back by the
    // destructor.
    open_ = false;
}

}  // namespace tovio::server
