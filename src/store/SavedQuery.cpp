/*
 * Turns a saved query into a JSON object and back, and hashes it. Ids travel as text and the time
 * as seconds; fromJson() checks the required keys before it fills a record, so a caller gets a
 * whole query or nothing.
 */
#include "store/SavedQuery.h"

#include "model/HashSupport.h"
#include "model/UuidText.h"
#include "store/StoreEncoding.h"

namespace marlox {

QJsonObject SavedQuery::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), uuidText(id));
    if (connectionID)
        json.insert(QStringLiteral("connectionID"), uuidText(*connectionID));
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("sql"), sql);
    json.insert(QStringLiteral("updatedAt"), store::epochSeconds(updatedAt));
    return json;
}

std::optional<SavedQuery> SavedQuery::fromJson(const QJsonObject &json)
{
    const auto uuidAt = [&](QLatin1StringView key) -> std::optional<QUuid> {
        const QJsonValue value = json.value(key);
        return value.isString() ? uuidFromText(value.toString()) : std::nullopt;
    };
    const QJsonValue name = json.value(QLatin1StringView("name"));
    const QJsonValue sql = json.value(QLatin1StringView("sql"));
    const QJsonValue updatedAt = json.value(QLatin1StringView("updatedAt"));
    const auto id = uuidAt(QLatin1StringView("id"));
    if (!id || !name.isString() || !sql.isString() || !updatedAt.isDouble())
        return std::nullopt;

    SavedQuery query;
    query.id = *id;
    const QJsonValue connection = json.value(QLatin1StringView("connectionID"));
    // An absent or null key means a query for all connections. Anything else must read as an id,
    // or the record is refused: dropping a damaged id would offer one connection's query to all.
    if (!connection.isUndefined() && !connection.isNull()) {
        query.connectionID = uuidAt(QLatin1StringView("connectionID"));
        if (!query.connectionID)
            return std::nullopt;
    }
    query.name = name.toString();
    query.sql = sql.toString();
    query.updatedAt = store::momentFromEpochSeconds(updatedAt.toDouble());
    return query;
}

size_t qHash(const SavedQuery &query, size_t seed)
{
    // Covers the same fields as the defaulted operator==, so equal queries hash alike.
    seed = qHashMulti(seed, query.id);
    seed = qHashOptional(query.connectionID, seed);
    return qHashMulti(seed, query.name, query.sql, query.updatedAt);
}

} // namespace marlox
