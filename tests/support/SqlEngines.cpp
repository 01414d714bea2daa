#include "support/SqlEngines.h"

#include "drivers/SQLiteDB.h"
#include "support/TestServices.h"

#include <QUuid>

#include <libpq-fe.h>
#include <mysql.h>

namespace marlox::test {

namespace {

class SqliteEngine final : public SqlEngine {
public:
    explicit SqliteEngine(const QString &path) : m_db(path, false, true) {}
    SQLDialect dialect() const override { return SQLDialect::sqlite; }
    QString name() const override { return QStringLiteral("SQLite"); }
    void exec(const QString &sql) override { m_db.exec(sql); }
    QList<TextRow> rows(const QString &sql) override { return m_db.run(sql); }

private:
    SQLiteDB m_db;
};

class PostgresEngine final : public SqlEngine {
public:
    explicit PostgresEngine(PGconn *conn) : m_conn(conn) {}
    ~PostgresEngine() override { PQfinish(m_conn); }
    SQLDialect dialect() const override { return SQLDialect::postgres; }
    QString name() const override { return QStringLiteral("PostgreSQL"); }
    void exec(const QString &sql) override { PQclear(run(sql)); }
    QList<TextRow> rows(const QString &sql) override
    {
        PGresult *result = run(sql);
        QList<TextRow> rows;
        for (int r = 0; r < PQntuples(result); ++r) {
            TextRow row;
            for (int c = 0; c < PQnfields(result); ++c) {
                if (PQgetisnull(result, r, c))
                    row.append(std::nullopt);
                else
                    row.append(QString::fromUtf8(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
            }
            rows.append(row);
        }
        PQclear(result);
        return rows;
    }

private:
    PGresult *run(const QString &sql)
    {
        PGresult *result = PQexec(m_conn, sql.toUtf8().constData());
        const auto status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const QString message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            PQclear(result);
            throw DatabaseError(message + QStringLiteral(" in: ") + sql);
        }
        return result;
    }

    PGconn *m_conn;
};

class MariaDBEngine final : public SqlEngine {
public:
    explicit MariaDBEngine(MYSQL *conn) : m_conn(conn) {}
    ~MariaDBEngine() override { mysql_close(m_conn); }
    SQLDialect dialect() const override { return SQLDialect::mysql; }
    QString name() const override { return QStringLiteral("MariaDB"); }
    void exec(const QString &sql) override
    {
        send(sql);
        if (MYSQL_RES *result = mysql_store_result(m_conn))
            mysql_free_result(result);
    }
    QList<TextRow> rows(const QString &sql) override
    {
        send(sql);
        MYSQL_RES *result = mysql_store_result(m_conn);
        QList<TextRow> rows;
        if (!result)
            return rows;
        const unsigned columns = mysql_num_fields(result);
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            const unsigned long *lengths = mysql_fetch_lengths(result);
            TextRow values;
            for (unsigned c = 0; c < columns; ++c) {
                if (!row[c])
                    values.append(std::nullopt);
                else
                    values.append(QString::fromUtf8(row[c], qsizetype(lengths[c])));
            }
            rows.append(values);
        }
        mysql_free_result(result);
        return rows;
    }

private:
    void send(const QString &sql)
    {
        const QByteArray bytes = sql.toUtf8();
        if (mysql_real_query(m_conn, bytes.constData(), bytes.size()) != 0)
            throw DatabaseError(QString::fromUtf8(mysql_error(m_conn)) + QStringLiteral(" in: ") + sql);
    }

    MYSQL *m_conn;
};

} // namespace

std::unique_ptr<SqlEngine> openSqliteEngine(const QString &path)
{
    return std::make_unique<SqliteEngine>(path);
}

std::unique_ptr<SqlEngine> openPostgresEngine()
{
    const auto server = postgresServer();
    if (!server)
        return nullptr;
    PGconn *conn = PQconnectdb((server->keywords() + QStringLiteral(" client_encoding=UTF8")).toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(conn));
        PQfinish(conn);
        throw DatabaseError(message);
    }
    return std::make_unique<PostgresEngine>(conn);
}

std::unique_ptr<SqlEngine> openMariaDBEngine()
{
    const auto server = mysqlServer();
    if (!server)
        return nullptr;
    MYSQL *conn = mysql_init(nullptr);
    mysql_optionsv(conn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(conn, server->host.toUtf8().constData(), server->user.toUtf8().constData(),
                            server->password.toUtf8().constData(), server->database.toUtf8().constData(),
                            unsigned(server->port), nullptr, 0)) {
        const QString message = QString::fromUtf8(mysql_error(conn));
        mysql_close(conn);
        throw DatabaseError(message);
    }
    return std::make_unique<MariaDBEngine>(conn);
}

QString uniqueTableName(const char *prefix)
{
    return QString::fromLatin1(prefix) + u'_' + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

} // namespace marlox::test
