#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace tovio::test {

// What the server answers to one method and path.
struct ScriptedAnswer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    // Sends the status line and headers, then closes the connection in the middle of the body.
    bool drop = false;
    std::vector<std::pair<std::string, std::string>> headers;  // extra answer headers
    // Keeps the request waiting (already recorded) until `release()` or the server stops.
    bool hold = false;
};

// One part of a multipart request, in the order sent.
struct RecordedPart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string path;   // as sent, still percent-encoded
    std::string query;  // as sent, without "?"; empty when there was none
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // raw body of a request that is not multipart
    std::vector<RecordedPart> parts;

    std::optional<std::string> header(const std::string& name) const;
    int headerCount(const std::string& name) const;
    // The decoded query parameters in the order sent.
    std::vector<std::pair<QString, QString>> queryItems() const;
};

// A local HTTP server on 127.0.0.1 (a free port) running on its own thread. Each test scripts
// the answers per method and path and reads back what the client sent. Unscripted requests are
// answered 404.
class ScriptedServer {
  public:
    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // "http://127.0.0.1:<port>"
    QString origin() const;

    // Answers every later `method` request for the encoded `path` (query not included).
    void script(const std::string& method, const std::string& path, ScriptedAnswer answer);
    void json(const std::string& method, const std::string& path, const std::string& body,
              int status = 200);

    std::vector<RecordedRequest> requests() const;
    // The last request; fails the test when there was none.
    RecordedRequest last() const;
    void clearRequests();
    // Lets every held request, and every later one, be answered.
    void release();

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, ScriptedAnswer> answers_;
    std::vector<RecordedRequest> requests_;
    std::condition_variable released_;
    bool open_ = false;  // held answers go out
};

// An origin on which nothing listens.
QString unreachableOrigin();

}  // namespace tovio::test
