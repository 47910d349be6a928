// The Status tab, the viewer and the text composer, offscreen against the reference server
// (asha in the window, ravi as a second client), and against a scripted server for answers the
// reference server never gives.
#include "screens/status_screen.h"

#include <httplib.h>

#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QToolButton>
#include <nlohmann/json.hpp>

#include "chat_fixture.h"
#include "platform/media_player.h"
#include "screens/status_list_model.h"
#include "screens/status_row_delegate.h"
#include "screens/status_viewer.h"
#include "screens/text_status_composer.h"
#include "support/scripted_server.h"
#include "widgets/pickers.h"
#include "widgets/status_look.h"

namespace tovio::test {
namespace {

// Raw HTTP for the test clock, which the app never calls.
httplib::Result rawPost(const ServerProcess& server, const std::string& path,
                        const std::string& body) {
    // Posts JSON straight to the server on the loopback address. The result is false when no
    // connection could be made.
    httplib::Client http("127.0.0.1", server.port());
    return http.Post(path.c_str(), body, "application/json");
}

// Starts the server with a movable clock, signs in asha and ravi, and points the shared services
// at asha. There is no chat scope here: the status pages do not use one.
class StatusScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        asha = std::make_unique<Device>(server.origin(), dir.path() + QStringLiteral("/a"),
                                        QStringLiteral("asha"), server.demoPassword());
        ravi = std::make_unique<Device>(server.origin(), dir.path() + QStringLiteral("/r"),
                                        QStringLiteral("ravi"), server.demoPassword());
        ASSERT_TRUE(asha->ok && ravi->ok);
        auto& s = services();
        s.api = &asha->api;
        s.session = &asha->session;
        s.service = &asha->service;
        window.resize(900, 700);
        window.show();
    }

    // Puts the viewer's per-item time back to 0 and clears the picker hook, so no test's setting
    // carries into the next test.
    void TearDown() override {
        StatusViewer::setItemMsForTests(0);
        setOpenFilesDialog({});
        window.setHome(new QWidget);
        QApplication::processEvents();
        services() = AppServices{};
    }

    StatusScreen* openTab() {
        auto* screen = new StatusScreen;
        window.setHome(screen);
        // Waits until the tab reports it is no longer loading, so its rows reflect the server's
        // answer.
        EXPECT_TRUE(waitUntil([&] { return !screen->loading(); }));
        return screen;
    }

    // The kinds and titles of the list's rows, one text per row.
    static QStringList rowsOf(StatusScreen* screen) {
        QStringList rows;
        for (const StatusRow& row : screen->model()->rows()) {
            switch (row.kind) {
                case StatusRow::Kind::mine:
                    rows << "mine:" + row.line;
                    break;
                case StatusRow::Kind::header:
                    rows << "header:" + row.title;
                    break;
                case StatusRow::Kind::person:
                    rows << "person:" + row.username;
                    break;
                case StatusRow::Kind::empty:
                    rows << "empty";
                    break;
                case StatusRow::Kind::privacy:
                    rows << "privacy";
                    break;
            }
        }
        return rows;
    }

