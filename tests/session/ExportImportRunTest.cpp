/*
 * Runs exports and CSV imports end to end against live engines and checks the files, the tables
 * and the error messages they leave. An export reads a tab page by page, or takes a finished
 * result, and writes one file; an import is driven by appear(), which reads the file and settles
 * mapping or column kinds, then by choices such as the table name, then by run(). Failures are
 * checked from two sides: the message names the row and column, and a fresh query or a look at the
 * folder shows what stayed. The parameterised fixture in the middle repeats its import tests on
 * PostgreSQL, MariaDB and SQLite, with helpers for qualified names and for reading back one
 * column. Several tests act while a task is suspended, so the order in which tasks are started and
 * awaited matters there.
 */
#include "concurrency/DrainEvents.h"
#include "session/CSVImport.h"
#include "session/EngineClient.h"
#include "session/ExportRun.h"
#include "session/TabTestSupport.h"
#include "support/EventLoopWatchdog.h"
#include "support/LocalTimeZone.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// 12,000 rows, enough for several pages. `grp` alternates between 1 and 0, so a filter on it keeps
// half of them. `r` is a quarter of the id, except in row 2, where 9e999 lies beyond the range of
// a double and SQLite stores infinity.
const QString kNumbers =
    QStringLiteral("CREATE TABLE nums (id INTEGER PRIMARY KEY, grp INTEGER, r REAL, note TEXT);")
    + numberedRows(QStringLiteral("nums"), 12000,
                   QStringLiteral("g, g % 2, CASE WHEN g = 2 THEN 9e999 ELSE g / 4.0 END, 'n/' || g"));

} // namespace

// The filter and sort are set on the tab's state without loading a page first, so the export has
// to take them from that state. `grp = 0` leaves the 6,000 even ids, and the descending sort puts
// 12000 first and 2 last, which lets the first and last lines of the file prove both filter and
// order.
TEST(ExportRun, ATableTabExportsEveryFilteredRowInItsSortOrderPageByPage)
{
    auto tabs = ConnectedTabs::sqlite(kNumbers);
    auto tab = tabs->tableTab(QStringLiteral("nums"));
    TabState state = tab->state();
    state.rawWhere = QStringLiteral("grp = 0");
    state.sort = {SortKey{QStringLiteral("id"), false}};
    tab->setState(state);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("nums.csv"));

    // With no result passed as the third argument, the run reads the tab's table itself and takes
    // title and file name from the table.
    ExportRun csv(tab.get(), Exporters::Format::csv, std::nullopt);
    EXPECT_EQ(csv.title(), QStringLiteral("Export nums as CSV"));
    EXPECT_EQ(csv.defaultFileName(), QStringLiteral("nums.csv"));
    QList<qint64> progress;
    // The counter is recorded at each signal, so the list shows how the rows came in: one full
    // page of 5,000, then the remaining 1,000, giving 5,000 and 6,000. A run that read everything
    // at once would record a single entry.
    QObject::connect(&csv, &ExportRun::exportedRowsChanged, [&] { progress.append(csv.exportedRows()); });
    runTask(csv.exportTo(path));
    EXPECT_EQ(csv.done(), path);
    EXPECT_EQ(progress, (QList<qint64>{5000, 6000}));
    const QList<QByteArray> lines = contents(path).split('\n');
    ASSERT_EQ(lines.size(), 6002); // the header, 6,000 rows and the final line end
    EXPECT_EQ(lines[0], QByteArray("id,grp,r,note"));
    // Row 12000 has 12000 % 2 = 0 and 12000 / 4.0 = 3000; a whole real is written in CSV without a
    // point.
    EXPECT_EQ(lines[1], QByteArray("12000,0,3000,n/12000"));
    EXPECT_EQ(lines[6000], QByteArray("2,0,Inf,n/2"));

    // JSON reads back; a value JSON cannot hold as a number stays text.
    ExportRun json(tab.get(), Exporters::Format::json, std::nullopt);
    const QString jsonPath = folder.filePath(QStringLiteral("nums.json"));
    runTask(json.exportTo(jsonPath));
    const QJsonArray rows = QJsonDocument::fromJson(contents(jsonPath)).array();
    // The count also proves that the file is one well-formed array: QJsonDocument gives an empty
    // document, and so an empty array, for text it cannot parse. The bare word Inf in the last row
    // would be enough for that.
    ASSERT_EQ(rows.size(), 6000);
    EXPECT_EQ(rows.last().toObject().value(QStringLiteral("note")), QStringLiteral("n/2"));
}

// Goes through a missing table, an unwritable path, a filter that fails late and a cancel. The
// three runs aimed at `kept.md` must leave its earlier content as it was, so an export may not
// empty or replace its target before all rows are written.
TEST(ExportRun, FailureAndCancelKeepThePreviousFile)
{
    auto tabs = ConnectedTabs::sqlite(kNumbers);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kept.md"));
    writeFile(path, "previous\n");

    auto missing = tabs->tableTab(QStringLiteral("no_such_table"));
    ExportRun failing(missing.get(), Exporters::Format::markdown, std::nullopt);
    runTask(failing.exportTo(path));
    EXPECT_TRUE(failing.error().has_value());
    EXPECT_FALSE(failing.running());
    EXPECT_FALSE(failing.done());
    EXPECT_EQ(contents(path), QByteArray("previous\n"));

    // A file that cannot be written: the message names it, not only the system's reason.
    auto numbers = tabs->tableTab(QStringLiteral("numbers"));
    // The folder `old-exports` was never made inside the temporary folder, so no file can be
    // opened there.
    const QString unwritable = folder.filePath(QStringLiteral("old-exports/numbers.md"));
    ExportRun refused(numbers.get(), Exporters::Format::markdown, std::nullopt);
    runTask(refused.exportTo(unwritable));
    ASSERT_TRUE(refused.error().has_value());
    // The check stops at the colon because the reason after it comes from the system and differs
    // between platforms.
    EXPECT_TRUE(refused.error()->startsWith(QStringLiteral("Could not write ") + unwritable + QStringLiteral(": ")))
        << refused.error()->toStdString();
    EXPECT_FALSE(refused.done());

    // A read that fails (a filter the engine cannot evaluate for row 7,000, met by the
    // count the read checks itself against) stops the run with the engine's error.
    auto failingLater = tabs->tableTab(QStringLiteral("nums"));
    TabState state = failingLater->state();
    // The CASE confines the failing expression to row 7,000; for the other rows it yields 1 and
    // lets them through. The inner value is the smallest 64-bit integer, which has no positive
    // counterpart, so SQLite's abs() raises "integer overflow" instead of returning a number.
    state.rawWhere = QStringLiteral("CASE id WHEN 7000 THEN abs(-9223372036854775807 - 1) ELSE 1 END = 1");
    failingLater->setState(state);
    ExportRun stopped(failingLater.get(), Exporters::Format::csv, std::nullopt);
    runTask(stopped.exportTo(path));
    ASSERT_TRUE(stopped.error().has_value());
    EXPECT_EQ(stopped.error(), QStringLiteral("integer overflow"));
    EXPECT_FALSE(stopped.running());
    // Row 7,000 lies behind a first page of 5,000, yet no row is counted as exported: the failure
    // arrives before any page has been reported.
    EXPECT_EQ(stopped.exportedRows(), 0);
    EXPECT_EQ(contents(path), QByteArray("previous\n"));

    auto tab = tabs->tableTab(QStringLiteral("nums"));
    ExportRun cancelled(tab.get(), Exporters::Format::markdown, std::nullopt);
    // The cancel comes from inside the signal for the first page, while 7,000 of the 12,000 rows
    // are still to come. That makes the moment repeatable without timers. The condition is a
    // threshold and not an equality, so it does not depend on the exact size of a page.
    QObject::connect(&cancelled, &ExportRun::exportedRowsChanged, [&] {
        if (cancelled.exportedRows() >= 5000)
            cancelled.cancel();
    });
    runTask(cancelled.exportTo(path));
    // A cancelled run ends neither running nor done. done() holds the path of a finished file, so
    // a caller can tell from it that nothing new was written.
    EXPECT_FALSE(cancelled.running());
    EXPECT_FALSE(cancelled.done());
    EXPECT_EQ(contents(path), QByteArray("previous\n"));
}

// Each page of documents brings its own fields; a field first met on the second page
// once landed under the first page's headings, shifted.
TEST(ExportRun, MongoDBFieldsFirstSeenOnALaterPageStayUnderTheirOwnHeading)
{
    // The schema of a MongoDB connection is its database name, which is why it goes into
    // getSiblingDB() below.
    auto tabs = ConnectedTabs::mongo();
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_MONGO");
    const QString collection = QStringLiteral("db.getSiblingDB(\"%1\").getCollection(\"docs\")").arg(*tabs->schema);
    QStringList documents;
    for (int i = 1; i <= 5000; ++i)
        documents.append(QStringLiteral("{\"a\": \"a%1\", \"b\": %1}").arg(i));
    // The last document differs in two ways: it has a field that the 5,000 before it lack, and it
    // lists its fields in another order. A writer that goes by position instead of by field name
    // would put "L" under `a`.
    documents.append(QStringLiteral("{\"late\": \"L\", \"b\": 5001, \"a\": \"a5001\"}"));
    // All documents go in with a single insertMany(), whose array keeps the order in which they
    // were built, so document 5001 is the last one.
    tabs->exec(collection + QStringLiteral(".insertMany([") + documents.join(u',') + QStringLiteral("])"));
    auto tab = tabs->tableTab(QStringLiteral("docs"));
    QTemporaryDir folder;

    // Both formats put their column names at the top of the file, ahead of the rows, so a field
    // found on the second page still has to reach a heading that stands before the first page's
    // rows.
    for (const Exporters::Format format : {Exporters::Format::csv, Exporters::Format::markdown}) {
        const QString path = folder.filePath(QStringLiteral("docs.") + ExportRun::fileExtension(format));
        ExportRun run(tab.get(), format, std::nullopt);
        runTask(run.exportTo(path));
        ASSERT_FALSE(run.error()) << run.error()->toStdString();
        EXPECT_EQ(run.exportedRows(), 5001);
        const QList<QByteArray> lines = contents(path).split('\n');
        if (format == Exporters::Format::csv) {
            // One header, 5,001 documents and the empty piece after the final line end make 5,003.
            ASSERT_EQ(lines.size(), 5003);
            // A new field is added after the known ones, so `late` comes last although its
            // document names it first.
            EXPECT_EQ(lines[0], QByteArray("_id,a,b,late"));
            // The row ends with a comma: the empty cell under `late` is written for documents that
            // lack the field, which keeps all rows as wide as the header. The start of the line is
            // left out of the check because `_id` is generated by MongoDB.
            EXPECT_TRUE(lines[1].endsWith(",a1,1,")) << lines[1].toStdString();
            EXPECT_TRUE(lines[5001].endsWith(",a5001,5001,L")) << lines[5001].toStdString();
        } else {
            // Markdown has one line more than CSV, the row of dashes under the header. The first
            // document is therefore at index 2 and document 5001 at index 5002.
            ASSERT_EQ(lines.size(), 5004);
            EXPECT_EQ(lines[0], QByteArray("| _id | a | b | late |"));
            // A missing field is spelled NULL here, where CSV leaves the cell empty.
            EXPECT_TRUE(lines[2].endsWith(" | a1 | 1 | NULL |")) << lines[2].toStdString();
            EXPECT_TRUE(lines[5002].endsWith(" | a5001 | 5001 | L |")) << lines[5002].toStdString();
        }
    }
}

