// The chat store's hot paths, each next to the work it is measured against in the same run:
//  - applying a sync of 1,000 new messages to a chat of 10,000 vs parsing that answer's JSON;
//  - opening a 500-message page of a secret chat vs the raw AES-256-GCM opens of its items;
//  - an idle sync pass (answer parsed, applied, listeners told) on a loaded store;
//  - the idle pass with 1,000 chats, which must leave the listeners alone.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "api/api.h"
#include "api/chat_service.h"
#include "api/models.h"
#include "crypto/secret_keys.h"
#include "store/chat_store.h"
#include "store/chat_store_probe.h"

namespace tovio {
namespace {

constexpr qint64 kChat = 1;
constexpr int kLoaded = 10000;
constexpr int kIncoming = 1000;
constexpr int kPage = 500;

QJsonObject messageJson(qint64 id, qint64 chatId, const QString& text) {
    return QJsonObject{{"id", id},
                       {"cid", chatId},
                       {"sender", id % 2 ? "ravi" : "asha"},
                       {"kind", "text"},
                       {"text", text},
                       {"media_url", ""},
                       {"media_name", ""},
                       {"media_size", 0},
                       {"duration", 0},
                       {"reply_to", QJsonValue::Null},
                       {"forwarded", false},
                       {"deleted", false},
                       {"edited", false},
                       {"starred", false},
                       {"created_at", "2026-12-16T10:15:30Z"},
                       {"reactions", QJsonArray{}},
                       {"rev", 1},
                       {"expires_at", QJsonValue::Null}};
}

Chat directChat(qint64 id) {
    Chat c;
    c.id = id;
    c.kind = ChatKind::direct;
    c.title = QStringLiteral("chat %1").arg(id);
    c.lastAt = QDateTime::fromSecsSinceEpoch(1'800'000'000 - id * 60, Qt::UTC);
    return c;
}

// A store whose server nobody calls in these measurements.
struct Fixture {
    Api api{QStringLiteral("http://127.0.0.1:9")};
    ChatService service{api};
    ChatStore store{service, QStringLiteral("asha"), nullptr, nullptr};
};

QByteArray syncAnswer() {
    QJsonArray messages;
    for (int i = 0; i < kIncoming; ++i) {
        messages.append(messageJson(kLoaded + 1 + i, kChat,
                                    QStringLiteral("message number %1 with some words").arg(i)));
    }
    return QJsonDocument(QJsonObject{{"cursor", 99999},
                                     {"chats", QJsonArray{}},
                                     {"messages", messages},
                                     {"left", QJsonArray{}},
                                     {"typing", QJsonObject{}},
                                     {"calls", QJsonArray{}}})
        .toJson(QJsonDocument::Compact);
}

QList<Message> loadedMessages() {
    QList<Message> list;
    list.reserve(kLoaded);
    for (int i = 1; i <= kLoaded; ++i) {
        list.append(Message::fromJson(messageJson(i, kChat, QStringLiteral("old %1").arg(i))));
    }
    return list;
}

void BM_ParseSyncAnswerJson(benchmark::State& state) {
    const QByteArray body = syncAnswer();
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(body);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_ParseSyncAnswerJson)->Unit(benchmark::kMicrosecond);

void BM_ApplySync1000To10000(benchmark::State& state) {
    Fixture f;
    ChatStoreProbe::setChats(f.store, {directChat(kChat)});
    const QList<Message> base = loadedMessages();
    const SyncResult result = SyncResult::fromJson(QJsonDocument::fromJson(syncAnswer()).object());
    for (auto _ : state) {
        state.PauseTiming();
        QList<Message> loaded = base;
        loaded.detach();
        ChatStoreProbe::setMessages(f.store, kChat, std::move(loaded));
        SyncResult copy = result;
        copy.messages.detach();
        state.ResumeTiming();
        ChatStoreProbe::apply(f.store, std::move(copy));
    }
    if (f.store.messages(kChat)->size() != kLoaded + kIncoming) {
        state.SkipWithError("messages were lost");
    }
}
BENCHMARK(BM_ApplySync1000To10000)->Unit(benchmark::kMicrosecond);

struct SecretPage {
    std::shared_ptr<SecretKeys> mine =
        SecretKeys::fromSeed(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa"), QByteArray(32, 'a'));
    std::unique_ptr<SecretKeys> peer =
        SecretKeys::fromSeed(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb"), QByteArray(32, 'b'));
    QList<Message> page;

    SecretPage() {
        for (int i = 1; i <= kPage; ++i) {
            const QString text =
                QStringLiteral("a secret message of ordinary length, number %1").arg(i);
            page.append(
                Message::fromJson(messageJson(i, 7, peer->sealText(7, mine->publicKey(), text))));
        }
    }
    Chat chat() const {
        Chat c = directChat(7);
        c.kind = ChatKind::secret;
        c.secret = SecretInfo{QStringLiteral("active"), QString(), mine->publicKey(),
                              peer->publicKey(), 0};
        return c;
    }
};

void BM_OpenSecretPage500(benchmark::State& state) {
    Fixture f;
    SecretPage data;
    ChatStoreProbe::setKeys(f.store, data.mine);
    ChatStoreProbe::setChats(f.store, {data.chat()});
    data.mine->_key(7, data.peer->publicKey());  // the key is derived once per run
    // Fresh copies of the page as the server sends it, made outside the timed region in
    // batches (pausing the clock for every page would cost more than what is measured).
    constexpr int kBatch = 32;
    QList<QList<Message>> pages;
    int next = kBatch;
    for (auto _ : state) {
        if (next == kBatch) {
            state.PauseTiming();
            pages.clear();
            for (int i = 0; i < kBatch; ++i) {
                QList<Message> page = data.page;
                page.detach();
                pages.append(std::move(page));
            }
            next = 0;
            state.ResumeTiming();
        }
        QList<Message>& page = pages[next++];
        ChatStoreProbe::revealPage(f.store, page);
        benchmark::DoNotOptimize(page);
        if (page.last().locked) {
            state.SkipWithError("did not open");
        }
    }
}
BENCHMARK(BM_OpenSecretPage500)->Unit(benchmark::kMicrosecond);

// The share of the page that is the keys' own opening of the sealed texts.
void BM_OpenTextOnly500(benchmark::State& state) {
    SecretPage data;
    const QString peer = data.peer->publicKey();
    for (auto _ : state) {
        for (const Message& m : data.page) {
            auto opened = data.mine->openText(7, peer, m.text);
            benchmark::DoNotOptimize(opened);
        }
    }
}
BENCHMARK(BM_OpenTextOnly500)->Unit(benchmark::kMicrosecond);

void BM_RawAesGcmOpens500(benchmark::State& state) {
    SecretPage data;
    const QByteArray key = data.mine->_key(7, data.peer->publicKey());
    const QByteArray aad = SecretKeys::_aad(7);
    QList<QByteArray> sealed;
    for (const Message& m : data.page) {
        sealed.append(QByteArray::fromBase64(m.text.mid(5).toLatin1()));
    }
    // The key schedule is set up once; every item then only sets its nonce.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()), nullptr);
    QByteArray plain;
    for (auto _ : state) {
        for (const QByteArray& item : sealed) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(item.constData());
            const int length = int(item.size()) - 28;
            plain.resize(length);
            int n = 0;
            EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, bytes);
            EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(aad.data()),
                              int(aad.size()));
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n, bytes + 12,
                              length);
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16,
                                const_cast<unsigned char*>(bytes + 12 + length));
            if (EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &n) !=
                1) {
                state.SkipWithError("did not open");
            }
            benchmark::DoNotOptimize(plain);
        }
    }
    EVP_CIPHER_CTX_free(ctx);
}
BENCHMARK(BM_RawAesGcmOpens500)->Unit(benchmark::kMicrosecond);

