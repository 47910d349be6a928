// The server under hostile requests: bodies refused before they are read, sign-in guesses
// counted before they are checked, paged sync, ranges, blocks that groups cannot get round, and
// connections that cost nothing while they idle or trickle.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSet>
#include <atomic>
#include <chrono>
#include <thread>

#include "server_client.h"

namespace tovio::test {
namespace {

using HardeningTest = DemoTest;
using Clock = std::chrono::steady_clock;

// A raw loopback connection to the test server.
class Sock {
  public:
    explicit Sock(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Sock() { ::close(fd_); }
    Sock(const Sock&) = delete;
    Sock& operator=(const Sock&) = delete;

    bool ok() const { return ok_; }
    bool send(const std::string& s) {
        return ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    }
    // What arrives within `ms`, up to the server closing the connection (closed() is then true).
    std::string receive(int ms) {
        std::string out;
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now())
                    .count());
            if (::poll(&p, 1, std::max(left, 0)) <= 0)
                break;
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    bool closed() const { return closed_; }

  private:
    int fd_ = -1;
    bool ok_ = false;
    bool closed_ = false;
};

int statusOf(const std::string& answer) {
    return answer.size() > 12 && answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3))
                                                                   : 0;
}

// Each refusal comes at once, before the body it announces is sent, and closes the connection.
TEST_F(HardeningTest, BodiesAreScreenedBeforeTheyAreRead) {
    const std::string cookie = "Cookie: velk_session=" + tokenOf(asha) + "\r\n";
    const std::string chat = "/api/v1/chat/chats/" + std::to_string(directId()) + "/messages";
    struct Case {
        const char* name;
        std::string head;
        int status;
    } cases[] = {
        {"gzip body",
         "POST /api/v1/chat/me HTTP/1.1\r\nHost: x\r\n" + cookie +
             "Content-Type: application/json\r\nContent-Encoding: gzip\r\n"
             "Content-Length: 1048576\r\n\r\n",
         415},
        {"chunked body",
         "POST /api/v1/chat/me HTTP/1.1\r\nHost: x\r\n" + cookie +
             "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
         411},
        {"no length",
         "POST /api/v1/chat/me HTTP/1.1\r\nHost: x\r\n" + cookie +
             "Content-Type: application/json\r\n\r\n",
         411},
        {"big sign-in",
         "POST /api/v1/auth/mfa HTTP/1.1\r\nHost: x\r\n"
         "Content-Type: application/json\r\nContent-Length: 20000000\r\n\r\n",
         413},
        {"big JSON",
         "POST /api/v1/chat/me HTTP/1.1\r\nHost: x\r\n" + cookie +
             "Content-Type: application/json\r\nContent-Length: 2000000\r\n\r\n",
         413},
        {"upload from nobody",
         "POST " + chat + " HTTP/1.1\r\nHost: x\r\n" +
             "Content-Type: multipart/form-data; boundary=b\r\n"
             "Content-Length: 20000000\r\n\r\n",
         401},
        {"upload over the limit",
         "POST " + chat + " HTTP/1.1\r\nHost: x\r\n" + cookie +
             "Content-Type: multipart/form-data; boundary=b\r\n"
             "Content-Length: 900000000\r\n\r\n",
         413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sock s(server.port());
        ASSERT_TRUE(s.send(c.head));
        std::string answer = s.receive(3000);
        EXPECT_EQ(statusOf(answer), c.status) << answer;
        EXPECT_NE(answer.find("\"error\""), std::string::npos);
        s.receive(2000);
        EXPECT_TRUE(s.closed());
    }

    // Deep nesting is refused without being parsed, signed in or not.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto mfa = rawPost(server, "/api/v1/auth/mfa", deep.substr(0, 4000));
    ASSERT_TRUE(mfa);
    EXPECT_EQ(mfa->status, 400);
    auto me = rawPost(server, "/api/v1/chat/me", "{\"a\":" + deep + "}", tokenOf(asha));
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 400);
    // And the server is still serving.
    EXPECT_EQ(rawGet(server, "/api/v1/chat/sync", tokenOf(asha))->status, 200);
}

