// Two call sessions with real media (GStreamer test sources, sound to nowhere), through the
// reference server.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include "calls/call_fixture.h"
#include "calls/gst_media_engine.h"

namespace tovio {
namespace {

using test::await;
using test::waitUntil;

// Test sources and silent output mean no real camera, microphone or speaker is needed. The fixture
// shares one engine between both sessions.
std::shared_ptr<MediaEngine> testEngine() {
    GstMediaEngine::Options options;
    options.testSources = true;
    options.silent = true;
    return std::make_shared<GstMediaEngine>(options);
}

class CallMedia : public ::testing::Test {
  protected:
    // SetUp requires the reference server process to be running, then signs in two separate
    // devices as asha and ravi.
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        asha = std::make_unique<test::CallDevice>(server, QStringLiteral("asha"));
        ravi = std::make_unique<test::CallDevice>(server, QStringLiteral("ravi"));
    }
    // Both sessions are disposed before being reset, and only then is the capture pipeline count
    // checked.
    void TearDown() override {
        if (caller) {
            caller->dispose();
        }
        if (callee) {
            callee->dispose();
        }
        caller.reset();
        callee.reset();
        // Every way out releases the microphone and camera.
        EXPECT_EQ(liveCapturePipelines(), 0);
    }

    // asha calls ravi in that chat; ravi accepts; both wait for "connected".
    void connect(qint64 chatId, bool video) {
        // The call is placed through the service, so caller init and ravi's sync both see it on
        // the server. ravi's incoming() syncs and picks the first live call that is not outgoing.
        const CallInfo placed = await(asha->service.startCall(chatId, video));
        caller = asha->session_for(placed, engine);
        await(caller->init());
        const std::optional<CallInfo> offered = ravi->incoming();
        ASSERT_TRUE(offered);
        callee = ravi->session_for(*offered, engine);
        await(callee->init());
        EXPECT_EQ(callee->state(), CallPhase::ringing);
        // The callee starts with the speaker on exactly when the call is a video call.
        EXPECT_EQ(callee->speaker(), video);
        await(callee->accept());
        // If the wait times out, the message prints both sides' phases to show which side stalled.
        ASSERT_TRUE(waitUntil([&] {
            return caller->state() == CallPhase::connected &&
                   callee->state() == CallPhase::connected;
        })) << "caller "
            << callPhaseText(caller->state()).toStdString() << ", callee "
            << callPhaseText(callee->state()).toStdString();
        EXPECT_TRUE(caller->connectedAt());
        EXPECT_TRUE(callee->connectedAt());
    }

