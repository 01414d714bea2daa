// Every writer converts a value by the type of the column it goes into: a CSV import
// into an existing table, a table copy and the grid's applied edits and new rows. Each
// value is read back with the engine's own client.
#include "session/CSVImport.h"
#include "session/EngineClient.h"
#include "session/ExportRun.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"
#include "transfer/TableTransfer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

std::unique_ptr<ConnectedTabs> openOwn(Engine engine, const QString &setup)
{
    switch (engine) {
    case Engine::postgres: return ConnectedTabs::postgres(setup);
    case Engine::mariadb: return ConnectedTabs::mariadbOwnDatabase(setup);
    case Engine::sqlite: return ConnectedTabs::sqlite(QString(setup).replace(QStringLiteral("@."), QString()));
    }
    return nullptr;
}

QString qualified(const ConnectedTabs &tabs, const QString &name)
{
    return tabs.session->dialect().qualifiedName(TableRef{tabs.schema, name, false});
}

// Imports `file` into the existing table `name`; answers the error message, or "".
QString importInto(const ConnectedTabs &tabs, const QString &name, const QByteArray &file, bool emptyAsNull = true)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(name + QStringLiteral(".csv"));
    writeFile(path, file);
    CSVImport import(*tabs.session, path, TableRef{tabs.schema, name, false});
    runTask(import.appear());
    import.setEmptyAsNull(emptyAsNull);
    runTask(import.run());
    return import.error() ? import.error()->message : QString();
}

// A Boolean column as each engine declares one, and a text column beside it.
class BooleanColumns : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        tabs = openOwn(GetParam(), QStringLiteral("CREATE TABLE @.flags (id int PRIMARY KEY, b BOOLEAN, t varchar(10))"));
        MARLOX_REQUIRE_ENGINE(tabs, GetParam());
    }

    // id, what b reads as in a condition (and, on SQLite, the class it is stored in), t.
    QStringList flags() const
    {
        const QString stored = GetParam() == Engine::sqlite ? QStringLiteral(" || ' ' || typeof(b)") : QString();
        return rowsFromEnginesClient(GetParam(), *tabs,
                                     QStringLiteral("SELECT id, CASE WHEN b THEN 'on' WHEN NOT b THEN 'off' ELSE 'null' END")
                                         + stored + QStringLiteral(", coalesce(t, 'NULL') FROM ") + qualified(*tabs, QStringLiteral("flags"))
                                         + QStringLiteral(" ORDER BY id"));
    }

    std::unique_ptr<ConnectedTabs> tabs;
};

} // namespace

// The spellings a new table's Boolean column reads (true/false, t/f, yes/no in any case,
// with spaces around) are the engine's Boolean in an existing one too, and numbers go
// as they are; the text column beside it keeps every cell as written.
TEST_P(BooleanColumns, AnImportReadsTheBooleanWordsAndTextColumnsKeepThem)
{
    const QByteArray file = "id,b,t\n1,true,true\n2,false,false\n3,t,t\n4,f,f\n5,YES,YES\n6,no,no\n"
                            "7,\" True \",\" True \"\n8,1,1\n9,0,0\n10,,x\n";
    ASSERT_EQ(importInto(*tabs, QStringLiteral("flags"), file), QString());
    const QString integer = GetParam() == Engine::sqlite ? QStringLiteral(" integer") : QString();
    EXPECT_EQ(flags(), (QStringList{QStringLiteral("1|on%1|true").arg(integer), QStringLiteral("2|off%1|false").arg(integer),
                                    QStringLiteral("3|on%1|t").arg(integer), QStringLiteral("4|off%1|f").arg(integer),
                                    QStringLiteral("5|on%1|YES").arg(integer), QStringLiteral("6|off%1|no").arg(integer),
                                    QStringLiteral("7|on%1| True ").arg(integer), QStringLiteral("8|on%1|1").arg(integer),
                                    QStringLiteral("9|off%1|0").arg(integer),
                                    QStringLiteral("10|null%1|x").arg(GetParam() == Engine::sqlite ? QStringLiteral(" null")
                                                                                                  : QString())}));
}

