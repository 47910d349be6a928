/*
 * Keeps an account's chat list, profile, recent message pages and drafts in one SQLite key-value
 * table, each value serialized with QDataStream and sealed with AES-GCM bound to the format tag,
 * the user and the row name. Reads run on the caller's thread through the reader connection, while
 * writes are queued per row and written by a worker thread on its own connection, one transaction
 * per batch. A newer write to the same row replaces the queued one, so only the latest value of a
 * row reaches disk. Any row that fails to unseal or decode makes dropAll clear every row but the
 * account row. Chats seen as secret are remembered so that their pages and drafts are neither
 * written nor read.
 */
#include "store/local_cache.h"

#include <openssl/crypto.h>
#include <sqlite3.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "crypto/primitives.h"

namespace tovio {

namespace {

namespace pm = primitives;

// Bound into every sealed value: a new layout of the values changes it, and older files then
// simply do not open (and are made anew).
constexpr char kFormat[] = "tovio-cache-1";
// Both encoded and decoded set this version, so the byte layout of a value does not follow the
// default of whichever Qt build runs.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

const QString kAccountRow = QStringLiteral("account");
const QString kChatsRow = QStringLiteral("chats");
const QString kMeRow = QStringLiteral("me");
// A page row is the prefix followed by the chat id, e.g. "page:42"; putChats' cleanup step parses
// the id back by slicing off this prefix.
const QString kPagePrefix = QStringLiteral("page:");
// drafts() finds these rows with LIKE 'draft:%' and turns the rest of the name back into a chat
// id.
const QString kDraftPrefix = QStringLiteral("draft:");

QString pageRow(qint64 chatId) {
    return kPagePrefix + QString::number(chatId);
}

QString draftRow(qint64 chatId) {
    return kDraftPrefix + QString::number(chatId);
}

// A value that does not read back in full.
class BadValue : public std::runtime_error {
  public:
    // Thrown by getCount and decoded; every reader catches it and answers with dropAll, so one
    // broken value empties the cache rather than showing partial data.
    BadValue() : std::runtime_error("unreadable cache value") {}
};

// --- Values as bytes ---------------------------------------------------------------------------

void putTime(QDataStream& s, const std::optional<QDateTime>& time) {
    // The presence flag goes first so getTime knows whether milliseconds follow; an absent time
    // costs one byte.
    s << bool(time);
    if (time) {
        s << qint64(time->toMSecsSinceEpoch());
    }
}

std::optional<QDateTime> getTime(QDataStream& s) {
    bool present = false;
    s >> present;
    if (!present) {
        return std::nullopt;
    }
    qint64 ms = 0;
    s >> ms;
    // Only the instant is kept: whatever time spec was written, the value comes back in UTC.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// How many items follow; more than the bytes left could hold is a broken value.
quint32 getCount(QDataStream& s) {
    // Every item takes at least one byte, so a count larger than the bytes left cannot be real. A
    // damaged count of 1,000,000 with 200 bytes left throws here before reserve() tries to
    // allocate for it.
    quint32 count = 0;
    s >> count;
    const qint64 left = s.device()->bytesAvailable();
    if (s.status() != QDataStream::Ok || qint64(count) > left) {
        throw BadValue();
    }
    return count;
}

void putPreview(QDataStream& s, const Preview& p) {
    // The kind travels as text through kindText and comes back through messageKindOf; getPreview
    // must read the fields in exactly this order.
    s << p.id << p.sender << kindText(p.kind) << p.text << p.deleted;
    putTime(s, p.createdAt);
}

Preview getPreview(QDataStream& s) {
    Preview p;
    QString kind;
    s >> p.id >> p.sender >> kind >> p.text >> p.deleted;
    p.kind = messageKindOf(kind);
    p.createdAt = getTime(s);
    return p;
}

void putOptionalPreview(QDataStream& s, const std::optional<Preview>& p) {
    s << bool(p);
    if (p) {
        putPreview(s, *p);
    }
}

std::optional<Preview> getOptionalPreview(QDataStream& s) {
    bool present = false;
    s >> present;
    if (!present) {
        return std::nullopt;
    }
    return getPreview(s);
}

// Packs seven chat booleans into one byte; putChat and getChat must use the same bit for each.
enum ChatFlag : quint8 {
    kMuted = 1,
    kPinned = 2,
    kArchived = 4,
    kOnline = 8,
    kBlocked = 16,
    kBlockedMe = 32,
    kAdminsOnly = 64,
};

void putChat(QDataStream& s, const Chat& c) {
    quint8 flags = 0;
    flags |= c.muted ? kMuted : 0;
    flags |= c.pinned ? kPinned : 0;
    flags |= c.archived ? kArchived : 0;
    flags |= c.online ? kOnline : 0;
    flags |= c.blocked ? kBlocked : 0;
    flags |= c.blockedMe ? kBlockedMe : 0;
    flags |= c.adminsOnly ? kAdminsOnly : 0;
    // The optional other is written as a presence flag plus a string, empty when absent, so the
    // field sequence is the same for every chat.
    s << c.id << kindText(c.kind) << c.title << c.avatar << c.about << c.myRole << bool(c.other)
      << c.other.value_or(QString()) << c.unread << c.membersCount << flags;
    putOptionalPreview(s, c.last);
    putTime(s, c.lastAt);
    putTime(s, c.lastSeen);
    s << c.deliveredUpTo << c.readUpTo;
}

Chat getChat(QDataStream& s) {
    Chat c;
    QString kind;
    bool hasOther = false;
    QString other;
    quint8 flags = 0;
    // Reads field for field in putChat's order; getChat's optional parts follow in the same order
    // as putChat wrote them.
    s >> c.id >> kind >> c.title >> c.avatar >> c.about >> c.myRole >> hasOther >> other >>
        c.unread >> c.membersCount >> flags;
    c.kind = chatKindOf(kind);
    if (hasOther) {
        c.other = other;
    }
    c.muted = flags & kMuted;
    c.pinned = flags & kPinned;
    c.archived = flags & kArchived;
    c.online = flags & kOnline;
    c.blocked = flags & kBlocked;
    c.blockedMe = flags & kBlockedMe;
    c.adminsOnly = flags & kAdminsOnly;
    c.last = getOptionalPreview(s);
    c.lastAt = getTime(s);
    c.lastSeen = getTime(s);
    s >> c.deliveredUpTo >> c.readUpTo;
    return c;
}

// Same scheme as ChatFlag: four message booleans in one byte.
enum MessageFlag : quint8 { kForwarded = 1, kDeleted = 2, kEdited = 4, kStarred = 8 };

void putMessage(QDataStream& s, const Message& m) {
    quint8 flags = 0;
    flags |= m.forwarded ? kForwarded : 0;
    flags |= m.deleted ? kDeleted : 0;
    flags |= m.edited ? kEdited : 0;
    flags |= m.starred ? kStarred : 0;
    s << m.id << m.chatId << m.sender << kindText(m.kind) << m.text << m.mediaUrl << m.mediaName
      << m.mediaSize << m.duration << flags;
    putOptionalPreview(s, m.replyTo);
    putTime(s, m.createdAt);
    // Written as quint32 and read back through getCount, which rejects a count the remaining bytes
    // cannot hold.
    s << quint32(m.reactions.size());
    for (const Reaction& r : m.reactions) {
        s << r.emoji << r.count << r.mine << r.by;
    }
    s << m.rev;
    putTime(s, m.expiresAt);
}

Message getMessage(QDataStream& s) {
    Message m;
    QString kind;
    quint8 flags = 0;
    s >> m.id >> m.chatId >> m.sender >> kind >> m.text >> m.mediaUrl >> m.mediaName >>
        m.mediaSize >> m.duration >> flags;
    m.kind = messageKindOf(kind);
    m.forwarded = flags & kForwarded;
    m.deleted = flags & kDeleted;
    m.edited = flags & kEdited;
    m.starred = flags & kStarred;
    m.replyTo = getOptionalPreview(s);
    m.createdAt = getTime(s);
    // Bounding the count first keeps a damaged value from making reserve allocate a huge list.
    const quint32 reactions = getCount(s);
    m.reactions.reserve(reactions);
    for (quint32 i = 0; i < reactions; ++i) {
        Reaction r;
        s >> r.emoji >> r.count >> r.mine >> r.by;
        m.reactions.append(std::move(r));
    }
    s >> m.rev;
    m.expiresAt = getTime(s);
    return m;
}

void putMeInfo(QDataStream& s, const MeInfo& me) {
    const Person& p = me.profile;
    // getMeInfo reads these in the same order; the time sits between the profile fields and the
    // settings.
    s << p.username << p.name << p.about << p.avatar << p.online << p.chatted;
    putTime(s, p.lastSeen);
    s << p.role << me.showLastSeen << me.readReceipts << me.termsAccepted << me.termsVersion;
}

MeInfo getMeInfo(QDataStream& s) {
    MeInfo me;
    Person& p = me.profile;
    s >> p.username >> p.name >> p.about >> p.avatar >> p.online >> p.chatted;
    p.lastSeen = getTime(s);
    s >> p.role >> me.showLastSeen >> me.readReceipts >> me.termsAccepted >> me.termsVersion;
    return me;
}

// Writes with `fill` into a byte array.
template <typename F>
QByteArray encoded(F fill) {
    // Each value gets a fresh write-only stream at the fixed stream version; fill writes into it
    // and the bytes are returned.
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(kStreamVersion);
    fill(s);
    return bytes;
}

// Reads with `read` the whole of `bytes`; throws BadValue when it does not fit exactly.
template <typename F>
auto decoded(const QByteArray& bytes, F read) {
    // A value must be read in full and end exactly at the last byte: a short read or trailing
    // bytes both throw, so a value in a different layout is refused rather than half accepted.
    QDataStream s(bytes);
    s.setVersion(kStreamVersion);
    auto value = read(s);
    if (s.status() != QDataStream::Ok || !s.atEnd()) {
        throw BadValue();
    }
    return value;
}

// Only messages with a positive id that are neither pending, locked nor backed by a local path are
// written to a page; the rest are skipped.
bool confirmed(const Message& m) {
    return m.id > 0 && !m.pending && !m.locked && !m.localPath;
}

// --- SQLite ------------------------------------------------------------------------------------

class Statement {
  public:
    // A failed prepare leaves stmt_ null; step then answers SQLITE_ERROR instead of using a null
    // handle, and finalizing null does nothing.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    void bindText(int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because utf8 is a local
        // that ends when bindText returns.
        sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bindBlob(int index, const QByteArray& blob) {
        // The blob is copied for the same reason: the caller's array need not outlive the
        // statement.
        sqlite3_bind_blob(stmt_, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    }
    int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// A null connection counts as a failed statement, so callers need no separate check.
bool exec(sqlite3* db, const char* sql) {
    return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

sqlite3* openDb(const QString& path) {
    sqlite3* db = nullptr;
    // No per-connection mutex: the reader and the worker each open their own connection.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // SQLite takes UTF-8 file names on every platform.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed before
        // returning null.
        sqlite3_close(db);
        return nullptr;
    }
    // When the other connection holds the lock, statements retry for up to two seconds before
    // failing as busy.
    sqlite3_busy_timeout(db, 2000);
    return db;
}

bool writeRow(sqlite3* db, const QString& row, const QByteArray& blob) {
    // k is the primary key, so writing a row again replaces its old value.
    Statement put(db, "INSERT OR REPLACE INTO items(k, v) VALUES(?, ?)");
    put.bindText(1, row);
    put.bindBlob(2, blob);
    return put.step() == SQLITE_DONE;
}

bool deleteRow(sqlite3* db, const QString& row) {
    Statement drop(db, "DELETE FROM items WHERE k = ?");
    drop.bindText(1, row);
    return drop.step() == SQLITE_DONE;
}

pm::ConstBytes bytes(const QByteArray& data) {
    return pm::bytesOf(data);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Opening and closing

std::shared_ptr<LocalCache> LocalCache::open(const QString& path, const QString& user,
                                             const QByteArray& key) {
    // A key of the wrong size, an empty user or an empty path gives no cache at all.
    if (key.size() != kKeySize || user.isEmpty() || path.isEmpty()) {
        return nullptr;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A file that does not open as this account's cache is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::shared_ptr<LocalCache> cache(new LocalCache(path, user, key));
        if (cache->openReader()) {
            cache->startWorker();
            return cache;
        }
        cache.reset();
        // The WAL, shared-memory and journal files go too, so the new database does not pick up
        // leftovers of the old one.
        removeFiles(path);
    }
    return nullptr;
}

void LocalCache::removeFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        QFile::remove(path + QLatin1String(suffix));
    }
}

LocalCache::LocalCache(QString path, QString user, QByteArray key)
    : path_(std::move(path)), user_(std::move(user)), key_(std::move(key)) {}

LocalCache::~LocalCache() {
    {
        // stopping_ is set under the lock so the worker sees it when woken; the worker still
        // writes everything queued before it exits, and only then is the reader closed and the key
        // wiped.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
    sqlite3_close(reader_);
    if (!key_.isEmpty()) {
        // Overwrites the key bytes before the array's memory is released.
        OPENSSL_cleanse(key_.data(), std::size_t(key_.size()));
    }
}

bool LocalCache::openReader() {
    reader_ = openDb(path_);
    if (!reader_) {
        return false;
    }
    // Sealed, and still only the user's (SQLite gives its journals the same permissions).
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    try {
        // A cipher that cannot be set up with this key counts as a failed open.
        readerAes_ = std::make_unique<pm::AesGcm>(bytes(key_));
    } catch (const std::exception&) {
        return false;
    }
    // WAL lets the reader go on reading while the worker's connection writes.
    if (!exec(reader_, "PRAGMA journal_mode=WAL") || !exec(reader_, "PRAGMA synchronous=NORMAL") ||
        !exec(reader_,
              "CREATE TABLE IF NOT EXISTS items(k TEXT PRIMARY KEY, v BLOB NOT NULL) "
              "WITHOUT ROWID")) {
        return false;
    }
    // The account row says whose cache this is, sealed like every other row.
    Statement read(reader_, "SELECT v FROM items WHERE k = ?");
    if (!read.ok()) {
        return false;
    }
    read.bindText(1, kAccountRow);
    const int step = read.step();
    // The file opens only when the account row unseals with this key and names this user; another
    // user or another key fails here, and open then replaces the file.
    if (step == SQLITE_ROW) {
        const QByteArray blob(static_cast<const char*>(sqlite3_column_blob(read.get(), 0)),
                              sqlite3_column_bytes(read.get(), 0));
        const auto plain = unseal(*readerAes_, kAccountRow, blob);
        return plain && QString::fromUtf8(*plain) == user_;
    }
    // Any answer other than a row or the end of rows is an error.
    if (step != SQLITE_DONE) {
        return false;
    }
    // No account yet: a file with rows of nobody is not trusted.
    Statement count(reader_, "SELECT COUNT(*) FROM items");
    // Rows without an account row are refused; open then removes the file and starts anew.
    if (count.step() != SQLITE_ROW || sqlite3_column_int64(count.get(), 0) != 0) {
        return false;
    }
    // An empty file is claimed for this user by writing the sealed account row.
    return writeRow(reader_, kAccountRow, seal(*readerAes_, kAccountRow, user_.toUtf8()));
}

void LocalCache::startWorker() {
    // The thread captures this; the destructor and discard join it before the object goes away.
    worker_ = std::thread([this] { work(); });
}

// ---------------------------------------------------------------------------------------------
// Sealing

QByteArray LocalCache::seal(pm::AesGcm& aes, const QString& row, const QByteArray& plain) const {
    // The associated data binds format tag, user and row name: a value moved to another row, or
    // read under another user or format tag, fails to open. The output is nonce, ciphertext, then
    // tag, so a 100-byte plain value gives kNonceSize + 100 + kTagSize bytes.
    const QByteArray aad = QByteArray(kFormat) + '\n' + user_.toUtf8() + '\n' + row.toUtf8();
    QByteArray out(qsizetype(pm::kNonceSize + pm::kTagSize) + plain.size(), Qt::Uninitialized);
    auto* data = reinterpret_cast<unsigned char*>(out.data());
    const pm::Bytes nonce(data, pm::kNonceSize);
    // Each seal takes a fresh random nonce.
    pm::randomFill(nonce);
    const pm::Bytes cipher(data + pm::kNonceSize, std::size_t(plain.size()));
    const pm::Bytes tag(data + pm::kNonceSize + plain.size(), pm::kTagSize);
    aes.seal(nonce, bytes(aad), bytes(plain), cipher, tag);
    return out;
}

std::optional<QByteArray> LocalCache::unseal(pm::AesGcm& aes, const QString& row,
                                             const QByteArray& blob) const {
    const auto size = qsizetype(pm::kNonceSize + pm::kTagSize);
    // A blob shorter than nonce plus tag cannot hold a sealed value.
    if (blob.size() < size) {
        return std::nullopt;
    }
    const QByteArray aad = QByteArray(kFormat) + '\n' + user_.toUtf8() + '\n' + row.toUtf8();
    const auto* data = reinterpret_cast<const unsigned char*>(blob.constData());
    // The ciphertext is what lies between nonce and tag, and the plain value has the same size.
    const std::size_t plainSize = std::size_t(blob.size() - size);
    QByteArray plain(qsizetype(plainSize), Qt::Uninitialized);
    const bool ok = aes.open(pm::ConstBytes(data, pm::kNonceSize), bytes(aad),
                             pm::ConstBytes(data + pm::kNonceSize, plainSize),
                             pm::ConstBytes(data + pm::kNonceSize + plainSize, pm::kTagSize),
                             pm::Bytes(reinterpret_cast<unsigned char*>(plain.data()), plainSize));
    if (!ok) {
        return std::nullopt;
    }
    return plain;
}

// ---------------------------------------------------------------------------------------------
// Reading

std::optional<QByteArray> LocalCache::readRow(const QString& row) {
    // After discard, or once the reader was closed by dropAll, every read answers none.
    if (!reader_ || discarded_) {
        return std::nullopt;
    }
    Statement read(reader_, "SELECT v FROM items WHERE k = ?");
    read.bindText(1, row);
    const int step = read.step();
    // A missing row is simply none; only errors and values that do not open drop the cache.
    if (step == SQLITE_DONE) {
        return std::nullopt;
    }
    if (step != SQLITE_ROW) {
        dropAll();
        return std::nullopt;
    }
    const QByteArray blob(static_cast<const char*>(sqlite3_column_blob(read.get(), 0)),
                          sqlite3_column_bytes(read.get(), 0));
    auto plain = unseal(*readerAes_, row, blob);
    // A value that does not unseal (another key, a moved row, altered bytes) drops every row.
    if (!plain) {
        dropAll();
    }
    return plain;
}

void LocalCache::dropAll() {
    {
        std::lock_guard lock(mutex_);
        // Writes still queued go with the rows, so they do not write old values back after the
        // drop.
        pending_.clear();
    }
    // Everything but the account row goes; the server fills it again. A file too broken even
    // for that stops being read, and the next start makes it anew.
    if (!exec(reader_, "DELETE FROM items WHERE k <> 'account'")) {
        sqlite3_close(reader_);
        // With the reader null, later reads answer none and hasChats false until the next start.
        reader_ = nullptr;
    }
}

bool LocalCache::hasChats() {
    // Only checks that the row exists; it neither unseals nor decodes it.
    if (!reader_ || discarded_) {
        return false;
    }
    Statement read(reader_, "SELECT 1 FROM items WHERE k = ?");
    read.bindText(1, kChatsRow);
    return read.step() == SQLITE_ROW;
}

std::optional<CachedChats> LocalCache::chats() {
    const auto plain = readRow(kChatsRow);
    if (!plain) {
        return std::nullopt;
    }
    try {
        // The chats value is the cursor, a bounded count, then that many chats.
        return decoded(*plain, [](QDataStream& s) {
            CachedChats cached;
            s >> cached.cursor;
            const quint32 count = getCount(s);
            cached.chats.reserve(count);
            for (quint32 i = 0; i < count; ++i) {
                cached.chats.append(getChat(s));
            }
            return cached;
        });
    } catch (const BadValue&) {
        dropAll();
        return std::nullopt;
    }
}

std::optional<MeInfo> LocalCache::me() {
    const auto plain = readRow(kMeRow);
    if (!plain) {
        return std::nullopt;
    }
    try {
        return decoded(*plain, [](QDataStream& s) { return getMeInfo(s); });
    } catch (const BadValue&) {
        dropAll();
        return std::nullopt;
    }
}

std::optional<CachedPage> LocalCache::page(qint64 chatId) {
    // Secret chats never get a page from the cache, even when a row exists.
    if (isSecret(chatId)) {
        return std::nullopt;
    }
    const auto plain = readRow(pageRow(chatId));
    if (!plain) {
        return std::nullopt;
    }
    try {
        return decoded(*plain, [](QDataStream& s) {
            CachedPage page;
            s >> page.hasMore;
            const quint32 count = getCount(s);
            page.messages.reserve(count);
            for (quint32 i = 0; i < count; ++i) {
                page.messages.append(getMessage(s));
            }
            return page;
        });
    } catch (const BadValue&) {
        dropAll();
        return std::nullopt;
    }
}

QHash<qint64, CachedDraft> LocalCache::drafts() {
    QHash<qint64, CachedDraft> found;
    QList<QString> rows;
    if (!reader_ || discarded_) {
        return found;
    }
    {
        // The names are gathered and this statement is finalized before any row is read, since a
        // failing read runs dropAll's DELETE on the same connection.
        Statement list(reader_, "SELECT k FROM items WHERE k LIKE 'draft:%'");
        while (list.step() == SQLITE_ROW) {
            rows.append(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0))));
        }
    }
    for (const QString& row : std::as_const(rows)) {
        const auto plain = readRow(row);
        if (!plain) {
            // readRow has already dropped every row, so no draft is returned.
            return {};  // one that does not open dropped them all
        }
        try {
            CachedDraft draft = decoded(*plain, [](QDataStream& s) {
                CachedDraft d;
                bool hasReply = false;
                s >> d.text >> hasReply;
                if (hasReply) {
                    d.replyTo = getMessage(s);
                }
                return d;
            });
            // "draft:42" gives chat id 42.
            found.insert(row.sliced(kDraftPrefix.size()).toLongLong(), std::move(draft));
        } catch (const BadValue&) {
            dropAll();
            return {};
        }
    }
    return found;
}

bool LocalCache::isSecret(qint64 chatId) const {
    // secretIds_ is filled by putChats and only grows; the lock is shared with the queue.
    std::lock_guard lock(mutex_);
    return secretIds_.contains(chatId);
}

// ---------------------------------------------------------------------------------------------
// Writing

void LocalCache::queue(QString row, Write write) {
    {
        std::lock_guard lock(mutex_);
        // After discard, or during shutdown, writes are quietly ignored.
        if (discarded_ || stopping_) {
            return;
        }
        // Only the newest write per row is kept: three putChats calls before the worker wakes
        // write just the last list.
        if (auto it = pending_.find(row); it != pending_.end()) {
            // The write it replaces may hold the only copy of a long list: freed on the worker.
            retired_.push_back([replaced = std::move(it->second)] {});
            it->second = std::move(write);
        } else {
            pending_.emplace(std::move(row), std::move(write));
        }
    }
    wake_.notify_one();
}

void LocalCache::retire(QList<Chat> chats) {
    {
        std::lock_guard lock(mutex_);
        // At shutdown the worker may no longer clear retired_, so the list is freed here instead.
        if (stopping_) {
            return;  // freed here, at exit
        }
        retired_.push_back([chats = std::move(chats)] {});
    }
    wake_.notify_one();
}

void LocalCache::putChats(QList<Chat> chats, qint64 cursor) {
    {
        std::lock_guard lock(mutex_);
        // Read through a const view: the list stays shared with the store, never copied here.
        for (const Chat& c : std::as_const(chats)) {
            // Recorded before the write is queued, so putPage and putDraft refuse these chats from
            // now on.
            if (c.isSecret()) {
                secretIds_.insert(c.id);
            }
        }
    }
    // The list is shared with the store until either changes: copying and encoding happen on
    // the worker.
    auto paged = std::make_shared<QSet<qint64>>();
    Write write;
    write.encode = [chats = std::move(chats), cursor, paged] {
        return encoded([&](QDataStream& s) {
            qsizetype kept = 0;
            // The count comes before the chats, so the secret chats it leaves out are counted
            // first.
            for (const Chat& c : chats) {
                kept += c.isSecret() ? 0 : 1;
            }
            s << cursor << quint32(kept);
            for (const Chat& c : chats) {
                if (c.isSecret()) {
                    continue;
                }
                putChat(s, c);
                if (paged->size() < kPagedChats) {
                    paged->insert(c.id);
                }
            }
        });
    };
    // Pages of chats no longer near the top of the list (or gone from it) are dropped.
    write.after = [paged](sqlite3* db) {
        QList<QString> stale;
        {
            Statement list(db, "SELECT k FROM items WHERE k LIKE 'page:%'");
            while (list.step() == SQLITE_ROW) {
                const QString row = QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)));
                // A page row whose chat is not among the kept ids is deleted with the chats write,
                // in the same transaction.
                if (!paged->contains(row.sliced(kPagePrefix.size()).toLongLong())) {
                    stale.append(row);
                }
            }
        }
        for (const QString& row : std::as_const(stale)) {
            deleteRow(db, row);
        }
    };
    queue(kChatsRow, std::move(write));
}

