#pragma once

#include <QJsonValue>
#include <QString>

namespace tovio {

// The text form of any JSON value: texts as they are, numbers and flags as written
// (42 gives "42", true gives "true"), null and missing as the empty text, lists and objects as
// compact JSON.
QString jsonText(const QJsonValue& value);

}  // namespace tovio
