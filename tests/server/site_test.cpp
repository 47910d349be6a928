// The server's --site routes: what the app link fetches, served from a site folder.
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "server_client.h"

namespace tovio::test {
namespace {

using nlohmann::json;

// Creates missing parent folders, then writes or truncates the file. An open failure ends only
// this helper, not the calling test.
void put(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Builds a site folder for each test: it copies the demo site from TOVIO_SOURCE_DIR, then adds a
// 1000-byte archive and a registry. The registry mixes a valid local zip, a path that climbs out
// of the site, an outside URL and a missing file.
class SiteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString from = qEnvironmentVariable("TOVIO_SOURCE_DIR") + "/server/demo-site";
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // Cutting the source prefix keeps the leading slash, so appending to the temp path
            // mirrors the tree.
            const QString to = site.path() + file.mid(from.size());
            QDir().mkpath(QFileInfo(to).absolutePath());
            ASSERT_TRUE(QFile::copy(file, to));
        }
        put(site.file("static/downloads/tovio-999999.zip"), QByteArray(1000, 'z'));
        put(site.file("registry.json"), R"({"apps": [
            {"id": "tovio", "linux": {"build": 2, "zip": "/static/downloads/tovio-999999.zip"},
                            "windows": {"build": 2, "zip": "/static/../../etc/passwd"}},
            {"id": "notes", "linux": {"build": 2, "zip": "https://cdn.example/notes-2.zip"},
                            "windows": {"build": 2, "zip": "/static/downloads/missing.zip"}}]})");
        server = std::make_unique<ServerProcess>(QStringList{"--site", site.path()}, false);
        ASSERT_TRUE(server->ok()) << server->error().toStdString();
        http = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }

    // A failed request returns a null json. With exceptions off, a body that is not JSON parses to
    // a discarded value, so checks fail instead of throwing.
    json get(const std::string& path, int status = 200) {
        auto res = http->Get(path);
        EXPECT_TRUE(res);
        if (!res)
            return {};
        EXPECT_EQ(res->status, status) << path << " " << res->body;
        return json::parse(res->body, nullptr, false);
    }

    json post(const std::string& path, const json& body, int status) {
        auto res = http->Post(path, body.dump(), "application/json");
        EXPECT_TRUE(res);
        if (!res)
            return {};
        EXPECT_EQ(res->status, status) << path << " " << res->body;
        return json::parse(res->body, nullptr, false);
    }

    TempDir site;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<httplib::Client> http;
};

TEST_F(SiteTest, RegistryGivesArchivesTheirAddressSizeAndHash) {
    const json doc = get("/static/velk-apps.json");
    ASSERT_TRUE(doc.is_object());
    const json& self = doc["apps"][0];
    EXPECT_EQ(self["linux"]["zip"],
              server->origin().toStdString() + "/static/downloads/tovio-999999.zip");
    EXPECT_EQ(self["linux"]["size"], 1000);
    EXPECT_EQ(self["linux"]["sha256"],
              QCryptographicHash::hash(QByteArray(1000, 'z'), QCryptographicHash::Sha256)
                  .toHex()
                  .toStdString());
    EXPECT_FALSE(self.contains("windows"));  // a path out of the site is no build
    const json& other = doc["apps"][1];
    EXPECT_EQ(other["linux"]["zip"], "https://cdn.example/notes-2.zip");  // left as it is
    EXPECT_FALSE(other["linux"].contains("sha256"));
    // A platform whose archive escapes the site or does not exist is dropped. An outside URL is
    // passed through with no hash.
    EXPECT_FALSE(other.contains("windows"));  // the archive is not there

    // A changed archive gets its new hash.
    put(site.file("static/downloads/tovio-999999.zip"), QByteArray(1001, 'y'));
    // Rewriting the archive to 1001 bytes must show on the next request, so the size is not kept
    // from the first answer.
    EXPECT_EQ(get("/static/velk-apps.json")["apps"][0]["linux"]["size"], 1001);
}

TEST_F(SiteTest, HelpAndPlacementsFromTheSite) {
    EXPECT_TRUE(get("/api/v1/help/app/tovio")["topics"].is_array());
    get("/api/v1/help/app/nobody", 404);
    struct Case {
        const char* query;
        int status;
        const char* firstTitle;
    };
    const Case cases[] = {
        {"app=tovio&lang=hi", 200, "Tovio में आपका स्वागत है"},
        {"app=tovio&lang=ta", 200, "Welcome to Tovio"},
        {"app=tovio&lang=..%2F..%2Fregistry", 200, "Welcome to Tovio"},
        {"app=..%2Fregistry&lang=en", 400, nullptr},
        {"app=notes&lang=en", 200, nullptr},
    };
    for (const Case& c : cases) {
        const json answer = get(std::string("/api/v1/apps/placements?") + c.query, c.status);
        if (c.status != 200)
            continue;
        EXPECT_EQ(answer["ok"], true) << c.query;
        if (c.firstTitle) {
            EXPECT_EQ(answer["items"][0]["title"], c.firstTitle) << c.query;
        } else {
            EXPECT_EQ(answer["items"], json::array()) << c.query;
        }
    }
}

TEST_F(SiteTest, QuestionsAndTicketsAreStored) {
    const json answer =
        post("/api/v1/help/ask", {{"app", "tovio"}, {"question", "secret chat key"}}, 200);
    // A question matching the help text returns that topic as its first source. An unmatched one
    // returns no sources, and a non-string question gets 400.
    EXPECT_EQ(answer["sources"][0]["id"], "secret-chat");
    const json miss = post("/api/v1/help/ask", {{"app", "tovio"}, {"question", "zzzz"}}, 200);
    EXPECT_TRUE(miss["sources"].empty());
    post("/api/v1/help/ask", {{"app", "tovio"}, {"question", 5}}, 400);

    // An empty contact or an empty message is refused. A name is optional, and successive ticket
    // ids differ by one.
    post("/api/v1/help/ticket", {{"app", "tovio"}, {"contact", ""}, {"message", "x"}}, 400);
    post("/api/v1/help/ticket", {{"app", "tovio"}, {"contact", "98"}, {"message", ""}}, 400);
    const json t1 =
        post("/api/v1/help/ticket",
             {{"app", "tovio"}, {"name", "Asha"}, {"contact", "98"}, {"message", "Hi"}}, 200);
    const json t2 =
        post("/api/v1/help/ticket", {{"app", "tovio"}, {"contact", "a@b"}, {"message", "Hi"}}, 200);
    EXPECT_EQ(t1["ok"], true);
    EXPECT_EQ(t2["ticket_id"].get<int64_t>(), t1["ticket_id"].get<int64_t>() + 1);

    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(server->dbPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    auto count = [db](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        // Gives -1 when the statement yields no row.
        int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    };
    // Only the two accepted questions are stored, not the one refused with 400.
    EXPECT_EQ(count("SELECT COUNT(*) FROM site_questions"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM site_tickets WHERE name='Asha' AND contact='98'"), 1);
    sqlite3_close(db);

    // Ten posts a minute per address, then 429.
    int refused = 0;
    // The earlier posts in this test already used part of the allowance, so eight more are
    // expected to reach the limit. The test only requires at least one 429.
    for (int i = 0; i < 8; ++i) {
        auto res = http->Post("/api/v1/help/ask", R"({"app":"tovio","question":"chat"})",
                              "application/json");
        refused += res && res->status == 429;
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace tovio::test