void LocalCache::putMe(MeInfo me) {
    Write write;
    write.encode = [me = std::move(me)] {
        return encoded([&](QDataStream& s) { putMeInfo(s, me); });
    };
    queue(kMeRow, std::move(write));
}

void LocalCache::putPage(const Chat& chat, QList<Message> messages, bool hasMore) {
    // Both the chat's own flag and the ids remembered from earlier lists keep secret pages out.
    if (chat.isSecret() || isSecret(chat.id)) {
        return;
    }
    Write write;
    write.encode = [messages = std::move(messages), hasMore] {
        qsizetype count = 0;
        qsizetype from = messages.size();
        // Walks back from the end until kPageSize confirmed messages are counted; from is where
        // the kept run begins, and unconfirmed messages inside it are skipped when writing,
        // matching count.
        while (from > 0 && count < kPageSize) {
            --from;
            count += confirmed(messages[from]) ? 1 : 0;
        }
        bool more = hasMore;
        // A confirmed message before from means older messages exist: e.g. with from at 5 and a
        // confirmed message at index 2, more becomes true even when hasMore was false.
        for (qsizetype i = 0; i < from && !more; ++i) {
            more = confirmed(messages[i]);
        }
        return encoded([&](QDataStream& s) {
            s << more << quint32(count);
            for (qsizetype i = from; i < messages.size(); ++i) {
                if (confirmed(messages[i])) {
                    putMessage(s, messages[i]);
                }
            }
        });
    };
    queue(pageRow(chat.id), std::move(write));
}

