/*
 * Tests `Api` against `ScriptedServer`, which answers by method and path and records each request.
 * The tests cover how answers become objects or `ApiException`s, raw byte reads, URL and query
 * building, session headers, redirects, multipart uploads and transport failures. They also cover
 * destroying the Api while coroutines wait on it. Each test scripts answers, awaits calls with
 * `test::await`, then checks `server.last()` or `server.requests()`.
 */
#include "api/api.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support/async.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace tovio {
namespace {

using test::await;
using test::RecordedRequest;
using test::ScriptedAnswer;
using test::ScriptedServer;

// The compact text lets an object be compared with the expected JSON literal.
QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Members initialise in declaration order, so `server` exists and has its origin before `api` is
// built from it. Each test gets a fresh pair.
class ApiTest : public ::testing::Test {
  protected:
    ScriptedServer server;
    Api api{server.origin()};
};

// How every answer of get/postJson/upload becomes an object or an ApiException.
TEST_F(ApiTest, AnswerRule) {
    // Exactly one of object and message is set; a null object means the call must throw.
    struct Case {
        const char* name;
        int status;
        std::string contentType;
        std::string body;
        const char* object;   // expected object on success
        const char* message;  // expected ApiException text on failure
    };
    // Bodies that are empty, not JSON, invalid UTF-8 or a list still succeed with an empty object.
    // For errors, a text "error" wins, a null one falls through to "detail", and a non-text one is
    // written out as compact JSON. Unreadable bodies give the generic text with the status.
    const std::vector<Case> cases = {
        {"object", 200, "application/json", R"({"a":1})", R"({"a":1})", nullptr},
        {"list body", 200, "application/json", "[1,2]", "{}", nullptr},
        {"no body", 204, "application/json", "", "{}", nullptr},
        {"not JSON", 200, "text/plain", "hello", "{}", nullptr},
        {"invalid UTF-8", 200, "application/json", "{\"a\":\"\xff\"}", "{}", nullptr},
        {"error text", 400, "application/json", R"({"error":"Wrong password","detail":"x"})",
         nullptr, "Wrong password"},
        {"detail only", 500, "application/json", R"({"detail":"Server broke"})", nullptr,
         "Server broke"},
        {"null error, detail", 500, "application/json", R"({"error":null,"detail":"Use this"})",
         nullptr, "Use this"},
        {"error not text", 422, "application/json", R"({"error":["a",1]})", nullptr, R"(["a",1])"},
        {"error number", 409, "application/json", R"({"error":42})", nullptr, "42"},
        {"HTML page", 500, "text/html", "<html><body>Internal error</body></html>", nullptr,
         "Something went wrong (500)."},
        {"invalid UTF-8 error", 404, "application/json", "{\"error\":\"\xff\"}", nullptr,
         "Something went wrong (404)."},
        {"list error body", 403, "application/json", R"(["error"])", nullptr,
         "Something went wrong (403)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // upload also posts, so both methods get the same answer.
        server.script("GET", "/answer", ScriptedAnswer{c.status, c.contentType, c.body});
        server.script("POST", "/answer", ScriptedAnswer{c.status, c.contentType, c.body});
        if (c.object != nullptr) {
            // A successful case must give the same object through all three request kinds.
            EXPECT_EQ(compact(await(api.get("/answer"))), QByteArray(c.object));
            EXPECT_EQ(compact(await(api.postJson("/answer", {}))), QByteArray(c.object));
            EXPECT_EQ(compact(await(api.upload("/answer", {{"a", "b"}}, {}))),
                      QByteArray(c.object));
            continue;
        }
        // Each failing case runs through all three kinds. ADD_FAILURE rather than FAIL keeps the
        // loop going after one miss.
        for (int call = 0; call < 3; ++call) {
            try {
                if (call == 0) {
                    await(api.get("/answer"));
                } else if (call == 1) {
                    await(api.postJson("/answer", {}));
                } else {
                    await(api.upload("/answer", {{"a", "b"}}, {}));
                }
                ADD_FAILURE() << "no ApiException for call " << call;
            } catch (const ApiException& e) {
                EXPECT_EQ(e.status, c.status);
                EXPECT_EQ(e.message, QString::fromUtf8(c.message));
                // what() must carry the same text as the message.
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
}

TEST_F(ApiTest, BytesReturnsTheRawBodyAndIgnoresErrorBodies) {
    // The explicit length keeps the leading NUL byte, which a plain C string would end on.
    const std::string binary("\x00\xff\x10png", 6);
    server.script("GET", "/media/a.png", ScriptedAnswer{200, "image/png", binary});
    EXPECT_EQ(await(api.bytes("/media/a.png")), QByteArray(binary.data(), 6));

    // For byte reads the server's JSON error text is ignored and a fixed message is used, though
    // the status is still passed on.
    server.json("GET", "/media/secret.bin", R"({"error":"Not yours"})", 403);
    try {
        await(api.bytes("/media/secret.bin"));
        FAIL() << "no ApiException";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status, 403);
        EXPECT_EQ(e.message, "Could not download the file.");
    }
}

TEST_F(ApiTest, AbsoluteUrls) {
    api.origin = "https://example.test";
    // An empty path stays empty. Relative paths, with or without a leading slash, join the origin
    // with one slash. Absolute http and https URLs are kept with their query.
    EXPECT_EQ(api.abs(""), "");
    EXPECT_EQ(api.abs("api/v1/x"), "https://example.test/api/v1/x");
    EXPECT_EQ(api.abs("/api/v1/x"), "https://example.test/api/v1/x");
    EXPECT_EQ(api.abs("https://cdn.test/a.jpg"), "https://cdn.test/a.jpg");
    EXPECT_EQ(api.abs("http://cdn.test/a.jpg?x=1"), "http://cdn.test/a.jpg?x=1");
}

TEST_F(ApiTest, QueryRule) {
    server.json("GET", "/q", "{}");
    struct Case {
        const char* name;
        QString path;
        TextPairs query;
        std::string sent;  // the raw query text, empty for none
    };
    // In "own query merged", a=1 gives way to the passed empty a and both drop, b drops for its
    // empty value, c becomes 9 and d is added.
    const std::vector<Case> cases = {
        {"empty value dropped", "/q", {{"q", ""}}, ""},
        {"zero kept", "/q", {{"before", "0"}}, "before=0"},
        {"order kept", "/q", {{"b", "2"}, {"a", "1"}}, "b=2&a=1"},
        {"own query unchanged", "/q?keep=a%2Cb", {}, "keep=a%2Cb"},
        {"own query merged", "/q?a=1&b=&c=3", {{"c", "9"}, {"d", "4"}, {"a", ""}}, "c=9&d=4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        await(api.get(c.path, c.query));
        // The query is split off the path, so the path alone is "/q" in every case.
        EXPECT_EQ(server.last().path, "/q");
        EXPECT_EQ(server.last().query, c.sent);
    }
}

TEST_F(ApiTest, QueryValuesSurviveEncoding) {
    server.json("GET", "/q", "{}");
    // Space, &, =, +, /, ?, #, % and a non-ASCII letter must all come back unchanged after
    // encoding and the server's decoding.
    const QString value = QString::fromUtf8("a b&c=d+e/é?#%");
    await(api.get("/q", {{"term", value}}));
    const auto items = server.last().queryItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].first, "term");
    EXPECT_EQ(items[0].second, value);
}

TEST_F(ApiTest, HeadersFollowTheSession) {
    server.json("GET", "/h", "{}");
    server.json("POST", "/h", "{}");

    await(api.get("/h"));
    RecordedRequest before = server.last();
    // Accept is always sent. Without a token there is no Cookie or device header, and
    // `mediaHeaders` is empty.
    EXPECT_EQ(before.header("Accept"), "application/json");
    EXPECT_EQ(before.headerCount("Cookie"), 0);
    EXPECT_EQ(before.headerCount("X-Chat-Device"), 0);
    EXPECT_TRUE(api.mediaHeaders().isEmpty());

    api.token = "tok123";
    await(api.get("/h"));
    // The default cookie name is velk_session.
    EXPECT_EQ(server.last().header("Cookie"), "velk_session=tok123");
    EXPECT_EQ(api.mediaHeaders(), (QMap<QString, QString>{{"Cookie", "velk_session=tok123"}}));

    api.cookieName = "sid";
    api.deviceId = "0123456789abcdef01234567";
    await(api.postJson("/h", {}));
    const RecordedRequest after = server.last();
    // A changed cookie name applies from the next request on. Each header is sent exactly once.
    EXPECT_EQ(after.header("Cookie"), "sid=tok123");
    EXPECT_EQ(after.headerCount("Cookie"), 1);
    EXPECT_EQ(after.header("X-Chat-Device"), "0123456789abcdef01234567");
    EXPECT_EQ(after.headerCount("X-Chat-Device"), 1);
    EXPECT_EQ(after.header("Accept"), "application/json");
}

// Cookies the server sets are never replayed: after sign-out no cookie goes out.
TEST_F(ApiTest, ServerCookiesAreNotKept) {
    ScriptedAnswer login{200, "application/json", R"({"ok":true})"};
    login.headers = {{"Set-Cookie", "velk_session=fromserver; Path=/"}};
    server.script("POST", "/login", login);
    server.json("GET", "/after", "{}");
    await(api.postJson("/login", {}));
    await(api.get("/after"));
    // The Set-Cookie in the login answer was not stored, so the next request carries no cookie.
    EXPECT_EQ(server.last().headerCount("Cookie"), 0);
}

// Redirects are followed for reads; the cookie and device id stay with the origin.
TEST_F(ApiTest, RedirectsKeepTheSessionAtHome) {
    // The chain is /old/a, then a relative 301 to /media/a, then a 302 to another server.
    ScriptedServer elsewhere;
    elsewhere.script("GET", "/file", ScriptedAnswer{200, "image/png", "PNG"});
    ScriptedAnswer away{302, "text/plain", ""};
    away.headers = {{"Location", elsewhere.origin().toStdString() + "/file"}};
    server.script("GET", "/media/a", away);
    ScriptedAnswer home{301, "text/plain", ""};
    home.headers = {{"Location", "/media/a"}};
    server.script("GET", "/old/a", home);
    api.token = "tok";
    api.deviceId = "dev";

    EXPECT_EQ(await(api.bytes("/old/a")), QByteArray("PNG"));
    const auto hops = server.requests();
    ASSERT_EQ(hops.size(), 2u);
    EXPECT_EQ(hops[1].path, "/media/a");
    // The second hop at home still carries the session cookie.
    EXPECT_EQ(hops[1].header("Cookie"), "velk_session=tok");
    const RecordedRequest outside = elsewhere.last();
    EXPECT_EQ(outside.headerCount("Cookie"), 0);
    EXPECT_EQ(outside.headerCount("X-Chat-Device"), 0);
    // The other server gets neither the cookie nor the device id, but still gets Accept.
    EXPECT_EQ(outside.header("Accept"), "application/json");
}

TEST_F(ApiTest, PostJsonKeepsMemberOrder) {
    server.json("POST", "/p", "{}");
    OrderedJson body;
    // Unlike QJsonObject, which sorts keys, the body keeps insertion order. It sends ü as raw
    // UTF-8 and keeps the null member.
    body.add("zeta", 1).add("alpha", QString::fromUtf8("ü")).add("mid", QJsonValue::Null);
    await(api.postJson("/p", body));
    const RecordedRequest sent = server.last();
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.body, R"({"zeta":1,"alpha":"ü","mid":null})");
}

TEST_F(ApiTest, UploadSendsFieldsThenFilesInOrder) {
    test::TempDir dir;
    const QString path = dir.file("big.dat");
    // Marking the first and last bytes shows any truncation or shift in the 300 KiB part.
    QByteArray big(300 * 1024, 'x');
    big[0] = 'A';
    big[big.size() - 1] = 'Z';
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(big);
    }
    server.json("POST", "/up", R"({"done":true})");
    // "skipped" has neither path nor bytes and sends no part. "both" has bytes and a path that
    // does not exist; its bytes are sent without error.
    const FileParts files = {
        {"file", UploadFile{"a.bin", std::nullopt, QByteArray("abc")}},
        {"skipped", UploadFile{"none.bin", std::nullopt, std::nullopt}},
        {"second", UploadFile{QString::fromUtf8("böse \"name\".dat"), path, std::nullopt}},
        {"both", UploadFile{"mem.bin", QString("/does/not/exist"), QByteArray("mem")}},
    };
    const QJsonObject answer =
        await(api.upload("/up", {{"kind", "image"}, {"text", QString::fromUtf8("héllo")}}, files));
    EXPECT_EQ(answer.value("done").toBool(), true);

    const RecordedRequest sent = server.last();
    EXPECT_NE(sent.header("Content-Type")->find("multipart/form-data"), std::string::npos);
    // Two text fields plus three files give 5 parts: fields first, then files in their given
    // order.
    ASSERT_EQ(sent.parts.size(), 5u);
    const std::vector<std::string> names = {"kind", "text", "file", "second", "both"};
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(sent.parts[i].name, names[i]);
    }
    EXPECT_EQ(sent.parts[0].content, "image");
    // Plain fields carry no filename.
    EXPECT_EQ(sent.parts[0].filename, "");
    EXPECT_EQ(sent.parts[1].content, "héllo");
    EXPECT_EQ(sent.parts[2].filename, "a.bin");
    EXPECT_EQ(sent.parts[2].content, "abc");
    EXPECT_EQ(sent.parts[3].content, big.toStdString());
    EXPECT_EQ(sent.parts[4].content, "mem");  // bytes win over the path
    for (size_t i = 2; i < sent.parts.size(); ++i) {
        // Every file part is sent as application/octet-stream.
        EXPECT_EQ(sent.parts[i].contentType, "application/octet-stream");
    }
}

