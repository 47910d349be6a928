// Chat stores of several users and devices against the real reference server.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <functional>
#include <memory>

#include "api/api.h"
#include "api/chat_service.h"
#include "crypto/secret_keys.h"
#include "platform/data_protection.h"
#include "platform/prefs.h"
#include "store/chat_store.h"
#include "store/session.h"
#include "support/async.h"
#include "support/plain_protection.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace tovio {
namespace {

using test::PlainProtection;

// Runs the event loop until the condition holds (true) or the time is up (false).
bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// One signed-in installation: its own preferences (so its own device keys) and its own store.
class Device {
  public:
    Device(const test::ServerProcess& server, const QString& user, const QString& password)
        : api(server.origin()),
          service(api),
          prefs(Prefs::fileFor(dir.path())),
          session(api, prefs, protection) {
        const LoginResult result = test::await(session.login(user, password));
        EXPECT_TRUE(result.ok) << result.error.value_or(QString()).toStdString();
        store = std::make_unique<ChatStore>(
            service, user,
            [this]() -> QCoro::Task<> {
                ++expiredCalls;
                session.expired();
                co_return;
            },
            [this]() -> QCoro::Task<std::shared_ptr<SecretKeys>> {
                co_return co_await SecretKeys::load(prefs, protection);
            });
    }

    // Keys, chat list; the timer is stopped unless the test wants it.
    void start(bool keepTimer = false) {
        test::await(store->start());
        ASSERT_TRUE(store->loaded()) << store->error().value_or(QString()).toStdString();
        if (!keepTimer) {
            store->stop();
        }
    }
    // One sync pass of our own (a pass already in flight, such as the one a send starts, would
    // make it a no-op).
    void sync() {
        EXPECT_TRUE(waitUntil([this] { return !store->syncing(); }));
        test::await(store->syncNow());
    }

    const Message* find(qint64 chatId, const QString& text) const {
        if (const auto* list = store->messages(chatId)) {
            for (const Message& m : *list) {
                if (m.text == text) {
                    return &m;
                }
            }
        }
        return nullptr;
    }

    test::TempDir dir;
    PlainProtection protection;
    Api api;
    ChatService service;
    Prefs prefs;
    Session session;
    std::unique_ptr<ChatStore> store;
    int expiredCalls = 0;
};

class ChatStoreServer : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.ok()) << server.error().toStdString(); }

    std::unique_ptr<Device> device(const QString& user) {
        return std::make_unique<Device>(server, user, server.demoPassword());
    }

    // Every device keeps a few idle connections open, and each holds a request thread of the
    // server while it lasts; enough threads keep three devices from waiting on each other.
    test::ServerProcess server{{QStringLiteral("--threads"), QStringLiteral("32")}};
};

