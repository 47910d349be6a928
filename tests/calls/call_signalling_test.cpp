// The call session's ringing, signalling and endings against the reference server, on a media
// engine without media.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "calls/call_fixture.h"
#include "calls/fake_media_engine.h"

namespace tovio {
namespace {

using test::await;
using test::CallDevice;
using test::FakeEngine;
using test::FakePeer;
using test::waitUntil;

// Each test gets a fresh fixture under gtest, so each starts its own server process, signs in two
// devices and opens one direct chat between them; every helper below works on that chat and on the
// two shared engines.
class CallSignalling : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT in SetUp stops the test before any device is built against a server that
        // did not start.
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        asha = std::make_unique<CallDevice>(server, QStringLiteral("asha"));
        ravi = std::make_unique<CallDevice>(server, QStringLiteral("ravi"));
        // The chat is opened from the caller's side, and its id is kept for every call place()
        // starts.
        chatId = await(asha->service.direct(QStringLiteral("ravi"))).id;
        asha->sync();
        ravi->sync();
    }

    // asha's session for a new call, polling.
    std::unique_ptr<CallSession> place(bool video = false) {
        // Every call placed here uses the fixture's one callerMedia engine, so its record of
        // constraints, streams and peers grows across calls in the same test; init() is awaited,
        // so the returned session has already run it.
        const CallInfo placed = await(asha->service.startCall(chatId, video));
        auto s = asha->session_for(placed, callerMedia);
        await(s->init());
        return s;
    }
    // ravi's session for the call that rings him, polling.
    std::unique_ptr<CallSession> ring(CallDevice& device, std::shared_ptr<FakeEngine> media) {
        std::optional<CallInfo> offered;
        // The lambda stores each polled result in offered, so when waitUntil stops, offered holds
        // the call that was seen, or stays empty if nothing rang.
        waitUntil([&] { return (offered = device.incoming()).has_value(); });
        // EXPECT rather than ASSERT because gtest allows ASSERT only in functions returning void;
        // the failure is recorded and nullptr returned, which each caller checks with ASSERT_TRUE.
        EXPECT_TRUE(offered);
        if (!offered) {
            return nullptr;
        }
        auto s = device.session_for(*offered, std::move(media));
        await(s->init());
        return s;
    }
    static bool ended(const std::unique_ptr<CallSession>& s) {
        return s->state() == CallPhase::ended;
    }
    // Only the callee acts; the caller reaches connected through the signals the server relays. A
    // failed ASSERT here returns from this helper only, so the test itself carries on.
    void connectBoth(std::unique_ptr<CallSession>& caller, std::unique_ptr<CallSession>& callee) {
        await(callee->accept());
        ASSERT_TRUE(waitUntil([&] {
            return caller->state() == CallPhase::connected &&
                   callee->state() == CallPhase::connected;
        }));
    }

    // As a member it is constructed before SetUp runs; the flags are passed to the server process
    // as they stand.
    test::ServerProcess server{{QStringLiteral("--threads"), QStringLiteral("32"),
                                QStringLiteral("--scrypt-log-n"), QStringLiteral("12")}};
    std::unique_ptr<CallDevice> asha;
    std::unique_ptr<CallDevice> ravi;
    // One engine per side for the whole test: FakeEngine keeps every peer it makes and every
    // stream it hands out, and peer() gives the newest peer.
    std::shared_ptr<FakeEngine> callerMedia = std::make_shared<FakeEngine>();
    std::shared_ptr<FakeEngine> calleeMedia = std::make_shared<FakeEngine>();
    qint64 chatId = 0;
};