    // Returns the first row of the given kind, or -1 if there is none. An empty user matches any
    // row of that kind.
    static int rowOf(StatusScreen* screen, StatusRow::Kind kind, const QString& user = {}) {
        const auto& rows = screen->model()->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].kind == kind && (user.isEmpty() || rows[i].username == user))
                return i;
        }
        return -1;
    }

    // Waits up to five seconds for a status viewer on top of the navigator and returns null if
    // none arrives.
    StatusViewer* viewer() {
        StatusViewer* found = nullptr;
        waitUntil([&] { return (found = qobject_cast<StatusViewer*>(window.top())) != nullptr; },
                  5000);
        return found;
    }

    // Same rule as the people fixture: the last visible overlay that matches wins, and the result
    // is null after five seconds.
    Overlay* overlay(const QString& name = {}) {
        Overlay* found = nullptr;
        waitUntil(
            [&] {
                for (auto* o : window.findChildren<Overlay*>()) {
                    if (o->isVisible() && (name.isEmpty() || o->objectName() == name))
                        found = o;
                }
                return found != nullptr;
            },
            5000);
        return found;
    }

    QString snackText() {
        QLabel* label = nullptr;
        waitUntil(
            [&] {
                label = window.findChild<QLabel*>("snack");
                return label && label->isVisible();
            },
            5000);
        return label && label->isVisible() ? label->text() : QString();
    }

    // Ravi's updates as the server shows them to asha.
    QList<StatusItem> ravisFor(Device& d) {
        for (const StatusGroup& g : await(d.service.status()).others) {
            if (g.person.username == "ravi")
                return g.items;
        }
        return {};
    }

    // Moves the server's clock forward by the given number of seconds. The call must answer 200.
    void moveClock(qint64 seconds) {
        auto res = rawPost(server, "/api/v1/test/clock",
                           nlohmann::json{{"shift_seconds", seconds}}.dump());
        ASSERT_TRUE(res && res->status == 200);
    }

    ServerProcess server{{"--test-clock"}};
    TempDir dir;
    std::unique_ptr<Device> asha;
    std::unique_ptr<Device> ravi;
    Navigator window;
};

// From these cases: six hex digits are read with or without a leading '#'. An empty or non-hex
// text falls back to #7A3CFF. Eight digits lose the first byte, so "#80112233" becomes 0xFF112233
// with full alpha. "#FFF" is read as the number 0xFFF and gives 0xFF000FFF.
TEST(StatusColour, ReadsServerColourTexts) {
    struct Case {
        const char* text;
        QRgb rgb;
    };
    const Case cases[] = {
        {"#7A3CFF", 0xFF7A3CFF}, {"7A3CFF", 0xFF7A3CFF},    {"#e91e63", 0xFFE91E63},
        {"", 0xFF7A3CFF},        {"purple", 0xFF7A3CFF},    {"#", 0xFF7A3CFF},
        {"#-12345", 0xFF7A3CFF}, {"#80112233", 0xFF112233},  // the high byte is dropped
        {"#FFF", 0xFF000FFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hexColour(QString::fromLatin1(c.text)).rgba(), c.rgb);
    }
}

// Groups with unseen items go under "Recent updates" and fully seen groups under "Viewed updates",
// each section in the server's order. `group` indexes into `others`, and rows that are not a
// person hold -1. Example: a(seen), b, c(seen), d gives b, d then a, c, with indexes 1, 3, 0, 2.
TEST(StatusRows, SectionsFollowSeenStateInTheServersOrder) {
    auto group = [](const char* user, bool allSeen) {
        StatusGroup g;
        g.person.username = user;
        g.allSeen = allSeen;
        g.items.append(StatusItem{});
        return g;
    };
    StatusGroup mine;
    const QList<StatusGroup> others = {group("a", true), group("b", false), group("c", true),
                                       group("d", false)};
    QStringList kinds;
    QList<int> groups;
    for (const StatusRow& row : statusRows(mine, others)) {
        kinds << (row.kind == StatusRow::Kind::header ? row.title : row.username);
        groups << row.group;
    }
    // One's own row and the privacy line carry no user name.
    EXPECT_EQ(kinds, QStringList({"", "Recent updates", "b", "d", "Viewed updates", "a", "c", ""}));
    EXPECT_EQ(groups, QList<int>({-1, -1, 1, 3, -1, 0, 2, -1}));

    // Without anyone else: the empty panel above the privacy line; without one's own updates the
    // hint.
    const QList<StatusRow> alone = statusRows(mine, {});
    // With no other groups, the rows are the own row, then the empty panel, then the privacy line.
    ASSERT_EQ(alone.size(), 3);
    EXPECT_EQ(alone[0].line, "Tap to add a status update");
    EXPECT_FALSE(alone[0].hasUpdates);
    EXPECT_EQ(alone[1].kind, StatusRow::Kind::empty);
    EXPECT_EQ(alone[2].kind, StatusRow::Kind::privacy);
    // No own group at all (a failed first load): no own row.
    EXPECT_EQ(statusRows(std::nullopt, {}).size(), 2);
}

