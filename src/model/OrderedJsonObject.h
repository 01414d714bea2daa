#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <utility>

namespace marlox {

// A JSON object that writes its members in the order they were added, for stored texts
// whose key order is fixed: QJsonObject always writes its keys sorted by name.
class OrderedJsonObject {
public:
    // Any plain JSON value; objects inside it keep QJsonObject's name order.
    OrderedJsonObject &insert(const QString &key, const QJsonValue &value);
    OrderedJsonObject &insert(const QString &key, const OrderedJsonObject &object);
    OrderedJsonObject &insert(const QString &key, const QList<OrderedJsonObject> &array);

    // Compact text, as QJsonDocument writes it, with the members in insertion order.
    QByteArray toCompactJson() const;
    // The same members for readers, for whom the order does not matter.
    QJsonObject toJsonObject() const;

private:
    OrderedJsonObject &insertText(const QString &key, QByteArray compactValue);

    QList<std::pair<QString, QByteArray>> m_members; // key, value's compact text
};

} // namespace marlox
