#pragma once

#include <simdjson.h>

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <string_view>

namespace tovio {

// Helpers for the link's documents read with the fast parser (registry, placements).

// Reads `text` with `parser` into `root` (valid until the parser's next read). The text goes
// through a padded buffer kept between reads instead of a new copy each time.
bool velkParse(simdjson::dom::parser& parser, const QByteArray& text, simdjson::dom::element* root);

// UTF-8 bytes as text.
QString velkUtf8(std::string_view bytes);
// An element as the general JSON reader's value.
QJsonValue velkQtValue(simdjson::dom::element e);
// An element as text the way `jsonText` gives it: texts as they are, numbers and flags as
// written, null as empty, lists and objects as compact JSON.
QString velkJsonText(simdjson::dom::element e);

}  // namespace tovio
