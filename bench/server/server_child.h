#pragma once

// The real tovio-server as a child process on a loopback port, for the load and fault tools.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace tovio::bench {

class ServerChild {
  public:
    // Starts `binary --data dir --listen 127.0.0.1:0 --demo --demo-password pw extra...`.
    ServerChild(const std::string& binary, const std::string& dir, const std::string& password,
                const std::vector<std::string>& extra = {}) {
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<std::string> args = {
                binary,   "--data",          dir,     "--listen", "127.0.0.1:0",
                "--demo", "--demo-password", password};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The first line names the port.
        std::string line;
        char ch;
        while (::read(out[0], &ch, 1) == 1 && ch != '\n')
            line += ch;
        out_ = out[0];
        auto colon = line.rfind(':');
        if (line.rfind("listening on", 0) == 0 && colon != std::string::npos)
            port_ = std::stoi(line.substr(colon + 1));
    }
    ~ServerChild() {
        kill(SIGTERM);
        if (out_ >= 0)
            ::close(out_);
    }
    ServerChild(const ServerChild&) = delete;
    ServerChild& operator=(const ServerChild&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }

    void kill(int sig) {
        if (pid_ > 0) {
            ::kill(pid_, sig);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    // Resident and peak resident memory of the server in MiB (from /proc).
    double rssMiB() const { return statusKiB("VmRSS:") / 1024.0; }
    double peakMiB() const { return statusKiB("VmHWM:") / 1024.0; }
    // Starts the peak over from the present size.
    void resetPeak() const {
        std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5";
    }

  private:
    long statusKiB(const std::string& key) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string k;
        long v = 0;
        while (in >> k) {
            if (k == key) {
                in >> v;
                return v;
            }
            std::string rest;
            std::getline(in, rest);
        }
        return 0;
    }

    pid_t pid_ = -1;
    int port_ = 0;
    int out_ = -1;
};

// Takes every file descriptor the process may have (the tools open thousands of sockets).
inline void raiseFileLimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

// The tovio-server beside this program.
inline std::string serverBinary(const char* argv0) {
    std::string self = argv0;
    auto slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
           "/tovio-server";
}

}  // namespace tovio::bench
