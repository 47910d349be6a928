/*
 * Checks that the on-disk chat cache gives back chats, the profile, message pages and drafts in a
 * later run, and that it drops and rebuilds its file when the file belongs to another account, was
 * made under another key, or was damaged. Each test reaches the cache through openCache on a path
 * in its own temporary directory. Letting a cache object go out of scope ends a run, and the next
 * openCache reads what that run left. Two raw SQLite helpers read and alter the file without the
 * cache, to check row names and to spoil stored values.
 */
#include "store/local_cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <functional>

#include "support/temp_dir.h"

namespace tovio {
namespace {

// Account name openCache uses unless told otherwise; reopening under another name makes the file
// read as another account's.
const QString kUser = QStringLiteral("asha");

// Gives a key of exactly LocalCache::kKeySize bytes, all one character, so 'k' and 'z' give two
// keys of valid length that differ.
QByteArray keyOf(char fill) {
    return QByteArray(LocalCache::kKeySize, fill);
}

// Timestamps on one fixed day in UTC that differ only by minute, so a round trip can be checked
// with exact equality; minute must stay in 0..59, which callers keep by taking id % 60.
QDateTime at(int minute) {
    return QDateTime(QDate(2026, 3, 1), QTime(10, minute), Qt::UTC);
}

// lastAt follows the id, e.g. chat 1 gets at(1), which the round-trip test checks.
Chat chatOf(qint64 id, ChatKind kind, const QString& title) {
    Chat c;
    c.id = id;
    c.kind = kind;
    c.title = title;
    c.lastAt = at(int(id % 60));
    return c;
}

// createdAt follows the id modulo 60, so id 75 gets minute 15.
Message messageOf(qint64 chatId, qint64 id, const QString& text) {
    Message m;
    m.id = id;
    m.chatId = chatId;
    m.sender = QStringLiteral("ravi");
    m.text = text;
    m.createdAt = at(int(id % 60));
    return m;
}

// The row names in the file, read without the cache.
QStringList rowNames(const QString& path) {
    // If open or prepare fails, stmt stays null, the loop never runs and the list comes back
    // empty.
    QStringList rows;
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT k FROM items", -1, &stmt, nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            rows.append(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
        }
        sqlite3_finalize(stmt);
    }
    // Called even after a failed open, since sqlite3_open can hand back a handle that still needs
    // closing.
    sqlite3_close(db);
    return rows;
}

// Returns false if the open or any statement fails; the spoil cases assert on it, so a bad
// statement fails the case instead of leaving the file untouched.
bool execSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

class LocalCacheTest : public ::testing::Test {
  protected:
    // Passing another user or key is how tests make the file look like one made under other
    // credentials.
    std::shared_ptr<LocalCache> openCache(const QString& user = kUser, char key = 'k') {
        return LocalCache::open(path, user, keyOf(key));
    }

    // A cache with a list of two chats, a profile, a page and a draft, closed again.
    void fill() {
        auto cache = openCache();
        // An ASSERT inside a void helper only leaves fill, so callers go on even if opening
        // failed.
        ASSERT_TRUE(cache);
        cache->putChats({chatOf(1, ChatKind::direct, "Ravi"), chatOf(2, ChatKind::group, "Team")},
                        41);
        MeInfo me;
        me.profile.username = kUser;
        me.termsAccepted = true;
        cache->putMe(me);
        // putPage takes the whole Chat record, not just its id, so the cache can see the chat's
        // kind.
        cache->putPage(chatOf(1, ChatKind::direct, "Ravi"), {messageOf(1, 7, "hello")}, false);
        cache->putDraft(2, CachedDraft{"unsent words", std::nullopt});
    }

    test::TempDir dir;
    QString path = dir.file("cache/chat_cache.db");
};

