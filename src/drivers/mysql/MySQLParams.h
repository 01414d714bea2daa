#pragma once

#include "model/ConnectionEnums.h"

#include <QString>
#include <QtGlobal>

namespace marlox {

// Where and how a MySQL or MariaDB connection is opened. The main connection and the
// side connection that sends kills are opened from the same parameters.
struct MySQLParams {
    QString host;
    quint32 port = 3306;
    QString user;
    QString password;     // empty when none was given
    QString database;     // empty for no default database
    SSLMode sslMode = SSLMode::prefer;
    QString sslRootCert;  // CA file; empty for none
    bool readOnly = false;

    friend bool operator==(const MySQLParams &, const MySQLParams &) = default;
};

} // namespace marlox
