#pragma once

#include <httplib.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovio::server {

using json = nlohmann::json;

// A refusal with an HTTP status and the text the client shows.
class HttpError : public std::runtime_error {
  public:
    HttpError(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

[[noreturn]] inline void fail(int status, const std::string& message) {
    throw HttpError(status, message);
}

// The signed-in caller of one request and its parsed parts.
struct Call {
    Call(const httplib::Request& r, httplib::Response& s) : req(r), res(s) {}

    const httplib::Request& req;
    httplib::Response& res;
    int64_t uid = 0;
    std::string username;
    std::string device;  // X-Chat-Device, empty when not sent

    // The n-th number captured by the route pattern; unknown ids are 404.
    int64_t id(size_t n = 1) const;
    std::string capture(size_t n) const;
    // The JSON object body; an empty body counts as {}.
    const json& body();
    // Parses the body ahead of body() (a multipart body is left to the handler); a body that
    // is no JSON object fails only when body() is called.
    void parseBody();
    // Query parameter as a number (absent: the fallback).
    int64_t queryInt(const char* key, int64_t fallback) const;

  private:
    std::optional<json> body_;
    bool bodyBad_ = false;
};

// Nesting deeper than this is refused before a JSON text is parsed.
constexpr int kJsonDepthMax = 32;
// Whether the arrays and objects of a JSON text nest at most maxDepth deep (strings are
// skipped); says nothing else about the text.
bool jsonDepthWithin(std::string_view text, int maxDepth);

// Typed readers of body members; a wrong type is 400 with a text naming the member.
std::optional<std::string> optText(const json& body, const char* key, size_t maxLen);
std::string needText(const json& body, const char* key, size_t maxLen);
std::optional<bool> optFlag(const json& body, const char* key);
std::optional<int64_t> optInt(const json& body, const char* key);
int64_t needInt(const json& body, const char* key);
// A list of texts (each at most maxLen bytes), or a list of integers.
std::vector<std::string> needTextList(const json& body, const char* key, size_t maxItems,
                                      size_t maxLen);
std::vector<int64_t> needIntList(const json& body, const char* key, size_t maxItems);

// Multipart text field (plain fields arrive among the files).
std::optional<std::string> formField(const httplib::Request& req, const char* key);

int64_t nowMs();
// Moves the server's clock (what nowMs reads) by `ms` from now on; only the test clock option
// of the command line reaches it.
void shiftClock(int64_t ms);
// ISO-8601 in UTC with "Z"; zero gives JSON null.
json isoTime(int64_t ms);
bool validUtf8(const std::string& s);

}  // namespace tovio::server
