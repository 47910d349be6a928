/*
 * Keeps JSON members as a list of key-value pairs so that insertion order survives. Lookup and
 * replacement scan that list linearly, and serialising writes each key and value through Qt's own
 * compact encoder.
 */
#include "utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tovio {

OrderedJson& OrderedJson::add(const QString& key, const QJsonValue& value) {
    // The linear scan replaces a repeated key at its first position instead of moving it to the
    // end.
    for (auto& member : members_) {
        if (member.first == key) {
            member.second = value;
            return *this;
        }
    }
    members_.append({key, value});
    return *this;
}

QJsonValue OrderedJson::value(const QString& key) const {
    for (const auto& member : members_) {
        if (member.first == key) {
            return member.second;
        }
    }
    return QJsonValue(QJsonValue::Undefined);
}

namespace {

// One JSON value in Qt's own compact form (escaping, number forms).
QByteArray compact(const QJsonValue& value) {
    // Wrapping the value in a one-element array lets QJsonDocument encode plain strings and
    // numbers, since a document holds only an array or an object.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);  // drop the surrounding [ ]
}

}  // namespace

QByteArray OrderedJson::toJson() const {
    QByteArray out = "{";
    for (qsizetype i = 0; i < members_.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += compact(members_[i].first);
        out += ':';
        out += compact(members_[i].second);
    }
    out += '}';
    return out;
}

QJsonObject OrderedJson::toObject() const {
    QJsonObject object;
    for (const auto& [key, value] : members_) {
        object.insert(key, value);
    }
    return object;
}

OrderedJson OrderedJson::fromObject(const QJsonObject& object) {
    OrderedJson out;
    // QJsonObject iterates its keys in sorted order, so the members come out sorted by key.
    for (auto it = object.begin(); it != object.end(); ++it) {
        out.members_.append({it.key(), it.value()});
    }
    return out;
}

}  // namespace tovio
