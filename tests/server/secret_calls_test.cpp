/*
 * Tests device key registration, the secret chat lifecycle and one-to-one calls. SecretCallsTest
 * extends DemoTest: before each test it gives asha and ravi fixed device ids and registers a
 * 32-byte key for each. Secret-chat acceptance and call state depend on the device id each Api
 * sends with its requests. Two tests sleep 2.5 s so server-side timers can fire. The missed-call
 * test starts its own server with a one-second ring time and an ICE server list.
 */
#include <QThread>

#include "server_client.h"

namespace tovio::test {
namespace {

// Two distinct 32-byte keys in Base64, as devices register them.
const QString kAshaKey = QString(QByteArray(32, 'a').toBase64());
// The two keys differ only in their repeated byte, and each decodes to exactly 32 bytes.
const QString kRaviKey = QString(QByteArray(32, 'r').toBase64());
// Each device id is 24 hex characters. The non-hex and empty cases in KeysAreChecked are refused
// against this form.
const QString kAshaDevice = "aaaaaaaaaaaaaaaaaaaaaaaa";
const QString kRaviDevice = "bbbbbbbbbbbbbbbbbbbbbbbb";
const QString kRaviOtherDevice = "cccccccccccccccccccccccc";

class SecretCallsTest : public DemoTest {
  protected:
    void SetUp() override {
        DemoTest::SetUp();
        // Base sign-in happens first. Setting deviceId means every later request from these
        // clients names its device, which acceptSecret and call state read.
        asha.api.deviceId = kAshaDevice;
        ravi.api.deviceId = kRaviDevice;
        await(asha.chat.registerKey(kAshaDevice, kAshaKey, "Windows"));
        await(ravi.chat.registerKey(kRaviDevice, kRaviKey, "Windows"));
    }
};

TEST_F(SecretCallsTest, KeysAreChecked) {
    struct Case {
        QString device, key;
    } bad[] = {{"", kAshaKey},
               {"NOT-HEX", kAshaKey},
               {kAshaDevice, "short"},
               {kAshaDevice, QString(QByteArray(31, 'x').toBase64())}};
    for (const auto& c : bad) {
        EXPECT_EQ(statusOf(asha.chat.registerKey(c.device, c.key, "Windows")), 400)
            << c.device.toStdString() << " " << c.key.toStdString();
    }
}

TEST_F(SecretCallsTest, SecretChatLifeCycle) {
    Chat started = await(asha.chat.startSecret("ravi"));
    ASSERT_TRUE(started.secret.has_value());
    EXPECT_EQ(started.secret->state, "pending");
    EXPECT_EQ(started.secret->myKey, kAshaKey);
    EXPECT_EQ(started.secret->myDevice, kAshaDevice);
    EXPECT_TRUE(started.secret->peerKey.isEmpty());
    // While the chat is pending, sending is refused with 409. The starter cannot accept their own
    // invitation.
    EXPECT_EQ(statusOf(asha.chat.sendText(started.id, "e2e1:early")), 409);
    EXPECT_EQ(statusOf(asha.chat.acceptSecret(started.id)), 400) << "the starter can't accept";

    // A device without a registered key can't accept.
    ravi.api.deviceId = kRaviOtherDevice;
    // ravi's account has a key, but this device id has none registered, so acceptance is refused.
    // Restoring the registered id lets the next accept succeed.
    EXPECT_EQ(statusOf(ravi.chat.acceptSecret(started.id)), 400);
    ravi.api.deviceId = kRaviDevice;
    Chat accepted = await(ravi.chat.acceptSecret(started.id));
    EXPECT_EQ(accepted.secret->state, "active");
    EXPECT_EQ(accepted.secret->myKey, kRaviKey);
    // After acceptance each side's view swaps the roles: ravi's myKey is his key and his peerKey
    // is asha's, and asha's view now has ravi's key as peer.
    EXPECT_EQ(accepted.secret->peerKey, kAshaKey);
    EXPECT_EQ(accepted.secret->myDevice, kRaviDevice);
    Chat fromAsha = await(asha.chat.chat(started.id)).chat;
    EXPECT_EQ(fromAsha.secret->peerKey, kRaviKey);

    QList<Message> events = await(ravi.chat.messages(started.id)).messages;
    // Creation and acceptance each leave exactly one system event.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].systemEvent().value("event").toString(), "secret_created");
    EXPECT_EQ(events[1].systemEvent().value("event").toString(), "secret_accepted");

    Message sealed = await(asha.chat.sendText(started.id, "e2e1:c2VhbGVk"));
    EXPECT_EQ(await(ravi.chat.messages(started.id)).messages.last().text, "e2e1:c2VhbGVk");
    // A secret message cannot be forwarded, and server search does not return secret messages.
    EXPECT_EQ(statusOf(ravi.chat.forward(sealed.id, {directId()})), 400);
    EXPECT_EQ(await(ravi.chat.search("e2e1")).size(), 0);

    Chat timed = await(asha.chat.secretTimer(started.id, 1));
    EXPECT_EQ(timed.secret->ttl, 1);
    // The timer accepts 1 second and refuses a negative value. Each change posts a "timer" event
    // carrying the seconds.
    EXPECT_EQ(statusOf(asha.chat.secretTimer(started.id, -5)), 400);
    Message timer = await(ravi.chat.messages(started.id)).messages.last();
    EXPECT_EQ(timer.systemEvent().value("event").toString(), "timer");
    EXPECT_EQ(timer.systemEvent().value("seconds").toInt(), 1);

    Message fleeting = await(
        asha.chat.sendFile(started.id, UploadFile{"secret.bin", std::nullopt, QByteArray(64, 's')},
                           "e2e1:cap", 0, "image"));
    ASSERT_TRUE(fleeting.expiresAt.has_value());
    // The count of exactly one relies on the media directory holding no other files at this point.
    EXPECT_EQ(QDir(server.mediaDir()).entryList(QDir::Files).size(), 1);
    // The sweeper runs every second: after expiry the content and the file are gone.
    QThread::msleep(2500);
    for (const Message& m : await(asha.chat.sync(0)).messages) {
        if (m.id == fleeting.id) {
            EXPECT_TRUE(m.deleted);
            EXPECT_TRUE(m.text.isEmpty());
        }
    }
    // Expiry must blank the message, mark it deleted and remove its file, so the media address
    // then returns 404.
    EXPECT_TRUE(QDir(server.mediaDir()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(statusOf(ravi.api.bytes(fleeting.mediaUrl)), 404);

    // Ending erases the chat for both, files included, and takes it out of both lists.
    await(asha.chat.secretTimer(started.id, 0));
    await(asha.chat.sendFile(started.id, UploadFile{"kept.bin", std::nullopt, QByteArray(64, 'k')},
                             "e2e1:cap", 0, "image"));
    // Cursors are taken after the last change, so the later syncs report only what ending the chat
    // causes.
    const qint64 ashaCursor = await(asha.chat.sync(0)).cursor;
    const qint64 raviCursor = await(ravi.chat.sync(0)).cursor;
    ASSERT_EQ(QDir(server.mediaDir()).entryList(QDir::Files).size(), 1);
    await(ravi.chat.endSecret(started.id));
    // The ended chat appears in the "left" list of both users, even though only ravi ended it.
    EXPECT_EQ(await(asha.chat.sync(ashaCursor)).left, QList<qint64>{started.id});
    EXPECT_EQ(await(ravi.chat.sync(raviCursor)).left, QList<qint64>{started.id});
    for (AppClient* who : {&asha, &ravi}) {
        for (const Chat& chat : await(who->chat.chats()).chats) {
            EXPECT_NE(chat.id, started.id);
        }
        EXPECT_EQ(statusOf(who->chat.chat(started.id)), 404);
        EXPECT_EQ(statusOf(who->chat.messages(started.id)), 404);
        EXPECT_EQ(statusOf(who->chat.sendText(started.id, "e2e1:late")), 404);
    }
    // Ending must also delete the surviving file.
    EXPECT_TRUE(QDir(server.mediaDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(SecretCallsTest, CallIsAcceptedOnOneDeviceAndSignalsStayBetweenTheTwo) {
    // The false flag starts an audio call, as the "audio" kind of the final event confirms. The
    // caller's own device is marked "here".
    CallInfo call = await(asha.chat.startCall(directId(), false));
    EXPECT_EQ(stateText(call.state), "ringing");
    EXPECT_TRUE(call.outgoing);
    EXPECT_TRUE(call.here);
    // Only one call at a time per chat: ravi cannot start another while this one rings.
    EXPECT_EQ(statusOf(ravi.chat.startCall(directId(), false)), 409) << "one call at a time";

    // Ravi's second device sees the ringing call too, until the first device takes it.
    AppClient raviLaptop(server);
    ASSERT_TRUE(raviLaptop.signIn("ravi", server.demoPassword()));
    raviLaptop.api.deviceId = kRaviOtherDevice;
    EXPECT_TRUE(await(raviLaptop.chat.sync(0)).calls.at(0).here);
    CallInfo accepted = await(ravi.chat.acceptCall(call.id));
    EXPECT_EQ(stateText(accepted.state), "accepted");
    EXPECT_TRUE(accepted.here);
    // Before ravi's phone accepts, the laptop also sees the ringing call as "here". Afterwards
    // only the accepting device keeps it, and the laptop's own accept gets 409.
    EXPECT_FALSE(await(raviLaptop.chat.sync(0)).calls.at(0).here);
    EXPECT_EQ(statusOf(raviLaptop.chat.acceptCall(call.id)), 409);

    await(asha.chat.callSignal(call.id, "offer", R"({"type":"offer","sdp":"v=0"})"));
    await(asha.chat.callSignal(call.id, "ice", R"({"candidate":"c"})"));
    CallPoll poll = await(ravi.chat.callSignals(call.id, 0));
    ASSERT_EQ(poll.signalList.size(), 2);
    EXPECT_EQ(poll.signalList[0].type, "offer");
    EXPECT_LT(poll.signalList[0].id, poll.signalList[1].id);
    // Passing the first signal's id as the cursor returns only signals after it, so the cursor is
    // exclusive.
    EXPECT_EQ(await(ravi.chat.callSignals(call.id, poll.signalList[0].id)).signalList.size(), 1);
    EXPECT_TRUE(await(asha.chat.callSignals(call.id, 0)).signalList.isEmpty())
        << "one's own signals are not echoed";

    auto meera = std::make_unique<AppClient>(server);
    ASSERT_TRUE(meera->signIn("meera", server.demoPassword(), server.meeraSecret()));
    // Someone outside the chat gets 404 for reading, sending or ending.
    EXPECT_EQ(statusOf(meera->chat.callSignals(call.id, 0)), 404);
    EXPECT_EQ(statusOf(meera->chat.callSignal(call.id, "offer", "{}")), 404);
    EXPECT_EQ(statusOf(meera->chat.endCall(call.id)), 404);

    await(ravi.chat.endCall(call.id));
    EXPECT_EQ(stateText(await(asha.chat.callSignals(call.id, 0)).call.state), "ended");
    // An ended call leaves the active calls in sync, refuses further signals with 409, and leaves
    // a call event with state, kind and duration.
    EXPECT_TRUE(await(asha.chat.sync(0)).calls.isEmpty());
    EXPECT_EQ(statusOf(asha.chat.callSignal(call.id, "offer", "{}")), 409);
    Message event = await(asha.chat.messages(directId())).messages.last();
    EXPECT_EQ(event.systemEvent().value("event").toString(), "call");
    EXPECT_EQ(event.systemEvent().value("state").toString(), "ended");
    EXPECT_EQ(event.systemEvent().value("kind").toString(), "audio");
    EXPECT_TRUE(event.systemEvent().contains("secs"));
}

TEST_F(SecretCallsTest, DeclinedAndCancelledCallsBecomeEvents) {
    struct Case {
        bool calleeActs;
        const char* serverState;
        const char* eventState;
    } cases[] = {{true, "declined", "declined"}, {false, "ended", "cancelled"}};
    for (const auto& c : cases) {
        // true asks for a video call. Each loop round starts a new call, which relies on the
        // previous round's call having ended.
        CallInfo call = await(asha.chat.startCall(directId(), true));
        if (c.calleeActs) {
            await(ravi.chat.declineCall(call.id));
        } else {
            await(asha.chat.endCall(call.id));
        }
        EXPECT_EQ(stateText(await(asha.chat.callSignals(call.id, 0)).call.state), c.serverState);
        QJsonObject e = await(ravi.chat.messages(directId())).messages.last().systemEvent();
        EXPECT_EQ(e.value("state").toString(), c.eventState);
        EXPECT_EQ(e.value("kind").toString(), "video");
        // "by" is the caller in both cases, even when ravi declined.
        EXPECT_EQ(e.value("by").toString(), "asha");
    }
}

TEST(CallTimeout, UnansweredCallIsMissed) {
    // A separate server gives a one-second ring time, an ICE list and the loopback ICE flag, which
    // the fixture's server lacks.
    ServerProcess server({"--ring-seconds", "1", "--scrypt-log-n", "12", "--ice-servers",
                          R"([{"urls":"stun:127.0.0.1:3478"}])", "--ice-for-loopback"});
    ASSERT_TRUE(server.ok());
    AppClient asha(server);
    ASSERT_TRUE(asha.signIn("asha", server.demoPassword()));
    QList<QJsonObject> ice = await(asha.chat.iceServers());
    ASSERT_EQ(ice.size(), 1);
    // The ICE list comes back with one entry holding the configured STUN address.
    EXPECT_EQ(ice[0].value("urls").toString(), "stun:127.0.0.1:3478");
    // chat stays 0 if no direct chat exists. If there are several, the last one listed is used.
    qint64 chat = 0;
    for (const Chat& c : await(asha.chat.chats()).chats) {
        if (c.kind == ChatKind::direct)
            chat = c.id;
    }
    CallInfo call = await(asha.chat.startCall(chat, false));
    // 2.5 s is well past the one-second ring, so the unanswered call must be "missed" and leave a
    // "missed" event.
    QThread::msleep(2500);
    EXPECT_EQ(stateText(await(asha.chat.callSignals(call.id, 0)).call.state), "missed");
    QJsonObject e = await(asha.chat.messages(chat)).messages.last().systemEvent();
    EXPECT_EQ(e.value("state").toString(), "missed");
}

}  // namespace
}  // namespace tovio::test