// A result handed to the run is what gets written, not the tab's own statement: the tab holds
// `SELECT 1`, while the file shows the columns x and y of the result. The tab still supplies the
// suggested file name. The format supplies the word in the title.
TEST(ExportRun, AResultIsWrittenInOneChunkUnderTheTabsTitle)
{
    auto tabs = ConnectedTabs::sqlite(QString());
    auto query = tabs->queryTab(QStringLiteral("SELECT 1"));
    const QList<QueryResult> results = tabs->exec(QStringLiteral("SELECT 'a|b' AS x, NULL AS y"));
    ExportRun run(query.get(), Exporters::Format::markdown, results.first());
    EXPECT_EQ(run.title(), QStringLiteral("Export result as Markdown"));
    EXPECT_EQ(run.defaultFileName(), query->state().title + QStringLiteral(".md"));
    QTemporaryDir folder;
    runTask(run.exportTo(folder.filePath(QStringLiteral("r.md"))));
    // The pipe inside the value is escaped with a backslash; unescaped, it would end the cell and
    // give that row a third column.
    EXPECT_EQ(contents(folder.filePath(QStringLiteral("r.md"))), QByteArray("| x | y |\n| --- | --- |\n| a\\|b | NULL |\n"));
}

// The four values are picked for what shortening would do to them. 0.1 + 0.2 needs 17 significant
// digits to be told from 0.3. 9007199254740993 is 2^53 + 1, which no double holds, so it is stored
// as ...992. The third also needs all its 17 digits, and 1e300 * 1e300 overflows to infinity.
TEST(ExportRun, SQLiteRealsKeepEveryDigitInTheGridAndEveryFormat)
{
    auto tabs = ConnectedTabs::sqlite(QStringLiteral(
        "CREATE TABLE reals (id INTEGER PRIMARY KEY, v REAL);"
        "INSERT INTO reals VALUES (1, 0.1e0 + 0.2e0), (2, 9007199254740993.0), (3, 123456.78901234567), (4, 1e300 * 1e300)"));
    // Given in the order of the ids, these are the texts the grid shows and also the ones the
    // delimited files carry.
    const QStringList expected{QStringLiteral("0.30000000000000004"), QStringLiteral("9007199254740992"),
                               QStringLiteral("123456.78901234567"), QStringLiteral("Inf")};
    auto tab = tabs->tableTab(QStringLiteral("reals"));
    // The grid's result exists once a page has been loaded, so this has to come before result() is
    // read.
    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->result());
    QStringList shown;
    // Column 1 is `v`. A NULL would turn into an empty text here and fail the comparison below, so
    // a lost value cannot go unnoticed.
    for (qsizetype row = 0; row < tab->result()->rows.size(); ++row)
        shown.append(tab->result()->rows.value(row, 1).value_or(QString()));
    EXPECT_EQ(shown, expected);

    QTemporaryDir folder;
    ExportRun csv(tab.get(), Exporters::Format::csv, std::nullopt);
    runTask(csv.exportTo(folder.filePath(QStringLiteral("reals.csv"))));
    // The whole file is compared, not just the values, so a changed separator, quoting or line end
    // shows up too.
    EXPECT_EQ(contents(folder.filePath(QStringLiteral("reals.csv"))),
              QByteArray("id,v\n1,0.30000000000000004\n2,9007199254740992\n3,123456.78901234567\n4,Inf\n"));

    ExportRun insert(tab.get(), Exporters::Format::insert, std::nullopt);
    runTask(insert.exportTo(folder.filePath(QStringLiteral("reals.sql"))));
    // Written as reals that SQLite reads back as reals: a point or an exponent each.
    const QByteArray statements = contents(folder.filePath(QStringLiteral("reals.sql")));
    // 9007199254740992 gets ".0" because SQLite would read the bare digits as an integer. Infinity
    // has no literal of its own in SQL, so it is written as 9e999, which overflows to it again
    // when read. The closing bracket in each text makes sure that no further digits follow.
    for (const char *value : {"(1, 0.30000000000000004)", "(2, 9007199254740992.0)", "(3, 123456.78901234567)", "(4, 9e999)"})
        EXPECT_TRUE(statements.contains(value)) << statements.toStdString();

    // A query's result carries the same digits as a table's pages.
    auto query = tabs->queryTab(QStringLiteral("SELECT v FROM reals"));
    // The ordering makes the rows come in the sequence of the expected file; the tab's own
    // statement has none, but it is not the one that is written.
    const QList<QueryResult> results = tabs->exec(QStringLiteral("SELECT v FROM reals ORDER BY id"));
    ExportRun result(query.get(), Exporters::Format::tsv, results.first());
    runTask(result.exportTo(folder.filePath(QStringLiteral("r.tsv"))));
    EXPECT_EQ(contents(folder.filePath(QStringLiteral("r.tsv"))),
              QByteArray("v\n0.30000000000000004\n9007199254740992\n123456.78901234567\nInf\n"));
}

// Casting a blob to TEXT lets SQLite store bytes that are not valid UTF-8. The bad value is in row
// 5002, behind the first page of 5,000, so the run has already read good rows when it meets it,
// and still no file may be left in the folder.
TEST(ExportRun, TextThatIsNotUTF8StopsTheExportNamingItsRowAndColumn)
{
    // "Müller" in Latin-1: the bytes would arrive as U+FFFD.
    auto tabs = ConnectedTabs::sqlite(
        QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT);")
        + numberedRows(QStringLiteral("people"), 6000,
                       QStringLiteral("g, CASE g WHEN 5002 THEN CAST(X'4DFC6C6C6572' AS TEXT) ELSE 'p' || g END")));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("people.json"));
    auto tab = tabs->tableTab(QStringLiteral("people"));
    // Neither format may write the replacement character in place of the name. Both runs use the
    // same path, and the check at the end of the first pass shows that the second one starts
    // without a file.
    for (const Exporters::Format format : {Exporters::Format::csv, Exporters::Format::json}) {
        ExportRun run(tab.get(), format, std::nullopt);
        runTask(run.exportTo(path));
        ASSERT_TRUE(run.error().has_value());
        EXPECT_TRUE(run.error()->contains(QStringLiteral("Row 5002, column \"name\""))) << run.error()->toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }

    auto query = tabs->queryTab(QStringLiteral("SELECT name FROM people"));
    // The result starts at id 5001, so the bad name of id 5002 is in its second row. The message
    // must therefore say row 2: it counts rows of what is exported, not ids.
    const QList<QueryResult> results = tabs->exec(QStringLiteral("SELECT id, name FROM people WHERE id >= 5001"));
    ExportRun result(query.get(), Exporters::Format::json, results.first());
    runTask(result.exportTo(path));
    ASSERT_TRUE(result.error().has_value());
    EXPECT_TRUE(result.error()->contains(QStringLiteral("Row 2, column \"name\""))) << result.error()->toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

// A WITHOUT ROWID table has no hidden row number to page by, and the key declares no type, so the
// paging has to work with the key's values as they are. 12,000 rows take more than one page, and a
// row lost or repeated at a page border would shift the lines checked below.
TEST(ExportRun, AWithoutRowidTableWithAnUntypedKeyExportsEveryRow)
{
    auto tabs = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE loose (id PRIMARY KEY, note TEXT) WITHOUT ROWID;")
                                      + numberedRows(QStringLiteral("loose"), 12000, QStringLiteral("g, 'n' || g")));
    auto tab = tabs->tableTab(QStringLiteral("loose"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("loose.csv"));
    ExportRun run(tab.get(), Exporters::Format::csv, std::nullopt);
    runTask(run.exportTo(path));
    ASSERT_FALSE(run.error()) << run.error()->toStdString();
    EXPECT_EQ(run.exportedRows(), 12000);
    const QList<QByteArray> lines = contents(path).split('\n');
    // The header, 12,000 rows and the empty piece after the last line end.
    ASSERT_EQ(lines.size(), 12002);
    // With pages of 5,000 this is the first row of the second page, where a wrong boundary would
    // show first.
    EXPECT_EQ(lines[5001], QByteArray("5001,n5001"));
    EXPECT_EQ(lines[12000], QByteArray("12000,n12000"));
}

// ---- import

namespace {

// Writes a small file whose five data rows are hard to read correctly, and returns its path. The
// mark at the very start belongs to the file and must not become part of the first column's name,
// while the same three bytes before "bom" are part of a value. The literal is split in front of
// "bom" because "b" is a hexadecimal digit and would otherwise be taken into the escape \xBF.
QString hostileFile(const QTemporaryDir &folder, const QString &name)
{
    // Quotes, delimiters, CR, LF, CR LF, a leading combining mark, a byte order mark in a
    // value, an empty value and a missing one.
    const QByteArray text = "\xEF\xBB\xBF" "Name,Count,Note\n"
                            "\"say \"\"hi\"\"\",1,\"a,b\"\n"
                            "\"line\nbreak\",2,\"cr\rlf\r\n\"\n"
                            "\xCC\x81mark,3,\xEF\xBB\xBF" "bom\n"
                            ",4,\n"
                            "short,5\n";
    const QString path = folder.filePath(name);
    // The helper writes bytes, not text, so the mixed line ends reach the file as they are.
    writeFile(path, text);
    return path;
}

} // namespace

// With no target table the import makes a new one. This follows the whole path: reading the file,
// the proposed name and types, the CREATE TABLE preview, the run, the stored values, and then the
// history entry and the opened tab.
TEST(CSVImport, LoadsInfersAndImportsANewTableOnSQLite)
{
    auto tabs = ConnectedTabs::sqlite(QString());
    QTemporaryDir folder;
    CSVImport import(*tabs->session, hostileFile(folder, QStringLiteral("My Data.csv")), std::nullopt);
    runTask(import.appear());
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    EXPECT_EQ(import.mode(), CSVImport::Mode::newTable);
    // Five records, although the file has more line breaks than that: those inside quotes belong
    // to their values.
    EXPECT_EQ(import.dataRowCount(), 5);
    // The name is derived from the file name: the extension goes, capitals become small and the
    // space becomes an underscore.
    EXPECT_EQ(import.tableName(), QStringLiteral("my_data"));
    ASSERT_EQ(import.inferred().size(), 3);
    // `Count` holds the numbers 1 to 5 and becomes an integer column; the other two columns stay
    // text.
    EXPECT_EQ(import.inferred()[1].kind, InferredKind::integer);
    EXPECT_EQ(import.ddlPreview(),
              QStringLiteral("CREATE TABLE \"my_data\" (\n    \"name\" TEXT,\n    \"count\" INTEGER,\n    \"note\" TEXT\n)"));
    EXPECT_TRUE(import.canImport());

    runTask(import.run());
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    EXPECT_TRUE(import.finished());
    EXPECT_EQ(import.imported(), 5);
    EXPECT_EQ(import.finishedTable(), QStringLiteral("my_data"));
    // `count` runs from 1 to 5 in file order, so sorting by it makes row n of the result the n-th
    // record of the file.
    const QueryResult back = tabs->exec(QStringLiteral("SELECT name, count, note FROM my_data ORDER BY count")).first();
    ASSERT_EQ(back.rows.size(), 5);
    EXPECT_EQ(back.rows.value(0, 0), QStringLiteral("say \"hi\""));
    EXPECT_EQ(back.rows.value(0, 2), QStringLiteral("a,b"));
    EXPECT_EQ(back.rows.value(1, 0), QStringLiteral("line\nbreak"));
    // The line ends inside quotes arrive byte for byte: a lone CR, and CR LF at the very end.
    // Turning them into LF or trimming the value would fail here.
    EXPECT_EQ(back.rows.value(1, 2), QStringLiteral("cr\rlf\r\n"));
    // U+0301 joins the character before it. At the start of a value that would be the quote or
    // separator, so a reader that works on whole visible characters instead of code points could
    // miss the separator.
    EXPECT_EQ(back.rows.value(2, 0), QString(QChar(0x0301)) + QStringLiteral("mark"));
    EXPECT_EQ(back.rows.value(3, 0), std::nullopt); // empty becomes NULL
    EXPECT_EQ(back.rows.value(4, 2), std::nullopt); // a short row's missing cell too
    // The run is in the history and the new table opens in a tab.
    const QList<HistoryEntry> history = tabs->session->store().history(std::nullopt, tabs->session->id(), 10);
    // The newest entry comes first, which is the import and not the SELECT above: statements sent
    // through exec() do not take its place here.
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history.first().sql, QStringLiteral("-- imported 5 rows from My Data.csv into my_data"));
    EXPECT_EQ(history.first().rowCount, 5);
    EXPECT_TRUE(std::any_of(tabs->session->tabs().cbegin(), tabs->session->tabs().cend(), [](const TabModel *tab) {
        return tab->state().kind.kind == TabKind::table && tab->state().kind.tableRef.name == u"my_data";
    }));
}

