/*
 * Tests the app-content download. velkContentToFetch is checked as a pure choice over a manifest;
 * refreshVelkContent is run against a ScriptedServer or the demo site. The checks cover the stored
 * file, the stored version map, the velkContentVersion counter and leftover .part files. Each
 * restart() forgets per-run state so another refresh can run, while files and versions already
 * stored stay.
 */
#include "link/velk_content.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include "link/link_fixture.h"
#include "link/velk_counter.h"
#include "support/async.h"
#include "support/scripted_server.h"

namespace tovio {
namespace {

using test::await;
using test::LinkTest;

// With build 500 and d stored at 650: a (600) is fetched, b (500) is not newer than the build, c
// needs build 550, d is not newer than the store, e is allowed, and f and g carry no usable entry.
// With build 550 and a stored at 599: a, c, d and e qualify. A "files" value that is not an object
// gives nothing.
TEST(VelkContentToFetch, NewerThanBuildAndStoreAndWithinMinBuild) {
    const QJsonObject manifest = QJsonDocument::fromJson(R"({"files": {
        "a.json": {"v": 600},
        "b.json": {"v": 500},
        "c.json": {"v": 700, "min_build": 550},
        "d.json": {"v": 650},
        "e.json": {"v": 700, "min_build": 500},
        "f.json": 5,
        "g.json": {}
    }})")
                                     .object();
    EXPECT_EQ(velkContentToFetch(manifest, {{"d.json", 650}}, 500),
              QStringList({"a.json", "e.json"}));
    EXPECT_EQ(velkContentToFetch(manifest, {{"a.json", 599}}, 550),
              QStringList({"a.json", "c.json", "d.json", "e.json"}));
    EXPECT_TRUE(velkContentToFetch(QJsonObject{{"files", "x"}}, {}, 1).isEmpty());
}

TEST_F(LinkTest, ContentFilesAreStoredOncePerVersion) {
    test::ScriptedServer site;
    origin = site.origin();
    restart();
    const std::string base = "/static/app-content/tovio/";
    const std::string good = R"({"tips": ["one"]})";
    // The manifest also lists sub/old.json at version 10, below the pinned build, so only
    // tips.json is ever counted as stored.
    auto manifest = [&](int v, size_t bytes, const char* path) {
        return R"({"files": {"tips.json": {"path": ")" + std::string(path) + R"(", "bytes": )" +
               std::to_string(bytes) + R"(, "v": )" + std::to_string(v) +
               R"(}, "sub/old.json": {"path": "old.json", "bytes": 2, "v": 10}}})";
    };
    site.json("GET", base + "manifest.json", manifest(600000, good.size(), "tips-1.json"));
    site.json("GET", base + "tips-1.json", good);
    // The counter's value is taken first, so the checks can tell that one successful store raises
    // it by exactly one.
    const int raised = velkContentVersion().value();
    EXPECT_EQ(await(refreshVelkContent()), 1);
    const QString file = velkContentDir() + "/tips.json";
    EXPECT_EQ(test::readAll(file), QByteArray::fromStdString(good));
    EXPECT_EQ(velkContentVersions().value("tips.json"), 600000);
    EXPECT_EQ(velkContentVersion().value(), raised + 1);
    // A second refresh in the same run returns the earlier result without fetching again, and the
    // counter does not move.
    EXPECT_EQ(await(refreshVelkContent()), 1);  // the run's one refresh, not again
    EXPECT_EQ(velkContentVersion().value(), raised + 1);

    struct Case {
        const char* what;
        std::string body;
        size_t bytes;
        int stored;
    };
    const Case cases[] = {
        {"same version again", good, good.size(), 0},
        {"one byte short", good.substr(1), good.size(), 0},
        {"not JSON", "{\"tips\": [", 10, 0},
        {"not UTF-8", "\"\xff\xfe\"", 4, 0},
    };
    int version = 600000;
    // Every case except "same version again" offers a newer version, so each refusal comes from
    // the body. The short body fails its byte count, and the other two match their byte counts of
    // 10 and 4 but fail as JSON or UTF-8. The stored file and version stay at 600000, and no .part
    // file is left behind.
    for (const Case& c : cases) {
        if (std::string(c.what) != "same version again")
            ++version;
        restart();
        site.json("GET", base + "manifest.json", manifest(version, c.bytes, "tips-2.json"));
        site.json("GET", base + "tips-2.json", c.body);
        EXPECT_EQ(await(refreshVelkContent()), c.stored) << c.what;
        EXPECT_EQ(test::readAll(file), QByteArray::fromStdString(good)) << c.what;
        EXPECT_EQ(velkContentVersions().value("tips.json"), 600000) << c.what;
        EXPECT_FALSE(QFile::exists(file + ".part")) << c.what;
    }
    // A newer version replaces the file.
    restart();
    const std::string newer = R"({"tips": ["two"]})";
    site.json("GET", base + "manifest.json", manifest(700000, newer.size(), "tips-3.json"));
    site.json("GET", base + "tips-3.json", newer);
    EXPECT_EQ(await(refreshVelkContent()), 1);
    EXPECT_EQ(test::readAll(file), QByteArray::fromStdString(newer));
    EXPECT_EQ(velkContentVersions().value("tips.json"), 700000);
}

// Names beginning with "../" or "/" are refused, so nothing counts as stored, and one place an
// escaped name could land under the support folder stays empty.
TEST_F(LinkTest, ContentNamesNeverLeaveTheContentFolder) {
    test::ScriptedServer site;
    origin = site.origin();
    restart();
    site.json("GET", "/static/app-content/tovio/manifest.json",
              R"({"files": {"../escape.json": {"path": "x.json", "bytes": 2, "v": 600000},
                            "/abs.json": {"path": "x.json", "bytes": 2, "v": 600000}}})");
    site.json("GET", "/static/app-content/tovio/x.json", "{}");
    EXPECT_EQ(await(refreshVelkContent()), 0);
    EXPECT_FALSE(QFile::exists(dir.file("support/escape.json")));
}

// With the demo site served and the build pinned at 500000, exactly one file is stored and
// tips.json appears in the content folder.
TEST_F(LinkTest, DemoSiteContentArrives) {
    copyDemoSite();
    startServer();
    EXPECT_EQ(await(refreshVelkContent()), 1);
    EXPECT_TRUE(QFile::exists(velkContentDir() + "/tips.json"));
}

}  // namespace
}  // namespace tovio
