/*
 * Drives the call screen through whole calls against a scripted HTTP server and the fake media
 * engine. The fixture answers the ICE and signal-posting routes. serverSays rewrites what every
 * poll of the call's signal route returns, so a test moves the call on by changing the server's
 * view rather than by calling the session. open builds a CallSession with short timings, wraps it
 * in a CallScreen and pushes it on the Navigator, whose depth and top show whether the page
 * closed. Separate tests check the halo's pulse geometry, the video cover rectangle and the
 * looping tone player, fed a WAV built in memory.
 */
#include "screens/call_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <memory>

#include "api/api.h"
#include "api/chat_service.h"
#include "call_fake_engine.h"
#include "calls/call_session.h"
#include "platform/tone_player.h"
#include "screens/call_controls.h"
#include "store/chat_store.h"
#include "support/async.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "ui/navigator.h"
#include "widgets/call_halo.h"
#include "widgets/call_round_button.h"
#include "widgets/call_video_view.h"

namespace tovio {
namespace {

using namespace Qt::StringLiterals;

// Pumps events until done returns true or ms run out; the 15 s default leaves room for steps that
// wait on polls and timers.
template <typename F>
bool waitFor(F done, int ms = 15000) {
    return QTest::qWaitFor(done, ms);
}

// Builds call 7 in chat 1 as JSON. Example: callJson("ringing", "audio", true) ends with
// "state":"ringing","outgoing":true,"here":true}. here=false with state accepted is the case the
// screen shows as answered on another device.
std::string callJson(const char* state, const char* kind, bool outgoing, bool here = true) {
    return std::string(R"({"id":7,"chat_id":1,"peer_name":"Ravi","kind":")") + kind +
           R"(","state":")" + state + R"(","outgoing":)" + (outgoing ? "true" : "false") +
           R"(,"here":)" + (here ? "true" : "false") + "}";
}

// Turns buttons into their object names, so a test can compare which are shown and in what order
// as a plain list.
QStringList names(const QList<CallRoundButton*>& buttons) {
    QStringList out;
    for (auto* b : buttons) {
        out.append(b->objectName());
    }
    return out;
}

// asha's side of call 7 with Ravi in chat 1, on a scripted server; media through the fake engine.
struct CallScreenTest : ::testing::Test {
    // A plain home page means that popping the call page leaves depth 1; at 420 px wide the
    // in-call buttons fit on one row.
    void SetUp() override {
        window.setHome(new QWidget);
        window.resize(420, 760);
        window.show();
        server.json("GET", "/api/v1/chat/calls/ice", R"({"ice":[]})");
        server.json("POST", "/api/v1/chat/calls/7/signal", R"({"ok":true})");
    }
    void TearDown() override {
        // Replacing the home page drops any pushed call page, and the short wait lets pending
        // deletions and replies run before the fixture's members go.
        window.setHome(new QWidget);
        QTest::qWait(50);
    }

    // The server's view of the call on every poll, and what accept/decline/end answer.
    void serverSays(const char* state, bool outgoing, const std::string& queue = "[]",
                    bool here = true) {
        // Reads the kind that open stored last, so open must come first; queue is the raw JSON
        // list of signals that each poll hands out.
        const std::string call = callJson(state, kind, outgoing, here);
        server.json("GET", "/api/v1/chat/calls/7/signal",
                    R"({"call":)" + call + R"(,"signals":)" + queue + "}");
    }

    CallScreen* open(const char* callKind, bool outgoing) {
        kind = callKind;
        serverSays("ringing", outgoing);
        // Each action answers with the call in its new state: accept as accepted, decline and end
        // both as ended.
        for (const char* action : {"accept", "decline", "end"}) {
            const char* state = std::string(action) == "accept" ? "accepted" : "ended";
            server.json("POST", std::string("/api/v1/chat/calls/7/") + action,
                        R"({"call":)" + callJson(state, kind, outgoing) + "}");
        }
        const CallInfo call = CallInfo::fromJson(
            QJsonDocument::fromJson(QByteArray::fromStdString(callJson("ringing", kind, outgoing)))
                .object());
        auto* session = new CallSession(call, store, service, engine);
        // Shortened timings so that polls and the page's closing fit inside the waits used below.
        session->setTimings({50, 200, 200, 500});
        auto* screen = new CallScreen(session);
        window.push(screen);
        return screen;
    }

