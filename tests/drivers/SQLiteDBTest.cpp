/*
 * Checks the synchronous SQLite handle on which scripts and single statements run. query splits a
 * script and returns one result per statement, stopping after the first failure and keeping that
 * error in the last result. exec and run throw DatabaseError instead, and run also binds
 * parameters. Statement ranges and error positions are measured in UTF-16 units, so they can index
 * the script's QString directly. The fixture opens its database on first use and keeps that handle
 * for the rest of the test, so tables made by one call are there for the next.
 */
#include "drivers/sqlite/SQLiteDB.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace marlox;

namespace {

class SQLiteDBTest : public ::testing::Test {
protected:
    QString path(const char *name = "test.sqlite") const { return dir.filePath(QString::fromLatin1(name)); }
    // Opens on demand, so a test that needs no shared database creates no file for it. The
    // arguments after the path are read-only and create.
    SQLiteDB &db()
    {
        if (!opened)
            opened = std::make_unique<SQLiteDB>(path(), false, true);
        return *opened;
    }

    // Declared before the handle and therefore destroyed after it, so the database is closed
    // before its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<SQLiteDB> opened;
};

// Returns the SQL text, not a blob. The bytes are random, so callers can check the length and form
// of the output but not its digits.
QString hexBlob(int bytes)
{
    return QStringLiteral("SELECT randomblob(%1) AS b").arg(bytes);
}

} // namespace

TEST_F(SQLiteDBTest, OpeningFollowsTheCreateFlag)
{
    try {
        // Without the create flag a missing file is an error, and the check after the block makes
        // sure that the attempt left no file behind.
        SQLiteDB missing(path("missing.sqlite"), false, false);
        FAIL() << "opening a missing file without create must fail";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, QStringLiteral("unable to open database file"));
        EXPECT_FALSE(error.sqlState);
        EXPECT_FALSE(error.cancelled);
    }
    EXPECT_FALSE(QFile::exists(path("missing.sqlite")));

    { SQLiteDB created(path("new.sqlite"), false, true); }
    EXPECT_TRUE(QFile::exists(path("new.sqlite")));

    SQLiteDB readOnly(path("new.sqlite"), true, false);
    // SQLite keeps foreign key enforcement as a setting of each connection, not of the file, so a
    // read-only handle needs it switched on as well.
    EXPECT_EQ(readOnly.scalar(QStringLiteral("PRAGMA foreign_keys")), QStringLiteral("1"));
    EXPECT_THROW(readOnly.exec(QStringLiteral("CREATE TABLE t(a)")), DatabaseError);
}

TEST_F(SQLiteDBTest, SplitsAScriptIntoRangedStatements)
{
    const auto results = db().query(QStringLiteral("SELECT 1; SELECT 2"));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].statement, QStringLiteral("SELECT 1"));
    EXPECT_EQ(results[1].statement, QStringLiteral("SELECT 2"));
    // Ranges are half-open and leave out the separator: the first statement takes units 0 to 7,
    // the semicolon is at 8, the space at 9, and the second statement starts at 10.
    EXPECT_EQ(results[0].range, (TextRange{0, 8}));
    EXPECT_EQ(results[1].range, (TextRange{10, 18}));
    EXPECT_EQ(results[1].rows[0].values, (QList<std::optional<QString>>{QStringLiteral("2")}));

    // Ranges count UTF-16 units even where the script has multi-byte characters.
    const QString script = QStringLiteral("  SELECT 'é😀' ;\n\n SELECT 'ok';;");
    // The leading spaces, the space before the semicolon and the empty statements at the end
    // belong to no range. The first statement covers units 2 to 14; counted in UTF-8 bytes it
    // would end at 17, because é takes two bytes and the emoji four, against one and two units.
    const auto unicode = db().query(script);
    ASSERT_EQ(unicode.size(), 2);
    EXPECT_EQ(script.mid(unicode[0].range->lowerBound, unicode[0].range->length()), QStringLiteral("SELECT 'é😀'"));
    EXPECT_EQ(script.mid(unicode[1].range->lowerBound, unicode[1].range->length()), QStringLiteral("SELECT 'ok'"));
    EXPECT_EQ(unicode[0].rows[0].values[0], QStringLiteral("é😀"));
}

