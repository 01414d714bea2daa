#pragma once

// The product's record of a test server, for the tools that connect as the product does.
#include "model/ConnectionConfig.h"
#include "support/BenchSupport.h"

#include <QString>

namespace marlox::bench {

// A PostgreSQL or MySQL record for `server`, TLS verified against its authority; the
// password is not part of the record.
inline ConnectionConfig serverConfig(DatabaseKind kind, const Server &server)
{
    const auto text = [](const std::string &value) { return QString::fromStdString(value); };
    ConnectionConfig config(QStringLiteral("bench"), kind);
    config.host = text(server.host);
    config.port = text(server.port).toInt();
    config.user = text(server.user);
    config.database = text(server.database);
    config.sslMode = SSLMode::verifyFull;
    config.sslRootCert = text(server.caFile);
    return config;
}

} // namespace marlox::bench
