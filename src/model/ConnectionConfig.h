#pragma once

#include "model/ConnectionEnums.h"
#include "model/SSHConfig.h"
#include "model/SupabaseConfig.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace marlox {

// One saved connection: everything the program keeps about it except its secrets,
// which live in the keyring under `id`. Two records with the same id and any other
// difference are unequal; that is how an edit is noticed.
// The engine's usual server port; 0 for SQLite, which has none.
qint64 defaultPort(DatabaseKind kind);

struct ConnectionConfig {
    QUuid id;
    QString name; // may be empty, see displayName()
    QString folder;
    bool favorite = false;
    EnvironmentColor color = EnvironmentColor::none;
    DatabaseKind kind = DatabaseKind::postgres;
    QString host; // MongoDB: also a comma-separated host list, or the SRV name
    qint64 port = 0;
    QString database;
    QString user;
    SSLMode sslMode = SSLMode::prefer;
    QString sslRootCert; // CA certificate file; empty means none
    QString filePath;    // SQLite only
    bool readOnly = false;
    QMap<QString, QString> extra; // further options; "srv" = "true" selects MongoDB SRV lookup
    std::optional<SSHConfig> ssh;
    std::optional<SupabaseConfig> supabase;

    // A PostgreSQL record for "localhost", as reading an empty stored object gives.
    ConnectionConfig() : ConnectionConfig(QString(), DatabaseKind::postgres) {}
    // A new record with a fresh id and the engine's defaults (host and port).
    ConnectionConfig(const QString &name, DatabaseKind kind);

    // The name, or for a nameless record the file name (SQLite) or user@host/database.
    QString displayName() const;
    // The first reason the record cannot be saved; nothing when it can.
    std::optional<QString> validationMessage() const;
    // Whether both records reach one database: the same SQLite file, or the same engine,
    // server address, database and tunnel host. Another record of it sees what this
    // one changes there.
    bool sameDatabase(const ConnectionConfig &other) const;

    // The stored form: every field by name; "ssh" and "supabase" only when present.
    QJsonObject toJson() const;
    // Lenient about missing and null members, which take defaults, but a member of the
    // wrong type, an unknown enumeration text, a malformed id or an incomplete nested
    // object makes the whole record unreadable.
    static std::optional<ConnectionConfig> fromJson(const QJsonObject &object);

    friend bool operator==(const ConnectionConfig &, const ConnectionConfig &) = default;
};
size_t qHash(const ConnectionConfig &config, size_t seed = 0);

} // namespace marlox