// With a target table the headers are matched to its columns without regard to capitals or to
// spaces against underscores: "First Name" finds first_name. "Ignored" matches no column and is
// left out, and e_mail, which no header names, gets no value.
TEST(CSVImport, MapsHeadersIntoAnExistingTableAndRefusesFilesThatAreNotUTF8)
{
    auto tabs = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE people (first_name TEXT, e_mail TEXT, age INTEGER)"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("people.tsv"));
    // The second record holds three spaces, an empty age and an empty last cell. It is a data row
    // and not a blank line, so two rows are expected.
    writeFile(path, "First Name\tAge\tIgnored\nAda\t36\tx\n   \t\t\n");
    CSVImport import(*tabs->session, path, TableRef{std::nullopt, QStringLiteral("people"), false});
    runTask(import.appear());
    EXPECT_EQ(import.mode(), CSVImport::Mode::existing);
    // The mapping goes from the position in the file, counted from zero, to the column's name.
    // Index 2 is missing because nothing was found for it.
    EXPECT_EQ(import.mapping(), (ColumnMapping{{0, QStringLiteral("first_name")}, {1, QStringLiteral("age")}}));
    runTask(import.run());
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    const QueryResult back = tabs->exec(QStringLiteral("SELECT first_name, age FROM people ORDER BY rowid")).first();
    ASSERT_EQ(back.rows.size(), 2);
    EXPECT_EQ(back.rows.value(0, 0), QStringLiteral("Ada"));
    EXPECT_EQ(back.rows.value(1, 0), QStringLiteral("   ")); // spaces stay in existing-table mode
    // The empty age is NULL, while the three spaces beside it count as a value.
    EXPECT_EQ(back.rows.value(1, 1), std::nullopt);

    const QString bad = folder.filePath(QStringLiteral("bad.csv"));
    // The byte FF occurs nowhere in valid UTF-8, so the file cannot be read as text whatever
    // stands around it.
    writeFile(bad, "a\n\xFF\n");
    runTask(import.load(bad));
    ASSERT_TRUE(import.error());
    EXPECT_EQ(import.error()->message, QStringLiteral("Could not read bad.csv as UTF-8 text"));
    // A load that fails leaves the model on the file it had before; the path must not move to one
    // whose rows were never read.
    EXPECT_EQ(import.filePath(), path);
}

// A column that keeps three digits of a second would round the fourth away: the import
// stops naming the row and column, and nothing of it stays.
TEST(CSVImport, TimesWithMoreDigitsOfASecondThanTheColumnKeepsAreRefused)
{
    // Both engines round a fraction that is too long for the column without an error, so the
    // refusal has to come from the import.
    for (const Engine engine : {Engine::postgres, Engine::mariadb}) {
        SCOPED_TRACE(engineName(engine));
        auto tabs = ConnectedTabs::open(engine);
        MARLOX_REQUIRE_ENGINE(tabs, engine);
        const TableRef table{tabs->schema, uniqueName(QStringLiteral("times_")), false};
        const QString name = tabs->session->dialect().qualifiedName(table);
        const QString type = engine == Engine::postgres ? QStringLiteral("timestamp(3)") : QStringLiteral("datetime(3)");
        tabs->exec(QStringLiteral("CREATE TABLE %1 (id INT, at %2)").arg(name, type));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("times.csv"));
        // Row 2 has four digits, but the last is a zero: .1230 is the same time as .123, so
        // nothing is lost and the row is accepted. In row 3 the 4 would be dropped. It is
        // therefore the value that decides, not the number of digits written.
        writeFile(path, "id,at\n1,2024-05-01 12:00:00.123\n2,2024-05-01 12:00:00.1230\n3,2024-05-01 12:00:00.1234\n");
        CSVImport import(*tabs->session, path, table);
        runTask(import.appear());
        runTask(import.run());
        ASSERT_TRUE(import.error());
        EXPECT_TRUE(import.error()->message.startsWith(QStringLiteral("Row 3, column \"at\"")))
            << import.error()->message.toStdString();
        // Rows 1 and 2 were fit to store, and still the table has to be empty.
        EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM ") + name).first().rows.value(0, 0), QStringLiteral("0"));
        tabs->exec(QStringLiteral("DROP TABLE ") + name);
    }
}

// A file's time with an offset reaches a zone-less column of an existing table as the
// instant it names, in UTC; a time of day with an offset, which no date lets convert,
// stops the import naming its row and column.
TEST(CSVImport, TimesWithAnOffsetKeepTheirInstantInAZonelessColumn)
{
    // The same table takes two files: one that must arrive converted, and one that must be
    // refused.
    for (const Engine engine : {Engine::postgres, Engine::mariadb}) {
        SCOPED_TRACE(engineName(engine));
        auto tabs = ConnectedTabs::open(engine);
        MARLOX_REQUIRE_ENGINE(tabs, engine);
        const TableRef table{tabs->schema, uniqueName(QStringLiteral("times_")), false};
        const QString name = tabs->session->dialect().qualifiedName(table);
        const QString type = engine == Engine::postgres ? QStringLiteral("timestamp(2)") : QStringLiteral("datetime(2)");
        tabs->exec(QStringLiteral("CREATE TABLE %1 (id INT, at %2, day time)").arg(name, type));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("times.csv"));
        // 23:30:00.25 at +01:00 is 22:30:00.25 in UTC, and the time with Z is in UTC already, so
        // its clock time stays. The second row leaves `day` empty, which is stored as NULL.
        writeFile(path, "id,at,day\n1,2024-03-07 23:30:00.25+01:00,12:00:00\n2,2024-03-07T23:30:00Z,\n");
        CSVImport import(*tabs->session, path, table);
        runTask(import.appear());
        runTask(import.run());
        ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
        // The comparison is made by the engine on real times, so the way each one prints a
        // fraction of two digits plays no part. Both rows must match for the count to be 2.
        EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM %1 WHERE (id = 1 AND at = '2024-03-07 22:30:00.25') "
                                            "OR (id = 2 AND at = '2024-03-07 23:30:00')")
                                 .arg(name))
                      .first()
                      .rows.value(0, 0),
                  QStringLiteral("2"));

        // Without this the two good rows would still be there, and the zero expected after the
        // refused import would mean nothing.
        tabs->exec(QStringLiteral("DELETE FROM ") + name);
        // Row 1 has no offset at all and is fit to store. Row 2 has one on a time of day: whether
        // 12:00:00+02 falls on the same day in UTC cannot be told without a date, and the column
        // has nowhere to put one.
        writeFile(path, "id,at,day\n1,2024-03-07 23:30:00,12:00:00\n2,2024-03-07 23:30:00,12:00:00+02\n");
        CSVImport refused(*tabs->session, path, table);
        runTask(refused.appear());
        runTask(refused.run());
        ASSERT_TRUE(refused.error());
        EXPECT_TRUE(refused.error()->message.startsWith(QStringLiteral("Row 2, column \"day\"")))
            << refused.error()->message.toStdString();
        EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM ") + name).first().rows.value(0, 0), QStringLiteral("0"));
        tabs->exec(QStringLiteral("DROP TABLE ") + name);
    }
}

// Texts PostgreSQL itself refuses as times (an offset of five digits, a leap second with a
// fraction) were once read as other instants; they stop the import naming row and column.
TEST(CSVImport, OffsetTimesPostgreSQLRefusesAreRefusedNamingRowAndColumn)
{
    // MariaDB is held to the same rule as PostgreSQL here, so that one file does not mean two
    // different things on the two engines.
    for (const Engine engine : {Engine::postgres, Engine::mariadb}) {
        SCOPED_TRACE(engineName(engine));
        auto tabs = ConnectedTabs::open(engine);
        MARLOX_REQUIRE_ENGINE(tabs, engine);
        const TableRef table{tabs->schema, uniqueName(QStringLiteral("times_")), false};
        const QString name = tabs->session->dialect().qualifiedName(table);
        const QString type = engine == Engine::postgres ? QStringLiteral("timestamp(6)") : QStringLiteral("datetime(6)");
        tabs->exec(QStringLiteral("CREATE TABLE %1 (id INT, at %2)").arg(name, type));
        // The table is shared by both texts. That works because a refused import leaves it empty,
        // which the count at the end of each pass confirms.
        for (const QByteArray &refused : {QByteArray("2024-03-07 10:00:00+12345"), QByteArray("2016-12-31 23:59:60.5+00")}) {
            SCOPED_TRACE(refused.toStdString());
            QTemporaryDir folder;
            const QString path = folder.filePath(QStringLiteral("times.csv"));
            // Row 1 carries a well-formed offset, so the refusal of row 2 is due to its own text
            // and not to offsets as such.
            writeFile(path, "id,at\n1,2024-03-07 10:00:00+01\n2," + refused + "\n");
            CSVImport import(*tabs->session, path, table);
            runTask(import.appear());
            runTask(import.run());
            ASSERT_TRUE(import.error());
            // The message must quote the text as the file has it, so that the user can search for
            // it.
            EXPECT_TRUE(import.error()->message.startsWith(QStringLiteral("Row 2, column \"at\": the time ")
                                                           + QString::fromUtf8(refused)))
                << import.error()->message.toStdString();
            EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM ") + name).first().rows.value(0, 0),
                      QStringLiteral("0"));
        }
        tabs->exec(QStringLiteral("DROP TABLE ") + name);
    }
}

