#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace marlox {

// Converters from one JSON value to a field type; nothing means the value has the
// wrong type (or, for enumerations and ids, a text that names nothing).
std::optional<QString> jsonText(const QJsonValue &value);
std::optional<bool> jsonBool(const QJsonValue &value);
std::optional<qint64> jsonInteger(const QJsonValue &value); // a number without fraction that fits
std::optional<QJsonObject> jsonObject(const QJsonValue &value);
std::optional<QMap<QString, QString>> jsonTextMap(const QJsonValue &value); // every member a text
std::optional<QUuid> jsonUuid(const QJsonValue &value);

// Every member of an object, in its own order, walked by its iterators: Qt 6.4's lookup
// by key misses some keys that keys() gives (NULs and other control characters beside
// letters past ASCII), so a walk by keys() and value() would see such a member as absent.
QList<std::pair<QString, QJsonValue>> jsonMembers(const QJsonObject &object);

// An enumeration stored as its raw text, read with the enumeration's from-text function.
template <typename FromText>
auto jsonRawText(FromText fromText)
{
    return [fromText](const QJsonValue &value) -> decltype(fromText(QStringView())) {
        if (!value.isString())
            return std::nullopt;
        return fromText(value.toString());
    };
}

// Reads the members of one JSON object the way a strict decoder does, so that a record
// is either read whole or refused whole. A missing or null member is "absent": optional()
// then gives nothing and required() marks the object unreadable. A present member that
// the converter refuses always marks the object unreadable.
class JsonFields {
public:
    explicit JsonFields(QJsonObject object) : m_object(std::move(object)) {}

    template <typename Convert>
    auto optional(QLatin1StringView key, Convert convert) -> decltype(convert(QJsonValue()))
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        auto converted = convert(value);
        if (!converted)
            m_ok = false;
        return converted;
    }

    // The value, or a default-constructed one when the object is unreadable.
    template <typename Convert>
    auto required(QLatin1StringView key, Convert convert)
    {
        auto converted = optional(key, convert);
        if (!converted)
            m_ok = false;
        return converted ? std::move(*converted) : typename decltype(converted)::value_type();
    }

    bool ok() const { return m_ok; }

private:
    QJsonObject m_object;
    bool m_ok = true;
};

} // namespace marlox
