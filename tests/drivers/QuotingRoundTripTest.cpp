// Quoted identifiers and literals must come back from the real engines exactly as they
// went in, whatever characters they hold, and the table statements built from them must
// run. PostgreSQL and MariaDB are reached through their client libraries directly.
#include "drivers/sqlite/SQLiteDB.h"
#include "model/SQLDialect.h"

#include "support/SqlEngines.h"
#include "support/TestServices.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace marlox;
using namespace marlox::test;

namespace {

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

// Texts holding NUL characters, which SQLite and MySQL keep: alone, in runs, next to
// quotes and backslashes, at either end.
QStringList nulValues()
{
    return {text(u"nul \0 inside", 12), text(u"\0\\\0'", 4), text(u"\0", 1), text(u"ends\0\0", 6)};
}

// Texts of more line ends and NULs than a file for SQLite's client joins as pieces, which
// it writes as one literal with escapes: among them the escape character itself, also
// right before a code, and a code's digit right after an escape.
QStringList manyLineEndValues()
{
    const QString escape(QChar(0xE000));
    return {QStringLiteral("x\n").repeated(65),
            QStringLiteral("a\r\n").repeated(40) + text(u"\0", 1),
            (escape + QStringLiteral("1\r") + escape + QStringLiteral("0\n") + text(u"\0", 1) + escape).repeated(40),
            QString(150, u'\n') + escape};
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

// `told` is the dialect the literals are written in, the engine's plain one unless given.
void expectLiteralsRoundTrip(SqlEngine &engine, const QStringList &values, bool backslashesAreLiteral = false,
                             std::optional<SQLDialect> told = std::nullopt)
{
    const SQLDialect dialect = told.value_or(engine.dialect());
    for (const QString &value : values) {
        const QString sql = QStringLiteral("SELECT ") + dialect.quoteLiteral(value);
        const SqlOutcome outcome = engine.run(sql);
        ASSERT_EQ(outcome.error, QString()) << sql.toStdString();
        ASSERT_EQ(outcome.rows.size(), 1) << sql.toStdString();
        ASSERT_EQ(outcome.rows.first().size(), 1) << sql.toStdString();
        // With backslash escapes switched off the doubled backslashes stay doubled and the
        // escapes of NUL and line ends read as their two characters, but the value still
        // stays one literal.
        QString expected = value;
        if (backslashesAreLiteral) {
            expected.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
            expected.replace(QChar(u'\0'), QStringLiteral("\\0"));
            expected.replace(QChar(u'\n'), QStringLiteral("\\n"));
            expected.replace(QChar(u'\r'), QStringLiteral("\\r"));
        }
        EXPECT_EQ(outcome.rows.first().first(), expected) << sql.toStdString();
    }
    const SqlOutcome null = engine.run(QStringLiteral("SELECT ") + dialect.quoteLiteral(std::nullopt));
    ASSERT_EQ(null.error, QString());
    EXPECT_EQ(null.rows, (QList<QList<std::optional<QString>>>{{std::nullopt}}));
}

// Creates, fills, reads, counts, renames, empties and drops one table per name, the
// name serving as table, column and value at once.
void expectTableStatementsRun(SqlEngine &engine, const std::optional<QString> &schema, const QStringList &names)
{
    const SQLDialect dialect = engine.dialect();
    const QString suffix = uniqueName(QString());
    auto ok = [&engine](const QString &sql) {
        const SqlOutcome outcome = engine.run(sql);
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
        const SqlOutcome page = ok(dialect.pageSQL(table, {name}, {}, condition, {{name, false}}, 10, 0));
        EXPECT_EQ(page.columns, QStringList{name});
        EXPECT_EQ(page.rows, (Rows{{name}}));
        const SqlOutcome all = ok(dialect.pageSQL(table, {}, {}, std::nullopt, {}, 10, 0));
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

} // namespace

TEST(QuotingRoundTrip, SQLite)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto engine = openSqliteEngine(folder.filePath(QStringLiteral("quoting.sqlite")));
    // SQLite text holds NUL characters; the statement text, read up to its first NUL, must not.
    expectLiteralsRoundTrip(*engine, awkwardValues() + nulValues());
    const QStringList spelled = awkwardValues() + nulValues() + manyLineEndValues();
    expectLiteralsRoundTrip(*engine, spelled, false, SQLDialect(SQLDialect::sqlite).forClientScript());
    expectTableStatementsRun(*engine, std::nullopt, awkwardNames(true));
    expectTableStatementsRun(*engine, QStringLiteral("main"), {QStringLiteral("qualified")});
}

TEST(QuotingRoundTrip, PostgreSQL)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    auto engine = openPostgresEngine();
    ASSERT_TRUE(engine);
    const SQLDialect dialect = engine->dialect();

    // E'' literals must read the same whichever way plain literals treat backslashes.
    for (const char *setting : {"on", "off"}) {
        SCOPED_TRACE(setting);
        ASSERT_EQ(engine->run(QStringLiteral("SET standard_conforming_strings = ") + QLatin1String(setting)).error, QString());
        expectLiteralsRoundTrip(*engine, awkwardValues());
    }

    const QString schema = QString::fromUtf16(u"Sch\"ema 'x' \U0001F600") + uniqueName(QString());
    ASSERT_EQ(engine->run(dialect.createSchemaSQL(schema)).error, QString());
    expectTableStatementsRun(*engine, schema, awkwardNames(true));
    EXPECT_EQ(engine->run(QStringLiteral("DROP SCHEMA ") + dialect.quoteIdentifier(schema) + QStringLiteral(" CASCADE")).error,
              QString());
}

TEST(QuotingRoundTrip, MariaDB)
{
    const auto server = test::mysqlServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
    auto engine = openMariaDBEngine();
    ASSERT_TRUE(engine);

    const QStringList values = awkwardValues() + nulValues();
    expectLiteralsRoundTrip(*engine, values);
    expectTableStatementsRun(*engine, std::nullopt, awkwardNames(false));
    expectTableStatementsRun(*engine, server->database, {QStringLiteral("qualified`name")});

    // A server that reads backslashes literally must still see every value as one
    // literal: a quote is never escaped with a backslash.
    ASSERT_EQ(engine->run(QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')")).error,
              QString());
    expectLiteralsRoundTrip(*engine, values, true);
    expectTableStatementsRun(*engine, std::nullopt, {QStringLiteral("it's `q` \"x\"")});
    // Told of the mode, the literals read back exactly again, NUL characters included.
    expectLiteralsRoundTrip(*engine, values, false, engine->dialect().withoutBackslashEscapes());
}