// Whatever the machine's zone, each time reaches the column as the instant PostgreSQL
// itself reads from the text: clock times missing from the machine's zone, offsets
// beyond fourteen hours, the hour 24, a leap second and the other spellings engines take.
TEST(CSVImport, TimesWithAnOffsetKeepTheirInstantWhateverTheMachinesZone)
{
    // Pairs of a text and the UTC time expected in the column. The hour 24 is midnight of the next
    // day: 24:00 at +05:00 becomes 19:00 on the same date. Second 60 counts as the following
    // minute: 23:59:60 at +01:00 becomes 23:00:00. The offset can move the date either way, as
    // 05:30 at +14:30 falls on the day before. The last pair begins in the year 10000 and lands in
    // 9999 once converted.
    const QList<std::pair<QByteArray, QString>> times = {
        {"2024-03-31 02:30:00+01:00", QStringLiteral("2024-03-31 01:30:00")},
        {"2024-03-31 02:15:00+05:30", QStringLiteral("2024-03-30 20:45:00")},
        {"2024-03-10 02:30:00-05:00", QStringLiteral("2024-03-10 07:30:00")},
        {"2011-12-30 12:00:00-10:00", QStringLiteral("2011-12-30 22:00:00")},
        {"2024-03-07 05:30:00+14:30", QStringLiteral("2024-03-06 15:00:00")},
        {"2024-03-07 05:30:00-15:00", QStringLiteral("2024-03-07 20:30:00")},
        {"2024-03-07 24:00:00+05:00", QStringLiteral("2024-03-07 19:00:00")},
        {"2016-12-31 23:59:60+01:00", QStringLiteral("2016-12-31 23:00:00")},
        {"2024-3-7 23:30:00+01:00", QStringLiteral("2024-03-07 22:30:00")},
        {"2024/03/07 23:30:00+01", QStringLiteral("2024-03-07 22:30:00")},
        {"20240307T233000+0100", QStringLiteral("2024-03-07 22:30:00")},
        {"10000-01-01 00:30:00+01:00", QStringLiteral("9999-12-31 23:30:00")},
    };
    QByteArray file = "id,at,given\n";
    // Each time is written twice, once for the time column and once for `given`, a text column
    // that keeps it untouched for the comparison further down.
    for (qsizetype i = 0; i < times.size(); ++i)
        file += QByteArray::number(i + 1) + ',' + times[i].first + ',' + times[i].first + '\n';
    for (const Engine engine : {Engine::postgres, Engine::mariadb}) {
        auto tabs = ConnectedTabs::open(engine);
        MARLOX_REQUIRE_ENGINE(tabs, engine);
        // The same file is imported once in each zone of the list. A conversion that passes
        // through the machine's local time would go wrong in zones whose clocks skip one of these
        // times.
        for (const char *zone : kTestTimeZones) {
            SCOPED_TRACE(std::string(engineName(engine)) + " in " + zone);
            // The object lives until the end of the loop body, so both the import and the reading
            // back happen under this zone.
            const LocalTimeZone local(zone);
            const TableRef table{tabs->schema, uniqueName(QStringLiteral("times_")), false};
            const QString name = tabs->session->dialect().qualifiedName(table);
            // Neither type keeps a fraction, so the values read back have none and can be compared
            // as plain text.
            const QString type = engine == Engine::postgres ? QStringLiteral("timestamp(0)") : QStringLiteral("datetime");
            tabs->exec(QStringLiteral("CREATE TABLE %1 (id INT, at %2, given TEXT)").arg(name, type));
            QTemporaryDir folder;
            const QString path = folder.filePath(QStringLiteral("times.csv"));
            writeFile(path, file);
            CSVImport import(*tabs->session, path, table);
            runTask(import.appear());
            runTask(import.run());
            ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
            // Ordered by id, row i of the result belongs to entry i of the list. The size is
            // checked first so that the loop compares complete rows.
            const ResultRows rows = tabs->exec(QStringLiteral("SELECT id, at FROM %1 ORDER BY id").arg(name)).first().rows;
            ASSERT_EQ(rows.size(), times.size());
            for (qsizetype i = 0; i < times.size(); ++i)
                EXPECT_EQ(rows.value(i, 1), times[i].second) << times[i].first.toStdString();
            // A second check that does not lean on the expected texts: PostgreSQL reads `given`
            // itself, and AT TIME ZONE 'UTC' turns that instant into a zone-less time as the
            // column holds it. All rows of the list have to agree.
            if (engine == Engine::postgres) {
                EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM %1 WHERE at = (given::timestamptz AT TIME ZONE 'UTC')")
                                         .arg(name))
                              .first()
                              .rows.value(0, 0),
                          QString::number(times.size()));
            }
            tabs->exec(QStringLiteral("DROP TABLE ") + name);
        }
    }
}

// A value the engine itself refuses, in a later batch of an import into an existing
// table: the error names its row and column and says what stayed, nothing where the
// import rolls back, the rows of the batches before where the table cannot roll back.
TEST(CSVImport, AValueTheEngineRefusesNamesItsRowAndColumnAndWhatStayed)
{
    // One refused import: `badRow` is the data row, counted from 1, that holds a word in an
    // integer column, and `stays` is the number of rows expected in the table afterwards.
    struct Case {
        Engine engine;
        const char *tableEngine; // MariaDB's storage engine
        int badRow;
        qint64 stays;
    };
    // PostgreSQL and InnoDB undo the whole import, so nothing stays however far it got. MyISAM has
    // no transactions and keeps what was written up to the refusal: a bad row 1,001 leaves 1,000
    // rows, and a bad row 1,250 leaves 1,249.
    const QList<Case> cases = {
        {Engine::postgres, "", 1500, 0},
        {Engine::mariadb, "InnoDB", 1250, 0},
        {Engine::mariadb, "MyISAM", 1001, 1000},
        // Inside a batch: the rows of the batch before it stay too.
        {Engine::mariadb, "MyISAM", 1250, 1249},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(engineName(c.engine)) + " " + c.tableEngine);
        auto tabs = ConnectedTabs::open(c.engine);
        MARLOX_REQUIRE_ENGINE(tabs, c.engine);
        const TableRef table{tabs->schema, uniqueName(QStringLiteral("refused_")), false};
        const QString name = tabs->session->dialect().qualifiedName(table);
        // The ENGINE clause is MariaDB's own syntax and is added for that engine alone. It is what
        // decides whether the import can roll back.
        tabs->exec(QStringLiteral("CREATE TABLE %1 (id INTEGER, val INTEGER)").arg(name)
                   + (c.engine == Engine::mariadb ? QStringLiteral(" ENGINE=") + QLatin1String(c.tableEngine) : QString()));
        QByteArray text = "id,val\n";
        // The file has 1,500 rows in all cases, so even with the bad value at 1,250 there are rows
        // behind it that must not be written.
        for (int i = 1; i <= 1500; ++i)
            text += QByteArray::number(i) + ',' + (i == c.badRow ? QByteArray("oops") : QByteArray::number(i)) + '\n';
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("refused.csv"));
        writeFile(path, text);
        CSVImport import(*tabs->session, path, table);
        runTask(import.appear());
        runTask(import.run());
        ASSERT_TRUE(import.error());
        const QString message = import.error()->message;
        EXPECT_TRUE(message.startsWith(QStringLiteral("Row %1, column \"val\": ").arg(c.badRow))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("oops"))) << message.toStdString();
        // The rows are counted in the table itself, which makes this the measure for both the
        // expectation and the number the import reports.
        const qint64 stayed =
            tabs->exec(QStringLiteral("SELECT count(*) FROM ") + name).first().rows.value(0, 0)->toLongLong();
        EXPECT_EQ(stayed, c.stays);
        // imported() has to tell the truth after a failure too: zero after a rollback, the rows
        // that stayed otherwise.
        EXPECT_EQ(import.imported(), stayed);
        // The number in the message is formatted for the user's locale, so the expected text is
        // built with QLocale as well: 1000 reads "1,000" under an English one. A fixed text would
        // fail on machines set to another language.
        if (c.stays == 0)
            EXPECT_TRUE(message.endsWith(QStringLiteral("Nothing was imported."))) << message.toStdString();
        else
            EXPECT_TRUE(message.contains(QStringLiteral("Rows 1 to ") + QLocale().toString(c.stays)
                                         + QStringLiteral(", written before the failure, stay in ")))
                << message.toStdString();
        tabs->exec(QStringLiteral("DROP TABLE ") + name);
    }
}

// PostgreSQL points only at a value it cannot parse; a value it refuses for its column's
// length, a NOT NULL, a CHECK or a unique key is found by its row all the same, in a later
// batch, and nothing of the import stays. The column is named where the error names it
// (a NOT NULL) or where the row's value alone is refused (too long for its column); a
// CHECK or a key names its constraint itself.
TEST(CSVImport, EveryValuePostgreSQLRefusesNamesItsRow)
{
    // One table serves all the cases. Each refused import leaves it empty, so none of them can
    // disturb the next.
    auto tabs = ConnectedTabs::postgres(QString());
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_PG");
    const TableRef table{tabs->schema, QStringLiteral("checked"), false};
    const QString name = tabs->session->dialect().qualifiedName(table);
    // Each column brings its own way of being refused: a unique key, a length, a NOT NULL, a CHECK
    // and a fixed length. The columns take the same order as the file's header.
    tabs->exec(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, code varchar(3), n int NOT NULL, c int CHECK (c < 50), "
                              "flag char(2))")
                   .arg(name));
    struct Case {
        const char *name;
        QByteArray row; // data row 700
        QString names;   // how the error begins
    };
    // `5,abc,1,1` is a valid row on its own and clashes only with row 5 of the same file. It
    // therefore has to be found together with the rows before it, and the message names no column.
    const QList<Case> cases = {
        {"not a number", "700,abc,x,1", QStringLiteral("Row 700, column \"n\": ")},
        {"too long", "700,abcd,1,1", QStringLiteral("Row 700, column \"code\": ")},
        {"too long for char(n)", "700,abc,1,1,xyz", QStringLiteral("Row 700, column \"flag\": ")},
        {"NULL", "700,abc,,1", QStringLiteral("Row 700, column \"n\": ")},
        {"CHECK", "700,abc,1,99", QStringLiteral("Row 700: ")},
        {"duplicate key", "5,abc,1,1", QStringLiteral("Row 700: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = "id,code,n,c,flag\n";
        // Row 700 is replaced by the case's own text. A row with three commas lacks the `flag`
        // value and gets ",ok" added; the char(n) case brings its own flag, has four commas and is
        // left as it is.
        for (int i = 1; i <= 800; ++i) {
            QByteArray row = i == 700 ? c.row : QByteArray::number(i) + ",abc," + QByteArray::number(i) + ",1";
            text += row + (row.count(',') == 3 ? ",ok\n" : "\n");
        }
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("checked.csv"));
        writeFile(path, text);
        CSVImport import(*tabs->session, path, table);
        runTask(import.appear());
        runTask(import.run());
        ASSERT_TRUE(import.error());
        const QString message = import.error()->message;
        // The text after the prefix is the engine's and is not compared; how the message begins
        // and how it ends are the import's own words.
        EXPECT_TRUE(message.startsWith(c.names)) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral("Nothing was imported."))) << message.toStdString();
        EXPECT_EQ(import.imported(), 0);
        // The failed transaction has to be closed, otherwise PostgreSQL would refuse the count on
        // the next line.
        EXPECT_FALSE(tabs->session->inTransaction());
        EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM ") + name).first().rows.value(0, 0), QStringLiteral("0"));
    }
}

