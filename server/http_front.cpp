/*
 * An HTTP front end that splits waiting from working. loop() runs on the serving thread and polls
 * a wake pipe, the listening socket and every idle connection. Once a connection holds a whole
 * request header, it moves to requests_ and one worker (work()) takes it. handle() runs httplib's
 * process_request over a ConnStream, then either gives the connection back through returned_ and
 * wakes the loop, or closes it. mu_ guards requests_, returned_ and perAddress_, and open_ counts
 * connections across threads. stopServing sets stopping_ and writes to the pipe so poll returns.
 */
#include "http_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>

namespace tovio::server {
namespace {

// This per-thread flag is set by closeConnectionAfterThisRequest. handle clears it before and
// after each request, so one request's choice never carries over to the next request served on
// that thread.
thread_local bool closeAfter = false;

int64_t monoMs() {
    using namespace std::chrono;
    // The steady clock is used so deadlines do not jump when the wall clock is changed.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void setNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

std::string addressText(const sockaddr_storage& sa, int& port) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (sa.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(sa);
        inet_ntop(AF_INET, &in.sin_addr, buf, sizeof buf);
        port = ntohs(in.sin_port);
    } else if (sa.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(sa);
        inet_ntop(AF_INET6, &in6.sin6_addr, buf, sizeof buf);
        port = ntohs(in6.sin6_port);
    }
    // For other families the port is left unchanged and the buffer stays empty, giving an empty
    // string.
    return buf;
}

// Waits until fd is readable (or writable); false on time-out or error.
bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        // A negative time-out is clamped to 0, so poll only checks. EINTR restarts the wait with
        // the full time-out.
        int r = ::poll(&p, 1, std::max(timeoutMs, 0));
        if (r < 0 && errno == EINTR)
            continue;
        // POLLHUP and POLLERR count as ready, so the caller's next read or write meets the error
        // instead of waiting.
        return r > 0 && (p.revents & (events | POLLHUP | POLLERR));
    }
}

}  // namespace

void closeConnectionAfterThisRequest() {
    closeAfter = true;
}

struct HttpFront::Conn {
    int fd = -1;
    std::string addr;
    int port = 0;
    std::string localAddr;
    int localPort = 0;
    // pos lets the parser consume bytes without erasing on every read; compact() removes the
    // consumed part later.
    std::string in;  // received and not yet consumed; in[0, pos) is consumed
    size_t pos = 0;
    int64_t since = 0;  // the first byte of the pending request, or the start of idling
    int served = 0;

    size_t buffered() const { return in.size() - pos; }
    bool wholeHeader() const {
        // Bare LF line ends are accepted as well as CRLF.
        return in.find("\r\n\r\n", pos) != std::string::npos ||
               in.find("\n\n", pos) != std::string::npos;
    }
    void compact() {
        if (pos == in.size()) {
            in.clear();
            pos = 0;
        } else if (pos > 0) {
            in.erase(0, pos);
            pos = 0;
        }
    }
};

namespace {

// One connection as the request parser sees it: buffered bytes first, then the socket, each
// wait bounded.
class ConnStream : public httplib::Stream {
  public:
    ConnStream(HttpFront::Limits limits, int fd, std::string& in, size_t& pos,
               const std::string& addr, int port, const std::string& localAddr, int localPort)
        : limits_(limits),
          fd_(fd),
          in_(in),
          pos_(pos),
          addr_(addr),
          port_(port),
          localAddr_(localAddr),
          localPort_(localPort),
          start_(monoMs()) {}

    bool is_readable() const override {
        // Bytes still buffered make the stream readable without touching the socket.
        return pos_ < in_.size() || waitFor(fd_, POLLIN, limits_.readMs);
    }
    bool is_writable() const override { return waitFor(fd_, POLLOUT, limits_.writeMs); }

