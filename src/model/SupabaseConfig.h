#pragma once

#include "model/ConnectionEnums.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace marlox {

struct ConnectionConfig;

// A hosted PostgreSQL project: its direct database host is "db.<project>" under the
// service's domain; each region has one connection pooler that serves session mode on
// port 5432 and transaction mode on 6543.
struct SupabaseConfig {
    QString projectRef; // the project's identifier in host and user names
    QString region;     // as written in pooler host names
    SupabaseMode mode = SupabaseMode::direct;
    QString poolerHost; // empty: derived from the region

    QString resolvedPoolerHost() const;
    // Points a record at the endpoint these settings select (kind, database, TLS,
    // host, port, user); leaves everything else, the record's own settings included.
    void apply(ConnectionConfig &config) const;

    // The settings behind one of the service's endpoints, or nothing for other hosts.
    static std::optional<SupabaseConfig> detect(const QString &host, const QString &user, qint64 port);
    // A password copied from the service's templates still holds "[YOUR-PASSWORD]".
    static bool isPlaceholderPassword(const std::optional<QString> &password);

    // All four keys, always.
    QJsonObject toJson() const;
    // All four keys are required and must have the right type.
    static std::optional<SupabaseConfig> fromJson(const QJsonObject &object);

    friend bool operator==(const SupabaseConfig &, const SupabaseConfig &) = default;
};
size_t qHash(const SupabaseConfig &supabase, size_t seed = 0);

} // namespace marlox
