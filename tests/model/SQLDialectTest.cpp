/*
 * Compares the exact text a dialect produces for literals, identifiers, session commands, paging,
 * counting and table statements across PostgreSQL, SQLite, MySQL and MongoDB. Most tests are
 * tables with an expected text per dialect, so a change to a shared rule shows which engines it
 * affects. MongoDB gets shell commands for several operations and falls back to SQL-like text for
 * the others. Two variants are derived from a dialect, one for MySQL without backslash escapes and
 * one for client scripts, and they change just how literals are written in these tests.
 */
#include "model/SQLDialect.h"

#include "support/DecimalCommaLocale.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

using namespace marlox;

namespace {

// Shared by the tests below and never changed: withoutBackslashEscapes() and forClientScript() are
// called on these constants and return a dialect of their own.
const SQLDialect pg = SQLDialect::postgres;
const SQLDialect lite = SQLDialect::sqlite;
const SQLDialect my = SQLDialect::mysql;
const SQLDialect mg = SQLDialect::mongo;

// Leaving the schema out differs from passing an empty one: the first gives an unqualified name,
// the second a qualified name with an empty schema part.
TableRef table(const char *name, std::optional<QString> schema = std::nullopt)
{
    return TableRef{std::move(schema), QString::fromUtf8(name), false};
}

} // namespace

TEST(SQLDialectValue, RawValuesAndKinds)
{
    // Writing a dialect out and reading it back must give the same dialect. The names are matched
    // exactly, so the capitalised "Postgres" is refused, as is a name outside the four.
    for (const auto kind : {SQLDialect::postgres, SQLDialect::sqlite, SQLDialect::mysql, SQLDialect::mongo})
        EXPECT_EQ(SQLDialect::fromString(SQLDialect(kind).rawValue()), SQLDialect(kind));
    EXPECT_EQ(SQLDialect::fromString(u"Postgres"), std::nullopt);
    EXPECT_EQ(SQLDialect::fromString(u"mariadb"), std::nullopt);

    EXPECT_EQ(SQLDialect::forKind(DatabaseKind::postgres), pg);
    EXPECT_EQ(SQLDialect::forKind(DatabaseKind::mysql), my);
    EXPECT_EQ(SQLDialect::forKind(DatabaseKind::sqlite), lite);
    EXPECT_EQ(SQLDialect::forKind(DatabaseKind::mongo), mg);
    // Five entries go in and pg occurs twice, so a size of 4 shows that equality and hashing
    // agree.
    EXPECT_EQ((QSet<SQLDialect>{pg, lite, my, mg, pg}).size(), 4);
}

TEST(SQLDialectQuoting, Literals)
{
    struct Case {
        std::optional<QString> value;
        const char *postgres;
        const char *sqlite;
        const char *mysql;
    };
    // A quote is doubled in each dialect; the backslash is what differs. PostgreSQL switches to
    // the E'' form when the text holds one and doubles it there, MySQL doubles it in a plain
    // literal, and SQLite leaves it alone. So a\'b becomes E'a\\''b', 'a\\''b' and 'a\''b'. An
    // absent value is the keyword NULL, while the text "NULL" is quoted.
    const Case cases[] = {
        {std::nullopt, "NULL", "NULL", "NULL"},
        {QString(), "''", "''", "''"},
        {QStringLiteral("O'Reilly"), "'O''Reilly'", "'O''Reilly'", "'O''Reilly'"},
        {QStringLiteral("C:\\tmp"), "E'C:\\\\tmp'", "'C:\\tmp'", "'C:\\\\tmp'"},
        {QStringLiteral("a\\'b"), "E'a\\\\''b'", "'a\\''b'", "'a\\\\''b'"},
        // The classic escape: under NO_BACKSLASH_ESCAPES a backslash before the quote
        // must not end the literal early.
        {QStringLiteral("\\'; DROP TABLE t; --"), "E'\\\\''; DROP TABLE t; --'", "'\\''; DROP TABLE t; --'",
         "'\\\\''; DROP TABLE t; --'"},
        {QStringLiteral("NULL"), "'NULL'", "'NULL'", "'NULL'"},
        {QStringLiteral("line\nbreak \"q\" `b`"), "'line\nbreak \"q\" `b`'", "'line\nbreak \"q\" `b`'",
         "'line\\nbreak \"q\" `b`'"},
    };
    for (const Case &c : cases) {
        const std::string name = c.value ? c.value->toStdString() : "(absent)";
        EXPECT_EQ(pg.quoteLiteral(c.value), QString::fromUtf8(c.postgres)) << name;
        EXPECT_EQ(lite.quoteLiteral(c.value), QString::fromUtf8(c.sqlite)) << name;
        // MongoDB shares SQLite's expected column, since its literals follow the same plain
        // quoting.
        EXPECT_EQ(mg.quoteLiteral(c.value), QString::fromUtf8(c.sqlite)) << name;
        EXPECT_EQ(my.quoteLiteral(c.value), QString::fromUtf8(c.mysql)) << name;
        // Under NO_BACKSLASH_ESCAPES MySQL reads literals as SQLite does; the mode is
        // MySQL's alone.
        EXPECT_EQ(my.withoutBackslashEscapes().quoteLiteral(c.value), QString::fromUtf8(c.sqlite)) << name;
        EXPECT_EQ(pg.withoutBackslashEscapes().quoteLiteral(c.value), QString::fromUtf8(c.postgres)) << name;
    }
}

