#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <initializer_list>
#include <utility>

namespace tovio {

// A JSON object that keeps its members in the order they were added. QJsonObject sorts its
// keys, but request bodies and sealed payloads are written in a fixed member order.
class OrderedJson {
public:
    using Member = std::pair<QString, QJsonValue>;

    OrderedJson() = default;
    OrderedJson(std::initializer_list<Member> members) : members_(members) {}

    // Adds a member (a later one with the same key replaces the earlier one in place).
    OrderedJson& add(const QString& key, const QJsonValue& value);

    const QList<Member>& members() const { return members_; }
    bool isEmpty() const { return members_.isEmpty(); }
    QJsonValue value(const QString& key) const;

    // Compact JSON text (UTF-8) with the members in order.
    QByteArray toJson() const;
    QJsonObject toObject() const;
    static OrderedJson fromObject(const QJsonObject& object);

private:
    QList<Member> members_;
};

}  // namespace tovio
