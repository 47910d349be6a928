// Calls through the whole app: asha in a window against the reference server, ravi as a second
// device with his own call page. Media run on GStreamer with test sources (set for this test).
#include <QCheckBox>
#include <QToolButton>

#include "app/app_fixture.h"
#include "app/open_call.h"
#include "calls/call_session.h"
#include "platform/tone_player.h"
#include "screens/call_controls.h"
#include "screens/call_screen.h"
#include "screens/chat_fixture.h"
#include "screens/chat_screen.h"
#include "store/chat_store.h"
#include "support/server_process.h"
#include "ui/navigator.h"
#include "widgets/call_round_button.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

// Whether each page showed its text at some moment: a page shows the end of the call for a
// moment only, and the two sides learn of it at different times.
::testing::AssertionResult bothShow(const QPointer<CallScreen>& one, const QString& oneText,
                                    const QPointer<CallScreen>& other, const QString& otherText) {
    bool sawOne = false;
    bool sawOther = false;
    QString lastOne;
    QString lastOther;
    waitFor([&] {
        if (one) {
            lastOne = one->status();
            sawOne = sawOne || lastOne == oneText;
        }
        if (other) {
            lastOther = other->status();
            sawOther = sawOther || lastOther == otherText;
        }
        return sawOne && sawOther;
    });
    if (sawOne && sawOther) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "last shown: \"" << lastOne.toStdString() << "\" and \""
                                         << lastOther.toStdString() << "\"";
}

struct CallShellTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        app = makeApp(server.origin(), profile.path(), QSize(1000, 760));
        shell = enterShell(*app, server.demoPassword());
        ASSERT_TRUE(shell);
        ravi = std::make_unique<Device>(server.origin(), ravisDir.path(), u"ravi"_s,
                                        server.demoPassword());
        ASSERT_TRUE(ravi->ok);
        await(ravi->store->start());
        ravisWindow.setHome(new QWidget);
        ravisWindow.resize(420, 760);
        ravisWindow.show();
        for (const Chat& c : shell->store()->chats()) {
            if (c.kind == ChatKind::direct && c.other == u"ravi"_s) {
                chat = c.id;
            }
        }
        ASSERT_NE(chat, 0);
    }
    void TearDown() override {
        ravisWindow.setHome(new QWidget);
        if (shell) {
            app->navigator()->popToFirst();
            QTest::qWait(300);
            shell->store()->stop();
            waitFor([&] { return !shell->store()->syncing(); }, 3000);
        }
        if (ravi) {
            ravi->store->stop();
        }
        QTest::qWait(300);
        app.reset();
    }

    // The call page on top of asha's window, once there is one.
    CallScreen* ashasPage() {
        CallScreen* page = nullptr;
        waitFor([&] {
            page = qobject_cast<CallScreen*>(app->navigator()->top());
            return page != nullptr;
        });
        return page;
    }

    // Ravi's phone rings: his page for the call ringing for him, as his shell would open it.
    CallScreen* ravisPage() {
        std::optional<CallInfo> ringing;
        waitFor([&] {
            await(ravi->store->syncNow());
            for (const CallInfo& call : ravi->store->calls()) {
                if (!call.outgoing && call.state == CallState::ringing && call.here) {
                    ringing = call;
                }
            }
            return ringing.has_value();
        });
        if (!ringing) {
            return nullptr;
        }
        auto* page = new CallScreen(new CallSession(*ringing, *ravi->store, ravi->service));
        ravisWindow.push(page);
        return page;
    }

    ServerProcess server{{u"--ring-seconds"_s, u"60"_s}};
    TempDir profile;
    TempDir ravisDir;
    std::unique_ptr<TovioApp> app;
    HomeShell* shell = nullptr;
    std::unique_ptr<Device> ravi;
    Navigator ravisWindow;
    qint64 chat = 0;
};

