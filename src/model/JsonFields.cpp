/*
 * Turns one JSON value at a time into a C++ type, by checking the value's type first and giving
 * nothing on a mismatch. The check matters because Qt's own conversions fall back to defaults,
 * which would make a number read as text look like an empty string.
 */
#include "model/JsonFields.h"

#include "model/UuidText.h"

#include <limits>

namespace marlox {

std::optional<QString> jsonText(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> jsonBool(const QJsonValue &value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<qint64> jsonInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // The parser keeps integers exactly when they fit; any other number arrives as a
    // double and counts only when it is whole and within range.
    const qint64 sentinel = std::numeric_limits<qint64>::min();
    // The sentinel doubles as "not an integer": 1.5 comes back as the sentinel and fails the
    // comparison below. The lowest qint64 equals the sentinel itself, so it is told apart by its
    // double value, which is exact because it is a power of two.
    const qint64 whole = value.toInteger(sentinel);
    if (whole != sentinel)
        return whole;
    const double number = value.toDouble();
    if (number == double(sentinel))
        return sentinel;
    return std::nullopt;
}

std::optional<QJsonObject> jsonObject(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<QMap<QString, QString>> jsonTextMap(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, QString> map;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One member that is not a string, null included, refuses the whole map, so callers never
        // get a partial one.
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

std::optional<QUuid> jsonUuid(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return uuidFromText(value.toString());
}

QList<std::pair<QString, QJsonValue>> jsonMembers(const QJsonObject &object)
{
    QList<std::pair<QString, QJsonValue>> members;
    members.reserve(object.size());
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        members.append({it.key(), it.value()});
    return members;
}

} // namespace marlox
