/*
 * Checks how TableRowReader hands out a table in pages of 5,000 rows and how TableRowWriter fills
 * one in batches of 500, on SQLite, PostgreSQL and MariaDB, with one write to MongoDB. A read is a
 * loop of nextPage until atEnd. A write goes through begin, write and commit; when begin or write
 * throws, the exception is kept and handed to abandon, which ends the write and returns the error
 * to show. Reader and writer share the session's one connection, and while bulkWriter is set,
 * statements and readers that do not belong to that write are refused. The TableRows fixture runs
 * its tests once per engine; the plain tests cover one engine each, some with a second connection
 * that interferes midway.
 */
#include "model/BinaryText.h"
#include "session/TableRowReader.h"
#include "session/TableRowWriter.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"

#include <QLocale>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace marlox;
using namespace marlox::test;

namespace {

// GoogleTest appends this to the name of each parameterized test, so it has to differ per engine
// and consist of letters, digits and underscores.
std::string engineLabel(const testing::TestParamInfo<Engine> &info)
{
    return engineName(info.param);
}

// One connected session per engine and a table of the test's own in it, "@" standing for
// its qualified name in the statements the test runs.
class TableRows : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // open can leave tabs null when the engine is not available, so the requirement below has
        // to come before the first use of tabs.
        tabs = ConnectedTabs::open(GetParam());
        MARLOX_REQUIRE_ENGINE(tabs, GetParam());
        session = tabs->session;
        // MariaDB has no schemas below the database, so the selected database qualifies the table
        // there; the other engines take the schema that ConnectedTabs provides.
        const std::optional<QString> schema =
            GetParam() == Engine::mariadb ? session->selectedDatabase() : tabs->schema;
        // The unique name keeps tests that share a server from meeting in one table. The table
        // itself is not created here: a test calls fill, runs its own CREATE, or lets the writer
        // create it.
        table = TableRef{schema, uniqueName(QStringLiteral("rows_")), false};
    }

    // GoogleTest runs this even when SetUp ended early, hence the check for null tabs before
    // session is touched. A connection that is gone or still held by a write could not run the
    // DROP. IF EXISTS covers the tests whose table was never made or was rolled back.
    void TearDown() override
    {
        if (tabs && session->connection() && !session->bulkWriter())
            runTask(session->run(sql(QStringLiteral("DROP TABLE IF EXISTS @")), std::nullopt, nullptr, false));
    }

    // Takes its text by value because QString::replace works in place. It replaces each "@" in the
    // statement, so a literal containing that character cannot be used in the tests' SQL.
    QString sql(QString text) const { return text.replace(u'@', session->dialect().qualifiedName(table)); }
    void exec(const QString &text) const { tabs->exec(sql(text)); }
    // Goes through the session's own connection, so it can be called only after the write has
    // ended. count(*) yields one non-null value, which is why the optional is dereferenced without
    // a check.
    qint64 count() const
    {
        return tabs->exec(sql(QStringLiteral("SELECT count(*) FROM @"))).first().rows.value(0, 0)->toLongLong();
    }

    // id 1..n, grp = id % 7, name = "n" and the id.
    void fill(qint64 rows) const
    {
        exec(QStringLiteral("CREATE TABLE @ (id INTEGER PRIMARY KEY, grp INTEGER, name VARCHAR(40))"));
        const QString n = QString::number(rows);
        // Each engine generates the rows in its own way, but the contents agree: id 10, for
        // example, gets grp 3 and name "n10". For SQLite the "@" goes through numberedRows as the
        // table name and is replaced by exec like the others.
        switch (GetParam()) {
        case Engine::sqlite:
            exec(numberedRows(QStringLiteral("@"), rows, QStringLiteral("g, g % 7, 'n' || g")));
            break;
        case Engine::postgres:
            exec(QStringLiteral("INSERT INTO @ SELECT g, g % 7, 'n' || g FROM generate_series(1, %1) g").arg(n));
            break;
        case Engine::mariadb:
            exec(QStringLiteral("INSERT INTO @ SELECT seq, seq % 7, CONCAT('n', seq) FROM seq_1_to_%1").arg(n));
            break;
        }
    }

    // Every page of the reader: the row counts and the first column's values in order.
    struct ReadOut {
        // One entry per call of nextPage, with 0 for an empty page, so that the tests can check
        // where the reader cuts and how it finds the end.
        QList<qsizetype> pageSizes;
        QStringList firstColumn;
    };
    // Uses the reader up: it asks atEnd before each page, since whether more follows is known only
    // once a page has come back. Cells are fetched through the column's index, not its position in
    // the column list, and a NULL becomes an empty string. An empty page adds its size and no
    // values.
    static ReadOut readAll(TableRowReader &reader)
    {
        ReadOut out;
        while (!reader.atEnd()) {
            const QueryResult page = runTask(reader.nextPage());
            out.pageSizes.append(page.rows.size());
            for (qsizetype row = 0; row < page.rows.size(); ++row)
                out.firstColumn.append(page.rows.value(row, page.columns.value(0).index).value_or(QString()));
        }
        return out;
    }

    // session is taken from tabs and stays null when SetUp ends early; table is only a name until
    // a test creates it.
    std::unique_ptr<ConnectedTabs> tabs;
    Session *session = nullptr;
    TableRef table;
};

// Both ends are included, so numbers(1, 3) gives "1", "2", "3"; a from above to gives an empty
// list.
QStringList numbers(qint64 from, qint64 to)
{
    QStringList texts;
    for (qint64 i = from; i <= to; ++i)
        texts.append(QString::number(i));
    return texts;
}

} // namespace

// ---- reading

TEST_P(TableRows, ReadsEveryRowOnceByKeyInPagesOfFiveThousand)
{
    fill(12000);
    TableRowReader reader(*session, TableReadRequest{table, {}, std::nullopt, {}});
    // The third page holds 2,000 rows, fewer than the 5,000 asked for, which is how the reader
    // knows that it was the last one; no further page is fetched.
    const ReadOut out = readAll(reader);
    EXPECT_EQ(out.pageSizes, (QList<qsizetype>{5000, 5000, 2000}));
    EXPECT_EQ(reader.paging(), TablePaging::byKey);
    EXPECT_EQ(out.firstColumn, numbers(1, 12000));
    EXPECT_EQ(reader.rowsRead(), 12000);
}

