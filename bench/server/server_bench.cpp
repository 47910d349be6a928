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
#include "crypto_util.h"
#include "password.h"

using namespace tovio::server;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kUsers = 1000;
constexpr int kPartnersEachWay = 10;  // 20 chats per user
constexpr int kPageMessages = 60;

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
            app.db.run(
                "INSERT INTO sessions(token_hash, user_id, created_at, expires_at) "
                "VALUES (?,?,?,?)",
                sha256Hex(tokenFor(i)), app.db.lastId(), now, now + 86400000);
        }
        for (int i = 0; i < kUsers; ++i) {
            for (int k = 1; k <= kPartnersEachWay; ++k) {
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
                int count = chat == 1 ? kPageMessages : 2;
                for (int m = 0; m < count; ++m) {
                    NewMessage msg;
                    msg.chatId = chat;
                    msg.senderId = m % 2 ? a : b;
                    msg.text = "message " + std::to_string(m) + " of the benchmark chat";
                    insertMessage(app, msg);
                }
            }
        }
    });
}

struct Stats {
    double p50 = 0, p99 = 0, perSecond = 0;
    size_t count = 0;
};

// `clients` threads send GETs for `seconds`; latencies of every request are kept.
Stats run(int port, int clients, double seconds, const std::function<std::string(int, int)>& path,
          const std::function<std::string(int)>& token) {
    std::vector<std::vector<double>> lat(static_cast<size_t>(clients));
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    auto start = Clock::now();
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            int i = 0;
            while (!stop) {
                httplib::Headers h{{"Cookie", "velk_session=" + token(c)}};
                auto t0 = Clock::now();
                auto res = http.Get(path(c, i++).c_str(), h);
                auto t1 = Clock::now();
                if (!res || res->status != 200) {
                    std::fprintf(stderr, "request failed\n");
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
    s.p50 = all[all.size() / 2];
    s.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    s.perSecond = static_cast<double>(all.size()) / elapsed;
    return s;
}

void report(const char* what, int clients, const Stats& s) {
    std::printf("%-28s clients=%-2d requests=%-7zu p50=%.3f ms  p99=%.3f ms  %.0f/s\n", what,
                clients, s.count, s.p50, s.p99, s.perSecond);
}

}  // namespace

int main(int argc, char** argv) {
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

        httplib::Server http;
        http.new_task_queue = [serverThreads] {
            return new httplib::ThreadPool(static_cast<size_t>(serverThreads));
        };
        http.set_tcp_nodelay(true);
        app.mount(http);
        int port = http.bind_to_any_port("127.0.0.1");
        std::thread server([&] { http.listen_after_bind(); });
        while (!http.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));

        // Each client is one user; its first sync takes the backlog (and marks delivery),
        // later ones are empty.
        std::vector<int64_t> cursors(kUsers, 0);
        {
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
        auto pagePath = [](int, int) { return std::string("/api/v1/chat/chats/1/messages"); };
        report("50-message page, one client", 1, run(port, 1, seconds, pagePath, pageToken));
        report("50-message page", 4, run(port, 4, seconds, pagePath, pageToken));
        http.stop();
        server.join();
    }
    std::filesystem::remove_all(dir);
    benchmark::DoNotOptimize(seconds);
    return 0;
}
