/*
 * Tests the apps button, apps page, help page and placements host against a scripted server. The
 * fixture points the Velk environment at that server, at a temporary folder and at a fresh prefs
 * file. It also clears the registry and update state left by earlier tests and puts a Navigator in
 * a window. Each test scripts the server's answers first, then shows the button or pushes a page
 * and waits on the event loop for results that arrive later. VelkPlacesTest adds a pinned clock
 * and a placements answer, and restarts the placements module to stand for new runs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "link/velk_counter.h"
#include "link/velk_link.h"
#include "link/velk_places.h"
#include "link/velk_registry.h"
#include "link/velk_update.h"
#include "platform/prefs.h"
#include "screens/velk_apps_button.h"
#include "screens/velk_apps_page.h"
#include "screens/velk_help_page.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "ui/navigator.h"
#include "widgets/velk_after_frame.h"
#include "widgets/velk_places_host.h"

namespace tovio {
namespace {

// Spins the event loop until done returns true or ms passes, and returns false on timeout, so
// ASSERT_TRUE on it stops the test rather than reading state that has not arrived.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    return QTest::qWaitFor(done, ms);
}

// A registry of this app and two siblings in two sections; this app offered `build`.
std::string registry(qint64 build, const QString& origin) {
    // QString::arg fills the lowest number first: arg(build) fills every %1, then the four-string
    // arg fills %2 to %5 in order. Tovio and Kheti land in the first section and Ghar in the last.
    // Only tovio carries an entry under the platform key, so a build of 1060 gives a zip at
    // <origin>/static/tovio-1060.zip.
    return QStringLiteral(
               R"({"apps":[{"id":"tovio","name":"Tovio","emoji":"💬","section":"%3",)"
               R"("%4":{"build":%1,"zip":"%2/static/tovio-%1.zip"}},)"
               R"({"id":"kheti","name":"Kheti","emoji":"🌾","about":"Farm help","section":"%3"},)"
               R"({"id":"ghar","name":"Ghar","emoji":"🏠","about":"Home plans","section":"%5"}]})")
        .arg(build)
        .arg(origin, velkSections().first().id, velkPlatformKey(), velkSections().last().id)
        .toStdString();
}

// A window whose first page holds the apps button, on a scripted platform.
struct VelkPagesTest : ::testing::Test {
    // The prefs file is made before the environment so env.prefs points at a live object. Support,
    // temp and APPDATA folders all sit under the temp folder, so a profile file written in a test
    // lands where the page reads it.
    void SetUp() override {
        prefs = std::make_unique<Prefs>(Prefs::fileFor(folder.path()));
        VelkEnv env;
        env.origin = server.origin();
        env.prefs = prefs.get();
        env.supportDir = folder.path();
        env.tempDir = folder.path();
        setVelkEnv(env);
        qputenv("APPDATA", folder.file(QStringLiteral("appdata")).toUtf8());
        // The registry and update state are reset and the count is zeroed so nothing found by an
        // earlier test shows a badge here.
        resetVelkRegistry();
        resetVelkUpdate();
        velkUpdateCount().set(0);
        setVelkAfterFrameDelay(0);
        window.resize(700, 800);
        // The column has zero margins and, through the window, owns the Navigator.
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator;
        column->addWidget(nav);
    }
    void TearDown() override {
        // Lets queued events run for 100 ms before the update state is reset beneath them.
        QTest::qWait(100);
        // Nothing downloaded here is installed when the tests end.
        resetVelkUpdate();
        // Leaves no pointer to the temp folder for later tests in the same process.
        qunsetenv("APPDATA");
    }
    // A newer build of this app, and its archive.
    void offerNewerBuild() {
        // Sixty builds past the current one, so the offer counts as newer. For example, current
        // 1000 gives an offer of 1060, and the zip is scripted at /static/tovio-1060.zip, the same
        // path registry() writes.
        const qint64 build = velkCurrentBuild() + 60;
        server.json("GET", "/static/velk-apps.json", registry(build, server.origin()));
        test::ScriptedAnswer zip;
        zip.contentType = "application/zip";
        zip.body = "PK not really a zip";
        server.script("GET", QStringLiteral("/static/tovio-%1.zip").arg(build).toStdString(), zip);
    }
    // The button is built here, after the server is scripted. The badge test relies on the button
    // finding the offer with no click.
    void showButton() {
        auto* home = new QWidget;
        auto* row = new QHBoxLayout(home);
        button = new VelkAppsButton;
        row->addWidget(button);
        nav->setHome(home);
        window.show();
    }
    template <typename Page>
    Page* top() {
        // Gives null when the top page is of another type, so ASSERT_TRUE(page) catches a click
        // that opened the wrong page.
        return qobject_cast<Page*>(nav->top());
    }

    // Members are destroyed in reverse order: window and its widgets go before prefs, and prefs
    // goes before the temp folder that holds its file.
    test::ScriptedServer server;
    test::TempDir folder;
    std::unique_ptr<Prefs> prefs;
    QWidget window;
    // Owned by the window's widget tree, not by the fixture.
    Navigator* nav = nullptr;
    VelkAppsButton* button = nullptr;
};

TEST_F(VelkPagesTest, TheAppsButtonShowsTheBadgeWhenANewerBuildIsOffered) {
    offerNewerBuild();
    showButton();
    ASSERT_TRUE(waitFor([&] { return button->badge()->isVisible(); }));
    // One newer build for this app gives a count of one.
    EXPECT_EQ(button->badge()->text(), QStringLiteral("1"));
    EXPECT_TRUE(button->appsButton()->toolTip().endsWith(QStringLiteral(" · Update available")));
    // Downloaded in the background: the offer to restart stays until acted on.
    ASSERT_TRUE(waitFor([&] { return window.findChild<QWidget*>(QStringLiteral("velkOffer")); }));
    EXPECT_TRUE(window.findChild<QPushButton*>(QStringLiteral("velkOfferAction")));
    // The count falls back to nothing: the badge goes.
    velkUpdateCount().set(0);
    EXPECT_FALSE(button->badge()->isVisible());
    EXPECT_EQ(button->appsButton()->toolTip(), QStringLiteral("SOLVAR apps"));
}

TEST_F(VelkPagesTest, NoBadgeWhenTheOfferedBuildIsNotNewer) {
    server.json("GET", "/static/velk-apps.json", registry(velkCurrentBuild(), server.origin()));
    // Stands for a stale count. Only the page's fresh check can clear it.
    velkUpdateCount().set(1);  // what an earlier check found
    showButton();
    // The apps page checks again and finds nothing newer.
    QTest::mouseClick(button->appsButton(), Qt::LeftButton);
    auto* page = top<VelkAppsPage>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return page->loaded() && !page->checking(); }));
    EXPECT_EQ(velkUpdateCount().value(), 0);
    EXPECT_FALSE(button->badge()->isVisible());
}

TEST_F(VelkPagesTest, TheAppsPageListsTheSiblingsAndTheUpdatesCard) {
    offerNewerBuild();
    // Written before the page opens, so the page finds the profile under APPDATA/SOLVAR.
    QDir().mkpath(folder.file(QStringLiteral("appdata/SOLVAR")));
    QFile profile(folder.file(QStringLiteral("appdata/SOLVAR/profile.json")));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    // The _by field names kheti as the writer.
    profile.write(R"({"name":"Asha","mobile":"98765","_by":"kheti"})");
    profile.close();
    showButton();
    QTest::mouseClick(button->appsButton(), Qt::LeftButton);
    auto* page = top<VelkAppsPage>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return page->loaded() && !page->checking(); }));

    // This app is offered an update: its row has the button and the build's date.
    auto* self = page->findChild<QWidget*>(QStringLiteral("velkUpdateSelf"));
    ASSERT_TRUE(self);
    EXPECT_TRUE(self->findChild<QPushButton*>(QStringLiteral("velkUpdateButton")));
    EXPECT_TRUE(self->findChild<QLabel*>(QStringLiteral("velkUpdateState"))
                    ->text()
                    .startsWith(QStringLiteral("Released ")));
    EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("velkAllUpToDate")));

    // The catalogue: two sections, each with its app; this app is not listed.
    const auto* model = page->catalogue();
    // Header rows are written as "#" plus their count, other rows as their name. Tovio shares the
    // first section with Kheti but is left out, so that header counts 1, not 2.
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row);
        rows << (index.data(VelkCatalogueModel::headerRole).toBool()
                     ? QStringLiteral("#") + index.data(VelkCatalogueModel::countRole).toString()
                     : index.data(Qt::DisplayRole).toString());
    }
    EXPECT_EQ(rows, (QStringList{QStringLiteral("#1"), QStringLiteral("Kheti"),
                                 QStringLiteral("#1"), QStringLiteral("Ghar")}));

    // The details of the profile file, and connecting them to the two other apps.
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("velkDetail:name")));
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("velkDetail:mobile")));
    // Enabled because the profile file has details to share.
    auto* connectButton = page->findChild<QPushButton*>(QStringLiteral("velkConnect"));
    ASSERT_TRUE(connectButton && connectButton->isEnabled());
    QTest::mouseClick(connectButton, Qt::LeftButton);
    // The notice is found through the whole window, not the page.
    ASSERT_TRUE(waitFor([&] {
        auto* notice = window.findChild<QLabel*>(QStringLiteral("snack"));
        return notice &&
               notice->text() ==
                   QStringLiteral("Connected — your other SOLVAR apps now have these details.");
    }));
}

TEST_F(VelkPagesTest, UpToDateAndNothingToShare) {
    server.json("GET", "/static/velk-apps.json", registry(velkCurrentBuild(), server.origin()));
    showButton();
    // Pushed straight onto the navigator, skipping the button. No profile file was written, so
    // there is nothing to share.
    nav->push(new VelkAppsPage);
    auto* page = top<VelkAppsPage>();
    ASSERT_TRUE(waitFor([&] { return page->loaded() && !page->checking(); }));
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("velkAllUpToDate")));
    EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("velkUpdateButton")));
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("velkNothingToShare")));
    EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("velkConnect"))->isEnabled());
}

TEST_F(VelkPagesTest, HelpTopicsShowAndTheSearchNarrowsThem) {
    server.json("GET", "/api/v1/help/app/tovio",
                R"({"topics":[{"id":"files","icon":"📎","title":"Sending files",)"
                R"("summary":"Photos and documents","steps":["Tap the clip","Pick a file"]},)"
                R"({"id":"secret","title":"Secret chats","summary":"Only on this device",)"
                R"("tags":["private","Encrypted"]},7]})");
    showButton();
    QTest::mouseClick(button->helpButton(), Qt::LeftButton);
    auto* page = top<VelkHelpPage>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return page->shown()->rowCount() == 2 && !page->offline(); }));
    EXPECT_EQ(page->shown()->index(0).data(Qt::DisplayRole).toString(),
              QStringLiteral("Sending files"));
    // "encrypted" appears only in the second topic's tags and "chats" only in its title. Case, the
    // padding and the doubled spaces must therefore not stop the match.
    page->searchField()->setText(QStringLiteral("  ENCRYPTED   chats "));
    ASSERT_EQ(page->shown()->rowCount(), 1);
    EXPECT_EQ(page->shown()->index(0).data(VelkTopicModel::idRole).toString(),
              QStringLiteral("secret"));
    // A source chip opens its topic first, whatever was searched.
    page->openTopic(QStringLiteral("secret"));
    ASSERT_EQ(page->shown()->rowCount(), 2);
    EXPECT_TRUE(page->shown()->index(0).data(VelkTopicModel::openRole).toBool());
    // Clicking a card opens and closes it.
    page->shown()->toggle(1);
    EXPECT_TRUE(page->shown()->index(1).data(VelkTopicModel::openRole).toBool());
    page->shown()->toggle(1);
    EXPECT_FALSE(page->shown()->index(1).data(VelkTopicModel::openRole).toBool());
}

TEST_F(VelkPagesTest, HelpOfflineKeepsTheBuiltInTopics) {
    // An empty topic list counts as offline, and the page falls back to its built-in topics.
    server.json("GET", "/api/v1/help/app/tovio", R"({"topics":[]})");
    showButton();
    nav->push(new VelkHelpPage);
    auto* page = top<VelkHelpPage>();
    ASSERT_TRUE(waitFor([&] { return page->offline(); }));
    EXPECT_EQ(page->shown()->rowCount(), velkHelpBuiltIn().size());
    EXPECT_GT(page->shown()->rowCount(), 0);
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("velkHelpOffline"))->isVisible());
}

// Placements around a page, with the day pinned.
struct VelkPlacesTest : VelkPagesTest {
    // The clock returns the fixture's now, read at each call, so later changes to now move the
    // module's day.
    void SetUp() override {
        VelkPagesTest::SetUp();
        VelkPlaces::instance().reset();
        VelkPlaces::instance().setClock([this] { return now; });
        // The five placements: p1 as a top strip, two popup cards, p4 in a position the host does
        // not show, and p5 as a bottom buttons row whose one button has no url.
        server.json("GET", "/api/v1/apps/placements",
                    R"({"ok":true,"items":[{"id":"p1","pos":"top","title":"Hello strip"},)"
                    R"({"id":"p2","pos":"popup","title":"First card"},)"
                    R"({"id":"p3","pos":"popup","title":"Second card"},)"
                    R"({"id":"p4","pos":"side","title":"Nowhere"},)"
                    R"({"id":"p5","pos":"bottom","type":"buttons","items":[{"label":"Go"}]}]})");
    }
    // The clock is cleared before the base teardown, so the singleton holds no lambda that
    // captures this fixture once it is gone.
    void TearDown() override {
        VelkPlaces::instance().setClock({});
        VelkPlaces::instance().reset();
        VelkPagesTest::TearDown();
    }
    // A new run: a fresh host around a page, after the placements module starts again.
    void startRun() {
        // Deleting null on the first call does nothing. Resetting the singleton stands for a
        // restart, so only what outlives reset, such as the closed-today record, carries between
        // runs.
        delete host;
        VelkPlaces::instance().reset();
        host = new VelkPlacesHost(new QWidget);
        host->resize(700, 800);
        host->show();
    }
    QWidget* find(const QString& name) { return host->findChild<QWidget*>(name); }
    void close(const QString& id) {
        auto* button = host->findChild<QToolButton*>(QStringLiteral("velk-place-close-") + id);
        ASSERT_TRUE(button) << id.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Noon at +05:30. Adding 6 hours gives 18:00 the same day. Adding 12 more gives 06:00 the next
    // day.
    QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-08T12:00:00+05:30"), Qt::ISODate);
    VelkPlacesHost* host = nullptr;
};

TEST_F(VelkPlacesTest, StripsAndOneCardShowAndAClosedOneStaysClosedToday) {
    startRun();
    ASSERT_TRUE(waitFor([&] { return host->topStrip() != nullptr; }));
    EXPECT_TRUE(find(QStringLiteral("velk-place-p1")));
    ASSERT_TRUE(host->bottomStrip());
    // A buttons entry without an address is shown disabled.
    auto* go = host->bottomStrip()->findChild<QPushButton*>();
    ASSERT_TRUE(go);
    EXPECT_FALSE(go->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("velk-place-p4")));
    ASSERT_TRUE(host->popup());
    EXPECT_TRUE(find(QStringLiteral("velk-place-p2")));
    // Only one popup card shows at a time, so p3 waits behind p2.
    EXPECT_FALSE(find(QStringLiteral("velk-place-p3")));  // one card at a time

    close(QStringLiteral("p2"));
    // Closing p2 lets the next card, p3, take its place.
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("velk-place-p3")) != nullptr; }));
    close(QStringLiteral("p1"));
    ASSERT_TRUE(waitFor([&] { return host->topStrip() == nullptr; }));

    // Later the same day, in a new run: still closed (before and after the refresh).
    now = now.addSecs(6 * 3600);
    startRun();
    // There is no condition to wait on for something staying hidden, so a fixed wait gives the
    // refresh time to land.
    QTest::qWait(500);
    EXPECT_FALSE(host->topStrip());
    EXPECT_FALSE(find(QStringLiteral("velk-place-p2")));
    // p2 stays closed for the day, so the card slot goes to p3.
    EXPECT_TRUE(find(QStringLiteral("velk-place-p3")));

    // The next day they are back.
    now = now.addSecs(12 * 3600);
    startRun();
    ASSERT_TRUE(waitFor([&] { return host->topStrip() != nullptr; }));
    EXPECT_TRUE(find(QStringLiteral("velk-place-p2")));
    delete host;
}

TEST_F(VelkPlacesTest, NothingIsReadOrFetchedBeforeTheFirstFrame) {
    // Stored placements sit in prefs before the host exists. The test checks they are not loaded
    // until something is painted.
    prefs->setValue("velk.places.en", R"([{"id":"stored","pos":"top","title":"Stored"}])");
    const auto fetched = [&] {
        const auto requests = server.requests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const auto& r) { return r.path == "/api/v1/apps/placements"; });
    };
    VelkPlaces::instance().reset();
    host = new VelkPlacesHost(new QWidget);
    host->resize(700, 800);
    // The host exists but was never shown, so no frame has been painted.
    QTest::qWait(100);  // the loop turns, but nothing is painted yet
    EXPECT_TRUE(VelkPlaces::instance().items().isEmpty());
    EXPECT_FALSE(fetched());
    EXPECT_FALSE(host->topStrip());

    host->show();
    // Showing the host paints a frame, which starts both the load and the fetch.
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("velk-place-p1")) != nullptr; }));
    EXPECT_TRUE(fetched());
    delete host;
}

TEST_F(VelkPlacesTest, TheCentreCardHoldsItsWholePlacement) {
    // A card of one button has no wrapping text to size it by.
    server.json("GET", "/api/v1/apps/placements",
                R"({"ok":true,"items":[{"id":"v","pos":"popup","type":"video",)"
                R"("title":"Watch the tour","url":"https://x/v"}]})");
    startRun();
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("velk-place-video-v")) != nullptr; }));
    // Gives the card one more layout pass after the button appears.
    QTest::qWait(50);
    auto* card = find(QStringLiteral("velkPlacesCard"));
    auto* play = find(QStringLiteral("velk-place-video-v"));
    ASSERT_TRUE(card);
    // The button's rectangle is expressed in the card's coordinates so the two can be compared.
    const QRect shown(play->mapTo(card, QPoint(0, 0)), play->size());
    EXPECT_TRUE(card->rect().contains(shown));
    EXPECT_GE(play->height(), play->minimumSizeHint().height());
    delete host;
}

TEST_F(VelkPlacesTest, ButtonsWrapInsideTheirCardOnANarrowWindow) {
    // Five buttons with long labels. The last has no url.
    server.json("GET", "/api/v1/apps/placements",
                R"({"ok":true,"items":[{"id":"b","pos":"top","type":"buttons","items":[)"
                R"({"label":"Open the festival offers","url":"https://x/1"},)"
                R"({"label":"Remind me tomorrow","url":"https://x/2","kind":"ghost"},)"
                R"({"label":"Share with family","url":"https://x/3"},)"
                R"({"label":"Tell me more about it","url":"https://x/4","kind":"ghost"},)"
                R"({"label":"No thanks"}]}]})");
    startRun();
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("velk-place-b")) != nullptr; }));
    // At 700 the buttons may share a row. At 360 and 240 they must wrap to at least two rows.
    for (const int width : {700, 360, 240}) {
        host->resize(width, 800);
        QTest::qWait(50);  // the strip and its content lay out again
        auto* card = find(QStringLiteral("velk-place-b"));
        const auto buttons = card->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 5);
        // The card itself stays within the window.
        EXPECT_LE(card->mapTo(host, QPoint(card->width(), 0)).x(), width) << width;
        QList<QRect> seen;
        QSet<int> rows;
        for (QPushButton* b : buttons) {
            // Each button is checked to sit inside the card, to be no narrower than its hint, and
            // not to overlap any earlier button.
            const QRect r(b->mapTo(card, QPoint(0, 0)), b->size());
            EXPECT_TRUE(card->rect().contains(r)) << width << " " << b->text().toStdString();
            EXPECT_GE(r.width(), b->minimumSizeHint().width()) << width;
            for (const QRect& other : seen) {
                EXPECT_FALSE(r.intersects(other)) << width << " " << b->text().toStdString();
            }
            seen.append(r);
            // Distinct y positions count the rows the buttons wrapped onto.
            rows.insert(r.y());
        }
        if (width <= 360) {
            EXPECT_GE(rows.size(), 2) << width;
        }
        // The strip grows with the wrapped card instead of cutting it.
        auto* strip = qobject_cast<QScrollArea*>(host->topStrip());
        ASSERT_TRUE(strip);
        // The viewport must be at least as tall as the card, so no wrapped row is clipped.
        EXPECT_GE(strip->viewport()->height(), card->height()) << width;
    }
    delete host;
}

}  // namespace
}  // namespace tovio
