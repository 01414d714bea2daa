// Scripts on a MySQL or MariaDB session: one result per server result, labels and
// ranges, errors, cell texts and type names, row limits, cancel and lost connections.
#include "MySQLTestSupport.h"

#include <QThread>

#include <future>

using namespace marlox;
using namespace marlox::test;

namespace {

// Leaving `limit` out means no limit at all, which is different from 0, a limit that keeps no row.
QList<QueryResult> run(MySQLSession &session, const QString &script, std::optional<qint64> limit = std::nullopt)
{
    return session.run(script, limit);
}

} // namespace

TEST_F(MySQLServerTest, ACallWithTwoResultSetsGivesEachSetAndItsOwnResult)
{
    auto session = connect();
    // The first set has one column and the second has two, so the results can be told apart by
    // shape as well as by value.
    exec(*session, QStringLiteral("CREATE PROCEDURE two_sets() BEGIN SELECT 1 AS a; SELECT 'x' AS b, 2 AS c; END"));

    const QString script = QStringLiteral("SELECT 10 AS ten;\nCALL two_sets()");
    const auto results = run(*session, script);
    // One for the SELECT, two for the sets inside the procedure and one for the status that ends
    // the CALL.
    ASSERT_EQ(results.size(), 4);
    for (const auto &result : results)
        EXPECT_FALSE(result.error);

    EXPECT_EQ(results[0].statement, QStringLiteral("SELECT 10 AS ten"));
    // Ranges count characters and exclude their end. The first statement fills 0 to 16, the
    // semicolon is at 16 and the line break at 17, so the CALL starts at 18 and its 15 characters
    // end at 33.
    EXPECT_EQ(results[0].range, (TextRange{0, 16}));
    EXPECT_EQ(cell(results[0], 0, 0), QStringLiteral("10"));

    EXPECT_EQ(results[1].statement, QStringLiteral("CALL two_sets()"));
    EXPECT_EQ(results[1].range, (TextRange{18, 33}));
    ASSERT_EQ(results[1].columns.size(), 1);
    EXPECT_EQ(results[1].columns[0].name, QStringLiteral("a"));

    // Only the first result of a statement carries its text and range. The later ones stay blank,
    // so the CALL is not shown as if it had been written several times.
    EXPECT_TRUE(results[2].statement.isEmpty());
    EXPECT_FALSE(results[2].range);
    ASSERT_EQ(results[2].columns.size(), 2);
    EXPECT_EQ(results[2].columns[1].index, 1);
    EXPECT_EQ(cell(results[2], 0, 0), QStringLiteral("x"));

    // The CALL's own status: no columns, and not labelled either.
    EXPECT_TRUE(results[3].columns.isEmpty());
    EXPECT_TRUE(results[3].statement.isEmpty());
    // A status always has a count, even where nothing was changed; together with the missing
    // columns this tells it from a row set.
    EXPECT_TRUE(results[3].affectedRows);
}