TEST_F(ChatStoreServer, TwoUsersChatAndTicksGoFromSentToRead) {
    auto asha = device(QStringLiteral("asha"));
    auto ravi = device(QStringLiteral("ravi"));
    asha->start();
    ravi->start(true);  // ravi's store polls on its own
    const qint64 chatId = test::await(asha->service.direct(QStringLiteral("ravi"))).id;

    test::await(asha->store->open(chatId));
    ASSERT_FALSE(asha->store->error());
    const auto failure = test::await(asha->store->sendText(chatId, QStringLiteral("hello ravi")));
    ASSERT_FALSE(failure) << failure->toStdString();
    const Message* sent = asha->find(chatId, QStringLiteral("hello ravi"));
    ASSERT_NE(sent, nullptr);
    const qint64 sentId = sent->id;
    EXPECT_GT(sentId, 0);
    EXPECT_FALSE(sent->pending);
    EXPECT_EQ(asha->store->tickOf(*sent), Tick::sent);

    // Ravi's timer brings it into his chat list; he never opened the chat, so no list is kept.
    ASSERT_TRUE(waitUntil([&] {
        const Chat* c = ravi->store->chat(chatId);
        return c && c->last && c->last->text == QStringLiteral("hello ravi");
    }));
    EXPECT_GT(ravi->store->chat(chatId)->unread, 0);
    EXPECT_GT(ravi->store->totalUnread(), 0);
    EXPECT_EQ(ravi->store->messages(chatId), nullptr);

    asha->sync();
    EXPECT_EQ(asha->store->tickOf(*asha->find(chatId, QStringLiteral("hello ravi"))),
              Tick::delivered);

    // Opening loads the page and marks it read.
    test::await(ravi->store->open(chatId));
    ASSERT_NE(ravi->find(chatId, QStringLiteral("hello ravi")), nullptr);
    EXPECT_EQ(ravi->store->chat(chatId)->unread, 0);
    ASSERT_TRUE(waitUntil([&] {
        asha->sync();
        return asha->store->tickOf(*asha->find(chatId, QStringLiteral("hello ravi"))) == Tick::read;
    }));

    // A reply arrives in asha's open chat by sync, quoting her message, and is marked read
    // without her doing anything.
    const Message original = *ravi->find(chatId, QStringLiteral("hello ravi"));
    ASSERT_FALSE(test::await(ravi->store->sendText(chatId, QStringLiteral("hi asha"), original)));
    ASSERT_TRUE(waitUntil([&] {
        asha->sync();
        return asha->find(chatId, QStringLiteral("hi asha")) != nullptr;
    }));
    const Message* reply = asha->find(chatId, QStringLiteral("hi asha"));
    ASSERT_TRUE(reply->replyTo.has_value());
    EXPECT_EQ(reply->replyTo->id, sentId);
    const qint64 replyId = reply->id;
    ASSERT_TRUE(waitUntil([&] {
        const Message* m = ravi->find(chatId, QStringLiteral("hi asha"));
        return m && m->id == replyId && ravi->store->tickOf(*m) == Tick::read;
    }));

    // Every message once, in id order.
    const QList<Message>& list = *asha->store->messages(chatId);
    for (qsizetype i = 1; i < list.size(); ++i) {
        EXPECT_LT(list[i - 1].id, list[i].id);
    }
}

TEST_F(ChatStoreServer, FailedSendReturnsTheServersTextAndLeavesNothing) {
    auto asha = device(QStringLiteral("asha"));
    auto ravi = device(QStringLiteral("ravi"));
    asha->start();
    ravi->start();
    // A group asha is not in.
    const qint64 foreign =
        test::await(ravi->service.newGroup(QStringLiteral("no asha"), {QStringLiteral("ravi")})).id;
    QString expected;
    try {
        test::await(asha->service.sendText(foreign, QStringLiteral("x")));
    } catch (const ApiException& e) {
        expected = e.message;
    }
    ASSERT_FALSE(expected.isEmpty());

    const auto failure = test::await(asha->store->sendText(foreign, QStringLiteral("let me in")));
    EXPECT_EQ(failure, expected);
    EXPECT_EQ(asha->store->error(), expected);
    ASSERT_NE(asha->store->messages(foreign), nullptr);
    EXPECT_TRUE(asha->store->messages(foreign)->isEmpty());

    // A file send that fails the same way.
    const auto fileFailure = test::await(asha->store->sendFile(
        foreign, UploadFile{QStringLiteral("a.txt"), std::nullopt, QByteArray("abc")}, QString()));
    EXPECT_EQ(fileFailure, expected);
    EXPECT_TRUE(asha->store->messages(foreign)->isEmpty());
}

TEST_F(ChatStoreServer, LeavingAGroupRemovesTheOpenChat) {
    auto asha = device(QStringLiteral("asha"));
    auto ravi = device(QStringLiteral("ravi"));
    asha->start();
    ravi->start();
    const qint64 group =
        test::await(asha->service.newGroup(QStringLiteral("trip"), {QStringLiteral("ravi")})).id;
    ASSERT_FALSE(test::await(asha->store->sendText(group, QStringLiteral("welcome"))));
    ravi->sync();
    ASSERT_NE(ravi->store->chat(group), nullptr);
    test::await(ravi->store->open(group));
    ASSERT_NE(ravi->store->messages(group), nullptr);

    test::await(asha->service.member(group, QStringLiteral("ravi"), QStringLiteral("remove")));
    ravi->sync();
    EXPECT_EQ(ravi->store->chat(group), nullptr);
    EXPECT_EQ(ravi->store->messages(group), nullptr);
    EXPECT_FALSE(ravi->store->error());
}

