/*
 * Helpers for reading one request: route captures, a JSON body parsed once and cached, and query
 * and body fields checked for type, size and count. It also holds a shiftable clock, ISO time
 * formatting and a UTF-8 check. A failed check in the Call and field helpers goes through fail
 * with a 400 or 404 message that names the key.
 */
#include "request.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <ctime>

namespace tovio::server {

// The capture must be a positive decimal integer that fills the whole group. "0", "-3" and "12a"
// all give 404, as does a group index past the matches.
int64_t Call::id(size_t n) const {
    if (n >= req.matches.size())
        fail(404, "Not found.");
    std::string s = req.matches[n].str();
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v <= 0)
        fail(404, "Not found.");
    return v;
}

std::string Call::capture(size_t n) const {
    if (n >= req.matches.size())
        fail(404, "Not found.");
    return req.matches[n].str();
}

void Call::parseBody() {
    // The outcome is cached: body_ holds the parsed object, and bodyBad_ stays set once the body
    // is refused, so the text is parsed at most once.
    if (body_ || bodyBad_)
        return;
    // An empty body counts as an empty object, so optional fields read as absent.
    if (req.body.empty()) {
        body_ = json::object();
        return;
    }
    // Nesting is measured on the raw text first, so input nested too deeply never reaches the
    // parser.
    if (!jsonDepthWithin(req.body, kJsonDepthMax)) {
        bodyBad_ = true;
        return;
    }
    json parsed = json::parse(req.body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        bodyBad_ = true;
        return;
    }
    body_ = std::move(parsed);
}

const json& Call::body() {
    parseBody();
    if (bodyBad_)
        fail(400, "The request body must be a JSON object.");
    return *body_;
}

// Counts open brackets outside strings, and a backslash inside a string skips the next character
// so an escaped quote does not end the string. With maxDepth 1, "[[1]]" fails at the second '[',
// while "[\"[[\"]" passes.
bool jsonDepthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// A missing or empty parameter yields the fallback. Anything else must be a non-negative integer,
// so "-1" or "5x" gives 400.
int64_t Call::queryInt(const char* key, int64_t fallback) const {
    if (!req.has_param(key))
        return fallback;
    std::string s = req.get_param_value(key);
    if (s.empty())
        return fallback;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < 0) {
        fail(400, std::string("\"") + key + "\" must be a whole number.");
    }
    return v;
}

// A JSON null counts the same as an absent key. maxLen is compared with the string's size in
// bytes.
std::optional<std::string> optText(const json& body, const char* key, size_t maxLen) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        fail(400, std::string("\"") + key + "\" must be a text.");
    const auto& s = it->get_ref<const std::string&>();
    if (s.size() > maxLen)
        fail(400, std::string("\"") + key + "\" is too long.");
    return s;
}

std::string needText(const json& body, const char* key, size_t maxLen) {
    auto v = optText(body, key, maxLen);
    if (!v)
        fail(400, std::string("\"") + key + "\" is missing.");
    return *v;
}

std::optional<bool> optFlag(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        fail(400, std::string("\"") + key + "\" must be true or false.");
    return it->get<bool>();
}

std::optional<int64_t> optInt(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    // Signed integers pass as they are. Unsigned ones above INT64_MAX give 400, and floats,
    // strings and other types give 400 as not a whole number.
    if (it->is_number_integer())
        return it->get<int64_t>();
    if (it->is_number_unsigned()) {
        auto u = it->get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX))
            fail(400, std::string("\"") + key + "\" is too large.");
        return static_cast<int64_t>(u);
    }
    fail(400, std::string("\"") + key + "\" must be a whole number.");
}

int64_t needInt(const json& body, const char* key) {
    auto v = optInt(body, key);
    if (!v)
        fail(400, std::string("\"") + key + "\" is missing.");
    return *v;
}

std::vector<std::string> needTextList(const json& body, const char* key, size_t maxItems,
                                      size_t maxLen) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_array()) {
        fail(400, std::string("\"") + key + "\" must be a list of texts.");
    }
    if (it->size() > maxItems)
        fail(400, std::string("\"") + key + "\" has too many entries.");
    std::vector<std::string> out;
    for (const auto& v : *it) {
        // The whole list is refused if any one entry is not a string or is longer than maxLen.
        if (!v.is_string() || v.get_ref<const std::string&>().size() > maxLen) {
            fail(400, std::string("\"") + key + "\" must be a list of texts.");
        }
        out.push_back(v.get<std::string>());
    }
    return out;
}

std::vector<int64_t> needIntList(const json& body, const char* key, size_t maxItems) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_array()) {
        fail(400, std::string("\"") + key + "\" must be a list of numbers.");
    }
    if (it->size() > maxItems)
        fail(400, std::string("\"") + key + "\" has too many entries.");
    std::vector<int64_t> out;
    for (const auto& v : *it) {
        if (!v.is_number_integer()) {
            fail(400, std::string("\"") + key + "\" must be a list of numbers.");
        }
        out.push_back(v.get<int64_t>());
    }
    return out;
}

// Returns the content of the multipart part named `key`, or nothing when there is no such part.
std::optional<std::string> formField(const httplib::Request& req, const char* key) {
    auto it = req.files.find(key);
    if (it == req.files.end())
        return std::nullopt;
    return it->second.content;
}

namespace {
// Offset that nowMs adds to the system clock; shiftClock adds to it. Relaxed ordering suffices
// because only this one value is read.
std::atomic<int64_t> clockShiftMs{0};
}  // namespace

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() +
           clockShiftMs.load(std::memory_order_relaxed);
}

void shiftClock(int64_t ms) {
    clockShiftMs.fetch_add(ms, std::memory_order_relaxed);
}

// Times at or before zero give JSON null. Otherwise the milliseconds are dropped, so 1999 and 1000
// give the same text.
json isoTime(int64_t ms) {
    if (ms <= 0)
        return nullptr;
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(buf);
}

bool validUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n;
        // Lead bytes 110xxxxx, 1110xxxx and 11110xxx take one, two or three continuation bytes of
        // the form 10xxxxxx. Any other lead byte, such as a stray 0x80, fails.
        if (c < 0x80) {
            n = 0;
        } else if ((c >> 5) == 6) {
            n = 1;
        } else if ((c >> 4) == 14) {
            n = 2;
        } else if ((c >> 3) == 30) {
            n = 3;
        } else {
            return false;
        }
        // A sequence cut off by the end of the string fails. A lone 0xC3 has n = 1, and i + 1 = 1
        // >= size 1.
        if (n > 0 && i + n >= s.size())
            return false;
        for (size_t k = 1; k <= n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        }
        i += n + 1;
    }
    return true;
}

}  // namespace tovio::server