TEST_P(TableRows, AMultipleOfThePageCostsOneEmptyPage)
{
    // 10,000 rows fill two pages exactly. A full page does not tell whether more rows follow, so a
    // third one is fetched, comes back empty and ends the read.
    fill(10000);
    TableRowReader reader(*session, TableReadRequest{table, {QStringLiteral("id")}, std::nullopt, {}});
    const ReadOut out = readAll(reader);
    EXPECT_EQ(out.pageSizes, (QList<qsizetype>{5000, 5000, 0}));
}

TEST_P(TableRows, KeepsTheFilterAndSortInEveryPageAndCutsItsHelperColumns)
{
    fill(12000);
    // Sorted by group, then name descending: the key completes the order.
    TableRowReader reader(*session,
                          TableReadRequest{table,
                                           {QStringLiteral("name"), QStringLiteral("grp")},
                                           QStringLiteral("grp <> 3"),
                                           {SortTerm{QStringLiteral("grp"), true}, SortTerm{QStringLiteral("name"), false}}});
    // The expected order is built without SQL: groups ascending with 3 left out, and within each
    // the names descending as text, so "n9" comes before "n12". The engines compare names as text
    // too, which is why the strings are sorted and not the ids.
    QStringList expected;
    for (int group : {0, 1, 2, 4, 5, 6}) {
        QStringList names;
        for (qint64 id = 1; id <= 12000; ++id) {
            if (id % 7 == group)
                names.append(QStringLiteral("n") + QString::number(id));
        }
        std::sort(names.begin(), names.end(), std::greater<>());
        expected += names;
    }
    QList<qsizetype> sizes;
    QStringList names;
    while (!reader.atEnd()) {
        const QueryResult page = runTask(reader.nextPage());
        // The caller asked for name and grp, in that order. Whatever else the reader selects to
        // keep its order must not show, and the size is asserted first because the next lines
        // index both columns.
        ASSERT_EQ(page.columns.size(), 2);
        EXPECT_EQ(page.columns[0].name, QStringLiteral("name"));
        EXPECT_EQ(page.columns[1].name, QStringLiteral("grp"));
        sizes.append(page.rows.size());
        for (qsizetype row = 0; row < page.rows.size(); ++row)
            names.append(*page.rows.value(row, 0));
    }
    // MariaDB reads it in one statement, which needs no offsets.
    EXPECT_EQ(reader.paging(), GetParam() == Engine::mariadb ? TablePaging::streamed : TablePaging::byOffset);
    // Of the ids 1 to 12000, 1,714 leave the remainder 3 when divided by 7, so the filter lets
    // 10,286 rows through: two full pages and one of 286.
    EXPECT_EQ(sizes, (QList<qsizetype>{5000, 5000, 286}));
    EXPECT_EQ(names, expected);
}

