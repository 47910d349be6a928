// What deciding about desktop notices costs on a sync pass over 1,000 chats: the usual pass,
// which brings nothing new (one every 3 seconds), and one in which every chat has a new message.
#include <benchmark/benchmark.h>

#include <memory>

#include "api/api.h"
#include "api/chat_service.h"
#include "app/message_alerts.h"
#include "crypto/secret_keys.h"
#include "store/chat_store.h"
#include "store/chat_store_probe.h"
#include "support/async.h"
#include "support/scripted_server.h"
#include "ui/nav.h"

namespace tovio {
namespace {

constexpr int kChats = 1000;

// Takes notices and counts them.
class CountingNotifier : public DesktopNotifier {
  public:
    bool available() const override { return true; }
    void show(const DesktopNotice&) override { ++shown; }
    void close(qint64) override {}
    qint64 shown = 0;
};

std::string chatsAnswer() {
    QStringList items;
    for (int i = 1; i <= kChats; ++i) {
        // Every chat starts with one unread message and a last message id of i * 10, so the
        // highest id is 10,000, on chat 1,000.
        items << QStringLiteral(R"({"id":%1,"kind":"direct","title":"Chat %1","unread":1,)"
                                R"("last_at":"2026-12-16T10:00:00Z","last":{"id":%2,)"
                                R"("sender":"ravi","kind":"text","text":"hello %1"}})")
                     .arg(i)
                     .arg(i * 10);
    }
    return (QStringLiteral(R"({"cursor":1,"items":[)") + items.join(QLatin1Char(',')) +
            QStringLiteral("]}"))
        .toStdString();
}

// asha's store with 1,000 chats, watched.
struct Watched {
    // server is declared first, so it exists when api reads its origin; members are built in
    // declaration order, not in the order of this list.
    Watched()
        : api(server.origin()),
          service(api),
          store(
              service, QStringLiteral("asha"), []() -> QCoro::Task<> { co_return; },
              []() -> QCoro::Task<std::shared_ptr<SecretKeys>> {
                  co_return std::shared_ptr<SecretKeys>();
              }),
          alerts(nullptr, scope, nullptr) {
        // The route must be scripted before refresh(), because refresh() fetches the chats page
        // from it.
        server.json("GET", "/api/v1/chat/chats", chatsAnswer());
        test::await(store.refresh());
        // The scope is attached only after the store holds its 1,000 chats.
        scope.attach(&store, {});
        alerts.setNotifier(&notifier);
        emit store.changed();  // the first look takes what is there as seen
    }
    test::ScriptedServer server;
    Api api;
    ChatService service;
    ChatStore store;
    ChatScope scope;
    MessageAlerts alerts;
    CountingNotifier notifier;
};

void BM_PassWithNothingNew(benchmark::State& state) {
    Watched w;
    for (auto _ : state) {
        emit w.store.changed();
    }
    // notices counts every notice shown over the whole run, including the pass in the constructor.
    state.counters["chats"] = double(w.store.chats().size());
    state.counters["notices"] = double(w.notifier.shown);
}
BENCHMARK(BM_PassWithNothingNew)->Unit(benchmark::kMicrosecond);

void BM_PassWithANewMessageInEveryChat(benchmark::State& state) {
    Watched w;
    // next starts at the highest id in chatsAnswer(), so the first bump gives 10,001, and every id
    // set after that is above any id the chat had before.
    qint64 next = kChats * 10;
    for (auto _ : state) {
        state.PauseTiming();
        // Copying and bumping the 1,000 chats happens with timing paused, leaving only the pass
        // that the signal starts.
        QList<Chat> chats = w.store.chats();
        for (Chat& c : chats) {
            c.last->id = ++next;
        }
        ChatStoreProbe::setChats(w.store, std::move(chats));
        state.ResumeTiming();
        emit w.store.changed();
    }
    // kAvgIterations divides the total by the iteration count: 3,000 notices over 3 passes reads
    // as 1,000 per pass.
    state.counters["notices/pass"] =
        benchmark::Counter(double(w.notifier.shown), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PassWithANewMessageInEveryChat)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovio
