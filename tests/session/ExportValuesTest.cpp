// Exports write the values the engine holds: each file read back (by a JSON reader or by
// the engine itself) gives the stored values, not values guessed from a column's type.
#include "session/CSVImport.h"
#include "session/EngineClient.h"
#include "session/ExportRun.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// Exports the table tab's table, or the result when one is given, and answers the file.
QByteArray exported(const ConnectedTabs &tabs, const QString &table, Exporters::Format format,
                    std::optional<QueryResult> result = std::nullopt)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out"));
    auto tab = result ? tabs.queryTab(result->statement) : tabs.tableTab(table);
    ExportRun run(tab.get(), format, std::move(result));
    runTask(run.exportTo(path));
    EXPECT_EQ(run.done(), path) << run.error().value_or(QString()).toStdString();
    return contents(path);
}

QJsonArray jsonArray(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    return document.array();
}

} // namespace

// A boolean array is no boolean, and numbers inside json and jsonb keep every digit the
// engine keeps: the file holds the number as written, not as a double rounds it.
TEST(JSONExport, PostgreSQLArraysOfBooleansAndNumbersInsideJSONKeepTheirValues)
{
    auto tabs = ConnectedTabs::postgres(QStringLiteral(
        "CREATE TABLE @.v (id int PRIMARY KEY, flags bool[], j jsonb, raw json);"
        "INSERT INTO @.v VALUES (1, '{t,t}', '{\"b\": 12345678901234567890123, \"a\": 1.000000000000000000001}',"
        " '[0.1000000000000000000000000001, {\"z\": 1, \"z\": -2.50e-3}]'),"
        " (2, '{f,NULL}', '1.5e3', '\"t\"')"));
    MARLOX_REQUIRE_PG_TABS(tabs);
    const QByteArray text = exported(*tabs, QStringLiteral("v"), Exporters::Format::json);
    const QJsonArray rows = jsonArray(text);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("flags")), QJsonValue(QStringLiteral("{t,t}")));
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("flags")), QJsonValue(QStringLiteral("{f,NULL}")));
    EXPECT_TRUE(text.contains("{\"a\":1.000000000000000000001,\"b\":12345678901234567890123}")) << text.toStdString();
    EXPECT_TRUE(text.contains("[0.1000000000000000000000000001,{\"z\":1,\"z\":-2.50e-3}]")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"j\":1500")) << text.toStdString(); // jsonb keeps 1.5e3 as 1500
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("raw")), QJsonValue(QStringLiteral("t")));
}

// A json value may spell a character as an escape that names half of one (a lone
// surrogate, "\ud800"): PostgreSQL's json and SQLite keep it so. The file writes that
// escape again, not a "?" that UTF-8 puts in its place; a whole pair, and every other
// character, stay themselves.
TEST(JSONExport, AnEscapedLoneSurrogateInsideJSONStaysTheEscape)
{
    const QString setup = QStringLiteral(
        "CREATE TABLE @.j (id int PRIMARY KEY, v json);"
        "INSERT INTO @.j VALUES (1, '\"\\ud800\"'), (2, '{\"k\\udc00\": [\"a\\ud83d\", \"\\ud83d\\ude00\\ufeff\"]}'),"
        " (3, '\"\\udfff\\ud800x\"')");
    const QByteArray expected = "[\n{\"id\":1,\"v\":\"\\ud800\"},\n"
                                "{\"id\":2,\"v\":{\"k\\udc00\":[\"a\\ud83d\",\"\xF0\x9F\x98\x80\xEF\xBB\xBF\"]}},\n"
                                "{\"id\":3,\"v\":\"\\udfff\\ud800x\"}\n]\n";
    auto sqlite = ConnectedTabs::sqlite(QString(setup).replace(QStringLiteral("@."), QString()));
    EXPECT_EQ(exported(*sqlite, QStringLiteral("j"), Exporters::Format::json), expected);
    auto tabs = ConnectedTabs::postgres(setup);
    MARLOX_REQUIRE_PG_TABS(tabs);
    EXPECT_EQ(exported(*tabs, QStringLiteral("j"), Exporters::Format::json), expected);
}