TEST_P(TableRows, ATableWithoutAKeyIsStillReadCompletely)
{
    exec(QStringLiteral("CREATE TABLE @ (a INTEGER, b VARCHAR(10))"));
    // Twin rows: only the order by every column keeps offset pages apart.
    QStringList values;
    // i % 3000 yields each number from 0 to 2999 twice, so every row has an identical twin and no
    // column or pair of columns identifies it.
    for (int i = 0; i < 6000; ++i)
        values.append(QStringLiteral("(%1, 'x')").arg(i % 3000));
    exec(QStringLiteral("INSERT INTO @ VALUES ") + values.join(u','));
    TableRowReader reader(*session, TableReadRequest{table, {}, std::nullopt, {}});
    // 6,000 rows make a page of 5,000 and one of 1,000, whether the engine pages by offset or
    // sends a single stream.
    ReadOut out = readAll(reader);
    EXPECT_EQ(out.pageSizes, (QList<qsizetype>{5000, 1000}));
    // Both lists are sorted as text before they are compared, since no order was asked for. As
    // each number has to appear exactly twice, a row that was skipped or repeated at the page
    // boundary still shows.
    QStringList expected;
    for (int i = 0; i < 6000; ++i)
        expected.append(QString::number(i % 3000));
    std::sort(out.firstColumn.begin(), out.firstColumn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(out.firstColumn, expected);
}

// Whatever the grid shows of them (X'..', "<BLOB n bytes>", PostgreSQL's text), binary
// values are read with their bytes: empty, short and longer than the grid's notation.
TEST_P(TableRows, BinaryValuesAreReadAsTheirBytes)
{
    const QString type = GetParam() == Engine::postgres ? QStringLiteral("bytea")
        : GetParam() == Engine::mariadb                 ? QStringLiteral("VARBINARY(200)")
                                                        : QStringLiteral("BLOB");
    // The bytes run down from 255 to 156. All of them lie above the ASCII range, so a reader that
    // took them through text would be likely to change them.
    QByteArray long100;
    for (int i = 0; i < 100; ++i)
        long100.append(char(255 - i));
    // NULL and an empty value must come back as different things, which the comparison of
    // optionals below tells apart. The length given for the single zero byte is needed: without it
    // QByteArray would stop at the NUL and be empty.
    const QList<std::optional<QByteArray>> values{std::nullopt, QByteArray(), QByteArray("\x00", 1), long100};
    exec(QStringLiteral("CREATE TABLE @ (id INTEGER PRIMARY KEY, payload %1)").arg(type));
    // The position in the list is also the row's id, so reading by key brings the rows back in the
    // order of the list and row i can be compared with values[i].
    for (qsizetype i = 0; i < values.size(); ++i)
        exec(QStringLiteral("INSERT INTO @ VALUES (%1, %2)")
                 .arg(i)
                 .arg(values[i] ? BinaryText::sqlLiteral(session->dialect(), *values[i]) : QStringLiteral("NULL")));
    TableRowReader reader(*session, TableReadRequest{table, {}, std::nullopt, {}});
    const QueryResult page = runTask(reader.nextPage());
    ASSERT_EQ(page.rows.size(), values.size());
    // Taken after nextPage, as it is applied to the rows of that page. Column 1 is payload,
    // because column 0 is the id.
    const BinaryCells binary = reader.binaryCells();
    for (qsizetype i = 0; i < values.size(); ++i)
        EXPECT_EQ(binary.bytes(page.rows, i, 1), values[i]) << "row " << i;
    // The grid's text is checked beside the bytes. The value at index 3 shows as "\x" and 200 hex
    // digits on PostgreSQL, starting with fffefd, and as a mere size on the others, from which the
    // bytes could not be recovered.
    EXPECT_EQ(page.rows.value(3, 1), GetParam() == Engine::postgres ? QStringLiteral("\\x") + QString::fromLatin1(long100.toHex())
                                                                    : QStringLiteral("<BLOB 100 bytes>"));
}

// SQLite keeps each value's own type: a BLOB in a text column is bytes, a text in a BLOB
// column is text, whatever either column is declared.
TEST(TableRowsSQLite, BinaryIsToldPerValue)
{
    // The first row has bytes in t and the five characters X'00' in b; the second has the
    // characters X'41' in t and the byte 41 in b. The texts look just like the notation for a
    // BLOB, so neither the shown text nor the column's type can decide which is which.
    auto tabs = ConnectedTabs::sqlite(QStringLiteral(
        "CREATE TABLE mixed (t TEXT, b BLOB); INSERT INTO mixed VALUES (X'00FF', 'X''00'''), ('X''41''', X'41')"));
    TableRowReader reader(*tabs->session, TableReadRequest{TableRef{std::nullopt, QStringLiteral("mixed"), false}, {},
                                                           std::nullopt, {SortTerm{QStringLiteral("b"), true}}});
    const QueryResult page = runTask(reader.nextPage());
    const BinaryCells binary = reader.binaryCells();
    ASSERT_EQ(page.rows.size(), 2);
    // Texts sort before BLOBs.
    EXPECT_EQ(binary.bytes(page.rows, 0, 0), QByteArray("\x00\xff", 2));
    EXPECT_EQ(binary.kind(page.rows, 0, 1), BinaryCells::Kind::notBinary);
    EXPECT_EQ(page.rows.value(0, 1), QStringLiteral("X'00'"));
    EXPECT_EQ(binary.kind(page.rows, 1, 0), BinaryCells::Kind::notBinary);
    EXPECT_EQ(binary.bytes(page.rows, 1, 1), QByteArray("A"));
}

TEST_P(TableRows, ReadsAreRefusedWhileAnotherWriteHoldsTheConnection)
{
    fill(10);
    TableRowWriter writer(*session);
    // begin is enough to take the connection; no row has to be written for other readers to be
    // refused.
    runTask(writer.begin(table, {QStringLiteral("id")}));
    TableRowReader reader(*session, TableReadRequest{table, {}, std::nullopt, {}});
    EXPECT_THROW(runTask(reader.nextPage()), DatabaseError);
    // The write's own reader (a copy within one connection) may go on.
    TableRowReader feeding(*session, TableReadRequest{table, {}, std::nullopt, {}});
    // Names the write that this reader belongs to. Without it the next line would be refused like
    // the reader above.
    feeding.readForWriter(writer.id());
    EXPECT_EQ(runTask(feeding.nextPage()).rows.size(), 10);
    // Ends the write and releases the connection. TearDown drops the table only when no write
    // holds the session.
    runTask(writer.commit());
}

// ---- writing

TEST_P(TableRows, WritesANewTableInOneHeldTransaction)
{
    // The statement is built by the session's dialect, with the types it uses for inferred
    // integers and texts, and is run by the writer in begin.
    const QString create = session->dialect().createTableSQL(
        table, {{QStringLiteral("a"), session->dialect().typeName(InferredKind::integer)},
                {QStringLiteral("b"), session->dialect().typeName(InferredKind::text)}},
        false);
    // Odd rows hold NULL in b, even rows a text with a quote, a backslash and double quotes.
    // Engines differ in what a backslash means inside a literal, so one that was escaped for the
    // wrong engine would come back changed.
    QList<CellRow> rows;
    for (int i = 0; i < 1234; ++i)
        rows.append(CellRow{QString::number(i), i % 2 ? std::optional<QString>() : QStringLiteral("it's \\ \"x\"")});

    TableRowWriter writer(*session);
    runTask(writer.begin(table, {QStringLiteral("a"), QStringLiteral("b")}, create));
    EXPECT_EQ(session->bulkWriter(), writer.id());
    EXPECT_FALSE(session->inTransaction()) << "the write's own transaction is not the user's";
    // The refusal arrives as an exception. A statement that the server rejects comes back as a
    // QueryResult with its error set instead, as the cancel test below relies on, so the two
    // cannot be mixed up here.
    try {
        runTask(session->run(QStringLiteral("SELECT 1"), std::nullopt, nullptr, true));
        ADD_FAILURE() << "another statement joined the write's transaction";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, Session::bulkWriteRefusal().message);
    }
    QList<qint64> progress;
    runTask(writer.write(rows, [&](qint64 done) { progress.append(done); }));
    // The callback gets the running total after each batch, not the size of the batch: 500, 1,000,
    // and 1,234 after a last batch of 234.
    EXPECT_EQ(progress, (QList<qint64>{500, 1000, 1234}));
    runTask(writer.commit());
    EXPECT_FALSE(session->bulkWriter());
    EXPECT_FALSE(session->inTransaction());
    EXPECT_EQ(count(), 1234);
    // Row 0 is an even one and therefore holds the text.
    const QueryResult back = tabs->exec(sql(QStringLiteral("SELECT b FROM @ WHERE a = 0"))).first();
    EXPECT_EQ(back.rows.value(0, 0), QStringLiteral("it's \\ \"x\""));
}