TEST_F(ChatStoreServer, ExpiredSessionStopsPollingAndEndsTheSession) {
    auto asha = device(QStringLiteral("asha"));
    asha->start(true);
    ASSERT_TRUE(asha->store->running());

    // The session is revoked elsewhere (another client signs the same token out).
    Api other(server.origin());
    other.token = asha->api.token;
    test::await(other.postJson(QStringLiteral("/api/v1/auth/logout"), OrderedJson{}));

    ASSERT_TRUE(waitUntil([&] { return asha->expiredCalls > 0; }));
    EXPECT_FALSE(asha->store->running());
    EXPECT_FALSE(asha->session.username.has_value());
    ASSERT_TRUE(asha->store->error().has_value());
    EXPECT_FALSE(asha->store->error()->isEmpty());
    // Nothing polls any more.
    const int calls = asha->expiredCalls;
    waitUntil([] { return false; }, 3500);
    EXPECT_EQ(asha->expiredCalls, calls);
}

// True when any file of the folder holds the bytes.
bool anyFileHolds(const QString& dir, const QByteArray& needle) {
    return test::allBytes(dir).contains(needle);
}

TEST_F(ChatStoreServer, SecretChatBetweenTwoDevices) {
    auto asha = device(QStringLiteral("asha"));
    auto ravi = device(QStringLiteral("ravi"));
    auto raviLaptop = device(QStringLiteral("ravi"));  // the same user on another device
    asha->start();
    ravi->start();
    raviLaptop->start();
    ASSERT_TRUE(asha->store->keyRegistered());
    ASSERT_EQ(asha->api.deviceId, asha->store->keys()->deviceId());

    const qint64 id = test::await(asha->store->startSecret(QStringLiteral("ravi")));
    ASSERT_NE(asha->store->chat(id), nullptr);
    EXPECT_FALSE(asha->store->chat(id)->secret->active());
    EXPECT_EQ(test::await(asha->store->sendText(id, QStringLiteral("too soon"))),
              QStringLiteral("The secret chat starts once both of you have accepted it."));

    ravi->sync();
    ASSERT_NE(ravi->store->chat(id), nullptr);
    EXPECT_TRUE(ravi->store->chat(id)->secret->myDevice.isEmpty());
    test::await(ravi->store->acceptSecret(id));
    ASSERT_TRUE(ravi->store->chat(id)->secret->active());
    EXPECT_EQ(ravi->store->openChatId(), id);
    asha->sync();
    ASSERT_TRUE(asha->store->chat(id)->secret->active());
    EXPECT_EQ(asha->store->chat(id)->secret->peerKey, ravi->store->keys()->publicKey());
    test::await(asha->store->open(id));

    // Texts both ways, a reply, and files both ways.
    const QString fromAsha = QStringLiteral("meet at the old fort");
    ASSERT_FALSE(test::await(asha->store->sendText(id, fromAsha)));
    ASSERT_NE(asha->find(id, fromAsha), nullptr);
    ravi->sync();
    const Message* got = ravi->find(id, fromAsha);
    ASSERT_NE(got, nullptr);
    const Message quoted = *got;
    const QString fromRavi = QStringLiteral("bring the map");
    ASSERT_FALSE(test::await(ravi->store->sendText(id, fromRavi, quoted)));
    asha->sync();
    const Message* reply = asha->find(id, fromRavi);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->replyTo->text, fromAsha);

    const QByteArray ashaFile("ASHA-SECRET-FILE-CONTENT");
    ASSERT_FALSE(test::await(asha->store->sendFile(
        id, UploadFile{QStringLiteral("route-plan.txt"), std::nullopt, ashaFile}, QString())));
    const QString raviPath = ravi->dir.file(QStringLiteral("photo-of-map.jpg"));
    const QByteArray raviFile("RAVI-SECRET-FILE-CONTENT");
    {
        QFile f(raviPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(raviFile);
    }
    ASSERT_FALSE(test::await(ravi->store->sendFile(
        id, UploadFile{QStringLiteral("photo-of-map.jpg"), raviPath, std::nullopt},
        QStringLiteral("image"))));
    ravi->sync();
    asha->sync();
    const auto fileNamed = [](Device& d, qint64 chat, const QString& name) -> const Message* {
        for (const Message& m : *d.store->messages(chat)) {
            if (m.mediaName == name) {
                return &m;
            }
        }
        return nullptr;
    };
    const Message* ashasFile = fileNamed(*ravi, id, QStringLiteral("route-plan.txt"));
    ASSERT_NE(ashasFile, nullptr);
    EXPECT_EQ(ashasFile->kind, MessageKind::document);
    EXPECT_EQ(test::await(ravi->store->secretFile(*ashasFile)), ashaFile);
    const Message* ravisFile = fileNamed(*asha, id, QStringLiteral("photo-of-map.jpg"));
    ASSERT_NE(ravisFile, nullptr);
    EXPECT_EQ(ravisFile->kind, MessageKind::image);
    EXPECT_EQ(test::await(asha->store->secretFile(*ravisFile)), raviFile);

    // The server keeps only sealed content: no stored byte holds a text, a name or a file.
    server.stop();  // so the database is written out
    for (const QByteArray& plain : {fromAsha.toUtf8(), fromRavi.toUtf8(), ashaFile, raviFile,
                                    QByteArray("route-plan"), QByteArray("photo-of-map")}) {
        EXPECT_FALSE(anyFileHolds(server.dataDir(), plain)) << plain.toStdString();
    }
    EXPECT_TRUE(anyFileHolds(server.dataDir(), QByteArray("e2e1:")));
}

