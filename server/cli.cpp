/*
 * Command-line entry point. `parse` builds a Config, and `runCli` then runs either the user tool,
 * which adds a user and optionally sets up MFA, or `serve`. `serve` starts the HTTP front, mounts
 * the API and an optional static site, and runs until SIGINT or SIGTERM. Beside the request
 * threads, it runs a signal thread that stops the server and a sweeper thread that calls `sweep`
 * once a second under the App lock. The two share a stopping flag and a condition variable, so
 * either end of the server wakes both.
 */
#include "cli.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "accounts.h"
#include "app.h"
#include "demo.h"
#include "http_front.h"
#include "routes_site.h"
#include "sweeper.h"
#include "totp.h"

namespace tovio::server {
namespace {

// Printed to stdout for --help, and to stderr after an argument error.
const char* kUsage =
    "usage: tovio-server --data DIR --listen HOST:PORT [options]\n"
    "       tovio-server user add NAME --data DIR [--mfa]   (password read from standard input)\n"
    "options:\n"
    "  --demo                      seed demo users and chats into a new database\n"
    "  --demo-password PW          password of the demo users (default: random, printed)\n"
    "  --max-upload BYTES          largest accepted upload (default 26214400)\n"
    "  --terms-version V           current terms version (default 1)\n"
    "  --ice-servers JSON          list of ICE server objects handed to clients (default [])\n"
    "  --ice-for-loopback          hand the ICE list to loopback clients too (default: none)\n"
    "  --bridges JSON              list of outside services {name,label,address,enabled}\n"
    "  --login-user-failures N     failed sign-ins per user name per window (default 5)\n"
    "  --login-address-failures N  failed sign-ins per address per window (default 30)\n"
    "  --login-window SECONDS      rate-limit window (default 900)\n"
    "  --ring-seconds N            ringing time before a call is missed (default 45)\n"
    "  --status-hours N            lifetime of status updates (default 24)\n"
    "  --test-clock                let POST /api/v1/test/clock move the clock (tests only)\n"
    "  --threads N                 request threads (default 32)\n"
    "  --per-address N             open connections per client address (default 256)\n"
    "  --sync-page N               message changes in one sync answer (default 1000)\n"
    "  --scrypt-log-n N            password hash cost, log2 of N (default 15)\n"
    "  --site DIR                  serve static files of DIR at /, and the app registry, help,\n"
    "                              questions, tickets and placements of the app link from it\n";

// The whole string must be a decimal int64; "12x", "" and out-of-range values all give nullopt.
std::optional<int64_t> toInt(const std::string& s) {
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

struct Parsed {
    Config cfg;
    std::vector<std::string> positional;
    bool mfa = false;
    std::string error;
};

Parsed parse(int argc, char** argv) {
    Parsed p;
    auto& c = p.cfg;
    // Records whether --listen was given, for the requirement checked after the loop.
    bool listenSet = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the next argument; at the end of argv it returns nullopt and leaves `i`
        // unchanged.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        // Values outside [lo, hi] count as bad; for example --threads 0 or --threads 300.
        auto number = [&](int64_t lo, int64_t hi) -> std::optional<int64_t> {
            auto v = value();
            if (!v)
                return std::nullopt;
            auto n = toInt(*v);
            if (!n || *n < lo || *n > hi)
                return std::nullopt;
            return n;
        };
        // Parsing stops at the first error, checked after the option chain.
        auto bad = [&] { p.error = "bad or missing value for " + a; };
        if (a == "--data") {
            auto v = value();
            v ? void(c.dataDir = *v) : bad();
        } else if (a == "--listen") {
            auto v = value();
            // `rfind` splits at the last colon, so "::1:8080" keeps "::1" as the host. A leading
            // colon, which means an empty host, is refused, while port 0 is accepted.
            auto colon = v ? v->rfind(':') : std::string::npos;
            auto port = colon != std::string::npos ? toInt(v->substr(colon + 1)) : std::nullopt;
            if (!port || *port < 0 || *port > 65535 || colon == 0) {
                bad();
            } else {
                c.host = v->substr(0, colon);
                c.port = static_cast<int>(*port);
                listenSet = true;
            }
        } else if (a == "--demo") {
            c.demo = true;
        } else if (a == "--demo-password") {
            auto v = value();
            v ? void(c.demoPassword = *v) : bad();
        } else if (a == "--max-upload") {
            // The upper bound is 4 GiB.
            auto n = number(1, int64_t{4} << 30);
            n ? void(c.maxUpload = *n) : bad();
        } else if (a == "--terms-version") {
            auto v = value();
            v && !v->empty() ? void(c.termsVersion = *v) : bad();
        } else if (a == "--ice-servers" || a == "--bridges") {
            auto v = value();
            // Parsing with exceptions off gives a discarded value on bad JSON, and that fails
            // `is_array`.
            json j = v ? json::parse(*v, nullptr, false) : json();
            bool ok = j.is_array();
            if (ok) {
                // Every element must be an object; an empty list passes.
                for (const auto& e : j)
                    ok = ok && e.is_object();
            }
            if (!ok) {
                p.error = a + " needs a JSON list of objects";
            } else if (a == "--bridges") {
                c.bridges = j;
            } else {
                c.iceServers = j;
            }
        } else if (a == "--ice-for-loopback") {
            c.iceForLoopback = true;
        } else if (a == "--login-user-failures") {
            auto n = number(1, 1000000);
            n ? void(c.loginUserFailures = static_cast<int>(*n)) : bad();
        } else if (a == "--login-address-failures") {
            auto n = number(1, 1000000);
            n ? void(c.loginAddressFailures = static_cast<int>(*n)) : bad();
        } else if (a == "--login-window") {
            auto n = number(1, 86400 * 30);
            n ? void(c.loginWindowSeconds = static_cast<int>(*n)) : bad();
        } else if (a == "--ring-seconds") {
            auto n = number(1, 3600);
            n ? void(c.ringSeconds = static_cast<int>(*n)) : bad();
        } else if (a == "--status-hours") {
            auto n = number(1, 24 * 365);
            n ? void(c.statusHours = static_cast<int>(*n)) : bad();
        } else if (a == "--threads") {
            auto n = number(1, 256);
            n ? void(c.threads = static_cast<int>(*n)) : bad();
        } else if (a == "--sync-page") {
            auto n = number(1, 100000);
            n ? void(c.syncPage = static_cast<int>(*n)) : bad();
        } else if (a == "--per-address") {
            auto n = number(1, 100000);
            n ? void(c.perAddress = static_cast<int>(*n)) : bad();
        } else if (a == "--scrypt-log-n") {
            auto n = number(10, 20);
            n ? void(c.scryptLogN = static_cast<int>(*n)) : bad();
        } else if (a == "--site") {
            auto v = value();
            v ? void(c.siteDir = *v) : bad();
        } else if (a == "--test-clock") {
            c.testClock = true;
        } else if (a == "--mfa") {
            p.mfa = true;
        } else if (a == "--help" || a == "-h") {
            // "help" is a marker that `runCli` checks before any other error.
            p.error = "help";
        } else if (!a.empty() && a[0] == '-') {
            // Anything else starting with '-' is unknown; all other words are positional, such as
            // "user add NAME".
            p.error = "unknown option " + a;
        } else {
            p.positional.push_back(a);
        }
        if (!p.error.empty())
            return p;
    }
    // --data is required in every mode; --listen only when there are no positional words.
    if (c.dataDir.empty())
        p.error = "--data DIR is required";
    if (p.positional.empty() && !listenSet && p.error.empty())
        p.error = "--listen is required";
    return p;
}

int userTool(const Parsed& p) {
    // Expects exactly the words user, add and NAME.
    if (p.positional.size() != 3 || p.positional[1] != "add") {
        std::cerr << kUsage;
        return 2;
    }
    const std::string& name = p.positional[2];
    std::string password;
    // Reads a single line; the carriage return of a CRLF line ending is trimmed.
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    try {
        std::filesystem::create_directories(p.cfg.dataDir);
        App app(p.cfg);
        // Creation and MFA setup share one write transaction, so a failure in `enableMfa` also
        // rolls back the new user.
        app.locked(true, [&] {
            int64_t uid = createUser(app.db, name, name, password, p.cfg.scryptLogN);
            std::cout << "added " << name << "\n";
            if (p.mfa) {
                std::string secret = newTotpSecret();
                auto codes = enableMfa(app.db, uid, secret);
                std::cout << "authenticator secret: " << secret << "\nbackup codes:";
                for (const auto& code : codes)
                    std::cout << " " << code;
                std::cout << "\n";
            }
        });
    } catch (const std::exception& e) {
        std::cerr << "tovio-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

int serve(const Config& cfg) {
    // SIGINT and SIGTERM are taken by one thread that stops the server; every other thread
    // inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocking the signals here, before any thread is created, lets every new thread inherit the
    // mask, so only `sigwait` receives them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a closed socket would otherwise end the process.
    signal(SIGPIPE, SIG_IGN);

    std::filesystem::create_directories(cfg.dataDir);
    App app(cfg);
    DemoInfo demo;
    if (cfg.demo)
        demo = seedDemo(app, cfg.demoPassword);

    // Every open connection is a descriptor; take all the process may have.
    rlimit files{};
    // Raises the soft limit up to the hard limit.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    HttpFront::Limits limits;
    limits.workers = cfg.threads;
    limits.perAddress = cfg.perAddress;
    limits.maxConnections =
        static_cast<int>(std::min<rlim_t>(files.rlim_cur > 64 ? files.rlim_cur - 64 : 64, 1 << 20));
    HttpFront http(limits);
    // Matches the upload limit that `screen` uses for upload routes: `maxUpload` plus 1 MiB.
    http.set_payload_max_length(static_cast<size_t>(cfg.maxUpload) + (1 << 20));
    app.mount(http);
    if (!cfg.siteDir.empty())
        registerSiteRoutes(app, http, cfg.siteDir);
    // The site routes are registered before the static mount at "/".
    if (!cfg.siteDir.empty() && !http.set_mount_point("/", cfg.siteDir)) {
        std::cerr << "tovio-server: cannot serve " << cfg.siteDir << "\n";
        return 1;
    }
    // A result of zero or less means binding failed; otherwise the returned port is the one
    // printed below.
    int port = http.bindTo(cfg.host, cfg.port);
    if (port <= 0) {
        std::cerr << "tovio-server: cannot listen on " << cfg.host << ":" << cfg.port << "\n";
        return 1;
    }
    std::string out = "listening on http://" + cfg.host + ":" + std::to_string(port) + "\n";
    if (cfg.demo) {
        if (!demo.password.empty())
            out += "demo password: " + demo.password + "\n";
        if (!demo.meeraSecret.empty()) {
            out += "meera authenticator secret: " + demo.meeraSecret + "\n";
        }
    }
    std::cout << out << std::flush;

    std::atomic<bool> stopping{false};
    std::mutex waitMu;
    std::condition_variable waitCv;
    std::thread signals([&] {
        int sig = 0;
        // Blocks until SIGINT or SIGTERM arrives, then wakes the sweeper and stops the server.
        sigwait(&stopSignals, &sig);
        stopping = true;
        waitCv.notify_all();
        http.stopServing();
    });
    std::thread sweeper([&] {
        // `wait_for` gives up `waitMu` while waiting and wakes after one second or on notify;
        // `stopping` is checked after every wake.
        std::unique_lock lock(waitMu);
        while (!stopping) {
            waitCv.wait_for(lock, std::chrono::seconds(1));
            if (stopping)
                break;
            try {
                // Each pass is one write transaction; a failure is logged and the next second
                // tries again.
                app.locked(true, [&] { sweep(app, nowMs()); });
            } catch (const std::exception& e) {
                std::cerr << "tovio-server: upkeep failed: " << e.what() << std::endl;
            }
        }
    });
    bool ok = http.serve();
    // The server can return without any signal, leaving the signal thread still waiting in
    // `sigwait`.
    if (!stopping) {
        // The server ended on its own: wake the signal thread so it can finish.
        stopping = true;
        waitCv.notify_all();
        // The thread has SIGTERM blocked, so its `sigwait` takes this signal and the thread
        // returns, letting the join below finish.
        pthread_kill(signals.native_handle(), SIGTERM);
    }
    signals.join();
    sweeper.join();
    // The exit status is 0 only when `serve` reported success.
    return ok ? 0 : 1;
}

}  // namespace

int runCli(int argc, char** argv) {
    Parsed p = parse(argc, argv);
    // Help is answered before any other error.
    if (p.error == "help") {
        std::cout << kUsage;
        return 0;
    }
    // The user subcommand skips the --listen requirement and checks only --data here.
    if (!p.positional.empty() && p.positional[0] == "user") {
        if (p.cfg.dataDir.empty()) {
            std::cerr << "tovio-server: --data DIR is required\n" << kUsage;
            return 2;
        }
        return userTool(p);
    }
    // Serving takes no positional words.
    if (!p.error.empty() || !p.positional.empty()) {
        std::cerr << "tovio-server: "
                  << (p.error.empty() ? "unexpected " + p.positional[0] : p.error) << "\n"
                  << kUsage;
        return 2;
    }
    try {
        // Exceptions thrown while starting or serving become exit status 1.
        return serve(p.cfg);
    } catch (const std::exception& e) {
        std::cerr << "tovio-server: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace tovio::server
