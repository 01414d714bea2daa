#pragma once

#include "drivers/mysql/MySQLParams.h"
#include "model/DatabaseError.h"

#include <memory>

struct st_mysql;
struct st_mysql_field;

namespace marlox {

struct MySQLCloser {
    void operator()(st_mysql *handle) const;
};

// An open client handle of MariaDB Connector/C; closing it is releasing it.
using MySQLHandle = std::unique_ptr<st_mysql, MySQLCloser>;

// Opens a handle over TCP with utf8mb4, a 10-second connect time-out, TLS by the SSL mode
// and multi-statement scripts. "prefer" first insists on TLS and, when the server has
// none, connects once more without it. Throws DatabaseError.
MySQLHandle openMySQL(const MySQLParams &params);

// The handle's last error. `cancelledForLimit` says the driver itself interrupted the
// statement, so that a dropped connection during that kill reads as the cancel it is.
DatabaseError mysqlError(st_mysql *handle, bool cancelledForLimit = false);

// The column type name shown in result headers, from the connector's type code and
// whether the column is binary.
QString mysqlTypeName(const st_mysql_field &field);
// Whether a column's values are bytes rather than text.
bool mysqlIsBinary(const st_mysql_field &field);

// What a server's version text says: MariaDB when it names MariaDB in any letter case,
// MySQL otherwise; the one-line description shown after "Connected to ".
struct MySQLServerIdentity {
    bool isMariaDB = false;
    QString serverInfo;

    static MySQLServerIdentity fromVersion(const QString &version);
};

// The error numbers the driver treats specially.
namespace MySQLErrorCode {
inline constexpr unsigned queryInterrupted = 1317;
inline constexpr unsigned connectionKilled = 1927;
inline constexpr unsigned serverGone = 2006;
inline constexpr unsigned lostDuringQuery = 2013;
inline constexpr unsigned tlsFailure = 2026;
inline constexpr unsigned lostExtended = 2055;
} // namespace MySQLErrorCode

} // namespace marlox
