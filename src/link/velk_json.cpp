/*
 * Bridges the simdjson DOM parser to Qt's JSON types. velkParse copies the input into a per-thread
 * padded buffer and parses it there. velkQtValue converts an element tree recursively, and
 * velkJsonText turns one element into display text.
 */
#include "link/velk_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <vector>

#include "utils/json_text.h"

namespace tovio {

bool velkParse(simdjson::dom::parser& parser, const QByteArray& text,
               simdjson::dom::element* root) {
    // This per-thread buffer only grows, so later reads reuse it. Passing false tells the parser
    // the input is already padded, so it makes no copy of its own.
    static thread_local std::vector<char> padded;
    const size_t size = static_cast<size_t>(text.size());
    if (padded.size() < size + simdjson::SIMDJSON_PADDING) {
        padded.resize(size + simdjson::SIMDJSON_PADDING);
    }
    std::copy_n(text.constData(), size, padded.data());
    return parser.parse(padded.data(), size, false).get(*root) == simdjson::SUCCESS;
}

QString velkUtf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QJsonValue velkQtValue(simdjson::dom::element e) {
    using T = simdjson::dom::element_type;
    switch (e.type()) {
        case T::STRING:
            return velkUtf8(e.get_string().value_unsafe());
        case T::INT64:
            return static_cast<qint64>(e.get_int64().value_unsafe());
        // Values above the int64 range become doubles and lose precision, e.g.
        // 18446744073709551615 reads as 1.8446744073709552e19.
        case T::UINT64:
            return static_cast<double>(e.get_uint64().value_unsafe());
        case T::DOUBLE:
            return e.get_double().value_unsafe();
        case T::BOOL:
            return e.get_bool().value_unsafe();
        case T::NULL_VALUE:
            return QJsonValue::Null;
        case T::ARRAY: {
            QJsonArray out;
            const simdjson::dom::array list = e.get_array().value_unsafe();
            for (simdjson::dom::element v : list) {
                out.append(velkQtValue(v));
            }
            return out;
        }
        case T::OBJECT: {
            QJsonObject out;
            const simdjson::dom::object members = e.get_object().value_unsafe();
            for (auto field : members) {
                // When a key repeats, the last value wins, because insert replaces.
                out.insert(velkUtf8(field.key), velkQtValue(field.value));
            }
            return out;
        }
    }
    return QJsonValue::Null;
}

QString velkJsonText(simdjson::dom::element e) {
    using T = simdjson::dom::element_type;
    switch (e.type()) {
        case T::STRING:
            return velkUtf8(e.get_string().value_unsafe());
        case T::NULL_VALUE:
            return {};
        // Int64 is formatted directly, e.g. 42 gives "42"; other kinds go through jsonText of the
        // converted value.
        case T::INT64:
            return QString::number(e.get_int64().value_unsafe());
        default:
            return jsonText(velkQtValue(e));
    }
}

}  // namespace tovio