TEST_P(TableRows, ACancelRollsBackAndTakesTheNewTableAlong)
{
    const QString create = session->dialect().createTableSQL(table, {{QStringLiteral("a"), QStringLiteral("INTEGER")}}, false);
    QList<CellRow> rows;
    for (int i = 0; i < 1500; ++i)
        rows.append(CellRow{QString::number(i)});
    TableRowWriter writer(*session);
    const CancelToken cancel = CancelToken::create();
    std::exception_ptr failure;
    try {
        runTask(writer.begin(table, {QStringLiteral("a")}, create));
        // The cancel comes from the progress callback after the first batch, so it falls between
        // two batches and the second must not start. The constant token is copied to call cancel,
        // and the copy acts on the same state as the token the writer was given.
        runTask(writer.write(rows, [&](qint64 done) {
            if (done >= 500)
                CancelToken(cancel).cancel();
        }, cancel));
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    // abandon turns the kept exception into the error to show and clears up. rowsWritten still
    // reports the 500 rows that were sent, while rowsLeftBehind reports what remains in the table,
    // which is none.
    const DatabaseError error = runTask(writer.abandon(failure));
    EXPECT_TRUE(error.cancelled);
    EXPECT_EQ(error.message, QStringLiteral("Cancelled"));
    EXPECT_EQ(writer.rowsWritten(), 500);
    EXPECT_EQ(writer.rowsLeftBehind(), 0);
    EXPECT_FALSE(session->bulkWriter());
    EXPECT_FALSE(session->inTransaction());
    // SQLite and PostgreSQL undo a CREATE TABLE in the rollback. MariaDB commits it implicitly, so
    // there the table has to be dropped on its own. In either case the count must fail because
    // there is no table.
    const QList<QueryResult> probe =
        runTask(session->run(sql(QStringLiteral("SELECT count(*) FROM @")), std::nullopt, nullptr, false));
    ASSERT_EQ(probe.size(), 1);
    EXPECT_TRUE(probe.first().error) << "the table created by the write is still there";
}

TEST_P(TableRows, TheWriteRefusesWhileTheUsersTransactionIsOpen)
{
    fill(1);
    // The user's transaction is opened with a plain BEGIN that the session notices. A write that
    // joined it would commit or roll back the user's own changes along with its rows, so begin has
    // to throw.
    runTask(session->run(QStringLiteral("BEGIN"), std::nullopt, nullptr, true));
    ASSERT_TRUE(session->inTransaction());
    TableRowWriter writer(*session);
    EXPECT_THROW(runTask(writer.begin(table, {QStringLiteral("id")})), DatabaseError);
    // A refused begin must not leave the session marked as held, or the rollback below and the
    // DROP in TearDown would be refused too.
    EXPECT_FALSE(session->bulkWriter());
    runTask(session->endTransaction(Session::TransactionKeyword::rollback));
}

// Runs each TEST_P of the fixture three times, once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, TableRows, testing::Values(Engine::sqlite, Engine::postgres, Engine::mariadb),
                         engineLabel);

// PostgreSQL: rows that move while the table is read are neither skipped nor repeated.
// An untyped key compares integers, reals and texts by their storage class: a page that
// asked for keys after the text '5000' would find no integer at all.
TEST(TableRowReaderSQLite, AnUntypedKeyIsPagedByTheValuesItStores)
{
    // The key column has no type, so it stores each value as it is: integers from 1 to 6000, reals
    // from 6001.5 to 9000.5, then texts. %05d pads the numbers to equal length so that "it's
    // 09001" sorts before "it's 12000". The three extra rows add a text that looks like a number
    // and the two infinities, which overflowing products yield.
    auto tabs = ConnectedTabs::sqlite(
        QStringLiteral("CREATE TABLE mixed (k PRIMARY KEY, v) WITHOUT ROWID;")
        + numberedRows(QStringLiteral("mixed"), 12000,
                       QStringLiteral("CASE WHEN g <= 6000 THEN g WHEN g <= 9000 THEN g + 0.5 "
                                      "ELSE printf('it''s %05d', g) END, g"))
        + QStringLiteral(";INSERT INTO mixed VALUES ('7', 0), (1e300 * 1e300, 0), (-1e300 * 1e300, 0)"));
    TableRowReader reader(*tabs->session, TableReadRequest{TableRef{std::nullopt, QStringLiteral("mixed"), false}, {}, {}, {}});
    QStringList keys;
    // SQLite sorts numbers before texts. The first page runs from -Inf to 4999. The second takes
    // the other integers, the reals, +Inf, the text '7' and 997 longer texts, ending at "it's
    // 09997". The third therefore has to continue after a text with an apostrophe in it, which
    // must be quoted correctly in the condition, and brings the last 2,003 rows.
    while (!reader.atEnd()) {
        const QueryResult page = runTask(reader.nextPage());
        for (qsizetype row = 0; row < page.rows.size(); ++row)
            keys.append(page.rows.value(row, 0).value_or(QStringLiteral("NULL")));
    }
    EXPECT_EQ(reader.paging(), TablePaging::byKey);
    ASSERT_EQ(keys.size(), 12003);
    QStringList expected;
    // SQLite's own order in a single statement is the measure, so the test does not depend on
    // rebuilding the order of storage classes by hand.
    for (const QueryResult &result : tabs->exec(QStringLiteral("SELECT k FROM mixed ORDER BY k"))) {
        for (qsizetype row = 0; row < result.rows.size(); ++row)
            expected.append(result.rows.value(row, 0).value_or(QStringLiteral("NULL")));
    }
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(keys.first(), QStringLiteral("-Inf"));
    EXPECT_EQ(keys.last(), QStringLiteral("it's 12000"));
}

// Another connection writing between two pages moves the stamps the count is held
// against: the read ends as complete, with the row added after its position.
TEST(TableRowReaderSQLite, ACountCheckRaisesNoAlarmWhenTheTableChangesMeanwhile)
{
    auto tabs = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE n (id INTEGER PRIMARY KEY);")
                                      + numberedRows(QStringLiteral("n"), 12000, QStringLiteral("g")));
    TableRowReader reader(*tabs->session, TableReadRequest{TableRef{std::nullopt, QStringLiteral("n"), false}, {}, {}, {}});
    runTask(reader.nextPage());
    // A second connection to the same file. Its writes succeed, and the new row is seen later,
    // only because the reader keeps no read open between its pages.
    const std::unique_ptr<SqlEngine> other = openSqliteEngine(tabs->session->config().filePath);
    ASSERT_EQ(other->run(QStringLiteral("DELETE FROM n WHERE id IN (11000, 11001)")).error, QString());
    ASSERT_EQ(other->run(QStringLiteral("INSERT INTO n VALUES (20000)")).error, QString());
    while (!reader.atEnd())
        runTask(reader.nextPage());
    // The first page ended at id 5000, so both deleted rows and the new one lie ahead of the
    // reader: 12,000 - 2 + 1 = 11,999.
    EXPECT_EQ(reader.rowsRead(), 11999);
}