    ssize_t read(char* ptr, size_t size) override {
        // Buffered bytes are served first. read_ counts only bytes taken from the socket, so only
        // those enlarge the wait budget.
        if (pos_ < in_.size()) {
            size_t n = std::min(size, in_.size() - pos_);
            std::memcpy(ptr, in_.data() + pos_, n);
            pos_ += n;
            return static_cast<ssize_t>(n);
        }
        for (;;) {
            ssize_t n = ::recv(fd_, ptr, size, 0);
            if (n >= 0) {
                read_ += static_cast<size_t>(n);
                return n;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return -1;
            // When the socket has nothing, the remaining budget bounds the wait. A budget of zero
            // ends the read with an error.
            int wait = waitBudget(read_, limits_.readMs);
            if (wait <= 0 || !waitFor(fd_, POLLIN, wait))
                return -1;
        }
    }

    ssize_t write(const char* ptr, size_t size) override {
        size_t done = 0;
        while (done < size) {
            // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
            ssize_t n = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<size_t>(n);
                written_ += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                int wait = waitBudget(written_, limits_.writeMs);
                if (wait <= 0 || !waitFor(fd_, POLLOUT, wait))
                    return -1;
                continue;
            }
            return -1;
        }
        // The full size is returned only after every byte is sent; any failure returns -1, even
        // after a partial send.
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = addr_;
        port = port_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = localAddr_;
        port = localPort_;
    }
    socket_t socket() const override { return fd_; }

  private:
    // A body or an answer may take `graceMs` plus a second for every 16 KiB moved so far: a
    // client that trickles bytes just often enough is still cut.
    int waitBudget(size_t moved, int graceMs) const {
        // moved/16 is roughly a millisecond per 16 bytes, so 16 KiB adds 1024 ms. With graceMs
        // 10000 and 160 KiB moved, the allowance is 20240 ms from start_. Each single wait is
        // still capped at graceMs.
        int64_t allowed = graceMs + static_cast<int64_t>(moved / 16);
        int64_t left = start_ + allowed - monoMs();
        return static_cast<int>(std::clamp<int64_t>(left, 0, graceMs));
    }

    HttpFront::Limits limits_;
    int fd_;
    std::string& in_;
    size_t& pos_;
    const std::string& addr_;
    int port_;
    const std::string& localAddr_;
    int localPort_;
    int64_t start_;
    size_t read_ = 0;
    size_t written_ = 0;
};

}  // namespace

HttpFront::HttpFront(Limits limits) : limits_(limits) {
    // If the pipe cannot be made, both ends become -1 and serve() refuses to start.
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0)
        wakeFds_[0] = wakeFds_[1] = -1;
    // What the "Keep-Alive" answer header tells clients.
    set_keep_alive_timeout(limits_.idleMs / 1000);
    set_keep_alive_max_count(static_cast<size_t>(limits_.requestsPerConnection));
}

HttpFront::~HttpFront() {
    stopServing();
    for (auto& t : workers_) {
        if (t.joinable())
            t.join();
    }
    if (listenFd_ >= 0)
        ::close(listenFd_);
    for (int fd : wakeFds_) {
        if (fd >= 0)
            ::close(fd);
    }
}

int HttpFront::bindTo(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV is set because the port is passed as digits.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0)
        return -1;
    int bound = -1;
    // Addresses are tried in order until one binds and listens. bound then holds the port read
    // back from the socket, which shows the chosen one when port 0 was asked for. It stays -1 when
    // none works.
    for (addrinfo* ai = found; ai && bound < 0; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, 1024) == 0) {
            sockaddr_storage sa{};
            socklen_t len = sizeof sa;
            getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
            addressText(sa, bound);
            // The listener is non-blocking so accept() can drain it until EAGAIN.
            setNonBlocking(fd);
            listenFd_ = fd;
            // The library sends answers from a content provider only while it sees a
            // listening socket.
            svr_sock_ = fd;
        } else {
            ::close(fd);
        }
    }
    freeaddrinfo(found);
    return bound;
}

