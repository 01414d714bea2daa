// Binary values of 0, 1, 100 and 10,000,000 bytes leave and reach each SQL engine as
// their bytes: copied by table transfer into the next engine, and exported as a query
// result or as a table that reads back into the same engine.
#include "model/BinaryText.h"
#include "session/CSVImport.h"
#include "session/ExportRun.h"
#include "session/TableRowReader.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "support/TestFiles.h"
#include "transfer/TableTransfer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// Every byte value, quotes, backslashes and NULs among them.
QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state & 0xFF);
    }
    return bytes;
}

// By id from 1: NULL, empty, one NUL byte, 100 bytes, 10,000,000 bytes.
const QList<std::optional<QByteArray>> &values()
{
    static const QList<std::optional<QByteArray>> kValues{std::nullopt, QByteArray(), QByteArray(1, '\0'),
                                                          patterned(100), patterned(10'000'000)};
    return kValues;
}

QString binaryType(Engine engine)
{
    switch (engine) {
    case Engine::postgres: return QStringLiteral("bytea");
    case Engine::mariadb: return QStringLiteral("LONGBLOB");
    case Engine::sqlite: return QStringLiteral("BLOB");
    }
    return {};
}

// A table "id, b" on one engine, filled with values() or empty.
struct BinaryTable {
    std::unique_ptr<ConnectedTabs> tabs;
    TableRef table;

    explicit BinaryTable(Engine engine) : tabs(ConnectedTabs::open(engine))
    {
        if (!tabs)
            return;
        const std::optional<QString> schema = engine == Engine::mariadb ? tabs->session->selectedDatabase() : tabs->schema;
        table = TableRef{schema, uniqueName(QStringLiteral("bin_")), false};
    }
    ~BinaryTable()
    {
        if (tabs && tabs->session->connection())
            runTask(tabs->session->run(QStringLiteral("DROP TABLE IF EXISTS ") + name(), std::nullopt, nullptr, false));
    }

    QString name() const { return tabs->session->dialect().qualifiedName(table); }

    void createAndFill(Engine engine) const
    {
        tabs->exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, b %2)").arg(name(), binaryType(engine)));
        fill();
    }
    void fill() const
    {
        for (qsizetype i = 0; i < values().size(); ++i) {
            const std::optional<QByteArray> &value = values()[i];
            tabs->exec(QStringLiteral("INSERT INTO %1 (id, b) VALUES (%2, %3)")
                           .arg(name())
                           .arg(i + 1)
                           .arg(value ? BinaryText::sqlLiteral(tabs->session->dialect(), *value) : QStringLiteral("NULL")));
        }
    }

    // The table exported whole into `folder`, then emptied; answers the file's path.
    QString exportAndEmpty(const QTemporaryDir &folder, Exporters::Format format) const
    {
        const QString path = folder.filePath(QStringLiteral("b.") + ExportRun::fileExtension(format));
        auto tab = tabs->tableTab(table.name);
        ExportRun run(tab.get(), format, std::nullopt);
        runTask(run.exportTo(path));
        EXPECT_EQ(run.done(), path) << run.error().value_or(QString()).toStdString();
        tabs->exec(QStringLiteral("DELETE FROM %1").arg(name()));
        return path;
    }

    // Every row holds the bytes it was filled with, as a binary value.
    void expectFilled() const
    {
        TableRowReader reader(*tabs->session,
                              TableReadRequest{table, {QStringLiteral("id"), QStringLiteral("b")}, std::nullopt,
                                               {SortTerm{QStringLiteral("id"), true}}});
        const QueryResult back = runTask(reader.nextPage());
        ASSERT_EQ(back.rows.size(), values().size());
        const BinaryCells binary = reader.binaryCells();
        for (qsizetype i = 0; i < values().size(); ++i) {
            EXPECT_EQ(back.rows.value(i, 0), QString::number(i + 1));
            const std::optional<QByteArray> read = binary.bytes(back.rows, i, 1);
            ASSERT_EQ(read.has_value(), values()[i].has_value())
                << "row " << i + 1 << ": " << back.rows.value(i, 1).value_or("NULL").left(40).toStdString();
            if (read && *read != *values()[i])
                ADD_FAILURE() << "row " << i + 1 << ": " << read->size() << " bytes read, " << values()[i]->size() << " sent";
        }
    }
};

struct Pair {
    Engine source;
    Engine target;
};

std::string pairName(const testing::TestParamInfo<Pair> &info)
{
    return std::string(engineName(info.param.source)) + "To" + engineName(info.param.target);
}