TEST(TableRowReaderPostgres, RowsMovedBetweenPagesAppearExactlyOnce)
{
    // Here "@" stands for the schema alone, unlike in the fixture, where it is the whole table
    // name.
    auto tabs = ConnectedTabs::postgres(QStringLiteral(
        "CREATE TABLE @.moving (id INTEGER PRIMARY KEY, v INTEGER);"
        "INSERT INTO @.moving SELECT g, 0 FROM generate_series(1, 15000) g"));
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_PG");
    // A separate connection whose updates commit on their own, so that the next page already sees
    // the moved rows.
    auto outside = openPostgresEngine();
    ASSERT_TRUE(outside);
    TableRowReader reader(*tabs->session, TableReadRequest{TableRef{tabs->schema, QStringLiteral("moving"), false}, {}, std::nullopt, {}});
    QSet<QString> seen;
    qint64 total = 0;
    while (!reader.atEnd()) {
        const QueryResult page = runTask(reader.nextPage());
        for (qsizetype row = 0; row < page.rows.size(); ++row)
            seen.insert(*page.rows.value(row, 0));
        total += page.rows.size();
        // Every update writes a new row version at the end of the heap.
        const QString update = QStringLiteral("UPDATE \"") + *tabs->schema + QStringLiteral("\".moving SET v = v + 1 WHERE id % 2 = 0");
        ASSERT_EQ(outside->run(update).error, QString());
    }
    // Both numbers are needed. A read that skipped one row and repeated another would still total
    // 15,000, but the set would then hold only 14,999 ids.
    EXPECT_EQ(total, 15000);
    EXPECT_EQ(seen.size(), 15000);
}

namespace {

// A MariaDB table without a key, of its own, with twin rows: grp = seq % 7, name = "n"
// and the sequence number (followed by `padding` x's), each row twice.
struct KeylessTable {
    // Null when no MariaDB is available. The constructor then returns with table and name empty,
    // so a test has to check tabs before it uses the rest.
    std::unique_ptr<ConnectedTabs> tabs;
    TableRef table;
    QString name;

    // rows has to be even, since half of them are generated and then doubled: 12346 gives the
    // numbers 1 to 6173 twice. An odd count would end up one row short.
    explicit KeylessTable(qint64 rows, int padding = 0) : tabs(ConnectedTabs::mariadb())
    {
        if (!tabs)
            return;
        table = TableRef{tabs->session->selectedDatabase(), uniqueName(QStringLiteral("keyless_")), false};
        name = tabs->session->dialect().qualifiedName(table);
        tabs->exec(QStringLiteral("CREATE TABLE %1 (grp INTEGER, name VARCHAR(%2)) ENGINE=InnoDB").arg(name).arg(20 + padding));
        // UNION ALL keeps the twins, which a plain UNION would merge. Each arg() fills all places
        // of the lowest marker left, so both halves get the same count and the same padding.
        tabs->exec(QStringLiteral("INSERT INTO %1 SELECT seq % 7, CONCAT('n', seq, REPEAT('x', %3)) FROM seq_1_to_%2 "
                                  "UNION ALL SELECT seq % 7, CONCAT('n', seq, REPEAT('x', %3)) FROM seq_1_to_%2")
                       .arg(name)
                       .arg(rows / 2)
                       .arg(padding));
        // What the read looks up first is known already: the server counts only the read.
        runTask(tabs->session->columns(table));
        runTask(tabs->session->rowIdentifier(table));
    }
    // Runs before tabs is destroyed, so the connection still exists for the DROP. Readers declared
    // after the table in a test are gone by then.
    ~KeylessTable()
    {
        if (tabs && tabs->session->connection())
            tabs->exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(name));
    }

    // The SELECT statements the session's connection has run, as the server counts them.
    qint64 selectsRun() const
    {
        // The counter is per connection, so other clients of the server do not disturb it, and
        // SHOW itself does not count as a SELECT. Only differences between two calls mean
        // anything.
        return tabs->exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_select'")).value(0).rows.value(0, 1)
            .value_or(QString())
            .toLongLong();
    }
};

// The names that a KeylessTable of this many rows without padding holds, each twice, sorted as
// text. An empty keep lets all ids through; it has to be tested first, because calling an empty
// std::function throws.
QStringList sortedNames(qint64 rows, const std::function<bool(qint64)> &keep = {})
{
    QStringList names;
    for (qint64 id = 1; id <= rows / 2; ++id) {
        if (!keep || keep(id))
            names += {QStringLiteral("n") + QString::number(id), QStringLiteral("n") + QString::number(id)};
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A MariaDB table without a key could only be paged by offset, each page sorting the whole
// table anew: it is read by one statement whose rows come in pages as they arrive, with
// the filter and the sort in that statement.
TEST(TableRowReaderMariaDB, ATableWithoutAKeyIsReadByOneStatement)
{
    const KeylessTable keyless(12346);
    MARLOX_REQUIRE_SERVICE(keyless.tabs, "MARLOX_TEST_MYSQL");
    struct Case {
        const char *name;
        std::optional<QString> where;
        QList<SortTerm> sort;
        QList<qsizetype> pageSizes;
        QStringList names;
    };
    // Of the 6,173 numbers, 882 leave the remainder 3, so 5,291 remain and make 10,582 rows. The
    // last page of that case thus has 10,582 - 10,000 = 582.
    QStringList descending = sortedNames(12346, [](qint64 id) { return id % 7 != 3; });
    std::reverse(descending.begin(), descending.end());
    const QList<Case> cases{
        {"Whole", std::nullopt, {}, {5000, 5000, 2346}, sortedNames(12346)},
        {"FilteredAndSorted", QStringLiteral("grp <> 3"), {SortTerm{QStringLiteral("name"), false}},
         {5000, 5000, qsizetype(descending.size() - 10000)}, descending},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken right before the read, so that statements from building the table or from the
        // previous case are not counted.
        const qint64 before = keyless.selectsRun();
        TableRowReader reader(*keyless.tabs->session, TableReadRequest{keyless.table, {}, c.where, c.sort});
        QList<qsizetype> sizes;
        QStringList names;
        while (!reader.atEnd()) {
            const QueryResult page = runTask(reader.nextPage());
            ASSERT_EQ(page.columns.size(), 2);
            sizes.append(page.rows.size());
            for (qsizetype row = 0; row < page.rows.size(); ++row)
                names.append(page.rows.value(row, page.columns[1].index).value_or(QString()));
        }
        EXPECT_EQ(keyless.selectsRun() - before, 1) << "statements of the read (the count's own not counted)";
        EXPECT_EQ(reader.paging(), TablePaging::streamed);
        EXPECT_EQ(sizes, c.pageSizes);
        // Without a sort the server may send the rows in any order, so they are sorted here. With
        // one, the names are compared just as they arrived, which also checks the order across
        // pages.
        if (c.sort.isEmpty())
            std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
    }
}

// A read stopped half-way, by its cancel or by its reader going, ends its statement on
// the server (which sends no more of its rows, far more than any socket holds): the
// connection serves the session at once, and a transaction the user holds keeps what it
// did.
TEST(TableRowReaderMariaDB, AReadStoppedHalfWayLeavesTheConnectionAndItsTransactionAsTheyWere)
{
    // 200,000 rows of a little over 200 bytes each come to some 40 MB, too much to have been sent
    // in full before the read stops.
    const KeylessTable keyless(200000, 200);
    MARLOX_REQUIRE_SERVICE(keyless.tabs, "MARLOX_TEST_MYSQL");
    Session &session = *keyless.tabs->session;
    const auto rowsSent = [&] {
        return keyless.tabs->exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Rows_sent'")).value(0).rows.value(0, 1)
            .value_or(QString())
            .toLongLong();
    };
    runTask(session.run(QStringLiteral("BEGIN"), std::nullopt, nullptr, true));
    // This row exists only inside the open transaction. If stopping a read cost the session its
    // connection, the server would roll the transaction back and the count inside the loop would
    // find 0 rows.
    runTask(session.run(QStringLiteral("INSERT INTO %1 VALUES (99, 'mine')").arg(keyless.name), std::nullopt, nullptr, true));
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "reader gone");
        const qint64 sentBefore = rowsSent();
        const CancelToken cancel = CancelToken::create();
        {
            // The block ends the reader's life before the checks below. In the second pass nothing
            // is cancelled, so its destruction alone has to stop the statement.
            TableRowReader reader(session, TableReadRequest{keyless.table, {}, std::nullopt, {}}, cancel);
            EXPECT_EQ(runTask(reader.nextPage()).rows.size(), 5000);
            if (cancelled) {
                CancelToken(cancel).cancel();
                EXPECT_THROW(runTask(reader.nextPage()), TaskCancelled);
            }
        }
        EXPECT_EQ(keyless.tabs->exec(QStringLiteral("SELECT count(*) FROM %1 WHERE name = 'mine'").arg(keyless.name))
                      .value(0)
                      .rows.value(0, 0),
                  QStringLiteral("1"));
        // Well above the 5,000 rows of the page, as the server may have sent further rows into the
        // buffers by then, but far below the 200,000 of a statement that ran to its end.
        EXPECT_LT(rowsSent() - sentBefore, 100000) << "rows the server sent for a read stopped after 5,000";
    }
    EXPECT_TRUE(session.inTransaction());
    runTask(session.endTransaction(Session::TransactionKeyword::rollback));
    // The rollback removes the 'mine' row and leaves the original 200,000, which shows that the
    // insert had stayed part of the transaction throughout.
    EXPECT_EQ(keyless.tabs->exec(QStringLiteral("SELECT count(*) FROM %1").arg(keyless.name)).value(0).rows.value(0, 0),
              QStringLiteral("200000"));
}

