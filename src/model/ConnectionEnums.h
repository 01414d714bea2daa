#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace marlox {

// The small closed enumerations a saved connection is built from. Each is stored as its
// raw text, matched exactly (letter case included); the lists give the picker order.

enum class DatabaseKind { postgres, mysql, sqlite, mongo }; // mysql covers MariaDB too
QList<DatabaseKind> allDatabaseKinds();
QString toString(DatabaseKind kind);
std::optional<DatabaseKind> databaseKindFromString(QStringView text);

// The libpq sslmode names.
enum class SSLMode { disable, prefer, require, verifyFull };
QList<SSLMode> allSSLModes();
QString toString(SSLMode mode); // verifyFull is "verify-full"
std::optional<SSLMode> sslModeFromString(QStringView text);

enum class SSHAuth { agent, keyFile, password };
QList<SSHAuth> allSSHAuths();
QString toString(SSHAuth auth);
std::optional<SSHAuth> sshAuthFromString(QStringView text);

// Which endpoint of a hosted PostgreSQL project a record targets.
enum class SupabaseMode { direct, session, transaction };
QList<SupabaseMode> allSupabaseModes();
QString toString(SupabaseMode mode);
std::optional<SupabaseMode> supabaseModeFromString(QStringView text);

// The environment a connection belongs to, shown as a coloured tag.
enum class EnvironmentColor { none, green, blue, teal, yellow, red };
QList<EnvironmentColor> allEnvironmentColors();
QString toString(EnvironmentColor color);
std::optional<EnvironmentColor> environmentColorFromString(QStringView text);
QString environmentName(EnvironmentColor color);  // "local", "development", …; empty for none
QString environmentTitle(EnvironmentColor color); // "Local", …; "None" for none

} // namespace marlox