// Long literals of one, two, three and four-byte characters, of lengths that do not divide
// evenly into any block a counting loop may take: the statements and the error after
// them keep their places in UTF-16 units.
TEST_F(SQLiteDBTest, RangesHoldAfterLongLiteralsOfMixedCharacters)
{
    for (const QString &piece : {QStringLiteral("a\tb"), QStringLiteral("é,"), QString(QChar(0xE000)) + u'1',
                                 QStringLiteral("😀x"), QStringLiteral("a\"é\uE0002😀\r\n")}) {
        // No piece contains a single quote, so the repeated text can stand in a literal unescaped.
        // For "é," this makes 8198 UTF-16 units but 12297 UTF-8 bytes, so a byte count taken for a
        // unit count would be off by 4099.
        const QString literal = piece.repeated(4099);
        const QString first = QStringLiteral("SELECT '") + literal + u'\'';
        const QString script = QStringLiteral(" \n") + first + QStringLiteral(";\n SELECT 'ok' ;\nSELEC 3;");
        const auto results = db().query(script);
        ASSERT_EQ(results.size(), 3) << piece.toStdString();
        EXPECT_EQ(results[0].statement, first);
        // The range starts at 2, after the leading space and line break.
        EXPECT_EQ(results[0].range, (TextRange{2, 2 + first.size()}));
        EXPECT_EQ(results[0].rows[0].values[0], literal);
        EXPECT_EQ(results[1].statement, QStringLiteral("SELECT 'ok'"));
        EXPECT_EQ(script.mid(results[1].range->lowerBound, results[1].range->length()), results[1].statement);
        ASSERT_TRUE(results[2].error && results[2].error->position);
        // Error positions count from 1, hence the subtraction before indexing the script.
        EXPECT_EQ(script.mid(*results[2].error->position - 1), QStringLiteral("SELEC 3;"));
    }
}

TEST_F(SQLiteDBTest, EmptyAndCommentOnlyScriptsYieldNothing)
{
    // Whitespace, comments and bare semicolons make no statement, so the list is empty and holds
    // no placeholder results.
    for (const char *script : {"", "   \n\t", "-- just a note\n", "/* block */ ; ;", ";"})
        EXPECT_TRUE(db().query(QString::fromUtf8(script)).isEmpty()) << script;
}

TEST_F(SQLiteDBTest, ASyntaxErrorStopsTheScriptAndIsPlacedInUtf16Units)
{
    const struct {
        QString script;
        QString errorText; // the script text from the reported position on
    } cases[] = {
        {QStringLiteral("SELECT 'é'; SELEC 2; SELECT 3"), QStringLiteral("SELEC 2; SELECT 3")},
        {QStringLiteral("SELECT '😀é'; SELECT 1 FROM; SELECT 3"), QStringLiteral("; SELECT 3")},
    };
    for (const auto &c : cases) {
        const auto results = db().query(c.script);
        // One result for the good statement and one for the failure; the closing SELECT 3 is not
        // reached.
        ASSERT_EQ(results.size(), 2) << c.script.toStdString();
        EXPECT_FALSE(results[0].error);
        const auto &failed = results[1];
        ASSERT_TRUE(failed.error);
        EXPECT_TRUE(failed.columns.isEmpty());
        EXPECT_FALSE(failed.affectedRows);
        EXPECT_TRUE(failed.error->message.contains(QStringLiteral("syntax error")));
        ASSERT_TRUE(failed.error->position);
        EXPECT_EQ(c.script.mid(*failed.error->position - 1), c.errorText) << c.script.toStdString();
        // A statement that fails to parse still carries its text and a matching range.
        EXPECT_EQ(c.script.mid(failed.range->lowerBound, failed.range->length()), failed.statement);
    }
}

