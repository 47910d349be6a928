// tovio-cli's calls: place one or take the next incoming one, on the app's own call session.
#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "calls/call_session.h"
#include "cli_client.h"
#include "store/chat_store.h"

namespace tovio::cli {

namespace {

// Flushes after every line, so a reader on a pipe sees each call event as it happens rather than
// when the process exits.
void say(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void sayJson(const QJsonObject& object) {
    say(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

}  // namespace

// Absent gives nullopt; anything that is not a whole number above zero, such as "0" or "5s",
// throws, and run() turns that into a message and exit code 1.
std::optional<int> CliClient::secondsArg() const {
    if (!args_.seconds) {
        return std::nullopt;
    }
    bool ok = false;
    const int seconds = args_.seconds->toInt(&ok);
    if (!ok || seconds <= 0) {
        throw std::invalid_argument("--seconds needs a positive number");
    }
    return seconds;
}

QCoro::Task<int> CliClient::call() {
    const qint64 chatId = chatArg(1);
    // Called only for its throw, so a bad --seconds stops the command before the store starts and
    // before startCall rings the other side.
    secondsArg();  // checked before anything rings
    const bool started = co_await startStore();
    if (!started) {
        co_return 1;
    }
    CallInfo placed = co_await service_.startCall(chatId, args_.video);
    co_return co_await runCall(std::move(placed), true);
}

QCoro::Task<int> CliClient::answer() {
    secondsArg();
    const bool started = co_await startStore();
    if (!started) {
        co_return 1;
    }
    ChatStore& s = store();
    if (!args_.json) {
        say(QStringLiteral("Waiting for a call…"));
    }
    // Polls with no time limit until the store lists a call that is incoming, meant for this
    // device and still ringing.
    for (;;) {
        std::optional<CallInfo> ringing;
        for (const CallInfo& c : s.calls()) {
            if (!c.outgoing && c.here && c.state == CallState::ringing) {
                ringing = c;
                break;
            }
        }
        if (ringing) {
            co_return co_await runCall(*ringing, false);
        }
        // The 700 ms pause applies only when the store lists no calls at all; if calls exist but
        // none qualifies, it syncs again at once.
        co_await s.syncNow();
        if (s.calls().isEmpty()) {
            const std::chrono::milliseconds pause(700);
            co_await QCoro::sleepFor(pause);
        }
    }
}

// Returns 0 if the call ever reached connected, even if it ended afterwards, and 1 otherwise.
QCoro::Task<int> CliClient::runCall(CallInfo info, bool placed) {
    const std::optional<int> seconds = secondsArg();
    auto session = std::make_unique<CallSession>(info, store(), service_);
    QPointer<CallSession> guard(session.get());

    CallPhase shown = CallPhase::ringing;
    bool announced = false;
    bool reachedConnected = false;
    // The first call always prints; later calls print only when the phase differs from the last
    // one printed, so repeated changed signals with the same phase print nothing.
    const auto report = [&] {
        const CallPhase now = session->state();
        if (announced && now == shown) {
            return;
        }
        announced = true;
        shown = now;
        reachedConnected = reachedConnected || now == CallPhase::connected;
        if (args_.json) {
            QJsonObject o{{QStringLiteral("event"), QStringLiteral("state")},
                          {QStringLiteral("call"), session->call().id},
                          {QStringLiteral("state"), callPhaseText(now)}};
            if (now == CallPhase::ended) {
                o.insert(QStringLiteral("reason"), callEndReasonText(session->endReason()));
            }
            sayJson(o);
        } else if (now == CallPhase::ended) {
            say(QStringLiteral("ended (%1)").arg(callEndReasonText(session->endReason())));
        } else {
            say(callPhaseText(now));
        }
    };
    QElapsedTimer lastMedia;
    // JSON only, and at most one line a second, with the counts read from the session at that
    // moment; a burst of frames within 1000 ms prints once.
    const auto media = [&] {
        if (!args_.json || (lastMedia.isValid() && lastMedia.elapsed() < 1000)) {
            return;
        }
        lastMedia.start();
        sayJson({{QStringLiteral("event"), QStringLiteral("media")},
                 {QStringLiteral("audio_buffers"), qint64(session->remoteAudioBuffers())},
                 {QStringLiteral("video_frames"), qint64(session->remoteVideoFrames())}});
    };
    QObject::connect(session.get(), &CallSession::changed, session.get(), report);
    QObject::connect(session.get(), &CallSession::mediaReceived, session.get(), media);

    co_await session->init();
    report();
    if (!placed) {
        co_await session->accept();
    }
    QElapsedTimer connected;
    // guard turns null if the CallSession is destroyed while this coroutine waits, which ends the
    // loop.
    while (guard && session->state() != CallPhase::ended) {
        if (session->state() == CallPhase::connected && !connected.isValid()) {
            connected.start();
        }
        // The hang-up clock starts at the first observed connected phase: with --seconds 5 the
        // call is hung up on the first pass after 5000 ms of connection.
        if (seconds && connected.isValid() && connected.elapsed() >= qint64(*seconds) * 1000) {
            co_await session->hangUp();
            break;
        }
        const std::chrono::milliseconds step(200);
        // Waits for changed or 200 ms, whichever comes first, so the hang-up check runs even while
        // the session is quiet.
        auto waiting = qCoro(session.get(), &CallSession::changed, step);
        co_await std::move(waiting);
    }
    if (args_.json) {
        sayJson({{QStringLiteral("event"), QStringLiteral("received")},
                 {QStringLiteral("audio_buffers"), qint64(session->remoteAudioBuffers())},
                 {QStringLiteral("video_frames"), qint64(session->remoteVideoFrames())}});
    }
    // Prints the ended phase unless report already printed it from the changed signal.
    report();
    session->dispose();
    co_return reachedConnected ? 0 : 1;
}

}  // namespace tovio::cli