// Each column of a result is written, also where two share a name.
TEST(JSONExport, ResultColumnsOfOneNameAreAllKept)
{
    auto tabs = ConnectedTabs::postgres(QString());
    MARLOX_REQUIRE_PG_TABS(tabs);
    const QueryResult result =
        tabs->exec(QStringLiteral("SELECT 1 AS id, 2 AS id, 3 AS id_2, 'x' AS name")).first();
    const QJsonArray rows = jsonArray(exported(*tabs, QString(), Exporters::Format::json, result));
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows[0].toObject();
    EXPECT_EQ(row.size(), 4);
    EXPECT_EQ(row.value(QStringLiteral("id")), QJsonValue(1));
    EXPECT_EQ(row.value(QStringLiteral("id_2")), QJsonValue(3));
    EXPECT_EQ(row.value(QStringLiteral("id_3")), QJsonValue(2));
    EXPECT_EQ(row.value(QStringLiteral("name")), QJsonValue(QStringLiteral("x")));
}

// SQLite keeps any value in a BOOLEAN column: only a boolean's own spellings are written
// as true or false, everything else as what it is.
TEST(JSONExport, SQLiteBooleanColumnsWriteOnlyBooleansAsBooleans)
{
    auto tabs = ConnectedTabs::sqlite(QStringLiteral(
        "CREATE TABLE f (id INTEGER PRIMARY KEY, b BOOLEAN);"
        "INSERT INTO f VALUES (1, 1), (2, 0), (3, 2), (4, -1), (5, 'TRUE'), (6, 'yes'), (7, NULL), (8, 'true')"));
    const QJsonArray rows = jsonArray(exported(*tabs, QStringLiteral("f"), Exporters::Format::json));
    QList<QJsonValue> values;
    for (const QJsonValue &row : rows)
        values.append(row.toObject().value(QStringLiteral("b")));
    EXPECT_EQ(values, (QList<QJsonValue>{true, false, QStringLiteral("2"), QStringLiteral("-1"), QStringLiteral("TRUE"),
                                         QStringLiteral("yes"), QJsonValue::Null, true}));
}

// A SQLite column takes values of every storage class; each comes back from a table's
// file in its own: integers and reals as numbers, texts as texts, blobs as blobs.
TEST(InsertExport, SQLiteValuesKeepTheirStorageClass)
{
    const QString values = QStringLiteral(
        "(1, 12), (2, '12'), (3, 1.5), (4, '1.5'), (5, 9e999), (6, -9e999), (7, X'00FF'), (8, NULL), (9, 'x'),"
        " (10, 9223372036854775807), (11, 0.1), (12, -0.0), (13, 1e20)");
    auto tabs = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, a); INSERT INTO t VALUES ")
                                      + values);
    const QByteArray file = exported(*tabs, QStringLiteral("t"), Exporters::Format::insert);
    tabs->exec(QStringLiteral("CREATE TABLE t2 (id INTEGER PRIMARY KEY, a)"));
    const QString script =
        QString::fromUtf8(file).replace(QStringLiteral("INSERT INTO \"t\""), QStringLiteral("INSERT INTO \"t2\""));
    for (const QueryResult &inserted : tabs->exec(script))
        ASSERT_FALSE(inserted.error) << inserted.error->message.toStdString();
    const QueryResult same = tabs->exec(QStringLiteral(
        "SELECT t.id, typeof(t.a), typeof(t2.a), t.a IS t2.a FROM t JOIN t2 USING (id) ORDER BY t.id")).first();
    ASSERT_EQ(same.rows.size(), 13) << file.toStdString();
    for (qsizetype row = 0; row < same.rows.size(); ++row) {
        EXPECT_EQ(same.rows.value(row, 2), same.rows.value(row, 1)) << "id " << row + 1 << "\n" << file.toStdString();
        EXPECT_EQ(same.rows.value(row, 3), QStringLiteral("1")) << "id " << row + 1 << "\n" << file.toStdString();
    }
}