class BinaryTransfer : public ::testing::TestWithParam<Pair> {};

std::string engineLabel(const testing::TestParamInfo<Engine> &info)
{
    return engineName(info.param);
}

class BinaryExport : public ::testing::TestWithParam<Engine> {};
class BinaryResultReread : public ::testing::TestWithParam<Engine> {};

} // namespace

TEST_P(BinaryTransfer, ACreatedTableTakesEveryValueAsItsBytes)
{
    BinaryTable source(GetParam().source);
    MARLOX_REQUIRE_ENGINE(source.tabs, GetParam().source);
    BinaryTable target(GetParam().target);
    MARLOX_REQUIRE_ENGINE(target.tabs, GetParam().target);
    source.createAndFill(GetParam().source);

    TableTransfer transfer(*source.tabs->session, source.table);
    transfer.setTarget(target.tabs->session);
    transfer.setTargetSchema(target.table.schema.value_or(QString()));
    transfer.setTargetName(target.table.name);
    runTask(transfer.run());
    ASSERT_FALSE(transfer.error()) << transfer.error()->message.toStdString();
    EXPECT_EQ(transfer.copied(), values().size());
    target.expectFilled();
}

// A SQLite BLOB kept in a column declared for text has no place in the text column the
// copy creates: the copy stops, naming the row and column, instead of writing its text.
TEST(BinaryTransferRefusal, ABlobInATextColumnStopsTheCopyNamingRowAndColumn)
{
    auto source = ConnectedTabs::sqlite(
        QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, t TEXT); INSERT INTO notes VALUES (1, 'plain'), (2, X'00FF')"));
    BinaryTable target(Engine::sqlite);
    TableTransfer transfer(*source->session, TableRef{std::nullopt, QStringLiteral("notes"), false});
    transfer.setTarget(target.tabs->session);
    transfer.setTargetName(target.table.name);
    runTask(transfer.run());
    ASSERT_TRUE(transfer.error());
    EXPECT_EQ(transfer.error()->message,
              QStringLiteral("The row where \"id\" = '2', column \"t\" holds binary data, which a target column of "
                             "type TEXT cannot hold."));
    EXPECT_TRUE(target.tabs->exec(QStringLiteral("SELECT name FROM sqlite_master WHERE name = '%1'").arg(target.table.name))
                    .first()
                    .rows.isEmpty());
}

TEST_P(BinaryExport, ATableExportedAsInsertsReadsBackByteForByte)
{
    BinaryTable table(GetParam());
    MARLOX_REQUIRE_ENGINE(table.tabs, GetParam());
    table.createAndFill(GetParam());
    QTemporaryDir folder;
    const QString path = table.exportAndEmpty(folder, Exporters::Format::insert);
    // One statement a line: run them one at a time, as a client reading the file would.
    for (const QByteArray &line : contents(path).split('\n')) {
        if (!line.isEmpty())
            table.tabs->exec(QString::fromUtf8(line));
    }
    table.expectFilled();
}

// The "\x…" text of a CSV export goes back into a binary column as bytes; a value of
// that column in neither notation of bytes stops the import, naming its row and column.
TEST_P(BinaryExport, ATableExportedAsCSVImportsBackByteForByte)
{
    BinaryTable table(GetParam());
    MARLOX_REQUIRE_ENGINE(table.tabs, GetParam());
    table.createAndFill(GetParam());
    QTemporaryDir folder;
    const QString path = table.exportAndEmpty(folder, Exporters::Format::csv);
    {
        CSVImport import(*table.tabs->session, path, table.table);
        runTask(import.appear());
        runTask(import.run());
        ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    }
    table.expectFilled();

    const QString bad = folder.filePath(QStringLiteral("bad.csv"));
    writeFile(bad, "id,b\n10,\\x00\n11,not hex\n");
    CSVImport import(*table.tabs->session, bad, table.table);
    runTask(import.appear());
    runTask(import.run());
    ASSERT_TRUE(import.error());
    EXPECT_EQ(import.error()->message, QStringLiteral("Row 2, column \"b\" is a binary column, and its value is not written "
                                                      "as \\x followed by hexadecimal digits, two per byte, nor as X'…'."));
}

// A query result keeps only the size of a binary value longer than 64 bytes on SQLite and
// MariaDB: its export reads the statement again for the bytes, so every value, 10 MB
// included, reads back byte for byte through the file.
TEST_P(BinaryExport, AQueryResultExportedAsCSVImportsBackByteForByte)
{
    BinaryTable table(GetParam());
    MARLOX_REQUIRE_ENGINE(table.tabs, GetParam());
    table.createAndFill(GetParam());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("result.csv"));
    const QString select = QStringLiteral("SELECT id, b FROM %1 ORDER BY id").arg(table.name());
    {
        auto query = table.tabs->queryTab(select);
        ExportRun run(query.get(), Exporters::Format::csv, table.tabs->exec(select).first());
        runTask(run.exportTo(path));
        ASSERT_EQ(run.done(), path) << run.error().value_or(QString()).toStdString();
        EXPECT_EQ(run.exportedRows(), values().size());
    }
    table.tabs->exec(QStringLiteral("DELETE FROM %1").arg(table.name()));
    CSVImport import(*table.tabs->session, path, table.table);
    runTask(import.appear());
    runTask(import.run());
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    table.expectFilled();
}

// SQLite keeps a type per value, not per column: a BLOB may sit in a TEXT column and a
// text in a BLOB column. A result's export writes each value as what it holds, bytes as
// bytes (the long one read again whole) and texts as texts, the grid's notation among
// them, in every format; SQL INSERT writes the integers unquoted.
TEST(SQLiteResultExport, EachValueIsWrittenAsWhatItHoldsWhateverItsColumnSays)
{
    QByteArray hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(char(i));
    const QString longHex = QString::fromLatin1(hundred.toHex());
    auto tabs = ConnectedTabs::sqlite(
        QStringLiteral("CREATE TABLE mixed (id INTEGER PRIMARY KEY, t TEXT, b BLOB);"
                       "INSERT INTO mixed VALUES (1, X'00FF', 'hello'), (2, 'X''00FF''', X'00FF'), "
                       "(3, X'%1', '<BLOB 3 bytes>'), (4, NULL, NULL)")
            .arg(longHex));
    ASSERT_TRUE(tabs);
    const QString select = QStringLiteral("SELECT id, t, b FROM mixed ORDER BY id");
    const QString delimitedRows =
        QStringLiteral("1,\\x00ff,hello\n2,X'00FF',\\x00ff\n3,\\x%1,<BLOB 3 bytes>\n4,,\n").arg(longHex);
    struct Case {
        Exporters::Format format;
        QString expected;
    };
    const Case cases[] = {
        {Exporters::Format::csv, QStringLiteral("id,t,b\n") + delimitedRows},
        {Exporters::Format::tsv, QStringLiteral("id\tt\tb\n") + QString(delimitedRows).replace(u',', u'\t')},
        {Exporters::Format::json,
         QStringLiteral("[\n{\"b\":\"hello\",\"id\":1,\"t\":\"AP8=\"},\n{\"b\":\"AP8=\",\"id\":2,\"t\":\"X'00FF'\"},\n"
                        "{\"b\":\"<BLOB 3 bytes>\",\"id\":3,\"t\":\"%1\"},\n{\"b\":null,\"id\":4,\"t\":null}\n]\n")
             .arg(QString::fromLatin1(hundred.toBase64()))},
        {Exporters::Format::markdown,
         QStringLiteral("| id | t | b |\n| --- | --- | --- |\n| 1 | \\x00ff | hello |\n| 2 | X'00FF' | \\x00ff |\n"
                        "| 3 | \\x%1 | <BLOB 3 bytes> |\n| 4 | NULL | NULL |\n")
             .arg(longHex)},
        {Exporters::Format::insert,
         QStringLiteral("INSERT INTO \"table\" (\"id\", \"t\", \"b\") VALUES (1, X'00ff', 'hello');\n"
                        "INSERT INTO \"table\" (\"id\", \"t\", \"b\") VALUES (2, 'X''00FF''', X'00ff');\n"
                        "INSERT INTO \"table\" (\"id\", \"t\", \"b\") VALUES (3, X'%1', '<BLOB 3 bytes>');\n"
                        "INSERT INTO \"table\" (\"id\", \"t\", \"b\") VALUES (4, NULL, NULL);\n")
             .arg(longHex)},
    };
    QTemporaryDir folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(Exporters::toString(c.format).toStdString());
        const QString path = folder.filePath(QStringLiteral("mixed.") + ExportRun::fileExtension(c.format));
        auto query = tabs->queryTab(select);
        ExportRun run(query.get(), c.format, tabs->exec(select).first());
        runTask(run.exportTo(path));
        ASSERT_EQ(run.done(), path) << run.error().value_or(QString()).toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(file.readAll()), c.expected);
    }

    // The long value is read again: a text that became a BLOB of the same notation since
    // the query ran is no longer what the result shows.
    const QueryResult shown = tabs->exec(select).first();
    tabs->exec(QStringLiteral("UPDATE mixed SET t = X'00FF' WHERE id = 2"));
    const QString path = folder.filePath(QStringLiteral("changed.csv"));
    auto query = tabs->queryTab(select);
    ExportRun run(query.get(), Exporters::Format::csv, shown);
    runTask(run.exportTo(path));
    EXPECT_TRUE(run.error().value_or(QString()).contains(QStringLiteral("row 2 is no longer what the result shows")))
        << run.error().value_or(QString()).toStdString();
}

// The statement runs again only when it changes no data, and the file gets only the rows
// the result shows: a long value of another size, a changed row, a row more, or a writing
// statement stop the export, naming the first value whose bytes the result lacks, and
// leave the file unwritten.
TEST_P(BinaryResultReread, AResultThatChangedOrWhoseStatementWritesIsRefused)
{
    BinaryTable table(GetParam());
    MARLOX_REQUIRE_ENGINE(table.tabs, GetParam());
    table.createAndFill(GetParam());
    const QString name = table.name();
    const QString lost = QStringLiteral("Row %1, column \"b\" holds a binary value whose bytes the result does not keep "
                                        "(it shows <BLOB 100 bytes>)");
    const QString changed = QStringLiteral(". Read again for them, row %1 is no longer what the result shows: run the "
                                           "query again and export the new result.");
    struct Case {
        QString statement;
        QString changeAfterRun;
        QString expected;
    };
    const QString select = QStringLiteral("SELECT id, b FROM %1 WHERE id <= 4 ORDER BY id").arg(name);
    const QByteArray other = QByteArray(101, 'x');
    const Case cases[] = {
        {select,
         QStringLiteral("UPDATE %1 SET b = %2 WHERE id = 4").arg(name, BinaryText::sqlLiteral(table.tabs->session->dialect(), other)),
         lost.arg(4) + changed.arg(4)},
        {select, QStringLiteral("UPDATE %1 SET id = 0 WHERE id = 2").arg(name), lost.arg(4) + changed.arg(1)},
        {QStringLiteral("SELECT id, b FROM %1 WHERE id <= 4 OR id >= 10 ORDER BY id").arg(name),
         QStringLiteral("INSERT INTO %1 (id, b) VALUES (10, NULL)").arg(name), lost.arg(4) + changed.arg(5)},
        {QStringLiteral("DELETE FROM %1 WHERE id >= 4 RETURNING id, b").arg(name), QString(),
         lost.arg(1) + QStringLiteral(", and its statement may change data, so it is not run again to read them. Export the "
                               "table to write its bytes.")},
    };
    QTemporaryDir folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement.toStdString());
        table.tabs->exec(QStringLiteral("DELETE FROM %1").arg(name));
        table.fill();
        const QueryResult result = table.tabs->exec(c.statement).first();
        ASSERT_FALSE(result.error) << result.error->message.toStdString();
        if (!c.changeAfterRun.isEmpty())
            table.tabs->exec(c.changeAfterRun);
        const QString path = folder.filePath(QStringLiteral("result.csv"));
        auto query = table.tabs->queryTab(c.statement);
        ExportRun run(query.get(), Exporters::Format::csv, result);
        runTask(run.exportTo(path));
        EXPECT_EQ(run.error(), c.expected);
        EXPECT_FALSE(QFile::exists(path));
    }
    // The writing statement ran once, with the user's run, not again for the export.
    EXPECT_EQ(table.tabs->exec(QStringLiteral("SELECT count(*) FROM %1").arg(name)).first().rows.value(0, 0),
              QStringLiteral("3"));
}

INSTANTIATE_TEST_SUITE_P(Engines, BinaryTransfer,
                         ::testing::Values(Pair{Engine::postgres, Engine::mariadb}, Pair{Engine::mariadb, Engine::sqlite},
                                           Pair{Engine::sqlite, Engine::postgres}),
                         pairName);

INSTANTIATE_TEST_SUITE_P(Engines, BinaryExport, ::testing::Values(Engine::sqlite, Engine::postgres, Engine::mariadb),
                         engineLabel);
// PostgreSQL results hold every value whole: nothing is read again there.
INSTANTIATE_TEST_SUITE_P(Engines, BinaryResultReread, ::testing::Values(Engine::sqlite, Engine::mariadb), engineLabel);
