#pragma once

#include "session/SessionTestSupport.h"
#include "session/TestConnection.h"

#include <memory>

namespace marlox::test {

// The SQL engines a test may run on, each against its test server or a SQLite file.
enum class Engine { postgres, mariadb, sqlite };
const char *engineName(Engine engine);

// Fails the test, or skips it where the services are not required, when `tabs` could not
// be connected because the engine's server is not configured.
#define MARLOX_REQUIRE_ENGINE(tabs, engine)                                                    \
    do {                                                                                       \
        if ((engine) == ::marlox::test::Engine::postgres)                                      \
            MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_PG");                                    \
        if ((engine) == ::marlox::test::Engine::mariadb)                                       \
            MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_MYSQL");                                 \
        ASSERT_TRUE(tabs);                                                                     \
    } while (false)

// MARLOX_REQUIRE_SERVICE for tabs on the PostgreSQL test server, which also ends the test
// when they could not be made.
#define MARLOX_REQUIRE_PG_TABS(tabs)                                                           \
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_PG");                                            \
    if (::testing::Test::HasFatalFailure())                                                    \
        return

// One connected session over a real engine, its connection wrapped so that a test can
// read what the session sent, and the tabs the test opens on it.
class ConnectedTabs {
public:
    // A fresh SQLite file with `setup` run in it.
    static std::unique_ptr<ConnectedTabs> sqlite(const QString &setup, TestConnectionOptions options = {});
    // A schema of its own on the PostgreSQL test server, `setup` run with "@" standing
    // for the quoted schema name; the schema is dropped when the fixture goes. Nothing
    // when the server is not configured.
    static std::unique_ptr<ConnectedTabs> postgres(const QString &setup, TestConnectionOptions options = {});
    // The MariaDB test server's database, `setup` run in it. The fixture makes no
    // database of its own (`schema` stays empty): tests name their tables uniquely and
    // drop them. Nothing when the server is not configured.
    static std::unique_ptr<ConnectedTabs> mariadb(const QString &setup = QString(), TestConnectionOptions options = {});
    // Like mariadb(), but in a database of its own, selected by the session, `setup`
    // run with "@" standing for its quoted name; dropped when the fixture goes. Nothing
    // when the server is not configured.
    static std::unique_ptr<ConnectedTabs> mariadbOwnDatabase(const QString &setup, TestConnectionOptions options = {});
    // A database of its own on the MongoDB test server (its name in `schema`), dropped
    // when the fixture goes. Nothing when the server is not configured.
    static std::unique_ptr<ConnectedTabs> mongo();
    // sqlite(), postgres() or mariadb() with no setup, by engine.
    static std::unique_ptr<ConnectedTabs> open(Engine engine);
    ~ConnectedTabs();

    Session *session = nullptr;
    TestConnection &connection() const { return *opened->last(); }
    // The schema (PostgreSQL) or database (MariaDB, MongoDB) the fixture made; nothing
    // for SQLite.
    std::optional<QString> schema;

    std::unique_ptr<TabModel> tableTab(const QString &table, qint64 pageSize = 10) const;
    std::unique_ptr<TabModel> queryTab(const QString &sql) const;
    // Runs a statement for the test itself, outside any tab.
    QList<QueryResult> exec(const QString &sql) const;
    // The texts the session sent that start with `prefix`.
    QStringList sent(const QString &prefix) const;

private:
    ConnectedTabs() = default;
    void connect(ConnectionConfig config, std::optional<QString> password, TestConnectionOptions options);

    AppHarness harness;
    OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
};

// Drives the event loop for about `ms` milliseconds.
void spinFor(int ms);

} // namespace marlox::test