bool HttpFront::serve() {
    if (listenFd_ < 0 || wakeFds_[0] < 0)
        return false;
    // Workers start before loop() so the first complete request finds a taker. loop() runs on the
    // calling thread until stopServing().
    for (int i = 0; i < limits_.workers; ++i)
        workers_.emplace_back([this] { work(); });
    loop();
    {
        std::lock_guard lock(mu_);
        // Notifying under mu_ wakes every worker, so each sees stopping_ and leaves once the queue
        // is empty.
        ready_.notify_all();
    }
    for (auto& t : workers_)
        t.join();
    workers_.clear();
    std::lock_guard lock(mu_);
    // Connections left queued or returned at shutdown are closed here.
    for (auto& c : returned_)
        closeConn(std::move(c));
    returned_.clear();
    for (auto& c : requests_)
        closeConn(std::move(c));
    requests_.clear();
    return true;
}

void HttpFront::stopServing() {
    // exchange makes only the first call write to the pipe.
    if (!stopping_.exchange(true))
        wake();
}

void HttpFront::wake() {
    if (wakeFds_[1] >= 0) {
        char b = 1;
        // The pipe is non-blocking, so a full pipe drops the byte instead of blocking; the loop
        // only needs to be woken, not count bytes.
        [[maybe_unused]] ssize_t n = ::write(wakeFds_[1], &b, 1);
    }
}

void HttpFront::closeConn(std::unique_ptr<Conn> conn) {
    ::close(conn->fd);
    open_--;
    // mu_ is held by the caller when it is a request thread's; the loop takes it here.
    auto it = perAddress_.find(conn->addr);
    // The per-address entry is removed when its count reaches zero, so the map holds only
    // addresses with open connections.
    if (it != perAddress_.end() && --it->second <= 0)
        perAddress_.erase(it);
}

void HttpFront::accept(int64_t now, std::vector<std::unique_ptr<Conn>>& accepted) {
    for (;;) {
        sockaddr_storage sa{};
        socklen_t len = sizeof sa;
        // Accepting continues until the backlog is empty or a call fails.
        int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: leave the waiting connections in the backlog a moment
            // rather than spin on them.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                acceptPausedUntil_ = now + 100;
            return;
        }
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->addr = addressText(sa, c->port);
        c->since = now;
        sockaddr_storage local{};
        socklen_t llen = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &llen);
        c->localAddr = addressText(local, c->localPort);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mu_);
        int& count = perAddress_[c->addr];
        // Over either limit, the connection is closed at once with no answer.
        if (count >= limits_.perAddress || open_.load() >= size_t(limits_.maxConnections)) {
            // operator[] has just created a zero entry; it is removed so rejected addresses leave
            // nothing behind.
            if (count == 0)
                perAddress_.erase(c->addr);
            ::close(fd);
            continue;
        }
        ++count;
        ++open_;
        accepted.push_back(std::move(c));
    }
}

