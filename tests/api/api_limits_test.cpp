// The client against servers that stall, trickle or never stop: every request ends, in bounded
// time and memory.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "api/api.h"
#include "support/async.h"
#include "support/temp_dir.h"

namespace tovio {
namespace {

using test::await;
using namespace std::chrono_literals;

// A loopback server whose every connection runs `talk` (given the socket) on its own thread
// until the test ends.
class RawServer {
  public:
    using Talk = std::function<void(int fd, const std::atomic<bool>& stop)>;

    explicit RawServer(Talk talk) : talk_(std::move(talk)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        accepter_ = std::thread([this] {
            for (;;) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0 || stop_)
                    return;
                talkers_.emplace_back([this, c] {
                    // The request is read and dropped; only the answer matters here.
                    char buf[4096];
                    timeval tv{0, 200000};
                    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                    std::string head;
                    while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
                        ssize_t n = ::recv(c, buf, sizeof buf, 0);
                        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                            break;
                        if (n > 0)
                            head.append(buf, static_cast<size_t>(n));
                    }
                    talk_(c, stop_);
                    ::close(c);
                });
            }
        });
    }
    ~RawServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        accepter_.join();
        for (auto& t : talkers_)
            t.join();
    }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    static bool put(int fd, const std::string& s) {
        return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    }
    // Sleeps in small steps so the server can stop; false once it stops.
    static bool pause(const std::atomic<bool>& stop, std::chrono::milliseconds ms) {
        auto until = std::chrono::steady_clock::now() + ms;
        while (!stop && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        return !stop;
    }

  private:
    Talk talk_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread accepter_;
    std::vector<std::thread> talkers_;
};

constexpr int kStallMs = 300;

// Headers and part of the body, then nothing: the request fails as a broken connection once
// no byte has moved for the time-out, for every kind of request.
TEST(ApiLimitsTest, AStalledAnswerEndsAsANetworkError) {
    RawServer server([](int fd, const std::atomic<bool>& stop) {
        RawServer::put(fd,
                       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                       "Content-Length: 100\r\n\r\n{\"a\":");
        RawServer::pause(stop, 60s);
    });
    Api api(server.origin());
    api.setTransferTimeout(kStallMs);
    test::TempDir dir;
    const QString file = dir.file("stalled.bin");
    struct Case {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"get", [&] { await(api.get("/x")); }},
        {"postJson",
         [&] {
             await(api.postJson("/x", {{"a", 1}}));
         }},
        {"upload",
         [&] {
             await(api.upload("/x", {{"a", "b"}}, {}));
         }},
        {"bytes", [&] { await(api.bytes("/x")); }},
        {"download", [&] { await(api.download("/x", file)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(c.run(), NetworkError);
        EXPECT_LT(clock.elapsed(), 20000);
    }
    EXPECT_FALSE(QFile::exists(file)) << "a broken download leaves no file behind";
}

// An answer that keeps moving is never cut, however much longer than the time-out it takes.
TEST(ApiLimitsTest, ATrickleThatKeepsMovingIsNotCut) {
    const std::string body(12, 'x');
    RawServer server([&body](int fd, const std::atomic<bool>& stop) {
        RawServer::put(
            fd,
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n"
            "Content-Length: " +
                std::to_string(body.size()) + "\r\n\r\n");
        for (char ch : body) {
            if (!RawServer::pause(stop, std::chrono::milliseconds(kStallMs / 3)))
                return;
            RawServer::put(fd, std::string(1, ch));
        }
        RawServer::pause(stop, 1s);
    });
    Api api(server.origin());
    api.setTransferTimeout(kStallMs);
    EXPECT_EQ(await(api.bytes("/slow")), QByteArray::fromStdString(body));
    test::TempDir dir;
    const QString file = dir.file("slow.bin");
    await(api.download("/slow", file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray::fromStdString(body));
}

// Answers without end, chunked or with a length far over the limit: the in-memory read stops
// at the limit with a clear error.
// Peak resident size of this process in MiB since the last resetPeak().
double peakMiB() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            double kib = 0;
            in >> kib;
            return kib / 1024;
        }
    }
    return 0;
}
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

TEST(ApiLimitsTest, AnEndlessAnswerStopsAtTheLimit) {
    resetPeak();
    const double before = peakMiB();
    for (bool chunked : {true, false}) {
        SCOPED_TRACE(chunked ? "chunked" : "4 GiB long");
        RawServer server([chunked](int fd, const std::atomic<bool>& stop) {
            RawServer::put(fd,
                           std::string("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n") +
                               (chunked ? "Transfer-Encoding: chunked\r\n\r\n"
                                        : "Content-Length: 4294967296\r\n\r\n"));
            const std::string block(1 << 20, ' ');
            const std::string chunk = chunked ? "100000\r\n" + block + "\r\n" : block;
            while (!stop && RawServer::put(fd, chunk)) {
            }
        });
        Api api(server.origin());
        // Qt takes its time over a stream of chunks; only the size may end these.
        api.setTransferTimeout(120000);
        api.maxAnswerBytes = 256 << 10;
        for (bool bytes : {false, true}) {
            SCOPED_TRACE(bytes ? "bytes" : "get");
            try {
                if (bytes)
                    await(api.bytes("/endless"));
                else
                    await(api.get("/endless"));
                ADD_FAILURE() << "the endless answer was taken";
            } catch (const NetworkError& e) {
                EXPECT_STREQ(e.what(), kAnswerTooLargeText);
            }
        }
    }
    // Nothing piled up on the way (the server sends as fast as loopback goes).
    EXPECT_LT(peakMiB() - before, 64);
}

// A huge error text reaches the user cut to a readable length.
TEST(ApiLimitsTest, AnOverlongErrorTextIsCut) {
    const std::string text(100000, 'e');
    RawServer server([&text](int fd, const std::atomic<bool>&) {
        const std::string body = "{\"error\":\"" + text + "\"}";
        RawServer::put(fd,
                       "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\n"
                       "Content-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    Api api(server.origin());
    try {
        await(api.get("/long-error"));
        ADD_FAILURE() << "no error";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status, 400);
        EXPECT_EQ(e.message.size(), kMaxErrorText + 1);
        EXPECT_TRUE(e.message.startsWith(QStringLiteral("eeee")));
        EXPECT_EQ(e.message.back(), QChar(0x2026));
    }
}

}  // namespace
}  // namespace tovio
