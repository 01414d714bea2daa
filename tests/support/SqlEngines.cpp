/*
 * Runs SQL on SQLite, PostgreSQL and MariaDB behind one interface and turns each result into rows
 * of optional text. The open functions for the two servers look up the configured server, connect
 * with TLS verification and hand the raw handle to an engine, which owns it and closes it in its
 * destructor. A statement that fails is told in the outcome's error, for the caller to judge,
 * while a failed connect is added as a test failure at once.
 */
#include "support/SqlEngines.h"

#include "drivers/sqlite/SQLiteDB.h"
#include "support/TestServices.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <mysql.h>

namespace marlox::test {

namespace {

class SQLiteEngine : public SqlEngine {
public:
    explicit SQLiteEngine(const QString &path) : m_db(path, false, true) {}
    SQLDialect dialect() const override { return SQLDialect::sqlite; }
    SqlOutcome run(const QString &sql) override
    {
        const QList<QueryResult> results = m_db.query(sql);
        SqlOutcome outcome;
        // Exactly one statement is expected. Text holding two that each give a result comes back
        // as the error "expected one result, got 2", without rows.
        if (results.size() != 1)
            return SqlOutcome{QStringLiteral("expected one result, got %1").arg(results.size())};
        const QueryResult &result = results.first();
        if (result.error)
            return SqlOutcome{result.error->message};
        for (const ColumnMeta &column : result.columns)
            outcome.columns.append(column.name);
        for (qsizetype row = 0; row < result.rows.size(); ++row)
            outcome.rows.append(result.rows.at(row).values);
        return outcome;
    }

private:
    SQLiteDB m_db;
};

class PostgresEngine : public SqlEngine {
public:
    explicit PostgresEngine(PGconn *conn) : m_conn(conn) {}
    ~PostgresEngine() override { PQfinish(m_conn); }
    SQLDialect dialect() const override { return SQLDialect::postgres; }
    SqlOutcome run(const QString &sql) override
    {
        // If the text holds several statements, PQexec hands back only the last result.
        PGresult *result = PQexec(m_conn, sql.toUtf8().constData());
        SqlOutcome outcome;
        const ExecStatusType status = PQresultStatus(result);
        // A query that finds no rows has this status too, so its column names are still filled in.
        // A command without a result set has PGRES_COMMAND_OK and leaves the outcome empty.
        if (status == PGRES_TUPLES_OK) {
            for (int column = 0; column < PQnfields(result); ++column)
                outcome.columns.append(QString::fromUtf8(PQfname(result, column)));
            for (int row = 0; row < PQntuples(result); ++row) {
                TextRow values;
                for (int column = 0; column < PQnfields(result); ++column) {
                    // PQgetvalue gives an empty string for NULL as well, so only this check keeps
                    // NULL and '' apart.
                    if (PQgetisnull(result, row, column))
                        values.append(std::nullopt);
                    else
                        values.append(QString::fromUtf8(PQgetvalue(result, row, column), PQgetlength(result, row, column)));
                }
                outcome.rows.append(values);
            }
        } else if (status != PGRES_COMMAND_OK) {
            outcome.error = QString::fromUtf8(PQresultErrorMessage(result));
        }
        // Names, values and the error message point into the result. They have been copied into
        // QStrings by now, so it can be freed.
        PQclear(result);
        return outcome;
    }

private:
    PGconn *m_conn;
};

class MariaDBEngine : public SqlEngine {
public:
    explicit MariaDBEngine(MYSQL *conn) : m_conn(conn) {}
    ~MariaDBEngine() override { mysql_close(m_conn); }
    SQLDialect dialect() const override { return SQLDialect::mysql; }
    SqlOutcome run(const QString &sql) override
    {
        const QByteArray bytes = sql.toUtf8();
        if (mysql_real_query(m_conn, bytes.constData(), (unsigned long)bytes.size()) != 0)
            return SqlOutcome{QString::fromUtf8(mysql_error(m_conn))};
        MYSQL_RES *result = mysql_store_result(m_conn);
        if (!result) {
            // No result set has two meanings. A field count above 0 says that the statement should
            // have given rows and reading them failed; 0 says that it gives none, like an UPDATE,
            // and succeeded.
            if (mysql_field_count(m_conn) != 0)
                return SqlOutcome{QString::fromUtf8(mysql_error(m_conn))};
            return SqlOutcome{};
        }
        SqlOutcome outcome;
        const unsigned int columns = mysql_num_fields(result);
        const MYSQL_FIELD *fields = mysql_fetch_fields(result);
        for (unsigned int column = 0; column < columns; ++column)
            outcome.columns.append(QString::fromUtf8(fields[column].name, fields[column].name_length));
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            // The lengths belong to the row just fetched, so they are asked for again each time.
            // They also keep values with zero bytes whole.
            const unsigned long *lengths = mysql_fetch_lengths(result);
            TextRow values;
            for (unsigned int column = 0; column < columns; ++column) {
                // A null pointer is an SQL NULL; an empty string has a pointer and the length 0.
                if (!row[column])
                    values.append(std::nullopt);
                else
                    values.append(QString::fromUtf8(row[column], qsizetype(lengths[column])));
            }
            outcome.rows.append(values);
        }
        mysql_free_result(result);
        return outcome;
    }

private:
    MYSQL *m_conn;
};

std::unique_ptr<SqlEngine> connectPostgres(const PostgresServer &server)
{
    // verify-full checks the certificate against the CA file and also the host name. The quotes
    // allow spaces in the file's path.
    const QString keywords = server.keywords() + QStringLiteral(" sslmode=verify-full sslrootcert='")
        + server.caFile + QStringLiteral("' client_encoding=UTF8 connect_timeout=10");
    PGconn *conn = PQconnectdb(keywords.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        ADD_FAILURE() << PQerrorMessage(conn);
        // libpq needs PQfinish even after a failed connect. The message belongs to the connection,
        // so it is read first.
        PQfinish(conn);
        return nullptr;
    }
    // libpq prints server notices to stderr by default; the empty processor keeps them out of the
    // test output.
    PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    return std::make_unique<PostgresEngine>(conn);
}

std::unique_ptr<SqlEngine> connectMariaDB(const MySQLServer &server)
{
    MYSQL *conn = mysql_init(nullptr);
    const QByteArray ca = server.caFile.toUtf8();
    const my_bool verify = 1;
    // Options count only when set between mysql_init and mysql_real_connect.
    mysql_optionsv(conn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_optionsv(conn, MYSQL_OPT_SSL_CA, ca.constData());
    mysql_optionsv(conn, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    if (!mysql_real_connect(conn, server.host.toUtf8().constData(), server.user.toUtf8().constData(),
                            server.password.toUtf8().constData(), server.database.toUtf8().constData(),
                            unsigned(server.port), nullptr, 0)) {
        ADD_FAILURE() << mysql_error(conn);
        mysql_close(conn);
        return nullptr;
    }
    return std::make_unique<MariaDBEngine>(conn);
}

} // namespace

std::unique_ptr<SqlEngine> openSqliteEngine(const QString &path)
{
    return std::make_unique<SQLiteEngine>(path);
}

std::unique_ptr<SqlEngine> openPostgresEngine()
{
    const auto server = postgresServer();
    // An unconfigured server gives null without a test failure, so the caller can tell it apart
    // and skip.
    return server ? connectPostgres(*server) : nullptr;
}

std::unique_ptr<SqlEngine> openMariaDBEngine()
{
    const auto server = mysqlServer();
    return server ? connectMariaDB(*server) : nullptr;
}

QString uniqueName(const QString &prefix)
{
    // The remainder is at most 0xFFFFFE, so it always fits the six hex digits, padded with zeros:
    // 255 gives "_0000ff".
    return prefix + QStringLiteral("_%1").arg(QRandomGenerator::global()->generate() % 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

} // namespace marlox::test
