// Quoted identifiers and literals must come back from the real engines exactly as they
// went in, whatever characters they hold, and the table statements built from them must
// run. PostgreSQL and MariaDB are reached through their client libraries directly.
#include "drivers/SQLiteDB.h"
#include "model/SQLDialect.h"

#include "support/TestServices.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <mysql.h>

#include <memory>

using namespace marlox;

namespace {

struct Outcome {
    QString error; // empty on success
    QStringList columns;
    QList<QList<std::optional<QString>>> rows;
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual SQLDialect dialect() const = 0;
    virtual Outcome run(const QString &sql) = 0;
};

class SQLiteEngine : public Engine {
public:
    explicit SQLiteEngine(const QString &path) : m_db(path, false, true) {}
    SQLDialect dialect() const override { return SQLDialect::sqlite; }
    Outcome run(const QString &sql) override
    {
        const QList<QueryResult> results = m_db.query(sql);
        Outcome outcome;
        if (results.size() != 1)
            return Outcome{QStringLiteral("expected one result, got %1").arg(results.size())};
        const QueryResult &result = results.first();
        if (result.error)
            return Outcome{result.error->message};
        for (const ColumnMeta &column : result.columns)
            outcome.columns.append(column.name);
        for (qsizetype row = 0; row < result.rows.size(); ++row)
            outcome.rows.append(result.rows.at(row).values);
        return outcome;
    }

private:
    SQLiteDB m_db;
};

class PostgresEngine : public Engine {
public:
    explicit PostgresEngine(PGconn *conn) : m_conn(conn) {}
    ~PostgresEngine() override { PQfinish(m_conn); }
    SQLDialect dialect() const override { return SQLDialect::postgres; }
    Outcome run(const QString &sql) override
    {
        PGresult *result = PQexec(m_conn, sql.toUtf8().constData());
        Outcome outcome;
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK) {
            for (int column = 0; column < PQnfields(result); ++column)
                outcome.columns.append(QString::fromUtf8(PQfname(result, column)));
            for (int row = 0; row < PQntuples(result); ++row) {
                QList<std::optional<QString>> values;
                for (int column = 0; column < PQnfields(result); ++column) {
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
        PQclear(result);
        return outcome;
    }

private:
    PGconn *m_conn;
};

class MariaDBEngine : public Engine {
public:
    explicit MariaDBEngine(MYSQL *conn) : m_conn(conn) {}
    ~MariaDBEngine() override { mysql_close(m_conn); }
    SQLDialect dialect() const override { return SQLDialect::mysql; }
    Outcome run(const QString &sql) override
    {
        const QByteArray bytes = sql.toUtf8();
        if (mysql_real_query(m_conn, bytes.constData(), (unsigned long)bytes.size()) != 0)
            return Outcome{QString::fromUtf8(mysql_error(m_conn))};
        MYSQL_RES *result = mysql_store_result(m_conn);
        if (!result) {
            if (mysql_field_count(m_conn) != 0)
                return Outcome{QString::fromUtf8(mysql_error(m_conn))};
            return Outcome{};
        }
        Outcome outcome;
        const unsigned int columns = mysql_num_fields(result);
        const MYSQL_FIELD *fields = mysql_fetch_fields(result);
        for (unsigned int column = 0; column < columns; ++column)
            outcome.columns.append(QString::fromUtf8(fields[column].name, fields[column].name_length));
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            const unsigned long *lengths = mysql_fetch_lengths(result);
            QList<std::optional<QString>> values;
            for (unsigned int column = 0; column < columns; ++column) {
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

QString text(const char16_t *utf16, qsizetype size = -1)
{
    return size < 0 ? QString::fromUtf16(utf16) : QString::fromUtf16(utf16, size);
}

// Values that break naive quoting: both quote kinds, backslashes next to quotes, line
// ends, comment and placeholder syntax, characters outside the BMP.
QStringList awkwardValues()
{
    return {
        QString(),
        text(u"plain"),
        text(u"O'Reilly"),
        text(u"''"),
        text(u"\"double\""),
        text(u"back\\slash"),
        text(u"\\"),
        text(u"\\'"),
        text(u"a\\'b"),
        text(u"\\'; SELECT 'injected"),
        text(u"'); DROP TABLE t; --"),
        text(u"line\nbreak\r\nand\ttab"),
        text(u"`backtick` $$dollar$$ E'x' %_ ? :name /* -- #"),
        text(u"\u00e9 \u00fc \u65e5\u672c \U0001F600 \U0001D11E"),
        text(u"\\n is not a line break"),
        text(u"ctrl \x1a \x01 end"),
    };
}

// Names for tables and columns; `nonBMP` adds names outside the BMP, which MariaDB does
// not accept in identifiers.
QStringList awkwardNames(bool nonBMP)
{
    QStringList names{
        text(u"plain"),          text(u"Mixed Case"),       text(u"with \"double\" quote"),
        text(u"with `backtick`"), text(u"single'quote"),    text(u"back\\slash"),
        text(u"new\nline"),       text(u"dot.semi;colon"),  text(u"\u65e5\u672c\u00e9"),
    };
    if (nonBMP)
        names.append(text(u"emoji\U0001F600"));
    return names;
}

// A suffix that keeps parallel runs against one server apart.
QString uniqueSuffix()
{
    return QStringLiteral("_%1").arg(QRandomGenerator::global()->generate() % 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

void expectLiteralsRoundTrip(Engine &engine, const QStringList &values, bool backslashesAreLiteral = false)
{
    const SQLDialect dialect = engine.dialect();
    for (const QString &value : values) {
        const QString sql = QStringLiteral("SELECT ") + dialect.quoteLiteral(value);
        const Outcome outcome = engine.run(sql);
        ASSERT_EQ(outcome.error, QString()) << sql.toStdString();
        ASSERT_EQ(outcome.rows.size(), 1) << sql.toStdString();
        ASSERT_EQ(outcome.rows.first().size(), 1) << sql.toStdString();
        // With backslash escapes switched off the doubled backslashes stay doubled, but
        // the value still stays one literal.
        QString expected = value;
        if (backslashesAreLiteral)
            expected.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
        EXPECT_EQ(outcome.rows.first().first(), expected) << sql.toStdString();
    }
    const Outcome null = engine.run(QStringLiteral("SELECT ") + dialect.quoteLiteral(std::nullopt));
    ASSERT_EQ(null.error, QString());
    EXPECT_EQ(null.rows, (QList<QList<std::optional<QString>>>{{std::nullopt}}));
}

// Creates, fills, reads, counts, renames, empties and drops one table per name, the
// name serving as table, column and value at once.
void expectTableStatementsRun(Engine &engine, const std::optional<QString> &schema, const QStringList &names)
{
    const SQLDialect dialect = engine.dialect();
    const QString suffix = uniqueSuffix();
    auto ok = [&engine](const QString &sql) {
        const Outcome outcome = engine.run(sql);
        EXPECT_EQ(outcome.error, QString()) << sql.toStdString();
        return outcome;
    };
    using Rows = QList<QList<std::optional<QString>>>;
    for (const QString &base : names) {
        const QString name = base + suffix;
        SCOPED_TRACE(name.toStdString());
        const TableRef table{schema, name, false};
        ok(dialect.createTableSQL(table, {{name, dialect.typeName(InferredKind::text)}}, true));
        ok(QStringLiteral("INSERT INTO ") + dialect.qualifiedName(table) + QStringLiteral(" (")
           + dialect.quoteIdentifier(name) + QStringLiteral(") VALUES (") + dialect.quoteLiteral(name) + u')');

        const QString condition = dialect.quoteIdentifier(name) + QStringLiteral(" = ") + dialect.quoteLiteral(name);
        const Outcome page = ok(dialect.pageSQL(table, {name}, {}, condition, {{name, false}}, 10, 0));
        EXPECT_EQ(page.columns, QStringList{name});
        EXPECT_EQ(page.rows, (Rows{{name}}));
        const Outcome all = ok(dialect.pageSQL(table, {}, {}, std::nullopt, {}, 10, 0));
        EXPECT_EQ(all.columns, (QStringList{QStringLiteral("id"), name}));
        EXPECT_EQ(ok(dialect.countSQL(table, condition)).rows, (Rows{{QStringLiteral("1")}}));

        const QString renamed = name + QStringLiteral("2");
        ok(dialect.renameTableSQL(table, renamed));
        const TableRef moved{schema, renamed, false};
        ok(dialect.truncateSQL(moved, false));
        EXPECT_EQ(ok(dialect.countSQL(moved, std::nullopt)).rows, (Rows{{QStringLiteral("0")}}));
        ok(dialect.dropTableSQL(moved, false));
        EXPECT_NE(engine.run(dialect.countSQL(moved, std::nullopt)).error, QString()); // gone
    }
}

std::unique_ptr<PostgresEngine> connectPostgres(const test::PostgresServer &server)
{
    const QString keywords = server.keywords() + QStringLiteral(" sslmode=verify-full sslrootcert='")
        + server.caFile + QStringLiteral("' client_encoding=UTF8 connect_timeout=10");
    PGconn *conn = PQconnectdb(keywords.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        ADD_FAILURE() << PQerrorMessage(conn);
        PQfinish(conn);
        return nullptr;
    }
    PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    return std::make_unique<PostgresEngine>(conn);
}

std::unique_ptr<MariaDBEngine> connectMariaDB(const test::MySQLServer &server)
{
    MYSQL *conn = mysql_init(nullptr);
    const QByteArray ca = server.caFile.toUtf8();
    const my_bool verify = 1;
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

TEST(QuotingRoundTrip, SQLite)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SQLiteEngine engine(folder.filePath(QStringLiteral("quoting.sqlite")));
    expectLiteralsRoundTrip(engine, awkwardValues());
    expectTableStatementsRun(engine, std::nullopt, awkwardNames(true));
    expectTableStatementsRun(engine, QStringLiteral("main"), {QStringLiteral("qualified")});
}

TEST(QuotingRoundTrip, PostgreSQL)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    auto engine = connectPostgres(*server);
    ASSERT_TRUE(engine);
    const SQLDialect dialect = engine->dialect();

    // E'' literals must read the same whichever way plain literals treat backslashes.
    for (const char *setting : {"on", "off"}) {
        SCOPED_TRACE(setting);
        ASSERT_EQ(engine->run(QStringLiteral("SET standard_conforming_strings = ") + QLatin1String(setting)).error, QString());
        expectLiteralsRoundTrip(*engine, awkwardValues());
    }

    const QString schema = QString::fromUtf16(u"Sch\"ema 'x' \U0001F600") + uniqueSuffix();
    ASSERT_EQ(engine->run(dialect.createSchemaSQL(schema)).error, QString());
    expectTableStatementsRun(*engine, schema, awkwardNames(true));
    EXPECT_EQ(engine->run(QStringLiteral("DROP SCHEMA ") + dialect.quoteIdentifier(schema) + QStringLiteral(" CASCADE")).error,
              QString());
}

TEST(QuotingRoundTrip, MariaDB)
{
    const auto server = test::mysqlServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
    auto engine = connectMariaDB(*server);
    ASSERT_TRUE(engine);

    QStringList values = awkwardValues();
    values.append(text(u"nul \0 inside", 12));
    values.append(text(u"\0\\\0'", 4));
    expectLiteralsRoundTrip(*engine, values);
    expectTableStatementsRun(*engine, std::nullopt, awkwardNames(false));
    expectTableStatementsRun(*engine, server->database, {QStringLiteral("qualified`name")});

    // A server that reads backslashes literally must still see every value as one
    // literal: a quote is never escaped with a backslash.
    ASSERT_EQ(engine->run(QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')")).error,
              QString());
    expectLiteralsRoundTrip(*engine, values, true);
    expectTableStatementsRun(*engine, std::nullopt, {QStringLiteral("it's `q` \"x\"")});
}