// Written into SQL files and statements without a raw NUL, which SQLite reads as the
// statement's end; PostgreSQL text holds none, and its writers refuse one first. MySQL's
// own client drops a raw carriage return from a file it reads in its default text mode,
// so MySQL literals spell line ends out too.
TEST(SQLDialectQuoting, ANulCharacterAndLineEndsAreSpelledOutWhereTheEngineKeepsThem)
{
    struct Case {
        QString value;
        const char *sqlite;
        const char *sqliteScript; // for the sqlite3 shell, which drops a CR before a LF
        const char *mysql;
        const char *mysqlWithoutBackslashEscapes;
    };
    // Texts with a NUL are built with an explicit length, because a terminator search would stop
    // at it. For "e\r\ncr\r" the script form spells out CR LF as char(13, 10) in one call and the
    // last CR as char(13). Without backslash escapes MySQL has no escape for NUL or CR, so the
    // whole text becomes hex, and _utf8mb4 makes it read as characters instead of binary. A line
    // feed alone does not need that, as the last row shows.
    const Case cases[] = {
        {QString::fromUtf16(u"a\0b", 3), "('a' || char(0) || 'b')", "('a' || char(0) || 'b')", "'a\\0b'",
         "_utf8mb4 X'610062'"},
        {QString::fromUtf16(u"\0\0'\\", 4), "(char(0, 0) || '''\\')", "(char(0, 0) || '''\\')",
         "'\\0\\0''\\\\'", "_utf8mb4 X'0000275c'"},
        {QString::fromUtf16(u"\0", 1), "(char(0))", "(char(0))", "'\\0'", "_utf8mb4 X'00'"},
        {QStringLiteral("e\r\ncr\r"), "'e\r\ncr\r'", "('e' || char(13, 10) || 'cr' || char(13))",
         "'e\\r\\ncr\\r'", "_utf8mb4 X'650d0a63720d'"},
        {QString::fromUtf16(u"\r\0", 2), "('\r' || char(0))", "(char(13, 0))", "'\\r\\0'", "_utf8mb4 X'0d00'"},
        {QStringLiteral("lf\n'\ttab"), "'lf\n''\ttab'", "('lf' || char(10) || '''\ttab')", "'lf\\n''\ttab'",
         "'lf\n''\ttab'"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(lite.quoteLiteral(c.value), QString::fromUtf8(c.sqlite));
        EXPECT_EQ(lite.forClientScript().quoteLiteral(c.value), QString::fromUtf8(c.sqliteScript));
        EXPECT_EQ(my.quoteLiteral(c.value), QString::fromUtf8(c.mysql));
        EXPECT_EQ(my.withoutBackslashEscapes().quoteLiteral(c.value), QString::fromUtf8(c.mysqlWithoutBackslashEscapes));
    }
}

// SQLite takes at most 127 arguments in a call; a run of more line ends or NULs is split.
TEST(SQLDialectQuoting, ASQLiteRunOfManyLineEndsIsSplitWithinTheCallLimit)
{
    // One call takes 100 codes at most, which stays below the limit. 150 line feeds therefore
    // become a call of 100 and one of 50, and 101 NULs a call of 100 and one of a single code.
    const SQLDialect script = lite.forClientScript();
    const QString tens = QStringList(100, QStringLiteral("10")).join(QStringLiteral(", "));
    EXPECT_EQ(script.quoteLiteral(QString(150, u'\n')),
              QStringLiteral("(char(%1) || char(%2))").arg(tens, QStringList(50, QStringLiteral("10")).join(QStringLiteral(", "))));
    const QString zeros = QStringList(100, QStringLiteral("0")).join(QStringLiteral(", "));
    EXPECT_EQ(lite.quoteLiteral(QString(101, QChar(u'\0'))), QStringLiteral("(char(%1) || char(0))").arg(zeros));
}

// SQLite parses each joined piece as an expression of its own: a text of more than 64
// pieces is one literal with escapes, which replace() undoes. The escape character
// itself is escaped too, and undone last.
TEST(SQLDialectQuoting, ASQLiteTextOfManyPiecesIsOneLiteralWithEscapes)
{
    const SQLDialect script = lite.forClientScript();
    // U+E000 is a private-use character, 57344 in decimal. Followed by a digit it stands for a
    // replaced character.
    const QChar escape(0xE000);
    // 64 repeats of "x" and a line feed plus the closing "x" make 129 pieces. Digits are given out
    // to the characters that occur, in the order CR, LF, NUL. Here just LF occurs, so it gets 1,
    // which is char 49.
    EXPECT_EQ(script.quoteLiteral(QStringLiteral("x\n").repeated(64) + u'x'), // 129 pieces
              QStringLiteral("replace('%1x', char(57344, 49), char(10))").arg((QStringLiteral("x") + escape + u'1').repeated(64)));
    // The text contains the marker followed by "1", which is also how a replaced CR is written.
    // The marker is therefore stored as marker plus "0", giving marker, "0", "1". Undoing that
    // first would recreate marker plus "1", and the CR step would then wrongly turn it into a CR;
    // this is why it is the outermost replace().
    const QString mixed = QStringLiteral("it's\r\n") + escape + QStringLiteral("1") + QString(1, QChar(u'\0'));
    EXPECT_EQ(script.quoteLiteral(mixed.repeated(30)),
              QStringLiteral("replace(replace(replace(replace('%1', char(57344, 49), char(13)), char(57344, 50), char(10)), "
                             "char(57344, 51), char(0)), char(57344, 48), char(57344))")
                  .arg((QStringLiteral("it''s") + escape + u'1' + escape + u'2' + escape + QStringLiteral("01") + escape + u'3')
                           .repeated(30)));
    // Statements the program sends itself keep line ends as they are: only NULs count.
    EXPECT_EQ(lite.quoteLiteral(QStringLiteral("a\nb").repeated(100)), u'\'' + QStringLiteral("a\nb").repeated(100) + u'\'');
}

// The dialect's own quote character is doubled inside a name and the other one is left as it is:
// a`b"c needs its backtick doubled in MySQL, while a`b passes unchanged through SQLite. An empty
// name still gets its quotes.
TEST(SQLDialectQuoting, IdentifiersAndBooleans)
{
    EXPECT_EQ(pg.quoteIdentifier(u"Order Lines"), QStringLiteral("\"Order Lines\""));
    EXPECT_EQ(pg.quoteIdentifier(u"a\"b"), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(lite.quoteIdentifier(u"a`b"), QStringLiteral("\"a`b\""));
    EXPECT_EQ(mg.quoteIdentifier(u"x"), QStringLiteral("\"x\""));
    EXPECT_EQ(my.quoteIdentifier(u"a`b\"c"), QStringLiteral("`a``b\"c`"));
    EXPECT_EQ(my.quoteIdentifier(u""), QStringLiteral("``"));

    EXPECT_EQ(pg.booleanLiteral(true), QStringLiteral("true"));
    EXPECT_EQ(pg.booleanLiteral(false), QStringLiteral("false"));
    for (const SQLDialect d : {lite, my, mg}) {
        EXPECT_EQ(d.booleanLiteral(true), QStringLiteral("1"));
        EXPECT_EQ(d.booleanLiteral(false), QStringLiteral("0"));
    }
}

// Cancelling stops the running statement and terminating ends the session, which MySQL expresses
// as KILL QUERY and KILL. SQLite runs inside the process and has no server session, so it offers
// neither. MongoDB uses killOp for both.
TEST(SQLDialectSessions, CancelAndTerminate)
{
    const QString pid = QStringLiteral("4242");
    EXPECT_EQ(pg.cancelBackendSQL(pid), QStringLiteral("SELECT pg_cancel_backend(4242)"));
    EXPECT_EQ(pg.terminateBackendSQL(pid), QStringLiteral("SELECT pg_terminate_backend(4242)"));
    EXPECT_EQ(my.cancelBackendSQL(pid), QStringLiteral("KILL QUERY 4242"));
    EXPECT_EQ(my.terminateBackendSQL(pid), QStringLiteral("KILL 4242"));
    EXPECT_EQ(lite.cancelBackendSQL(pid), std::nullopt);
    EXPECT_EQ(lite.terminateBackendSQL(pid), std::nullopt);
    EXPECT_EQ(mg.cancelBackendSQL(pid), QStringLiteral("db.runCommand({\"killOp\": 1, \"op\": 4242})"));
    EXPECT_EQ(mg.terminateBackendSQL(pid), mg.cancelBackendSQL(pid));
}

TEST(SQLDialectSessions, OnlyPlainProcessIdsReachTheServer)
{
    // The id goes into the statement unquoted, so anything but plain digits yields no statement at
    // all: no sign, space, hex or fraction. The last entry consists of digits but exceeds the
    // signed 64-bit maximum of 9223372036854775807.
    for (const char *bad : {"", "1; DROP TABLE t", "-1", "+1", " 1", "1 ", "0x10", "1.5", "12345678901234567890"}) {
        const QString pid = QString::fromLatin1(bad);
        EXPECT_EQ(pg.cancelBackendSQL(pid), std::nullopt) << bad;
        EXPECT_EQ(pg.terminateBackendSQL(pid), std::nullopt) << bad;
        EXPECT_EQ(my.cancelBackendSQL(pid), std::nullopt) << bad;
        EXPECT_EQ(my.terminateBackendSQL(pid), std::nullopt) << bad;
    }
    // MongoDB operation ids may be texts, as on a sharded cluster, so an id that is not a plain
    // number is written as a JSON string. Whatever it contains then stays inside the quotes as
    // data.
    EXPECT_EQ(mg.cancelBackendSQL(QStringLiteral("shard1:77")),
              QStringLiteral("db.runCommand({\"killOp\": 1, \"op\": \"shard1:77\"})"));
    EXPECT_EQ(mg.cancelBackendSQL(QStringLiteral("1}); db.dropDatabase(); ({")),
              QStringLiteral("db.runCommand({\"killOp\": 1, \"op\": \"1}); db.dropDatabase(); ({\"})"));
}

TEST(SQLDialectPaging, SQLPages)
{
    const TableRef users = table("users", QStringLiteral("app"));
    struct Case {
        SQLDialect dialect;
        TableRef table;
        QStringList columns;
        QStringList extra;
        std::optional<QString> where;
        QList<SortTerm> order;
        qint64 limit;
        qint64 offset;
        const char *expected;
    };
    // Columns are quoted, but the extra ones are not, since ctid and rowid name system columns. A
    // filter is trimmed, and one of blanks alone adds no WHERE. MongoDB ignores both column lists,
    // writes ascending and descending as 1 and -1, and uses the database "test" when no schema is
    // given. Its filter is passed to find() with its spaces, and a blank one becomes {}.
    const Case cases[] = {
        {pg, users, {}, {}, std::nullopt, {}, 100, 0, R"(SELECT * FROM "app"."users" LIMIT 100 OFFSET 0)"},
        {pg, users, {}, {QStringLiteral("ctid")}, std::nullopt, {}, 10, 0,
         R"(SELECT *, ctid FROM "app"."users" LIMIT 10 OFFSET 0)"},
        {lite, table("t"), {QStringLiteral("a"), QStringLiteral("b c")}, {QStringLiteral("rowid")},
         QStringLiteral("  \n "), {}, 50, 100, R"(SELECT "a", "b c", rowid FROM "t" LIMIT 50 OFFSET 100)"},
        {my, table("t", QStringLiteral("shop")), {QStringLiteral("id")}, {}, QStringLiteral("\n id > 3 \t"),
         {{QStringLiteral("name"), true}, {QStringLiteral("age"), false}}, 5, 15,
         "SELECT `id` FROM `shop`.`t` WHERE id > 3 ORDER BY `name` ASC, `age` DESC LIMIT 5 OFFSET 15"},
        {pg, table("t", QString()), {}, {}, QStringLiteral("x = 1"), {{QStringLiteral("x"), false}}, 1, 2,
         R"(SELECT * FROM ""."t" WHERE x = 1 ORDER BY "x" DESC LIMIT 1 OFFSET 2)"},
        {mg, users, {QStringLiteral("ignored")}, {QStringLiteral("ignored")}, std::nullopt, {}, 50, 0,
         R"(db.getSiblingDB("app").getCollection("users").find({}).skip(0).limit(50))"},
        {mg, users, {}, {}, std::nullopt, {{QStringLiteral("name"), true}, {QStringLiteral("age"), false}}, 50, 0,
         R"(db.getSiblingDB("app").getCollection("users").find({}).sort({"name": 1, "age": -1}).skip(0).limit(50))"},
        {mg, table("c"), {}, {}, QStringLiteral(" {a: 1} "), {}, 10, 20,
         R"(db.getSiblingDB("test").getCollection("c").find( {a: 1} ).skip(20).limit(10))"},
        {mg, table("c"), {}, {}, QStringLiteral("   "), {}, 10, 20,
         R"(db.getSiblingDB("test").getCollection("c").find({}).skip(20).limit(10))"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.dialect.pageSQL(c.table, c.columns, c.extra, c.where, c.order, c.limit, c.offset),
                  QString::fromUtf8(c.expected));
}

TEST(SQLDialectPaging, Counting)
{
    EXPECT_EQ(pg.countSQL(table("t", QStringLiteral("s")), std::nullopt), QStringLiteral(R"(SELECT count(*) FROM "s"."t")"));
    EXPECT_EQ(my.countSQL(table("t"), QStringLiteral(" a = 1 ")), QStringLiteral("SELECT count(*) FROM `t` WHERE a = 1"));
    EXPECT_EQ(lite.countSQL(table("t"), QStringLiteral("\t")), QStringLiteral(R"(SELECT count(*) FROM "t")"));
    // Here the MongoDB filter is trimmed, unlike in the paging command, and a missing one becomes
    // {} so that all documents are counted.
    EXPECT_EQ(mg.countSQL(table("c", QStringLiteral("app")), QStringLiteral("  {a: 1}  ")),
              QStringLiteral(R"(db.getSiblingDB("app").getCollection("c").countDocuments({a: 1}))"));
    EXPECT_EQ(mg.countSQL(table("c"), std::nullopt),
              QStringLiteral(R"(db.getSiblingDB("test").getCollection("c").countDocuments({}))"));
}

TEST(SQLDialectPaging, NumbersIgnoreTheLocale)
{
    test::DecimalCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no decimal-comma locale available";
    // The offset does not fit in 32 bits, and both numbers are long enough for a locale to insert
    // group separators, which would break the statement.
    EXPECT_EQ(pg.pageSQL(table("t"), {}, {}, std::nullopt, {}, 1234567, 9876543210),
              QStringLiteral(R"(SELECT * FROM "t" LIMIT 1234567 OFFSET 9876543210)"));
    // A negative offset is written as given; the builder does not clamp it.
    EXPECT_EQ(mg.pageSQL(table("t"), {}, {}, std::nullopt, {}, 1234567, -1),
              QStringLiteral(R"(db.getSiblingDB("test").getCollection("t").find({}).skip(-1).limit(1234567))"));
}

TEST(SQLDialectTypes, TypeNamesPerKind)
{
    const QList<InferredKind> kinds = allInferredKinds();
    // The three lists run parallel to the order of allInferredKinds(). A kind added or moved there
    // needs the same change here.
    const QStringList postgres{"integer", "bigint", "numeric", "boolean", "date", "timestamptz", "text"};
    const QStringList sqlite{"INTEGER", "INTEGER", "REAL", "INTEGER", "TEXT", "TEXT", "TEXT"};
    const QStringList mysql{"int", "bigint", "decimal(38,10)", "tinyint(1)", "date", "datetime(6)", "longtext"};
    // Stops the test before the loop can index past the end of the seven-entry lists.
    ASSERT_EQ(kinds.size(), 7);
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(pg.typeName(kinds[i]), postgres[i]);
        EXPECT_EQ(lite.typeName(kinds[i]), sqlite[i]);
        EXPECT_EQ(my.typeName(kinds[i]), mysql[i]);
        EXPECT_EQ(mg.typeName(kinds[i]), QStringLiteral("string"));
        // The round trip uses the kind's own name, because type names are ambiguous: SQLite has
        // INTEGER for three of the kinds.
        EXPECT_EQ(inferredKindFromString(toString(kinds[i])), kinds[i]);
    }
    EXPECT_EQ(inferredKindFromString(u"Integer"), std::nullopt);
}

TEST(SQLDialectDDL, CreateTable)
{
    // Names are quoted but the type is inserted as written, which is why it can carry a constraint
    // such as NOT NULL. Callers have to pass valid SQL there.
    const QList<ColumnDefinition> columns{{QStringLiteral("name"), QStringLiteral("text")},
                                          {QStringLiteral("born at"), QStringLiteral("timestamptz NOT NULL")}};
    EXPECT_EQ(pg.createTableSQL(table("people", QStringLiteral("public")), columns, true),
              QStringLiteral("CREATE TABLE \"public\".\"people\" (\n"
                             "    \"id\" bigserial PRIMARY KEY,\n"
                             "    \"name\" text,\n"
                             "    \"born at\" timestamptz NOT NULL\n"
                             ")"));
    EXPECT_EQ(my.createTableSQL(table("p"), {{QStringLiteral("n"), QStringLiteral("int")}}, true),
              QStringLiteral("CREATE TABLE `p` (\n    `id` bigint AUTO_INCREMENT PRIMARY KEY,\n    `n` int\n)"));
    // With no columns the key stands alone, and no comma may follow it. An INTEGER PRIMARY KEY in
    // SQLite is an alias for the rowid and is filled in automatically.
    EXPECT_EQ(lite.createTableSQL(table("p"), {}, true), QStringLiteral("CREATE TABLE \"p\" (\n    \"id\" INTEGER PRIMARY KEY\n)"));
    EXPECT_EQ(lite.createTableSQL(table("p"), {{QStringLiteral("n"), QStringLiteral("TEXT")}}, false),
              QStringLiteral("CREATE TABLE \"p\" (\n    \"n\" TEXT\n)"));
    // Asking for an id column has no effect for MongoDB, which gives each document its own _id.
    EXPECT_EQ(mg.createTableSQL(table("p"), {{QStringLiteral("n"), QStringLiteral("string")}}, true),
              QStringLiteral("CREATE TABLE \"p\" (\n    \"n\" string\n)"));
}

TEST(SQLDialectDDL, DropTruncateRenameCreateSchema)
{
    const TableRef t = table("t", QStringLiteral("s"));
    struct Case {
        SQLDialect dialect;
        const char *drop;
        const char *dropCascade;
        const char *truncateCascade;
        const char *rename;
        const char *schema;
    };
    // CASCADE appears for PostgreSQL alone; the others ignore the flag. SQLite has no TRUNCATE and
    // deletes the rows instead. The SQL forms of ALTER TABLE take a bare new name, so the table
    // stays in its schema, while MongoDB's renameCollection wants the full "database.collection"
    // on both sides and has to run against admin. MySQL treats a schema as a database.
    const Case cases[] = {
        {pg, R"(DROP TABLE "s"."t")", R"(DROP TABLE "s"."t" CASCADE)", R"(TRUNCATE TABLE "s"."t" CASCADE)",
         R"(ALTER TABLE "s"."t" RENAME TO "u v")", R"(CREATE SCHEMA "n""s")"},
        {lite, R"(DROP TABLE "s"."t")", R"(DROP TABLE "s"."t")", R"(DELETE FROM "s"."t")",
         R"(ALTER TABLE "s"."t" RENAME TO "u v")", R"(CREATE SCHEMA "n""s")"},
        {my, "DROP TABLE `s`.`t`", "DROP TABLE `s`.`t`", "TRUNCATE TABLE `s`.`t`", "RENAME TABLE `s`.`t` TO `u v`",
         "CREATE DATABASE `n\"s`"},
        // MongoDB gets shell commands: SQL would only ever fail there.
        {mg, R"(db.getSiblingDB("s").getCollection("t").drop())", R"(db.getSiblingDB("s").getCollection("t").drop())",
         R"(db.getSiblingDB("s").getCollection("t").deleteMany({}))",
         R"(db.getSiblingDB("admin").runCommand({"renameCollection": "s.t", "to": "s.u v"}))", R"(CREATE SCHEMA "n""s")"},
    };
    for (const Case &c : cases) {
        // Names the dialect in a failure message, which otherwise would not tell which row of the
        // table failed.
        SCOPED_TRACE(c.dialect.rawValue().toStdString());
        EXPECT_EQ(c.dialect.dropTableSQL(t, false), QString::fromUtf8(c.drop));
        EXPECT_EQ(c.dialect.dropTableSQL(t, true), QString::fromUtf8(c.dropCascade));
        EXPECT_EQ(c.dialect.truncateSQL(t, true), QString::fromUtf8(c.truncateCascade));
        EXPECT_EQ(c.dialect.renameTableSQL(t, QStringLiteral("u v")), QString::fromUtf8(c.rename));
        EXPECT_EQ(c.dialect.createSchemaSQL(QStringLiteral("n\"s")), QString::fromUtf8(c.schema));
    }
    EXPECT_EQ(pg.truncateSQL(t, false), QStringLiteral(R"(TRUNCATE TABLE "s"."t")"));
}

TEST(SQLDialectJson, JsonStringsAndCollections)
{
    EXPECT_EQ(SQLDialect::jsonString(u"a/b"), QStringLiteral("\"a/b\""));
    EXPECT_EQ(SQLDialect::jsonString(u"say \"hi\""), QStringLiteral(R"("say \"hi\"")"));
    EXPECT_EQ(SQLDialect::jsonString(u""), QStringLiteral("\"\""));

    // Every text must come back whole from a JSON reader: controls, backslashes,
    // non-BMP characters and text that looks like JSON syntax.
    const QString awkward = QString::fromUtf16(u"\\ \" \n \t \x01 \x1f ] } \u00e9 \U0001F600 \u2028 end");
    const QString json = SQLDialect::jsonString(awkward);
    // jsonString() returns a bare string, and QJsonDocument accepts an array or object at the top
    // level, so the text is wrapped in brackets before parsing.
    const QJsonDocument parsed = QJsonDocument::fromJson(("[" + json + "]").toUtf8());
    ASSERT_TRUE(parsed.isArray());
    EXPECT_EQ(parsed.array().at(0).toString(), awkward);
    // A raw newline is not allowed inside a JSON string and would also break a command written on
    // one line, so it has to appear as \n.
    EXPECT_FALSE(json.contains(QChar(u'\n')));

    // Database and collection names are both written as JSON strings: the quote is escaped and the
    // slash stays as it is.
    EXPECT_EQ(SQLDialect::mongoCollection(TableRef{QStringLiteral("a\"b"), QStringLiteral("c/d"), false}),
              QStringLiteral(R"(db.getSiblingDB("a\"b").getCollection("c/d"))"));
}
