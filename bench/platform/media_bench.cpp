// The media layer's waits: starting a recording, a voice note from a loopback server to its first
// sound, opening a 20 MiB secret video (against raw AES-256-GCM) and its first frame, and the CPU
// a paused player takes.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <thread>

#include "crypto/secret_keys.h"
#include "platform/audio_recorder.h"
#include "platform/media_player.h"

namespace {

using tovio::MediaPlayer;
using State = MediaPlayer::State;

// Chat id shared by every seal and open in this file.
constexpr qint64 kChat = 77;

// Polls `done`, running queued Qt events in slices of up to 5 ms so that player and recorder
// signals and timers are delivered on this thread. Returns false once `ms` milliseconds pass
// without `done` becoming true.
template <typename F>
bool waitFor(F done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// One scratch directory serves the whole run; it is removed when statics are destroyed at exit.
QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

QByteArray readAll(const QString& path) {
    QFile in(path);
    // Returns an empty array when the file cannot be opened.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

const QByteArray& voiceNote() {
    static const QByteArray bytes = [] {
        tovio::AudioRecorder recorder;
        const QString path = scratch().filePath("note.m4a");
        recorder.start(path);
        // The predicate never becomes true, so this simply pumps events for 3000 ms while the
        // recorder captures about three seconds from the source set in `main`.
        waitFor([] { return false; }, 3000);
        const auto done = recorder.stop();
        // Empty bytes when `stop` yields no file.
        return done ? readAll(*done) : QByteArray();
    }();
    return bytes;
}

// About 20 MiB of VP8 from the test picture source (noise does not compress).
const QByteArray& bigVideo() {
    static const QByteArray bytes = [] {
        const QString path = scratch().filePath("big.webm");
        // Runs to completion before returning: 600 frames at 30 per second, which is 20 seconds at
        // 640x360. If the tool fails, `readAll` returns empty bytes.
        QProcess::execute(
            "gst-launch-1.0",
            {"-q", "videotestsrc", "pattern=snow", "num-buffers=600", "!",
             "video/x-raw,width=640,height=360,framerate=30/1", "!", "vp8enc", "deadline=1",
             "target-bitrate=16000000", "!", "webmmux", "!", "filesink", "location=" + path});
        return readAll(path);
    }();
    return bytes;
}

// The same fixed seeds as the crypto bench, so the key pairs are the same on every run.
struct Keys {
    std::unique_ptr<tovio::SecretKeys> alice =
        tovio::SecretKeys::fromSeed("a", QByteArray(32, '\x01'));
    std::unique_ptr<tovio::SecretKeys> bob =
        tovio::SecretKeys::fromSeed("b", QByteArray(32, '\x02'));
};
Keys& keys() {
    static Keys k;
    return k;
}

void BM_RecordingStart(benchmark::State& state) {
    for (auto _ : state) {
        tovio::AudioRecorder recorder;
        recorder.start(scratch().filePath("start.m4a"));
        // Only construction and `start` are timed; cancelling runs with the clock paused.
        state.PauseTiming();
        recorder.cancel();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecordingStart)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_VoiceNotePlayToFirstSound(benchmark::State& state) {
    const std::string body = voiceNote().toStdString();
    httplib::Server server;
    server.Get("/note.m4a", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "audio/mp4");
    });
    // Binds to a free loopback port. `listen_after_bind` runs on its own thread, and the spin
    // below keeps the first request from racing the server start-up.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) {
        std::this_thread::yield();
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/note.m4a").arg(port);
    for (auto _ : state) {
        auto player = tovio::makeMediaPlayer();
        player->openUrl(url, {{"Cookie", "velk_session=bench"}});
        player->play();
        // Playing is reported once the sink has its first buffer.
        if (!waitFor([&] {
                // A failed state also ends the wait; only the 10-second timeout is reported as an
                // error.
                return player->state() == State::playing || player->state() == State::failed;
            })) {
            state.SkipWithError("no sound");
        }
        state.PauseTiming();
        player.reset();
        state.ResumeTiming();
    }
    // Stopping the server first lets `listen_after_bind` return, so the join can finish.
    server.stop();
    thread.join();
}
BENCHMARK(BM_VoiceNotePlayToFirstSound)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenSecretVideo(benchmark::State& state) {
    const QByteArray& plain = bigVideo();
    const QString bobKey = keys().bob->publicKey();
    // Sealing happens once, outside the loop, so only opening is timed; the counter reports the
    // size in MiB, bytes/1,048,576.
    const QByteArray sealed = keys().alice->seal(kChat, bobKey, plain);
    const QString aliceKey = keys().alice->publicKey();
    for (auto _ : state) {
        benchmark::DoNotOptimize(keys().bob->open(kChat, aliceKey, sealed));
    }
    state.SetBytesProcessed(state.iterations() * plain.size());
    state.counters["MiB"] = double(plain.size()) / (1 << 20);
}
BENCHMARK(BM_OpenSecretVideo)->Unit(benchmark::kMillisecond);

// The same decryption with OpenSSL alone, as the yardstick.
void BM_RawAesGcmSameSize(benchmark::State& state) {
    const QByteArray& plain = bigVideo();
    // A separate key and nonce are used, with one encryption before the loop producing the
    // ciphertext and tag that each iteration decrypts again.
    const QByteArray key(32, '\x05');
    const QByteArray nonce(12, '\x06');
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    unsigned char tag[16];
    EVP_CIPHER* aes = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* iv = reinterpret_cast<const unsigned char*>(nonce.constData());
    EVP_EncryptInit_ex2(ctx, aes, k, iv, nullptr);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
    EVP_EncryptFinal_ex(ctx, tag, &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
    QByteArray out(plain.size(), Qt::Uninitialized);
    for (auto _ : state) {
        // Re-initialising with the same key and IV each iteration resets the GCM state, so the tag
        // check starts afresh.
        EVP_DecryptInit_ex2(ctx, aes, k, iv, nullptr);
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(cipher.constData()),
                          int(cipher.size()));
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag);
        // The final call writes after the `n` bytes already produced; zero or less means the tag
        // check failed.
        if (EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &n) <= 0) {
            state.SkipWithError("tag");
        }
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(aes);
    state.SetBytesProcessed(state.iterations() * plain.size());
}
BENCHMARK(BM_RawAesGcmSameSize)->Unit(benchmark::kMillisecond);

// From the sealed bytes in memory to the first decoded frame: open, private copy, player.
void BM_SealedVideoToFirstFrame(benchmark::State& state) {
    const QByteArray& plain = bigVideo();
    const QByteArray sealed = keys().alice->seal(kChat, keys().bob->publicKey(), plain);
    const QString aliceKey = keys().alice->publicKey();
    for (auto _ : state) {
        // The opened copy goes to `playerForBytes`. The player is reset before `cleanup` runs,
        // with the timer paused.
        const QByteArray opened = keys().bob->open(kChat, aliceKey, sealed);
        tovio::BytesPlayer made = tovio::playerForBytes(opened, "webm");
        made.player->play();
        if (!waitFor([&] {
                return !made.player->frame().isNull() || made.player->state() == State::failed;
            })) {
            state.SkipWithError("no frame");
        }
        state.PauseTiming();
        made.player.reset();
        made.cleanup();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SealedVideoToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// CPU a paused player takes while it stays open: process CPU time over wall time.
void BM_PausedPlayerIdleCpu(benchmark::State& state) {
    const QString path = scratch().filePath("idle.webm");
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bigVideo());
    out.close();
    for (auto _ : state) {
        auto player = tovio::makeMediaPlayer();
        player->openFile(path);
        player->play();
        // Plays until the position passes 300 in the player's units, so decoding has started
        // before the pause.
        waitFor([&] { return player->position() > 300; });
        player->pause();
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        QElapsedTimer wall;
        wall.start();
        QEventLoop idle;
        QTimer::singleShot(2000, &idle, &QEventLoop::quit);
        idle.exec();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const auto us = [](const rusage& r) {
            // Adds user and system CPU time for the whole process, all threads included, in
            // microseconds.
            return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e6 + r.ru_utime.tv_usec +
                   r.ru_stime.tv_usec;
        };
        // For example, 20,000 µs of CPU over a 2,000 ms idle loop gives 100*20,000/2,000,000 = 1%.
        state.counters["cpu_percent"] = 100.0 * (us(after) - us(before)) / (wall.elapsed() * 1e3);
    }
}
BENCHMARK(BM_PausedPlayerIdleCpu)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Set before QCoreApplication and any player exist. The source is always a live test tone; the
    // sink becomes fakesink only when the caller has not chosen one.
    qputenv("TOVIO_AUDIO_SOURCE", "audiotestsrc is-live=true");
    if (qEnvironmentVariableIsEmpty("TOVIO_AUDIO_SINK")) {
        qputenv("TOVIO_AUDIO_SINK", "fakesink");
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