// Cancels an import into a new table once some rows are in. PostgreSQL can undo a CREATE TABLE
// inside a transaction, so after the rollback not just the rows but the table itself has to be
// gone.
TEST(CSVImport, ACancelledRunRollsBackOnPostgreSQL)
{
    auto tabs = ConnectedTabs::postgres(QString());
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_PG");
    QTemporaryDir folder;
    QByteArray text = "n\n";
    // 1,234 rows go well past the 500 at which the cancel comes, so the run still has work to do
    // when it is stopped.
    for (int i = 0; i < 1234; ++i)
        text += QByteArray::number(i) + "\n";
    const QString path = folder.filePath(QStringLiteral("many.csv"));
    writeFile(path, text);
    CSVImport import(*tabs->session, path, std::nullopt);
    runTask(import.appear());
    import.setSchema(*tabs->schema);
    // Cancelling from the progress signal fixes the moment: it comes after rows were sent and
    // before the run can finish, without any waiting.
    QObject::connect(&import, &CSVImport::importedChanged, [&] {
        if (import.imported() >= 500)
            import.cancel();
    });
    runTask(import.run());
    ASSERT_TRUE(import.error());
    EXPECT_EQ(import.error()->message, QStringLiteral("Cancelled"));
    EXPECT_FALSE(import.finished());
    // The count had reached at least 500 and goes back to zero, since those rows were undone.
    EXPECT_EQ(import.imported(), 0);
    EXPECT_FALSE(tabs->session->inTransaction());
    // to_regclass() gives NULL for a name that does not exist instead of an error, so the probe
    // can ask for the missing table. The name needs its quotes, because the function folds
    // unquoted letters to small ones.
    const QList<QueryResult> probe = runTask(tabs->session->run(
        QStringLiteral("SELECT to_regclass('\"%1\".many')::text").arg(*tabs->schema), std::nullopt, nullptr, false));
    EXPECT_EQ(probe.first().rows.value(0, 0), std::nullopt);
}

// Checks that an error found while preparing a later batch waits for the writing already under way
// and then undoes it. The table was to be created by the run, so its absence shows that the
// creation was rolled back along with the rows.
TEST(CSVImport, AValueFoundBadInALaterBatchNamesItsRowAndRollsBackTheBatchesBefore)
{
    auto tabs = ConnectedTabs::sqlite(QString());
    QTemporaryDir folder;
    // Batches are built ahead of the one being written: the misfit of data row 1,100 (a
    // word in a column inferred integer from the first 1,000) is met while the second
    // batch runs, after two were sent.
    QByteArray text = "n,t\n";
    // The first 1,000 values are numbers, which makes the column an integer one. "many" stands at
    // data row 1,100, where the choice of kind has already been made.
    for (int i = 1; i <= 1500; ++i)
        text += (i == 1100 ? QByteArray("many") : QByteArray::number(i)) + QByteArray(",x\n");
    const QString path = folder.filePath(QStringLiteral("late.csv"));
    writeFile(path, text);
    CSVImport import(*tabs->session, path, std::nullopt);
    runTask(import.appear());
    ASSERT_EQ(import.dataRowCount(), 1500);
    runTask(import.run());
    ASSERT_TRUE(import.error());
    // The row is counted over the whole file and not within its batch.
    EXPECT_TRUE(import.error()->message.startsWith(QStringLiteral("Row 1100, column \"n\": \"many\" does not fit")))
        << import.error()->message.toStdString();
    EXPECT_FALSE(import.finished());
    EXPECT_EQ(import.imported(), 0);
    EXPECT_FALSE(tabs->session->inTransaction());
    // sqlite_master lists the tables of an SQLite database, so the question can be asked without
    // an error when the table is missing.
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'late'")).first().rows.value(0, 0),
              QStringLiteral("0"));
}

// The sheet closes while an import runs and another file is still being read: the file
// that arrives afterwards leaves the model to the run, which rolls back and only then
// lets the model go.
TEST(CSVImport, AFileReadAfterTheSheetClosedLeavesTheModelToItsRun)
{
    // The second file is much longer than the first, so that its reading goes on beside the run.
    // Both tasks use the same model, which may not be deleted while either of them still needs it.
    auto tabs = ConnectedTabs::sqlite(QString());
    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("first.csv"));
    writeFile(first, "n\n1\n2\n");
    QByteArray text = "n\n";
    for (int i = 0; i < 20000; ++i)
        text += QByteArray::number(i) + "\n";
    const QString second = folder.filePath(QStringLiteral("second.csv"));
    writeFile(second, text);

    // release() leads to the model's deletion, so it lives on the heap and is watched through a
    // QPointer, which turns null when the object goes. The wait below uses that as its sign that
    // the model is gone.
    const QPointer<CSVImport> import(new CSVImport(*tabs->session, first, std::nullopt));
    runTask(import->appear());
    ASSERT_TRUE(import->canImport());
    // The task is started but not awaited: control comes back at its first suspension, with the
    // import in progress. The next line confirms this, as the test would prove nothing if the run
    // were already over.
    Started<void> running(import->run());
    ASSERT_TRUE(import->importing());
    // Reading begins while the run is under way. Both handles are kept so that the wait can tell
    // when the two tasks have ended.
    Started<void> loading(import->load(second));
    import->release();
    // Deletions are carried out on the way, as in the window's event loop.
    ASSERT_TRUE(drainEventsUntil([&] { return running.done() && loading.done() && !import; }, std::chrono::seconds(30)));
    // The session outlives the model and must be free again: no import may be left registered as
    // its writer, and no transaction left open.
    EXPECT_FALSE(tabs->session->bulkWriter().has_value());
    EXPECT_FALSE(tabs->session->inTransaction());
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'first'")).first().rows.value(0, 0),
              QStringLiteral("0"));
}

// No run starts while a file is read: its rows are not known yet.
TEST(CSVImport, NoRunStartsWhileAFileIsRead)
{
    // The file is loaded once in full and then read again, so the model already has rows of its
    // own when run() is called. A run that looked at those alone would start.
    auto tabs = ConnectedTabs::sqlite(QString());
    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("first.csv"));
    writeFile(first, "n\n1\n2\n");
    CSVImport import(*tabs->session, first, std::nullopt);
    runTask(import.appear());
    // Started without waiting, so that the model is still in its loading state at the next line.
    Started<void> loading(import.load(first));
    ASSERT_TRUE(import.loading());
    // run() returns here without importing anything and without waiting for the file to arrive.
    runTask(import.run());
    EXPECT_FALSE(import.finished());
    // The load has to end before the model goes out of scope, as the task still works on it.
    ASSERT_TRUE(waitUntil([&] { return loading.done(); }));
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'first'")).first().rows.value(0, 0),
              QStringLiteral("0"));
}

// ---- values on their way out and back in, on each engine

namespace {

// Fixture for the tests that run on each of the three engines. `tabs` is opened anew for each
// test, so the table names used in them may repeat.
class ImportOnEngines : public ::testing::TestWithParam<Engine> {
protected:
    // MariaDB gets a database of its own for the test. The engine check comes after the connection
    // attempt because it judges the result of that attempt.
    void SetUp() override
    {
        tabs = GetParam() == Engine::mariadb ? ConnectedTabs::mariadbOwnDatabase(QString()) : ConnectedTabs::open(GetParam());
        MARLOX_REQUIRE_ENGINE(tabs, GetParam());
    }

    SQLDialect dialect() const { return tabs->session->dialect(); }
    QString qualified(const QString &name) const { return dialect().qualifiedName(TableRef{tabs->schema, name, false}); }
    // Whether the table exists, asked without failing the test when it does not.
    bool exists(const QString &name) const
    {
        // Counting the rows of a missing table makes the engine report an error, and that error is
        // the answer. The session is asked directly, as `tabs->exec()` is the route for statements
        // that are expected to work.
        const QList<QueryResult> probe = runTask(tabs->session->run(
            QStringLiteral("SELECT count(*) FROM ") + qualified(name), std::nullopt, nullptr, false));
        return !probe.isEmpty() && !probe.first().error;
    }
    // Gives the first column of each row in the order of the result. NULL stays an empty optional
    // and does not become an empty text, which the tests on NULL depend on.
    QList<std::optional<QString>> column(const QString &sql) const
    {
        QList<std::optional<QString>> values;
        const QueryResult result = tabs->exec(sql).first();
        for (qsizetype row = 0; row < result.rows.size(); ++row)
            values.append(result.rows.value(row, 0));
        return values;
    }
    // Runs an import of `path` into a new table `name` (no target) or into `target`.
    void runImport(CSVImport &run, const QString &name = QString())
    {
        // appear() has to come first: it reads the file and proposes a table name from it. The
        // name and schema given here replace that proposal, so setting them earlier would let the
        // file's name win.
        runTask(run.appear());
        if (!name.isEmpty()) {
            run.setTableName(name);
            run.setSchema(tabs->schema.value_or(QString()));
        }
        runTask(run.run());
    }

    std::unique_ptr<ConnectedTabs> tabs;
};

} // namespace

// CSV has no word for NULL, so the two are told apart by quotes: a NULL is written as nothing, an
// empty text as a pair of quotes. The file is then read back along both ways, into a new table and
// into an existing one, and the difference has to survive each time.
TEST_P(ImportOnEngines, NullAndTheEmptyStringTravelApartThroughACSVFile)
{
    tabs->exec(QStringLiteral("CREATE TABLE ") + qualified(QStringLiteral("src"))
               + QStringLiteral(" (id INTEGER PRIMARY KEY, v VARCHAR(20))"));
    tabs->exec(QStringLiteral("INSERT INTO ") + qualified(QStringLiteral("src"))
               + QStringLiteral(" VALUES (1, NULL), (2, ''), (3, 'x')"));
    auto tab = tabs->tableTab(QStringLiteral("src"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("src.csv"));
    ExportRun exported(tab.get(), Exporters::Format::csv, std::nullopt);
    runTask(exported.exportTo(path));
    ASSERT_FALSE(exported.error()) << exported.error()->toStdString();
    // Row 1 ends right after its comma and row 2 has the quotes. Were they written alike, no
    // import could separate them again.
    EXPECT_EQ(contents(path), QByteArray("id,v\n1,\n2,\"\"\n3,x\n"));

    const QList<std::optional<QString>> expected = {std::nullopt, QStringLiteral(""), QStringLiteral("x")};
    // No column types are given here, so the kind of `v` is inferred from one "x" and two empty
    // cells.
    CSVImport fresh(*tabs->session, path, std::nullopt);
    runImport(fresh, QStringLiteral("fresh"));
    ASSERT_FALSE(fresh.error()) << fresh.error()->message.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT v FROM ") + qualified(QStringLiteral("fresh")) + QStringLiteral(" ORDER BY id")),
              expected);

    tabs->exec(QStringLiteral("CREATE TABLE ") + qualified(QStringLiteral("back"))
               + QStringLiteral(" (id INTEGER PRIMARY KEY, v VARCHAR(20))"));
    // The target has the same columns as the source, so the headers find their places without any
    // help.
    CSVImport existing(*tabs->session, path, TableRef{tabs->schema, QStringLiteral("back"), false});
    runImport(existing);
    ASSERT_FALSE(existing.error()) << existing.error()->message.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT v FROM ") + qualified(QStringLiteral("back")) + QStringLiteral(" ORDER BY id")),
              expected);
}

