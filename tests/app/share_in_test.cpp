/*
 * Tests handing a share from a second start of the program to the running window, and the helpers
 * that classify and summarise shared items. The fixture scripts a server for a signed-in user with
 * three chats, the third blocked, accepts message posts to the first two, and opens a
 * single-instance listener whose handovers go to the app. Each test launches the program with
 * share arguments, waits for the share sheet, ticks chats and sends or dismisses, then checks the
 * posts the server recorded and the snack label. Two plain tests drive shareKindOf and
 * shareSummary through tables of cases.
 */
#include "app/share_in.h"

#include <QFile>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QPushButton>

#include "app/single_instance.h"
#include "app_fixture.h"
#include "platform/prefs.h"
#include "screens/velk_share_sheet.h"
#include "store/chat_store.h"
#include "support/scripted_server.h"
#include "ui/navigator.h"

namespace tovio {
namespace {

using test::waitFor;

// Builds one item of the chats list reply: the first arg call fills %1 with the id, the second
// fills %2 to %4, and blocked is written as a bare JSON boolean.
QByteArray chat(int id, const char* kind, const char* title, bool blocked = false) {
    return QStringLiteral(R"({"id":%1,"kind":"%2","title":"%3","unread":0,"blocked":%4,)"
                          R"("last_at":"2026-12-16T10:00:00Z"})")
        .arg(id)
        .arg(QLatin1String(kind), QLatin1String(title), blocked ? "true" : "false")
        .toUtf8();
}

// Reply body for a posted message; distinct message ids (101 for chat 1, 102 for chat 2) keep the
// two chats' replies apart.
std::string sent(int chatId, int messageId) {
    return QStringLiteral(R"({"message":{"id":%1,"chat_id":%2,"sender":"asha","kind":"text",)"
                          R"("text":"x","created_at":"2026-12-16T10:00:00Z"}})")
        .arg(messageId)
        .arg(chatId)
        .toStdString();
}

// asha's window with three chats (one blocked), answering later starts of the program.
struct ShareInTest : ::testing::Test {
    void SetUp() override {
        // Every reply is scripted and the session saved in the profile before the app is built, so
        // the app starts signed in and loads the three chats without a sign-in step.
        server.json("GET", "/api/v1/auth/me", R"({"user":{"username":"asha"}})");
        server.json("GET", "/api/v1/chat/me",
                    R"({"profile":{"username":"asha"},"terms_accepted":true,"terms_version":"1"})");
        const QList<QByteArray> chats{chat(1, "direct", "Ravi"), chat(2, "group", "Family"),
                                      chat(3, "direct", "Blocked one", true)};
        server.json("GET", "/api/v1/chat/chats",
                    ("{\"cursor\":1,\"items\":[" + chats.join(',') + "]}").toStdString());
        server.json("GET", "/api/v1/chat/sync", R"({"cursor":2})");
        server.json("POST", "/api/v1/chat/chats/1/messages", sent(1, 101));
        server.json("POST", "/api/v1/chat/chats/2/messages", sent(2, 102));
        Prefs prefs(Prefs::fileFor(profile.path()));
        prefs.setValue(QStringLiteral("tovio_session_user"), QStringLiteral("asha"));
        prefs.setValue(QStringLiteral("tovio_session_token"), QStringLiteral("t0k"));
        app = test::makeApp(server.origin(), profile.path());
        ASSERT_TRUE(waitFor([&] { return shell() && shell()->store()->loaded(); }));
        // The listener opens only after the store has loaded, so handovers reach a shell whose
        // chats are present; receiveHandovers routes each incoming share to this app.
        instance = std::make_unique<SingleInstance>(profile.path());
        ASSERT_TRUE(instance->listen());
        receiveHandovers(*instance, *app);
    }
    void TearDown() override {
        // Syncing is stopped and given up to 3000 ms to finish, then 200 ms more for pending
        // events, before the window is destroyed ahead of the server and temporary directories.
        if (shell()) {
            shell()->store()->stop();
            waitFor([&] { return !shell()->store()->syncing(); }, 3000);
        }
        QTest::qWait(200);
        app.reset();
    }
    HomeShell* shell() { return app ? app->gate()->shell() : nullptr; }
    ShareSheet* sheet() { return app->findChild<ShareSheet*>(); }
    // `tovio_desktop --share …` for this profile, as another program would start it.
    void shareFromOutside(const QStringList& args) {
        QProcess later;
        // Starts a second copy of the program on the same profile; the test expects it to hand the
        // share over and exit with code 0 within 20 seconds.
        QStringList all{QStringLiteral("--profile"), profile.path(), QStringLiteral("--share")};
        all << args;
        later.start(qEnvironmentVariable("TOVIO_BIN_DIR") + QStringLiteral("/tovio_desktop"), all);
        ASSERT_TRUE(waitFor([&] { return later.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(later.exitCode(), 0);
    }
    std::vector<test::RecordedRequest> posts() {
        std::vector<test::RecordedRequest> out;
        for (const auto& r : server.requests()) {
            // Keeps only message sends, in the order the server recorded them, which the tests use
            // to check order and counts.
            if (r.method == "POST" && r.path.find("/messages") != std::string::npos) {
                out.push_back(r);
            }
        }
        return out;
    }

    test::ScriptedServer server;
    test::TempDir profile;
    test::TempDir files;
    std::unique_ptr<TovioApp> app;
    std::unique_ptr<SingleInstance> instance;
};

TEST_F(ShareInTest, TextAndFileFromAnotherStartGoToTwoChats) {
    QFile file(files.file(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("meeting at six");
    file.close();
    // A page over the home shell: the share brings the window back to its first page.
    Navigator::of(shell())->push(new QWidget);
    shareFromOutside({QStringLiteral("--text"), QStringLiteral("  hello both "), file.fileName()});
    ASSERT_TRUE(waitFor([&] { return sheet() && sheet()->isVisible(); }));
    EXPECT_EQ(Navigator::of(shell())->depth(), 1);
    // The sheet takes 70 % of the window's height, all of it on screen.
    const QRect panel = sheet()->parentWidget()->geometry();
    // The panel is at least 70 % of the window's height (for 720 pixels, 504), and QRect::bottom
    // is top plus height minus 1, so a bottom of height minus 1 means it ends exactly at the
    // window's lower edge.
    EXPECT_GE(panel.height(), app->height() * 70 / 100);
    EXPECT_EQ(panel.bottom(), app->height() - 1);

    EXPECT_EQ(sheet()->summary()->text(), QStringLiteral("notes.txt · hello both"));
    // The blocked chat is not offered.
    ASSERT_EQ(sheet()->model()->rowCount(), 2);
    // toggleChat returns false for the blocked chat, and with nothing ticked the send button stays
    // disabled; ticking chat 2 before chat 1 sets the send order checked below.
    EXPECT_FALSE(sheet()->toggleChat(3));
    EXPECT_FALSE(sheet()->sendButton()->isEnabled());
    ASSERT_TRUE(sheet()->toggleChat(2));
    ASSERT_TRUE(sheet()->toggleChat(1));
    EXPECT_EQ(sheet()->sendButton()->text(), QStringLiteral("Send (2)"));
    QTest::mouseClick(sheet()->sendButton(), Qt::LeftButton);

    // Two chats, each getting the text and then the file, make four posts.
    ASSERT_TRUE(waitFor([&] { return posts().size() == 4; }));
    const auto requests = posts();
    // In the order ticked: Family first, the text before the file.
    const std::string family = "/api/v1/chat/chats/2/messages";
    const std::string ravi = "/api/v1/chat/chats/1/messages";
    EXPECT_EQ(requests[0].path, family);
    EXPECT_NE(requests[0].body.find("hello both"), std::string::npos);
    EXPECT_EQ(requests[0].body.find("  hello"), std::string::npos);  // trimmed
    EXPECT_EQ(requests[1].path, family);
    EXPECT_EQ(requests[2].path, ravi);
    EXPECT_EQ(requests[3].path, ravi);
    // Each file post is multipart: one part must carry the file name and its contents, another a
    // kind field equal to document.
    for (const auto* upload : {&requests[1], &requests[3]}) {
        bool file = false;
        bool kind = false;
        for (const auto& part : upload->parts) {
            file |= part.filename == "notes.txt" && part.content == "meeting at six";
            kind |= part.name == "kind" && part.content == "document";
        }
        EXPECT_TRUE(file && kind) << upload->path;
    }
    ASSERT_TRUE(waitFor([&] {
        auto* notice = app->findChild<QLabel*>(QStringLiteral("snack"));
        // The snack counts the chats sent to, not the four posts.
        return notice && notice->isVisible() && notice->text() == QStringLiteral("Sent · 2");
    }));
}

TEST_F(ShareInTest, OneChatOpensItAndAFailureStopsTheRest) {
    shareFromOutside({QStringLiteral("--text"), QStringLiteral("just text")});
    ASSERT_TRUE(waitFor([&] { return sheet() && sheet()->isVisible(); }));
    EXPECT_EQ(sheet()->summary()->text(), QStringLiteral("just text"));
    sheet()->toggleChat(1);
    QTest::mouseClick(sheet()->sendButton(), Qt::LeftButton);
    // On a wide window the chat opens beside the list.
    ASSERT_TRUE(waitFor([&] { return shell()->selectedChat() == 1; }));

    // The next share: the server refuses the first chat, so nothing goes to the second.
    server.json("POST", "/api/v1/chat/chats/1/messages", R"({"error":"You cannot send here"})",
                403);
    // Clearing recorded requests makes posts() count only this second share; the 403 reply now
    // scripted for chat 1 replaces the earlier success.
    server.clearRequests();
    shareFromOutside({QStringLiteral("--text"), QStringLiteral("again")});
    ASSERT_TRUE(waitFor([&] { return sheet() && sheet()->isVisible(); }));
    sheet()->toggleChat(1);
    sheet()->toggleChat(2);
    QTest::mouseClick(sheet()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        auto* notice = app->findChild<QLabel*>(QStringLiteral("snack"));
        return notice && notice->isVisible() &&
               notice->text() == QStringLiteral("You cannot send here");
    }));
    // Exactly one post: the refusal for chat 1 stops the send before chat 2, and the server's
    // error text is what the snack shows.
    EXPECT_EQ(posts().size(), 1u);
}

TEST_F(ShareInTest, DismissingTheSheetSendsNothing) {
    shareFromOutside({QStringLiteral("--text"), QStringLiteral("never mind")});
    ASSERT_TRUE(waitFor([&] { return sheet() && sheet()->isVisible(); }));
    sheet()->toggleChat(1);
    // Escape removes the sheet, after which findChild returns null; the extra 300 ms gives any
    // stray send time to reach the server before checking that none did.
    QTest::keyClick(sheet(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !sheet(); }));
    QTest::qWait(300);
    EXPECT_TRUE(posts().empty());
}

TEST(ShareKinds, ByMediaTypeThenExtension) {
    struct Case {
        const char* name;
        const char* mime;
        const char* kind;
    };
    // Per these cases, an image media type decides on its own (whatever.bin gives image), while an
    // empty or octet-stream type falls back to the extension, matched case-insensitively (MOV,
    // HEIC); audio/mpeg and a missing extension both give document.
    for (const auto c :
         {Case{"clip.MOV", "", "video"}, Case{"report.pdf", "application/pdf", "document"},
          Case{"whatever.bin", "image/jpeg", "image"}, Case{"photo.HEIC", "", "image"},
          Case{"noext", "", "document"}, Case{"song.mp3", "audio/mpeg", "document"},
          Case{"film.webm", "application/octet-stream", "video"}}) {
        const VelkSharedFile file{QStringLiteral("/tmp/x"), QString::fromUtf8(c.name),
                                  QString::fromUtf8(c.mime)};
        EXPECT_EQ(shareKindOf(file), QLatin1String(c.kind)) << c.name;
    }
}

TEST(ShareSummary, FileNameOrCountThenText) {
    const auto file = [](const char* name) {
        return VelkSharedFile{
            QStringLiteral("/tmp/") + QLatin1String(name), QLatin1String(name), {}};
    };
    struct Case {
        VelkShare share;
        QString summary;
    };
    // The text is trimmed, one file gives its name, several give a count, a non-empty text follows
    // after a middle dot, and whitespace-only text is dropped.
    const Case cases[] = {
        {{QStringLiteral(" hi "), {}}, QStringLiteral("hi")},
        {{{}, {file("a.png")}}, QStringLiteral("a.png")},
        {{QStringLiteral("see"), {file("a.png"), file("b.png"), file("c.pdf")}},
         QStringLiteral("3 files · see")},
        {{QStringLiteral("   "), {file("a.png"), file("b.png")}}, QStringLiteral("2 files")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shareSummary(c.share), c.summary);
    }
}

}  // namespace
}  // namespace tovio
