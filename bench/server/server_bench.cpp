// Empty-sync and message-page latency and throughput of the server over loopback, with
// 1,000 users of 20 one-to-one chats each. The server runs in this process on its own threads;
// clients are separate keep-alive connections. Run under `taskset -c 0,1` for a 2-core figure.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "app.h"
#include "chat_ops.h"
#include "compress.h"
#include "crypto_util.h"
#include "http_front.h"
#include "password.h"
#include "views.h"

using namespace tovio::server;
using Clock = std::chrono::steady_clock;

namespace {

// Each user opens chats with the next 10 users by index, mod 1000, and is opened by the previous
// 10. That gives 20 chats per user and 10,000 chats in all.
constexpr int kUsers = 1000;
constexpr int kPartnersEachWay = 10;  // 20 chats per user
// Only chat 1 gets this many messages; every other chat gets 2.
constexpr int kPageMessages = 60;

// Each user index has its own raw session token; seed stores only its SHA-256 hex.
std::string tokenFor(int user) {
    return "bench-token-" + std::to_string(user);
}

void seed(App& app) {
    app.locked(true, [&] {
        std::string hash = hashPassword("bench password", 10);
        int64_t now = nowMs();
        for (int i = 0; i < kUsers; ++i) {
            app.db.run("INSERT INTO users(username, name, password, created_at) VALUES (?,?,?,?)",
                       "user" + std::to_string(i), "User " + std::to_string(i), hash, now);
            // lastId() here is the user row just inserted. The chat code below assumes user index
            // i has id i + 1.
            app.db.run(
                "INSERT INTO sessions(token_hash, user_id, created_at, expires_at) "
                "VALUES (?,?,?,?)",
                sha256Hex(tokenFor(i)), app.db.lastId(), now, now + 86400000);
        }
        for (int i = 0; i < kUsers; ++i) {
            for (int k = 1; k <= kPartnersEachWay; ++k) {
                // Worked example: i = 995, k = 10 gives a = 996 and b = 1005 % 1000 + 1 = 6. The
                // direct_key puts the smaller id first, giving "6:996", and a is recorded as the
                // creator.
                int64_t a = i + 1, b = (i + k) % kUsers + 1;
                app.db.run(
                    "INSERT INTO chats(kind, created_by, created_at, direct_key, seq) "
                    "VALUES ('direct',?,?,?,?)",
                    a, now, std::to_string(std::min(a, b)) + ":" + std::to_string(std::max(a, b)),
                    app.bump());
                int64_t chat = app.db.lastId();
                for (int64_t u : {a, b}) {
                    app.db.run(
                        "INSERT INTO members(chat_id, user_id, joined_at, seq) VALUES (?,?,?,?)",
                        chat, u, now, app.bump());
                }
                // Chat 1 is the first made, with i = 0 and k = 1, so its members are ids 1 and 2.
                // It is the chat the page and send measurements use.
                int count = chat == 1 ? kPageMessages : 2;
                for (int m = 0; m < count; ++m) {
                    NewMessage msg;
                    msg.chatId = chat;
                    // Senders alternate: even m is sent by b and odd m by a.
                    msg.senderId = m % 2 ? a : b;
                    msg.text = "message " + std::to_string(m) + " of the benchmark chat";
                    insertMessage(app, msg);
                }
            }
        }
    });
}

// Latencies are in milliseconds. perSecond counts requests from all clients over the measured
// wall-clock time.
struct Stats {
    double p50 = 0, p99 = 0, perSecond = 0;
    size_t count = 0;
};

// `clients` threads send GETs for `seconds`; latencies of every request are kept.
Stats run(int port, int clients, double seconds, const std::function<std::string(int, int)>& path,
          const std::function<std::string(int)>& token) {
    // Each client thread has its own latency vector, so no lock is needed; the vectors are merged
    // after join.
    std::vector<std::vector<double>> lat(static_cast<size_t>(clients));
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    auto start = Clock::now();
    for (int c = 0; c < clients; ++c) {
        // c is captured by value so each thread keeps its own index, its own connection and its
        // own request counter i.
        threads.emplace_back([&, c] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            int i = 0;
            // The stop flag is checked only between requests, so a request in flight finishes and
            // is counted. The elapsed time includes that tail.
            while (!stop) {
                httplib::Headers h{{"Cookie", "velk_session=" + token(c)}};
                auto t0 = Clock::now();
                // path receives the client index and that client's request number.
                auto res = http.Get(path(c, i++).c_str(), h);
                auto t1 = Clock::now();
                if (!res || res->status != 200) {
                    std::fprintf(stderr, "request failed\n");
                    // std::exit from any thread ends the whole process on the first failed
                    // request.
                    std::exit(1);
                }
                lat[static_cast<size_t>(c)].push_back(
                    std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads)
        t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& v : lat)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    Stats s;
    s.count = all.size();
    // The p50 index needs at least one sample. The p99 index is clamped: with 50 samples it is 49,
    // and with 1,000 samples it is 990.
    s.p50 = all[all.size() / 2];
    s.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    s.perSecond = static_cast<double>(all.size()) / elapsed;
    return s;
}

// One client posting messages to chat 1 as fast as answers come: messages a second.
double sendRate(int port, double seconds) {
    // The client is user index 0, a member of chat 1. Posts go one at a time, each waiting for its
    // answer on a single keep-alive connection.
    httplib::Client http("127.0.0.1", port);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    httplib::Headers h{{"Cookie", "velk_session=" + tokenFor(0)}};
    auto end = Clock::now() +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int sent = 0;
    while (Clock::now() < end) {
        auto res = http.Post("/api/v1/chat/chats/1/messages", h, R"({"text":"bench"})",
                             "application/json");
        if (!res || res->status != 200) {
            std::fprintf(stderr, "send failed\n");
            std::exit(1);
        }
        ++sent;
    }
    // The count is divided by the requested duration, not by the measured time.
    return sent / seconds;
}

// Milliseconds to compress `text` once (the best of five).
template <typename F>
double compressMs(F&& compress) {
    // Taking the minimum of five runs filters out scheduling noise. 1e9 ms is only a start value
    // above any real time.
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        compress();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

void report(const char* what, int clients, const Stats& s) {
    std::printf("%-28s clients=%-2d requests=%-7zu p50=%.3f ms  p99=%.3f ms  %.0f/s\n", what,
                clients, s.count, s.p50, s.p99, s.perSecond);
}

}  // namespace

int main(int argc, char** argv) {
    // The first argument sets the server worker threads (default 8). The second sets the seconds
    // per measurement (default 3.0).
    int serverThreads = argc > 1 ? std::atoi(argv[1]) : 8;
    double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    auto dir = std::filesystem::temp_directory_path() /
               ("tovio-server-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        Config cfg;
        cfg.dataDir = dir.string();
        App app(cfg);
        auto t0 = Clock::now();
        seed(app);
        std::printf("seeded %d users, %d chats in %.1f s\n", kUsers, kUsers * kPartnersEachWay,
                    std::chrono::duration<double>(Clock::now() - t0).count());

        HttpFront::Limits limits;
        limits.workers = serverThreads;
        HttpFront http(limits);
        app.mount(http);
        // Binding to port 0 lets the system choose the port, and bindTo returns it.
        int port = http.bindTo("127.0.0.1", 0);
        std::thread server([&] { http.serve(); });

        // Each client is one user; its first sync takes the backlog (and marks delivery),
        // later ones are empty.
        std::vector<int64_t> cursors(kUsers, 0);
        {
            // Before any timing, each user syncs once from cursor 0 on one connection, in order.
            // The cursors read from the answers are then overwritten with app.seq(), the same
            // latest value for every user.
            httplib::Client c("127.0.0.1", port);
            for (int u = 0; u < kUsers; ++u) {
                auto res = c.Get("/api/v1/chat/sync?cursor=0",
                                 {{"Cookie", "velk_session=" + tokenFor(u)}});
                cursors[static_cast<size_t>(u)] =
                    nlohmann::json::parse(res->body)["cursor"].get<int64_t>();
            }
            int64_t latest = app.seq();
            std::fill(cursors.begin(), cursors.end(), latest);
        }
        // Client c acts as user c * 37 % 1000. Since 37 shares no factor with 1000, clients 0..7
        // get distinct users 0, 37, 74 and so on up to 259. token and syncPath use the same
        // mapping, so each request carries the cursor of the user it signs in as.
        auto token = [](int c) { return tokenFor(c * 37 % kUsers); };
        auto syncPath = [&](int c, int) {
            return "/api/v1/chat/sync?cursor=" +
                   std::to_string(cursors[static_cast<size_t>(c * 37 % kUsers)]);
        };
        report("empty sync, one client", 1, run(port, 1, seconds, syncPath, token));
        for (int clients : {2, 4, 8}) {
            report("empty sync", clients, run(port, clients, seconds, syncPath, token));
        }
        // Chat 1 belongs to users 0 and 1; alternate between them.
        auto pageToken = [](int c) { return tokenFor(c % 2); };
        // pageToken sends client c as user c % 2, ids 1 and 2, both members of chat 1.
        auto pagePath = [](int, int) { return std::string("/api/v1/chat/chats/1/messages"); };
        report("50-message page, one client", 1, run(port, 1, seconds, pagePath, pageToken));
        report("50-message page", 4, run(port, 4, seconds, pagePath, pageToken));

        // What committing every message to the disk before answering costs.
        std::printf("sends, one client, synchronous=FULL:   %.0f/s\n", sendRate(port, seconds));
        app.db.exec("PRAGMA synchronous=NORMAL");  // no request is running now
        std::printf("sends, one client, synchronous=NORMAL: %.0f/s\n", sendRate(port, seconds));
        // This sets synchronous back to FULL for the rest of the run.
        app.db.exec("PRAGMA synchronous=FULL");

        // A chats page of 1,000 chats: the answer compressed as the server does it (gzip at
        // level 1) against the library's own choice for a client that asks for "br".
        std::string page = app.locked(false, [&] {
            // Each chat is rendered as seen by its creator. For example, chat 1000 gives (999) /
            // 10 + 1 = 100, so chats 1..1000 belong to the first 100 users.
            nlohmann::json items = nlohmann::json::array();
            // Chat c was made by user (c - 1) / 10 + 1, who is in it.
            for (int64_t chat = 1; chat <= 1000; ++chat)
                items.push_back(chatJson(app, (chat - 1) / kPartnersEachWay + 1, chat));
            return nlohmann::json{{"items", items}}.dump();
        });
        std::string out;
        double gz = compressMs([&] { out = gzipFast(page); });
        // The gzip size is saved before the brotli runs reuse out.
        size_t gzSize = out.size();
        double br = compressMs([&] {
            // A fresh compressor and an empty out on each of the five passes mean the reported
            // size is one complete stream. Passing true marks the input as final, and the callback
            // returns true to keep receiving chunks.
            httplib::detail::brotli_compressor c;
            out.clear();
            c.compress(page.data(), page.size(), true, [&](const char* d, size_t n) {
                out.append(d, n);
                return true;
            });
        });
        std::printf(
            "chats page of %zu KB: gzip level 1 %.1f ms (%zu KB), brotli default %.1f ms "
            "(%zu KB)\n",
            page.size() / 1024, gz, gzSize / 1024, br, out.size() / 1024);
        // stopServing() lets serve() return, so join() can finish before http is destroyed. The
        // data directory is removed only after App has closed.
        http.stopServing();
        server.join();
    }
    std::filesystem::remove_all(dir);
    benchmark::DoNotOptimize(seconds);
    return 0;
}