TEST_F(MySQLServerTest, AFailingStatementEndsTheScriptWithItsOwnResult)
{
    auto session = connect();
    const auto results = run(*session, QStringLiteral("SELECT 1; SELEC 2; SELECT 3"));
    // The server stops at the first failing statement, so `SELECT 3` never runs and gets no
    // result.
    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(results[0].error);
    EXPECT_EQ(results[1].statement, QStringLiteral("SELEC 2"));
    // `SELECT 1` takes 0 to 8, then come the semicolon and a space, so the failing statement
    // starts at 10 and ends 7 characters later.
    EXPECT_EQ(results[1].range, (TextRange{10, 17}));
    ASSERT_TRUE(results[1].error);
    EXPECT_EQ(results[1].error->sqlState, QStringLiteral("42000"));
    // The error itself names no position; the range of its result is what locates it in the
    // script.
    EXPECT_FALSE(results[1].error->position);
    EXPECT_FALSE(results[1].error->cancelled);
    EXPECT_TRUE(results[1].columns.isEmpty());

    // A script the server refuses outright gives one error result.
    const auto refused = run(*session, QString());
    ASSERT_EQ(refused.size(), 1);
    ASSERT_TRUE(refused[0].error);
    EXPECT_EQ(refused[0].error->message, QStringLiteral("Query was empty"));
    // There is no statement in an empty script, hence no text to label the error with.
    EXPECT_TRUE(refused[0].statement.isEmpty());
    // The script goes whole: a NUL inside a literal is text, one anywhere else a syntax
    // error of the first statement, never the script's end.
    const auto inLiteral = run(*session, QStringLiteral("SELECT HEX('a") + QChar(0) + QStringLiteral("b')"));
    ASSERT_EQ(inLiteral.size(), 1);
    // 61, 00 and 62 are the bytes of a, NUL and b. A script cut at the NUL would have ended inside
    // the literal and failed.
    EXPECT_EQ(cell(inLiteral[0], 0, 0), QStringLiteral("610062"));
    const auto outside = run(*session, QStringLiteral("SELECT 7") + QChar(0) + QStringLiteral("; SELECT 8"));
    // Cut at the NUL, the script would have been a valid `SELECT 7` and given no error. Sent
    // whole, its first statement is wrong and the second never runs.
    ASSERT_EQ(outside.size(), 1);
    ASSERT_TRUE(outside[0].error);
    EXPECT_EQ(outside[0].error->sqlState, QStringLiteral("42000"));
}

TEST_F(MySQLServerTest, StatementsWithoutRowsReportTheirCounts)
{
    auto session = connect();
    const auto results = run(*session, QStringLiteral(
        "CREATE TABLE t (a int); INSERT INTO t VALUES (1), (2), (3); UPDATE t SET a = a + 1 WHERE a > 1; SELECT * FROM t WHERE a > 100"));
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results[1].affectedRows, 3);
    EXPECT_TRUE(results[1].columns.isEmpty());
    // Of the values 1, 2 and 3 only the last two are above 1, so the UPDATE changes two rows.
    EXPECT_EQ(results[2].affectedRows, 2);
    // A SELECT that finds nothing is still a row set, with columns and no count; the writes above
    // are the reverse, a count without columns.
    EXPECT_TRUE(results[3].isRowSet());
    EXPECT_TRUE(results[3].rows.isEmpty());
    EXPECT_FALSE(results[3].affectedRows);
}

TEST_F(MySQLServerTest, CellsAreTextAndBinaryCellsHexadecimal)
{
    auto session = connect();
    // The two blobs sit on either side of the display limit: 64 bytes are still spelled out, 65
    // are replaced by their size.
    exec(*session, QStringLiteral(
        "CREATE TABLE v (id int, vb varbinary(100), bl blob, tx text, n int);"
        "INSERT INTO v VALUES (1, X'01AB', REPEAT(X'FF', 65), 'h\u00e9llo \U0001F600', NULL),"
        " (2, '', REPEAT(X'0F', 64), '', 5)"));
    const auto results = run(*session, QStringLiteral("SELECT vb, bl, tx, n FROM v ORDER BY id"));
    ASSERT_EQ(results.size(), 1);
    const QueryResult &r = results[0];
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(cell(r, 0, 0), QStringLiteral("X'01AB'"));
    EXPECT_EQ(cell(r, 0, 1), QStringLiteral("<BLOB 65 bytes>"));
    // The last character lies outside the basic plane and takes four bytes in UTF-8, so it
    // survives only if the whole path speaks utf8mb4.
    EXPECT_EQ(cell(r, 0, 2), QStringLiteral("h\u00e9llo \U0001F600"));
    // NULL is an absent value, not an empty text. It is read from the rows directly, so that it is
    // not confused with the empty string of the second row.
    EXPECT_FALSE(r.rows.value(0, 3));
    // An empty binary value keeps its hexadecimal form, which still tells it from an empty text.
    EXPECT_EQ(cell(r, 1, 0), QStringLiteral("X''"));
    // 64 bytes make 128 digits, the longest value that is still written out.
    EXPECT_EQ(cell(r, 1, 1), QStringLiteral("X'") + QStringLiteral("0F").repeated(64) + QStringLiteral("'"));
    EXPECT_EQ(cell(r, 1, 2), QString());
    EXPECT_EQ(cell(r, 1, 3), QStringLiteral("5"));
}

TEST_F(MySQLServerTest, ColumnTypeNamesFollowTheConnectorsTypes)
{
    auto session = connect();
    exec(*session, QStringLiteral(
        "CREATE TABLE ty (i int, ti tinyint, si smallint, mi mediumint, bi bigint, d decimal(5,2), f float,"
        " db double, dt date, tm time, dtt datetime, ts timestamp NULL, y year, vc varchar(10), ch char(3),"
        " vb varbinary(10), bn binary(2), tx text, bl blob, bt bit(3))"));
    // No rows are needed, as the type names come from the description of the columns. The bare
    // NULL adds a column that belongs to no table, the source of the final "null".
    const auto results = run(*session, QStringLiteral("SELECT *, NULL AS nothing FROM ty"));
    ASSERT_EQ(results.size(), 1);
    QStringList names;
    for (const ColumnMeta &column : results[0].columns)
        names << column.typeName;
    // On the wire text and blob share their type codes, as do varchar and varbinary, and char and
    // binary. Only the character set of the column separates the members of each pair.
    EXPECT_EQ(names, QStringList({"int", "tinyint", "smallint", "mediumint", "bigint", "decimal", "float", "double",
                                  "date", "time", "datetime", "timestamp", "year", "varchar", "char", "varbinary",
                                  "binary", "text", "blob", "bit", "null"}));
}

TEST_F(MySQLServerTest, RowLimitsKeepAtMostTheLimit)
{
    auto session = connect();
    struct Case {
        const char *script;
        qint64 limit;
        qsizetype kept;
        bool truncated;
    };
    // The edges are a limit of 0 with and without rows to drop, and a limit equal to the row
    // count: 3 of 3 is complete, so truncation may be reported only once a further row has been
    // seen. The `seq_1_to_N` tables are generated by MariaDB's sequence engine and need no setup.
    for (const Case c : {Case{"SELECT seq FROM seq_1_to_3", 0, 0, true},
                         Case{"SELECT seq FROM seq_1_to_3 WHERE seq > 5", 0, 0, false},
                         Case{"SELECT seq FROM seq_1_to_3", 3, 3, false},
                         Case{"SELECT seq FROM seq_1_to_5000000", 5, 5, true}}) {
        SCOPED_TRACE(c.script);
        const auto results = run(*session, QString::fromLatin1(c.script), c.limit);
        ASSERT_EQ(results.size(), 1) << "the kill that ends a limited read shows no result of its own";
        EXPECT_FALSE(results[0].error);
        EXPECT_EQ(results[0].rows.size(), c.kept);
        EXPECT_EQ(results[0].truncated, c.truncated);
        if (c.kept > 0) {
            // The values count up from 1, so the last kept one equals the number kept: with 5
            // kept, row 4 holds "5". This shows that the first rows were kept and none skipped.
            EXPECT_EQ(cell(results[0], c.kept - 1, 0), QString::number(c.kept));
        }
        // Run straight after the limited read, so a kill that arrived late or a result left unread
        // would show up here.
        EXPECT_EQ(scalar(*session, QStringLiteral("SELECT 'still usable'")), QStringLiteral("still usable"));
    }

    // Several statements: the limited one is read to its end, the next one runs.
    const auto results = run(*session, QStringLiteral("SELECT seq FROM seq_1_to_100; SELECT 'after'"), 2);
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results[0].truncated);
    EXPECT_EQ(results[0].rows.size(), 2);
    // The limit counts for each result on its own: the single row of the second statement fits
    // within 2, whatever the first one dropped.
    EXPECT_FALSE(results[1].truncated);
    EXPECT_EQ(cell(results[1], 0, 0), QStringLiteral("after"));
}

