#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovio::server {

// The connection side of the server. One thread watches every open connection with poll();
// a connection costs a request thread only from the moment a whole request header has
// arrived until its answer is written. So idle keep-alive connections and clients that send
// their header a byte at a time hold no thread: an idle connection is closed after `idleMs`,
// a header that is not complete `headerMs` after its first byte is cut, and one address may
// keep at most `perAddress` connections open. The routes are those of httplib::Server, whose
// request parsing and answer writing run on the request threads.
class HttpFront : public httplib::Server {
  public:
    struct Limits {
        int workers = 32;
        int headerMs = 5000;   // from the first byte of a request to the end of its header
        int idleMs = 30000;    // a keep-alive connection with no request in progress
        int readMs = 10000;    // no byte of a body arrives for this long
        int writeMs = 30000;   // no byte of an answer can be sent for this long
        int perAddress = 256;  // open connections of one client address
        int maxConnections = 16384;
        size_t headerMax = 64 * 1024;
        int requestsPerConnection = 10000;
    };

    explicit HttpFront(Limits limits);
    ~HttpFront() override;

    // Binds host:port (port 0: a free one); the port bound, or -1.
    int bindTo(const std::string& host, int port);
    // Serves until stopServing(); false when it could not start.
    bool serve();
    void stopServing();

    // Open connections, for the tests and the capacity figures.
    size_t openConnections() const { return open_.load(); }

  private:
    struct Conn;
    void loop();
    void work();
    void handle(std::unique_ptr<Conn> conn);
    void accept(int64_t now, std::vector<std::unique_ptr<Conn>>& accepted);
    void closeConn(std::unique_ptr<Conn> conn);
    void wake();

    Limits limits_;
    int listenFd_ = -1;
    int64_t acceptPausedUntil_ = 0;
    int wakeFds_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> open_{0};

    std::mutex mu_;  // guards the queues and the per-address counts
    std::condition_variable ready_;
    std::deque<std::unique_ptr<Conn>> requests_;   // whole headers waiting for a thread
    std::vector<std::unique_ptr<Conn>> returned_;  // back from a thread, to be watched again
    std::map<std::string, int> perAddress_;
    std::vector<std::thread> workers_;
};

// Called on a request thread while a request is handled: its connection is closed once the
// answer is written (for a request refused before its body was read).
void closeConnectionAfterThisRequest();

}  // namespace tovio::server