TEST_F(CallSignalling, RingingEndsWithEachSidesReason) {
    struct Case {
        const char* name;
        bool calleeDeclines;  // else the caller hangs up while it rings
        CallEndReason caller;
        CallEndReason callee;
    };
    // Each case names who ends the ringing and the reason each side must end with; the two sides
    // do not always agree.
    const Case cases[] = {
        {"callee declines", true, CallEndReason::declined, CallEndReason::declined},
        // The server keeps a cancelled call as "ended" for the callee.
        {"caller cancels", false, CallEndReason::cancelled, CallEndReason::ended},
    };
    // Both cases run in the same fixture, on one server and one chat, one call after the other;
    // SCOPED_TRACE labels any failure with its case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto caller = place();
        auto callee = ring(*ravi, calleeMedia);
        ASSERT_TRUE(callee);
        EXPECT_EQ(caller->state(), CallPhase::ringing);
        if (c.calleeDeclines) {
            await(callee->decline());
        } else {
            await(caller->hangUp());
        }
        // The other side learns of the end only through the server, hence the wait; EXPECT lets
        // the test go on so the reasons are still reported.
        EXPECT_TRUE(waitUntil([&] { return ended(caller) && ended(callee); }));
        EXPECT_EQ(caller->endReason(), c.caller);
        EXPECT_EQ(callee->endReason(), c.callee);
        // Nothing was opened for a call that never connected.
        EXPECT_TRUE(callerMedia->streams.empty());
        EXPECT_TRUE(calleeMedia->streams.empty());
    }
}

TEST_F(CallSignalling, AcceptedCallConnectsAndHangUpReachesThePeer) {
    // place(true) starts a video call, which drives the constraints, speaker and offer checked
    // below.
    auto caller = place(true);
    auto callee = ring(*ravi, calleeMedia);
    ASSERT_TRUE(callee);
    int notified = 0;
    // Connected before accept, so every notification from accepting onward is counted.
    QObject::connect(callee.get(), &CallSession::changed, [&] { ++notified; });
    connectBoth(caller, callee);
    EXPECT_GE(notified, 2);  // "connecting", "connected"

    // A video call: front camera at 640 by 480 on both sides, loudspeaker on, video offered.
    for (auto* media : {callerMedia.get(), calleeMedia.get()}) {
        ASSERT_EQ(media->constraints.size(), 1u);
        EXPECT_TRUE(media->constraints[0].video);
        EXPECT_EQ(media->constraints[0].width, 640);
        EXPECT_EQ(media->constraints[0].height, 480);
        // The speaker is on in a video call but off in a voice call, as the next test shows.
        EXPECT_TRUE(media->peer()->speaker);
        // Loopback clients get no ICE servers.
        EXPECT_TRUE(media->peer()->iceServers.isEmpty());
    }
    // Only the caller creates an offer, so only its peer has offeredVideo set.
    EXPECT_TRUE(callerMedia->peer()->offeredVideo);
    ASSERT_EQ(calleeMedia->peer()->remotes.size(), 1u);
    EXPECT_EQ(calleeMedia->peer()->remotes[0].type, QStringLiteral("offer"));
    ASSERT_EQ(callerMedia->peer()->remotes.size(), 1u);
    // This is the text FakePeer::createAnswer makes on the callee's side, so the caller's remote
    // description is the callee's answer carried through the server.
    EXPECT_EQ(callerMedia->peer()->remotes[0].sdp, QStringLiteral("v=0 fake answer"));

    // Toggles reach the tracks.
    callee->toggleMute();
    callee->toggleCamera();
    EXPECT_FALSE(calleeMedia->streams[0]->audioEnabled);
    EXPECT_FALSE(calleeMedia->streams[0]->videoEnabled);

    await(callee->hangUp());
    // The side that hangs up has its reason, stopped stream and closed peer as soon as hangUp
    // returns; the caller needs the wait below.
    EXPECT_EQ(callee->endReason(), CallEndReason::ended);
    EXPECT_TRUE(calleeMedia->streams[0]->stopped);
    EXPECT_TRUE(calleeMedia->peer()->closed);
    EXPECT_TRUE(waitUntil([&] { return ended(caller); }));
    EXPECT_EQ(caller->endReason(), CallEndReason::ended);
    EXPECT_TRUE(callerMedia->streams[0]->stopped);

    // Closed for good: no more notifications, a second close changes nothing.
    const int before = notified;
    await(callee->hangUp());
    callee->dispose();
    EXPECT_EQ(notified, before);
    EXPECT_EQ(callee->endReason(), CallEndReason::ended);
}