// The same holds for a query's result: the sqlite3 shell loads its file into a table of
// no declared types, whose values have the storage classes of the result's, also in a
// column that an expression computes.
TEST(InsertExport, SQLiteQueryResultValuesKeepTheirStorageClass)
{
    auto tabs = ConnectedTabs::sqlite(QStringLiteral(
        "CREATE TABLE t (id INTEGER PRIMARY KEY, a); INSERT INTO t VALUES "
        "(1, 12), (2, '12'), (3, 1.5), (4, '1.5'), (5, 9e999), (6, -9e999), (7, X'00FF'), (8, NULL), (9, 'text'),"
        " (10, 9223372036854775807), (11, 0.1), (12, -0.0), (13, 1e20), (14, 7)"));
    const QString select = QStringLiteral("SELECT id, a, a + 0 AS sum, typeof(a) AS kind FROM t ORDER BY id");
    QueryResult result = tabs->exec(select).first();
    result.statement = select;
    ASSERT_EQ(result.rows.size(), 14);
    const QByteArray file = exported(*tabs, QString(), Exporters::Format::insert, result);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("result.sql"));
    writeFile(path, file);
    tabs->exec(QStringLiteral("CREATE TABLE \"table\" (id, a, sum, kind)"));
    const std::optional<QString> complaint = loadWithEnginesClient(Engine::sqlite, *tabs, path);
    ASSERT_FALSE(complaint) << complaint->toStdString() << "\n" << file.toStdString();

    const auto described = [&](const QString &query) {
        const QueryResult read = tabs->exec(query).first();
        QStringList lines;
        for (qsizetype row = 0; row < read.rows.size(); ++row)
            lines.append(read.rows.value(row, 0).value_or(QString()));
        return lines;
    };
    const QStringList held = described(QStringLiteral(
        "SELECT id || ' ' || typeof(a) || ' ' || typeof(a + 0) || ' ' || quote(a) || ' ' || quote(a + 0) FROM t ORDER BY id"));
    ASSERT_EQ(held.size(), 14);
    EXPECT_EQ(described(QStringLiteral("SELECT id || ' ' || typeof(a) || ' ' || typeof(sum) || ' ' || quote(a) || ' ' "
                                       "|| quote(sum) FROM \"table\" ORDER BY id")),
              held)
        << file.toStdString();
}

// A MariaDB BIT value is its number: in a result (the grid shows and copies it), in JSON,
// and in an SQL INSERT file, unquoted, so that the file loads back into the BIT column.
TEST(BitExport, MariaDBBitsAreTheirNumbersInResultsAndFiles)
{
    auto tabs = ConnectedTabs::mariadbOwnDatabase(QStringLiteral(
        "CREATE TABLE bits (id INT PRIMARY KEY, f BIT(1), b BIT(8), w BIT(64));"
        "INSERT INTO bits VALUES (1, 1, 0xA5, 0xFFFFFFFFFFFFFFFF), (2, 0, 0, 1), (3, b'0', 65, NULL)"));
    MARLOX_REQUIRE_ENGINE(tabs, Engine::mariadb);
    const QString select = QStringLiteral("SELECT f, b, w FROM %1 ORDER BY id");
    const ResultRows expected{{0, {QStringLiteral("1"), QStringLiteral("165"), QStringLiteral("18446744073709551615")}},
                              {1, {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")}},
                              {2, {QStringLiteral("0"), QStringLiteral("65"), std::nullopt}}};
    EXPECT_EQ(tabs->exec(select.arg(QStringLiteral("bits"))).first().rows, expected);

    // JSON numbers, as CSV, SQL INSERT and copies write them; a bit(64) value beyond a
    // signed 64-bit integer is a string, as a bigint unsigned one is.
    const QJsonArray rows = jsonArray(exported(*tabs, QStringLiteral("bits"), Exporters::Format::json));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("b")), QJsonValue(165));
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("w")), QJsonValue(QStringLiteral("18446744073709551615")));
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("w")), QJsonValue(1));
    EXPECT_EQ(rows[2].toObject().value(QStringLiteral("f")), QJsonValue(0));

    const QByteArray file = exported(*tabs, QStringLiteral("bits"), Exporters::Format::insert);
    tabs->exec(QStringLiteral("RENAME TABLE bits TO sent; CREATE TABLE bits LIKE sent"));
    for (const QueryResult &inserted : tabs->exec(QString::fromUtf8(file)))
        ASSERT_FALSE(inserted.error) << inserted.error->message.toStdString() << "\n" << file.toStdString();
    EXPECT_EQ(tabs->exec(select.arg(QStringLiteral("bits"))).first().rows, expected) << file.toStdString();
}