TEST_F(ApiTest, UploadOfAMissingFileFailsWithoutSending) {
    server.json("POST", "/up", "{}");
    // The empty braces leave the bytes unset, so the missing path must be read and fails with
    // std::runtime_error.
    EXPECT_THROW(
        await(api.upload("/up", {}, {{"file", UploadFile{"x", QString("/no/such/file"), {}}}})),
        std::runtime_error);
    // Nothing reaches the server when a file cannot be read.
    EXPECT_TRUE(server.requests().empty());
}

// A connection that breaks, or a server that cannot be reached, is our NetworkError for
// every kind of request, never an ApiException, a crash or a hang.
TEST_F(ApiTest, TransportFailuresBecomeNetworkErrors) {
    // drop makes the server cut the connection after this partial JSON.
    ScriptedAnswer dropped{200, "application/json", R"({"partial":)"};
    dropped.drop = true;
    server.script("GET", "/drop", dropped);
    server.script("POST", "/drop", dropped);
    Api unreachable(test::unreachableOrigin());
    for (Api* target : {&api, &unreachable}) {
        SCOPED_TRACE(target == &api ? "dropped" : "unreachable");
        EXPECT_THROW(await(target->get("/drop")), NetworkError);
        EXPECT_THROW(await(target->postJson("/drop", {{"a", 1}})), NetworkError);
        EXPECT_THROW(await(target->upload("/drop", {{"a", "b"}}, {})), NetworkError);
        EXPECT_THROW(await(target->bytes("/drop")), NetworkError);
    }
}

