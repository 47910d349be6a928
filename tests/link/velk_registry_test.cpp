/*
 * Tests how a registry document of apps replaces the built-in app list, how its members are read,
 * and how it is fetched, stored and applied again. velkApplyRegistry either takes a whole document
 * or changes nothing. Each success bumps velkRegistryVersion, whose changed signal is used here to
 * count applied fetches. velkApps then holds the document's apps plus this app's built-in entry.
 * LinkTest's restart() brings back the built-in list, so each case starts from the same state.
 */
#include "link/velk_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "link/link_fixture.h"
#include "link/velk_counter.h"
#include "support/async.h"

namespace tovio {
namespace {

using test::await;
using test::LinkTest;

// Wraps app objects, given as JSON text, in an {"apps": [...]} document.
QByteArray doc(const QString& appsJson) {
    return (QStringLiteral(R"({"apps": [)") + appsJson + QStringLiteral("]}")).toUtf8();
}

TEST_F(LinkTest, ApplyingRegistryDocuments) {
    struct Case {
        const char* what;
        QByteArray text;
        bool applied;
    };
    // A document is refused whole if it lists fewer than two apps, is not JSON, has no apps array,
    // or holds a non-object element, about_t or windows. A refused document leaves the version and
    // the built-in list unchanged.
    const Case cases[] = {
        {"one app", doc(R"({"id":"tovio","name":"T"})"), false},
        {"no app", doc(""), false},
        {"not JSON", "{apps", false},
        {"apps not an array", R"({"apps": {}})", false},
        {"about_t not an object", doc(R"({"id":"a","about_t":"x"},{"id":"b"})"), false},
        {"windows not an object", doc(R"({"id":"a","windows":[1]},{"id":"b"})"), false},
        {"an element not an object", doc(R"({"id":"a"},{"id":"b"},3)"), false},
        {"two apps", doc(R"({"id":"a"},{"id":"b"})"), true},
    };
    for (const Case& c : cases) {
        restart();
        const int before = velkRegistryVersion().value();
        EXPECT_EQ(velkApplyRegistry(c.text), c.applied) << c.what;
        EXPECT_EQ(velkRegistryVersion().value(), before + (c.applied ? 1 : 0)) << c.what;
        // Two apps applied give three entries, because this app's built-in entry is added to them.
        EXPECT_EQ(velkApps().size(), c.applied ? 3 : velkBuiltInApps().size()) << c.what;
    }
}

TEST_F(LinkTest, AppFieldsAreReadForgivingly) {
    ASSERT_TRUE(velkApplyRegistry(doc(
        R"({"id":"compass","name":"C","section":"nowhere"},
           {"id":"garden","section":"nowhere","web":"garden-app","about_t":{"hi":"बगीचा","n":5}},
           {"id":"ledger","section":"money","emoji":"📒"})")));
    const QList<VelkApp> apps = velkApps();
    ASSERT_EQ(apps.size(), 4);
    EXPECT_EQ(apps.at(0).section, "home");   // the built-in app's section
    EXPECT_EQ(apps.at(1).section, "daily");  // unknown app: the first section
    // A missing name reads as the text "null".
    EXPECT_EQ(apps.at(1).name, "null");
    EXPECT_EQ(apps.at(1).emoji, "");
    // webUrl is the origin's static path under web when it is given, and under the id otherwise,
    // as compass shows.
    EXPECT_EQ(apps.at(1).webUrl(), origin + "/static/garden-app/");
    EXPECT_EQ(apps.at(1).aboutT.value("n"), "5");
    EXPECT_EQ(apps.at(0).webUrl(), origin + "/static/compass/");
    EXPECT_EQ(apps.at(3).id, "tovio");  // this app's built-in entry is appended

    // Sections come out as daily, home, money, not in the order the apps were listed, each with
    // its own apps.
    const auto sections = velkBySection(apps);
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections.at(0).first.id, "daily");
    EXPECT_EQ(sections.at(0).second.size(), 2);  // garden, then tovio
    EXPECT_EQ(sections.at(1).first.id, "home");
    EXPECT_EQ(sections.at(2).first.id, "money");
}

TEST_F(LinkTest, UnusualMemberKindsReadAsTexts) {
    // Numbers, flags, lists and objects where texts belong are read as their JSON text.
    ASSERT_TRUE(velkApplyRegistry(
        doc(R"({"id":42,"name":{"en":"N"},"emoji":true,"about":["a",1],"web":null},
               {"id":"b","name":1.5,"about_t":{"hi":[1]},"windows":{"build":7}})")));
    const QList<VelkApp> apps = velkApps();
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps.at(0).id, "42");
    EXPECT_EQ(apps.at(0).name, R"({"en":"N"})");
    EXPECT_EQ(apps.at(0).emoji, "true");
    EXPECT_EQ(apps.at(0).about, R"(["a",1])");
    // A null web falls back to the id, here the number 42 read as text.
    EXPECT_EQ(apps.at(0).web, "42");
    EXPECT_EQ(apps.at(1).name, "1.5");
    EXPECT_EQ(apps.at(1).aboutT.value("hi"), "[1]");
    EXPECT_EQ(apps.at(1).windows->value("build").toInteger(), 7);
}

TEST_F(LinkTest, RefreshReplacesTheBuiltInListAndSurvivesARestart) {
    copyDemoSite();
    startServer();
    await(ensureVelkRegistry());
    // ensureVelkRegistry comes first; the refresh then fetches the document and stores it under
    // velk.registry.
    EXPECT_TRUE(await(refreshVelkRegistry()));
    const QList<VelkApp> fetched = velkApps();
    EXPECT_NE(fetched.size(), velkBuiltInApps().size());
    ASSERT_TRUE(velkAppById("garden"));
    EXPECT_TRUE(prefs->value("velk.registry").has_value());

    // A new run with the server gone: the stored document is applied at once.
    server.reset();
    goOffline();
    restart();
    // After restart the built-in list is back until ensureVelkRegistry applies the stored
    // document.
    EXPECT_FALSE(velkAppById("garden"));
    await(ensureVelkRegistry());
    EXPECT_TRUE(velkAppById("garden"));
    EXPECT_EQ(velkApps().size(), fetched.size());
    // The background refresh fails and changes nothing.
    EXPECT_FALSE(await(refreshVelkRegistry()));
    EXPECT_EQ(velkApps().size(), fetched.size());
}

TEST_F(LinkTest, UnforcedRefreshesShareOneFetchPerRun) {
    copyDemoSite();
    startServer();
    int applied = 0;
    // Counts applied documents: changed fires once for each bump of the version.
    QObject::connect(&velkRegistryVersion(), &VelkCounter::changed, [&applied] { ++applied; });
    auto both = [&]() -> QCoro::Task<std::pair<bool, bool>> {
        auto a = refreshVelkRegistry();
        auto b = refreshVelkRegistry();
        const bool ra = co_await std::move(a);
        const bool rb = co_await std::move(b);
        co_return std::pair{ra, rb};
    };
    const auto [a, b] = await(both());
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(await(refreshVelkRegistry()));  // the run's result, no fetch
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(await(refreshVelkRegistry(true)));  // forced: fetched again
    EXPECT_EQ(applied, 2);
    // The lambda holds the local count by reference and velkRegistryVersion outlives the test, so
    // the connection must be dropped here.
    QObject::disconnect(&velkRegistryVersion(), nullptr, nullptr, nullptr);
}

TEST_F(LinkTest, ServerFillsTheOfferedBuildFromItsArchive) {
    copyDemoSite();
    test::writeZip(site() + "/static/downloads/tovio-999999.zip",
                   {{"tovio-999999/run.sh", "echo new\n"}});
    startServer();
    ASSERT_TRUE(await(refreshVelkRegistry()));
    const auto self = velkAppById("tovio");
    ASSERT_TRUE(self && self->linuxBuild);
    EXPECT_EQ(self->linuxBuild->value("zip").toString(),
              origin + "/static/downloads/tovio-999999.zip");
    EXPECT_EQ(self->linuxBuild->value("size").toInteger(),
              QFileInfo(site() + "/static/downloads/tovio-999999.zip").size());
    // 64 characters, the length of a SHA-256 digest written in hex.
    EXPECT_EQ(self->linuxBuild->value("sha256").toString().size(), 64);
    // The Windows archive is not on the site, so that build is not offered at all.
    EXPECT_FALSE(self->windows.has_value());
}

}  // namespace
}  // namespace tovio
