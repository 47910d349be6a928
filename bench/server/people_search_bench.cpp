// People search against a server holding 100,000 users: per-query latency over loopback for
// empty, one- and two-letter, name-part and no-match texts, one client at a time.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "chat_ops.h"
#include "crypto_util.h"
#include "password.h"

using namespace tovio::server;
using Clock = std::chrono::steady_clock;

namespace {

// The names cycle with the first name changing fastest: user i gets kFirst[i % 30] and kLast[(i /
// 30) % 20]. With 30 first and 20 last names there are 600 distinct pairs, so each full name
// repeats about 166 times across the 100,000 users.
constexpr int kUsers = 100000;
const char* const kFirst[] = {
    "Asha",   "Ravi",    "Meera",  "Kiran", "Arjun", "Divya", "Rahul",  "Priya", "Vikram", "Anita",
    "Suresh", "Lakshmi", "Deepak", "Neha",  "Manoj", "Pooja", "Sanjay", "Kavya", "Rohit",  "Sneha",
    "Amit",   "Nisha",   "Gopal",  "Rekha", "Vijay", "Swati", "Harish", "Geeta", "Mohan",  "Usha"};
const char* const kLast[] = {"Sharma", "Iyer",  "Kumar",  "Reddy", "Nair",   "Patel",   "Singh",
                             "Gupta",  "Rao",   "Das",    "Menon", "Joshi",  "Pillai",  "Bose",
                             "Mehta",  "Verma", "Chopra", "Naidu", "Shetty", "Kulkarni"};

// All inserts run inside one app.locked(true, ...) call. The password hash is computed once and
// shared by every user, so seeding time does not grow with the hashing cost.
void seed(App& app) {
    app.locked(true, [&] {
        const std::string hash = hashPassword("bench password", 10);
        const int64_t now = nowMs();
        for (int i = 0; i < kUsers; ++i) {
            const std::string first = kFirst[i % std::size(kFirst)];
            // Worked example: i = 31 gives kFirst[1] "Ravi" and kLast[(31 / 30) % 20] = kLast[1]
            // "Iyer", so the name is "Ravi Iyer" and the username is "raviiyer31". i = 600 wraps
            // back to "Asha Sharma".
            const std::string last = kLast[(i / std::size(kFirst)) % std::size(kLast)];
            // Appending the index keeps every username distinct even though name pairs repeat.
            std::string user = first + last + std::to_string(i);
            // Usernames are lowercased, so i = 0 becomes "ashasharma0", which is one of the
            // user-name queries below.
            std::transform(user.begin(), user.end(), user.begin(), ::tolower);
            app.db.run("INSERT INTO users(username, name, password, created_at) VALUES (?,?,?,?)",
                       user, first + " " + last, hash, now);
        }
        // Only the SHA-256 hex of the token is stored; the client sends the raw "bench-token" in
        // its cookie. The session belongs to user id 1 and expires 86,400,000 ms (one day) after
        // seeding.
        app.db.run(
            "INSERT INTO sessions(token_hash, user_id, created_at, expires_at) VALUES (?,?,?,?)",
            sha256Hex("bench-token"), 1, now, now + 86400000);
        // The searcher chats one-to-one with 50 people.
        for (int k = 2; k < 52; ++k) {
            // The partners are user ids k * 97 for k = 2..51, so 194 up to 4947 in steps of 97.
            // Each chat and member row takes its own app.bump() value for seq.
            app.db.run(
                "INSERT INTO chats(kind, created_by, created_at, direct_key, seq) VALUES "
                "('direct',1,?,?,?)",
                now, "1:" + std::to_string(k * 97), app.bump());
            // lastId() returns the chat row just inserted, which the two member rows below need.
            const int64_t chat = app.db.lastId();
            for (int64_t u : {int64_t(1), int64_t(k * 97)}) {
                app.db.run("INSERT INTO members(chat_id, user_id, joined_at, seq) VALUES (?,?,?,?)",
                           chat, u, now, app.bump());
            }
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    // The optional first argument is the total seconds per kind, and each kind runs for half of
    // it; the default 2.0 gives 1 s per kind.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    // The process id in the directory name keeps runs that happen at the same time apart.
    auto dir = std::filesystem::temp_directory_path() /
               ("tovio-people-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        Config cfg;
        cfg.dataDir = dir.string();
        App app(cfg);
        auto t0 = Clock::now();
        seed(app);
        std::printf("seeded %d users in %.1f s\n", kUsers,
                    std::chrono::duration<double>(Clock::now() - t0).count());
        httplib::Server http;
        http.set_tcp_nodelay(true);
        app.mount(http);
        const int port = http.bind_to_any_port("127.0.0.1");
        std::thread server([&] { http.listen_after_bind(); });
        // The loop waits until the listener thread is accepting, so the first timed request does
        // not race the server start.
        while (!http.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));

        httplib::Client client("127.0.0.1", port);
        // One keep-alive connection means timings leave out connection setup. TCP_NODELAY stops
        // small requests from being held back.
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        const httplib::Headers headers{{"Cookie", "velk_session=bench-token"}};
        struct Kind {
            const char* name;
            std::vector<std::string> queries;
        };
        // Queries are appended to the URL unescaped. The "kumar&offset=100" entry relies on this
        // to add a second query parameter.
        const std::vector<Kind> kinds = {
            {"empty (everyone)", {""}},
            {"one letter", {"a", "r", "m", "k", "s", "z"}},
            {"two letters", {"as", "ra", "ku", "pr", "ve", "zz"}},
            {"name part", {"sharma", "kumar", "ravi", "meera", "iyer", "eeta", "hetty", "ravik"}},
            {"user name", {"ashasharma0", "kirannair4567", "usha", "rao99"}},
            {"page 3 of a common name", {"kumar&offset=100"}},
            {"no match", {"xyzzy", "qqq"}},
        };
        std::vector<double> all;
        for (const auto& kind : kinds) {
            std::vector<double> lat;
            const auto until = Clock::now() + std::chrono::duration<double>(seconds / 2);
            size_t i = 0;
            while (Clock::now() < until) {
                // Each kind's queries are taken in turn, round-robin, by the request counter.
                const std::string path =
                    "/api/v1/chat/contacts?q=" + kind.queries[i++ % kind.queries.size()];
                auto s = Clock::now();
                auto res = client.Get(path.c_str(), headers);
                auto e = Clock::now();
                // A transport failure or any non-200 status prints the path and ends the run with
                // status 1.
                if (!res || res->status != 200) {
                    std::fprintf(stderr, "request failed: %s\n", path.c_str());
                    return 1;
                }
                lat.push_back(std::chrono::duration<double, std::milli>(e - s).count());
            }
            all.insert(all.end(), lat.begin(), lat.end());
            // Percentiles are read by index from the sorted samples. With 1,000 samples, p50 is
            // lat[500] and p99 is lat[990].
            std::sort(lat.begin(), lat.end());
            std::printf("%-26s requests=%-6zu p50=%.3f ms  p99=%.3f ms  max=%.3f ms\n", kind.name,
                        lat.size(), lat[lat.size() / 2], lat[lat.size() * 99 / 100], lat.back());
        }
        // The pooled figure weights each kind by its request count, so faster kinds contribute
        // more samples.
        std::sort(all.begin(), all.end());
        std::printf("%-26s requests=%-6zu p50=%.3f ms  p99=%.3f ms\n", "all queries", all.size(),
                    all[all.size() / 2], all[all.size() * 99 / 100]);
        // stop() makes listen_after_bind return, so join() can finish before http goes out of
        // scope.
        http.stop();
        server.join();
    }
    std::filesystem::remove_all(dir);
    benchmark::DoNotOptimize(seconds);
    return 0;
}