// Counts the ends of the watched request; the counter outlives the test on purpose.
template <typename T>
QCoro::Task<> watch(QCoro::Task<T> task, std::shared_ptr<int> ended) {
    // Any exception also counts as an end, so the count shows only whether the watched task
    // resumed at all.
    try {
        co_await std::move(task);
    } catch (...) {
    }
    ++*ended;
}

// Pumps Qt events for about ms milliseconds, waiting at most 10 ms per round.
void runEvents(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The Api (and its network manager) may go away while requests wait: whether the answers are
// still held by the server, already on their way, or not even sent, the waiting callers stay
// suspended and nothing of the Api or its replies is touched afterwards (run under ASan).
TEST(ApiLifetimeTest, DestroyedWithRequestsInFlight) {
    // held: the server has the requests and keeps the answers. answered: the answers left before
    // the Api goes. unsent: the Api goes before the event loop has run, so nothing left.
    enum class When { held, answered, unsent };
    for (const When when : {When::held, When::answered, When::unsent}) {
        SCOPED_TRACE(static_cast<int>(when));
        ScriptedServer server;
        ScriptedAnswer held{200, "application/json", R"({"late":true})"};
        held.hold = true;
        server.script("GET", "/slow", held);
        server.script("POST", "/slow", held);
        auto api = std::make_unique<Api>(server.origin());
        api->token = "tok";
        auto ended = std::make_shared<int>(0);
        // Holds the watcher tasks alive until the end of the round, after the checks.
        std::vector<QCoro::Task<>> waiting;
        waiting.push_back(watch(api->get("/slow", {{"a", "1"}}), ended));
        waiting.push_back(watch(api->postJson("/slow", {}), ended));
        waiting.push_back(watch(
            api->upload("/slow", {{"kind", "file"}}, {{"file", UploadFile{"a.bin", {}, "abc"}}}),
            ended));
        waiting.push_back(watch(api->bytes("/slow"), ended));
        if (when != When::unsent) {
            QElapsedTimer clock;
            clock.start();
            // Waits up to 5 s for all four requests to arrive.
            while (server.requests().size() < 4 && clock.elapsed() < 5000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            ASSERT_EQ(server.requests().size(), 4u);
        }
        if (when == When::answered) {
            // The answers reach the network thread; their signals wait for our event loop.
            server.release();
            // A sleep, not event processing: replies can arrive while their finished signals stay
            // queued.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        // The held answers are released only after the Api is gone. runEvents gives any queued
        // signal a chance to run, and no caller may resume.
        api.reset();
        server.release();
        runEvents(200);
        EXPECT_EQ(*ended, 0);
    }
}

// A caller may drop the Api as soon as its answer arrives, even for a redirected download.
QCoro::Task<> dropAfter(std::unique_ptr<Api>& api, QString path, bool bytes) {
    // The Api is destroyed inside the coroutine the Api itself just resumed.
    try {
        if (bytes) {
            co_await api->bytes(path);
        } else {
            co_await api->get(path);
        }
    } catch (...) {
    }
    api.reset();
}

// Four rounds: get and bytes, each direct and through a 302.
TEST(ApiLifetimeTest, DestroyedByTheCallerItResumed) {
    ScriptedServer server;
    server.json("GET", "/fast", R"({"a":1})");
    ScriptedAnswer moved{302, "text/plain", ""};
    moved.headers = {{"Location", "/fast"}};
    server.script("GET", "/moved", moved);
    for (const bool bytes : {false, true}) {
        for (const char* path : {"/fast", "/moved"}) {
            auto api = std::make_unique<Api>(server.origin());
            test::await(dropAfter(api, path, bytes));
            // A null pointer shows the coroutine ran through to its end.
            EXPECT_EQ(api, nullptr);
            // Lets any queued events run before the next round.
            runEvents(50);
        }
    }
}

// The cookie and the device header go only to the origin (scheme, host and port), whatever
// absolute URL the server hands out.
TEST_F(ApiTest, SessionStaysWithTheOrigin) {
    ScriptedServer foreign;
    foreign.script("GET", "/a.png", ScriptedAnswer{200, "image/png", "PNG"});
    foreign.json("GET", "/j", "{}");
    server.script("GET", "/a.png", ScriptedAnswer{200, "image/png", "PNG"});
    api.token = "tok";
    api.deviceId = "dev";
    // The port is used to reach the same server under the name localhost.
    const QString port = QString::number(QUrl(server.origin()).port());
    struct Case {
        const char* name;
        QString url;
        ScriptedServer* reached;
        bool session;
    };
    // The "other host, same port" case reaches the same server, but the host differs, so no
    // session is sent.
    const std::vector<Case> cases = {
        {"path", "/a.png", &server, true},
        {"origin URL", server.origin() + "/a.png", &server, true},
        {"other port", foreign.origin() + "/a.png", &foreign, false},
        {"other host, same port", "http://localhost:" + port + "/a.png", &server, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first makes last() this case's request.
        c.reached->clearRequests();
        EXPECT_EQ(await(api.bytes(c.url)), QByteArray("PNG"));
        const RecordedRequest sent = c.reached->last();
        EXPECT_EQ(sent.headerCount("Cookie"), c.session ? 1 : 0);
        EXPECT_EQ(sent.headerCount("X-Chat-Device"), c.session ? 1 : 0);
        EXPECT_EQ(sent.header("Accept"), "application/json");
        // `mediaHeaders` must agree with what the request sent.
        EXPECT_EQ(api.mediaHeaders(c.url).contains("Cookie"), c.session);
    }
    await(api.get(foreign.origin() + "/j"));
    // JSON reads to a foreign origin get no cookie either.
    EXPECT_EQ(foreign.last().headerCount("Cookie"), 0);

    // Same host and port, other scheme; a default port written out is the same origin.
    api.origin = "https://example.test";
    // An explicit :443 on https is the same origin, and a relative path resolves to the origin.
    // Another scheme, a longer host name and an empty URL get no headers.
    EXPECT_TRUE(api.mediaHeaders("https://example.test:443/m.jpg").contains("Cookie"));
    EXPECT_TRUE(api.mediaHeaders("media/m.jpg").contains("Cookie"));
    EXPECT_TRUE(api.mediaHeaders("http://example.test/m.jpg").isEmpty());
    EXPECT_TRUE(api.mediaHeaders("https://example.test.evil/m.jpg").isEmpty());
    EXPECT_TRUE(api.mediaHeaders("").isEmpty());
}

}  // namespace
}  // namespace tovio