// Viewing ravi's update is recorded on the server. Ravi, in a viewer of his own, sees asha among
// the viewers. After the last item the list moves ravi under "Viewed updates".
TEST_F(StatusScreenTest, AContactsUpdateIsViewedAndThePosterSeesTheViewer) {
    StatusScreen* screen = openTab();
    EXPECT_EQ(rowsOf(screen), QStringList({"mine:Tap to add a status update",
                                           "header:Recent updates", "person:ravi", "privacy"}));

    // Ravi's seeded update is unseen, so he starts under "Recent updates".
    screen->tapRow(rowOf(screen, StatusRow::Kind::person, "ravi"));
    StatusViewer* v = viewer();
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->mine());
    EXPECT_EQ(v->findChild<QToolButton*>("delete"), nullptr) << "only one's own can be deleted";
    // Polls the server until it reports ravi's first item as seen by asha.
    ASSERT_TRUE(waitUntil([&] { return ravisFor(*asha).value(0).seen; }, 5000));

    // The poster sees asha among the viewers, and the count on the item.
    v->pause();
    auto* mine = new StatusViewer(await(ravi->service.status()).mine, true);
    // Ravi's viewer has to make its calls as ravi. The services point back at asha once that
    // viewer is popped.
    services().service = &ravi->service;
    window.push(mine);
    EXPECT_EQ(mine->reports(), 0) << "one's own updates are never reported";
    // The count of one is asha's view.
    EXPECT_EQ(mine->findChild<QToolButton*>("views")->text(), "1");
    mine->viewers();
    Overlay* sheet = overlay("statusViewers");
    ASSERT_NE(sheet, nullptr);
    // Opening the viewers sheet pauses the viewer, and dismissing the sheet resumes it.
    EXPECT_TRUE(mine->paused());
    EXPECT_NE(sheet->findChild<QWidget*>("viewer:asha"), nullptr);
    sheet->dismiss();
    EXPECT_TRUE(waitUntil([&] { return !mine->paused(); }, 5000));
    window.pop();
    services().service = &asha->service;

    // The viewer closes after the last item and the list reloads: ravi moves to "Viewed".
    StatusViewer::setItemMsForTests(200);
    v->next();
    EXPECT_TRUE(waitUntil([&] { return window.top() == screen; }));
    EXPECT_TRUE(waitUntil([&] { return rowsOf(screen).contains("header:Viewed updates"); }));
    EXPECT_EQ(rowsOf(screen), QStringList({"mine:Tap to add a status update",
                                           "header:Viewed updates", "person:ravi", "privacy"}));
}

TEST_F(StatusScreenTest, TheViewerStartsAtTheFirstUnseenAndMovesBothWays) {
    // Together with the seeded update, ravi now has three. Asha marks the first two seen before
    // she opens the tab.
    await(ravi->service.postTextStatus("second", "#E91E63"));
    await(ravi->service.postTextStatus("third", "#009688"));
    QList<StatusItem> items = ravisFor(*asha);
    ASSERT_EQ(items.size(), 3);
    await(asha->service.viewStatus(items[0].id));
    await(asha->service.viewStatus(items[1].id));

    StatusScreen* screen = openTab();
    screen->tapRow(rowOf(screen, StatusRow::Kind::person, "ravi"));
    StatusViewer* v = viewer();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->index(), 2) << "the first two were seen";
    // One report so far: the first unseen item, at index 2, reported when it was shown.
    EXPECT_EQ(v->reports(), 1);

    // Keys and taps: left third goes back, the rest forward; back at the first restarts it.
    struct Step {
        const char* what;
        std::function<void()> act;
        int index;
    };
    // Taps at a fraction of the viewer's width, at half its height.
    auto tap = [&](qreal x) {
        QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(int(v->width() * x), v->height() / 2));
    };
    // Starting at index 2: Left goes to 1. A tap at 0.1 of the width, inside the left third, goes
    // to 0. A tap at 0.2 while at the first item stays at 0. Right goes to 1. A tap at the middle
    // goes to 2. None of these pause the viewer.
    const Step steps[] = {
        {"Left key", [&] { QTest::keyClick(v, Qt::Key_Left); }, 1},
        {"tap on the left", [&] { tap(0.1); }, 0},
        {"tap on the left at the first", [&] { tap(0.2); }, 0},
        {"Right key", [&] { QTest::keyClick(v, Qt::Key_Right); }, 1},
        {"tap on the right", [&] { tap(0.5); }, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(v->index(), step.index);
        EXPECT_FALSE(v->paused());
    }
    // Items seen before this visit are not reported again; item 2 was shown twice.
    EXPECT_EQ(v->reports(), 2);

    // Holding pauses the bar; letting go resumes it.
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(v->width() / 2, v->height() / 2));
    EXPECT_TRUE(v->paused());
    const qreal held = v->progress();
    // The press is held longer than a tap may last, so it counts as a hold, and the progress bar
    // must not move meanwhile.
    QTest::qWait(StatusViewer::kTapMs + 150);
    EXPECT_EQ(v->progress(), held);
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(v->width() / 2, v->height() / 2));
    EXPECT_FALSE(v->paused());
    EXPECT_EQ(v->index(), 2) << "a hold is not a tap";
    // Holding Space pauses the viewer like a press does, and letting it go resumes.
    QTest::keyPress(v, Qt::Key_Space);
    EXPECT_TRUE(v->paused());
    QTest::keyRelease(v, Qt::Key_Space);
    EXPECT_FALSE(v->paused());

    // The bar runs out and the viewer closes after the last item.
    StatusViewer::setItemMsForTests(150);
    QTest::keyClick(v, Qt::Key_Left);
    EXPECT_EQ(v->index(), 1);
    EXPECT_TRUE(waitUntil([&] { return window.top() == screen; }, 5000));
}

