#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "api/models.h"

struct sqlite3;

namespace tovio {

namespace primitives {
class AesGcm;
}

// The chat list as it was last seen, with the sync cursor it came with.
struct CachedChats {
    QList<Chat> chats;
    qint64 cursor = 0;
};

// The newest messages of one chat as they were last seen.
struct CachedPage {
    QList<Message> messages;
    bool hasMore = false;
};

// An unsent text of a chat and the message it answers.
struct CachedDraft {
    QString text;
    std::optional<Message> replyTo;
};

// What the app keeps of one account between runs, so that a restored sign-in shows the chats at
// once: the chat list, the newest page of recent chats, the user's own profile and the unsent
// drafts. One SQLite file in the profile; every value in it is sealed with AES-256-GCM under the
// profile's key, bound to the account and to its row, so a file of another account (or made
// under another key) does not open and is made anew. Nothing of a secret chat is ever put in.
//
// Reading runs on the calling (UI) thread and is quick; writing goes to a worker thread with a
// connection of its own, and a newer write of a row replaces one still waiting. Any value that
// cannot be read drops the whole cache, silently: it is rebuilt from the server.
class LocalCache {
  public:
    static constexpr qsizetype kPageSize = 50;     // newest messages kept per chat
    static constexpr qsizetype kPagedChats = 200;  // chats at the top of the list with pages kept
    static constexpr qsizetype kKeySize = 32;

    // Opens the cache file for `user` under `key`. A file that cannot be opened or read, or that
    // belongs to another account or key, is deleted and made anew. Null only when no file can be
    // made at all (or the key is not 32 bytes).
    static std::shared_ptr<LocalCache> open(const QString& path, const QString& user,
                                            const QByteArray& key);
    // Deletes a cache file and its journals.
    static void removeFiles(const QString& path);

    ~LocalCache();
    LocalCache(const LocalCache&) = delete;
    LocalCache& operator=(const LocalCache&) = delete;

    const QString& user() const { return user_; }
    const QString& path() const { return path_; }

    // --- Reading ------------------------------------------------------------------------------
    // Whether a chat list is kept (without reading it).
    bool hasChats();
    std::optional<CachedChats> chats();
    std::optional<MeInfo> me();
    std::optional<CachedPage> page(qint64 chatId);
    QHash<qint64, CachedDraft> drafts();

    // --- Writing (queued) ---------------------------------------------------------------------
    // Secret chats are left out; pages of chats that left the top of the list are dropped.
    void putChats(QList<Chat> chats, qint64 cursor);
    void putMe(MeInfo me);
    // Keeps the newest confirmed messages of a chat that is not secret.
    void putPage(const Chat& chat, QList<Message> messages, bool hasMore);
    // An empty draft forgets the chat's draft. The caller keeps secret chats' drafts to itself;
    // a chat known here as secret is refused all the same.
    void putDraft(qint64 chatId, CachedDraft draft);
    // Hands a list the caller no longer needs to the worker, so that a large one is freed there
    // rather than on the interface's thread.
    void retire(QList<Chat> chats);
    // Waits until every queued write is on disk.
    void flush();
    // Forgets the account here: stops writing and deletes the file (signing out).
    void discard();

    // Writes that took the worker, for the benchmarks: how many and the longest, in microseconds.
    struct WriteStats {
        qint64 writes = 0;
        qint64 longestUs = 0;
    };
    WriteStats writeStats() const;

  private:
    struct Write {
        std::optional<QByteArray> plain;      // none: delete the row
        std::function<QByteArray()> encode;   // made on the worker when set
        std::function<void(sqlite3*)> after;  // runs on the worker after the row is written
    };

    LocalCache(QString path, QString user, QByteArray key);
    bool openReader();
    void startWorker();
    void work();
    void queue(QString row, Write write);
    // The plain bytes of a row; none when absent. A row that does not open drops the cache.
    std::optional<QByteArray> readRow(const QString& row);
    void dropAll();
    QByteArray seal(primitives::AesGcm& aes, const QString& row, const QByteArray& plain) const;
    std::optional<QByteArray> unseal(primitives::AesGcm& aes, const QString& row,
                                     const QByteArray& blob) const;
    bool isSecret(qint64 chatId) const;

    QString path_;
    QString user_;
    QByteArray key_;
    sqlite3* reader_ = nullptr;
    std::unique_ptr<primitives::AesGcm> readerAes_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<QString, Write> pending_;
    std::vector<std::function<void()>> retired_;  // values to free on the worker
    bool busy_ = false;
    bool stopping_ = false;
    bool discarded_ = false;
    bool resetPending_ = false;
    QSet<qint64> secretIds_;
    WriteStats stats_;
    std::thread worker_;
};

}  // namespace tovio