TEST_F(SQLiteDBTest, RowLimitKeepsExactlyTheLimit)
{
    db().exec(QStringLiteral("CREATE TABLE hundred(n INTEGER);"
                             "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 100)"
                             " INSERT INTO hundred SELECT n FROM c;"));
    // As many rows as the limit allows is not a truncation. The extra row inserted below is what
    // sets the flag.
    auto whole = db().query(QStringLiteral("SELECT * FROM hundred"), 100);
    EXPECT_EQ(whole[0].rows.size(), 100);
    EXPECT_FALSE(whole[0].truncated);

    db().exec(QStringLiteral("INSERT INTO hundred VALUES (101)"));
    auto cut = db().query(QStringLiteral("SELECT * FROM hundred ORDER BY n"), 100);
    EXPECT_EQ(cut[0].rows.size(), 100);
    EXPECT_TRUE(cut[0].truncated);
    EXPECT_EQ(cut[0].rows.last().values[0], QStringLiteral("100"));
    // Row ids count from 0, so the hundredth row has id 99.
    EXPECT_EQ(cut[0].rows.last().id, 99);

    // A limit of 0 keeps no rows but still tells whether there were any: truncated is set for the
    // filled table and stays unset for the query that matches nothing.
    auto none = db().query(QStringLiteral("SELECT * FROM hundred"), 0);
    EXPECT_EQ(none[0].rows.size(), 0);
    EXPECT_TRUE(none[0].truncated);
    auto noRows = db().query(QStringLiteral("SELECT * FROM hundred WHERE n < 0"), 0);
    EXPECT_FALSE(noRows[0].truncated);
}

TEST_F(SQLiteDBTest, TypeNamesAndCells)
{
    db().exec(QStringLiteral("CREATE TABLE people(name varchar(20), age INT)"));
    db().exec(QStringLiteral("INSERT INTO people VALUES ('Ann', NULL)"));
    // Table columns report the type as declared, even where the cell is NULL, as age is here. An
    // expression has no declared type, so its name comes from the value it yields.
    const auto declared = db().query(QStringLiteral("SELECT name, age, 1 + 1 AS two FROM people"));
    ASSERT_EQ(declared[0].columns.size(), 3);
    EXPECT_EQ(declared[0].columns[0], (ColumnMeta{0, QStringLiteral("name"), QStringLiteral("varchar(20)")}));
    EXPECT_EQ(declared[0].columns[1].typeName, QStringLiteral("INT"));
    EXPECT_EQ(declared[0].columns[2].typeName, QStringLiteral("INTEGER"));

    const auto literals = db().query(QStringLiteral("SELECT 1.5, x'00ff', NULL, 'text'"));
    const auto &r = literals[0];
    EXPECT_EQ(r.columns[0].typeName, QStringLiteral("REAL"));
    EXPECT_EQ(r.columns[1].typeName, QStringLiteral("BLOB"));
    // A bare NULL has neither a declared type nor a typed value, which leaves the name empty.
    EXPECT_EQ(r.columns[2].typeName, QString());
    EXPECT_EQ(r.columns[3].typeName, QStringLiteral("TEXT"));
    EXPECT_EQ(r.rows[0].values,
              (QList<std::optional<QString>>{QStringLiteral("1.5"), QStringLiteral("X'00FF'"), std::nullopt,
                                             QStringLiteral("text")}));
}

TEST_F(SQLiteDBTest, BlobsRenderAsHexUpTo64BytesAndBySizeBeyond)
{
    // Dereferences the cell directly, so it suits queries that return a non-null value in their
    // first row.
    const auto cell = [&](const QString &sql) { return *db().query(sql)[0].rows[0].values[0]; };
    const QString hex64 = cell(hexBlob(64));
    EXPECT_TRUE(hex64.startsWith(QStringLiteral("X'")) && hex64.endsWith(QLatin1Char('\'')));
    // X and the opening quote, two digits for each of the 64 bytes, and the closing quote: 131
    // characters.
    EXPECT_EQ(hex64.size(), 2 + 128 + 1);
    EXPECT_EQ(hex64.mid(2, 128).toUpper(), hex64.mid(2, 128));
    EXPECT_EQ(cell(hexBlob(65)), QStringLiteral("<BLOB 65 bytes>"));
    // An empty blob is shown by its size, not as an empty hex literal.
    EXPECT_EQ(cell(QStringLiteral("SELECT x''")), QStringLiteral("<BLOB 0 bytes>"));
    EXPECT_EQ(db().run(QStringLiteral("SELECT x'0aFF'")).first().first(), QStringLiteral("X'0AFF'"));
}