TEST_F(CallShellTest, CallPlacedFromTheChatRingsConnectsAndEndsOnBothSides) {
    shell->open(shell, chat);
    ChatScreen* pane = nullptr;
    ASSERT_TRUE(waitFor([&] {
        pane = shell->findChild<ChatScreen*>();
        return pane && pane->chatId() == chat;
    }));
    auto* voice = pane->findChild<QToolButton*>(u"voiceCall"_s);
    ASSERT_TRUE(waitFor([&] { return voice->isVisible(); }));
    voice->click();

    QPointer<CallScreen> asha = ashasPage();
    ASSERT_TRUE(asha);
    EXPECT_EQ(asha->status(), u"Ringing…"_s);
    ASSERT_TRUE(asha->tone());
    EXPECT_TRUE(asha->tone()->file().endsWith(u"ringback.wav"_s));

    QPointer<CallScreen> ravis = ravisPage();
    ASSERT_TRUE(ravis);
    EXPECT_EQ(ravis->status(), u"Incoming voice call"_s);
    ASSERT_TRUE(ravis->tone());
    EXPECT_TRUE(ravis->tone()->file().endsWith(u"ring.wav"_s));
    EXPECT_TRUE(ravis->controls()->accept()->isVisible());
    EXPECT_TRUE(ravis->controls()->decline()->isVisible());

    QTest::mouseClick(ravis->controls()->accept(), Qt::LeftButton);
    const auto clock = [](CallScreen* page) {
        return page && page->session()->state() == CallPhase::connected &&
               page->status().contains(u':');
    };
    ASSERT_TRUE(waitFor([&] { return clock(asha) && clock(ravis); }, 30000))
        << asha->status().toStdString() << " / " << ravis->status().toStdString();
    EXPECT_EQ(asha->tone(), nullptr);
    EXPECT_EQ(ravis->tone(), nullptr);

    // Mute reaches the session on asha's side.
    QTest::mouseClick(asha->controls()->mute(), Qt::LeftButton);
    EXPECT_TRUE(asha->session()->muted());

    QTest::mouseClick(asha->controls()->end(), Qt::LeftButton);
    // Each side shows the end for a moment; the other side learns of it at its next poll.
    ASSERT_TRUE(bothShow(asha, u"Call ended"_s, ravis, u"Call ended"_s));
    // Both pages close by themselves shortly after.
    ASSERT_TRUE(waitFor([&] { return !asha && !ravis; }, 15000));
    EXPECT_EQ(app->navigator()->top(), app->navigator()->home());
}

TEST_F(CallShellTest, IncomingCallRingsFromTheShellAndCanBeDeclinedOrCancelled) {
    struct Case {
        bool declineHere;
        QString ashasText;
        QString ravisText;
    };
    const Case cases[] = {
        {true, u"Call declined"_s, u"Call declined"_s},
        {false, u"Call ended"_s, u"Call cancelled"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declineHere ? "declined" : "cancelled");
        const CallInfo placed = await(ravi->service.startCall(chat, false));
        auto* ravisSide = new CallScreen(new CallSession(placed, *ravi->store, ravi->service));
        ravisWindow.push(ravisSide);
        QPointer<CallScreen> ravis = ravisSide;
        EXPECT_EQ(ravis->status(), u"Ringing…"_s);

        // asha's shell rings on its own (its sync finds the call) and opens her page.
        QPointer<CallScreen> asha = ashasPage();
        ASSERT_TRUE(asha);
        EXPECT_EQ(asha->status(), u"Incoming voice call"_s);
        EXPECT_TRUE(asha->tone() && asha->tone()->playing());
        EXPECT_EQ(asha->controls()->accept()->callIcon(), CallIcon::phone);

        if (c.declineHere) {
            QTest::mouseClick(asha->controls()->decline(), Qt::LeftButton);
        } else {
            QTest::mouseClick(ravis->controls()->end(), Qt::LeftButton);
        }
        ASSERT_TRUE(bothShow(asha, c.ashasText, ravis, c.ravisText));
        ASSERT_TRUE(waitFor([&] { return !asha && !ravis; }, 15000));
        // Later syncs still listing the ended call never ring again.
        await(shell->store()->syncNow());
        QTest::qWait(200);
        EXPECT_EQ(app->navigator()->depth(), 1);
    }
}

}  // namespace
}  // namespace tovio::test