TEST_F(LocalCacheTest, WhatIsPutReadsBackInALaterRun) {
    {
        auto cache = openCache();
        ASSERT_TRUE(cache);
        EXPECT_FALSE(cache->hasChats());
        Chat pinned = chatOf(1, ChatKind::direct, "Ravi");
        pinned.pinned = true;
        pinned.unread = 3;
        pinned.other = QStringLiteral("ravi");
        pinned.readUpTo = 70;
        // The preview's time at(5) differs from the chat's lastAt at(1), so the checks below can
        // tell the two fields apart.
        pinned.last = Preview{70, "asha", MessageKind::image, "a picture", false, at(5), false};
        Chat group = chatOf(2, ChatKind::group, "Team");
        group.muted = true;
        group.archived = true;
        cache->putChats({pinned, group}, 99);

        MeInfo me;
        me.profile.username = kUser;
        me.profile.name = QStringLiteral("Asha K");
        me.termsAccepted = true;
        me.termsVersion = QStringLiteral("v3");
        cache->putMe(me);

        // More than a page, with a local copy still being sent at the end.
        QList<Message> messages;
        // Ids run 1..kPageSize+10; reading back keeps only the newest kPageSize, so the first kept
        // id is 11.
        for (qint64 id = 1; id <= LocalCache::kPageSize + 10; ++id) {
            messages.append(messageOf(1, id, QStringLiteral("m%1").arg(id)));
        }
        messages.last().reactions.append(Reaction{"👍", 2, true, {"asha", "ravi"}});
        messages.last().replyTo = Preview{3, "ravi", MessageKind::text, "m3", false, at(3), false};
        // A negative id marks a local copy; the page read back has exactly kPageSize messages
        // ending at id kPageSize+10, so this pending one is not among them.
        Message local = messageOf(1, -1, "on its way");
        local.pending = true;
        messages.append(local);
        // hasMore is passed as false, yet the page reads back with hasMore true, because more
        // messages were given than a page holds.
        cache->putPage(pinned, messages, false);

        Message answered = messageOf(1, 12, "what was asked");
        cache->putDraft(1, CachedDraft{"half a thought", answered});
        cache->putDraft(2, CachedDraft{"gone later", std::nullopt});
        // An empty draft removes chat 2's draft, so only chat 1's draft remains in the later run.
        cache->putDraft(2, CachedDraft{});  // emptied: forgotten
    }
    auto cache = openCache();
    ASSERT_TRUE(cache);
    EXPECT_TRUE(cache->hasChats());
    const auto chats = cache->chats();
    ASSERT_TRUE(chats);
    EXPECT_EQ(chats->cursor, 99);
    ASSERT_EQ(chats->chats.size(), 2);
    // Chats come back in the order they were put.
    const Chat& first = chats->chats[0];
    EXPECT_EQ(first.title, "Ravi");
    EXPECT_TRUE(first.pinned);
    EXPECT_EQ(first.unread, 3);
    EXPECT_EQ(first.other, "ravi");
    EXPECT_EQ(first.readUpTo, 70);
    ASSERT_TRUE(first.last);
    EXPECT_EQ(first.last->kind, MessageKind::image);
    EXPECT_EQ(first.last->createdAt, at(5));
    EXPECT_EQ(first.lastAt, at(1));
    EXPECT_EQ(chats->chats[1].kind, ChatKind::group);
    EXPECT_TRUE(chats->chats[1].muted && chats->chats[1].archived);

    const auto me = cache->me();
    ASSERT_TRUE(me);
    EXPECT_EQ(me->profile.name, "Asha K");
    EXPECT_TRUE(me->termsAccepted);
    EXPECT_EQ(me->termsVersion, "v3");

    // The newest page of confirmed messages; the older ones say there is more.
    const auto page = cache->page(1);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->hasMore);
    ASSERT_EQ(page->messages.size(), LocalCache::kPageSize);
    EXPECT_EQ(page->messages.first().id, 11);
    const Message& newest = page->messages.last();
    EXPECT_EQ(newest.id, LocalCache::kPageSize + 10);
    ASSERT_EQ(newest.reactions.size(), 1);
    EXPECT_EQ(newest.reactions[0].by, QStringList({"asha", "ravi"}));
    ASSERT_TRUE(newest.replyTo);
    EXPECT_EQ(newest.replyTo->text, "m3");
    // No page was put for chat 2, so there is none to read.
    EXPECT_FALSE(cache->page(2));

    const auto drafts = cache->drafts();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts.value(1).text, "half a thought");
    ASSERT_TRUE(drafts.value(1).replyTo);
    EXPECT_EQ(drafts.value(1).replyTo->text, "what was asked");
}

TEST_F(LocalCacheTest, AnotherAccountsCacheIsDroppedAndMadeAnew) {
    fill();
    {
        auto ravis = openCache(QStringLiteral("ravi"));
        ASSERT_TRUE(ravis);
        EXPECT_FALSE(ravis->hasChats());
        EXPECT_FALSE(ravis->chats());
        EXPECT_FALSE(ravis->me());
        EXPECT_TRUE(ravis->drafts().isEmpty());
    }
    // The file is ravi's now: asha starts empty too.
    auto ashas = openCache();
    ASSERT_TRUE(ashas);
    EXPECT_FALSE(ashas->chats());
}

