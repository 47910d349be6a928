// Who sees a status update, and for how long: contacts only, never strangers or either side of a
// block, and gone once the server's clock has passed a day.
#include <QThread>

#include "server_client.h"

namespace tovio::test {
namespace {

class StatusRulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        ASSERT_TRUE(server.addUser("zoe", "zoe-password-1"));
        ASSERT_TRUE(asha.signIn("asha", server.demoPassword())) << asha.lastError.toStdString();
        ASSERT_TRUE(ravi.signIn("ravi", server.demoPassword())) << ravi.lastError.toStdString();
        ASSERT_TRUE(zoe.signIn("zoe", "zoe-password-1")) << zoe.lastError.toStdString();
    }

    // The ids of asha's updates that `viewer` is shown.
    static QList<qint64> ashasFor(AppClient& viewer) {
        QList<qint64> ids;
        for (const StatusGroup& g : await(viewer.chat.status()).others) {
            if (g.person.username == "asha") {
                for (const StatusItem& item : g.items)
                    ids.append(item.id);
            }
        }
        return ids;
    }

    void moveClock(qint64 seconds) {
        auto res = rawPost(server, "/api/v1/test/clock",
                           nlohmann::json{{"shift_seconds", seconds}}.dump());
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
    }

    qint64 postText(AppClient& c, const QString& text) {
        QJsonObject answer = await(c.chat.postTextStatus(text, "#123ABC"));
        return answer.value("id").toInteger();
    }

    ServerProcess server{{"--scrypt-log-n", "12", "--test-clock"}};
    AppClient asha{server};
    AppClient ravi{server};
    AppClient zoe{server};
};

TEST_F(StatusRulesTest, ShownToContactsButNotStrangersOrAcrossABlock) {
    const qint64 id = postText(asha, "On the trail");
    ASSERT_GT(id, 0);

    // Zoe is nobody's contact: nothing listed, and the update itself is not found for her.
    EXPECT_TRUE(ashasFor(zoe).isEmpty());
    EXPECT_EQ(statusOf(zoe.chat.viewStatus(id)), 404);
    // A group in common is not enough either (meera shares only the demo group with asha).
    auto meera = std::make_unique<AppClient>(server);
    ASSERT_TRUE(meera->signIn("meera", server.demoPassword(), server.meeraSecret()));
    EXPECT_TRUE(ashasFor(*meera).isEmpty());

    EXPECT_EQ(ashasFor(ravi), QList<qint64>{id});

    // A block hides it whichever side set it, and lifting it shows it again.
    struct Case {
        const char* name;
        AppClient* blocker;
        const char* blocked;
    };
    const Case cases[] = {{"ravi blocks asha", &ravi, "asha"}, {"asha blocks ravi", &asha, "ravi"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        await(c.blocker->chat.block(c.blocked, true));
        EXPECT_TRUE(ashasFor(ravi).isEmpty());
        EXPECT_EQ(statusOf(ravi.chat.viewStatus(id)), 404);
        await(c.blocker->chat.block(c.blocked, false));
        EXPECT_EQ(ashasFor(ravi), QList<qint64>{id});
    }

    // Once zoe chats with asha one-to-one she is a contact.
    await(zoe.chat.direct("asha"));
    EXPECT_EQ(ashasFor(zoe), QList<qint64>{id});
}

TEST_F(StatusRulesTest, UpdatesLastOneDayOnTheServersClock) {
    const qint64 text = postText(asha, "Morning");
    await(asha.chat.postMediaStatus(UploadFile{"sunrise.jpg", std::nullopt, QByteArray("jpeg")}));
    StatusBoard mine = await(asha.chat.status());
    ASSERT_EQ(mine.mine.items.size(), 2);
    const QString url = mine.mine.items[1].mediaUrl;
    EXPECT_EQ(await(ravi.api.bytes(url)), QByteArray("jpeg"));

    moveClock(23 * 3600);
    EXPECT_EQ(ashasFor(ravi).size(), 2) << "still within the day";
    const qint64 later = postText(asha, "Evening");

    moveClock(3600 + 60);
    EXPECT_EQ(ashasFor(ravi), QList<qint64>{later}) << "the first two are over a day old";
    StatusBoard after = await(asha.chat.status());
    ASSERT_EQ(after.mine.items.size(), 1);
    EXPECT_EQ(after.mine.items[0].id, later);
    EXPECT_EQ(statusOf(ravi.chat.viewStatus(text)), 404);
    EXPECT_EQ(statusOf(asha.chat.statusViewers(text)), 404);
    EXPECT_EQ(statusOf(asha.chat.deleteStatus(text)), 404);
    // The expired picture goes with its update (the server's upkeep runs every second).
    qint64 got = 0;
    for (int i = 0; i < 50 && got != 404; ++i) {
        got = statusOf(ravi.api.bytes(url));
        if (got != 404)
            QThread::msleep(100);
    }
    EXPECT_EQ(got, 404);

    // The clock keeps moving from where it was set: the later one ends a day after its post.
    moveClock(23 * 3600);
    EXPECT_TRUE(ashasFor(ravi).isEmpty());
    EXPECT_TRUE(await(asha.chat.status()).mine.items.isEmpty());
}

TEST(StatusClock, OnlyATestServerLetsTheClockBeMoved) {
    ServerProcess plain({}, false);
    ASSERT_TRUE(plain.ok()) << plain.error().toStdString();
    auto res = rawPost(plain, "/api/v1/test/clock", R"({"shift_seconds": 90000})");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);

    ServerProcess test({"--test-clock"}, false);
    ASSERT_TRUE(test.ok()) << test.error().toStdString();
    for (const char* body :
         {R"({"shift_seconds": "soon"})", R"({})", R"({"shift_seconds": 99999999999})"}) {
        SCOPED_TRACE(body);
        auto bad = rawPost(test, "/api/v1/test/clock", body);
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->status, 400);
    }
}

}  // namespace
}  // namespace tovio::test