// A quoted empty cell is the empty text, but only a column of text holds one: with
// "Empty values become NULL" on, a number, time, Boolean… column of an existing table
// takes it as NULL (on SQLite, a column whose declared type gives it numeric affinity),
// and so does a binary column, whose values the import reads as "\x…".
// With the option off it goes as it is, and the engine refuses it or (SQLite) keeps it.
TEST_P(ImportOnEngines, AQuotedEmptyCellIsNullInAColumnThatCannotHoldAnEmptyText)
{
    // One column of the test table: its name, its type as the engine spells it, and whether a
    // quoted empty cell has to arrive as an empty text (true) or as NULL (false).
    struct Column {
        const char *name;
        QString type;
        bool holdsEmptyText;
    };
    QList<Column> columns;
    switch (GetParam()) {
    case Engine::postgres:
        // Two pairs are easily confused. `bit varying(4)` takes an empty string of bits, while
        // `bit(4)` demands exactly four. `text` holds the empty text, while `bytea` counts as
        // binary and gets NULL.
        columns = {{"t", QStringLiteral("varchar(20)"), true},       {"tx", QStringLiteral("text"), true},
                   {"bin", QStringLiteral("bytea"), false},           {"vb", QStringLiteral("bit varying(4)"), true},
                   {"n", QStringLiteral("numeric(10,2)"), false},    {"i", QStringLiteral("integer"), false},
                   {"f", QStringLiteral("double precision"), false}, {"d", QStringLiteral("date"), false},
                   {"ts", QStringLiteral("timestamp(3) with time zone"), false},
                   {"tm", QStringLiteral("time"), false},            {"iv", QStringLiteral("interval"), false},
                   {"b", QStringLiteral("boolean"), false},          {"u", QStringLiteral("uuid"), false},
                   {"j", QStringLiteral("jsonb"), false},            {"a", QStringLiteral("integer[]"), false},
                   {"ip", QStringLiteral("inet"), false},            {"bt", QStringLiteral("bit(4)"), false}};
        break;
    case Engine::mariadb:
        // For an enum the members decide: enum('','x') lists the empty text and takes it,
        // enum('a','b') does not. A set takes it as the set without members.
        columns = {{"t", QStringLiteral("varchar(20)"), true},       {"c", QStringLiteral("char(3)"), true},
                   {"bin", QStringLiteral("varbinary(8)"), false},     {"st", QStringLiteral("set('x','y')"), true},
                   {"ee", QStringLiteral("enum('','x')"), true},     {"n", QStringLiteral("decimal(10,2)"), false},
                   {"i", QStringLiteral("int unsigned"), false},     {"f", QStringLiteral("double"), false},
                   {"d", QStringLiteral("date"), false},             {"ts", QStringLiteral("datetime(3)"), false},
                   {"tm", QStringLiteral("time"), false},            {"y", QStringLiteral("year"), false},
                   {"b", QStringLiteral("boolean"), false},          {"e", QStringLiteral("enum('a','b')"), false},
                   {"bt", QStringLiteral("bit(4)"), false}};
        break;
    case Engine::sqlite:
        // By affinity: TEXT and BLOB (no declared type) hold it; INTEGER, REAL and
        // NUMERIC would keep it as a text among their numbers. A declared BLOB is binary.
        columns = {{"t", QStringLiteral("VARCHAR(20)"), true},     {"cl", QStringLiteral("CLOB"), true},
                   {"x", QString(), true},                         {"bin", QStringLiteral("BLOB"), false},
                   {"n", QStringLiteral("DECIMAL(10,2)"), false},  {"i", QStringLiteral("INT"), false},
                   {"f", QStringLiteral("DOUBLE"), false},         {"d", QStringLiteral("DATE"), false},
                   {"ts", QStringLiteral("DATETIME"), false},      {"b", QStringLiteral("BOOLEAN"), false}};
        break;
    }
    // The table definition, the header and the single data row grow together in one loop, so that
    // the columns stand in the same order in all three.
    QStringList definitions{QStringLiteral("id INTEGER PRIMARY KEY")};
    QByteArray header = "id";
    QByteArray row = "\"1\"";
    for (const Column &column : std::as_const(columns)) {
        definitions.append(QString::fromLatin1(column.name) + u' ' + column.type);
        header += QByteArray(",") + column.name;
        // Each cell is a quoted empty one. An unquoted one would be NULL in any column and would
        // not test the difference.
        row += ",\"\"";
    }
    const QString table = qualified(QStringLiteral("typed"));
    tabs->exec(QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") + definitions.join(QStringLiteral(", ")) + u')');
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("typed.csv"));
    writeFile(path, header + '\n' + row + '\n');

    CSVImport import(*tabs->session, path, TableRef{tabs->schema, QStringLiteral("typed"), false});
    runImport(import);
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    const QueryResult back = tabs->exec(QStringLiteral("SELECT * FROM ") + table).first();
    ASSERT_EQ(back.rows.size(), 1);
    // Column 0 of the result is the id, so the tested columns begin at 1.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(columns[i].name);
        EXPECT_EQ(back.rows.value(0, i + 1), columns[i].holdsEmptyText ? std::optional(QString()) : std::nullopt);
    }

    tabs->exec(QStringLiteral("DELETE FROM ") + table);
    // `n`, `i` and `b` exist in all three column lists, so this file fits whichever engine is
    // being tested. The columns it does not name are left out of the import.
    writeFile(path, "id,n,i,b\n\"1\",\"\",\"\",\"\"\n");
    CSVImport asWritten(*tabs->session, path, TableRef{tabs->schema, QStringLiteral("typed"), false});
    runTask(asWritten.appear());
    // The option is changed after the file has been read and before the run starts, as a user
    // would do it.
    asWritten.setEmptyAsNull(false);
    runTask(asWritten.run());
    // PostgreSQL and MariaDB refuse the empty text themselves, and `n` is named because it is the
    // first of the three they meet. The engine's wording follows the import's own prefix, so these
    // full comparisons depend on how the server phrases its messages.
    if (GetParam() == Engine::postgres) {
        ASSERT_TRUE(asWritten.error());
        EXPECT_EQ(asWritten.error()->message,
                  QStringLiteral("Row 1, column \"n\": invalid input syntax for type numeric: \"\". Nothing was imported."));
    } else if (GetParam() == Engine::mariadb) {
        ASSERT_TRUE(asWritten.error());
        EXPECT_EQ(asWritten.error()->message,
                  QStringLiteral("Row 1, column \"n\": Incorrect decimal value: '' for column `%1`.`typed`.`n`. Nothing "
                                 "was imported.")
                      .arg(*tabs->schema));
    } else {
        ASSERT_FALSE(asWritten.error()) << asWritten.error()->message.toStdString();
        // SQLite stores a text that does not look like a number as it is, even in a numeric
        // column. Three times "text" and a length of 0 give "texttexttext0".
        EXPECT_EQ(column(QStringLiteral("SELECT typeof(n) || typeof(i) || typeof(b) || length(n) FROM typed")),
                  QList<std::optional<QString>>{QStringLiteral("texttexttext0")});
    }
}

// A table made by importing a CSV file has no key; exported again, it gives every row of
// the file back, twins included, over several pages (on MariaDB one streamed statement,
// each page written while the next is read).
TEST_P(ImportOnEngines, OurOwnImportExportedAgainGivesTheFileBack)
{
    // 12,345 rows plus one repeated make 12,346. The numbers repeat with the periods 5,000 and
    // 777, which share no factor, so no pair of city and population comes twice within the loop.
    QByteArray text = "city,population\n";
    QList<QByteArray> lines;
    for (int i = 1; i <= 12345; ++i)
        lines.append("city " + QByteArray::number(i % 5000) + "," + QByteArray::number(i % 777) + "\n");
    // The first line is added again and becomes the file's one true twin. Paging that tells rows
    // apart by their values would lose it.
    lines.append(lines.first());
    for (const QByteArray &line : lines)
        text += line;
    QTemporaryDir folder;
    const QString imported = folder.filePath(QStringLiteral("cities.csv"));
    writeFile(imported, text);
    CSVImport import(*tabs->session, imported, std::nullopt);
    runImport(import, QStringLiteral("cities"));
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();

    auto tab = tabs->tableTab(QStringLiteral("cities"));
    const QString exported = folder.filePath(QStringLiteral("cities_out.csv"));
    ExportRun run(tab.get(), Exporters::Format::csv, std::nullopt);
    runTask(run.exportTo(exported));
    ASSERT_FALSE(run.error()) << run.error()->toStdString();
    EXPECT_EQ(run.exportedRows(), lines.size());
    QList<QByteArray> back = contents(exported).split('\n');
    // The header is taken off here and the empty piece behind the last line end on the next line,
    // so that just the data rows are left for the sorting.
    ASSERT_EQ(back.takeFirst(), QByteArray("city,population"));
    ASSERT_EQ(back.takeLast(), QByteArray());
    QList<QByteArray> expected;
    for (const QByteArray &line : lines)
        expected.append(line.chopped(1));
    // Without a key the table promises no order, so both sides are sorted before they are
    // compared. Sorting keeps duplicates, so a missing or doubled row still makes a difference.
    std::sort(back.begin(), back.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(back, expected);
}

// The kinds come from the first 1,000 records; a later value they cannot hold was once
// sent as false (or rounded), and now stops the run before anything stays written.
TEST_P(ImportOnEngines, AValueTheInferredKindCannotHoldStopsTheRunNamingRowAndColumn)
{
    QByteArray text = "id,flag\n";
    // The word "maybe" stands in row 1,001, the first one after the 1,000 that decide the kind. Up
    // to there yes and no alternate, which makes the column Boolean.
    for (int i = 1; i <= 1200; ++i)
        text += QByteArray::number(i) + (i == 1001 ? ",maybe\n" : i % 2 ? ",yes\n" : ",no\n");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("flags.csv"));
    writeFile(path, text);
    CSVImport flags(*tabs->session, path, std::nullopt);
    runImport(flags, QStringLiteral("flags"));
    ASSERT_EQ(flags.inferred().value(1).kind, InferredKind::boolean);
    ASSERT_TRUE(flags.error());
    // The type's name is asked of the dialect because each engine calls its Boolean column
    // something else; the rest of the message is the same for all three.
    EXPECT_EQ(flags.error()->message,
              QStringLiteral("Row 1001, column \"flag\": \"maybe\" does not fit the new column's type ")
                  + dialect().typeName(InferredKind::boolean)
                  + QStringLiteral(". Nothing was imported; choose a type that holds it (text holds any value) and "
                                   "import again."));
    EXPECT_FALSE(flags.finished());
    EXPECT_EQ(flags.imported(), 0);
    // The run was to create the table, so it must be gone again after the failure, on MariaDB too,
    // where a CREATE TABLE cannot be rolled back with a transaction.
    EXPECT_FALSE(exists(QStringLiteral("flags")));
    EXPECT_FALSE(tabs->session->inTransaction());

    // The user picks text for the column: every value arrives as written.
    InferredColumn asText = flags.inferred().value(1);
    asText.kind = InferredKind::text;
    // The inferred column is copied, changed and put back, which leaves its name and other
    // properties as they were.
    flags.setInferredColumn(1, asText);
    // The same model runs again without a new appear(), so it has to recover from the failed run
    // and keep the table name chosen before it.
    runTask(flags.run());
    ASSERT_FALSE(flags.error()) << flags.error()->message.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT flag FROM ") + qualified(QStringLiteral("flags"))
                     + QStringLiteral(" WHERE id = 1001")),
              QList<std::optional<QString>>{QStringLiteral("maybe")});
}

