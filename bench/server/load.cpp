// Load figures of tovio-server under hostile and crowded use, over loopback against the real
// program: sync latency with a thousand idle and 64 trickling connections, a crowd of syncing
// clients, and the server's memory under parallel wrong passwords, requests from nobody and
// parallel downloads. `--quick` runs a few-second form (smaller counts) for the test script.
// Exits non-zero when an answer is lost or a memory bound is passed; the latency targets are
// checked too unless --quick (a loaded CI machine says little about milliseconds).
// Run under `taskset -c 0,1` for a 2-core figure.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/server_child.h"

using namespace tovio::bench;
using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

namespace {

// Both server instances start with this password, and the sign-ins use it.
constexpr const char* kPassword = "load test password";
// Set by --quick: it makes the counts and durations smaller and skips the latency and timing
// checks.
bool quick = false;
// Counted by `check`; any miss makes main exit with 1.
int failures = 0;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The vector is taken by value, so sorting leaves the caller's samples in order. The index p·n is
// clamped to n − 1: with 200 samples, p = 0.99 gives index 198, and the p50 of 4 samples is index
// 2, the upper middle. An empty set reads as 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Prints the check padded to 62 columns with "ok" or "MISSED", and counts each miss.
void check(bool ok, const std::string& what) {
    std::printf("  %-62s %s\n", what.c_str(), ok ? "ok" : "MISSED");
    if (!ok)
        ++failures;
}

// Returns an empty string when there is no answer or the status is not 200.
std::string login(int port, const std::string& user, const std::string& password) {
    httplib::Client http("127.0.0.1", port);
    auto r = http.Post("/api/v1/auth/login",
                       json{{"username", user}, {"password", password}}.dump(), "application/json");
    if (!r || r->status != 200)
        return {};
    return json::parse(r->body)["token"].get<std::string>();
}

httplib::Headers session(const std::string& token) {
    return {{"Cookie", "velk_session=" + token}};
}

// Returns the first chat of kind "direct", or 0 when the request fails or there is none.
int64_t directChat(int port, const std::string& token) {
    httplib::Client http("127.0.0.1", port);
    auto r = http.Get("/api/v1/chat/chats", session(token));
    if (!r || r->status != 200)
        return 0;
    const json list = json::parse(r->body);
    for (const auto& c : list["items"]) {
        if (c["kind"] == "direct")
            return c["id"].get<int64_t>();
    }
    return 0;
}

// Returns -1 when connecting fails. The 2 s receive timeout keeps the `recv` during the idle setup
// from waiting forever for an answer that never comes.
int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// Clients that sync every `period` (each on its own keep-alive connection) and senders that
// post a message every `sendPeriod`, for `seconds`.
struct Traffic {
    // syncMs holds the latency of each successful sync only. syncFailed counts syncs with no
    // answer or a status other than 200, and sendsAnswered counts sends answered with 200.
    std::vector<double> syncMs;
    int sendsTried = 0, sendsAnswered = 0, syncFailed = 0;
};

// All threads share one deadline, `end`. Each thread keeps its own tallies and merges them into
// `t` under `mu` when it finishes. Because `next` is taken before the request, a request slower
// than its period is followed at once by the next one: `sleep_until` a past time returns
// immediately.
Traffic run(int port, const std::string& reader, const std::string& writer, int64_t chat,
            int syncers, std::chrono::milliseconds period, int senders,
            std::chrono::milliseconds sendPeriod, double seconds) {
    Traffic t;
    std::mutex mu;
    auto end = Clock::now() +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int i = 0; i < syncers; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            http.set_read_timeout(30, 0);
            // Spread the clients over the period; each starts, as the app does, from the cursor
            // of the chats list.
            std::this_thread::sleep_for(period * i / std::max(syncers, 1));
            // If the chats list fails, syncing starts from cursor 0.
            int64_t cursor = 0;
            if (auto list = http.Get("/api/v1/chat/chats", session(reader));
                list && list->status == 200) {
                cursor = json::parse(list->body)["cursor"].get<int64_t>();
            }
            std::vector<double> mine;
            int failed = 0;
            while (Clock::now() < end) {
                auto next = Clock::now() + period;
                auto t0 = Clock::now();
                auto r = http.Get(("/api/v1/chat/sync?cursor=" + std::to_string(cursor)).c_str(),
                                  session(reader));
                if (r && r->status == 200) {
                    mine.push_back(ms(Clock::now() - t0));
                    // Each sync sends the cursor that the previous answer returned.
                    cursor = json::parse(r->body)["cursor"].get<int64_t>();
                } else {
                    ++failed;
                }
                std::this_thread::sleep_until(next);
            }
            std::lock_guard lock(mu);
            t.syncMs.insert(t.syncMs.end(), mine.begin(), mine.end());
            t.syncFailed += failed;
        });
    }
    for (int i = 0; i < senders; ++i) {
        // Every sender posts as the writer into the same chat.
        threads.emplace_back([&] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            http.set_read_timeout(30, 0);
            std::string path = "/api/v1/chat/chats/" + std::to_string(chat) + "/messages";
            int tried = 0, answered = 0;
            while (Clock::now() < end) {
                auto next = Clock::now() + sendPeriod;
                ++tried;
                auto r = http.Post(path.c_str(), session(writer), R"({"text":"load"})",
                                   "application/json");
                if (r && r->status == 200)
                    ++answered;
                std::this_thread::sleep_until(next);
            }
            std::lock_guard lock(mu);
            t.sendsTried += tried;
            t.sendsAnswered += answered;
        });
    }
    for (auto& th : threads)
        th.join();
    return t;
}