    test::ServerProcess server{{QStringLiteral("--threads"), QStringLiteral("32"),
                                QStringLiteral("--scrypt-log-n"), QStringLiteral("12")}};
    // Caller and callee share this engine, so liveCapturePipelines counts the capture of both.
    std::shared_ptr<MediaEngine> engine = testEngine();
    std::unique_ptr<test::CallDevice> asha;
    std::unique_ptr<test::CallDevice> ravi;
    std::unique_ptr<CallSession> caller;
    std::unique_ptr<CallSession> callee;
};

TEST_F(CallMedia, VoiceCallCarriesSoundBothWaysAndHangUpEndsBoth) {
    const qint64 chatId = await(asha->service.direct(QStringLiteral("ravi"))).id;
    // asha syncs so its store knows the new direct chat before the call is placed in it.
    asha->sync();
    connect(chatId, false);
    EXPECT_TRUE(waitUntil(
        [&] { return caller->remoteAudioBuffers() > 10 && callee->remoteAudioBuffers() > 10; }));
    EXPECT_FALSE(caller->remoteVideo());
    EXPECT_FALSE(callee->remoteVideo());
    EXPECT_GT(liveCapturePipelines(), 0);

    // Hanging up ends the caller at once with reason ended and releases every capture pipeline,
    // the callee's included, once it sees the end.
    await(caller->hangUp());
    EXPECT_EQ(caller->state(), CallPhase::ended);
    EXPECT_EQ(caller->endReason(), CallEndReason::ended);
    // The callee learns it from the server's state on its next poll.
    EXPECT_TRUE(waitUntil([&] { return callee->state() == CallPhase::ended; }));
    EXPECT_EQ(callee->endReason(), CallEndReason::ended);
    EXPECT_EQ(liveCapturePipelines(), 0);
}

TEST_F(CallMedia, VideoCallShowsPicturesOnBothSides) {
    const qint64 chatId = await(asha->service.direct(QStringLiteral("ravi"))).id;
    asha->sync();
    connect(chatId, true);
    EXPECT_TRUE(waitUntil(
        [&] { return caller->remoteVideoFrames() > 10 && callee->remoteVideoFrames() > 10; }));
    EXPECT_TRUE(caller->remoteVideo());
    EXPECT_TRUE(callee->remoteVideo());
    // The painted widgets' sources: the peer's picture and the own camera, at the asked size.
    const QImage remote = caller->remoteRenderer()->frame();
    // The remote frame comes from the test source at the requested 640 by 480.
    EXPECT_EQ(remote.size(), QSize(640, 480));
    EXPECT_FALSE(callee->localRenderer()->frame().isNull());
    EXPECT_TRUE(caller->speaker());

    // Turning the camera off stops the pictures the peer receives: once those on their way have
    // arrived, a whole second passes without a new one.
    callee->toggleCamera();
    EXPECT_TRUE(callee->cameraOff());
    quint64 seen = caller->remoteVideoFrames();
    QElapsedTimer quiet;
    quiet.start();
    // Each time the frame count changes, the count is taken again and the timer restarts. The wait
    // succeeds once 1000 ms pass with no new frame, within waitUntil's 20 s limit.
    EXPECT_TRUE(waitUntil([&] {
        if (caller->remoteVideoFrames() != seen) {
            seen = caller->remoteVideoFrames();
            quiet.restart();
        }
        return quiet.elapsed() > 1000;
    }));

    await(callee->hangUp());
    EXPECT_EQ(callee->endReason(), CallEndReason::ended);
    EXPECT_TRUE(waitUntil([&] { return caller->state() == CallPhase::ended; }));
}

TEST_F(CallMedia, SecretChatCallConnectsWithSealedDescriptionsOnly) {
    // The secret chat is started by asha and accepted by ravi, with syncs in between, so it is
    // active on both before the call.
    const qint64 chatId = test::activeSecretChat(*asha, *ravi, QStringLiteral("ravi"));
    ASSERT_TRUE(asha->store->chat(chatId) && asha->store->chat(chatId)->kind == ChatKind::secret);
    connect(chatId, false);
    EXPECT_TRUE(caller->secret());
    EXPECT_TRUE(callee->secret());

    // What the server holds for either side is sealed.
    const qint64 callId = caller->call().id;
    // Polling from zero returns every signal the server holds for each side: the offer for ravi
    // and the answer for asha.
    const CallPoll forRavi = await(ravi->service.callSignals(callId, 0));
    const CallPoll forAsha = await(asha->service.callSignals(callId, 0));
    ASSERT_EQ(forRavi.signalList.size(), 1);
    ASSERT_EQ(forAsha.signalList.size(), 1);
    EXPECT_EQ(forRavi.signalList[0].type, QStringLiteral("offer"));
    EXPECT_EQ(forAsha.signalList[0].type, QStringLiteral("answer"));
    for (const CallSignal& s : {forRavi.signalList[0], forAsha.signalList[0]}) {
        EXPECT_TRUE(SecretKeys::isCipher(s.data));
        // A plain session description begins with "v=0", so its absence backs the cipher check.
        EXPECT_FALSE(s.data.contains(QStringLiteral("v=0")));
    }
}

TEST_F(CallMedia, DisposeWhileConnectingReleasesTheDevices) {
    const qint64 chatId = await(asha->service.direct(QStringLiteral("ravi"))).id;
    asha->sync();
    const CallInfo placed = await(asha->service.startCall(chatId, true));
    caller = asha->session_for(placed, engine);
    await(caller->init());
    const std::optional<CallInfo> offered = ravi->incoming();
    ASSERT_TRUE(offered);
    callee = ravi->session_for(*offered, engine);
    await(callee->init());
    // The call is accepted but the test does not wait for it to connect, so disposal happens
    // mid-setup.
    await(callee->accept());  // ravi's camera and microphone are open now
    EXPECT_GT(liveCapturePipelines(), 0);
    callee->dispose();
    // Disposal ends the session synchronously with reason ended.
    EXPECT_EQ(callee->state(), CallPhase::ended);
    EXPECT_EQ(callee->endReason(), CallEndReason::ended);
    caller->dispose();
    EXPECT_EQ(liveCapturePipelines(), 0);
}

}  // namespace
}  // namespace tovio