TEST_F(CallSignalling, VoiceCallAsksForNoCameraAndOffersNoVideo) {
    auto caller = place(false);
    auto callee = ring(*ravi, calleeMedia);
    ASSERT_TRUE(callee);
    // Checked before accepting: a voice call starts with the speaker off.
    EXPECT_FALSE(callee->speaker());
    connectBoth(caller, callee);
    EXPECT_FALSE(callerMedia->constraints[0].video);
    EXPECT_FALSE(callerMedia->peer()->offeredVideo);
    EXPECT_FALSE(callerMedia->peer()->speaker);
}

TEST_F(CallSignalling, CallTakenOnAnotherDeviceEndsHereAsElsewhere) {
    // A second device signed in as the callee, created before the call is placed so that both
    // devices ring.
    auto laptop = std::make_unique<CallDevice>(server, QStringLiteral("ravi"));
    auto caller = place();
    auto phone = ring(*ravi, calleeMedia);
    // The laptop gets its own engine, so calleeMedia records only the phone's session.
    auto onLaptop = ring(*laptop, std::make_shared<FakeEngine>());
    ASSERT_TRUE(phone && onLaptop);
    await(onLaptop->accept());
    EXPECT_TRUE(waitUntil([&] { return ended(phone); }));
    // The phone ends with elsewhere while the call itself goes on between the caller and the
    // laptop.
    EXPECT_EQ(phone->endReason(), CallEndReason::elsewhere);
    EXPECT_TRUE(waitUntil([&] {
        return onLaptop->state() == CallPhase::connected && caller->state() == CallPhase::connected;
    }));
}

TEST_F(CallSignalling, LostConnectionHasAGracePeriod) {
    auto caller = place();
    auto callee = ring(*ravi, calleeMedia);
    ASSERT_TRUE(callee);
    connectBoth(caller, callee);
    // Kept to show that a short outage does not restart the call's clock.
    const QDateTime connectedAt = *caller->connectedAt();

    // Back within the grace period: the call and its start time stay.
    callerMedia->peer()->setState(QStringLiteral("disconnected"));
    callerMedia->peer()->setState(QStringLiteral("connected"));
    // A predicate that never holds turns waitUntil into a sleep of twice the grace period, long
    // enough for any timer the disconnect started to have fired.
    waitUntil([] { return false; }, caller->timings().graceMs * 2);
    EXPECT_EQ(caller->state(), CallPhase::connected);
    EXPECT_EQ(*caller->connectedAt(), connectedAt);

    // Gone for longer: hung up on both sides.
    callerMedia->peer()->setState(QStringLiteral("disconnected"));
    EXPECT_TRUE(waitUntil([&] { return ended(caller) && ended(callee); }));
    EXPECT_EQ(caller->endReason(), CallEndReason::ended);
    EXPECT_EQ(callee->endReason(), CallEndReason::ended);
}

TEST_F(CallSignalling, FailedConnectionOrMediaEndsTheCall) {
    {
        auto caller = place();
        auto callee = ring(*ravi, calleeMedia);
        ASSERT_TRUE(callee);
        connectBoth(caller, callee);
        // A failed state on the callee's peer ends the call on both sides.
        calleeMedia->peer()->setState(QStringLiteral("failed"));
        EXPECT_TRUE(waitUntil([&] { return ended(caller) && ended(callee); }));
        EXPECT_EQ(callee->endReason(), CallEndReason::ended);
    }
    {
        // No microphone on the callee's side: the call ends as a media failure on accept.
        calleeMedia->failMedia = true;
        auto caller = place();
        auto callee = ring(*ravi, calleeMedia);
        ASSERT_TRUE(callee);
        await(callee->accept());
        // Checked right after accept returns, with no wait: the media failure ends the callee's
        // session locally.
        EXPECT_EQ(callee->state(), CallPhase::ended);
        EXPECT_EQ(callee->endReason(), CallEndReason::media);
        EXPECT_TRUE(waitUntil([&] { return ended(caller); }));
        // The caller sees only the plain ended reason, not the callee's media failure.
        EXPECT_EQ(caller->endReason(), CallEndReason::ended);
    }
}

