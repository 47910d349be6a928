// How long a signed-in start takes to a painted chats list, with 2 chats and with 1,000, against
// a reference server on loopback; the aim is 1,000 chats within 1.5 times the time of 2. The
// chats page on its own is measured beside it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QListView>
#include <QStandardPaths>
#include <QTimer>
#include <map>
#include <memory>

#include "api/api.h"
#include "api/chat_service.h"
#include "app/gate.h"
#include "app/home_shell.h"
#include "app/tovio_app.h"
#include "crypto/secret_keys.h"
#include "platform/prefs.h"
#include "screens/chats_screen.h"
#include "store/chat_store.h"
#include "store/session.h"
#include "support/async.h"
#include "support/plain_protection.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "ui/theme.h"

namespace tovio {
namespace {

using test::await;

// asha signed in on one device of a demo server.
struct Device {
    Device(const QString& origin, const QString& folder, const QString& password)
        : prefs(folder + QStringLiteral("/prefs.ini")),
          api(origin),
          session(api, prefs, protection),
          service(api) {
        ok = await(session.login(QStringLiteral("asha"), password)).ok;
    }
    bool ok = false;
    Prefs prefs;
    test::PlainProtection protection;
    Api api;
    Session session;
    ChatService service;
};

// One server for each size, made once: the demo's 2 chats, or those and 998 groups more.
struct Setup {
    explicit Setup(int chats) {
        if (!server.ok()) {
            return;
        }
        device = std::make_unique<Device>(server.origin(), dir.path(), server.demoPassword());
        if (!device->ok) {
            return;
        }
        const MeInfo me = await(device->service.me());
        await(device->service.acceptTerms(me.termsVersion));
        for (int i = 2; i < chats; ++i) {
            await(device->service.newGroup(QStringLiteral("Group %1").arg(i),
                                           {QStringLiteral("ravi")}));
        }
        ready = true;
    }
    test::ServerProcess server;
    test::TempDir dir;
    std::unique_ptr<Device> device;
    bool ready = false;
};

Setup& setupFor(int chats) {
    static std::map<int, std::unique_ptr<Setup>> setups;
    auto& setup = setups[chats];
    if (!setup) {
        setup = std::make_unique<Setup>(chats);
    }
    return *setup;
}

// A start of the whole app on a profile with a stored sign-in: window, gate, restored session,
// shell, the store's first chats page, and the first painted frame of the list.
void BM_SignedInStartToPaintedList(benchmark::State& state) {
    const int chats = int(state.range(0));
    Setup& setup = setupFor(chats);
    if (!setup.ready) {
        state.SkipWithError("the reference server or the sign-in failed");
        return;
    }
    for (auto _ : state) {
        test::TempDir profile;
        QFile::copy(setup.dir.path() + QStringLiteral("/prefs.ini"),
                    Prefs::fileFor(profile.path()));
        AppOptions options;
        options.origin = setup.server.origin();
        options.profileDir = profile.path();
        options.protection = std::make_unique<test::PlainProtection>();
        TovioApp root(std::move(options));
        root.resize(1100, 720);
        root.show();
        // Checked every millisecond while the event loop sleeps between events.
        HomeShell* shell = nullptr;
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            shell = root.gate()->shell();
            if (shell && shell->store()->loaded() &&
                shell->chatsScreen()->findChild<QListView*>()->model()->rowCount() >= chats) {
                loop.quit();
            }
        });
        check.start(1);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        if (!shell || !shell->store()->loaded()) {
            state.SkipWithError("the chats list did not fill");
            return;
        }
        root.grab();  // the first painted frame of the list
        state.PauseTiming();
        root.shutDown();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SignedInStartToPaintedList)
    ->Arg(2)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

// The chats page alone: the server's answer, its transfer and reading it into records.
void BM_ChatsPage(benchmark::State& state) {
    Setup& setup = setupFor(int(state.range(0)));
    if (!setup.ready) {
        state.SkipWithError("the reference server or the sign-in failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(await(setup.device->service.chats()));
    }
}
BENCHMARK(BM_ChatsPage)->Arg(2)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tovio