// Typed into the grid, a BIT cell takes the number typed: 1 in a BIT(8) sets the lowest
// bit (not the bits of the character "1"), and 0 turns a BIT(1) flag off.
TEST(BitEdits, ANumberTypedIntoABitCellIsWrittenAsThatNumber)
{
    auto tabs = ConnectedTabs::mariadbOwnDatabase(QStringLiteral(
        "CREATE TABLE bits (id INT PRIMARY KEY, f BIT(1), b BIT(8)); INSERT INTO bits VALUES (1, 1, 0xA5)"));
    MARLOX_REQUIRE_ENGINE(tabs, Engine::mariadb);
    auto tab = tabs->tableTab(QStringLiteral("bits"));
    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->result()) << (tab->error() ? tab->error()->message.toStdString() : std::string());
    const QList<ColumnMeta> &columns = tab->result()->columns;
    const ResultRow row = tab->result()->rows.at(0);
    EXPECT_EQ(row.values, (CellRow{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("165")}));
    tab->edit(row, columns[1], QStringLiteral("0"));
    tab->edit(row, columns[2], QStringLiteral("1"));
    const std::optional<DatabaseError> error = runTask(tab->apply(false));
    ASSERT_FALSE(error) << error->message.toStdString();
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT f + 0, b + 0 FROM bits")).first().rows,
              (ResultRows{{0, {QStringLiteral("0"), QStringLiteral("1")}}}));
}

// A table of bits exported and imported back holds the same bits, through the program
// (CSV, an existing table) and through MariaDB's own client (SQL INSERT): each value goes
// in as the number it is, never as text the server would take for bytes ("10" as 12592).
TEST(BitExport, AnExportedTableOfBitsImportsBackWithEveryBit)
{
    auto tabs = ConnectedTabs::mariadbOwnDatabase(QStringLiteral(
        "CREATE TABLE bits (id INT PRIMARY KEY, f BIT(1), b BIT(8), w BIT(64));"
        "INSERT INTO bits VALUES (1, 1, 0xA5, 0xFFFFFFFFFFFFFFFF), (2, 0, 10, 10), (3, b'0', 255, 0x8000000000000000),"
        " (4, NULL, 0, 9007199254740993), (5, 1, NULL, NULL)"));
    MARLOX_REQUIRE_ENGINE(tabs, Engine::mariadb);
    const QString read = QStringLiteral("SELECT id, bin(f), bin(b), bin(w) FROM %1 ORDER BY id");
    const ResultRows sent = tabs->exec(read.arg(QStringLiteral("bits"))).first().rows;
    ASSERT_EQ(sent.size(), 5);

    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("bits.csv"));
    writeFile(csv, exported(*tabs, QStringLiteral("bits"), Exporters::Format::csv));
    tabs->exec(QStringLiteral("CREATE TABLE from_csv LIKE bits"));
    CSVImport imported(*tabs->session, csv, TableRef{tabs->schema, QStringLiteral("from_csv"), false});
    runTask(imported.appear());
    runTask(imported.run());
    ASSERT_FALSE(imported.error()) << imported.error()->message.toStdString();
    EXPECT_EQ(tabs->exec(read.arg(QStringLiteral("from_csv"))).first().rows, sent) << contents(csv).toStdString();

    const QString sql = folder.filePath(QStringLiteral("bits.sql"));
    writeFile(sql, exported(*tabs, QStringLiteral("bits"), Exporters::Format::insert));
    tabs->exec(QStringLiteral("RENAME TABLE bits TO sent; CREATE TABLE bits LIKE sent"));
    const std::optional<QString> complaint = loadWithEnginesClient(Engine::mariadb, *tabs, sql);
    ASSERT_FALSE(complaint) << complaint->toStdString();
    EXPECT_EQ(tabs->exec(read.arg(QStringLiteral("bits"))).first().rows, sent) << contents(sql).toStdString();
}