TEST_F(MySQLServerTest, RowLimitNeverStopsAStatementThatWrites)
{
    auto session = connect();
    // InnoDB matters twice: a statement stopped halfway is undone as a whole, which the counts
    // below would reveal, and the final ROLLBACK can take effect.
    exec(*session, QStringLiteral(
        "CREATE TABLE t (a int) ENGINE=InnoDB; CREATE TABLE log (a int) ENGINE=InnoDB;"
        "CREATE PROCEDURE read_then_write() BEGIN SELECT seq FROM seq_1_to_200000; INSERT INTO log VALUES (1); END;"
        "CREATE FUNCTION remember(x int) RETURNS int MODIFIES SQL DATA BEGIN INSERT INTO t VALUES (x); RETURN x; END"));

    // A statement with RETURNING that writes 50,000 rows, shown 3 of them.
    auto results = run(*session, QStringLiteral("INSERT INTO t SELECT seq FROM seq_1_to_50000 RETURNING a"), 3);
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0].error);
    EXPECT_TRUE(results[0].truncated);
    // Had the statement been killed after its third row, its writes would have been rolled back
    // and the count would be 0.
    EXPECT_EQ(scalar(*session, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("50000"));

    // A procedure whose write comes after a long read.
    results = run(*session, QStringLiteral("CALL read_then_write()"), 3);
    // The exact number of results is left open; what matters is that the long read comes first and
    // that none of them failed.
    ASSERT_GE(results.size(), 1);
    for (const auto &result : results)
        EXPECT_FALSE(result.error);
    EXPECT_TRUE(results[0].truncated);
    // The INSERT follows a read of 200,000 rows. A single logged row shows that the procedure went
    // on to its end, although only 3 rows were kept.
    EXPECT_EQ(scalar(*session, QStringLiteral("SELECT count(*) FROM log")), QStringLiteral("1"));

    // Inside a transaction even a plain-looking SELECT may write through a function.
    exec(*session, QStringLiteral("TRUNCATE TABLE t; BEGIN"));
    // The table was emptied just before, so the rows counted below can only come from the
    // function, which inserts one for each row read.
    results = run(*session, QStringLiteral("SELECT remember(seq) FROM seq_1_to_50000"), 3);
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0].error);
    EXPECT_TRUE(results[0].truncated);
    // Counted in the same session and before the ROLLBACK, because the rows are not committed and
    // other sessions would normally not see them.
    EXPECT_EQ(scalar(*session, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("50000"));
    exec(*session, QStringLiteral("ROLLBACK"));
}

TEST_F(MySQLServerTest, CancelInterruptsTheRunningStatement)
{
    auto session = connect();
    auto observer = connect();
    // run() blocks its thread until the script ends, so it goes to a second one, leaving this
    // thread free to cancel. The lambda refers to `session`, which has to stay alive until get()
    // returns.
    auto pending = std::async(std::launch::async, [&] {
        return session->run(QStringLiteral("SELECT 1; SELECT SLEEP(30); SELECT 3"), std::nullopt);
    });
    // The observer has a connection of its own, as the session cannot answer while it sleeps.
    // Cancelling before the sleep runs could miss it or hit `SELECT 1` instead.
    ASSERT_TRUE(waitUntilRunning(*observer, session->threadId(), QStringLiteral("SELECT SLEEP")));
    session->requestCancel();
    const auto results = pending.get();
    // The finished SELECT keeps its result, the sleep gets the error, and `SELECT 3` is never
    // reached.
    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(results[0].error);
    ASSERT_TRUE(results[1].error);
    EXPECT_TRUE(results[1].error->cancelled);
    // The interruption ends the statement, not the session, so there is no need to reconnect.
    EXPECT_FALSE(results[1].error->connectionLost);
    EXPECT_EQ(results[1].error->message, QStringLiteral("Query execution was interrupted"));
    EXPECT_EQ(results[1].error->sqlState, QStringLiteral("70100"));
    EXPECT_EQ(results[1].statement, QStringLiteral("SELECT SLEEP(30)"));
    EXPECT_LT(results[1].duration, 20.0);

    // A cancel while nothing runs has no effect on what runs next.
    session->requestCancel();
    // The half second gives a stray kill time to arrive while there is something for it to hit.
    const auto after = session->run(QStringLiteral("SELECT SLEEP(0.5), 'done'"), std::nullopt);
    ASSERT_EQ(after.size(), 1);
    EXPECT_FALSE(after[0].error);
    EXPECT_EQ(cell(after[0], 0, 1), QStringLiteral("done"));
}