    // Counts POSTs to one exact path among the requests the server has received since the last
    // clearRequests.
    int posts(const std::string& path) {
        int n = 0;
        for (const auto& r : server.requests()) {
            n += r.method == "POST" && r.path == path;
        }
        return n;
    }

    test::ScriptedServer server;
    Api api{server.origin()};
    ChatService service{api};
    // A store for user asha whose two callbacks do nothing and return at once.
    ChatStore store{service, u"asha"_s, []() -> QCoro::Task<> { co_return; },
                    []() -> QCoro::Task<std::shared_ptr<SecretKeys>> {
                        co_return std::shared_ptr<SecretKeys>();
                    }};
    // Shared, so tests can set failMedia and read lastStream while sessions hold the same engine.
    std::shared_ptr<test::FakeEngine> engine = std::make_shared<test::FakeEngine>();
    Navigator window;
    // The call kind used by the last open; serverSays builds its JSON with it.
    const char* kind = "audio";
};

TEST_F(CallScreenTest, RingingShowsWhoCallsWithTheRightToneAndButtons) {
    struct Case {
        const char* kind;
        bool outgoing;
        QString status;
        QString tone;
        QStringList buttons;
        CallIcon acceptIcon;
    };
    const Case cases[] = {
        {"video",
         false,
         u"Incoming video call"_s,
         u"ring.wav"_s,
         {u"decline"_s, u"accept"_s},
         CallIcon::videoCamera},
        {"audio",
         false,
         u"Incoming voice call"_s,
         u"ring.wav"_s,
         {u"decline"_s, u"accept"_s},
         CallIcon::phone},
        {"video", true, u"Ringing…"_s, u"ringback.wav"_s, {u"mute"_s, u"camera"_s, u"end"_s}},
        {"audio", true, u"Ringing…"_s, u"ringback.wav"_s, {u"mute"_s, u"end"_s}},
    };
    // Each case opens and then pops its own page, so the four calls run one after another on the
    // same server routes for call 7.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.outgoing ? " out" : " in"));
        auto* screen = open(c.kind, c.outgoing);
        EXPECT_EQ(screen->status(), c.status);
        EXPECT_EQ(screen->notice(), u"Encrypted call · never recorded"_s);
        ASSERT_TRUE(screen->tone());
        EXPECT_TRUE(screen->tone()->playing());
        EXPECT_TRUE(screen->tone()->file().endsWith(u"assets/sounds/"_s + c.tone));
        EXPECT_EQ(names(screen->controls()->shown()), c.buttons);
        if (!c.outgoing) {
            EXPECT_EQ(screen->controls()->accept()->callIcon(), c.acceptIcon);
            EXPECT_EQ(screen->controls()->accept()->diameter(), 70);
        }
        EXPECT_TRUE(screen->halo()->isVisible());
        EXPECT_TRUE(screen->halo()->ringing());
        EXPECT_FALSE(screen->selfView()->isVisible());
        // Still ringing after several polls: the tone keeps playing, nothing closes.
        QTest::qWait(300);
        EXPECT_EQ(window.top(), screen);
        EXPECT_TRUE(screen->tone() && screen->tone()->playing());
        // Popping while it rings hangs up the call; the short wait lets that settle before the
        // next case opens call 7 again.
        window.pop();
        QTest::qWait(20);
    }
}

TEST_F(CallScreenTest, HaloPulsesOnlyWhileRinging) {
    CallHalo halo;
    struct Case {
        bool ringing;
        qreal pulse;
        qreal spacing;
        qreal opacity;
    };
    // Read from the cases: while ringing, spacing grows from 6 to 16 and opacity falls from 0.25
    // to 0 as pulse goes from 0 to 1, so pulse 0.5 gives 11 and 0.125. When not ringing, spacing
    // stays 6 and opacity 0 whatever the pulse.
    for (const auto c : {Case{true, 0, 6, 0.25}, Case{true, 0.5, 11, 0.125}, Case{true, 1, 16, 0},
                         Case{false, 0.5, 6, 0}}) {
        halo.setRinging(c.ringing);
        halo.setPulse(c.pulse);
        EXPECT_DOUBLE_EQ(halo.spacing(), c.spacing) << c.ringing << " " << c.pulse;
        EXPECT_DOUBLE_EQ(halo.opacity(), c.opacity) << c.ringing << " " << c.pulse;
    }
}