// A CSV cell goes into a BIT column as the number it names; one that names no number the
// column holds (a word, a negative number, one beyond its bits) stops the import naming
// its row and column, and nothing of it stays.
TEST(BitImport, ACellThatIsNoNumberOfTheColumnsBitsIsRefused)
{
    auto tabs = ConnectedTabs::mariadbOwnDatabase(QStringLiteral("CREATE TABLE flags (id INT, b BIT(16))"));
    MARLOX_REQUIRE_ENGINE(tabs, Engine::mariadb);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("flags.csv"));
    const TableRef table{tabs->schema, QStringLiteral("flags"), false};
    for (const char *cell : {"x", "-1", "65536", "1.5", "0x10", "b'11'"}) {
        writeFile(path, QByteArray("id,b\n1,11\n2,") + cell + "\n");
        CSVImport refused(*tabs->session, path, table);
        runTask(refused.appear());
        runTask(refused.run());
        ASSERT_TRUE(refused.error()) << cell;
        EXPECT_TRUE(refused.error()->message.startsWith(QStringLiteral("Row 2, column \"b\": "))) << cell << ": "
                                                                                                 << refused.error()->message.toStdString();
        EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM flags")).first().rows.value(0, 0), QStringLiteral("0"));
    }
    writeFile(path, "id,b\n1,11\n2,65535\n3,\n4, 0 \n");
    CSVImport held(*tabs->session, path, table);
    runTask(held.appear());
    runTask(held.run());
    ASSERT_FALSE(held.error()) << held.error()->message.toStdString();
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT b + 0 FROM flags ORDER BY id")).first().rows,
              (ResultRows{{0, {QStringLiteral("11")}}, {1, {QStringLiteral("65535")}}, {2, {std::nullopt}},
                          {3, {QStringLiteral("0")}}}));
}

// A number is written in JSON as the engine gives it: PostgreSQL's and MariaDB's numeric
// 0.0000899 as 0.0000899 (not 8.99e-05), 0.0009 as 0.0009, in a table's file and in a
// result's, and inside a jsonb value as it stands there.
TEST(JSONExport, NumbersAreWrittenAsTheEngineSpellsThem)
{
    for (const Engine engine : {Engine::postgres, Engine::mariadb}) {
        const QString setup = QStringLiteral(
            "CREATE TABLE @.n (id int PRIMARY KEY, small numeric(10,7), tiny decimal(5,4), wide numeric(30,2));"
            "INSERT INTO @.n VALUES (1, 0.0000899, 0.0009, 100000000000000000000.50)");
        auto tabs = engine == Engine::postgres ? ConnectedTabs::postgres(setup)
                                               : ConnectedTabs::mariadbOwnDatabase(QString(setup).replace(
                                                     QStringLiteral("numeric"), QStringLiteral("decimal")));
        MARLOX_REQUIRE_ENGINE(tabs, engine);
        const QByteArray file = exported(*tabs, QStringLiteral("n"), Exporters::Format::json);
        EXPECT_TRUE(file.contains("{\"id\":1,\"small\":0.0000899,\"tiny\":0.0009,\"wide\":\"100000000000000000000.50\"}"))
            << engineName(engine) << ": " << file.toStdString();
        const QString select = QStringLiteral("SELECT small, tiny FROM ")
            + tabs->session->dialect().qualifiedName(TableRef{tabs->schema, QStringLiteral("n"), false});
        QueryResult result = tabs->exec(select).first();
        result.statement = select;
        const QByteArray chosen = exported(*tabs, QString(), Exporters::Format::json, result);
        EXPECT_TRUE(chosen.contains("{\"small\":0.0000899,\"tiny\":0.0009}")) << engineName(engine) << ": " << chosen.toStdString();
    }
    auto tabs = ConnectedTabs::postgres(QString());
    MARLOX_REQUIRE_PG_TABS(tabs);
    QueryResult inside = tabs->exec(QStringLiteral("SELECT '{\"n\": 0.0000899}'::jsonb AS j")).first();
    inside.statement = QStringLiteral("SELECT '{\"n\": 0.0000899}'::jsonb AS j");
    const QByteArray json = exported(*tabs, QString(), Exporters::Format::json, inside);
    EXPECT_TRUE(json.contains("{\"j\":{\"n\":0.0000899}}")) << json.toStdString();
}
