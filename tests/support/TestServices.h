#pragma once

#include <QString>

#include <optional>

namespace marlox::test {

// Where the integration tests find their servers. Each lookup returns nothing when
// the variable is unset; the caller then uses MARLOX_REQUIRE_SERVICE, which skips the
// test, or fails it when MARLOX_REQUIRE_SERVICES=1 (the test command and CI).
QString env(const char *name);
bool servicesRequired();

struct PostgresServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString database;
    QString superUser;
    QString superPassword;
    QString caFile;
    QString keywords() const; // libpq keyword=value text for the test user
};

struct MySQLServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString database;
    QString caFile;
};

struct SSHServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString keyFile;
    QString encryptedKeyFile;
    QString keyPassphrase;
    QString knownHostsFile;
};

std::optional<PostgresServer> postgresServer();
std::optional<MySQLServer> mysqlServer();
// A second MariaDB that speaks no TLS at all.
std::optional<MySQLServer> mysqlPlainServer();
std::optional<SSHServer> sshServer();
std::optional<QString> mongoUri();
bool secretServiceAvailable();

} // namespace marlox::test

// Skips (or, when services are required, fails) the current test when `value` is empty.
#define MARLOX_REQUIRE_SERVICE(value, variable)                                              \
    do {                                                                                     \
        if (!(value)) {                                                                      \
            if (::marlox::test::servicesRequired())                                          \
                FAIL() << variable " is not set but MARLOX_REQUIRE_SERVICES=1";              \
            GTEST_SKIP() << variable " is not set; start the test services";                 \
        }                                                                                    \
    } while (false)
