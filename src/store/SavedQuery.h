#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace marlox {

// A query the user saved under a name, for one connection or, without a connection id,
// for all of them.
struct SavedQuery {
    QUuid id;
    std::optional<QUuid> connectionID;
    QString name;
    QString sql;
    QDateTime updatedAt;

    // Keys "id", "connectionID" (only when present), "name", "sql" and "updatedAt"
    // (seconds since 1970). Reading needs every key but "connectionID"; a missing or
    // mistyped one gives nothing.
    QJsonObject toJson() const;
    static std::optional<SavedQuery> fromJson(const QJsonObject &json);

    friend bool operator==(const SavedQuery &, const SavedQuery &) = default;
};

size_t qHash(const SavedQuery &query, size_t seed = 0);

} // namespace marlox
