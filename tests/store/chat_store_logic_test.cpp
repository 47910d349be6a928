// The store's picture without a server: ordering, merging sync results and opening secret
// content. The store's server is an address where nothing listens, so any request it makes
// shows up as the connection error in `error`.
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QDateTime>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>

#include "api/api.h"
#include "api/chat_service.h"
#include "crypto/secret_keys.h"
#include "store/chat_store.h"
#include "store/chat_store_probe.h"
#include "support/async.h"

namespace tovio {
namespace {

// Builds a text message. Negative ids stand for local messages the store has not sent yet, as the
// sort key below treats them.
Message msg(qint64 id, qint64 chatId = 1, const QString& sender = QStringLiteral("ravi"),
            const QString& text = QStringLiteral("hi")) {
    Message m;
    m.id = id;
    m.chatId = chatId;
    m.sender = sender;
    m.kind = MessageKind::text;
    m.text = text;
    return m;
}

// Builds a direct chat. With no lastAtSecs the chat keeps no lastAt, and the sort puts such a chat
// last within its pinned or unpinned part.
Chat chatAt(qint64 id, std::optional<qint64> lastAtSecs, bool pinned = false, qint64 unread = 0) {
    Chat c;
    c.id = id;
    c.kind = ChatKind::direct;
    c.title = QStringLiteral("chat %1").arg(id);
    c.pinned = pinned;
    c.unread = unread;
    if (lastAtSecs) {
        c.lastAt = QDateTime::fromSecsSinceEpoch(*lastAtSecs, Qt::UTC);
    }
    return c;
}

QList<qint64> ids(const QList<Message>& items) {
    QList<qint64> out;
    for (const Message& m : items) {
        out.append(m.id);
    }
    return out;
}

QList<qint64> chatIds(const QList<Chat>& chats) {
    QList<qint64> out;
    for (const Chat& c : chats) {
        out.append(c.id);
    }
    return out;
}

class ChatStoreLogic : public ::testing::Test {
  protected:
    Api api{QStringLiteral("http://127.0.0.1:9")};
    ChatService service{api};
    int expiredCalls = 0;
    // No device-key loader is given as the fourth argument, so tests that need keys set them
    // through the probe.
    ChatStore store{service, QStringLiteral("asha"),
                    [this]() -> QCoro::Task<> {
                        ++expiredCalls;
                        co_return;
                    },
                    nullptr};
};

TEST_F(ChatStoreLogic, ChatsSortPinnedFirstThenNewestWithUndatedLast) {
    // A fixed epoch second, so the order never depends on the real clock.
    const qint64 today = 1'800'000'000;
    const qint64 lastYear = today - 365 * 86400;
    ChatStoreProbe::setChats(
        store, {chatAt(1, today - 60), chatAt(2, std::nullopt), chatAt(3, lastYear, true),
                chatAt(4, today), chatAt(5, std::nullopt, true), chatAt(6, today - 1, true)});
    // Pinned first: 6 (today-1), 3 (last year), 5 (undated). Then unpinned: 4 (today), 1
    // (today-60), 2 (undated).
    EXPECT_EQ(chatIds(store.chats()), (QList<qint64>{6, 3, 5, 4, 1, 2}));

    // Millisecond resolution: a chat 1 ms newer goes first.
    Chat a = chatAt(7, today);
    Chat b = chatAt(8, today);
    // lastAt is optional; b ends up 1 ms after a.
    b.lastAt = b.lastAt->addMSecs(1);
    ChatStoreProbe::setChats(store, {a, b});
    EXPECT_EQ(chatIds(store.chats()), (QList<qint64>{8, 7}));
}

TEST_F(ChatStoreLogic, TotalUnreadLeavesOutMutedAndArchived) {
    Chat archived = chatAt(1, 10, false, 5);
    archived.archived = true;
    Chat muted = chatAt(2, 20, false, 3);
    muted.muted = true;
    Chat normal = chatAt(3, 30, false, 2);
    Chat both = chatAt(4, 40, false, 7);
    both.muted = both.archived = true;
    ChatStoreProbe::setChats(store, {archived, muted, normal, both});
    // Only the normal chat's 2 counts. The archived 5, muted 3 and both-flagged 7 are left out.
    EXPECT_EQ(store.totalUnread(), 2);
}

// The order of a message list must be the one "append, then sort stably by id with local
// messages last" gives, whatever the list held before and however messages arrive.
TEST_F(ChatStoreLogic, UpsertKeepsTheOrderOfAppendThenStableSort) {
    // Maps local (negative) ids to 2^40, above any server id used here (at most 59). Local
    // messages therefore go last, and stable_sort keeps them in arrival order.
    const auto key = [](qint64 id) { return id < 0 ? qint64(1) << 40 : id; };
    // A fixed seed makes every run try the same 200 rounds, so a failure repeats.
    QRandomGenerator random(20261216);
    for (int round = 0; round < 200; ++round) {
        // A server page: usually ascending, sometimes not (the server's order is kept as is).
        QList<Message> page;
        // Pages have 0 to 11 ids drawn from 1 to 39. Duplicates are removed below.
        const int pageSize = random.bounded(0, 12);
        for (int i = 0; i < pageSize; ++i) {
            page.append(msg(random.bounded(1, 40)));
        }
        // Two pages in three are sorted. The rest keep their random order, and expected starts
        // from that order as is.
        if (random.bounded(3) != 0) {
            std::stable_sort(page.begin(), page.end(),
                             [](const Message& a, const Message& b) { return a.id < b.id; });
        }
        // Ids in a page are unique.
        QList<Message> unique;
        for (const Message& m : page) {
            if (std::none_of(unique.cbegin(), unique.cend(),
                             [&](const Message& u) { return u.id == m.id; })) {
                unique.append(m);
            }
        }
        // No more-to-load flag is passed here.
        ChatStoreProbe::setMessages(store, 1, unique);
        QList<Message> expected = unique;

        for (int step = 0; step < 25; ++step) {
            // One step in four upserts a local id from -1 to -5; the others upsert a server id
            // from 1 to 59.
            const qint64 id =
                random.bounded(4) == 0 ? -qint64(random.bounded(1, 6)) : random.bounded(1, 60);
            Message m = msg(id, 1, QStringLiteral("ravi"), QStringLiteral("v%1").arg(step));
            ChatStoreProbe::upsert(store, m);
            auto at = std::find_if(expected.begin(), expected.end(),
                                   [&](const Message& e) { return e.id == id; });
            // A known id is replaced where it stands, keeping its position even in an unsorted
            // page.
            if (at != expected.end()) {
                *at = m;
            } else {
                // A new id is appended and the whole list is stable-sorted, which can also reorder
                // a page that started unsorted.
                expected.append(m);
                std::stable_sort(
                    expected.begin(), expected.end(),
                    [&](const Message& a, const Message& b) { return key(a.id) < key(b.id); });
            }
            ASSERT_EQ(ids(*store.messages(1)), ids(expected)) << "round " << round;
            for (qsizetype i = 0; i < expected.size(); ++i) {
                // Each text is unique per step (v0, v1, …), so this catches a replacement that
                // landed in the wrong slot.
                ASSERT_EQ(store.messages(1)->at(i).text, expected[i].text);
            }
        }
    }
}

TEST_F(ChatStoreLogic, ApplyMergesChatsAndMessagesAndDropsLeftChats) {
    ChatStoreProbe::setChats(store, {chatAt(1, 100), chatAt(2, 200), chatAt(3, 300)});
    ChatStoreProbe::setMessages(store, 1, {msg(10, 1)}, true);
    ChatStoreProbe::setMessages(store, 2, {msg(20, 2)}, true);
    // Chat 2 is open, yet leaving it still removes it below.
    ChatStoreProbe::setOpen(store, 2);

    SyncResult r;
    r.cursor = 42;
    Chat renamed = chatAt(1, 400);
    renamed.title = QStringLiteral("renamed");
    r.chats = {renamed, chatAt(4, 50)};
    r.messages = {msg(11, 1), msg(10, 1, QStringLiteral("ravi"), QStringLiteral("edited")),
                  msg(30, 3), msg(21, 2)};
    // ravi has left chat 2, so apply drops it from the list.
    r.left = {2};
    r.typing = {{3, {QStringLiteral("ravi")}}};
    CallInfo call;
    call.id = 9;
    r.calls = {call};
    ChatStoreProbe::apply(store, r);

    EXPECT_EQ(store.cursor(), 42);
    // Ordered by lastAt: chat 1 (400), chat 3 (300), chat 4 (50). Chat 2 is gone.
    EXPECT_EQ(chatIds(store.chats()), (QList<qint64>{1, 3, 4}));
    EXPECT_EQ(store.chat(1)->title, QStringLiteral("renamed"));
    // Message 11 is added after 10, and 10 takes the edited text.
    EXPECT_EQ(ids(*store.messages(1)), (QList<qint64>{10, 11}));
    EXPECT_EQ(store.messages(1)->first().text, QStringLiteral("edited"));
    // A chat never opened keeps no messages; a chat left loses its list but not its flag.
    EXPECT_EQ(store.messages(3), nullptr);
    EXPECT_EQ(store.messages(2), nullptr);
    EXPECT_EQ(store.hasMore(2), true);
    EXPECT_EQ(store.typing().value(3), QStringList{QStringLiteral("ravi")});
    ASSERT_EQ(store.calls().size(), 1);

    // The next answer replaces typing and calls whole.
    SyncResult quiet;
    // quiet carries no typing and no calls, so applying it clears both.
    quiet.cursor = 43;
    ChatStoreProbe::apply(store, quiet);
    EXPECT_TRUE(store.typing().isEmpty());
    EXPECT_TRUE(store.calls().isEmpty());
}

TEST_F(ChatStoreLogic, LocalOnlyWorkMakesNoRequest) {
    // markRead over local messages only: the count goes, nothing is sent.
    ChatStoreProbe::setChats(store, {chatAt(1, 100, false, 4)});
    // The list holds only local message -1, so there is no server message to mark read. Any
    // request would fail here and set error.
    ChatStoreProbe::setMessages(store, 1, {msg(-1, 1, QStringLiteral("asha"))});
    int notified = 0;
    QObject::connect(&store, &ChatStore::changed, [&] { ++notified; });
    test::await(store.markRead(1));
    EXPECT_EQ(store.chat(1)->unread, 0);
    // One changed signal, for the unread count going from 4 to 0.
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(store.error().has_value());

    // loadOlder without a true has-more flag does nothing.
    ChatStoreProbe::setMessages(store, 2, {msg(5, 2)});
    ChatStoreProbe::setMessages(store, 3, {msg(6, 3)}, false);
    test::await(store.loadOlder(2));
    test::await(store.loadOlder(3));
    // Chat 2 has no flag set, chat 3's flag is false and chat 99 has no list at all. None of them
    // fires changed or sets error.
    test::await(store.loadOlder(99));
    EXPECT_FALSE(store.error().has_value());
    EXPECT_EQ(notified, 1);

    // A request that does go out fails here and says so.
    ChatStoreProbe::setMessages(store, 4, {msg(7, 4)});
    // Chat 4 holds server message 7, so markRead sends a request, and that request fails.
    test::await(store.markRead(4));
    EXPECT_EQ(store.error(), QString::fromUtf8(kNetworkErrorText));
}

TEST_F(ChatStoreLogic, FailedSendLeavesNoPendingMessage) {
    ChatStoreProbe::setChats(store, {chatAt(1, 100)});
    // Records the list size at each changed signal. -1 means chat 1 had no list yet.
    QList<int> sizesSeen;
    QObject::connect(&store, &ChatStore::changed, [&] {
        sizesSeen.append(store.messages(1) ? int(store.messages(1)->size()) : -1);
    });
    const auto failure = test::await(store.sendText(1, QStringLiteral("hello")));
    EXPECT_EQ(failure, QString::fromUtf8(kNetworkErrorText));
    ASSERT_NE(store.messages(1), nullptr);
    // On failure the pending message is taken out again.
    EXPECT_TRUE(store.messages(1)->isEmpty());
    // It showed at once with the pending mark.
    ASSERT_FALSE(sizesSeen.isEmpty());
    EXPECT_EQ(sizesSeen.first(), 1);
    EXPECT_EQ(store.nextLocalId(), -2);
}

TEST_F(ChatStoreLogic, OverlappingStartsLoadTheDeviceKeysOnce) {
    // Each load makes a new identity, as loads on a device's first use do.
    int loads = 0;
    // Builds keys from a 24-character seed of the digit n and 32 bytes of n, so each n gives a
    // different identity.
    const auto identity = [](int n) {
        return std::shared_ptr<SecretKeys>(
            SecretKeys::fromSeed(QString(24, QChar(u'0' + n)), QByteArray(32, char(n))));
    };
    ChatStore twice(service, QStringLiteral("asha"), nullptr,
                    [&loads, identity]() -> QCoro::Task<std::shared_ptr<SecretKeys>> {
                        const int n = ++loads;
                        // The pause keeps the first load in flight while the second start begins.
                        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
                        co_return identity(n);
                    });
    const auto startTwice = [&twice]() -> QCoro::Task<> {
        // Both starts exist before either is awaited, so they overlap.
        QCoro::Task<> shellStart = twice.start();
        QCoro::Task<> resumed = twice.start();  // back from the background meanwhile
        co_await std::move(shellStart);
        co_await std::move(resumed);
    };
    test::await(startTwice());
    twice.stop();
    // The second start waited for the first load instead of running its own.
    EXPECT_EQ(loads, 1);
    ASSERT_TRUE(twice.keys());
    // identity(1) is rebuilt here. The check relies on the same seed giving the same public key.
    EXPECT_EQ(twice.keys()->publicKey(), identity(1)->publicKey());
}

// Secret content: chat 7 between this device (A) and a peer device (B).
class ChatStoreSecrets : public ChatStoreLogic {
  protected:
    void SetUp() override {
        // Sets A's keys directly, since this store has no loader.
        ChatStoreProbe::setKeys(store, a);
        Chat secret = chatAt(7, 100);
        secret.kind = ChatKind::secret;
        // Chat 7 is an active secret chat holding A's and B's public keys.
        secret.secret = SecretInfo{QStringLiteral("active"), QStringLiteral("dev-a"),
                                   a->publicKey(), b->publicKey(), 0};
        Chat pending = secret;
        pending.id = 8;
        pending.secret->state = QStringLiteral("pending");
        // Chat 8 is the same chat but still pending; chat 9 is a plain direct chat.
        ChatStoreProbe::setChats(store, {secret, pending, chatAt(9, 50)});
    }
    // Sealed on B for A.
    QString fromPeer(const QString& text, std::optional<QString> name = std::nullopt,
                     qint64 chatId = 7) {
        // The chat id goes into the seal, so text sealed for chat 8 does not open in chat 7.
        return b->sealText(chatId, a->publicKey(), text, name);
    }