TEST_F(CallScreenTest, TheTopLineSaysWhetherTheCallIsEndToEnd) {
    struct Case {
        const char* chatKind;
        QString notice;
    };
    // Only a chat of kind secret changes the notice; direct and group chats read the same.
    for (const auto& c : {Case{"direct", u"Encrypted call · never recorded"_s},
                          Case{"secret", u"End-to-end encrypted call"_s},
                          Case{"group", u"Encrypted call · never recorded"_s}}) {
        server.json("GET", "/api/v1/chat/chats",
                    std::string(R"({"cursor":1,"items":[{"id":1,"kind":")") + c.chatKind +
                        R"(","title":"Ravi","other":"ravi"}]})");
        // Refreshing first puts chat 1 and its kind in the store before the screen opens.
        test::await(store.refresh());
        ASSERT_TRUE(store.chat(1));
        auto* screen = open("audio", false);
        EXPECT_EQ(screen->notice(), c.notice) << c.chatKind;
        window.pop();
        QTest::qWait(20);
    }
}

TEST_F(CallScreenTest, AcceptingStopsTheToneBeforeTheServerAnswers) {
    auto* screen = open("video", false);
    ASSERT_TRUE(screen->tone());
    test::ScriptedAnswer held;
    held.body = R"({"call":)" + callJson("accepted", "video", false) + "}";
    // hold keeps the accept reply back until release, so the checks below see the screen before
    // the server has answered.
    held.hold = true;
    server.script("POST", "/api/v1/chat/calls/7/accept", held);
    QTest::mouseClick(screen->controls()->accept(), Qt::LeftButton);
    EXPECT_EQ(screen->tone(), nullptr);
    EXPECT_EQ(screen->status(), u"Connecting…"_s);
    EXPECT_FALSE(screen->halo()->ringing());
    EXPECT_EQ(names(screen->controls()->shown()), (QStringList{u"mute"_s, u"camera"_s, u"end"_s}));
    EXPECT_TRUE(screen->selfView()->isVisible());
    // Lets the held reply finish before TearDown runs.
    server.release();
}