// A word that is no Boolean is refused naming its row and column, and nothing stays;
// SQLite, which keeps any value in any column, keeps it as the text it is.
TEST_P(BooleanColumns, AWordThatIsNoBooleanIsRefusedNamingItsRowAndColumn)
{
    const QString error = importInto(*tabs, QStringLiteral("flags"), "id,b,t\n1,true,a\n2,no,b\n3,maybe,c\n");
    if (GetParam() == Engine::sqlite) {
        ASSERT_EQ(error, QString());
        EXPECT_EQ(rowsFromEnginesClient(GetParam(), *tabs, QStringLiteral("SELECT typeof(b), b FROM flags ORDER BY id")),
                  (QStringList{QStringLiteral("integer|1"), QStringLiteral("integer|0"), QStringLiteral("text|maybe")}));
        return;
    }
    EXPECT_TRUE(error.startsWith(QStringLiteral("Row 3, column \"b\": "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("maybe"))) << error.toStdString();
    EXPECT_EQ(flags(), QStringList());
}

// A word typed into a Boolean cell of the grid is the engine's Boolean too, on the plain
// apply and on the one that records undo; a text cell keeps it.
TEST_P(BooleanColumns, AWordTypedIntoABooleanCellIsTheEnginesBoolean)
{
    for (const bool recordUndo : {false, true}) {
        tabs->exec(QStringLiteral("DELETE FROM ") + qualified(*tabs, QStringLiteral("flags")));
        tabs->exec(QStringLiteral("INSERT INTO ") + qualified(*tabs, QStringLiteral("flags"))
                   + QStringLiteral(" (id) VALUES (1), (2)"));
        auto tab = tabs->tableTab(QStringLiteral("flags"));
        runTask(tab->loadPage(true));
        ASSERT_TRUE(tab->result()) << (tab->error() ? tab->error()->message.toStdString() : std::string());
        const QList<ColumnMeta> &columns = tab->result()->columns;
        const ResultRows rows = tab->result()->rows;
        tab->edit(rows[0], columns[1], QStringLiteral("yes"));
        tab->edit(rows[0], columns[2], QStringLiteral("yes"));
        tab->edit(rows[1], columns[1], QStringLiteral("False"));
        const std::optional<DatabaseError> error = runTask(tab->apply(recordUndo));
        ASSERT_FALSE(error) << error->message.toStdString() << " (undo " << recordUndo << ")";
        const QString integer = GetParam() == Engine::sqlite ? QStringLiteral(" integer") : QString();
        EXPECT_EQ(flags(), (QStringList{QStringLiteral("1|on%1|yes").arg(integer),
                                        QStringLiteral("2|off%1|NULL").arg(integer)}))
            << "undo " << recordUndo;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, BooleanColumns, testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         [](const testing::TestParamInfo<Engine> &info) { return engineName(info.param); });

// A Boolean a copy reads goes into its target column by that column's type: the
// engine's Boolean in a Boolean column, 1 or 0 in a number column, and the source's own
// text (PostgreSQL's t and f) in a text column, read back with each engine's client. A
// table the copy creates holds the engine's Boolean (1 or 0 where it has none).
class BooleanCopies : public ::testing::TestWithParam<Engine> {};

TEST_P(BooleanCopies, ABooleanIsTheTargetsBooleanANumberOrTheSourcesText)
{
    auto source = ConnectedTabs::postgres(QStringLiteral(
        "CREATE TABLE @.flags (id int PRIMARY KEY, as_text boolean, as_number boolean, as_bool boolean);"
        "INSERT INTO @.flags VALUES (1, true, true, true), (2, false, false, false), (3, NULL, NULL, NULL)"));
    MARLOX_REQUIRE_PG_TABS(source);
    auto target = openOwn(GetParam(), QStringLiteral(
        "CREATE TABLE @.flags (id int, as_text varchar(5), as_number int, as_bool BOOLEAN)"));
    MARLOX_REQUIRE_ENGINE(target, GetParam());
    for (const bool create : {false, true}) {
        TableTransfer transfer(*source->session, TableRef{source->schema, QStringLiteral("flags"), false});
        transfer.setTarget(target->session);
        if (target->schema)
            transfer.setTargetSchema(*target->schema);
        transfer.setTargetName(create ? QStringLiteral("created") : QStringLiteral("flags"));
        transfer.setCreateTable(create);
        runTask(transfer.run());
        ASSERT_FALSE(transfer.error()) << transfer.error()->message.toStdString() << " (create " << create << ")";
    }
    // SQLite keeps any value in any column: the class it stores each in says what it took.
    const bool lite = GetParam() == Engine::sqlite;
    const auto read = [&](const QString &column) {
        return lite ? column + QStringLiteral(" || ' ' || typeof(") + column + u')' : column;
    };
    EXPECT_EQ(rowsFromEnginesClient(GetParam(), *target,
                                    QStringLiteral("SELECT id, %1, %2, %3 FROM %4 ORDER BY id")
                                        .arg(read(QStringLiteral("as_text")), read(QStringLiteral("as_number")),
                                             read(QStringLiteral("as_bool")), qualified(*target, QStringLiteral("flags")))),
              (lite ? QStringList{QStringLiteral("1|t text|1 integer|1 integer"), QStringLiteral("2|f text|0 integer|0 integer"),
                                  QStringLiteral("3|NULL|NULL|NULL")}
               : GetParam() == Engine::postgres
                   ? QStringList{QStringLiteral("1|t|1|t"), QStringLiteral("2|f|0|f"), QStringLiteral("3|NULL|NULL|NULL")}
                   : QStringList{QStringLiteral("1|t|1|1"), QStringLiteral("2|f|0|0"), QStringLiteral("3|NULL|NULL|NULL")}));
    const QString on = lite ? QStringLiteral("1 integer") : GetParam() == Engine::postgres ? QStringLiteral("t") : QStringLiteral("1");
    const QString off = lite ? QStringLiteral("0 integer") : GetParam() == Engine::postgres ? QStringLiteral("f") : QStringLiteral("0");
    EXPECT_EQ(rowsFromEnginesClient(GetParam(), *target,
                                    QStringLiteral("SELECT id, %1 FROM %2 ORDER BY id")
                                        .arg(read(QStringLiteral("as_text")), qualified(*target, QStringLiteral("created")))),
              (QStringList{QStringLiteral("1|") + on, QStringLiteral("2|") + off, QStringLiteral("3|NULL")}));
}

INSTANTIATE_TEST_SUITE_P(Engines, BooleanCopies, testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         [](const testing::TestParamInfo<Engine> &info) { return engineName(info.param); });

// A MariaDB BIT value travels as its number: copied into PostgreSQL bit columns it is
// that number's binary digits, padded to a bit(n)'s width. A CSV file a MariaDB export
// wrote (numbers) imports into bit(n) columns the same way, and a cell of exactly n
// binary digits is those bits; all read back with psql.
TEST(BitNumbers, AMariaDBBitValueArrivesInAPostgreSQLBitColumnAsItsBinaryDigits)
{
    auto source = ConnectedTabs::mariadbOwnDatabase(QStringLiteral(
        "CREATE TABLE bits (id INT PRIMARY KEY, f BIT(1), b BIT(16), v BIT(8), w BIT(64));"
        "INSERT INTO bits VALUES (1, 1, 10, 5, 0xFFFFFFFFFFFFFFFF), (2, 0, 65535, 0, 1), (3, NULL, 0, 255, NULL);"
        "CREATE TABLE fixed AS SELECT id, f, b, w FROM bits"));
    MARLOX_REQUIRE_ENGINE(source, Engine::mariadb);
    auto target = ConnectedTabs::postgres(QStringLiteral(
        "CREATE TABLE @.bits (id int, f bit(1), b bit(16), v bit varying(8), w bit(64));"
        "CREATE TABLE @.imported (id int, f bit(1), b bit(16), w bit(64))"));
    MARLOX_REQUIRE_PG_TABS(target);

    TableTransfer transfer(*source->session, TableRef{source->schema, QStringLiteral("bits"), false});
    transfer.setTarget(target->session);
    transfer.setTargetSchema(*target->schema);
    transfer.setTargetName(QStringLiteral("bits"));
    transfer.setCreateTable(false);
    runTask(transfer.run());
    ASSERT_FALSE(transfer.error()) << transfer.error()->message.toStdString();
    const QString ones(64, u'1');
    const QString one = QString(63, u'0') + u'1';
    EXPECT_EQ(rowsFromEnginesClient(Engine::postgres, *target,
                                    QStringLiteral("SELECT id, f, b, v, w FROM %1 ORDER BY id")
                                        .arg(qualified(*target, QStringLiteral("bits")))),
              (QStringList{QStringLiteral("1|1|0000000000001010|101|") + ones,
                           QStringLiteral("2|0|1111111111111111|0|") + one,
                           QStringLiteral("3|NULL|0000000000000000|11111111|NULL")}));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bits.csv"));
    auto tab = source->tableTab(QStringLiteral("fixed"));
    ExportRun exported(tab.get(), Exporters::Format::csv, std::nullopt);
    runTask(exported.exportTo(path));
    ASSERT_FALSE(exported.error()) << exported.error()->toStdString();
    writeFile(path, contents(path) + "4,1,0000000000001010,\n");
    ASSERT_EQ(importInto(*target, QStringLiteral("imported"), contents(path)), QString());
    EXPECT_EQ(rowsFromEnginesClient(Engine::postgres, *target,
                                    QStringLiteral("SELECT id, f, b, w FROM %1 ORDER BY id")
                                        .arg(qualified(*target, QStringLiteral("imported")))),
              (QStringList{QStringLiteral("1|1|0000000000001010|") + ones, QStringLiteral("2|0|1111111111111111|") + one,
                           QStringLiteral("3|NULL|0000000000000000|NULL"), QStringLiteral("4|1|0000000000001010|NULL")}));
}

// A number with more binary digits than its PostgreSQL bit column holds stops the copy
// naming its row and column, and so does a written number for a bit varying column,
// where it could not be told from bits; nothing of either stays.
TEST(BitNumbers, ANumberTheBitColumnCannotHoldIsRefusedNamingRowAndColumn)
{
    auto source = ConnectedTabs::mariadbOwnDatabase(QStringLiteral(
        "CREATE TABLE bits (id INT PRIMARY KEY, b BIT(16));"
        "INSERT INTO bits VALUES (1, 3), (2, 255), (3, 256)"));
    MARLOX_REQUIRE_ENGINE(source, Engine::mariadb);
    auto target = ConnectedTabs::postgres(QStringLiteral(
        "CREATE TABLE @.bits (id int, b bit(8)); CREATE TABLE @.varying (id int, v bit varying(16))"));
    MARLOX_REQUIRE_PG_TABS(target);
    TableTransfer transfer(*source->session, TableRef{source->schema, QStringLiteral("bits"), false});
    transfer.setTarget(target->session);
    transfer.setTargetSchema(*target->schema);
    transfer.setTargetName(QStringLiteral("bits"));
    transfer.setCreateTable(false);
    runTask(transfer.run());
    ASSERT_TRUE(transfer.error());
    EXPECT_EQ(transfer.error()->message, QStringLiteral("The row where `id` = '3', column \"b\": \"256\" is no whole number "
                                                        "from 0 to 255, which a bit(8) column holds as its binary digits."));

    const QString error = importInto(*target, QStringLiteral("varying"), "id,v\n1,0101\n2,10\n3,12\n");
    EXPECT_TRUE(error.startsWith(QStringLiteral("Row 3, column \"v\": \"12\" is a number"))) << error.toStdString();
    EXPECT_EQ(rowsFromEnginesClient(Engine::postgres, *target,
                                    QStringLiteral("SELECT (SELECT count(*) FROM %1) + (SELECT count(*) FROM %2)")
                                        .arg(qualified(*target, QStringLiteral("bits")),
                                             qualified(*target, QStringLiteral("varying")))),
              QStringList{QStringLiteral("0")});
}

// PostgreSQL's bit strings are binary digits: copied into MariaDB BIT columns, each value
// keeps its bits, whatever its width up to 64. A CSV file of them imports the same way
// where a value has as many digits as its column has bits (a number of that many digits
// would not fit the column); a shorter one is read as the number it spells, as a MariaDB
// export writes it.
TEST(BitStrings, APostgreSQLBitStringArrivesInAMariaDBBitColumnAsItsBits)
{
    auto source = ConnectedTabs::postgres(QStringLiteral(
        "CREATE TABLE @.bits (id int PRIMARY KEY, b bit(16), v varbit(32), w bit(64));"
        "INSERT INTO @.bits VALUES"
        " (1, B'0000000000001010', '11', B'1111111111111111111111111111111111111111111111111111111111111111'),"
        " (2, B'0000000000000010', '1111111111111111', B'1000000000000000000000000000000000000000000000000000000000000001'),"
        " (3, B'1000000000000000', '0000000000000000000011', NULL), (4, NULL, NULL, NULL);"
        "CREATE TABLE @.fixed AS SELECT id, b, w FROM @.bits"));
    MARLOX_REQUIRE_PG_TABS(source);
    auto target = ConnectedTabs::mariadbOwnDatabase(QStringLiteral(
        "CREATE TABLE copied (id int, b bit(16), v bit(16), w bit(64));"
        "CREATE TABLE imported (id int, b bit(16), w bit(64))"));
    MARLOX_REQUIRE_ENGINE(target, Engine::mariadb);

    TableTransfer transfer(*source->session, TableRef{source->schema, QStringLiteral("bits"), false});
    transfer.setTarget(target->session);
    transfer.setTargetSchema(*target->schema);
    transfer.setTargetName(QStringLiteral("copied"));
    transfer.setCreateTable(false);
    runTask(transfer.run());
    ASSERT_FALSE(transfer.error()) << transfer.error()->message.toStdString();
    EXPECT_EQ(rowsFromEnginesClient(Engine::mariadb, *target,
                                    QStringLiteral("SELECT id, bin(b), bin(v), bin(w) FROM copied ORDER BY id")),
              (QStringList{QStringLiteral("1|1010|11|1111111111111111111111111111111111111111111111111111111111111111"),
                           QStringLiteral("2|10|1111111111111111|1000000000000000000000000000000000000000000000000000000000000001"),
                           QStringLiteral("3|1000000000000000|11|NULL"), QStringLiteral("4|NULL|NULL|NULL")}));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bits.csv"));
    auto tab = source->tableTab(QStringLiteral("fixed"));
    ExportRun exported(tab.get(), Exporters::Format::csv, std::nullopt);
    runTask(exported.exportTo(path));
    ASSERT_FALSE(exported.error()) << exported.error()->toStdString();
    writeFile(path, contents(path) + "5,10,2\n");
    ASSERT_EQ(importInto(*target, QStringLiteral("imported"), contents(path)), QString());
    EXPECT_EQ(rowsFromEnginesClient(Engine::mariadb, *target,
                                    QStringLiteral("SELECT id, bin(b), bin(w) FROM imported ORDER BY id")),
              (QStringList{QStringLiteral("1|1010|1111111111111111111111111111111111111111111111111111111111111111"),
                           QStringLiteral("2|10|1000000000000000000000000000000000000000000000000000000000000001"),
                           QStringLiteral("3|1000000000000000|NULL"), QStringLiteral("4|NULL|NULL"),
                           QStringLiteral("5|1010|10")}));
}

// A bit string with more bits than the column holds stops the copy naming its row and
// column, and nothing of it stays.
TEST(BitStrings, ABitStringWiderThanTheColumnIsRefusedNamingRowAndColumn)
{
    auto source = ConnectedTabs::postgres(QStringLiteral(
        "CREATE TABLE @.bits (id int PRIMARY KEY, v varbit(20));"
        "INSERT INTO @.bits VALUES (1, '1'), (2, '00001111111111111111'), (3, '10000000000000000')"));
    MARLOX_REQUIRE_PG_TABS(source);
    auto target = ConnectedTabs::mariadbOwnDatabase(QStringLiteral("CREATE TABLE copied (id int, v bit(16))"));
    MARLOX_REQUIRE_ENGINE(target, Engine::mariadb);
    TableTransfer transfer(*source->session, TableRef{source->schema, QStringLiteral("bits"), false});
    transfer.setTarget(target->session);
    transfer.setTargetSchema(*target->schema);
    transfer.setTargetName(QStringLiteral("copied"));
    transfer.setCreateTable(false);
    runTask(transfer.run());
    ASSERT_TRUE(transfer.error());
    EXPECT_TRUE(transfer.error()->message.startsWith(QStringLiteral("The row where \"id\" = '3', column \"v\": ")))
        << transfer.error()->message.toStdString();
    EXPECT_EQ(rowsFromEnginesClient(Engine::mariadb, *target, QStringLiteral("SELECT count(*) FROM copied")),
              QStringList{QStringLiteral("0")});
}

// A STRICT table's ANY column keeps every value as given, as the sqlite3 shell stores it:
// an import and a typed value keep codes, spaces and long digit strings as texts, while
// the INTEGER column beside it takes numbers.
TEST(StrictAny, AnAnyColumnKeepsTextsAsTheyAreWritten)
{
    auto tabs = ConnectedTabs::sqlite(
        QStringLiteral("CREATE TABLE kept (id INTEGER PRIMARY KEY, a ANY, n INTEGER) STRICT;"
                       "INSERT INTO kept VALUES (7, 'x', 1)"));
    ASSERT_EQ(importInto(*tabs, QStringLiteral("kept"),
                         "id,a,n\n1,007,7\n2,\" 12 \",12\n3,1e3,3\n4,0012345678901234567890,4\n5,\"\",5\n"),
              QString());
    auto tab = tabs->tableTab(QStringLiteral("kept"));
    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->result());
    const ResultRows rows = tab->result()->rows;
    const auto typed = std::find_if(rows.begin(), rows.end(), [](const ResultRow &row) { return row.values.value(0) == u"7"; });
    ASSERT_NE(typed, rows.end());
    tab->edit(*typed, tab->result()->columns[1], QStringLiteral("0042"));
    const std::optional<DatabaseError> error = runTask(tab->apply(false));
    ASSERT_FALSE(error) << error->message.toStdString();
    EXPECT_EQ(rowsFromEnginesClient(Engine::sqlite, *tabs,
                                    QStringLiteral("SELECT id, typeof(a), '[' || a || ']', typeof(n) FROM kept ORDER BY id")),
              (QStringList{QStringLiteral("1|text|[007]|integer"), QStringLiteral("2|text|[ 12 ]|integer"),
                           QStringLiteral("3|text|[1e3]|integer"),
                           QStringLiteral("4|text|[0012345678901234567890]|integer"), QStringLiteral("5|text|[]|integer"),
                           QStringLiteral("7|text|[0042]|integer")}));
}

// "Empty values become NULL" reads a domain by its base type and an enum by its labels:
// an empty cell is NULL in a domain over numeric and in an enum without an empty label,
// and stays the empty text in a domain over text and in an enum that lists ''.
TEST(EmptyAsNull, ADomainIsReadByItsBaseTypeAndAnEnumByItsLabels)
{
    auto tabs = ConnectedTabs::postgres(QStringLiteral(
        "CREATE DOMAIN @.amount AS numeric(10,2); CREATE DOMAIN @.note AS text;"
        "CREATE TYPE @.mood AS ENUM ('sad', 'ok'); CREATE TYPE @.blank AS ENUM ('', 'x');"
        "CREATE TABLE @.typed (id int PRIMARY KEY, a @.amount, m @.mood, bl @.blank, n @.note)"));
    MARLOX_REQUIRE_PG_TABS(tabs);
    ASSERT_EQ(importInto(*tabs, QStringLiteral("typed"), "id,a,m,bl,n\n1,\"\",\"\",\"\",\"\"\n2,3.50,ok,x,y\n3,,,,\n"),
              QString());
    EXPECT_EQ(rowsFromEnginesClient(Engine::postgres, *tabs,
                                    QStringLiteral("SELECT id, quote_nullable(a), quote_nullable(m), quote_nullable(bl), "
                                                   "quote_nullable(n) FROM %1 ORDER BY id")
                                        .arg(qualified(*tabs, QStringLiteral("typed")))),
              (QStringList{QStringLiteral("1|NULL|NULL|''|''"), QStringLiteral("2|'3.50'|'ok'|'x'|'y'"),
                           QStringLiteral("3|NULL|NULL|NULL|NULL")}));
}

// A value reaches a table through four doors: a grid edit of an existing row, a new row
// of the grid, a CSV import and a table copy. Each writes it as its column's type takes
// it, the same through every door.
namespace {

enum class Door { gridEdit, gridInsert, csvImport, tableCopy, newTableCopy };

struct DoorCase {
    const char *name;
    Engine engine;
    // Makes the table t (id, v) ("@" stands for the schema) and what it needs.
    const char *setup;
    Door door;
    // Typed into the grid, the file's CSV text of the cell, or the source's value as an
    // SQL literal for a copy.
    const char *value;
    // What the engine's client selects of the row, over its column v.
    const char *read;
    // What it prints; for a refused value, how the refusal begins.
    const char *expected;
    bool refused = false;
    // A grid edit: the row's value before, as an SQL literal.
    const char *before = "NULL";
    // A copy: the source's engine and the declared type of its column v.
    Engine source = Engine::postgres;
    const char *sourceType = "text";
};

void PrintTo(const DoorCase &c, std::ostream *out)
{
    *out << c.name;
}

// The value through the case's door into row 1 of t (or of a table the copy creates);
// answers the error message, or "".
QString writeThroughDoor(const DoorCase &c, const ConnectedTabs &target)
{
    const QString value = QString::fromUtf8(c.value);
    switch (c.door) {
    case Door::gridEdit:
    case Door::gridInsert: {
        if (c.door == Door::gridEdit)
            target.exec(QStringLiteral("INSERT INTO %1 (id, v) VALUES (1, %2)")
                            .arg(qualified(target, QStringLiteral("t")), QString::fromUtf8(c.before)));
        auto tab = target.tableTab(QStringLiteral("t"));
        runTask(tab->loadPage(true));
        if (!tab->result())
            return QStringLiteral("no page: ") + (tab->error() ? tab->error()->message : QString());
        const QList<ColumnMeta> columns = tab->result()->columns;
        if (c.door == Door::gridEdit) {
            tab->edit(tab->result()->rows[0], columns[1], value);
        } else {
            tab->addRow();
            tab->edit(ResultRow{-1, {}}, columns[0], QStringLiteral("1"));
            tab->edit(ResultRow{-1, {}}, columns[1], value);
        }
        const std::optional<DatabaseError> error = runTask(tab->apply(false));
        return error ? error->message : QString();
    }
    case Door::csvImport: return importInto(target, QStringLiteral("t"), "id,v\n1," + QByteArray(c.value) + '\n');
    case Door::tableCopy:
    case Door::newTableCopy: {
        auto source = openOwn(c.source, QStringLiteral("CREATE TABLE @.src (id int PRIMARY KEY, v %1); "
                                                       "INSERT INTO @.src VALUES (1, %2)")
                                            .arg(QString::fromUtf8(c.sourceType), value));
        if (!source)
            return QStringLiteral("no source");
        TableTransfer transfer(*source->session, TableRef{source->schema, QStringLiteral("src"), false});
        transfer.setTarget(target.session);
        if (target.schema)
            transfer.setTargetSchema(*target.schema);
        transfer.setTargetName(c.door == Door::newTableCopy ? QStringLiteral("created") : QStringLiteral("t"));
        transfer.setCreateTable(c.door == Door::newTableCopy);
        runTask(transfer.run());
        return transfer.error() ? transfer.error()->message : QString();
    }
    }
    return QStringLiteral("no door");
}

class WriteDoors : public ::testing::TestWithParam<DoorCase> {};

const char *const kLiteAny = "CREATE TABLE @.t (id INTEGER PRIMARY KEY, v ANY) STRICT";
const char *const kLiteUntyped = "CREATE TABLE @.t (id INTEGER PRIMARY KEY, v)";
const char *const kLiteBlob = "CREATE TABLE @.t (id INTEGER PRIMARY KEY, v BLOB)";
const char *const kLiteClass = "typeof(v) || ' ' || v";
const char *const kPgByte = "CREATE DOMAIN @.byte AS bit(8); CREATE TABLE @.t (id int PRIMARY KEY, v @.byte)";
const char *const kPgBytes = "CREATE DOMAIN @.bytes AS bytea; CREATE TABLE @.t (id int PRIMARY KEY, v @.bytes)";
const char *const kPgBytea = "CREATE TABLE @.t (id int PRIMARY KEY, v bytea)";
const char *const kPgBoolean = "CREATE TABLE @.t (id int PRIMARY KEY, v boolean)";
const char *const kPgTyped = "pg_typeof(v)::text || ' ' || v::text";
const char *const kMyInt = "CREATE TABLE @.t (id int PRIMARY KEY, v int)";
const char *const kMyDecimal = "CREATE TABLE @.t (id int PRIMARY KEY, v decimal(5,2))";
const char *const kMyFlag = "CREATE TABLE @.t (id int PRIMARY KEY, v tinyint(1) unsigned)";
const char *const kMyBlob = "CREATE TABLE @.t (id int PRIMARY KEY, v blob)";

const DoorCase kCases[] = {
    // A STRICT table's ANY column keeps what is written, whatever the cell held before.
    {"AnyOverInteger", Engine::sqlite, kLiteAny, Door::gridEdit, "007", kLiteClass, "text 007", false, "7"},
    {"AnyOverText", Engine::sqlite, kLiteAny, Door::gridEdit, "007", kLiteClass, "text 007", false, "'7'"},
    {"AnyInsert", Engine::sqlite, kLiteAny, Door::gridInsert, "007", kLiteClass, "text 007"},
    {"AnyImport", Engine::sqlite, kLiteAny, Door::csvImport, "007", kLiteClass, "text 007"},
    {"AnyCopy", Engine::sqlite, kLiteAny, Door::tableCopy, "'007'", kLiteClass, "text 007", false, "NULL",
     Engine::sqlite, "TEXT"},
    // A column without a type keeps a number typed over a number a number of its class.
    {"UntypedOverInteger", Engine::sqlite, kLiteUntyped, Door::gridEdit, "13", kLiteClass, "integer 13", false, "12"},
    {"UntypedOverReal", Engine::sqlite, kLiteUntyped, Door::gridEdit, "2", kLiteClass, "real 2.0", false, "1.5"},
    {"UntypedOverText", Engine::sqlite, kLiteUntyped, Door::gridEdit, "13", kLiteClass, "text 13", false, "'x'"},
    // A domain is written as its base type: bit(8) reads a whole number as its digits.
    {"BitDomainEdit", Engine::postgres, kPgByte, Door::gridEdit, "5", "v::text", "00000101", false, "B'00000000'"},
    {"BitDomainInsert", Engine::postgres, kPgByte, Door::gridInsert, "5", "v::text", "00000101"},
    {"BitDomainImport", Engine::postgres, kPgByte, Door::csvImport, "5", "v::text", "00000101"},
    {"BitDomainCopy", Engine::postgres, kPgByte, Door::tableCopy, "5", "v::text", "00000101", false, "NULL",
     Engine::mariadb, "bit(8)"},
    // MariaDB numbers take a number with spaces around, as PostgreSQL and SQLite do.
    {"SpacedIntImport", Engine::mariadb, kMyInt, Door::csvImport, " 7 ", "v", "7"},
    {"SpacedIntEdit", Engine::mariadb, kMyInt, Door::gridEdit, " 7 ", "v", "7", false, "1"},
    {"SpacedIntInsert", Engine::mariadb, kMyInt, Door::gridInsert, " 7 ", "v", "7"},
    {"SpacedIntCopy", Engine::mariadb, kMyInt, Door::tableCopy, "' 7 '", "v", "7"},
    {"SpacedDecimalImport", Engine::mariadb, kMyDecimal, Door::csvImport, "\" 7.5 \"", "v", "7.50"},
    // tinyint(1) unsigned is a Boolean column: read so by a copy as by every writer.
    {"FlagIntoNewTable", Engine::postgres, "", Door::newTableCopy, "1", kPgTyped, "boolean true", false, "NULL",
     Engine::mariadb, "tinyint(1) unsigned"},
    {"FlagIntoBoolean", Engine::postgres, kPgBoolean, Door::tableCopy, "0", "v::text", "false", false, "NULL",
     Engine::mariadb, "tinyint(1) unsigned"},
    {"SQLiteFlagIntoNewTable", Engine::postgres, "", Door::newTableCopy, "1", kPgTyped, "boolean true", false, "NULL",
     Engine::sqlite, "tinyint(1)"},
    {"FlagEdit", Engine::mariadb, kMyFlag, Door::gridEdit, "yes", "v", "1", false, "0"},
    {"FlagImport", Engine::mariadb, kMyFlag, Door::csvImport, "yes", "v", "1"},
    // A binary column takes bytes in either notation, the grid's X'…' and "\x…".
    {"ByteaEditGridNotation", Engine::postgres, kPgBytea, Door::gridEdit, "X'00ff'", "v::text", "\\x00ff", false,
     "'\\x01'"},
    {"ByteaDomainEdit", Engine::postgres, kPgBytes, Door::gridEdit, "X'00FF'", "v::text", "\\x00ff", false, "'\\x01'"},
    {"ByteaDomainImport", Engine::postgres, kPgBytes, Door::csvImport, "abc", "v::text", "Row 1, column \"v\"", true},
    {"BlobEditEscapedHex", Engine::mariadb, kMyBlob, Door::gridEdit, "\\x00ff", "hex(v)", "00FF", false, "X'01'"},
    {"BlobImportGridNotation", Engine::mariadb, kMyBlob, Door::csvImport, "X'00FF'", "hex(v)", "00FF"},
    {"SQLiteBlobEditEscapedHex", Engine::sqlite, kLiteBlob, Door::gridEdit, "\\x00ff", "typeof(v) || ' ' || hex(v)",
     "blob 00FF", false, "X'01'"},
    {"SQLiteBlobInsert", Engine::sqlite, kLiteBlob, Door::gridInsert, "X'00ff'", "typeof(v) || ' ' || hex(v)",
     "blob 00FF"},
};

} // namespace

TEST_P(WriteDoors, TheValueIsWrittenAsItsColumnTakesIt)
{
    const DoorCase &c = GetParam();
    const auto target = openOwn(c.engine, QString::fromUtf8(c.setup));
    MARLOX_REQUIRE_ENGINE(target, c.engine);
    const QString error = writeThroughDoor(c, *target);
    if (c.refused) {
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.expected))) << error.toStdString();
        return;
    }
    ASSERT_EQ(error, QString());
    const QString table = c.door == Door::newTableCopy ? QStringLiteral("created") : QStringLiteral("t");
    EXPECT_EQ(rowsFromEnginesClient(c.engine, *target,
                                    QStringLiteral("SELECT %1 FROM %2 WHERE id = 1")
                                        .arg(QString::fromUtf8(c.read), qualified(*target, table))),
              QStringList{QString::fromUtf8(c.expected)});
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteDoors, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DoorCase> &info) { return std::string(info.param.name); });