TEST_F(LocalCacheTest, ASpoiledFileIsDroppedSilentlyAndRebuilt) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> spoil;
    };
    // Returns a spoiler that replaces the file's whole contents; its ASSERT only leaves the
    // lambda.
    const auto overwrite = [](const QByteArray& bytes) {
        return [bytes](const QString& path) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        };
    };
    const std::vector<Case> cases = {
        {"not a database", overwrite(QByteArray(4096, 'x'))},
        {"empty file", overwrite(QByteArray())},
        {"cut in half",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // Halving the size leaves the file cut off mid-way.
             file.resize(file.size() / 2);
         }},
        {"a sealed value changed",
         [](const QString& path) {
             // Keeps bytes 1 to 20 of the stored chats value, puts a zero byte at position 21 and
             // resumes at 22, so exactly one byte of the stored value changes.
             ASSERT_TRUE(execSql(path,
                                 "UPDATE items SET v = substr(v, 1, 20) || X'00' || "
                                 "substr(v, 22) WHERE k = 'chats'"));
         }},
        {"a value moved to another row",
         [](const QString& path) {
             // The copied value is intact but sits under another row's name, and the cache must
             // still refuse it.
             ASSERT_TRUE(execSql(path,
                                 "UPDATE items SET v = (SELECT v FROM items WHERE k = 'me') "
                                 "WHERE k = 'chats'"));
         }},
        {"rows without an account",
         [](const QString& path) {
             ASSERT_TRUE(execSql(path, "DELETE FROM items WHERE k = 'account'"));
         }},
        {"a database of another shape",
         [](const QString& path) {
             ASSERT_TRUE(execSql(path, "DROP TABLE items; CREATE TABLE items(a INTEGER)"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no file at all, not from the file the previous case rebuilt.
        LocalCache::removeFiles(path);
        fill();
        c.spoil(path);
        auto cache = openCache();
        // A spoiled file still yields an open cache, just an empty one.
        ASSERT_TRUE(cache);
        EXPECT_FALSE(cache->chats());
        // Built again from what comes next.
        cache->putChats({chatOf(5, ChatKind::direct, "Meera")}, 7);
        // The rebuilt file must take new writes and give them back.
        cache->flush();
        const auto chats = cache->chats();
        ASSERT_TRUE(chats);
        ASSERT_EQ(chats->chats.size(), 1);
        EXPECT_EQ(chats->chats[0].title, "Meera");
    }
}

TEST_F(LocalCacheTest, AFileMadeUnderAnotherKeyDoesNotOpen) {
    fill();
    auto cache = openCache(kUser, 'z');
    // Opening under another key still succeeds and only the contents are lost.
    ASSERT_TRUE(cache);
    EXPECT_FALSE(cache->chats());
    EXPECT_TRUE(cache->drafts().isEmpty());
}

TEST_F(LocalCacheTest, NothingOfASecretChatReachesTheDisk) {
    const Chat secret = chatOf(9, ChatKind::secret, "Hidden Title");
    const Chat plain = chatOf(1, ChatKind::direct, "Open Title");
    {
        auto cache = openCache();
        ASSERT_TRUE(cache);
        cache->putChats({secret, plain}, 3);
        cache->putPage(secret, {messageOf(9, 90, "secret words")}, false);
        cache->putPage(plain, {messageOf(1, 10, "plain words")}, false);
        // The cache knows chat 9 is secret even when asked without the record.
        cache->putDraft(9, CachedDraft{"secret draft", std::nullopt});
        cache->putDraft(1, CachedDraft{"plain draft", std::nullopt});
    }
    // Takes every file in the temporary directory, so any side files the cache writes are searched
    // too.
    const QByteArray bytes = test::allBytes(dir.path());
    ASSERT_FALSE(bytes.isEmpty());
    // Sealed at rest: no text shows in the files, of secret chats or others.
    for (const char* text : {"Hidden Title", "secret words", "secret draft", "Open Title",
                             "plain words", "plain draft"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(bytes.contains(text));
        EXPECT_FALSE(bytes.contains(QString::fromUtf8(text).toUtf8().toBase64()));
        const QString wide = QString::fromUtf8(text);
        EXPECT_FALSE(bytes.contains(
            QByteArray(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2)));
    }
    // And not even its id names a row.
    const QStringList rows = rowNames(path);
    EXPECT_TRUE(rows.contains("page:1"));
    EXPECT_TRUE(rows.contains("draft:1"));
    for (const QString& row : rows) {
        EXPECT_FALSE(row.endsWith(":9")) << row.toStdString();
    }
    // The reopened list keeps only the plain chat; the secret one was never stored.
    auto cache = openCache();
    ASSERT_TRUE(cache);
    const auto chats = cache->chats();
    ASSERT_TRUE(chats);
    ASSERT_EQ(chats->chats.size(), 1);
    EXPECT_EQ(chats->chats[0].id, 1);
}

TEST_F(LocalCacheTest, PagesOfChatsThatLeftTheListGo) {
    auto cache = openCache();
    ASSERT_TRUE(cache);
    const Chat one = chatOf(1, ChatKind::direct, "One");
    const Chat two = chatOf(2, ChatKind::direct, "Two");
    cache->putChats({one, two}, 1);
    cache->putPage(one, {messageOf(1, 10, "a")}, false);
    cache->putPage(two, {messageOf(2, 20, "b")}, false);
    // Flushing makes the puts go through before the list changes and before the pages are read.
    cache->flush();
    // The new list lacks chat 2, so its page is dropped with it.
    cache->putChats({one}, 2);
    cache->flush();
    EXPECT_TRUE(cache->page(1));
    EXPECT_FALSE(cache->page(2));
}

TEST_F(LocalCacheTest, DiscardingDeletesTheFileAndStopsWriting) {
    fill();
    auto cache = openCache();
    ASSERT_TRUE(cache);
    cache->discard();
    cache->putChats({chatOf(1, ChatKind::direct, "Ravi")}, 1);
    cache->flush();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(cache->chats());
    // Not only the main file is gone: the cache directory holds no files at all.
    EXPECT_TRUE(QDir(dir.file("cache")).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace tovio