TEST_F(CallScreenTest, LeavingWhileItRingsDeclinesOrCancelsAndThePageClosesLater) {
    struct Case {
        bool outgoing;
        std::string request;
        QString status;
    };
    const Case cases[] = {
        {false, "/api/v1/chat/calls/7/decline", u"Call declined"_s},
        {true, "/api/v1/chat/calls/7/end", u"Call cancelled"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        server.clearRequests();
        // QPointer becomes null once the page is deleted, which the final wait depends on.
        QPointer<CallScreen> screen = open("audio", c.outgoing);
        // Escape while it rings posts decline for an incoming call and end for an outgoing one.
        QTest::keyClick(screen, Qt::Key_Escape);
        // The page stays: the call ends first.
        EXPECT_EQ(window.top(), screen.data());
        ASSERT_TRUE(waitFor([&] { return screen && screen->status() == c.status; }));
        EXPECT_EQ(posts(c.request), 1);
        EXPECT_EQ(screen->tone(), nullptr);
        EXPECT_TRUE(screen->controls()->shown().isEmpty());
        EXPECT_GT(screen->controls()->height(), 0);  // the empty area keeps its height
        EXPECT_TRUE(screen->leaving());
        EXPECT_EQ(window.top(), screen.data());
        // The page closes itself after a delay; 10 s bounds the wait.
        ASSERT_TRUE(waitFor([&] { return window.top() != screen.data(); }, 10000));
        EXPECT_EQ(window.depth(), 1);
    }
}

TEST_F(CallScreenTest, TheServerEndingTheCallShowsWhy) {
    struct Case {
        const char* state;
        bool here;
        QString status;
    };
    const Case cases[] = {
        {"missed", true, u"No answer"_s},
        {"ended", true, u"Call ended"_s},
        {"declined", true, u"Call declined"_s},
        {"accepted", false, u"Answered on another device"_s},
        {"failed", true, u"Call ended"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        QPointer<CallScreen> screen = open("audio", false);
        ASSERT_TRUE(screen->tone());
        // Only the poll answer changes; the session reads the new state on a later poll and ends
        // the call with the matching text.
        serverSays(c.state, false, "[]", c.here);
        ASSERT_TRUE(waitFor([&] { return screen && screen->status() == c.status; }));
        EXPECT_EQ(screen->tone(), nullptr);
        ASSERT_TRUE(waitFor([&] { return !screen; }, 10000));
        EXPECT_EQ(window.depth(), 1);
    }
}

TEST_F(CallScreenTest, NoMicrophoneOrCameraEndsTheCallWithItsText) {
    // getUserMedia now throws, so accepting fails before any media exists.
    engine->failMedia = true;
    auto* screen = open("video", false);
    QTest::mouseClick(screen->controls()->accept(), Qt::LeftButton);
    ASSERT_TRUE(
        waitFor([&] { return screen->status() == u"Could not use the microphone or camera."_s; }));
    // The test checks for at least one end POST rather than exactly one.
    EXPECT_GE(posts("/api/v1/chat/calls/7/end"), 1);
}

TEST_F(CallScreenTest, ConnectedVideoCallShowsClockPicturesAndToggles) {
    auto* screen = open("video", true);
    CallSession* session = screen->session();
    serverSays("accepted", true);
    // Once the server says accepted, the caller posts exactly one signal, and by then the ringback
    // tone is gone.
    ASSERT_TRUE(waitFor([&] { return posts("/api/v1/chat/calls/7/signal") == 1; }));
    EXPECT_EQ(screen->tone(), nullptr);
    // The queued answer sets the remote description; with the local one already set, FakePeer
    // reports connected and adds its audio and video tracks.
    serverSays("accepted", true,
               R"([{"id":1,"type":"answer","data":"{\"type\":\"answer\",\"sdp\":\"v=0\"}"}])");
    ASSERT_TRUE(waitFor([&] { return session->state() == CallPhase::connected; }));
    ASSERT_TRUE(waitFor([&] { return session->remoteVideo(); }));
    EXPECT_EQ(screen->status(), u"0:00"_s);
    // statusText depends only on the session and the given time. Example: 65 s after connecting
    // reads 1:05, that is minutes then two-digit seconds.
    EXPECT_EQ(CallScreen::statusText(*session, session->connectedAt()->addSecs(65)), u"1:05"_s);
    // The other side's picture covers the page; the own one is in its corner.
    EXPECT_TRUE(screen->remoteView()->isVisible());
    EXPECT_FALSE(screen->halo()->isVisible());
    EXPECT_TRUE(waitFor([&] { return screen->remoteView()->hasFrame(); }));
    EXPECT_TRUE(screen->selfView()->isVisible());
    EXPECT_TRUE(waitFor([&] { return screen->selfView()->hasFrame(); }));
    // The self view is 110×150, 16 px from the right edge and 40 px from the top; at width 420
    // that puts it at x = 294.
    EXPECT_EQ(screen->selfView()->geometry(), QRect(window.width() - 16 - 110, 40, 110, 150));

    // lock succeeds only while the session still holds the stream.
    auto stream = engine->lastStream.lock();
    ASSERT_TRUE(stream);
    auto* mute = screen->controls()->mute();
    EXPECT_EQ(mute->label(), u"Mute"_s);
    QTest::mouseClick(mute, Qt::LeftButton);
    EXPECT_TRUE(session->muted());
    EXPECT_FALSE(stream->audioEnabled);
    EXPECT_EQ(mute->label(), u"Unmute"_s);
    EXPECT_EQ(mute->callIcon(), CallIcon::micOff);
    EXPECT_TRUE(mute->on());
    QTest::mouseClick(screen->controls()->camera(), Qt::LeftButton);
    EXPECT_TRUE(session->cameraOff());
    EXPECT_FALSE(stream->videoEnabled);
    EXPECT_FALSE(screen->selfView()->isVisible());
    EXPECT_EQ(screen->controls()->camera()->callIcon(), CallIcon::cameraOff);

    QTest::mouseClick(screen->controls()->end(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->status() == u"Call ended"_s; }));
    // Ending the call stops the local stream, which FakeStream records.
    EXPECT_TRUE(stream->stopped);
    EXPECT_FALSE(screen->remoteView()->isVisible());
}

