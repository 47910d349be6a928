// Crash safety of tovio-server: senders and uploaders run against the real program over
// loopback while it is killed with SIGKILL at a random moment, round after round, on one data
// folder. After each restart every acknowledged message and file must be there (the file with
// its bytes), no file may lie in the media folder without its record, and SQLite's integrity
// check must pass. `--rounds N` (default 10). Exits non-zero on the first loss.
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/server_child.h"

using namespace tovio::bench;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Every server start uses this password, and every sign-in uses it too, across all rounds on the
// one data folder.
constexpr const char* kPassword = "fault test password";

// Acked collects every answer of 200 from all rounds. It is never cleared, so each check covers
// everything acknowledged before it. The worker threads append under `mu`, and `verify` reads
// under the same lock.
struct Acked {
    std::mutex mu;
    std::vector<int64_t> messages;
    // The exact bytes that were uploaded are kept, so the file on disk can be compared with them
    // byte for byte after a restart.
    std::vector<std::pair<std::string, std::string>> files;  // stored name, bytes
};

// Returns an empty token when there is no answer or the status is not 200; main treats an empty
// token as a failed sign-in.
std::string login(int port) {
    httplib::Client http("127.0.0.1", port);
    auto r =
        http.Post("/api/v1/auth/login", json{{"username", "asha"}, {"password", kPassword}}.dump(),
                  "application/json");
    return r && r->status == 200 ? json::parse(r->body)["token"].get<std::string>() : "";
}

// Returns the id of the first chat whose kind is "direct". It returns 0 when the request fails or
// there is no such chat, and main stops the run on 0.
int64_t directChat(int port, const std::string& token) {
    httplib::Client http("127.0.0.1", port);
    auto r = http.Get("/api/v1/chat/chats", {{"Cookie", "velk_session=" + token}});
    if (!r || r->status != 200)
        return 0;
    const json list = json::parse(r->body);
    for (const auto& c : list["items"]) {
        if (c["kind"] == "direct")
            return c["id"].get<int64_t>();
    }
    return 0;
}