// The server gives up on a client that does not take what it sends within its write
// time-out, and drops the connection. A reader that takes its time (a copy into a slow
// target) keeps it; the session's own time-out is as it was afterwards.
TEST(TableRowReaderMariaDB, AReaderSlowerThanTheServersWriteTimeOutKeepsItsConnection)
{
    const KeylessTable keyless(100000, 200);
    MARLOX_REQUIRE_SERVICE(keyless.tabs, "MARLOX_TEST_MYSQL");
    const auto writeTimeOut = [&] {
        return keyless.tabs->exec(QStringLiteral("SHOW SESSION VARIABLES LIKE 'net_write_timeout'")).value(0).rows.value(0, 1);
    };
    // A limit of one second lets a pause of three exceed it clearly. It is also the value the
    // session must show again at the end.
    keyless.tabs->exec(QStringLiteral("SET SESSION net_write_timeout = 1"));
    TableRowReader reader(*keyless.tabs->session, TableReadRequest{keyless.table, {}, std::nullopt, {}});
    qint64 rows = runTask(reader.nextPage()).rows.size();
    // Nothing is read from the connection during this pause. The table is about 20 MB, so the
    // server still has rows to send and is held up in doing so.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    while (!reader.atEnd())
        rows += runTask(reader.nextPage()).rows.size();
    EXPECT_EQ(rows, 100000);
    EXPECT_TRUE(keyless.tabs->session->state().is(SessionState::connected));
    EXPECT_EQ(writeTimeOut(), QStringLiteral("1"));
}

