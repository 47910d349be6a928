// Two call sessions in one process on GStreamer test sources, through the reference server.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <algorithm>
#include <memory>
#include <vector>

#include "calls/call_fixture.h"
#include "calls/gst_media_engine.h"
#include "support/resident_memory.h"

namespace tovio {
namespace {

using test::await;
using test::CallDevice;
using test::waitUntil;

// This is the user plus system CPU of the whole process in seconds, every thread included; the two
// microsecond parts are added before dividing, so a sum above one million still comes out right.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double rssMiB() {
    return double(bench::residentKb()) / 1024.0;
}

struct World {
    // If the server process did not start, construction stops here with no devices or engine;
    // every benchmark checks server.ok() before touching them.
    World()
        : server({QStringLiteral("--threads"), QStringLiteral("32"),
                  QStringLiteral("--scrypt-log-n"), QStringLiteral("12")}) {
        if (!server.ok()) {
            return;
        }
        asha = std::make_unique<CallDevice>(server, QStringLiteral("asha"));
        ravi = std::make_unique<CallDevice>(server, QStringLiteral("ravi"));
        // The direct chat between the two accounts is made once, and its id is reused for every
        // call placed.
        chatId = await(asha->service.direct(QStringLiteral("ravi"))).id;
        asha->sync();
        GstMediaEngine::Options options;
        options.testSources = true;
        options.silent = true;
        // One engine on test sources is shared by both sessions of each call that ring() sets up.
        engine = std::make_shared<GstMediaEngine>(options);
    }

    // A rung call on both sides, with the product's timings.
    bool ring(bool video, std::unique_ptr<CallSession>& caller,
              std::unique_ptr<CallSession>& callee) {
        // The caller's session is made and initialised before the callee looks for the offer; if
        // no offer is found, the function returns false with caller already set.
        const CallInfo placed = await(asha->service.startCall(chatId, video));
        caller = std::make_unique<CallSession>(placed, *asha->store, asha->service, engine);
        await(caller->init());
        const std::optional<CallInfo> offered = ravi->incoming();
        if (!offered) {
            return false;
        }
        callee = std::make_unique<CallSession>(*offered, *ravi->store, ravi->service, engine);
        await(callee->init());
        return true;
    }