// Reports the median and the 99th percentile of the successful syncs, the failed syncs, and
// answered against tried sends.
void report(const char* name, const Traffic& t) {
    std::printf("%s: %zu syncs, p50 %.1f ms, p99 %.1f ms, %d failed; sends %d/%d answered\n", name,
                t.syncMs.size(), percentile(t.syncMs, 0.5), percentile(t.syncMs, 0.99),
                t.syncFailed, t.sendsAnswered, t.sendsTried);
}

// The server's resident size before `load` and its peak while it runs, in MiB.
struct Peak {
    double before = 0, peak = 0;
    double growth() const { return peak - before; }
};
// The resident size is read first, and the peak is reset before the load runs. This order makes
// the peak reflect only the load; resetting after it would lose what the load used.
template <typename F>
Peak peakDuring(ServerChild& server, F&& load) {
    Peak p;
    p.before = server.rssMiB();
    server.resetPeak();
    load();
    p.peak = server.peakMiB();
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    // A server that refuses a body closes the connection while it is still being sent.
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int i = 1; i < argc; ++i)
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
    raiseFileLimit();
    std::string binary = serverBinary(argv[0]);
    auto dir =
        std::filesystem::temp_directory_path() / ("tovio-load-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);

    // With --quick the counts and the duration are smaller. The 64 slow connections stay the same
    // in both forms.
    const int idleCount = quick ? 300 : 1000;
    const int slowCount = 64;
    const int crowd = quick ? 50 : 200;
    const double seconds = quick ? 1.0 : 10.0;

    // Connections and latency: cheap password hashes, no per-address cap for the one address.
    {
        // The first server uses its own subfolder, cheap password hashes and a very high
        // per-address limit, since every client comes from loopback.
        ServerChild server(binary, (dir / "a").string(), kPassword,
                           {"--scrypt-log-n", "12", "--per-address", "100000"});
        if (!server.ok()) {
            std::fprintf(stderr, "load: the server did not start\n");
            return 2;
        }
        int port = server.port();
        std::string asha = login(port, "asha", kPassword);
        std::string ravi = login(port, "ravi", kPassword);
        // The direct chat is looked up with the second account's token, and that account then
        // sends into it.
        int64_t chat = directChat(port, ravi);
        if (asha.empty() || ravi.empty() || !chat) {
            std::fprintf(stderr, "load: cannot sign in\n");
            return 2;
        }
        std::printf("server: %s, %s run\n", binary.c_str(), quick ? "quick" : "full");

        // The baseline is one syncer every 50 ms and one sender a second. Its p99 is the reference
        // for the crowd check.
        Traffic alone = run(port, asha, ravi, chat, 1, std::chrono::milliseconds(50), 1,
                            std::chrono::milliseconds(1000), seconds);
        report("one client", alone);

        // A thousand idle keep-alive connections (each has had an answer) and 64 that send
        // their header a byte a second, opened again whenever the server cuts them.
        std::vector<int> idle;
        // Each idle connection sends one complete request and reads up to 512 bytes of the answer,
        // then stays open unused. The loop stops at the first failed connect, so `idle.size()` can
        // fall short of idleCount, and the printout reports the real count.
        for (int i = 0; i < idleCount; ++i) {
            int fd = connectTo(port);
            if (fd < 0)
                break;
            const char req[] = "GET /api/v1/auth/me HTTP/1.1\r\nHost: x\r\n\r\n";
            ::send(fd, req, sizeof req - 1, MSG_NOSIGNAL);
            char buf[512];
            ::recv(fd, buf, sizeof buf, 0);
            idle.push_back(fd);
        }
        std::atomic<bool> stopSlow{false};
        // Each second, this thread sends one more byte of the header to each of the 64 sockets.
        // `step` walks the header cyclically: step 0 sends 'G', step 1 sends 'E'. The header lacks
        // the closing blank line, so the request never completes. A failed send closes the socket,
        // and it is opened again on the next pass.
        std::thread slow([&] {
            std::vector<int> fds(slowCount, -1);
            const char header[] = "GET /api/v1/chat/sync HTTP/1.1\r\nHost: x\r\n";
            size_t step = 0;
            while (!stopSlow) {
                for (auto& fd : fds) {
                    if (fd < 0)
                        fd = connectTo(port);
                    if (fd >= 0 &&
                        ::send(fd, header + step % (sizeof header - 1), 1, MSG_NOSIGNAL) != 1) {
                        ::close(fd);
                        fd = -1;
                    }
                }
                ++step;
                // Sleeping in 100 ms slices lets `stopSlow` end the thread within about 100 ms
                // instead of a full second.
                for (int i = 0; i < 10 && !stopSlow; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            for (int fd : fds) {
                if (fd >= 0)
                    ::close(fd);
            }
        });
        // The half-second head start lets the slow connections be open before measuring begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Same single syncer as the baseline, but with two senders posting every 50 ms.
        Traffic hostile = run(port, asha, ravi, chat, 1, std::chrono::milliseconds(50), 2,
                              std::chrono::milliseconds(50), seconds);
        std::printf("with %zu idle and %d slow-header connections, ", idle.size(), slowCount);
        report("one client", hostile);
        // The resident size is read while the idle and slow connections are still open; they are
        // closed right after.
        double resident = server.rssMiB();
        stopSlow = true;
        slow.join();
        for (int fd : idle)
            ::close(fd);

        // The run lasts one second longer, because the crowd's start is spread over the first
        // second.
        Traffic crowded = run(port, asha, ravi, chat, crowd, std::chrono::milliseconds(1000), 10,
                              std::chrono::milliseconds(1000), seconds + 1);
        std::printf("%d clients syncing every second and 10 senders sending every second: ", crowd);
        report("", crowded);

        // Messages a second the server takes, each committed to the disk before its answer.
        Traffic flat = run(port, asha, ravi, chat, 0, std::chrono::milliseconds(1000), 10,
                           std::chrono::milliseconds(0), seconds);
        // With a send period of 0, each sender posts again as soon as it is answered, so answered
        // sends divided by the duration give messages a second.
        std::printf("10 senders as fast as answers come: %.0f messages a second\n",
                    flat.sendsAnswered / seconds);

        std::printf("checks:\n");
        // Every try must be answered, with no failed sync, while the hostile connections are open.
        check(hostile.sendsAnswered == hostile.sendsTried && hostile.syncFailed == 0,
              "every send and sync answered beside idle and slow connections");
        check(crowded.sendsAnswered == crowded.sendsTried && crowded.syncFailed == 0,
              "every send and sync answered in the crowd");
        std::printf("  server resident with the idle connections open: %.1f MiB\n", resident);
        if (!quick) {
            // Latency targets are checked only in the full run.
            check(percentile(hostile.syncMs, 0.99) < 50,
                  "sync p99 under 50 ms beside idle and slow connections");
            // The baseline is floored at 1 ms, so a sub-millisecond baseline does not make the
            // bound tighter than 5 ms. For example, a baseline of 0.4 ms gives a bound of 5 ms.
            check(percentile(crowded.syncMs, 0.99) <=
                      5 * std::max(percentile(alone.syncMs, 0.99), 1.0),
                  "crowd sync p99 within 5x of one client's");
        }
    }

    // Memory: the real password cost, limits high enough that every guess is hashed.
    {
        // The second server uses a fresh subfolder and the default password cost. Its login
        // failure limits are raised so far that no wrong guess is refused before it is hashed.
        ServerChild server(
            binary, (dir / "b").string(), kPassword,
            {"--login-user-failures", "100000", "--login-address-failures", "100000"});
        if (!server.ok())
            return 2;
        int port = server.port();
        std::string ravi = login(port, "ravi", kPassword);
        int64_t chat = directChat(port, ravi);

        // Starts n threads, each given its index, and joins them all before returning.
        auto parallel = [](int n, const std::function<void(int)>& fn) {
            std::vector<std::thread> threads;
            for (int i = 0; i < n; ++i)
                threads.emplace_back(fn, i);
            for (auto& t : threads)
                t.join();
        };

        // Timing of a wrong password for a real and for an unknown user name.
        std::vector<double> real, unknown;
        // Each round tries one wrong password for an existing account and one for a fresh unknown
        // name ("nobody0", "nobody1", …), each on a new connection.
        for (int i = 0; i < (quick ? 2 : 6); ++i) {
            for (bool exists : {true, false}) {
                httplib::Client http("127.0.0.1", port);
                auto t0 = Clock::now();
                http.Post("/api/v1/auth/login",
                          json{{"username", exists ? "asha" : "nobody" + std::to_string(i)},
                               {"password", "wrong"}}
                              .dump(),
                          "application/json");
                (exists ? real : unknown).push_back(ms(Clock::now() - t0));
            }
        }
        std::printf("wrong password: real user p50 %.0f ms, unknown user p50 %.0f ms\n",
                    percentile(real, 0.5), percentile(unknown, 0.5));

        // 64 threads each try one wrong password for the same account at the same time, and the
        // server's peak resident size is taken.
        Peak guesses = peakDuring(server, [&] {
            parallel(64, [&](int) {
                httplib::Client http("127.0.0.1", port);
                http.set_read_timeout(60, 0);
                http.Post("/api/v1/auth/login",
                          json{{"username", "asha"}, {"password", "wrong"}}.dump(),
                          "application/json");
            });
        });
        std::printf("64 parallel wrong passwords: resident %.1f MiB before, peak %.1f MiB\n",
                    guesses.before, guesses.peak);

        // The body is 19 MiB (19 << 20 bytes) of '[' only: nesting that is never closed.
        std::string deep(19 << 20, '[');
        Peak anonymous = peakDuring(server, [&] {
            // No request here carries a session. Odd threads send the nested JSON; even threads
            // send a 20 MiB body labelled multipart, with boundary "b", that holds no boundary at
            // all. Growth is the peak minus the size before.
            parallel(8, [&](int i) {
                httplib::Client http("127.0.0.1", port);
                if (i % 2) {
                    http.Post("/api/v1/auth/mfa", deep, "application/json");
                } else {
                    std::string big(20 << 20, 'x');
                    http.Post(("/api/v1/chat/chats/" + std::to_string(chat) + "/messages").c_str(),
                              big, "multipart/form-data; boundary=b");
                }
            });
        });
        std::printf(
            "8 requests from nobody (19 MiB nested JSON, 20 MiB uploads): peak %.1f MiB "
            "above %.1f MiB\n",
            anonymous.growth(), anonymous.before);

        // A 25 MiB file filled with `i * 131 % 251` so that it is not constant; for example, i = 2
        // gives 11.
        std::string file(25 << 20, '\0');
        for (size_t i = 0; i < file.size(); ++i)
            file[i] = static_cast<char>(i * 131 % 251);
        std::string url;
        {
            httplib::Client http("127.0.0.1", port);
            http.set_read_timeout(60, 0);
            httplib::MultipartFormDataItems items = {{"file", file, "big.bin", ""}};
            // Uploaded once with a session. If the upload fails, `url` stays empty and the
            // download check fails.
            auto r = http.Post(("/api/v1/chat/chats/" + std::to_string(chat) + "/messages").c_str(),
                               session(ravi), items);
            if (r && r->status == 200)
                url = json::parse(r->body)["message"]["media_url"].get<std::string>();
        }
        std::atomic<int> whole{0};
        Peak downloads = peakDuring(server, [&] {
            parallel(64, [&](int) {
                httplib::Client http("127.0.0.1", port);
                http.set_read_timeout(60, 0);
                size_t got = 0;
                // The receiver only counts bytes and keeps none of them. A download counts as
                // whole only with status 200 and exactly the file's size.
                auto r = http.Get(url.c_str(), session(ravi), [&](const char*, size_t n) {
                    got += n;
                    return true;
                });
                if (r && r->status == 200 && got == file.size())
                    ++whole;
            });
        });
        std::printf(
            "64 parallel downloads of a 25 MiB file: %d whole, resident %.1f MiB "
            "before, peak %.1f MiB\n",
            whole.load(), downloads.before, downloads.peak);

        std::printf("checks:\n");
        // The memory bounds are checked in both the quick and the full run.
        check(guesses.peak < 300, "64 parallel wrong passwords: resident under 300 MiB");
        check(anonymous.growth() < 10, "requests from nobody cost under 10 MiB");
        check(!url.empty() && whole == 64, "every download whole");
        check(downloads.peak < 200, "64 parallel downloads: resident under 200 MiB");
        if (!quick) {
            // The two medians must differ by less than a quarter of the larger one. For example,
            // 80 and 70 ms differ by 10, which is under 20.
            double a = percentile(real, 0.5), b = percentile(unknown, 0.5);
            check(std::abs(a - b) < 0.25 * std::max(a, b),
                  "a wrong password takes as long for an unknown user name");
        }
    }
    // Both server instances have been destroyed by now, at the end of their scopes, so both
    // subfolders can be removed.
    std::filesystem::remove_all(dir);
    // The exit status follows the missed checks.
    std::printf(failures ? "load: %d checks missed\n" : "load: all checks met\n", failures);
    return failures ? 1 : 0;
}