namespace tovio {
namespace {

// Descriptions a peer may send that the stack cannot use: each is refused with an error the
// session can drop, and the connection stays usable for a good one.
TEST(CallMediaEngine, BadRemoteDescriptionsAreRefused) {
    auto engine = testEngine();
    // The valid offer comes from a throwaway stream and connection that are stopped and closed
    // before the cases run.
    const QString good = [&] {
        auto stream = await(engine->getUserMedia(MediaConstraints{}));
        auto pc = engine->createPeerConnection({});
        pc->addStream(stream);
        const SessionDescription offer = await(pc->createOffer(true, false));
        stream->stop();
        pc->close();
        return offer.sdp;
    }();
    ASSERT_TRUE(good.contains(QStringLiteral("m=audio")));
    QString noFingerprint = good;
    // The patterns also remove an optional carriage return, so each removed attribute takes its
    // whole line.
    noFingerprint.remove(QRegularExpression(QStringLiteral("a=fingerprint:[^\\r\\n]*\\r?\\n")));
    QString noIce = good;
    noIce.remove(QRegularExpression(QStringLiteral("a=ice-(ufrag|pwd):[^\\r\\n]*\\r?\\n")));

    const struct {
        const char* name;
        QString type;
        QString sdp;
    } cases[] = {
        {"garbage", QStringLiteral("offer"), QStringLiteral("hello")},
        {"no media", QStringLiteral("offer"), QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\n")},
        {"unknown type", QStringLiteral("pranswer"), good},
        {"no fingerprint", QStringLiteral("offer"), noFingerprint},
        {"no ICE credentials", QStringLiteral("offer"), noIce},
    };
    // Every bad description goes to the same connection and must throw. Afterwards the good offer
    // must still be accepted and answered.
    auto stream = await(engine->getUserMedia(MediaConstraints{}));
    auto pc = engine->createPeerConnection({});
    pc->addStream(stream);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_ANY_THROW(await(pc->setRemoteDescription(SessionDescription{c.type, c.sdp})));
    }
    await(pc->setRemoteDescription(SessionDescription{QStringLiteral("offer"), good}));
    const SessionDescription answer = await(pc->createAnswer());
    EXPECT_EQ(answer.type, QStringLiteral("answer"));
    stream->stop();
    pc->close();
    EXPECT_EQ(liveCapturePipelines(), 0);
}

// Closing a connection while an operation waits for the stack ends the wait with an error.
TEST(CallMediaEngine, CloseEndsAWaitingOperation) {
    auto engine = testEngine();
    auto stream = await(engine->getUserMedia(MediaConstraints{}));
    auto pc = engine->createPeerConnection({});
    pc->addStream(stream);
    // The offer task is created but not awaited before the connection closes, so awaiting it
    // afterwards must throw, and no capture pipeline may remain.
    QCoro::Task<SessionDescription> offer = pc->createOffer(true, false);
    stream->stop();
    pc->close();
    EXPECT_ANY_THROW(await(std::move(offer)));
    EXPECT_EQ(liveCapturePipelines(), 0);
}

}  // namespace
}  // namespace tovio