    test::ServerProcess server;
    std::unique_ptr<CallDevice> asha;
    std::unique_ptr<CallDevice> ravi;
    std::shared_ptr<MediaEngine> engine;
    qint64 chatId = 0;
};

World& world() {
    // As a function-local static, the server and both devices are set up by whichever benchmark
    // runs first and are then shared by all three.
    static World w;
    return w;
}

// From the callee's accept to "connected", on each side (polling every 700 ms as shipped).
void BM_AcceptToConnected(benchmark::State& state) {
    World& w = world();
    if (!w.server.ok()) {
        state.SkipWithError("the server did not start");
        return;
    }
    double callerTotal = 0;
    double calleeTotal = 0;
    for (auto _ : state) {
        std::unique_ptr<CallSession> caller;
        std::unique_ptr<CallSession> callee;
        if (!w.ring(false, caller, callee)) {
            state.SkipWithError("no incoming call");
            return;
        }
        QElapsedTimer clock;
        // The clock starts just before accept(), so each side's time runs from the accept to the
        // first poll that sees that side connected.
        clock.start();
        double callerAt = 0;
        double calleeAt = 0;
        callee->accept();
        const bool ok = waitUntil([&] {
            // A time of zero means the side has not been seen connected yet; only the first time
            // recorded for each side is kept.
            if (!callerAt && caller->state() == CallPhase::connected) {
                callerAt = double(clock.nsecsElapsed()) / 1e9;
            }
            if (!calleeAt && callee->state() == CallPhase::connected) {
                calleeAt = double(clock.nsecsElapsed()) / 1e9;
            }
            return callerAt > 0 && calleeAt > 0;
        });
        if (!ok) {
            state.SkipWithError("the call did not connect");
            return;
        }
        // With manual time, the iteration counts as the later of the two sides: 0.8 s when the
        // caller connects at 0.6 s and the callee at 0.8 s.
        state.SetIterationTime(std::max(callerAt, calleeAt));
        callerTotal += callerAt;
        calleeTotal += calleeAt;
        // Hanging up, waiting for the callee to end and disposing both sessions leaves no call
        // open when the next iteration rings.
        await(caller->hangUp());
        waitUntil([&] { return callee->state() == CallPhase::ended; });
        caller->dispose();
        callee->dispose();
    }
    state.counters["caller_s"] = callerTotal / double(state.iterations());
    state.counters["callee_s"] = calleeTotal / double(state.iterations());
}
BENCHMARK(BM_AcceptToConnected)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A 640x480 video call held for five seconds: frames received per second on each side, CPU
// per side (the process's CPU over both sessions, halved) and memory per call.
void BM_VideoCall640x480(benchmark::State& state) {
    World& w = world();
    if (!w.server.ok()) {
        state.SkipWithError("the server did not start");
        return;
    }
    for (auto _ : state) {
        // This is read before ringing, so the growth covers both sessions; it is halved below.
        const double rssBefore = rssMiB();
        std::unique_ptr<CallSession> caller;
        std::unique_ptr<CallSession> callee;
        if (!w.ring(true, caller, callee)) {
            state.SkipWithError("no incoming call");
            return;
        }
        callee->accept();
        if (!waitUntil([&] {
                return caller->remoteVideoFrames() > 0 && callee->remoteVideoFrames() > 0;
            })) {
            state.SkipWithError("no pictures");
            return;
        }
        // The baselines are taken once pictures flow on both sides, so the rates below leave out
        // the start-up.
        const quint64 callerFrames = caller->remoteVideoFrames();
        const quint64 calleeFrames = callee->remoteVideoFrames();
        const double cpuStart = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        // A condition that never holds just keeps events running for the full 5,000 ms.
        waitUntil([] { return false; }, 5000);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuStart;
        state.SetIterationTime(seconds);
        // For example, 150 more frames over 5.0 s gives 30 frames per second.
        state.counters["caller_fps"] = double(caller->remoteVideoFrames() - callerFrames) / seconds;
        state.counters["callee_fps"] = double(callee->remoteVideoFrames() - calleeFrames) / seconds;
        // Process CPU over the interval divided by wall seconds is a number of cores; 3 s of CPU
        // in 5 s is 0.6 cores, or 0.3 per side.
        state.counters["cpu_per_side"] = cpu / seconds / 2.0;  // cores
        state.counters["MiB_per_call"] = (rssMiB() - rssBefore) / 2.0;
        await(caller->hangUp());
        waitUntil([&] { return callee->state() == CallPhase::ended; });
        caller->dispose();
        callee->dispose();
    }
}
BENCHMARK(BM_VideoCall640x480)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// Mouth to ear: a click every half second from the caller's test source, timed where it leaves
// the caller's source and where the callee's sink plays it (median over the clicks of 4 s).
void BM_MouthToEar(benchmark::State& state) {
    World& w = world();
    if (!w.server.ok()) {
        state.SkipWithError("the server did not start");
        return;
    }
    QMutex mutex;
    std::vector<qint64> sent;
    std::vector<qint64> heard;
    GstMediaEngine::Options mouthOptions;
    mouthOptions.testSources = true;
    mouthOptions.silent = true;
    // Two separate engines let each side report only its own clicks: this one records clicks
    // leaving the source, and the copy below records only clicks heard at the sink.
    mouthOptions.onClick = [&](bool isHeard, qint64 ns) {
        if (!isHeard) {
            // The vectors are shared between the callbacks and the loop below, so every access
            // holds the mutex.
            QMutexLocker lock(&mutex);
            sent.push_back(ns);
        }
    };
    GstMediaEngine::Options earOptions = mouthOptions;
    earOptions.onClick = [&](bool isHeard, qint64 ns) {
        if (isHeard) {
            QMutexLocker lock(&mutex);
            heard.push_back(ns);
        }
    };
    auto mouth = std::make_shared<GstMediaEngine>(mouthOptions);
    auto ear = std::make_shared<GstMediaEngine>(earOptions);
    for (auto _ : state) {
        const CallInfo placed = await(w.asha->service.startCall(w.chatId, false));
        auto caller = std::make_unique<CallSession>(placed, *w.asha->store, w.asha->service, mouth);
        await(caller->init());
        const std::optional<CallInfo> offered = w.ravi->incoming();
        if (!offered) {
            state.SkipWithError("no incoming call");
            return;
        }
        auto callee = std::make_unique<CallSession>(*offered, *w.ravi->store, w.ravi->service, ear);
        await(callee->init());
        callee->accept();
        if (!waitUntil([&] { return callee->state() == CallPhase::connected; })) {
            state.SkipWithError("the call did not connect");
            return;
        }
        {
            // The vectors are emptied once the call is connected, so clicks from setting up the
            // call are never matched.
            QMutexLocker lock(&mutex);
            sent.clear();
            heard.clear();
        }
        waitUntil([] { return false; }, 4000);
        std::vector<double> delays;
        {
            QMutexLocker lock(&mutex);
            for (qint64 h : heard) {
                qint64 best = -1;
                for (qint64 s : sent) {
                    // Each heard click is matched to the latest click sent at or before it within
                    // 500 ms: clicks sent at 1.00 s and 1.50 s and one heard at 1.62 s give 120
                    // ms, and a heard click with no match is dropped.
                    if (s <= h && h - s < 500000000LL) {
                        best = std::max(best, s);
                    }
                }
                if (best >= 0) {
                    delays.push_back(double(h - best) / 1e6);
                }
            }
        }
        std::sort(delays.begin(), delays.end());
        // For an even count this takes the upper middle value, so 8 delays give index 4; with no
        // delays the median is 0.
        const double median = delays.empty() ? 0 : delays[delays.size() / 2];
        // The median is in milliseconds, while manual time takes seconds.
        state.SetIterationTime(median / 1000.0);
        state.counters["mouth_to_ear_ms"] = median;
        state.counters["clicks"] = double(delays.size());
        await(caller->hangUp());
        waitUntil([&] { return callee->state() == CallPhase::ended; });
        caller->dispose();
        callee->dispose();
    }
}
BENCHMARK(BM_MouthToEar)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovio

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The variable is set to this executable's directory only when the caller has not given one.
    if (qEnvironmentVariableIsEmpty("TOVIO_BIN_DIR")) {
        qputenv("TOVIO_BIN_DIR", QCoreApplication::applicationDirPath().toUtf8());
    }
    // QCoreApplication is made first because the Qt objects used in the benchmarks need it;
    // Initialize then reads the benchmark's own flags from the command line.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
