#include "crypto/sealed_payload.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cstdint>
#include <cstring>

#include "utils/json_text.h"
#include "utils/ordered_json.h"

namespace tovio::sealed_payload {

namespace {

// The first byte from `at` on that is not printable ASCII other than '"' and '\\', or a
// position shortly before it: eight bytes are looked at in one step.
const unsigned char* skipPlainAscii(const unsigned char* at, const unsigned char* stop) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    // Any byte of v that is zero, or below n (n <= 128), sets its top bit in these.
    auto zeroIn = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    auto below = [](std::uint64_t v, std::uint64_t n) { return (v - kOnes * n) & ~v & kHighs; };
    for (; stop - at >= 8; at += 8) {
        std::uint64_t v = 0;
        std::memcpy(&v, at, sizeof v);
        if ((zeroIn(v ^ (kOnes * '"')) | zeroIn(v ^ (kOnes * '\\')) | below(v, 0x20) |
             (v & kHighs)) != 0) {
            break;
        }
    }
    return at;
}

// Reads `"<member>":"<plain string>"` at `at`: a string without escapes or control characters,
// in valid UTF-8. False (and `at` unchanged) for anything else.
bool readMember(QByteArrayView payload, qsizetype& at, char member, QString& out) {
    const char head[] = {'"', member, '"', ':', '"'};
    if (payload.size() - at < qsizetype(sizeof head) ||
        std::memcmp(payload.data() + at, head, sizeof head) != 0) {
        return false;
    }
    const auto* const begin = reinterpret_cast<const unsigned char*>(payload.data());
    const auto* const start = begin + at + sizeof head;
    const auto* const stop = begin + payload.size();
    const auto* end = skipPlainAscii(start, stop);
    unsigned high = 0;  // any byte past ASCII
    for (; end != stop && *end != '"'; ++end) {
        if (*end == '\\' || *end < 0x20) {
            return false;
        }
        high |= *end;
    }
    if (end == stop) {
        return false;
    }
    const QByteArrayView value(start, end - start);
    if (high < 0x80) {
        out = QString::fromLatin1(value);  // plain ASCII: nothing to check or combine
    } else if (value.isValidUtf8()) {
        out = QString::fromUtf8(value);
    } else {
        return false;
    }
    at = end - begin + 1;
    return true;
}

}  // namespace

QByteArray write(const QString& text, const std::optional<QString>& name) {
    OrderedJson payload{{QStringLiteral("t"), text}};
    if (name) {
        payload.add(QStringLiteral("n"), *name);
    }
    return payload.toJson();
}

std::optional<OpenedText> readGeneral(QByteArrayView payload) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    return OpenedText{jsonText(object.value(QLatin1String("t"))),
                      jsonText(object.value(QLatin1String("n")))};
}

std::optional<OpenedText> read(QByteArrayView payload) {
    // Direct path: exactly {"t":"…"} or {"t":"…","n":"…"} with plain strings.
    OpenedText opened;
    qsizetype at = 1;
    if (payload.startsWith('{') && readMember(payload, at, 't', opened.text)) {
        if (at + 1 < payload.size() && payload[at] == ',') {
            ++at;
            if (!readMember(payload, at, 'n', opened.name)) {
                return readGeneral(payload);
            }
        }
        if (at + 1 == payload.size() && payload[at] == '}') {
            return opened;
        }
    }
    return readGeneral(payload);
}

}  // namespace tovio::sealed_payload