TEST_F(CallSignalling, UnansweredCallIsMissedOnBothSides) {
    // Its own server with a one-second ring time; the calls are built by hand because the
    // fixture's helpers work on the fixture's server and devices.
    test::ServerProcess quick{{QStringLiteral("--ring-seconds"), QStringLiteral("1"),
                               QStringLiteral("--scrypt-log-n"), QStringLiteral("12")}};
    ASSERT_TRUE(quick.ok());
    CallDevice a(quick, QStringLiteral("asha"));
    CallDevice r(quick, QStringLiteral("ravi"));
    const qint64 chat = await(a.service.direct(QStringLiteral("ravi"))).id;
    a.sync();
    const CallInfo placed = await(a.service.startCall(chat, false));
    auto caller = a.session_for(placed, callerMedia);
    await(caller->init());
    std::optional<CallInfo> offered = r.incoming();
    ASSERT_TRUE(offered);
    auto callee = r.session_for(*offered, calleeMedia);
    await(callee->init());
    // Nobody accepts, so the ring time runs out and both sides end as missed.
    EXPECT_TRUE(waitUntil([&] { return ended(caller) && ended(callee); }));
    EXPECT_EQ(caller->endReason(), CallEndReason::missed);
    EXPECT_EQ(callee->endReason(), CallEndReason::missed);
    await(callee->accept());  // too late: does nothing
    EXPECT_EQ(callee->endReason(), CallEndReason::missed);
}

// What a peer (or anyone who can post to the queue) sends that must not be used. The caller
// skips each of them, moves its cursor past it, and still takes the one good answer once.
TEST_F(CallSignalling, BadSignalsAreSkippedAndTheGoodAnswerIsTakenOnce) {
    auto caller = place();
    const qint64 callId = caller->call().id;
    await(ravi->service.acceptCall(callId));
    // Waits until the caller has set its local offer, so the signals that follow reach a session
    // already expecting an answer.
    ASSERT_TRUE(waitUntil([&] { return callerMedia->peer() && callerMedia->peer()->local; }));

    const QString answer = QStringLiteral(R"({"type":"answer","sdp":"v=0 good"})");
    struct Bad {
        const char* type;
        QString data;
    };
    const Bad bad[] = {
        {"answer", QStringLiteral("not json")},
        {"answer", QStringLiteral("[1,2]")},
        {"answer", QStringLiteral(R"({"type":"answer"})")},               // no SDP
        {"answer", QStringLiteral(R"({"type":"offer","sdp":"v=0 x"})")},  // not an answer
        {"answer", QStringLiteral("e2e1:not-sealed-for-us")},
        {"offer", QStringLiteral(R"({"type":"offer","sdp":"v=0 x"})")},  // the caller takes none
        {"hello", QStringLiteral("{}")},
    };
    // Every bad signal goes in before the good answer, in the table's order, so the caller meets
    // each of them first.
    for (const Bad& b : bad) {
        await(ravi->service.callSignal(callId, QString::fromLatin1(b.type), b.data));
    }
    await(ravi->service.callSignal(callId, QStringLiteral("answer"), answer));
    await(ravi->service.callSignal(callId, QStringLiteral("answer"), answer));  // replayed
    // Posted last: once this candidate reaches the peer, the caller has read past every signal
    // before it.
    await(ravi->service.callSignal(callId, QStringLiteral("ice"),
                                   QStringLiteral(R"({"candidate":"candidate:1 1 UDP 1 )"
                                                  R"(127.0.0.1 9 typ host","sdpMid":"0",)"
                                                  R"("sdpMLineIndex":0})")));
    FakePeer* peer = callerMedia->peer();
    ASSERT_TRUE(waitUntil([&] { return !peer->candidates.empty(); }));
    // One remote description, from the first good answer; neither a bad signal nor the replay was
    // applied.
    ASSERT_EQ(peer->remotes.size(), 1u);
    EXPECT_EQ(peer->remotes[0].sdp, QStringLiteral("v=0 good"));
    EXPECT_EQ(peer->candidates[0].sdpMid, QStringLiteral("0"));
    // Skipping bad signals must not end the call.
    EXPECT_NE(caller->state(), CallPhase::ended);
}

