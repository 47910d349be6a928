/*
 * Runs an HTTP server on the loopback address with cpp-httplib on its own thread, replying to each
 * method and path with the answer a test scripted, or a 404 JSON error. The handler records every
 * request with its path, query, headers and body or multipart parts. Tests read those records from
 * their own thread, so records and answers are shared under one mutex. An answer marked hold
 * blocks the server thread on a condition variable until release(), which the destructor also
 * calls. unreachableOrigin gives an origin whose connections are refused.
 */
#include "support/scripted_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QTcpServer>
#include <QUrlQuery>
#include <algorithm>
#include <cctype>
#include <chrono>

namespace tovio::test {

namespace {

// Compares case-insensitively; the four-iterator std::equal gives false for different lengths, and
// the unsigned char cast keeps tolower defined for bytes above 127.
bool sameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// Header names match regardless of case, as in HTTP; the first match wins.
std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

int RecordedRequest::headerCount(const std::string& name) const {
    return static_cast<int>(std::count_if(headers.begin(), headers.end(), [&](const auto& header) {
        return sameName(header.first, name);
    }));
}

// Fully decoded pairs in their original order, duplicates kept.
std::vector<std::pair<QString, QString>> RecordedRequest::queryItems() const {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& [key, value] :
         QUrlQuery(QString::fromStdString(query)).queryItems(QUrl::FullyDecoded)) {
        out.emplace_back(key, value);
    }
    return out;
}

ScriptedServer::ScriptedServer() : server_(std::make_unique<httplib::Server>()) {
    auto handle = [this](const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader* reader) {
        RecordedRequest record;
        record.method = request.method;
        // Splits the target at the first '?', so "/a?b=1" gives path "/a" and query "b=1"; answers
        // are looked up by path alone.
        const auto mark = request.target.find('?');
        record.path = request.target.substr(0, mark);
        if (mark != std::string::npos) {
            record.query = request.target.substr(mark + 1);
        }
        for (const auto& header : request.headers) {
            record.headers.push_back(header);
        }
        // Only POST routes pass a reader; GET requests get null and record no body.
        if (reader != nullptr) {
            if (request.is_multipart_form_data()) {
                (*reader)(
                    [&record](const httplib::MultipartFormData& part) {
                        // Each part's header starts a new entry, and the content callback below
                        // appends to the last one.
                        record.parts.push_back({part.name, part.filename, part.content_type, {}});
                        return true;
                    },
                    [&record](const char* data, size_t length) {
                        record.parts.back().content.append(data, length);
                        return true;
                    });
            } else {
                (*reader)([&record](const char* data, size_t length) {
                    record.body.append(data, length);
                    return true;
                });
            }
        }
        ScriptedAnswer answer{404, "application/json", R"({"error":"not scripted"})"};
        {
            // Waiting on the condition variable gives up the mutex, so tests can still read
            // requests and call release while an answer is held.
            std::unique_lock lock(mutex_);
            if (auto it = answers_.find({record.method, record.path}); it != answers_.end()) {
                answer = it->second;
            }
            requests_.push_back(std::move(record));
            if (answer.hold) {
                // Only release sets open_, and only to true, so after one release every held
                // answer passes at once.
                released_.wait(lock, [this] { return open_; });
            }
        }
        response.status = answer.status;
        // No idle keep-alive connections: stopping the server never waits for one.
        response.set_header("Connection", "close");
        for (const auto& [name, value] : answer.headers) {
            response.set_header(name, value);
        }
        if (answer.drop) {
            // Promises 1000 bytes more than it writes and then returns false, so the client sees
            // the connection break mid-body.
            response.set_content_provider(
                answer.body.size() + 1000, answer.contentType,
                [body = answer.body](size_t, size_t, httplib::DataSink& sink) {
                    sink.write(body.data(), body.size());
                    return false;  // breaks the connection before the promised length
                });
        } else if (!answer.body.empty() || answer.status != 204) {
            response.set_content(answer.body, answer.contentType);
        }
    };
    server_->Get(".*", [handle](const httplib::Request& request, httplib::Response& response) {
        handle(request, response, nullptr);
    });
    server_->Post(".*", [handle](const httplib::Request& request, httplib::Response& response,
                                 const httplib::ContentReader& reader) {
        handle(request, response, &reader);
    });
    // Binding before the thread starts means origin() is known as soon as the constructor returns;
    // a failed bind skips the wait below.
    port_ = server_->bind_to_any_port("127.0.0.1");
    EXPECT_GT(port_, 0);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a server that is already running.
    while (port_ > 0 && !server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ScriptedServer::~ScriptedServer() {
    // Releasing first lets a handler blocked on a held answer finish, so stop and join do not
    // hang.
    release();
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

QString ScriptedServer::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void ScriptedServer::script(const std::string& method, const std::string& path,
                            ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_[{method, path}] = std::move(answer);
}

void ScriptedServer::json(const std::string& method, const std::string& path,
                          const std::string& body, int status) {
    script(method, path, ScriptedAnswer{status, "application/json", body});
}

std::vector<RecordedRequest> ScriptedServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

RecordedRequest ScriptedServer::last() const {
    std::lock_guard lock(mutex_);
    EXPECT_FALSE(requests_.empty()) << "no request reached the server";
    // With nothing recorded, the failed expectation is reported and an empty record returned
    // rather than reading past the end.
    return requests_.empty() ? RecordedRequest{} : requests_.back();
}

void ScriptedServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void ScriptedServer::release() {
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    released_.notify_all();
}

QString unreachableOrigin() {
    // A port that was free a moment ago: connecting to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    // Closing the probe leaves the port unused, so connections to it are refused.
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

}  // namespace tovio::test