// An exact column would round a value with more digits than it keeps: PostgreSQL and
// MariaDB to the column's scale, SQLite's NUMERIC affinity to a double. The import stops,
// naming the row and column, and nothing of it stays; values it holds as they are go in.
TEST_P(ImportOnEngines, AValueAnExactColumnWouldRoundIsRefused)
{
    // SQLite does not enforce a declared scale; what limits it is the double behind NUMERIC
    // affinity. It therefore gets a value with far more digits than a double can tell apart, yet
    // fewer than the 25 decimals declared. The other two get 26.49 for a column with one decimal,
    // which they would store as 26.5.
    const bool sqlite = GetParam() == Engine::sqlite;
    tabs->exec(QStringLiteral("CREATE TABLE ") + qualified(QStringLiteral("quakes"))
               + (sqlite ? QStringLiteral(" (id INTEGER, mag DECIMAL(30,25))") : QStringLiteral(" (id INTEGER, mag DECIMAL(3,1))")));
    const QByteArray rounded = sqlite ? "0.1000000000000000000001" : "26.49";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("quakes.csv"));
    // 2.50 and -1.00 have more decimals written than a scale of 1 keeps, but the extra ones are
    // zeros. They lose nothing and must not be what stops the import.
    writeFile(path, "id,mag\n1,2.50\n2," + rounded + "\n3,-1.00\n");
    const TableRef target{tabs->schema, QStringLiteral("quakes"), false};
    CSVImport refused(*tabs->session, path, target);
    runImport(refused);
    ASSERT_TRUE(refused.error());
    EXPECT_TRUE(refused.error()->message.startsWith(QStringLiteral("Row 2, column \"mag\"")))
        << refused.error()->message.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM ") + qualified(QStringLiteral("quakes"))),
              QList<std::optional<QString>>{QStringLiteral("0")});

    writeFile(path, "id,mag\n1,2.50\n3,-1.00\n");
    CSVImport held(*tabs->session, path, target);
    runImport(held);
    ASSERT_FALSE(held.error()) << held.error()->message.toStdString();
    // The engine compares numbers here, so it does not matter whether it prints 2.5 or 2.50.
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM ") + qualified(QStringLiteral("quakes"))
                     + QStringLiteral(" WHERE (id = 1 AND mag = 2.5) OR (id = 3 AND mag = -1)")),
              QList<std::optional<QString>>{QStringLiteral("2")});
}

// The tab bar's "in transaction" marker is the user's: the import's own transaction,
// begun and ended by the run itself with auto-commit on, never shows there.
TEST_P(ImportOnEngines, TheImportsOwnTransactionIsNotShownAsTheUsers)
{
    // 1,200 rows keep the transaction open over more than one batch, which gives the marker time
    // to show.
    QByteArray text = "id,v\n";
    for (int i = 1; i <= 1200; ++i)
        text += QByteArray::number(i) + ",x\n";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("rows.csv"));
    writeFile(path, text);
    Session &session = *tabs->session;
    // The rule holds for auto-commit switched on, where an open transaction can only be the
    // import's own, so that state is confirmed first.
    ASSERT_TRUE(session.autoCommit());
    bool shown = false;
    // The flag is never set back: one moment at which the marker shows is enough to fail the test,
    // even if it is gone again at the end. The connection is made before the run so that the start
    // of the transaction is seen as well.
    QObject::connect(&session, &Session::inTransactionChanged, [&] { shown = shown || session.inTransaction(); });

    CSVImport import(session, path, std::nullopt);
    runImport(import, QStringLiteral("rows"));
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    EXPECT_EQ(import.imported(), 1200);
    EXPECT_FALSE(shown) << "the marker showed the import's transaction as the user's";
    EXPECT_FALSE(session.inTransaction());
}

// Codes such as ISO numbers ("004") and dialling prefixes ("+93") read as numbers but
// are texts: the new table keeps them as written. One met only past the sampled rows
// stops the run naming its row and column; a numeric kind the user picks takes the
// numbers.
TEST_P(ImportOnEngines, CodesKeepTheirLeadingZerosAndPlusSigns)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("countries.csv"));
    writeFile(path, "name,iso,prefix,rank\nAfghanistan,004,+93,1\nAlbania,008,+355,2\nAustralia,036,+61,3\n"
                    "Germany,276,+49,4\n");
    CSVImport countries(*tabs->session, path, std::nullopt);
    runImport(countries, QStringLiteral("countries"));
    ASSERT_FALSE(countries.error()) << countries.error()->message.toStdString();
    // One value that would lose characters as a number is enough to make the column text.
    // Germany's 276 would do as an integer but has to stay beside 004. `rank` has no such value
    // and becomes an integer column.
    EXPECT_EQ(countries.inferred().value(1).kind, InferredKind::text);
    EXPECT_EQ(countries.inferred().value(2).kind, InferredKind::text);
    EXPECT_EQ(countries.inferred().value(3).kind, InferredKind::integer);
    const QString table = qualified(QStringLiteral("countries"));
    // `rank` follows the order of the file, so the codes come back in the order in which they were
    // written.
    EXPECT_EQ(column(QStringLiteral("SELECT iso FROM ") + table + QStringLiteral(" ORDER BY rank")),
              (QList<std::optional<QString>>{QStringLiteral("004"), QStringLiteral("008"), QStringLiteral("036"),
                                             QStringLiteral("276")}));
    EXPECT_EQ(column(QStringLiteral("SELECT prefix FROM ") + table + QStringLiteral(" ORDER BY rank")),
              (QList<std::optional<QString>>{QStringLiteral("+93"), QStringLiteral("+355"), QStringLiteral("+61"),
                                             QStringLiteral("+49")}));

    // The user picks integer for the codes: the numbers go in.
    CSVImport numbers(*tabs->session, path, std::nullopt);
    runTask(numbers.appear());
    numbers.setTableName(QStringLiteral("country_numbers"));
    numbers.setSchema(tabs->schema.value_or(QString()));
    // Index 1 is `iso` and index 2 is `prefix`. A kind chosen by hand is a decision to give up the
    // written form, so the zeros and plus signs no longer stop the run.
    for (const qsizetype index : {1, 2}) {
        InferredColumn picked = numbers.inferred().value(index);
        picked.kind = InferredKind::integer;
        numbers.setInferredColumn(index, picked);
    }
    runTask(numbers.run());
    ASSERT_FALSE(numbers.error()) << numbers.error()->message.toStdString();
    // The sum shows that numbers were stored: 4 + 93 = 97, 8 + 355 = 363, 36 + 61 = 97 and 276 +
    // 49 = 325.
    EXPECT_EQ(column(QStringLiteral("SELECT iso + prefix FROM ") + qualified(QStringLiteral("country_numbers"))
                     + QStringLiteral(" ORDER BY rank")),
              (QList<std::optional<QString>>{QStringLiteral("97"), QStringLiteral("363"), QStringLiteral("97"),
                                             QStringLiteral("325")}));

    // Past the sampled rows, a code in a column inferred as integer.
    QByteArray text = "id,code\n";
    // All 1,000 sampled values are plain integers. "0042" comes at row 1,100, when the column's
    // kind is already settled.
    for (int i = 1; i <= 1200; ++i)
        text += QByteArray::number(i) + (i == 1100 ? QByteArray(",0042\n") : "," + QByteArray::number(i) + "\n");
    const QString later = folder.filePath(QStringLiteral("codes.csv"));
    writeFile(later, text);
    CSVImport codes(*tabs->session, later, std::nullopt);
    runImport(codes, QStringLiteral("codes"));
    ASSERT_EQ(codes.inferred().value(1).kind, InferredKind::integer);
    ASSERT_TRUE(codes.error());
    // This differs from the message for a value that does not fit: 0042 could be stored, but as
    // 42, so the text says what would become of it.
    EXPECT_EQ(codes.error()->message,
              QStringLiteral("Row 1100, column \"code\": \"0042\" would be stored as 42 in the new column's type ")
                  + dialect().typeName(InferredKind::integer)
                  + QStringLiteral(". Nothing was imported; choose the text type to keep it as written and import "
                                   "again."));
    EXPECT_EQ(codes.imported(), 0);
    EXPECT_FALSE(exists(QStringLiteral("codes")));

    InferredColumn asText = codes.inferred().value(1);
    asText.kind = InferredKind::text;
    codes.setInferredColumn(1, asText);
    // The run is repeated with the kind changed to text, and the code now arrives with its zeros.
    runTask(codes.run());
    ASSERT_FALSE(codes.error()) << codes.error()->message.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT code FROM ") + qualified(QStringLiteral("codes"))
                     + QStringLiteral(" WHERE id = 1100")),
              QList<std::optional<QString>>{QStringLiteral("0042")});
}

// Coordinates with up to sixteen digits after the point: each engine's new column holds every
// one of them (MySQL's decimal sized for them, not rounded to ten places or refused).
TEST_P(ImportOnEngines, DecimalsKeepEveryDigitTheyWereInferredFrom)
{
    // The second value has the most decimals, sixteen; the last has two. One column has to hold
    // them all without changing any.
    const QStringList latitudes = {QStringLiteral("-6.081689834590001"), QStringLiteral("-0.1234567890123457"),
                                   QStringLiteral("-5.826789855957031"), QStringLiteral("64.19")};
    QByteArray text = "id,latitude\n";
    for (qsizetype i = 0; i < latitudes.size(); ++i)
        text += QByteArray::number(i + 1) + ',' + latitudes[i].toUtf8() + '\n';
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("airports.csv"));
    writeFile(path, text);
    CSVImport airports(*tabs->session, path, std::nullopt);
    runTask(airports.appear());
    ASSERT_EQ(airports.inferred().value(1).kind, InferredKind::decimal);
    if (GetParam() == Engine::mariadb) {
        // 44 digits in all with 16 after the point leave 28 before it. The preview must show the
        // same type that is then created.
        EXPECT_TRUE(airports.ddlPreview().contains(QStringLiteral("`latitude` decimal(44,16)")))
            << airports.ddlPreview().toStdString();
    }
    runImport(airports, QStringLiteral("airports"));
    ASSERT_FALSE(airports.error()) << airports.error()->message.toStdString();
    EXPECT_EQ(airports.imported(), latitudes.size());
    for (qsizetype i = 0; i < latitudes.size(); ++i) {
        SCOPED_TRACE(latitudes[i].toStdString());
        // The value goes into the query as a literal and the engine does the comparing, so
        // trailing zeros that a decimal column adds cannot disturb the check. The id ties each
        // value to its own row.
        EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM %1 WHERE id = %2 AND latitude = %3")
                             .arg(qualified(QStringLiteral("airports")))
                             .arg(i + 1)
                             .arg(latitudes[i])),
                  QList<std::optional<QString>>{QStringLiteral("1")});
    }
}