TEST_F(CallSignalling, SecretChatTakesOnlySealedDescriptions) {
    // The call is placed in a secret chat set up by the test helper rather than in the fixture's
    // direct chat.
    const qint64 secretId = test::activeSecretChat(*asha, *ravi, QStringLiteral("ravi"));
    const CallInfo placed = await(asha->service.startCall(secretId, false));
    auto caller = asha->session_for(placed, callerMedia);
    await(caller->init());
    ASSERT_TRUE(caller->secret());
    // As in the previous test, the callee accepts through the service with no session of its own.
    await(ravi->service.acceptCall(placed.id));
    ASSERT_TRUE(waitUntil([&] { return callerMedia->peer() && callerMedia->peer()->local; }));

    // The offer left sealed.
    CallPoll queue;
    // Reads the callee's signal queue from position 0, keeping the last poll in queue, until
    // something has been posted.
    ASSERT_TRUE(waitUntil([&] {
        queue = await(ravi->service.callSignals(placed.id, 0));
        return !queue.signalList.isEmpty();
    }));
    ASSERT_EQ(queue.signalList.size(), 1);
    // The offer is stored as cipher text; opening it with the callee's store gives JSON whose type
    // is offer.
    EXPECT_TRUE(SecretKeys::isCipher(queue.signalList[0].data));
    const std::optional<QString> opened = ravi->store->openFor(secretId, queue.signalList[0].data);
    ASSERT_TRUE(opened);
    EXPECT_EQ(QJsonDocument::fromJson(opened->toUtf8()).object().value(QStringLiteral("type")),
              QStringLiteral("offer"));

    // A plain answer in a secret chat did not come from ravi's device: skipped.
    const QString plain = QStringLiteral(R"({"type":"answer","sdp":"v=0 plain"})");
    // The plain answer goes first and the sealed one after, so if the first remote description is
    // the sealed one, the plain one was skipped.
    await(ravi->service.callSignal(placed.id, QStringLiteral("answer"), plain));
    const QString sealed =
        ravi->store->sealFor(secretId, QStringLiteral(R"({"type":"answer","sdp":"v=0 sealed"})"));
    await(ravi->service.callSignal(placed.id, QStringLiteral("answer"), sealed));
    FakePeer* peer = callerMedia->peer();
    ASSERT_TRUE(waitUntil([&] { return !peer->remotes.empty(); }));
    EXPECT_EQ(peer->remotes[0].sdp, QStringLiteral("v=0 sealed"));
    EXPECT_EQ(peer->remotes.size(), 1u);
}

TEST_F(CallSignalling, CalleeAnswersTheFirstOfferOnly) {
    auto caller = place();
    auto callee = ring(*ravi, calleeMedia);
    ASSERT_TRUE(callee);
    connectBoth(caller, callee);
    // The caller's offer once more, and an answer the callee has no use for.
    const qint64 callId = caller->call().id;
    // After connecting, the caller's device posts a second offer, an answer and a candidate
    // through its service, not through the session.
    await(asha->service.callSignal(callId, QStringLiteral("offer"),
                                   QStringLiteral(R"({"type":"offer","sdp":"v=0 again"})")));
    await(asha->service.callSignal(callId, QStringLiteral("answer"),
                                   QStringLiteral(R"({"type":"answer","sdp":"v=0 odd"})")));
    await(asha->service.callSignal(callId, QStringLiteral("ice"),
                                   QStringLiteral(R"({"candidate":"c","sdpMLineIndex":0})")));
    FakePeer* peer = calleeMedia->peer();
    // The candidate is posted last, so once it has arrived the offer and answer before it have
    // been read.
    ASSERT_TRUE(waitUntil([&] { return !peer->candidates.empty(); }));
    // Still the single remote description from the first offer, and the call stays connected.
    EXPECT_EQ(peer->remotes.size(), 1u);
    EXPECT_EQ(callee->state(), CallPhase::connected);
}

}  // namespace
}  // namespace tovio