// What the session sends while a read is under way waits for the connection and gets
// its own answer; the read goes on with every row.
TEST(TableRowReaderMariaDB, AStatementSentDuringAReadGetsItsOwnAnswer)
{
    const KeylessTable keyless(12346);
    MARLOX_REQUIRE_SERVICE(keyless.tabs, "MARLOX_TEST_MYSQL");
    Session &session = *keyless.tabs->session;
    TableRowReader reader(session, TableReadRequest{keyless.table, {}, std::nullopt, {}});
    QStringList names;
    const QueryResult first = runTask(reader.nextPage());
    // A QCoro::Task starts running at the call, so the statement is already waiting for the
    // connection while the loop below reads on. Its result is collected only after the last page.
    QCoro::Task<QList<QueryResult>> counting =
        session.run(QStringLiteral("SELECT count(*) FROM %1").arg(keyless.name), std::nullopt, nullptr, true);
    for (qsizetype row = 0; row < first.rows.size(); ++row)
        names.append(first.rows.value(row, 1).value_or(QString()));
    while (!reader.atEnd()) {
        const QueryResult page = runTask(reader.nextPage());
        for (qsizetype row = 0; row < page.rows.size(); ++row)
            names.append(page.rows.value(row, 1).value_or(QString()));
    }
    // Awaiting it earlier is avoided: the count could not get the connection until the read had
    // let go of it.
    const QList<QueryResult> counted = runTask(std::move(counting));
    ASSERT_EQ(counted.size(), 1);
    EXPECT_EQ(counted.first().rows.value(0, 0), QStringLiteral("12346"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, sortedNames(12346));
}

// The server would round the twelve decimals to the column's ten with only a note: the
// value is refused before it is sent, naming its row and column.
TEST(TableRowWriterMariaDB, ADecimalTheColumnWouldRoundStopsTheWriteAndNothingStays)
{
    auto tabs = ConnectedTabs::mariadb();
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_MYSQL");
    const TableRef table{tabs->session->selectedDatabase(), uniqueName(QStringLiteral("warn_")), false};
    const QString name = tabs->session->dialect().qualifiedName(table);
    tabs->exec(QStringLiteral("CREATE TABLE %1 (d decimal(38,10)) ENGINE=InnoDB").arg(name));
    QList<CellRow> rows;
    // Index 550 is row 551, as messages count from 1. It lies in the second batch, after 500 good
    // rows, so the rollback has something to undo.
    for (int i = 0; i < 600; ++i)
        rows.append(CellRow{i == 550 ? QStringLiteral("1.123456789012") : QStringLiteral("1.5")});
    TableRowWriter writer(*tabs->session);
    std::exception_ptr failure;
    try {
        runTask(writer.begin(table, {QStringLiteral("d")}));
        runTask(writer.write(rows));
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure) << "a rounded value passed silently";
    // The message gives the row's place in the whole write, 551, and not its place within the
    // batch, 51.
    const DatabaseError error = runTask(writer.abandon(failure));
    EXPECT_TRUE(error.message.startsWith(QStringLiteral("Row 551, column \"d\": the number 1.123456789012 ")))
        << error.message.toStdString();
    EXPECT_EQ(writer.rowsLeftBehind(), 0);
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM %1").arg(name)).first().rows.value(0, 0), QStringLiteral("0"));
    tabs->exec(QStringLiteral("DROP TABLE %1").arg(name));
}

// A word in an int column of a table that cannot roll back, in the middle of a batch: the
// server's own STRICT_TRANS_TABLES would store it as 0 with a warning and keep the whole
// batch. The write refuses it, names its row and column, and says exactly which rows
// stay; the session's SQL mode is its own again afterwards.
TEST(TableRowWriterMariaDB, AValueATableCannotRollBackIsRefusedAndTheRowsThatStayAreNamed)
{
    auto tabs = ConnectedTabs::mariadb();
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_MYSQL");
    const std::optional<QString> mode = tabs->exec(QStringLiteral("SELECT @@SESSION.sql_mode")).first().rows.value(0, 0);
    // The server names the row of the word, not that of the NULL.
    const QList<std::pair<Cell, QString>> refused{{QStringLiteral("abc"), QStringLiteral("a INTEGER")},
                                                  {std::nullopt, QStringLiteral("a INTEGER NOT NULL")}};
    for (const auto &[value, column] : refused) {
        SCOPED_TRACE(column.toStdString());
        const TableRef table{tabs->session->selectedDatabase(), uniqueName(QStringLiteral("myisam_")), false};
        const QString name = tabs->session->dialect().qualifiedName(table);
        tabs->exec(QStringLiteral("CREATE TABLE %1 (%2) ENGINE=MyISAM").arg(name, column));
        QList<CellRow> rows;
        // Row i holds the number i, so the values left in the table tell which rows stayed. The
        // refused one is the 51st of the second batch.
        for (int i = 1; i <= 600; ++i)
            rows.append(CellRow{i == 551 ? value : Cell(QString::number(i))});
        TableRowWriter writer(*tabs->session);
        std::exception_ptr failure;
        try {
            runTask(writer.begin(table, {QStringLiteral("a")}));
            runTask(writer.write(rows));
        } catch (...) {
            failure = std::current_exception();
        }
        ASSERT_TRUE(failure);
        const DatabaseError error = runTask(writer.abandon(failure));
        EXPECT_TRUE(error.message.startsWith(QStringLiteral("Row 551, column \"a\": "))) << error.message.toStdString();
        EXPECT_TRUE(error.message.contains(QStringLiteral("Rows 1 to 550, written before the failure, stay in ")))
            << error.message.toStdString();
        EXPECT_TRUE(error.message.endsWith(table.name + QStringLiteral(": they could not be rolled back.")))
            << error.message.toStdString();
        // The 500 rows of the first batch and the 50 before the refused row in the second. Count,
        // lowest and highest value together show that these are exactly the rows 1 to 550.
        EXPECT_EQ(writer.rowsLeftBehind(), 550);
        EXPECT_EQ(tabs->exec(QStringLiteral("SELECT concat(count(*), ' ', min(a), ' ', max(a)) FROM %1").arg(name))
                      .first()
                      .rows.value(0, 0),
                  QStringLiteral("550 1 550"));
        EXPECT_EQ(tabs->exec(QStringLiteral("SELECT @@SESSION.sql_mode")).first().rows.value(0, 0), mode);
        tabs->exec(QStringLiteral("DROP TABLE %1").arg(name));
    }
}

// A Cancel that comes while a batch runs lets that batch end: the rows the write says
// stay in a table that cannot roll back are the rows it holds, not one batch fewer.
TEST(TableRowWriterMariaDB, ACancelDuringABatchCountsEveryRowTheTableKeeps)
{
    auto tabs = ConnectedTabs::mariadb();
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_MYSQL");
    const std::unique_ptr<SqlEngine> outside = openMariaDBEngine();
    ASSERT_TRUE(outside);
    const TableRef table{tabs->session->selectedDatabase(), uniqueName(QStringLiteral("myisam_")), false};
    const QString name = tabs->session->dialect().qualifiedName(table);
    tabs->exec(QStringLiteral("CREATE TABLE %1 (a INTEGER) ENGINE=MyISAM").arg(name));
    // Each row takes a moment, so that a batch is still on the server when Cancel comes.
    tabs->exec(QStringLiteral("CREATE TRIGGER %1_slow BEFORE INSERT ON %2 FOR EACH ROW SET NEW.a = NEW.a + SLEEP(0.004)")
                   .arg(table.name, name));
    QList<CellRow> rows;
    for (int i = 0; i < 1500; ++i)
        rows.append(CellRow{QString::number(i)});

    const CancelToken cancel = CancelToken::create();
    QTimer watch;
    watch.setInterval(5);
    // The timer fires while runTask turns the event loop. It asks the server over the second
    // connection, because the session's own is busy with the batch. The query starts with SELECT,
    // so it does not find itself under LIKE 'INSERT%'. The watch stops before it cancels, so this
    // happens once.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString inserting = QStringLiteral("SELECT count(*) FROM information_schema.processlist "
                                                 "WHERE info LIKE 'INSERT%") + table.name + QStringLiteral("%'");
        if (outside->run(inserting).rows.value(0).value(0) == QStringLiteral("1")) {
            watch.stop();
            CancelToken(cancel).cancel();
        }
    });
    TableRowWriter writer(*tabs->session);
    std::exception_ptr failure;
    try {
        runTask(writer.begin(table, {QStringLiteral("a")}));
        runTask(writer.write(rows, [&](qint64 done) {
            if (done == 500)
                watch.start(); // the Cancel lands in the second batch
        }, cancel));
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    EXPECT_TRUE(cancel.isCancelled()) << "the write ended before the cancel came";
    const DatabaseError error = runTask(writer.abandon(failure));
    const qint64 stayed = tabs->exec(QStringLiteral("SELECT count(*) FROM %1").arg(name)).first().rows.value(0, 0)->toLongLong();
    // The first batch was done, the second was let finish after the cancel, and the third never
    // began: 500 + 500.
    EXPECT_EQ(stayed, 1000);
    EXPECT_EQ(writer.rowsLeftBehind(), stayed);
    EXPECT_TRUE(error.cancelled);
    // The message writes the number with the default locale's group separators, so the test
    // formats it the same way.
    EXPECT_TRUE(error.message.contains(QStringLiteral("Rows 1 to ") + QLocale().toString(stayed)
                                       + QStringLiteral(", written before the cancel, stay in ")))
        << error.message.toStdString();
    tabs->exec(QStringLiteral("DROP TABLE %1").arg(name));
}