// Everything acknowledged is in the database and the media folder, nothing more is there, and
// the database is sound. Prints the first fault found.
bool verify(const fs::path& dir, Acked& acked) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((dir / "tovio.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        std::printf("fault: cannot open the database\n");
        return false;
    }
    // The server is running while this check runs, so the 5 s busy timeout lets the queries wait
    // for locks instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    // Returns the first column of the first row, or an empty string when preparing or stepping
    // fails. An empty string is then reported as an integrity result other than "ok".
    auto text = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return out;
    };
    bool ok = true;
    // When the database is sound, the integrity check yields a single row "ok". Only the first row
    // is read, so only the first problem found is printed.
    std::string integrity = text("PRAGMA integrity_check");
    if (integrity != "ok") {
        std::printf("fault: integrity check says %s\n", integrity.c_str());
        ok = false;
    }
    std::set<int64_t> messages;
    std::set<std::string> media;
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM messages", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            messages.insert(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
        sqlite3_prepare_v2(db, "SELECT name FROM media", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            media.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    std::lock_guard lock(acked.mu);
    // Each acknowledged id, from any round so far, must still be in the messages table.
    for (int64_t id : acked.messages) {
        if (!messages.count(id)) {
            std::printf("fault: acknowledged message %lld is lost\n", static_cast<long long>(id));
            ok = false;
        }
    }
    // A file passes only if it has a media record and its bytes on disk equal the bytes sent. A
    // missing file reads as an empty string, which never equals an upload, since every upload is
    // at least 20000 bytes.
    for (const auto& [name, bytes] : acked.files) {
        std::ifstream in(dir / "media" / name, std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!media.count(name) || got != bytes) {
            std::printf("fault: acknowledged file %s is lost or changed\n", name.c_str());
            ok = false;
        }
    }
    // In the other direction, every file in the media folder needs a record. This catches a file
    // that was written whose record never got committed.
    for (const auto& entry : fs::directory_iterator(dir / "media")) {
        if (!media.count(entry.path().filename().string())) {
            std::printf("fault: orphan file %s\n", entry.path().filename().c_str());
            ok = false;
        }
    }
    // Every media record must also have its file on disk.
    for (const auto& name : media) {
        if (!fs::exists(dir / "media" / name)) {
            std::printf("fault: record of %s without its file\n", name.c_str());
            ok = false;
        }
    }
    std::printf("  %zu messages, %zu files acknowledged so far; %zu files stored\n",
                acked.messages.size(), acked.files.size(), media.size());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // A server that refuses a body closes the connection while it is still being sent.
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int rounds = 10;
    // `i + 1 < argc` ignores a `--rounds` with no value after it. A value that is not a number
    // gives 0, and `std::max` raises it to 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    std::string binary = serverBinary(argv[0]);
    // The process id in the folder name keeps parallel runs apart. The folder is removed first, so
    // round 1 starts empty.
    fs::path dir = fs::temp_directory_path() / ("tovio-fault-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::mt19937 rng(std::random_device{}());
    Acked acked;
    bool ok = true;
    for (int round = 1; round <= rounds && ok; ++round) {
        // Each round starts a new server on the same folder, so each start has to recover from the
        // previous round's SIGKILL.
        auto server = std::make_unique<ServerChild>(
            binary, dir.string(), kPassword, std::vector<std::string>{"--scrypt-log-n", "12"});
        if (!server->ok()) {
            std::printf("fault: the server did not start in round %d\n", round);
            ok = false;
            break;
        }
        // The start swept what the last kill left; check before adding more.
        if (round > 1 && !verify(dir, acked)) {
            ok = false;
            break;
        }
        int port = server->port();
        std::string token = login(port);
        int64_t chat = directChat(port, token);
        if (token.empty() || !chat) {
            std::printf("fault: cannot sign in in round %d\n", round);
            ok = false;
            break;
        }
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        const std::string path = "/api/v1/chat/chats/" + std::to_string(chat) + "/messages";
        const httplib::Headers h{{"Cookie", "velk_session=" + token}};
        // Three text senders each keep their own keep-alive connection. A message counts only once
        // the server has answered 200 with its id.
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([&, t] {
                httplib::Client http("127.0.0.1", port);
                http.set_keep_alive(true);
                http.set_tcp_nodelay(true);
                // Requests that are still in flight when the server dies fail, and they are not
                // recorded, because nothing acknowledged them.
                for (int i = 0; !stop; ++i) {
                    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on
                    // a chain of string additions here.
                    std::string text = "r";
                    // The text reads like "r2 t1 #57" (round, thread, sequence), so each message
                    // is distinct.
                    text += std::to_string(round);
                    text += " t";
                    text += std::to_string(t);
                    text += " #";
                    text += std::to_string(i);
                    auto r =
                        http.Post(path.c_str(), h, json{{"text", text}}.dump(), "application/json");
                    if (r && r->status == 200) {
                        std::lock_guard lock(acked.mu);
                        acked.messages.push_back(json::parse(r->body)["message"]["id"]);
                    }
                }
            });
        }
        // Two uploaders each get their own seed from the main generator, so their file contents
        // differ. Sizes run from 20000 to 319999 bytes (20000 + gen() % 300000).
        for (int t = 0; t < 2; ++t) {
            unsigned seed = rng();
            threads.emplace_back([&, seed] {
                std::mt19937 gen(seed);
                httplib::Client http("127.0.0.1", port);
                http.set_keep_alive(true);
                http.set_tcp_nodelay(true);
                while (!stop) {
                    std::string bytes(20000 + gen() % 300000, '\0');
                    for (auto& c : bytes)
                        c = static_cast<char>(gen());
                    httplib::MultipartFormDataItems items = {{"file", bytes, "f.bin", ""}};
                    auto r = http.Post(path.c_str(), h, items);
                    if (r && r->status == 200) {
                        auto m = json::parse(r->body)["message"];
                        std::string url = m["media_url"];
                        std::lock_guard lock(acked.mu);
                        acked.messages.push_back(m["id"]);
                        // The stored name is the part of media_url after the last '/' (for
                        // example, "/media/x" gives "x"); `verify` looks for it both in the media
                        // folder and in the media table.
                        acked.files.emplace_back(url.substr(url.rfind('/') + 1), bytes);
                    }
                }
            });
        }
        // The kill comes after a random 300 to 999 ms, so from round to round it lands at
        // different points of the writes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + rng() % 700));
        // SIGKILL leaves the server no chance to flush or tidy up. `stop` is set only after the
        // kill, so the workers are mid-request when it happens.
        server->kill(SIGKILL);
        stop = true;
        // All workers are joined before the next round, so `acked` is complete before the next
        // start is checked.
        for (auto& t : threads)
            t.join();
        std::printf("round %d: killed\n", round);
    }
    if (ok) {
        // A last start and check after the last kill.
        ServerChild server(binary, dir.string(), kPassword, {"--scrypt-log-n", "12"});
        ok = server.ok() && verify(dir, acked);
    }
    // The folder is removed whether the run passed or failed.
    fs::remove_all(dir);
    std::printf(
        ok ? "fault: nothing acknowledged was lost in %d rounds\n" : "fault: FAILED (round %d)\n",
        rounds);
    // A non-zero exit marks a loss, for the script that runs this.
    return ok ? 0 : 1;
}