TEST_F(StatusScreenTest, PostingTextThenDeletingIt) {
    StatusScreen* screen = openTab();
    // Stepping through the palette needs at least two server colours.
    ASSERT_TRUE(screen->colours().size() > 1);
    // Tapping one's own row offers a choice of text or media.
    screen->tapRow(rowOf(screen, StatusRow::Kind::mine));
    Overlay* choose = overlay();
    ASSERT_NE(choose, nullptr);
    choose->choose("text");
    TextStatusComposer* composer = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (composer = qobject_cast<TextStatusComposer*>(window.top())) != nullptr; }));

    // The palette steps through the server's colours and comes back to the first.
    const QStringList colours = screen->colours();
    // Each click moves one colour on from colours[0]: click i shows colours[i % n]. With three
    // colours that gives 1, 2, 0, and the extra click below lands on colours[1] again.
    for (int i = 1; i <= colours.size(); ++i) {
        composer->paletteButton()->click();
        EXPECT_EQ(composer->colourText(), colours[i % colours.size()]);
    }
    composer->paletteButton()->click();
    EXPECT_EQ(composer->colourText(), colours[1]);

    // Spaces alone do not post; the field holds at most 700 characters.
    composer->editor()->setPlainText("   \n  ");
    composer->sendButton()->click();
    EXPECT_FALSE(composer->posting());
    // Text longer than the limit is cut to kMaxLength.
    composer->editor()->setPlainText(QString(800, 'x'));
    EXPECT_EQ(composer->editor()->toPlainText().size(), TextStatusComposer::kMaxLength);

    // The post is sent trimmed and with the colour the palette stopped on.
    composer->editor()->setPlainText("  Off to the hills  ");
    composer->sendButton()->click();
    EXPECT_TRUE(composer->posting());
    EXPECT_FALSE(composer->sendButton()->isEnabled());
    EXPECT_EQ(snackText(), "Status shared — it disappears after 24 hours.");
    // Once the update is shared, the composer closes and the tab is on top again.
    EXPECT_EQ(window.top(), screen);
    ASSERT_TRUE(waitUntil([&] { return screen->mine() && !screen->mine()->items.isEmpty(); }));
    const StatusItem posted = screen->mine()->items[0];
    EXPECT_EQ(posted.text, "Off to the hills");
    EXPECT_EQ(posted.bg, colours[1]);
    ASSERT_TRUE(waitUntil([&] { return screen->model()->row(0).hasUpdates; }));
    // The own row's line starts with the number of updates.
    EXPECT_TRUE(screen->model()->row(0).line.startsWith("1 · "));

    // Ravi, a contact, sees it.
    QList<StatusItem> seenByRavi;
    for (const StatusGroup& g : await(ravi->service.status()).others) {
        if (g.person.username == "asha")
            seenByRavi = g.items;
    }
    ASSERT_EQ(seenByRavi.size(), 1);

    // One's own row opens the viewer on one's own updates; deleting closes it and reloads.
    screen->tapRow(0);
    StatusViewer* v = viewer();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->mine());
    EXPECT_EQ(v->findChild<QLabel*>("statusOwner")->text().left(9), "My status");
    // Deleting is only offered on one's own updates, and it closes the viewer and reloads the tab.
    v->findChild<QToolButton*>("delete")->click();
    EXPECT_TRUE(waitUntil([&] { return window.top() == screen; }));
    EXPECT_TRUE(waitUntil([&] { return screen->mine() && screen->mine()->items.isEmpty(); }));
    EXPECT_TRUE(await(asha->service.status()).mine.items.isEmpty());
}