    std::shared_ptr<SecretKeys> a =
        SecretKeys::fromSeed(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa"), QByteArray(32, 'a'));
    std::shared_ptr<SecretKeys> b =
        SecretKeys::fromSeed(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb"), QByteArray(32, 'b'));
    // c is a third device. A cannot open what c seals, even when it is addressed to A's key.
    std::shared_ptr<SecretKeys> c =
        SecretKeys::fromSeed(QStringLiteral("cccccccccccccccccccccccc"), QByteArray(32, 'c'));
};

TEST_F(ChatStoreSecrets, MessagesOpenOrLockWithoutStoppingOthers) {
    Message text = msg(1, 7, QStringLiteral("ravi"), fromPeer(QStringLiteral("secret hello")));
    Message file = msg(2, 7, QStringLiteral("ravi"), fromPeer(QString(), QStringLiteral("a.pdf")));
    file.kind = MessageKind::document;
    Message foreign = msg(3, 7, QStringLiteral("ravi"),
                          c->sealText(7, a->publicKey(), QStringLiteral("not for A")));
    Message otherChat =
        msg(4, 7, QStringLiteral("ravi"), fromPeer(QStringLiteral("chat 8"), std::nullopt, 8));
    Message quoting = msg(5, 7, QStringLiteral("ravi"), fromPeer(QStringLiteral("answer")));
    quoting.replyTo = Preview{3, QStringLiteral("ravi"), MessageKind::text, foreign.text};
    Message system = msg(6, 7, QStringLiteral("ravi"), fromPeer(QStringLiteral("x")));
    system.kind = MessageKind::system;
    Message deleted = msg(7, 7, QStringLiteral("ravi"), fromPeer(QStringLiteral("gone")));
    deleted.deleted = true;
    Message plain = msg(8, 7, QStringLiteral("ravi"), QStringLiteral("not sealed"));

    // An empty list gives chat 7 a place for synced messages; without a list they are dropped.
    ChatStoreProbe::setMessages(store, 7, {});
    SyncResult r;
    r.cursor = 1;
    r.messages = {text, file, foreign, otherChat, quoting, system, deleted, plain};
    ChatStoreProbe::apply(store, r);

    const QList<Message>& got = *store.messages(7);
    // All eight are kept: a message that cannot be opened does not stop the others.
    ASSERT_EQ(got.size(), 8);
    EXPECT_EQ(got[0].text, QStringLiteral("secret hello"));
    EXPECT_FALSE(got[0].locked);
    EXPECT_EQ(got[1].text, QString());
    EXPECT_EQ(got[1].mediaName, QStringLiteral("a.pdf"));
    // Sealed by c, so it cannot be opened: it is locked and its text is cleared.
    EXPECT_TRUE(got[2].locked);
    EXPECT_EQ(got[2].text, QString());
    // Sealed for chat 8, so it is locked in chat 7.
    EXPECT_TRUE(got[3].locked);
    EXPECT_EQ(got[4].text, QStringLiteral("answer"));
    // The quoted message is c's, so its preview shows the lock.
    EXPECT_EQ(got[4].replyTo->text, QString::fromUtf8("🔒"));
    // System and deleted messages are left as received, without being opened.
    EXPECT_EQ(got[5].text, system.text);
    EXPECT_EQ(got[6].text, deleted.text);
    EXPECT_EQ(got[7].text, QStringLiteral("not sealed"));
    EXPECT_FALSE(got[7].locked);
}

TEST_F(ChatStoreSecrets, AMessageReplacedAfterAReactionOrEditOpensLikeASyncedOne) {
    Message quoted = msg(1, 7, QStringLiteral("ravi"), fromPeer(QStringLiteral("question")));
    Message answer = msg(2, 7, QStringLiteral("asha"), fromPeer(QStringLiteral("reply")));
    answer.replyTo = Preview{1, QStringLiteral("ravi"), MessageKind::text, quoted.text};
    SyncResult r;
    r.messages = {quoted, answer};
    ChatStoreProbe::setMessages(store, 7, {});
    ChatStoreProbe::apply(store, r);
    // After the sync the quote of message 1 shows its opened text.
    ASSERT_EQ(store.messages(7)->at(1).replyTo->text, QStringLiteral("question"));

    struct Case {
        const char* what;
        QString text;  // as the screen hands the record over
    };
    // The first case hands back already opened text. It must be taken neither for plain text put
    // in by the server nor for sealed text.
    const Case cases[] = {
        {"reaction: the screen keeps the opened text", QStringLiteral("reply")},
        {"edit: the record as the server answers", fromPeer(QStringLiteral("reply, edited"))},
    };
    for (const Case& k : cases) {
        Message record = answer;
        record.text = k.text;
        record.reactions = {Reaction{QString::fromUtf8("👍"), 1, true}};
        // The record carries the sealed quote from answer, which must come out opened.
        store.replaceMessage(record);
        const Message& shown = store.messages(7)->at(1);
        EXPECT_EQ(shown.replyTo->text, QStringLiteral("question")) << k.what;
        EXPECT_FALSE(SecretKeys::isCipher(shown.text)) << k.what;
        EXPECT_FALSE(shown.locked) << k.what;
        // unsealed stays false in both cases, unlike text the server put in.
        EXPECT_FALSE(shown.unsealed) << k.what;
    }
}

// A server can put plain text into a secret chat: it is shown, marked as not end-to-end
// encrypted, in the chat and in its preview; sealed, locked and system content is not marked.
TEST_F(ChatStoreSecrets, PlainContentInASecretChatIsMarked) {
    Message sealed = msg(1, 7, QStringLiteral("ravi"), fromPeer(QStringLiteral("sealed")));
    Message plain = msg(2, 7, QStringLiteral("ravi"), QStringLiteral("planted by the server"));
    Message locked = msg(3, 7, QStringLiteral("ravi"),
                         c->sealText(7, a->publicKey(), QStringLiteral("other device")));
    Message system = msg(4, 7, QStringLiteral("ravi"), QStringLiteral(R"({"event":"timer"})"));
    system.kind = MessageKind::system;
    Message plainFile = msg(5, 7, QStringLiteral("ravi"), QString());
    plainFile.kind = MessageKind::image;
    plainFile.mediaUrl = QStringLiteral("/media/5");
    SyncResult r;
    r.messages = {sealed, plain, locked, system, plainFile};
    ChatStoreProbe::setMessages(store, 7, {});
    ChatStoreProbe::apply(store, r);
    // Only the plain text and the plain image are marked. The sealed one opens, the locked one is
    // c's, and the system message is never marked.
    const QList<bool> marked{false, true, false, false, true};
    ASSERT_EQ(store.messages(7)->size(), marked.size());
    for (int i = 0; i < marked.size(); ++i) {
        EXPECT_EQ(store.messages(7)->at(i).unsealed, marked[i]) << i;
    }

    // Handing back the plain one after a reaction keeps its mark.
    Message reacted = store.messages(7)->at(1);
    reacted.reactions = {Reaction{QString::fromUtf8("👍"), 1, true}};
    store.replaceMessage(reacted);
    // The mark stays, so a reaction cannot make planted text look sealed.
    EXPECT_TRUE(store.messages(7)->at(1).unsealed);

    // A preview with plain text is marked; one sealed by the peer is opened and not marked.
    for (const auto& [text, unsealed] :
         {std::pair{QStringLiteral("planted"), true}, {fromPeer(QStringLiteral("hi")), false}}) {
        Chat chat = *store.chat(7);
        chat.last = Preview{9, QStringLiteral("ravi"), MessageKind::text, text};
        SyncResult withChat;
        withChat.chats = {chat};
        ChatStoreProbe::apply(store, withChat);
        EXPECT_EQ(store.chat(7)->last->unsealed, unsealed) << text.toStdString();
    }
}

TEST_F(ChatStoreSecrets, PreviewsShowTextNameOrLock) {
    struct Case {
        const char* name;
        QString sealed;
        QString shown;
    };
    const QList<Case> cases{
        {"text", fromPeer(QStringLiteral("see you")), QStringLiteral("see you")},
        {"file name when the text is empty", fromPeer(QString(), QStringLiteral("pic.jpg")),
         QStringLiteral("pic.jpg")},
        {"lock when it cannot be opened", c->sealText(7, a->publicKey(), QStringLiteral("x")),
         QString::fromUtf8("🔒")},
        {"plain text stays", QStringLiteral("hello"), QStringLiteral("hello")},
    };
    for (const Case& k : cases) {
        Chat chat = *store.chat(7);
        chat.last = Preview{1, QStringLiteral("ravi"), MessageKind::text, k.sealed};
        // _revealChat works on a copy of the chat and returns the preview as it is shown.
        EXPECT_EQ(store._revealChat(chat).last->text, k.shown) << k.name;
    }
    // Only secret chats are opened.
    Chat direct = *store.chat(9);
    direct.last = Preview{1, QStringLiteral("ravi"), MessageKind::text, cases[0].sealed};
    // Chat 9 is direct, so the sealed text is returned untouched.
    EXPECT_EQ(store._revealChat(direct).last->text, cases[0].sealed);
}

TEST_F(ChatStoreSecrets, SealingNeedsAnActiveSecretChat) {
    const QString sealed = store.sealFor(7, QStringLiteral("hi"), QStringLiteral("n.txt"));
    // What the store seals for chat 7 opens on B with A's public key, giving both the text and the
    // name.
    const auto opened = b->openText(7, a->publicKey(), sealed);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->text, QStringLiteral("hi"));
    EXPECT_EQ(opened->name, QStringLiteral("n.txt"));
    EXPECT_EQ(store.openFor(7, fromPeer(QStringLiteral("back"))), QStringLiteral("back"));
    // Chat 9 is not secret, so nothing is opened.
    EXPECT_EQ(store.openFor(9, fromPeer(QStringLiteral("back"))), std::nullopt);

    // A pending chat (8), a direct chat (9) and an unknown chat (404) all refuse sealing with
    // status 409.
    for (qint64 chatId : {qint64(8), qint64(9), qint64(404)}) {
        try {
            store.sealFor(chatId, QStringLiteral("hi"));
            ADD_FAILURE() << "sealed for chat " << chatId;
        } catch (const ApiException& e) {
            EXPECT_EQ(e.status, 409);
        }
    }
    // A send into the pending chat fails with that text before anything reaches the server.
    const auto failure = test::await(store.sendText(8, QStringLiteral("too early")));
    EXPECT_EQ(failure, QStringLiteral("The secret chat starts once both of you have accepted it."));
    // The list of chat 8 exists but holds nothing; no pending message stays.
    EXPECT_TRUE(store.messages(8)->isEmpty());
}

TEST_F(ChatStoreSecrets, SecretFilesComeFromTheCacheAndItHoldsThirty) {
    // Fills the cache to its capacity.
    for (int i = 0; i < ChatStore::kSecretFileCacheSize; ++i) {
        ChatStoreProbe::cacheSecretFile(store, QStringLiteral("/media/%1").arg(i),
                                        QByteArray::number(i));
    }
    Message m = msg(1, 7);
    m.mediaUrl = QStringLiteral("/media/4");
    // Read straight from the cache; with no server listening, a network fetch would throw.
    EXPECT_EQ(test::await(store.secretFile(m)), QByteArray("4"));
    // A file not cached needs the server, which is not there: the failure reaches the caller
    // and the cache is unchanged.
    m.mediaUrl = QStringLiteral("/media/new");
    EXPECT_ANY_THROW(test::await(store.secretFile(m)));
    // A failed fetch adds nothing, so the count stays at the capacity.
    EXPECT_EQ(ChatStoreProbe::secretFileUrls(store).size(), ChatStore::kSecretFileCacheSize);
}

TEST_F(ChatStoreSecrets, PutChatKeepsAnOpenedPreview) {
    Chat shown = *store.chat(7);
    shown.last = Preview{1, QStringLiteral("ravi"), MessageKind::text, QStringLiteral("hi")};
    ChatStoreProbe::setChats(store, {shown});
    Chat fromServer = shown;
    fromServer.title = QStringLiteral("new title");
    fromServer.last->text = fromPeer(QStringLiteral("hi"));
    // The server's copy brings a new title and the same preview still sealed.
    ChatStoreProbe::putChat(store, fromServer);
    EXPECT_EQ(store.chat(7)->title, QStringLiteral("new title"));
    // The title is taken, but the preview keeps its opened text instead of the cipher.
    EXPECT_EQ(store.chat(7)->last->text, QStringLiteral("hi"));

    // A chat new to the list gets its preview opened.
    Chat fresh = fromServer;
    fresh.id = 70;
    // Sealed for chat 70, so it opens in the chat of that id.
    fresh.last->text = b->sealText(70, a->publicKey(), QStringLiteral("new"));
    ChatStoreProbe::putChat(store, fresh);
    EXPECT_EQ(store.chat(70)->last->text, QStringLiteral("new"));
}

}  // namespace
}  // namespace tovio
