// A restored sign-in with 1,000 kept chats, the server refusing every connection: how long to the
// first painted frame of the chats list, against the first frame of an app with nothing kept
// (the sign-in screen); the aim is under 1.5 times that. Beside it: what the cache adds to
// resident memory with 1,000 chats of 50 messages, and how long writing holds the interface's
// thread (the aim is under 2 ms; the work itself is the worker's).
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <memory>
#include <optional>

#include "api/api.h"
#include "api/chat_service.h"
#include "app/gate.h"
#include "app/home_shell.h"
#include "app/tovio_app.h"
#include "platform/data_protection.h"
#include "platform/prefs.h"
#include "screens/chats_screen.h"
#include "store/cache_feeder.h"
#include "store/chat_store.h"
#include "store/chat_store_probe.h"
#include "store/local_cache.h"
#include "support/async.h"
#include "support/plain_protection.h"
#include "support/resident_memory.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace tovio {
namespace {

constexpr int kChats = 1000;
constexpr int kMessages = 50;
const QString kUser = QStringLiteral("asha");

QList<Chat> someChats(int count, int round = 0) {
    QList<Chat> chats;
    chats.reserve(count);
    const QDateTime base(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    for (int i = 1; i <= count; ++i) {
        Chat c;
        c.id = i;
        c.kind = i % 3 == 0 ? ChatKind::group : ChatKind::direct;
        c.title = QStringLiteral("Chat number %1").arg(i);
        c.unread = i % 7;
        c.lastAt = base.addSecs(qint64(count - i) * 60 + round);
        c.last =
            Preview{i * 100,
                    QStringLiteral("ravi"),
                    MessageKind::text,
                    QStringLiteral("The last thing said in chat %1, round %2").arg(i).arg(round),
                    false,
                    c.lastAt,
                    false};
        chats.append(std::move(c));
    }
    return chats;
}

QList<Message> somePage(qint64 chatId) {
    QList<Message> page;
    page.reserve(kMessages);
    for (int i = 1; i <= kMessages; ++i) {
        Message m;
        m.id = chatId * 1000 + i;
        m.chatId = chatId;
        m.sender = i % 2 ? QStringLiteral("ravi") : kUser;
        m.text = QStringLiteral("Message %1 of chat %2, with a few words more").arg(i).arg(chatId);
        m.createdAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC).addSecs(i);
        page.append(std::move(m));
    }
    return page;
}

// CPU time of the calling thread.
qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

using bench::residentKb;

// A profile where asha's sign-in was saved and her 1,000 chats kept (or nothing, for the bare
// start).
struct Profile {
    explicit Profile(bool kept) {
        if (!kept) {
            return;
        }
        Prefs prefs(Prefs::fileFor(dir.path()));
        prefs.setValue(QStringLiteral("tovio_session_user"), kUser);
        prefs.setValue(QStringLiteral("tovio_session_token"), QStringLiteral("t0k"));
        test::PlainProtection protection;
        const QByteArray key(LocalCache::kKeySize, '\x2a');
        test::await(storeProtected(prefs, protection, QStringLiteral("tovio_cache_key"), key));
        auto cache = LocalCache::open(dir.file(QStringLiteral("chat_cache.db")), kUser, key);
        cache->putChats(someChats(kChats), 1);
        MeInfo me;
        me.profile.username = kUser;
        me.termsAccepted = true;
        cache->putMe(me);
        cache->flush();
    }
    test::TempDir dir;
};

// From building the window to its first painted frame.
void firstFrame(benchmark::State& state, bool kept) {
    Profile profile(kept);
    const QString origin = test::unreachableOrigin();
    for (auto _ : state) {
        std::optional<TovioApp> root;
        AppOptions options;
        options.origin = origin;
        options.profileDir = profile.dir.path();
        options.protection = std::make_unique<test::PlainProtection>();
        root.emplace(std::move(options));
        root->resize(1100, 720);
        root->show();
        benchmark::DoNotOptimize(root->grab());  // the first painted frame
        state.PauseTiming();
        if (kept) {
            HomeShell* shell = root->gate()->shell();
            if (!shell ||
                shell->chatsScreen()->findChild<QListView*>()->model()->rowCount() != kChats) {
                state.SkipWithError("the kept chats were not on the first frame");
                return;
            }
        }
        root->shutDown();
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        root.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_FirstFrameNothingKept(benchmark::State& state) {
    firstFrame(state, false);
}
BENCHMARK(BM_FirstFrameNothingKept)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_FirstFrameWith1000KeptChats(benchmark::State& state) {
    firstFrame(state, true);
}
BENCHMARK(BM_FirstFrameWith1000KeptChats)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

// Reading the kept list at start: one row, unsealed and decoded.
void BM_ReadKeptChats(benchmark::State& state) {
    Profile profile(true);
    auto cache = LocalCache::open(profile.dir.file(QStringLiteral("chat_cache.db")), kUser,
                                  QByteArray(LocalCache::kKeySize, '\x2a'));
    for (auto _ : state) {
        auto chats = cache->chats();
        if (!chats || chats->chats.size() != kChats) {
            state.SkipWithError("the kept chats did not read back");
            return;
        }
        benchmark::DoNotOptimize(chats);
    }
}
BENCHMARK(BM_ReadKeptChats)->Unit(benchmark::kMillisecond);

// What a first start pays for the cache: a new file made, its account row sealed and written.
void BM_OpenNewCache(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        test::TempDir dir;
        state.ResumeTiming();
        auto cache = LocalCache::open(dir.file(QStringLiteral("chat_cache.db")), kUser,
                                      QByteArray(LocalCache::kKeySize, '\x2a'));
        benchmark::DoNotOptimize(cache);
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenNewCache)->Unit(benchmark::kMillisecond)->Iterations(20);

// Opening a kept chat: its page of 50 messages read on the interface's thread.
void BM_ReadKeptPage(benchmark::State& state) {
    Profile profile(true);
    auto cache = LocalCache::open(profile.dir.file(QStringLiteral("chat_cache.db")), kUser,
                                  QByteArray(LocalCache::kKeySize, '\x2a'));
    const QList<Chat> chats = someChats(kChats);
    cache->putPage(chats[0], somePage(1), false);
    cache->flush();
    for (auto _ : state) {
        auto page = cache->page(1);
        if (!page || page->messages.size() != kMessages) {
            state.SkipWithError("the kept page did not read back");
            return;
        }
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_ReadKeptPage)->Unit(benchmark::kMicrosecond);

// What the cache adds to resident memory: written with 1,000 chats of 50 messages (pages of all
// of them, as if each had been opened), the list read back and every page read once.
void BM_CacheResidentMemory(benchmark::State& state) {
    for (auto _ : state) {
        test::TempDir dir;
        const QList<Chat> chats = someChats(kChats);
        QList<QList<Message>> pages;
        for (const Chat& c : chats) {
            pages.append(somePage(c.id));
        }
        const long before = residentKb();
        {
            auto cache = LocalCache::open(dir.file(QStringLiteral("chat_cache.db")), kUser,
                                          QByteArray(LocalCache::kKeySize, '\x2a'));
            cache->putChats(chats, 1);
            for (qsizetype i = 0; i < chats.size(); ++i) {
                cache->putPage(chats[i], pages[i], false);
            }
            cache->flush();
            auto kept = cache->chats();
            benchmark::DoNotOptimize(kept);
            for (const Chat& c : chats) {
                benchmark::DoNotOptimize(cache->page(c.id));
            }
            state.counters["added_MiB"] = double(residentKb() - before) / 1024.0;
        }
    }
}
BENCHMARK(BM_CacheResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The interface's side of writing: a sync pass changed the 1,000-chat list and the open chat's
// page, and the feeder hands them to the cache. The longest hand-over and the worker's longest
// batch are reported beside the mean.
void BM_FeederWriteOnTheInterfaceThread(benchmark::State& state) {
    test::TempDir dir;
    auto cache = LocalCache::open(dir.file(QStringLiteral("chat_cache.db")), kUser,
                                  QByteArray(LocalCache::kKeySize, '\x2a'));
    test::ScriptedServer server;
    server.json("GET", "/api/v1/chat/chats", R"({"cursor":1,"items":[]})");
    Api api(server.origin());
    ChatService service(api);
    ChatStore store(service, kUser, {}, {});
    test::await(store.refresh());
    CacheFeeder feeder(store, cache);
    qint64 longestNs = 0;     // on the wall clock, preemption included
    qint64 longestCpuNs = 0;  // the thread's own work
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // As a sync pass does: the list and the open chat's page change.
        ChatStoreProbe::setChats(store, someChats(kChats, ++round));
        ChatStoreProbe::setMessages(store, 1, somePage(1), false);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const qint64 cpuBefore = threadCpuNs();
        feeder.write();
        longestNs = std::max(longestNs, clock.nsecsElapsed());
        longestCpuNs = std::max(longestCpuNs, threadCpuNs() - cpuBefore);
    }
    cache->flush();
    state.counters["longest_ms"] = double(longestNs) / 1e6;
    state.counters["longest_cpu_ms"] = double(longestCpuNs) / 1e6;
    state.counters["worker_longest_ms"] = double(cache->writeStats().longestUs) / 1e3;
}
BENCHMARK(BM_FeederWriteOnTheInterfaceThread)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
}  // namespace tovio