TEST_F(CallScreenTest, InCallButtonsWrapOnANarrowWindow) {
    auto* screen = open("video", true);
    auto* controls = screen->controls();
    QApplication::processEvents();
    // Counts distinct button tops; one value means all shown buttons are on one row.
    const auto rows = [&] {
        QSet<int> tops;
        for (auto* b : controls->shown()) {
            tops.insert(b->geometry().top());
        }
        return tops.size();
    };
    EXPECT_EQ(rows(), 1);
    // Centred: as much room on the left as on the right.
    const int left = controls->mute()->geometry().left();
    // right() is inclusive, hence the minus one, so right counts the pixels past the last button.
    const int right = controls->width() - controls->end()->geometry().right() - 1;
    EXPECT_LE(std::abs(left - right), 1);
    // At 190 px the three in-call buttons no longer fit on one row.
    window.resize(190, 760);
    QApplication::processEvents();
    EXPECT_GE(rows(), 2);
    for (auto* b : controls->shown()) {
        EXPECT_TRUE(controls->rect().contains(b->geometry())) << b->objectName().toStdString();
    }
}

TEST(CallVideoView, CoversTheViewWithoutStretching) {
    struct Case {
        QSizeF frame;
        QSizeF view;
        QRectF shown;
    };
    const Case cases[] = {
        // The own camera's tall frame: cut at the sides.
        {{640, 480}, {110, 150}, {144, 0, 352, 480}},
        // A wide window: cut at top and bottom.
        {{640, 480}, {1280, 480}, {0, 120, 640, 240}},
        // The same shape: all of it.
        {{640, 480}, {320, 240}, {0, 0, 640, 480}},
        // Nothing to show.
        {{0, 0}, {320, 240}, {}},
    };
    for (const auto& c : cases) {
        // The expected rectangles are the largest centred part of the frame with the view's shape.
        // Example: frame 640×480 and view 110×150 keep the full height 480 and a width of
        // 480·110/150 = 352, offset by (640−352)/2 = 144. An empty frame gives an empty rectangle.
        EXPECT_EQ(CallVideoView::coverSource(c.frame, c.view), c.shown) << c.view.width();
    }
}

TEST_F(CallScreenTest, SurvivesThePageOrTheSessionGoingFirst) {
    // The page goes while the call rings: the call is hung up, nothing is left behind.
    {
        QPointer<CallScreen> screen = open("audio", true);
        QPointer<CallSession> session = screen->session();
        window.pop();
        // Popping the ringing outgoing call deletes both the page and the session and posts end
        // exactly once.
        ASSERT_TRUE(waitFor([&] { return !screen && !session; }));
        ASSERT_TRUE(waitFor([&] { return posts("/api/v1/chat/calls/7/end") == 1; }));
    }
    // The page goes while its hang-up still waits for the server.
    {
        test::ScriptedAnswer held;
        held.body = R"({"ok":true})";
        held.hold = true;
        server.clearRequests();
        QPointer<CallScreen> screen = open("audio", false);
        server.script("POST", "/api/v1/chat/calls/7/decline", held);
        QTest::mouseClick(screen->controls()->decline(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return posts("/api/v1/chat/calls/7/decline") == 1; }));
        // The page is dropped while the decline reply is still held; the reply is released only
        // afterwards.
        window.setHome(new QWidget);
        ASSERT_TRUE(waitFor([&] { return !screen; }));
        server.release();
        // Gives the released reply time to arrive after the page is gone.
        QTest::qWait(200);
    }
    // The session ends under the page, then the window goes before the page closes itself.
    {
        // A navigator of its own, so it can be destroyed while the page is still waiting to close
        // itself.
        auto nav = std::make_unique<Navigator>();
        nav->setHome(new QWidget);
        nav->show();
        server.clearRequests();
        kind = "audio";
        serverSays("ringing", false);
        auto* session = new CallSession(
            CallInfo::fromJson(QJsonDocument::fromJson(
                                   QByteArray::fromStdString(callJson("ringing", "audio", false)))
                                   .object()),
            store, service, engine);
        session->setTimings({50, 200, 200, 500});
        QPointer<CallScreen> screen = new CallScreen(session);
        nav->push(screen);
        serverSays("ended", false);
        ASSERT_TRUE(waitFor([&] { return screen && screen->leaving(); }));
        // The navigator goes during the leave delay; the page is expected to be gone within that
        // delay plus a margin.
        nav.reset();
        QTest::qWait(CallScreen::kLeaveMs + 300);
        EXPECT_TRUE(screen.isNull());
    }
}