// The connection is killed between two batches of a new InnoDB table: the server rolls
// the rows back, and the DROP on the dead connection cannot run. The writer looks again
// over a new connection instead of claiming that the rows stayed.
TEST(TableRowWriterMariaDB, ANewTableWhoseConnectionIsKilledMidWriteIsDroppedAfterReconnecting)
{
    auto tabs = ConnectedTabs::mariadb();
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_MYSQL");
    const std::unique_ptr<SqlEngine> outside = openMariaDBEngine();
    ASSERT_TRUE(outside);
    const TableRef table{tabs->session->selectedDatabase(), uniqueName(QStringLiteral("killed_")), false};
    const QString name = tabs->session->dialect().qualifiedName(table);
    // Read before begin, since the write then holds the connection and this statement would be
    // refused.
    const std::optional<QString> thread = tabs->exec(QStringLiteral("SELECT CONNECTION_ID()")).first().rows.value(0, 0);
    ASSERT_TRUE(thread);
    QList<CellRow> rows;
    for (int i = 0; i < 500; ++i)
        rows.append(CellRow{QString::number(i)});

    TableRowWriter writer(*tabs->session);
    std::exception_ptr failure;
    try {
        // MariaDB commits the CREATE TABLE at once. When the connection dies the server takes back
        // the rows but not the table, so dropping it remains for abandon to do.
        runTask(writer.begin(table, {QStringLiteral("a")},
                             QStringLiteral("CREATE TABLE %1 (a INTEGER) ENGINE=InnoDB").arg(name)));
        runTask(writer.write(rows));
        // Sent from the other connection between two batches, so the failure shows up in the next
        // write and not in this one.
        ASSERT_EQ(outside->run(QStringLiteral("KILL ") + *thread).error, QString());
        runTask(writer.write(rows));
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    const DatabaseError error = runTask(writer.abandon(failure));
    EXPECT_EQ(writer.rowsLeftBehind(), 0);
    EXPECT_FALSE(error.message.contains(QStringLiteral("stay in"))) << error.message.toStdString();
    // abandon must leave the session usable, connected anew, and not just report the loss.
    EXPECT_TRUE(tabs->session->state().is(SessionState::connected)) << tabs->session->state().message().toStdString();
    // Asked over the outside connection, so the answer does not depend on the session that has
    // just reconnected.
    const SqlOutcome gone = outside->run(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                                                        "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '%1'")
                                             .arg(table.name));
    EXPECT_EQ(gone.rows.value(0).value(0), QStringLiteral("0")) << "the empty new table stayed behind";
}

TEST(TableRowWriterPostgres, ANulCharacterIsRefusedBeforeAnythingIsSentNamingRowAndColumn)
{
    auto tabs = ConnectedTabs::postgres(QStringLiteral("CREATE TABLE @.nul (a INTEGER, b TEXT)"));
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_PG");
    TableRowWriter writer(*tabs->session);
    std::exception_ptr failure;
    try {
        runTask(writer.begin(TableRef{tabs->schema, QStringLiteral("nul"), false}, {QStringLiteral("a"), QStringLiteral("b")}));
        // Both rows belong to one batch. The check comes before the batch is sent, so the good
        // first row does not reach the server either, which the last line confirms.
        runTask(writer.write({CellRow{QStringLiteral("1"), QStringLiteral("fine")},
                              CellRow{QStringLiteral("2"), QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")}}));
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    const DatabaseError error = runTask(writer.abandon(failure));
    EXPECT_TRUE(error.message.startsWith(QStringLiteral("Row 2, column \"b\" holds a NUL character")))
        << error.message.toStdString();
    EXPECT_TRUE(tabs->sent(QStringLiteral("INSERT")).isEmpty());
}

TEST(TableRowWriterMongo, DocumentsGoInInsertManyBatchesWithoutATransaction)
{
    auto tabs = ConnectedTabs::mongo();
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_MONGO");
    const TableRef collection{tabs->schema, QStringLiteral("people"), false};
    QList<CellRow> rows;
    // The quotes in the names have to be escaped when the documents are written out. Exactly one
    // row, the one with index 3, has no age.
    for (int i = 0; i < 700; ++i)
        rows.append(CellRow{QStringLiteral("name \"%1\"").arg(i), i == 3 ? std::optional<QString>() : QStringLiteral("42")});
    TableRowWriter writer(*tabs->session);
    // A CREATE statement is passed on purpose; the writer has no use for it with a collection, and
    // the write must still succeed.
    runTask(writer.begin(collection, {QStringLiteral("name"), QStringLiteral("age")}, QStringLiteral("CREATE TABLE ignored")));
    EXPECT_FALSE(tabs->session->inTransaction());
    runTask(writer.write(rows));
    runTask(writer.commit());
    const QStringList sent = tabs->sent(SQLDialect::mongoCollection(collection));
    // 700 documents make two batches, of 500 and 200.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].contains(QStringLiteral(".insertMany([")));
    EXPECT_TRUE(tabs->sent(QStringLiteral("BEGIN")).isEmpty());
    const QList<QueryResult> counted = tabs->exec(SQLDialect::mongoCollection(collection) + QStringLiteral(".countDocuments({})"));
    EXPECT_EQ(counted.first().rows.value(0, 0), QStringLiteral("700"));
    // In MongoDB this filter matches a field that is null as well as one that is absent, so it
    // finds the one row without an age whichever way it was stored.
    const QList<QueryResult> nulls =
        tabs->exec(SQLDialect::mongoCollection(collection) + QStringLiteral(".find({\"age\": null})"));
    EXPECT_EQ(nulls.first().rows.size(), 1);
}