void LocalCache::putDraft(qint64 chatId, CachedDraft draft) {
    if (isSecret(chatId)) {
        return;
    }
    Write write;
    // An empty text with no reply leaves encode unset, and the worker then deletes the draft row.
    if (!draft.text.isEmpty() || draft.replyTo) {
        write.encode = [draft = std::move(draft)] {
            return encoded([&](QDataStream& s) {
                s << draft.text << bool(draft.replyTo);
                if (draft.replyTo) {
                    putMessage(s, *draft.replyTo);
                }
            });
        };
    }
    queue(draftRow(chatId), std::move(write));
}

void LocalCache::flush() {
    std::unique_lock lock(mutex_);
    // Waits until the queue is empty and no batch is being written, or until no worker runs, so it
    // cannot wait on a thread that never started.
    idle_.wait(lock, [this] { return (pending_.empty() && !busy_) || !worker_.joinable(); });
}

void LocalCache::discard() {
    {
        std::lock_guard lock(mutex_);
        // discarded_ stops reads and new writes; the queued writes are dropped, the worker is
        // joined, and the files are removed.
        discarded_ = true;
        stopping_ = true;
        pending_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
    sqlite3_close(reader_);
    reader_ = nullptr;
    removeFiles(path_);
}

LocalCache::WriteStats LocalCache::writeStats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

void LocalCache::work() {
    // The worker uses its own connection and cipher; if either fails, batches are still taken and
    // emptied, so flush does not wait forever.
    sqlite3* db = openDb(path_);
    std::unique_ptr<pm::AesGcm> aes;
    try {
        aes = std::make_unique<pm::AesGcm>(bytes(key_));
    } catch (const std::exception&) {
        aes.reset();
    }
    if (db) {
        exec(db, "PRAGMA synchronous=NORMAL");
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty() || !retired_.empty(); });
        // The loop ends only when stopping with both lists empty, so writes queued before the stop
        // are still written.
        if (pending_.empty() && retired_.empty()) {
            break;  // stopping, with everything written
        }
        // Taking the whole queue under the lock lets callers keep queuing while this batch is
        // written without it.
        std::map<QString, Write> batch;
        batch.swap(pending_);
        std::vector<std::function<void()>> retired;
        retired.swap(retired_);
        // busy_ lets flush tell an empty queue from a batch that is still being written.
        busy_ = true;
        lock.unlock();
        // The retired data is freed here, outside the lock.
        retired.clear();
        if (batch.empty()) {
            lock.lock();
            busy_ = false;
            idle_.notify_all();
            continue;
        }
        const auto started = std::chrono::steady_clock::now();
        if (db && aes) {
            // One transaction per batch: the rows of a batch land together.
            exec(db, "BEGIN");
            for (auto& [row, write] : batch) {
                if (write.encode) {
                    // Encoding and sealing run here, on the worker, with the worker's own cipher
                    // rather than the reader's.
                    writeRow(db, row, seal(*aes, row, write.encode()));
                } else {
                    deleteRow(db, row);
                }
                if (write.after) {
                    // The after step runs right after its own row's write, inside the same
                    // transaction.
                    write.after(db);
                }
            }
            exec(db, "COMMIT");
        }
        batch.clear();  // the records go here, off the interface's thread
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - started)
                              .count();
        lock.lock();
        busy_ = false;
        // Counts written batches and keeps the longest in microseconds; writeStats reads both
        // under the lock.
        ++stats_.writes;
        stats_.longestUs = std::max<qint64>(stats_.longestUs, took);
        idle_.notify_all();
    }
    // Waiters in flush are woken once more before the worker's connection closes.
    busy_ = false;
    idle_.notify_all();
    lock.unlock();
    sqlite3_close(db);
}

}  // namespace tovio