// The answer of a sync pass that brings nothing.
constexpr char kIdleAnswer[] =
    R"({"cursor":4711,"chats":[],"messages":[],"left":[],"typing":{},"calls":[]})";

// Chat kChat open in `store` with 500 messages.
void openChatOf500(ChatStore& store) {
    QList<Message> open;
    for (int i = 1; i <= 500; ++i) {
        open.append(Message::fromJson(messageJson(i, kChat, QStringLiteral("m %1").arg(i))));
    }
    ChatStoreProbe::setMessages(store, kChat, open, true);
    ChatStoreProbe::setOpen(store, kChat);
}

// What a sync pass costs the client when nothing changed: the answer's JSON read, turned into
// a result, applied to a store with 50 chats and an open chat of 500 messages, listeners told.
void BM_IdleSyncPass(benchmark::State& state) {
    Fixture f;
    QList<Chat> chats;
    for (int i = 1; i <= 50; ++i) {
        chats.append(directChat(i));
    }
    ChatStoreProbe::setChats(f.store, chats);
    openChatOf500(f.store);
    int told = 0;
    QObject::connect(&f.store, &ChatStore::changed, [&] { ++told; });
    const QByteArray body(kIdleAnswer);
    for (auto _ : state) {
        const QJsonObject answer = QJsonDocument::fromJson(body).object();
        ChatStoreProbe::apply(f.store, SyncResult::fromJson(answer));
        emit f.store.changed();
    }
    benchmark::DoNotOptimize(told);
}
BENCHMARK(BM_IdleSyncPass)->Unit(benchmark::kMicrosecond);

// An idle pass as the signed-in app runs it every three seconds with 1,000 chats: the answer's
// bytes read as JSON, taken by the store (an open chat of 500 messages), and no one told.
void BM_IdleSyncPass1000Chats(benchmark::State& state) {
    Fixture f;
    QList<Chat> chats;
    for (int i = 1; i <= 1000; ++i) {
        Chat c = directChat(i);
        c.pinned = i % 100 == 0;
        c.unread = i % 7;
        chats.append(c);
    }
    ChatStoreProbe::setChats(f.store, chats);
    openChatOf500(f.store);
    int told = 0;
    QObject::connect(&f.store, &ChatStore::changed, [&] { ++told; });
    const QByteArray body(kIdleAnswer);
    for (auto _ : state) {
        const QJsonObject answer = QJsonDocument::fromJson(body).object();
        ChatStoreProbe::syncPass(f.store, answer);
    }
    if (told != 0) {
        state.SkipWithError("a pass that changed nothing told the listeners");
    }
}
BENCHMARK(BM_IdleSyncPass1000Chats)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovio

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