void HttpFront::loop() {
    std::vector<std::unique_ptr<Conn>> watched;
    std::vector<pollfd> fds;
    while (!stopping_) {
        int64_t now = monoMs();
        {
            std::lock_guard lock(mu_);
            for (auto& c : returned_) {
                // Idle time of a returned connection counts from its return, not from its last
                // request.
                c->since = now;
                c->compact();
                // A pipelined request may already be here whole.
                if (c->buffered() > 0 && c->wholeHeader()) {
                    requests_.push_back(std::move(c));
                    ready_.notify_one();
                } else {
                    watched.push_back(std::move(c));
                }
            }
            returned_.clear();
        }
        fds.clear();
        // The poll array layout is 0 for the wake pipe, 1 for the listener, and i+2 for
        // watched[i].
        fds.push_back({wakeFds_[0], POLLIN, 0});
        bool paused = now < acceptPausedUntil_;
        // While accepting is paused, the listener is still in the array with no events, keeping
        // the indexes fixed.
        fds.push_back({listenFd_, static_cast<short>(paused ? 0 : POLLIN), 0});
        int timeout = paused ? static_cast<int>(acceptPausedUntil_ - now) : 1000;
        for (const auto& c : watched) {
            fds.push_back({c->fd, POLLIN, 0});
            int64_t limit = c->buffered() > 0 ? limits_.headerMs : limits_.idleMs;
            // The time-out shrinks to the nearest connection deadline. For example, one idle for
            // 59 s with a 60 s limit gives about 1000 ms.
            timeout = static_cast<int>(std::clamp<int64_t>(c->since + limit - now, 0, timeout));
        }
        int r = ::poll(fds.data(), fds.size(), timeout);
        if (r < 0 && errno != EINTR)
            break;
        now = monoMs();
        if (fds[0].revents & POLLIN) {
            char buf[64];
            // The pipe is drained so a later poll does not return at once for old wake-ups.
            while (::read(wakeFds_[0], buf, sizeof buf) > 0) {
            }
        }
        // New connections are watched from the next poll on.
        std::vector<std::unique_ptr<Conn>> keep;
        keep.reserve(watched.size());
        if (fds[1].revents & POLLIN)
            accept(now, keep);
        for (size_t i = 0; i < watched.size(); ++i) {
            auto& c = watched[i];
            bool drop = false;
            if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[16384];
                ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
                if (n > 0) {
                    if (c->buffered() == 0)
                        c->since = now;
                    c->in.append(buf, static_cast<size_t>(n));
                    if (c->wholeHeader()) {
                        std::lock_guard lock(mu_);
                        requests_.push_back(std::move(c));
                        ready_.notify_one();
                        continue;
                    }
                    // A header that grows past headerMax without ending drops the connection.
                    drop = c->buffered() > limits_.headerMax;
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    drop = true;
                }
            }
            int64_t limit = c->buffered() > 0 ? limits_.headerMs : limits_.idleMs;
            // Half-received headers get headerMs, and empty connections get idleMs, both counted
            // from since.
            if (drop || now - c->since >= limit) {
                std::lock_guard lock(mu_);
                closeConn(std::move(c));
                continue;
            }
            keep.push_back(std::move(c));
        }
        watched.swap(keep);
    }
    std::lock_guard lock(mu_);
    for (auto& c : watched)
        closeConn(std::move(c));
    // Clearing svr_sock_ tells the library the server no longer listens.
    svr_sock_ = INVALID_SOCKET;
    ::close(listenFd_);
    listenFd_ = -1;
}

void HttpFront::work() {
    for (;;) {
        std::unique_ptr<Conn> c;
        {
            std::unique_lock lock(mu_);
            ready_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
            // Queued requests are still served during shutdown; a worker returns only once the
            // queue is empty.
            if (requests_.empty())
                return;
            c = std::move(requests_.front());
            requests_.pop_front();
        }
        handle(std::move(c));
    }
}

void HttpFront::handle(std::unique_ptr<Conn> c) {
    bool keep = true;
    // Requests already buffered whole are served here one after the other.
    while (keep) {
        closeAfter = false;
        // The last request is announced to the library so it answers with Connection: close. For
        // example, with requestsPerConnection 100 and 99 served, this one is last.
        bool last = stopping_ || c->served + 1 >= limits_.requestsPerConnection;
        bool closed = false;
        // Each request gets a new ConnStream, so its wait budget starts from this request.
        ConnStream strm(limits_, c->fd, c->in, c->pos, c->addr, c->port, c->localAddr,
                        c->localPort);
        bool ok = process_request(strm, last, closed, nullptr);
        c->served++;
        keep = ok && !closed && !last && !closeAfter;
        closeAfter = false;
        if (!keep)
            break;
        c->compact();
        // The thread keeps the connection only while another whole header is already buffered;
        // otherwise the loop waits for more bytes.
        if (c->buffered() == 0 || !c->wholeHeader())
            break;
    }
    std::lock_guard lock(mu_);
    if (keep) {
        returned_.push_back(std::move(c));
        // The loop is woken so it adds the returned connection to its poll set without waiting out
        // its time-out.
        wake();
    } else {
        closeConn(std::move(c));
    }
}

}  // namespace tovio::server
