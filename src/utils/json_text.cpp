/*
 * Turns any JSON value into display text by switching on its type, writing whole numbers without a
 * fraction, other numbers in their shortest form and containers as compact JSON.
 */
#include "utils/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <limits>

namespace tovio {

QString jsonText(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double: {
            // The lowest qint64 marks "not whole": toInteger returns it for 2.5, which then falls
            // through to the shortest round-trip form, while 42.0 gives an integer and prints as
            // "42".
            constexpr qint64 notWhole = std::numeric_limits<qint64>::min();
            const qint64 whole = value.toInteger(notWhole);
            if (whole != notWhole) {
                return QString::number(whole);
            }
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        }
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(
                QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        default:
            return {};
    }
}

}  // namespace tovio