TEST(CSVImport, ANumberSQLitesREALCannotHoldExactlyIsRefused)
{
    auto tabs = ConnectedTabs::sqlite(QString());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("amounts.csv"));
    writeFile(path, "amount\n1.5\n0.1\n99999999999999999999\n");
    CSVImport import(*tabs->session, path, std::nullopt);
    runTask(import.appear());
    // The first two values make the column a decimal one, which on SQLite is a REAL.
    ASSERT_EQ(import.inferred().value(0).kind, InferredKind::decimal);
    runTask(import.run());
    ASSERT_TRUE(import.error());
    EXPECT_TRUE(import.error()->message.startsWith(
        QStringLiteral("Row 3, column \"amount\": \"99999999999999999999\" does not fit the new column's type REAL.")))
        << import.error()->message.toStdString();
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'amounts'")).first().rows.value(0, 0),
              QStringLiteral("0"));
}

// A file that holds a generated column's values too (an export of the table) goes into
// the table without them: that column is no choice of the mapping, so no value reaches
// it, and the engine computes it.
TEST_P(ImportOnEngines, AGeneratedColumnIsNoChoiceOfTheMapping)
{
    // The engines spell generated columns differently. The MariaDB one is VIRTUAL, computed when
    // read, and the other two are STORED; the mapping has to leave out both sorts.
    const QString columns = GetParam() == Engine::postgres
        ? QStringLiteral("(id int, price int, total int GENERATED ALWAYS AS (price * 2) STORED, note text)")
        : GetParam() == Engine::mariadb ? QStringLiteral("(id int, price int, total int AS (price * 2) VIRTUAL, note text)")
                                        : QStringLiteral("(id INTEGER, price INTEGER, total INTEGER AS (price * 2) STORED, note TEXT)");
    tabs->exec(QStringLiteral("CREATE TABLE ") + qualified(QStringLiteral("priced")) + u' ' + columns);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("priced.csv"));
    // Row 2 gives 999 as its total where the engine computes 14. If the file's value reached the
    // column, or the engine refused it, the checks below would fail.
    writeFile(path, "id,price,total,note\n1,5,10,a\n2,7,999,b\n");
    CSVImport import(*tabs->session, path, TableRef{tabs->schema, QStringLiteral("priced"), false});
    runTask(import.appear());
    QStringList offered;
    for (const ColumnInfo &column : import.mappableColumns())
        offered.append(column.name);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("id"), QStringLiteral("price"), QStringLiteral("note")}));
    // File column 2, `total`, has no entry, and `note` keeps its index 3: leaving one out does not
    // move the others.
    EXPECT_EQ(import.mapping(),
              (ColumnMapping{{0, QStringLiteral("id")}, {1, QStringLiteral("price")}, {3, QStringLiteral("note")}}));
    runTask(import.run());
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    // 5 * 2 = 10 and 7 * 2 = 14, both computed by the engine.
    EXPECT_EQ(column(QStringLiteral("SELECT total FROM ") + qualified(QStringLiteral("priced")) + QStringLiteral(" ORDER BY id")),
              (QList<std::optional<QString>>{QStringLiteral("10"), QStringLiteral("14")}));
}

// The name given to each instance is the engine's, so a failure shows at once where it happened.
INSTANTIATE_TEST_SUITE_P(Engines, ImportOnEngines, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         [](const auto &info) { return std::string(engineName(info.param)); });

// Sends 100,000 rows out to a file and back into a new table while a watchdog measures the longest
// time the event loop was held up. The notes contain quotes and commas, so the quoting and its
// reading are part of the measured work.
TEST(ExportImportRun, ExportingAndImportingManyRowsNeverStallsTheWindow)
{
    auto tabs = ConnectedTabs::sqlite(
        QStringLiteral("CREATE TABLE many (id INTEGER PRIMARY KEY, name TEXT, note TEXT);")
        + numberedRows(QStringLiteral("many"), 100000, QStringLiteral("g, 'name ' || g, 'a note, \"quoted\", for row ' || g")));
    QTemporaryDir folder;
    // The file name becomes the new table's name, many_copy, so the import does not meet the table
    // it was exported from.
    const QString path = folder.filePath(QStringLiteral("many copy.csv"));
    auto tab = tabs->tableTab(QStringLiteral("many"));

    // The watchdog is created before the run it measures, so the start of the work is covered too.
    EventLoopWatchdog exporting;
    ExportRun run(tab.get(), Exporters::Format::csv, std::nullopt);
    runTask(run.exportTo(path));
    ASSERT_EQ(run.done(), path);
    EXPECT_LT(exporting.longestStallMs(), kMaxStallMs);

    // A second watchdog starts from zero, so a stall during the export cannot be charged to the
    // import. It covers the reading of the file as well as the writing.
    EventLoopWatchdog importing;
    CSVImport import(*tabs->session, path, std::nullopt);
    runTask(import.appear());
    EXPECT_EQ(import.dataRowCount(), 100000);
    runTask(import.run());
    ASSERT_TRUE(import.finished()) << import.error().value_or(DatabaseError()).message.toStdString();
    EXPECT_LT(importing.longestStallMs(), kMaxStallMs);
    // The ids run from 1 to 100,000 and add up to 100000 * 100001 / 2 = 5000050000. A row lost or
    // read twice would change the sum.
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*), sum(id) FROM many_copy")).first().rows.value(0, 1),
              QStringLiteral("5000050000"));
}

// A new MariaDB table holds what the file holds: a text past the 64 KiB of MySQL's text
// type, and decimals whose longest value comes after the 1,000 rows the kinds are
// inferred from. The preview shows the types that are created; the values are read back
// with the engine's own client.
TEST(CSVImport, ANewMariaDBTableHoldsLongTextsAndDecimalsPastTheSample)
{
    auto tabs = ConnectedTabs::mariadbOwnDatabase(QString());
    MARLOX_REQUIRE_ENGINE(tabs, Engine::mariadb);
    QString body;
    // Each piece carries the length reached so far, so the pieces differ and a part lost or
    // swapped would change the checksum. The text is cut to 70,000 characters; with its umlauts it
    // is longer still in UTF-8, and so past 65,535 bytes.
    while (body.size() < 70000)
        body += QStringLiteral("Grüße aus dem Postfach %1; ").arg(body.size());
    body.truncate(70000);
    // One value needs 33 digits before the point and the other 15 after it. No single value needs
    // both, so the column's size has to be put together from the two.
    const QString wide = QStringLiteral("123456789012345678901234567890123.25");
    const QString fine = QStringLiteral("0.123456789012345");
    QByteArray text = "id,body,amount\n";
    for (int id = 1; id <= 1500; ++id) {
        // The two long values are in rows 1,200 and 1,500. The first 1,000 rows hold nothing
        // longer than "1000.5", so a size taken from them alone would be too small.
        const QString amount = id == 1200 ? fine : id == 1500 ? wide : QString::number(id) + QStringLiteral(".5");
        text += QByteArray::number(id) + ',' + (id == 1 ? body : QStringLiteral("short")).toUtf8() + ',' + amount.toUtf8() + '\n';
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("mail.csv"));
    writeFile(path, text);

    CSVImport import(*tabs->session, path, std::nullopt);
    runTask(import.appear());
    ASSERT_EQ(import.inferred().value(1).kind, InferredKind::text);
    ASSERT_EQ(import.inferred().value(2).kind, InferredKind::decimal);
    // The table's types are read from the preview before the run and from the server after it,
    // which ties what the user is shown to what is created.
    const QString preview = import.ddlPreview();
    EXPECT_TRUE(preview.contains(QStringLiteral("`body` longtext"))) << preview.toStdString();
    // 33 digits before the point, 15 after it.
    EXPECT_TRUE(preview.contains(QStringLiteral("`amount` decimal(48,15)"))) << preview.toStdString();
    import.setTableName(QStringLiteral("mail"));
    import.setSchema(*tabs->schema);
    runTask(import.run());
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    EXPECT_EQ(import.imported(), 1500);

    // information_schema tells the types as the server holds them, in the order of the columns.
    EXPECT_EQ(rowsFromEnginesClient(Engine::mariadb, *tabs,
                                    QStringLiteral("SELECT column_name, column_type FROM information_schema.columns "
                                                   "WHERE table_schema = DATABASE() AND table_name = 'mail' "
                                                   "ORDER BY ordinal_position")),
              (QStringList{QStringLiteral("id|int(11)"), QStringLiteral("body|longtext"),
                           QStringLiteral("amount|decimal(48,15)")}));
    // The checksum stands in for the 70,000 characters. It is taken over the UTF-8 bytes, and
    // char_length() beside it counts characters, so a cut or a wrong encoding shows in one or
    // both.
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(body.toUtf8(), QCryptographicHash::Md5).toHex());
    // The column keeps 15 decimals, so shorter amounts come back filled with zeros: 1.5 as
    // 1.500000000000000. The three rows hold the long text, the finest amount and the widest one.
    EXPECT_EQ(rowsFromEnginesClient(Engine::mariadb, *tabs,
                                    QStringLiteral("SELECT id, char_length(body), md5(body), amount FROM mail "
                                                   "WHERE id IN (1, 1200, 1500) ORDER BY id")),
              (QStringList{QStringLiteral("1|70000|") + md5 + QStringLiteral("|1.500000000000000"),
                           QStringLiteral("1200|5|") + QString::fromLatin1(QCryptographicHash::hash("short", QCryptographicHash::Md5).toHex())
                               + QStringLiteral("|0.123456789012345"),
                           QStringLiteral("1500|5|") + QString::fromLatin1(QCryptographicHash::hash("short", QCryptographicHash::Md5).toHex())
                               + QStringLiteral("|123456789012345678901234567890123.250000000000000")}));
}

// Without a header the first record is data: its number sizes the decimal too.
TEST(CSVImport, WithoutAHeaderTheFirstRecordSizesANewMariaDBDecimal)
{
    auto tabs = ConnectedTabs::mariadbOwnDatabase(QString());
    MARLOX_REQUIRE_ENGINE(tabs, Engine::mariadb);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("amounts.csv"));
    // The first record has 32 digits before the point and is also the longest number of the file,
    // so it matters whether it is counted as data.
    writeFile(path, "99999999999999999999999999999999.5\n1\n2.25\n");
    CSVImport import(*tabs->session, path, std::nullopt);
    runTask(import.appear());
    // As long as the first record is taken for a header, 1 and 2.25 are the values that count, and
    // the type is 28 digits before the point and 10 after it.
    EXPECT_TRUE(import.ddlPreview().contains(QStringLiteral(" decimal(38,10)"))) << import.ddlPreview().toStdString();
    import.setHasHeader(false);
    ASSERT_EQ(import.inferred().value(0).kind, InferredKind::decimal);
    // With the header switched off the first record joins the data: 32 digits before the point and
    // 10 after it make 42. The column has no name in the file any more and is called column1. Both
    // follow from the change alone, without reading the file again through another call.
    EXPECT_TRUE(import.ddlPreview().contains(QStringLiteral("`column1` decimal(42,10)"))) << import.ddlPreview().toStdString();
    import.setTableName(QStringLiteral("amounts"));
    import.setSchema(*tabs->schema);
    runTask(import.run());
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    // Three rows come back, so the first record was stored as well, with all its digits. The sort
    // is by number, which puts it last.
    EXPECT_EQ(rowsFromEnginesClient(Engine::mariadb, *tabs, QStringLiteral("SELECT column1 FROM amounts ORDER BY column1")),
              (QStringList{QStringLiteral("1.0000000000"), QStringLiteral("2.2500000000"),
                           QStringLiteral("99999999999999999999999999999999.5000000000")}));
}
