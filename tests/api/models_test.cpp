/*
 * Tests the JSON model layer: the converters jsonInt, jsonText and jsonTime, the fromJson
 * constructors of the records built on them, copyWith, the kind and state text round trips, and
 * tickFor. Inputs are written as JSON text and parsed by obj, which also flags a malformed test
 * string; val then picks out the "v" member. The rule these tests pin down is that a scalar of the
 * wrong type falls back to a default (0, empty text or no value), while a container field holding
 * the wrong kind of value makes fromJson throw ParseError.
 */
#include "api/models.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <functional>

namespace tovio {
namespace {

QJsonObject obj(const char* json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    // EXPECT rather than ASSERT, so a bad test string is reported while the test goes on with the
    // document's object, which QJsonDocument leaves empty when the text is not an object.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

QJsonObject obj(const QString& json) {
    return obj(json.toUtf8().constData());
}

// The value of "v" in a one-member object.
QJsonValue val(const char* json) {
    // With "v" absent this returns an undefined value, so "{}" tests a missing key rather than a
    // null one.
    return obj(json).value("v");
}

TEST(Conversion, Integers) {
    // Whole numbers and decimal-digit strings with an optional minus convert. Everything else
    // gives 0: fractions such as 2.5, out-of-range values such as 1e30, trailing junk such as
    // "4x", booleans and containers. 9007199254740993 is 2^53 + 1, which a double cannot hold, so
    // the value must be read without passing through double.
    const std::vector<std::pair<const char*, qint64>> cases = {
        {R"({"v":42})", 42},
        {R"({"v":-7})", -7},
        {R"({"v":"42"})", 42},
        {R"({"v":"-3"})", -3},
        {R"({"v":9007199254740993})", 9007199254740993LL},  // beyond double precision
        {R"({"v":"9007199254740993"})", 9007199254740993LL},
        {R"({"v":null})", 0},
        {R"({})", 0},
        {R"({"v":true})", 0},
        {R"({"v":"abc"})", 0},
        {R"({"v":"4x"})", 0},
        {R"({"v":2.5})", 0},
        {R"({"v":1e30})", 0},
        {R"({"v":[1]})", 0},
        {R"({"v":{"a":1}})", 0},
    };
    for (const auto& [json, expected] : cases) {
        EXPECT_EQ(jsonInt(val(json)), expected) << json;
    }
}

TEST(Conversion, Texts) {
    // Null or missing values give empty text. Numbers and booleans become their JSON spelling, and
    // arrays become compact JSON.
    const std::vector<std::pair<const char*, QString>> cases = {
        {R"({"v":"x y"})", "x y"},
        {R"({"v":null})", ""},
        {R"({})", ""},
        {R"({"v":42})", "42"},
        {R"({"v":true})", "true"},
        {R"({"v":false})", "false"},
        {R"({"v":2.5})", "2.5"},
        {R"({"v":[1,"a"]})", R"([1,"a"])"},
    };
    for (const auto& [json, expected] : cases) {
        EXPECT_EQ(jsonText(val(json)), expected) << json;
    }
}

TEST(Conversion, Times) {
    const QDateTime utc(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC);
    struct Case {
        const char* json;
        std::optional<QDateTime> instant;  // none: no time
        Qt::TimeSpec zoneKind;
        int offset;
    };
    // A time with no zone is read as UTC. Fractional seconds keep only milliseconds, so .123456
    // becomes 123. Offsets with or without a colon keep OffsetFromUTC: +05:30 is 19800 seconds and
    // -0200 is -7200. Missing seconds mean :00, so 10:20Z is the reference time minus 30 s. A
    // space separator or a bare date gives local time. A bad month or hour, empty text, null, a
    // missing value or an epoch number gives no time.
    const std::vector<Case> cases = {
        {R"({"v":"2024-03-05T10:20:30Z"})", utc, Qt::UTC, 0},
        {R"({"v":"2024-03-05T10:20:30"})", utc, Qt::UTC, 0},  // no zone: UTC
        {R"({"v":"2024-03-05T10:20:30.250"})", utc.addMSecs(250), Qt::UTC, 0},
        {R"({"v":"2024-03-05T10:20:30.123456Z"})", utc.addMSecs(123), Qt::UTC, 0},
        {R"({"v":"2024-03-05T15:50:30+05:30"})", utc, Qt::OffsetFromUTC, 19800},
        {R"({"v":"2024-03-05T08:20:30-0200"})", utc, Qt::OffsetFromUTC, -7200},
        {R"({"v":"2024-03-05T10:20Z"})", utc.addSecs(-30), Qt::UTC, 0},
        {R"({"v":"2024-03-05 10:20:30"})",
         QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::LocalTime), Qt::LocalTime, 0},
        {R"({"v":"2024-03-05"})", QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime),
         Qt::LocalTime, 0},
        {R"({"v":"yesterday"})", std::nullopt, Qt::UTC, 0},
        {R"({"v":"2024-13-05T10:20:30Z"})", std::nullopt, Qt::UTC, 0},
        {R"({"v":"2024-03-05T25:20:30"})", std::nullopt, Qt::UTC, 0},
        {R"({"v":""})", std::nullopt, Qt::UTC, 0},
        {R"({"v":null})", std::nullopt, Qt::UTC, 0},
        {R"({})", std::nullopt, Qt::UTC, 0},
        {R"({"v":1700000000})", std::nullopt, Qt::UTC, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto time = jsonTime(val(c.json));
        // ASSERT, because the lines after it dereference both optionals whenever a time is
        // present.
        ASSERT_EQ(time.has_value(), c.instant.has_value());
        if (!time) {
            continue;
        }
        // Compared as epoch milliseconds, because the zone kinds differ between cases.
        EXPECT_EQ(time->toMSecsSinceEpoch(), c.instant->toMSecsSinceEpoch());
        EXPECT_EQ(time->timeSpec(), c.zoneKind);
        if (c.zoneKind == Qt::OffsetFromUTC) {
            EXPECT_EQ(time->offsetFromUtc(), c.offset);
        }
    }
}

// Only a container of the wrong kind fails a parse.
TEST(Records, WrongContainersFail) {
    // A field that should hold an object or array throws when it holds anything but null. This
    // covers a scalar ("last":"text", "secret":5), the other container kind ("receipts":[]), and
    // wrong elements nested inside (chats [[]], reactions [1], a "by" that is not a list, typing
    // values that are not lists, a nested chat whose last is 1).
    const std::vector<std::pair<const char*, std::function<void(const QJsonObject&)>>> cases = {
        {R"({"last":[]})", Chat::fromJson},
        {R"({"last":"text"})", Chat::fromJson},
        {R"({"receipts":"x"})", Chat::fromJson},
        {R"({"receipts":[]})", Chat::fromJson},
        {R"({"typing":{}})", Chat::fromJson},
        {R"({"secret":5})", Chat::fromJson},
        {R"({"reply_to":"x"})", Message::fromJson},
        {R"({"reactions":{}})", Message::fromJson},
        {R"({"reactions":[1]})", Message::fromJson},
        {R"({"reactions":[{"by":"ann"}]})", Message::fromJson},
        {R"({"profile":[]})", MeInfo::fromJson},
        {R"({"items":{}})", StatusGroup::fromJson},
        {R"({"messages":{}})", SyncResult::fromJson},
        {R"({"chats":[[]]})", SyncResult::fromJson},
        {R"({"calls":"x"})", SyncResult::fromJson},
        {R"({"left":3})", SyncResult::fromJson},
        {R"({"typing":[]})", SyncResult::fromJson},
        {R"({"typing":{"3":"ann"}})", SyncResult::fromJson},
        {R"({"chats":[{"last":1}]})", SyncResult::fromJson},
    };
    for (const auto& [json, parse] : cases) {
        EXPECT_THROW(parse(obj(json)), ParseError) << json;
    }
}

TEST(Records, BadScalarsNeverFail) {
    // Every scalar here has the wrong type and every container is null; null containers are read
    // as absent rather than refused.
    const QJsonObject junk = obj(R"({"id":"x","kind":7,"title":null,"unread":2.5,"muted":"true",
        "pinned":1,"last_at":"soon","last":null,"receipts":null,"typing":null,"secret":null,
        "cid":[],"created_at":{},"reactions":null,"reply_to":null,"media_size":"big",
        "username":false,"views":null,"cursor":"x","messages":null,"left":null,"here":null})");
    const Chat chat = Chat::fromJson(junk);
    EXPECT_EQ(chat.id, 0);
    EXPECT_EQ(chat.kind, ChatKind::direct);  // a kind the app does not know is one-to-one
    EXPECT_EQ(chat.unread, 0);
    EXPECT_FALSE(chat.muted);
    EXPECT_FALSE(chat.pinned);
    EXPECT_FALSE(chat.lastAt);
    EXPECT_FALSE(chat.last);
    EXPECT_TRUE(chat.typing.isEmpty());
    const Message message = Message::fromJson(junk);
    EXPECT_EQ(message.chatId, 0);
    EXPECT_EQ(message.mediaSize, 0);
    EXPECT_FALSE(message.createdAt);
    EXPECT_NO_THROW(Person::fromJson(junk));
    EXPECT_NO_THROW(CallInfo::fromJson(junk));
    EXPECT_FALSE(StatusItem::fromJson(junk).views);
    EXPECT_EQ(SyncResult::fromJson(junk).cursor, 0);
}

TEST(Records, Chat) {
    // Numeric strings read as integers. The empty title falls back to "other" ("ann"), and
    // non-text typing entries become text (5 becomes "5"). Delivered and read receipts fill
    // deliveredUpTo and readUpTo.
    const Chat chat = Chat::fromJson(obj(R"({"id":"12","kind":"secret","title":"","other":"ann",
        "unread":"3","members_count":2,"muted":true,"blocked_me":true,"admins_only":false,
        "last":{"id":9,"sender":"ann","text":"hi","created_at":"2024-03-05T10:20:30"},
        "receipts":{"delivered":"9","read":8},"typing":["ann",5],
        "secret":{"state":"active","peer_key":"pk","ttl":"60","started_by":"ann"}})"));
    EXPECT_EQ(chat.id, 12);
    EXPECT_TRUE(chat.isSecret());
    EXPECT_EQ(chat.title, "ann");
    EXPECT_EQ(chat.other, "ann");
    EXPECT_EQ(chat.unread, 3);
    EXPECT_TRUE(chat.muted);
    EXPECT_TRUE(chat.blockedMe);
    EXPECT_FALSE(chat.adminsOnly);
    ASSERT_TRUE(chat.last);
    EXPECT_EQ(chat.last->text, "hi");
    EXPECT_EQ(chat.deliveredUpTo, 9);
    EXPECT_EQ(chat.readUpTo, 8);
    EXPECT_EQ(chat.typing, (QStringList{"ann", "5"}));
    ASSERT_TRUE(chat.secret);
    EXPECT_TRUE(chat.secret->active());
    EXPECT_EQ(chat.secret->ttl, 60);

    // A null "other" leaves the optional unset, and the title stays empty with nothing to fall
    // back on.
    const Chat bare = Chat::fromJson(obj(R"({"other":null})"));
    EXPECT_EQ(bare.title, "");
    EXPECT_FALSE(bare.other);
    EXPECT_FALSE(bare.isSecret());

    // The first argument of copyWith replaces last and the second replaces unread; a nullopt keeps
    // the current value. It returns a changed copy and leaves the source as it was.
    const Chat changed = chat.copyWith(std::nullopt, 0);
    EXPECT_EQ(changed.unread, 0);
    EXPECT_EQ(changed.last->text, "hi");
    EXPECT_EQ(chat.unread, 3);  // the original is untouched
    EXPECT_EQ(chat.copyWith(chat.last->withText("opened")).last->text, "opened");
    EXPECT_EQ(chat.last->text, "hi");
}

TEST(Records, Message) {
    // An empty kind reads as text, and "cid" fills chatId. pending and localPath are not taken
    // from this JSON and stay unset.
    const Message message = Message::fromJson(obj(R"({"id":5,"cid":2,"sender":"bob",
        "kind":"","text":"yo","reply_to":{"id":4,"text":"q"},"forwarded":true,
        "reactions":[{"emoji":"👍","count":"2","mine":true,"by":["ann","bob"]}],
        "rev":3,"expires_at":"2024-03-05T10:20:30Z"})"));
    EXPECT_EQ(message.kind, MessageKind::text);
    EXPECT_EQ(message.chatId, 2);
    ASSERT_TRUE(message.replyTo);
    EXPECT_EQ(message.replyTo->id, 4);
    EXPECT_TRUE(message.forwarded);
    ASSERT_EQ(message.reactions.size(), 1);
    EXPECT_EQ(message.reactions[0].count, 2);
    EXPECT_EQ(message.reactions[0].by, (QStringList{"ann", "bob"}));
    EXPECT_TRUE(message.expiresAt);
    EXPECT_FALSE(message.pending);
    EXPECT_FALSE(message.localPath);
    EXPECT_FALSE(message.isSystem());
    EXPECT_EQ(Message::fromJson(obj("{}")).kind, MessageKind::text);

    // For a message, copyWith's first argument replaces text and its fourth sets starred; the
    // nullopts keep replyTo, and locked keeps its value of false.
    const Message changed = message.copyWith(QString("new"), std::nullopt, std::nullopt, true);
    EXPECT_EQ(changed.text, "new");
    EXPECT_TRUE(changed.starred);
    EXPECT_EQ(changed.replyTo->id, 4);
    EXPECT_FALSE(changed.locked);
    EXPECT_EQ(message.text, "yo");
}

TEST(Records, KindsAreReadOnceAndWrittenBackAsTheyCame) {
    // Known chat kinds round-trip through kindText. An unknown kind such as "channel" becomes
    // direct.
    for (const char* text : {"direct", "group", "secret"}) {
        const Chat chat = Chat::fromJson(obj(QStringLiteral(R"({"kind":"%1"})").arg(text)));
        EXPECT_EQ(kindText(chat.kind), text);
    }
    EXPECT_TRUE(Chat::fromJson(obj(R"({"kind":"group"})")).isGroup());
    EXPECT_EQ(Chat::fromJson(obj(R"({"kind":"channel"})")).kind, ChatKind::direct);

    // Preview must read kind the same way Message does. Unknown message kinds, and known ones
    // written in another case, become other.
    for (const char* text : {"text", "image", "video", "audio", "document", "system"}) {
        const Message m = Message::fromJson(obj(QStringLiteral(R"({"kind":"%1"})").arg(text)));
        EXPECT_EQ(kindText(m.kind), text);
        const Preview p = Preview::fromJson(obj(QStringLiteral(R"({"kind":"%1"})").arg(text)));
        EXPECT_EQ(p.kind, m.kind) << text;
    }
    EXPECT_EQ(Message::fromJson(obj(R"({"kind":"sticker"})")).kind, MessageKind::other);
    EXPECT_EQ(Message::fromJson(obj(R"({"kind":"IMAGE"})")).kind, MessageKind::other);

    for (const char* text : {"ringing", "accepted", "ended", "declined", "missed"}) {
        const CallInfo c = CallInfo::fromJson(obj(QStringLiteral(R"({"state":"%1"})").arg(text)));
        EXPECT_EQ(stateText(c.state), text);
    }
    // A missing state is other, and an unknown state is not live.
    EXPECT_EQ(CallInfo::fromJson(obj("{}")).state, CallState::other);
    EXPECT_FALSE(CallInfo::fromJson(obj(R"({"state":"on hold"})")).live());
}

TEST(Records, SystemEvent) {
    // systemEvent parses the text as JSON. Anything that is not a JSON object, including an array,
    // empty text or broken JSON, yields an empty object.
    Message system = Message::fromJson(obj(R"({"kind":"system","text":"{\"type\":\"joined\"}"})"));
    EXPECT_TRUE(system.isSystem());
    EXPECT_EQ(system.systemEvent().value("type").toString(), "joined");
    for (const char* text : {"not json", "[1,2]", "", "{\"broken\""}) {
        system.text = text;
        EXPECT_TRUE(system.systemEvent().isEmpty()) << text;
    }
}

TEST(Records, PeopleAndProfile) {
    // An empty name falls back to the username.
    const Person named = Person::fromJson(obj(R"({"username":"ann","name":""})"));
    EXPECT_EQ(named.name, "ann");

    const MeInfo bare = MeInfo::fromJson(obj(R"({"terms_accepted":"yes"})"));
    EXPECT_TRUE(bare.showLastSeen);
    EXPECT_TRUE(bare.readReceipts);
    EXPECT_FALSE(bare.termsAccepted);
    EXPECT_EQ(bare.profile.username, "");

    const MeInfo me = MeInfo::fromJson(obj(R"({"profile":{"username":"ann","name":"Ann",
        "show_last_seen":false,"read_receipts":null},"terms_accepted":true,"terms_version":3})"));
    EXPECT_EQ(me.profile.name, "Ann");
    EXPECT_FALSE(me.showLastSeen);
    EXPECT_TRUE(me.readReceipts);
    EXPECT_TRUE(me.termsAccepted);
    EXPECT_EQ(me.termsVersion, "3");
}

TEST(Records, CallsAndStatus) {
    // An empty peer_name falls back to peer, and "here" defaults to true when absent. A ringing
    // call is live; an ended one is not.
    const CallInfo call = CallInfo::fromJson(obj(R"({"id":1,"kind":"video","state":"ringing",
        "peer_name":"","peer":"bob"})"));
    EXPECT_TRUE(call.video());
    EXPECT_TRUE(call.live());
    EXPECT_TRUE(call.here);
    EXPECT_EQ(call.peerName, "bob");
    EXPECT_FALSE(CallInfo::fromJson(obj(R"({"here":false,"state":"ended"})")).here);
    EXPECT_FALSE(CallInfo::fromJson(obj(R"({"state":"ended"})")).live());

    // A missing bg takes the default colour "#7A3CFF". A missing views count is no value, while 0
    // stays 0 and "4" reads as 4.
    const StatusGroup group = StatusGroup::fromJson(obj(R"({"username":"ann","all_seen":true,
        "items":[{"id":1,"kind":"text"},{"id":2,"views":0,"bg":"#000000"},{"id":3,"views":"4"}]})"));
    EXPECT_EQ(group.person.username, "ann");
    EXPECT_TRUE(group.allSeen);
    ASSERT_EQ(group.items.size(), 3);
    EXPECT_FALSE(group.items[0].views);
    EXPECT_EQ(group.items[0].bg, "#7A3CFF");
    EXPECT_EQ(group.items[1].views, 0);
    EXPECT_EQ(group.items[1].bg, "#000000");
    EXPECT_EQ(group.items[2].views, 4);
}

TEST(Records, SyncResult) {
    // "left" entries follow the jsonInt rules, so null becomes 0. Typing keys are read as
    // integers, so "abc" becomes 0, and its null value becomes an empty list.
    const SyncResult sync = SyncResult::fromJson(obj(R"({"cursor":"77",
        "messages":[{"id":1},{"id":2}],"chats":[{"id":3}],"left":[4,"5",null],
        "typing":{"12":["ann"],"abc":null},"calls":[{"id":6}]})"));
    EXPECT_EQ(sync.cursor, 77);
    EXPECT_EQ(sync.messages.size(), 2);
    EXPECT_EQ(sync.chats.size(), 1);
    EXPECT_EQ(sync.left, (QList<qint64>{4, 5, 0}));
    EXPECT_EQ(sync.typing.value(12), QStringList{"ann"});
    EXPECT_TRUE(sync.typing.contains(0));
    EXPECT_TRUE(sync.typing.value(0).isEmpty());
    EXPECT_EQ(sync.calls.size(), 1);
}

TEST(Records, Ticks) {
    // Tick rules: a pending message is pending. Otherwise, without a chat or when not mine, it is
    // sent. A message with id at or below readUpTo (5) is read, one at or below deliveredUpTo (10)
    // is delivered, and one past both, such as 11, is sent.
    Chat chat;
    chat.deliveredUpTo = 10;
    chat.readUpTo = 5;
    Message message;
    struct Case {
        qint64 id;
        bool pending;
        bool mine;
        bool inStore;
        Tick tick;
    };
    const std::vector<Case> cases = {
        {5, false, true, true, Tick::read},       {6, false, true, true, Tick::delivered},
        {10, false, true, true, Tick::delivered}, {11, false, true, true, Tick::sent},
        {-1, true, true, true, Tick::pending},    {5, false, true, false, Tick::sent},
        {-1, true, true, false, Tick::pending},   {5, false, false, true, Tick::sent},
    };
    for (const Case& c : cases) {
        message.id = c.id;
        message.pending = c.pending;
        // Passing nullptr for the chat covers the case where the chat is not in the store.
        EXPECT_EQ(tickFor(message, c.mine, c.inStore ? &chat : nullptr), c.tick) << c.id;
    }
}

}  // namespace
}  // namespace tovio