TEST_F(ChatStoreServer, ThirdDeviceSeesLockedMessagesAndTheChatEnds) {
    auto asha = device(QStringLiteral("asha"));
    auto ravi = device(QStringLiteral("ravi"));
    auto raviLaptop = device(QStringLiteral("ravi"));
    asha->start();
    ravi->start();
    raviLaptop->start();
    const qint64 id = test::await(asha->store->startSecret(QStringLiteral("ravi")));
    ravi->sync();
    test::await(ravi->store->acceptSecret(id));
    asha->sync();
    test::await(asha->store->open(id));
    ASSERT_FALSE(test::await(asha->store->sendText(id, QStringLiteral("only for ravi's phone"))));
    ravi->sync();
    const Message quoted = *ravi->find(id, QStringLiteral("only for ravi's phone"));
    ASSERT_FALSE(test::await(ravi->store->sendText(id, QStringLiteral("got it"), quoted)));

    // The laptop holds other keys: nothing opens, and nothing stops the rest from loading.
    raviLaptop->sync();
    ASSERT_NE(raviLaptop->store->chat(id), nullptr);
    EXPECT_EQ(raviLaptop->store->chat(id)->last->text, QString::fromUtf8("🔒"));
    test::await(raviLaptop->store->open(id));
    ASSERT_FALSE(raviLaptop->store->error());
    const QList<Message>& seen = *raviLaptop->store->messages(id);
    int locked = 0;
    for (const Message& m : seen) {
        if (m.isSystem()) {
            continue;
        }
        ++locked;
        EXPECT_TRUE(m.locked);
        EXPECT_TRUE(m.text.isEmpty());
        if (m.replyTo) {
            EXPECT_EQ(m.replyTo->text, QString::fromUtf8("🔒"));
        }
    }
    EXPECT_EQ(locked, 2);

    // Disappearing messages: new messages get an end time.
    test::await(asha->store->secretTimer(id, 30));
    EXPECT_EQ(asha->store->chat(id)->secret->ttl, 30);
    ASSERT_FALSE(test::await(asha->store->sendText(id, QStringLiteral("vanishing"))));
    const Message* vanishing = asha->find(id, QStringLiteral("vanishing"));
    ASSERT_NE(vanishing, nullptr);
    ASSERT_TRUE(vanishing->expiresAt.has_value());
    EXPECT_GT(*vanishing->expiresAt, QDateTime::currentDateTimeUtc());

    // The end: gone for both, the other side with its next sync.
    test::await(ravi->store->endSecret(id));
    EXPECT_EQ(ravi->store->chat(id), nullptr);
    EXPECT_EQ(ravi->store->messages(id), nullptr);
    asha->sync();
    EXPECT_EQ(asha->store->chat(id), nullptr);
    EXPECT_EQ(asha->store->messages(id), nullptr);
    EXPECT_EQ(test::await(asha->store->sendText(id, QStringLiteral("still there?"))),
              QStringLiteral("Chat not found."));
}

}  // namespace
}  // namespace tovio