TEST_F(StatusScreenTest, PhotoPostsGoThroughTheMediaPicker) {
    // A small 8 by 8 PNG for the media picker to return.
    const QString photo = dir.path() + "/hills.png";
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(photo));
    bool multiple = true;
    // The hook records whether the picker was asked to allow several files.
    setOpenFilesDialog([&](QWidget*, const QString&, const QString&, bool many) {
        multiple = many;
        return QStringList{photo};
    });
    StatusScreen* screen = openTab();
    screen->add();
    Overlay* choose = overlay();
    ASSERT_NE(choose, nullptr);
    choose->choose("media");
    EXPECT_EQ(snackText(), "Status shared — it disappears after 24 hours.");
    EXPECT_FALSE(multiple) << "one file per update";
    ASSERT_TRUE(waitUntil([&] { return screen->mine() && !screen->mine()->items.isEmpty(); }));
    EXPECT_EQ(screen->mine()->items[0].kind, "image");
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Ravi downloads the update's media and gets exactly the bytes of the file.
    EXPECT_EQ(await(ravi->api.bytes(screen->mine()->items[0].mediaUrl)), file.readAll());

    // Cancelling the picker posts nothing.
    setOpenFilesDialog(
        [](QWidget*, const QString&, const QString&, bool) { return QStringList(); });
    screen->add();
    choose = overlay();
    ASSERT_NE(choose, nullptr);
    choose->choose("media");
    // Nothing signals the cancel, so the test waits briefly and then checks the server still has
    // one update.
    QTest::qWait(300);
    EXPECT_EQ(await(asha->service.status()).mine.items.size(), 1);
}

TEST_F(StatusScreenTest, AnUpdateLeavesTheListAfterADay) {
    StatusScreen* screen = openTab();
    ASSERT_NE(rowOf(screen, StatusRow::Kind::person, "ravi"), -1);
    // A day and a minute later, ravi's update has expired on the server. The reload drops him, and
    // the empty panel shows in his place.
    moveClock(24 * 3600 + 60);
    screen->reload();
    EXPECT_TRUE(waitUntil([&] { return rowOf(screen, StatusRow::Kind::person, "ravi") == -1; }));
    EXPECT_EQ(rowsOf(screen), QStringList({"mine:Tap to add a status update", "empty", "privacy"}));
}