// Parallel guesses are each counted before their hash: no more than the limit are checked.
TEST_F(HardeningTest, ParallelGuessesMeetTheLimitAtOnce) {
    const int guesses = 24;
    std::atomic<int> checked{0}, limited{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < guesses; ++i) {
        threads.emplace_back([&] {
            auto r = rawPost(server, "/api/v1/auth/login",
                             R"({"username":"meera","password":"not the password"})");
            if (r && r->status == 401)
                ++checked;
            if (r && r->status == 429)
                ++limited;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(checked.load(), 5);  // the default limit per user name
    EXPECT_EQ(limited.load(), guesses - 5);
    // A right password after a wrong one still signs in, and takes its own attempt back.
    auto wrong = rawPost(server, "/api/v1/auth/login",
                         R"({"username":"ravi","password":"not the password"})");
    EXPECT_EQ(wrong->status, 401);
    for (int i = 0; i < 6; ++i) {
        auto ok = rawPost(
            server, "/api/v1/auth/login",
            R"({"username":"ravi","password":")" + server.demoPassword().toStdString() + "\"}");
        EXPECT_EQ(ok->status, 200) << i;
    }
}

// Sync answers are pages of changes: following the cursor brings every message once pages
// run out, in as many passes as the page needs, and the last page has the newest cursor.
TEST(SyncPages, FollowingTheCursorBringsEverything) {
    ServerProcess server{{"--scrypt-log-n", "12", "--sync-page", "5"}};
    ASSERT_TRUE(server.ok());
    AppClient asha(server), ravi(server);
    ASSERT_TRUE(asha.signIn("asha", server.demoPassword()));
    ASSERT_TRUE(ravi.signIn("ravi", server.demoPassword()));
    qint64 chat = 0;
    for (const Chat& c : await(asha.chat.chats()).chats) {
        if (c.kind == ChatKind::direct)
            chat = c.id;
    }
    SyncResult start = await(ravi.chat.sync(0));
    qint64 cursor = start.cursor;
    for (int round = 0; round < 20 && !start.messages.isEmpty(); ++round) {
        start = await(ravi.chat.sync(cursor));
        cursor = start.cursor;
    }
    QSet<qint64> sent;
    for (int i = 0; i < 23; ++i)
        sent.insert(await(asha.chat.sendText(chat, QString("m%1").arg(i))).id);
    QSet<qint64> got;
    int passes = 0;
    qint64 last = cursor;
    for (;;) {
        SyncResult page = await(ravi.chat.sync(last));
        ++passes;
        EXPECT_LE(page.messages.size(), 5);
        for (const Message& m : page.messages)
            got.insert(m.id);
        if (page.messages.isEmpty())
            break;
        EXPECT_GT(page.cursor, last);
        last = page.cursor;
        ASSERT_LT(passes, 20);
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(passes, 6);  // five pages and an empty one
}

// Whoever blocked you cannot be put into a group by you, new or old.
TEST_F(HardeningTest, GroupsDoNotGetRoundABlock) {
    auto meera = std::make_unique<AppClient>(server);
    ASSERT_TRUE(meera->signIn("meera", server.demoPassword(), server.meeraSecret()));
    auto block =
        rawPost(server, "/api/v1/chat/block", R"({"user":"ravi","blocked":true})", tokenOf(*meera));
    ASSERT_EQ(block->status, 200);
    auto created = rawPost(server, "/api/v1/chat/groups",
                           R"({"title":"Plans","members":["asha","meera"]})", tokenOf(ravi));
    EXPECT_EQ(created->status, 403);
    auto own = rawPost(server, "/api/v1/chat/groups", R"({"title":"Plans","members":["asha"]})",
                       tokenOf(ravi));
    ASSERT_EQ(own->status, 200);
    auto id = nlohmann::json::parse(own->body)["chat"]["id"].get<int64_t>();
    auto added = rawPost(server, "/api/v1/chat/chats/" + std::to_string(id) + "/members",
                         R"({"add":["meera"]})", tokenOf(ravi));
    EXPECT_EQ(added->status, 403);
    // The one who blocked may still add the one they blocked.
    auto theirs = rawPost(server, "/api/v1/chat/groups", R"({"title":"Mine","members":["ravi"]})",
                          tokenOf(*meera));
    EXPECT_EQ(theirs->status, 200);
}

// A file comes whole or by the range asked for.
TEST_F(HardeningTest, FilesAnswerRanges) {
    QByteArray bytes;
    for (int i = 0; i < 300000; ++i)
        bytes.append(char('a' + i % 26));
    UploadFile file;
    file.name = "notes.bin";
    file.bytes = bytes;
    Message m = await(asha.chat.sendFile(directId(), file));
    ASSERT_FALSE(m.mediaUrl.isEmpty());
    httplib::Client http("127.0.0.1", server.port());
    httplib::Headers h{{"Cookie", "velk_session=" + tokenOf(ravi)}};
    auto whole = http.Get(m.mediaUrl.toStdString().c_str(), h);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, bytes.toStdString());
    h.emplace("Range", "bytes=100000-100009");
    auto part = http.Get(m.mediaUrl.toStdString().c_str(), h);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, bytes.mid(100000, 10).toStdString());
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 100000-100009/300000");
    h.erase("Range");
    h.emplace("Range", "bytes=300000-");
    auto beyond = http.Get(m.mediaUrl.toStdString().c_str(), h);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->status, 416);
}

// Idle and trickling connections hold no request thread: with far more of them open than the
// server has threads, a signed-in client is answered at once; a trickled header is cut.
TEST_F(HardeningTest, IdleAndSlowConnectionsCostNoThread) {
    std::vector<std::unique_ptr<Sock>> idle, slow;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<Sock>(server.port()));
        ASSERT_TRUE(idle.back()->ok());
    }
    for (int i = 0; i < 64; ++i) {
        slow.push_back(std::make_unique<Sock>(server.port()));
        ASSERT_TRUE(slow.back()->send("GET /api/v1/chat/sync HTTP/1.1\r\nHo"));
    }
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20; ++i)
        await(asha.chat.sync(0));
    EXPECT_LT(clock.elapsed(), 5000);
    // The header deadline (5 s from its first byte) closes the trickling ones.
    bool allClosed = true;
    for (auto& s : slow) {
        s->send("s");
        s->receive(7000);
        allClosed = allClosed && s->closed();
        if (!allClosed)
            break;
    }
    EXPECT_TRUE(allClosed);
}

// One address keeps at most --per-address connections; more are closed on arrival.
TEST(ConnectionCap, PerAddress) {
    ServerProcess server{{"--scrypt-log-n", "12", "--per-address", "8"}};
    ASSERT_TRUE(server.ok());
    std::vector<std::unique_ptr<Sock>> held;
    for (int i = 0; i < 8; ++i)
        held.push_back(std::make_unique<Sock>(server.port()));
    Sock extra(server.port());
    extra.send("GET /api/v1/auth/me HTTP/1.1\r\nHost: x\r\n\r\n");
    extra.receive(2000);
    EXPECT_TRUE(extra.closed());
    held.pop_back();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto r = rawGet(server, "/api/v1/auth/me");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
}

}  // namespace
}  // namespace tovio::test