// A mono 16-bit WAV of `ms` milliseconds of a quiet tone at 8 kHz.
QByteArray wavOf(int ms) {
    // 8 samples per millisecond at 8 kHz, 2 bytes each. Example: 100 ms gives 800 samples and 1600
    // bytes.
    const int samples = 8 * ms;
    QByteArray pcm(samples * 2, 0);
    for (int i = 0; i < samples; ++i) {
        // A square wave of 8 samples high and 8 low: a 16-sample period, which is 500 Hz at 8 kHz.
        qToLittleEndian<qint16>(static_cast<qint16>(i % 16 < 8 ? 2000 : -2000), pcm.data() + 2 * i);
    }
    QByteArray out;
    const auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    // The 44-byte header: the RIFF size is 36 plus the data size, then a 16-byte format chunk
    // giving PCM format 1, one channel, 8000 Hz, 16000 bytes per second, block align 2 and 16 bits
    // per sample.
    out += "RIFF";
    u32(36 + pcm.size());
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    out += "data";
    u32(pcm.size());
    return out + pcm;
}

TEST(CallTone, LoopsUntilStoppedAndFailsQuietly) {
    // Puts the name fakesink in the environment before any player below is made.
    qputenv("TOVIO_AUDIO_SINK", "fakesink");
    test::TempDir dir;
    const QString good = dir.path() + u"/short.wav"_s;
    const QString broken = dir.path() + u"/broken.wav"_s;
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wavOf(100));
        QFile g(broken);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        // A RIFF/WAVE opening followed by junk instead of valid chunks, padded with 4000 bytes.
        g.write(QByteArray("RIFF....WAVEjunk") + QByteArray(4000, 'x'));
    }
    // A short sound starts over at its end, again and again, until stopped.
    {
        TonePlayer tone(good);
        ASSERT_TRUE(tone.play());
        EXPECT_TRUE(tone.playing());
        // A 100 ms sound reaches three restarts well within 10 s; loops counts those restarts.
        ASSERT_TRUE(waitFor([&] { return tone.loops() >= 3; }, 10000)) << tone.loops();
        tone.stop();
        EXPECT_FALSE(tone.playing());
        const int loops = tone.loops();
        // After stop the loop count must not grow.
        QTest::qWait(300);
        EXPECT_EQ(tone.loops(), loops);
        // And plays again from the start.
        ASSERT_TRUE(tone.play());
        EXPECT_EQ(tone.loops(), 0);
    }
    // A missing file does not play; a broken one stops with `failed`.
    {
        TonePlayer missing(dir.path() + u"/none.wav"_s);
        EXPECT_FALSE(missing.play());
        EXPECT_FALSE(missing.playing());
        TonePlayer bad(broken);
        QSignalSpy failed(&bad, &TonePlayer::failed);
        // A broken file is either refused by play or fails later; only in the second case is a
        // single failed signal awaited.
        if (bad.play()) {
            ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }, 10000));
        }
        EXPECT_FALSE(bad.playing());
    }
    // The packaged tones are there and play.
    for (const char* name : {"ring.wav", "ringback.wav"}) {
        // soundFile turns a bare name into the path of the packaged sound; each tone must still be
        // playing 200 ms after it starts.
        TonePlayer tone(TonePlayer::soundFile(QString::fromLatin1(name)));
        EXPECT_TRUE(tone.play()) << name;
        QTest::qWait(200);
        EXPECT_TRUE(tone.playing()) << name;
    }
}

}  // namespace
}  // namespace tovio
