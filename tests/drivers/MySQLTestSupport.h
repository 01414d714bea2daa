#pragma once

#include "drivers/mysql/MySQLSession.h"
#include "support/TestServices.h"

#include <QStringList>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>

namespace marlox::test {

inline MySQLParams mysqlParams(const MySQLServer &server, SSLMode mode = SSLMode::verifyFull)
{
    MySQLParams params;
    params.host = server.host;
    params.port = quint32(server.port);
    params.user = server.user;
    params.password = server.password;
    params.database = server.database;
    params.sslMode = mode;
    params.sslRootCert = server.caFile;
    return params;
}

inline std::unique_ptr<MySQLSession> connectMySQL(const MySQLParams &params)
{
    auto session = std::make_unique<MySQLSession>(params);
    session->connect();
    return session;
}

// A name no other test uses, for tables and databases of one test.
inline QString uniqueName(const char *prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Tests against the TLS MariaDB of the test services. Each gets a database of its own
// (the test user may create databases named marlox_*), dropped afterwards.
class MySQLServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = mysqlServer();
        MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
        database = uniqueName("marlox_t");
        admin = connectMySQL(mysqlParams(*server));
        admin->rawRows(QStringLiteral("CREATE DATABASE `%1`").arg(database));
    }

    void TearDown() override
    {
        if (admin)
            admin->rawRows(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database));
    }

    // Parameters whose default database is the test's own.
    MySQLParams params(SSLMode mode = SSLMode::verifyFull) const
    {
        MySQLParams p = mysqlParams(*server, mode);
        p.database = database;
        return p;
    }
    std::unique_ptr<MySQLSession> connect(SSLMode mode = SSLMode::verifyFull) const
    {
        return connectMySQL(params(mode));
    }
    // Runs setup statements in the test's database; any error fails loudly.
    void exec(MySQLSession &session, const QString &script) const
    {
        for (const QueryResult &result : session.run(script, std::nullopt))
            ASSERT_FALSE(result.error) << result.error->message.toStdString() << " in " << result.statement.toStdString();
    }

    std::optional<MySQLServer> server;
    QString database;
    std::unique_ptr<MySQLSession> admin;
};

inline QString cell(const QueryResult &result, qsizetype row, qsizetype column)
{
    return result.rows.value(row, column).value_or(QStringLiteral("<NULL>"));
}

inline QString scalar(MySQLSession &session, const QString &sql)
{
    return session.rawRows(sql).value(0).value(0).value_or(QStringLiteral("<NULL>"));
}

// Waits, with the event loop running, until the server shows connection `threadId`
// running a statement that starts with `prefix`.
inline bool waitUntilRunning(MySQLSession &observer, quint64 threadId, const QString &prefix)
{
    const QString sql = QStringLiteral("SELECT count(*) FROM information_schema.processlist WHERE id = %1 AND info LIKE %2")
                            .arg(threadId)
                            .arg(observer.literal(prefix + QLatin1Char('%')));
    return QTest::qWaitFor([&] { return scalar(observer, sql) == QLatin1String("1"); }, 5000);
}

} // namespace marlox::test