TEST_F(SQLiteDBTest, AffectedRowsOnlyForStatementsThatWrite)
{
    const auto results = db().query(QStringLiteral(
        "CREATE TABLE t(a); INSERT INTO t VALUES (1), (2); SELECT * FROM t; BEGIN; UPDATE t SET a = a + 1; COMMIT"));
    ASSERT_EQ(results.size(), 6);
    EXPECT_EQ(results[1].affectedRows, 2);
    // SQLite's change counter keeps the count of the last write, so reading it after this SELECT
    // would still give the 2 of the INSERT. It may be used for writing statements alone.
    EXPECT_FALSE(results[2].affectedRows);
    EXPECT_FALSE(results[3].affectedRows);
    EXPECT_EQ(results[4].affectedRows, 2);
    // Just the first 16 characters are compared, since the summary goes on after them.
    EXPECT_EQ(results[4].summary().left(16), QStringLiteral("2 rows affected "));
}

TEST_F(SQLiteDBTest, RunBindsParametersAndReportsFailures)
{
    db().exec(QStringLiteral("CREATE TABLE kv(k TEXT PRIMARY KEY, v TEXT)"));
    // The key looks like SQL that ends the literal and drops the table. Bound as a parameter it
    // stays plain data, and the next query finds it by the same value. A nullopt parameter is
    // stored as NULL.
    db().run(QStringLiteral("INSERT INTO kv VALUES (?, ?)"), {QStringLiteral("a'; DROP TABLE kv; --"), std::nullopt});
    const auto rows = db().run(QStringLiteral("SELECT k, v FROM kv WHERE k = ?"), {QStringLiteral("a'; DROP TABLE kv; --")});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][1], std::nullopt);

    EXPECT_EQ(db().scalar(QStringLiteral("SELECT v FROM kv WHERE k = 'none'")), std::nullopt);
    // The answer comes from the first statement; the second does not replace it.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM kv; SELECT 99")), QStringLiteral("1"));
    // run needs a statement to execute, so a text without one is an error here, where query
    // returns an empty list.
    EXPECT_THROW(db().run(QStringLiteral("-- only a comment")), DatabaseError);
    try {
        db().run(QStringLiteral("INSERT INTO kv VALUES (?, 'x')"), {QStringLiteral("a'; DROP TABLE kv; --")});
        FAIL() << "a duplicate key must fail";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.message.contains(QStringLiteral("UNIQUE constraint failed")));
        EXPECT_TRUE(error.recoverySuggestion());
    }
    // The handle stays usable after failures.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM kv")), QStringLiteral("1"));
}

TEST_F(SQLiteDBTest, ForeignKeysAreEnforced)
{
    db().exec(QStringLiteral("CREATE TABLE parent(id INTEGER PRIMARY KEY);"
                             "CREATE TABLE child(p INTEGER REFERENCES parent(id))"));
    // No parent row has id 7. query puts the violation into the statement's result and does not
    // throw.
    const auto results = db().query(QStringLiteral("INSERT INTO child VALUES (7)"));
    ASSERT_TRUE(results[0].error);
    EXPECT_TRUE(results[0].error->message.contains(QStringLiteral("FOREIGN KEY constraint failed")));
}

TEST_F(SQLiteDBTest, InterruptFromAnotherThreadEndsTheScriptAsCancelled)
{
    // Taken before the thread starts, so the handle is already open when the worker and the
    // interrupting loop both use it.
    SQLiteDB &database = db();
    QList<QueryResult> results;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        results = database.query(QStringLiteral(
            "SELECT 1; WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT count(*) FROM c; SELECT 3"));
        // Set after the results are stored, so the loop below stops interrupting once the script
        // has ended.
        done = true;
    });
    // An interrupt with no statement running is a no-op, so keep asking until it lands.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (!done) {
        database.interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // results is written by the worker without a lock, so it must not be read before this join.
    worker.join();
    // The finished SELECT 1 and the cancelled statement; SELECT 3 does not run after a cancel.
    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(results[0].error);
    ASSERT_TRUE(results[1].error);
    EXPECT_EQ(results[1].error->message, QStringLiteral("Cancelled"));
    EXPECT_EQ(results[1].error->sqlState, QStringLiteral("57014"));
    EXPECT_TRUE(results[1].error->cancelled);
    // A cancel is no fault in the text, so there is no place in the script to point to.
    EXPECT_FALSE(results[1].error->position);
    EXPECT_EQ(results[1].summary(), QStringLiteral("Cancelled"));
}