// A short video made by a GStreamer test source (none when the tools are missing).
QByteArray testClip(const QString& path) {
    QProcess gst;
    gst.start("gst-launch-1.0", {"-q", "videotestsrc", "num-buffers=75", "!",
                                 "video/x-raw,width=160,height=120,framerate=15/1", "!", "vp8enc",
                                 "!", "webmmux", "!", "filesink", "location=" + path});
    if (!gst.waitForFinished(30000) || gst.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(StatusScreenTest, VideoUpdatesPlayOrShowTheStandIn) {
    const QByteArray clip = testClip(dir.path() + "/clip.webm");
    if (clip.isEmpty())
        GTEST_SKIP() << "gst-launch-1.0 could not make a test video";
    // Added to ravi's seeded text update, these make three items, with the video at index 1 and
    // the broken file at index 2.
    await(ravi->service.postMediaStatus(UploadFile{"clip.webm", std::nullopt, clip}));
    await(ravi->service.postMediaStatus(UploadFile{"broken.mp4", std::nullopt, "not a video"}));
    QList<StatusItem> items = ravisFor(*asha);
    ASSERT_EQ(items.size(), 3);
    ASSERT_EQ(items[1].kind, "video");

    StatusGroup group;
    group.person.username = "ravi";
    group.items = items;
    // One minute per item, so the viewer does not advance on its own during the checks. It is
    // built directly from the fetched group, as a viewer of someone else's updates.
    StatusViewer::setItemMsForTests(60000);
    auto* v = new StatusViewer(group, false);
    window.setHome(new QWidget);
    window.push(v);
    v->pause();
    EXPECT_EQ(v->player(), nullptr) << "a text update has no player";

    v->next();
    ASSERT_NE(v->player(), nullptr);
    // A first decoded frame shows that playback started. The player's error text is printed if it
    // never comes.
    ASSERT_TRUE(waitUntil([&] { return !v->player()->frame().isNull(); }, 15000))
        << v->player()->errorText().toStdString();
    // Holding the viewer holds the video too.
    v->pause();
    EXPECT_TRUE(waitUntil([&] { return !v->player()->isPlaying(); }, 5000));
    EXPECT_TRUE(v->paused());
    v->resume();
    // The video playing again, or the viewer having moved past it, both count.
    EXPECT_TRUE(waitUntil([&] { return v->player()->isPlaying() || v->index() != 1; }, 5000));

    // A file that is no video fails in the player; the stand-in shows and the viewer goes on.
    v->next();
    ASSERT_NE(v->player(), nullptr);
    EXPECT_TRUE(
        waitUntil([&] { return v->player()->state() == MediaPlayer::State::failed; }, 15000));
    EXPECT_EQ(v->index(), 2);

    // On their own: the video's segment, then the broken one's, then the viewer closes.
    StatusViewer::setItemMsForTests(100);
    v->prev();
    EXPECT_EQ(v->index(), 1);
    EXPECT_TRUE(waitUntil([&] { return v->index() == 2; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return window.top() != v; }, 5000));
}

// Answers the reference server never gives: each shows an error and keeps the page working.
TEST(StatusScreenErrors, MalformedOrFailedAnswersShowAnErrorAndNeverCrash) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        QString shown;
    };
    const QString network = "Could not reach the server. Check your internet connection.";
    const Case cases[] = {
        {"items not a list", 200, R"({"mine":{"username":"asha","items":5},"others":[]})", network},
        {"others not a list", 200, R"({"mine":{},"others":{"a":1}})", network},
        {"a group not an object", 200, R"({"mine":{},"others":[7]})", network},
        {"not JSON", 200, "<html>", network},
        {"server error", 500, R"({"error":"Status is resting."})", "Status is resting."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer scripted;
        scripted.json("GET", "/api/v1/chat/status", c.body, c.status);
        // A local api and service for this case's server, plugged into the shared services.
        Api api(scripted.origin());
        ChatService service(api);
        services().api = &api;
        services().service = &service;
        Navigator window;
        window.resize(600, 600);
        window.show();
        auto* screen = new StatusScreen;
        window.setHome(screen);
        ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }, 5000));
        QLabel* snack = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                snack = window.findChild<QLabel*>("snack");
                return snack && snack->isVisible();
            },
            5000));
        EXPECT_EQ(snack->text(), c.shown);
        // Nothing was loaded, so there is no own group. As in the row test, only the empty panel
        // and the privacy line remain.
        EXPECT_FALSE(screen->mine().has_value());
        // The page still lists what it can: the privacy line.
        ASSERT_GE(screen->model()->rowCount(), 1);
        EXPECT_EQ(screen->model()->rows().last().kind, StatusRow::Kind::privacy);
        // The window is cleared and the services reset before this iteration's api and service go
        // out of scope.
        window.setHome(new QWidget);
        QApplication::processEvents();
        services() = AppServices{};
    }
}

}  // namespace
}  // namespace tovio::test