TEST_F(MySQLServerTest, ALostConnectionFailsTheWholeRun)
{
    auto session = connect();
    // Another session has to end this one, from outside, so that the client side does not know of
    // it until its next statement.
    exec(*admin, QStringLiteral("KILL CONNECTION %1").arg(session->threadId()));
    const QString gone = QStringLiteral("SELECT count(*) FROM information_schema.processlist WHERE id = %1").arg(session->threadId());
    // KILL returns before the session is gone, so its id is polled until it leaves the process
    // list, at most 200 times 25 ms, or about 5 seconds.
    for (int i = 0; i < 200 && scalar(*admin, gone) != QLatin1String("0"); ++i)
        QThread::msleep(25);
    try {
        // A lost connection throws instead of giving each statement an error result, so no partial
        // list comes back.
        session->run(QStringLiteral("SELECT 1; SELECT 2"), std::nullopt);
        FAIL() << "a killed connection must fail the run";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.connectionLost);
    }

    auto closed = connect();
    closed->close();
    try {
        closed->run(QStringLiteral("SELECT 1"), std::nullopt);
        FAIL() << "a closed connection must fail the run";
    } catch (const DatabaseError &error) {
        // A session closed on this side fails with a fixed text; for the killed one above only the
        // flag is checked.
        EXPECT_EQ(error.message, QStringLiteral("Connection lost"));
        EXPECT_TRUE(error.connectionLost);
    }
}

TEST_F(MySQLServerTest, LiteralsReadBackUnderEitherBackslashMode)
{
    auto session = connect();
    const QString value = QStringLiteral("C:\\tmp\\ it's \\' done");
    EXPECT_EQ(scalar(*session, QStringLiteral("SELECT ") + session->literal(value)), value);
    // Changed by SQL behind the session's back, so literal() has to follow the current mode. A
    // backslash doubled as an escape would read back as two characters here.
    exec(*session, QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"));
    EXPECT_EQ(scalar(*session, QStringLiteral("SELECT ") + session->literal(value)), value);
    // Switching back checks that the mode is followed in both directions and not just noticed
    // once.
    exec(*session, QStringLiteral("SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')"));
    EXPECT_EQ(scalar(*session, QStringLiteral("SELECT ") + session->literal(value)), value);
}

TEST_F(MySQLServerTest, AHandedDownSplitLabelsResultsUnlessTheSQLModeReadsTheTextOtherwise)
{
    // The first literal ends at its backslash only under NO_BACKSLASH_ESCAPES, where the
    // script holds two statements; with backslash escapes it reads as one.
    const QString script = QStringLiteral("SELECT 'a\\' AS x; SELECT 2 AS y");
    auto session = connect();
    exec(*session, QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"));

    // This split was made with the rules the session uses, so both statements can be labelled from
    // it.
    const auto matching = session->run(SQLScript::split(script, SQLText::Flavour::mySQLNoBackslashEscapes), std::nullopt);
    ASSERT_EQ(matching.size(), 2);
    EXPECT_EQ(matching[1].statement, QStringLiteral("SELECT 2 AS y"));

    // A split made before the mode changed is made again under the session's mode.
    const auto stale = session->run(SQLScript::split(script, SQLText::Flavour::mySQL), std::nullopt);
    // Read with backslash escapes, the script is one statement, yet the server answers with two
    // results. Labels taken from that split would not match them.
    ASSERT_EQ(stale.size(), 2);
    EXPECT_FALSE(stale[0].error);
    EXPECT_EQ(stale[0].statement, QStringLiteral("SELECT 'a\\' AS x"));
    // The first statement ends after 16 characters, at the semicolon that the stale split took for
    // part of a string.
    EXPECT_EQ(stale[0].range, (TextRange{0, 16}));
    EXPECT_EQ(stale[1].statement, QStringLiteral("SELECT 2 AS y"));
    EXPECT_EQ(cell(stale[1], 0, 0), QStringLiteral("2"));
}
