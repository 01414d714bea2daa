// The libpq layer of the PostgreSQL driver against the real test server: connecting,
// row limits and what they may cancel, notices, COPY, errors, cancel and close.
#include "PostgresTestSupport.h"

#include "model/SQLText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace marlox;
using namespace marlox::test;

namespace {

// A new fixture object is built for each test, so a test that leaves a transaction open or a
// temporary table behind cannot disturb the next one. The session is opened before the test body
// runs, which means that types a test creates later are newer than the session's connection.
class PostgresSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a configured server the session stays null, and run() and scalar() dereference
        // it unchecked. That is why each test of this fixture starts with REQUIRE_PG.
        server = postgresServer();
        if (server)
            session = openPostgresSession(*server);
    }

    // PostgresSession::run takes the whole script along with the place of each statement in it.
    // The ranges are offsets into the script, with the end exclusive: in "SELECT 1; SELECT 2;
    // SELEC 3" the last statement is {20, 27}.
    static QList<TextRange> ranges(const QString &script)
    {
        QList<TextRange> ranges;
        for (const auto &statement : SQLText::statements(script))
            ranges.append(statement.range);
        return ranges;
    }

    // By default there is no row limit. A test that wants the limit to cancel the statement has to
    // ask for cancelWhenIdle, since a limit alone drains the remaining rows. SQL errors come back
    // inside the results, while a lost connection is thrown as DatabaseError.
    QList<QueryResult> run(const QString &script, std::optional<qint64> limit = std::nullopt,
                           PostgresSession::OverLimit overLimit = PostgresSession::OverLimit::drain)
    {
        return session->run(script, ranges(script), limit, overLimit);
    }

    // A missing row, a missing column and an SQL NULL all come back as an empty string, so use
    // this with queries that return exactly one value.
    QString scalar(const QString &sql) { return session->rawRows(sql).value(0).value(0).value_or(QString()); }

    std::optional<PostgresServer> server;
    std::unique_ptr<PostgresSession> session;
};

#define REQUIRE_PG() MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG")

} // namespace

TEST(PostgresKeywordText, QuotesEveryValueAndEscapesBackslashesBeforeQuotes)
{
    // QMap iterates in key order, so dbname comes before user in the text whatever the order here.
    const QMap<QString, QString> keywords{{QStringLiteral("dbname"), QStringLiteral("O'Brien")},
                                          {QStringLiteral("user"), QStringLiteral("a\\b")}};
    // Unescaped, the expected text is dbname='O\'Brien' user='a\\b'. Escaping quotes first would
    // let the backslash pass double the new backslash, and O\\'Brien would end the value at the
    // quote.
    EXPECT_EQ(postgresKeywordText(keywords), QStringLiteral("dbname='O\\'Brien' user='a\\\\b'"));
}

TEST_F(PostgresSessionTest, ValuesWithQuotesAndBackslashesReachTheServerIntact)
{
    REQUIRE_PG();
    auto keywords = postgresKeywords(*server);
    // application_name accepts free text and SHOW reads it back, so the value makes the full trip
    // through the keyword text, libpq's parser and the server.
    keywords.insert(QStringLiteral("application_name"), QStringLiteral("it's a\\b"));
    PostgresSession named;
    named.connect(keywords);
    EXPECT_EQ(named.rawRows(QStringLiteral("SHOW application_name")).value(0).value(0), QStringLiteral("it's a\\b"));
    // This ties the test to a server of major version 15.
    EXPECT_TRUE(named.serverVersion().startsWith(QLatin1String("15")));
    EXPECT_GT(named.backendPID(), 0);
}

TEST_F(PostgresSessionTest, ConnectFailuresCarryLibpqsTrimmedMessage)
{
    REQUIRE_PG();
    auto keywords = postgresKeywords(*server);
    // postgresKeywords already set a password, so this replaces it. The server must ask for one,
    // or the connection would succeed.
    keywords[QStringLiteral("password")] = QStringLiteral("wrong");
    PostgresSession refused;
    try {
        refused.connect(keywords);
        FAIL() << "a wrong password must not connect";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.message.contains(QLatin1String("password authentication failed"))) << error.message.toStdString();
        // libpq ends its connection messages with a line break, which must not reach the caller.
        EXPECT_FALSE(error.message.endsWith(QLatin1Char('\n')));
        // A failed connect has only libpq's message text and no result object to read an SQLSTATE
        // from.
        EXPECT_FALSE(error.sqlState);
        // A connection that was never established does not count as lost.
        EXPECT_FALSE(error.connectionLost);
    }
    EXPECT_FALSE(refused.isOpen());
}

TEST_F(PostgresSessionTest, AFailingTypeMapQueryLeavesNoServerConnectionBehind)
{
    REQUIRE_PG();
    // The view's body is evaluated when it is read, not when it is created, so this statement
    // succeeds and the division fails later, during connect.
    ScratchSchema schema(*server);
    // A pg_type of the scratch schema, searched before the catalog's, that cannot be read.
    schema.exec(QStringLiteral("CREATE VIEW @.pg_type AS SELECT 1/0 AS oid, 'x'::name AS typname"));
    // The unique name lets the count at the end see this connection attempt and no other session
    // on the server.
    const QString application = uniqueName(QStringLiteral("app"));
    auto keywords = postgresKeywords(*server);
    keywords.insert(QStringLiteral("application_name"), application);
    // PostgreSQL searches pg_catalog first unless the path names it. Listing it after the scratch
    // schema makes an unqualified pg_type resolve to the broken view.
    keywords.insert(QStringLiteral("options"), QStringLiteral("-c search_path=%1,pg_catalog").arg(schema.name()));

    PostgresSession failing;
    try {
        failing.connect(keywords);
        FAIL() << "the type map query must fail";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, QStringLiteral("division by zero"));
    }
    // The login itself succeeded here, so connect has to close a working connection before it
    // throws.
    EXPECT_FALSE(failing.isOpen());
    EXPECT_EQ(sessionsNamed(*server, application), 0);
}

TEST_F(PostgresSessionTest, RowLimitOutsideATransactionStopsTheStatementAndHidesOnlyItsOwnCancel)
{
    REQUIRE_PG();
    // Past row 600 every row sleeps a minute: the run ends quickly only because the
    // limit's cancel stops the statement. Wide rows make the server send rows early.
    const auto results = run(QStringLiteral("SELECT g, repeat('x', 2000) AS pad, CASE WHEN g > 600 THEN pg_sleep(60) END "
                                            "FROM generate_series(1, 1000) g"),
                             500, PostgresSession::OverLimit::cancelWhenIdle);
    // The cancelled statement still yields its one result, holding the rows that arrived before
    // the limit.
    ASSERT_EQ(results.size(), 1);
    const auto &result = results[0];
    // The server answers the limit's cancel with an error. It must not show up here, because
    // nobody but the session asked for that cancel.
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.truncated);
    ASSERT_EQ(result.rows.size(), 500);
    // Row ids count from 0 while g counts from 1, so id 499 is the row whose g is 500.
    EXPECT_EQ(result.rows.rowId(0), 0);
    EXPECT_EQ(result.rows.rowId(499), 499);
    EXPECT_EQ(result.rows.value(499, 0), QStringLiteral("500"));
    EXPECT_EQ(session->transaction(), PostgresSession::Transaction::idle);
}

TEST_F(PostgresSessionTest, RowLimitInsideATransactionDrainsAndKeepsTheTransactionUsable)
{
    REQUIRE_PG();
    ScratchSchema schema(*server);
    // The scratch schema uses its own session, so the table is committed before the session under
    // test begins its transaction.
    schema.exec(QStringLiteral("CREATE TABLE @.kept (n int)"));
    run(QStringLiteral("BEGIN"));
    run(schema.qualify(QStringLiteral("INSERT INTO @.kept VALUES (1)")));

    // The pause keeps the statement running when row 501 arrives, so that a cancel sent
    // for the limit would hit it (and with it the transaction).
    const auto limited = run(QStringLiteral("SELECT g, repeat('x', 2000) AS pad, CASE WHEN g = 900 THEN pg_sleep(0.3) END "
                                            "FROM generate_series(1, 1000) g"),
                             500, PostgresSession::OverLimit::cancelWhenIdle);
    ASSERT_EQ(limited.size(), 1);
    EXPECT_FALSE(limited[0].error);
    EXPECT_TRUE(limited[0].truncated);
    EXPECT_EQ(limited[0].rows.size(), 500);
    // The same cancelWhenIdle is passed as in the test outside a transaction, but here the session
    // must read the remaining 500 rows and discard them. A cancel would leave the state at failed.
    EXPECT_EQ(session->transaction(), PostgresSession::Transaction::open);

    const auto after = run(QStringLiteral("SELECT 1"));
    ASSERT_EQ(after.size(), 1);
    EXPECT_FALSE(after[0].error);
    const auto commit = run(QStringLiteral("COMMIT"));
    EXPECT_FALSE(commit.value(0).error);
    // The missing error on COMMIT proves little, because the server answers the COMMIT of an
    // aborted transaction with a ROLLBACK and no error. The surviving row shows that the
    // transaction really was committed.
    EXPECT_EQ(scalar(schema.qualify(QStringLiteral("SELECT count(*) FROM @.kept"))), QStringLiteral("1"));
}

TEST_F(PostgresSessionTest, RowLimitWithoutTheCancelDrainsEveryStatement)
{
    REQUIRE_PG();
    // The limit applies to each statement separately: both return 1000 rows and both keep 500.
    const auto results = run(QStringLiteral("SELECT g FROM generate_series(1, 1000) g; SELECT g FROM generate_series(1, 1000) g"), 500);
    ASSERT_EQ(results.size(), 2);
    for (const auto &result : results) {
        EXPECT_FALSE(result.error);
        EXPECT_TRUE(result.truncated);
        EXPECT_EQ(result.rows.size(), 500);
    }
    // A result counts as truncated when a row beyond the limit arrives, so 1000 rows under a limit
    // of 1000 are complete.
    const auto exact = run(QStringLiteral("SELECT g FROM generate_series(1, 1000) g"), 1000);
    EXPECT_FALSE(exact.value(0).truncated);
    EXPECT_EQ(exact.value(0).rows.size(), 1000);
    // Zero is a real limit and not a way to say unlimited: the one row is dropped, yet the column
    // description is kept.
    const auto none = run(QStringLiteral("SELECT 1"), 0);
    EXPECT_TRUE(none.value(0).truncated);
    EXPECT_TRUE(none.value(0).rows.isEmpty());
    EXPECT_EQ(none.value(0).columns.size(), 1);
}

TEST_F(PostgresSessionTest, AUserCancelInsideATransactionIsReportedAndAbortsIt)
{
    REQUIRE_PG();
    run(QStringLiteral("BEGIN"));
    // Both threads use this flag, so it has to be atomic.
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        // Keep asking until the statement has started; a cancel of an idle session is ignored.
        while (!done) {
            // The flag is read again after the pause, so that a statement which ended meanwhile is
            // normally not followed by another cancel.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!done)
                session->cancel();
        }
    });
    // pg_sleep returns one row, far below the limit of 500, so the limit never causes a cancel
    // here. With cancelWhenIdle set, the session still has to report a cancel that came from the
    // user.
    const auto results = run(QStringLiteral("SELECT pg_sleep(30)"), 500, PostgresSession::OverLimit::cancelWhenIdle);
    done = true;
    // The join comes before the first ASSERT, which returns from the test on failure. Destroying a
    // thread that is still joinable would terminate the program.
    canceller.join();
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results[0].error);
    // 57014 is PostgreSQL's query_canceled.
    EXPECT_EQ(results[0].error->sqlState, QStringLiteral("57014"));
    EXPECT_TRUE(results[0].error->cancelled);
    EXPECT_EQ(session->transaction(), PostgresSession::Transaction::failed);
    run(QStringLiteral("ROLLBACK"));
}

TEST_F(PostgresSessionTest, NoticesGoToTheLastResultAndCatalogQueriesDropTheirs)
{
    REQUIRE_PG();
    // If rawRows kept this notice, it would turn up in the results of the run below.
    session->rawRows(QStringLiteral("DO $$ BEGIN RAISE NOTICE 'from the catalog'; END $$"));
    // The semicolons between the dollar quotes belong to the DO block, so the script has two
    // statements.
    const auto results = run(QStringLiteral("DO $$ BEGIN RAISE NOTICE 'hello there'; END $$; SELECT 1"));
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results[0].notices.isEmpty());
    // The first statement raised the notice, but it is attached to the last result of the run,
    // with its severity in front.
    EXPECT_EQ(results[1].notices, QStringList{QStringLiteral("NOTICE: hello there")});
}

TEST_F(PostgresSessionTest, CopyOutCountsRowsAndCopyInIsRefused)
{
    REQUIRE_PG();
    ScratchSchema schema(*server);
    schema.exec(QStringLiteral("CREATE TABLE @.c AS SELECT generate_series(1, 7) AS n"));

    const auto out = run(schema.qualify(QStringLiteral("COPY @.c TO STDOUT")));
    ASSERT_EQ(out.size(), 1);
    EXPECT_FALSE(out[0].error);
    // The count is the number of rows copied out, here the seven generated ones.
    EXPECT_EQ(out[0].affectedRows, 7);

    const auto in = run(schema.qualify(QStringLiteral("COPY @.c FROM STDIN")));
    ASSERT_EQ(in.size(), 1);
    ASSERT_TRUE(in[0].error);
    EXPECT_TRUE(in[0].error->message.contains(QLatin1String("COPY is not supported in Tovarin")));
    // The refusal must also end the copy on the connection. A session still in copy mode could not
    // run this query.
    EXPECT_EQ(scalar(QStringLiteral("SELECT 1")), QStringLiteral("1"));
    EXPECT_EQ(scalar(schema.qualify(QStringLiteral("SELECT count(*) FROM @.c"))), QStringLiteral("7"));
}

TEST_F(PostgresSessionTest, ResultsCarryTypesCountsAndNulls)
{
    REQUIRE_PG();
    ScratchSchema schema(*server);
    // Both statements go to rawRows in one text.
    schema.exec(QStringLiteral("CREATE TABLE @.u (n int); INSERT INTO @.u VALUES (1), (2), (3)"));
    schema.exec(QStringLiteral("CREATE TYPE @.mood AS ENUM ('ok')"));

    const auto update = run(schema.qualify(QStringLiteral("UPDATE @.u SET n = n + 1")));
    EXPECT_EQ(update.value(0).affectedRows, 3);
    const auto create = run(schema.qualify(QStringLiteral("CREATE TABLE @.v (n int)")));
    // CREATE TABLE reports no row count, which is an empty optional and not zero.
    EXPECT_FALSE(create.value(0).affectedRows);

    const auto typed = run(schema.qualify(QStringLiteral("SELECT ARRAY[1, 2] AS a, 'ok'::@.mood AS m, NULL::text AS n, '' AS e, 1.5::numeric(4,1) AS d")));
    ASSERT_EQ(typed.size(), 1);
    const auto &columns = typed[0].columns;
    ASSERT_EQ(columns.size(), 5);
    // Arrays are shown as the element type with brackets, while the catalog's own name for this
    // type is _int4.
    EXPECT_EQ(columns[0].typeName, QStringLiteral("int4[]"));
    // The type map is read while connecting, and the enum was created after that, so its name is
    // unknown and the label falls back to the type's number.
    EXPECT_TRUE(columns[1].typeName.startsWith(QLatin1String("oid:"))) << columns[1].typeName.toStdString();
    // The precision and scale of numeric(4,1) are not part of the type name.
    EXPECT_EQ(columns[4].typeName, QStringLiteral("numeric"));
    EXPECT_EQ(columns[4].index, 4);
    EXPECT_EQ(columns[4].name, QStringLiteral("d"));
    EXPECT_EQ(typed[0].rows.value(0, 0), QStringLiteral("{1,2}"));
    // NULL is an empty optional, whereas the empty string in the next column is a value. The two
    // must stay distinguishable.
    EXPECT_EQ(typed[0].rows.value(0, 2), std::nullopt);
    EXPECT_EQ(typed[0].rows.value(0, 3), QString());
    // The server's tag for a SELECT also carries a number, but returned rows are not affected
    // rows.
    EXPECT_FALSE(typed[0].affectedRows);
}

TEST_F(PostgresSessionTest, ErrorPositionsCountUtf16UnitsAfterAnEmoji)
{
    REQUIRE_PG();
    // The emoji is one character for the server and two UTF-16 units here.
    const QString script = QStringLiteral("SELECT '\U0001F600' AS e; SELECT nosuchcolumn");
    const auto results = run(script);
    ASSERT_EQ(results.size(), 2);
    // An unknown column is found when its own statement is analysed, so the first statement has
    // already answered. A syntax error would have stopped the whole script.
    EXPECT_FALSE(results[0].error);
    EXPECT_EQ(results[0].rows.value(0, 0), QStringLiteral("\U0001F600"));
    ASSERT_TRUE(results[1].error);
    // Positions start at 1 and count from the beginning of the script, not of the statement. Here
    // nosuchcolumn is at offset 25, so 26 is expected, while the server, counting the emoji once,
    // says 25.
    EXPECT_EQ(results[1].error->position, script.indexOf(QLatin1String("nosuchcolumn")) + 1);
    EXPECT_EQ(results[1].error->sqlState, QStringLiteral("42703"));
    EXPECT_EQ(results[1].statement, QStringLiteral("SELECT nosuchcolumn"));
}

TEST_F(PostgresSessionTest, ASyntaxErrorLabelsTheStatementItIsIn)
{
    REQUIRE_PG();
    const QString script = QStringLiteral("SELECT 1; SELECT 2; SELEC 3");
    const auto results = run(script);
    // The server parses the whole text before it runs anything, so the two valid statements give
    // no results.
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results[0].error);
    // The only result belongs to the third statement, which has to be found from the error's
    // position, since no earlier results exist to count.
    EXPECT_EQ(results[0].statement, QStringLiteral("SELEC 3"));
    EXPECT_EQ(results[0].range, (TextRange{20, 27}));
    // Offset 20 in the range is position 21 in the error, because positions start at 1.
    EXPECT_EQ(results[0].error->position, 21);
}

TEST_F(PostgresSessionTest, ATerminatedBackendMakesTheNextCallALostConnection)
{
    REQUIRE_PG();
    auto other = openPostgresSession(*server);
    // A second session ends the first one's backend from outside. Both log in as the same user,
    // which PostgreSQL requires for this unless the role has further rights.
    other->rawRows(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(session->backendPID()));
    try {
        run(QStringLiteral("SELECT 1"));
        FAIL() << "a terminated backend must not answer";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.message.startsWith(QLatin1String("Connection lost: "))) << error.message.toStdString();
    }
    // The session has already noticed the loss in run(), and the catalog path must report it too
    // instead of using the dead connection.
    try {
        session->rawRows(QStringLiteral("SELECT 1"));
        FAIL() << "a terminated backend must not answer catalog queries either";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.message.startsWith(QLatin1String("Connection lost"))) << error.message.toStdString();
    }
}

TEST_F(PostgresSessionTest, AClosedSessionReportsALostConnectionAndIgnoresCancel)
{
    REQUIRE_PG();
    session->close();
    // With no connection left, cancel has to do nothing, and so does the second close.
    session->cancel();
    session->close();
    try {
        run(QStringLiteral("SELECT 1"));
        FAIL();
    } catch (const DatabaseError &error) {
        // run() appends libpq's message after the colon, and a closed session has none to add.
        // rawRows leaves out the colon, as the check further down shows.
        EXPECT_EQ(error.message, QStringLiteral("Connection lost: "));
    }
    try {
        session->rawRows(QStringLiteral("SELECT 1"));
        FAIL();
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, QStringLiteral("Connection lost"));
    }
}

TEST_F(PostgresSessionTest, CancelRacingCloseNeverTouchesAFreedHandle)
{
    REQUIRE_PG();
    std::atomic<bool> stop{false};
    // Cancels are sent without a pause, so that some are likely to be under way at the moment
    // close() releases the connection.
    std::thread canceller([&] {
        while (!stop)
            session->cancel();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    session->close();
    // The canceller goes on for a while after the close, which covers cancels that start late as
    // well as those that overlap it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    canceller.join();
    // The race has no assertion of its own: use of a released handle would show as a crash or in a
    // memory checker.
    EXPECT_FALSE(session->isOpen());
}

namespace {

// A script and what became of each statement it ran, as the results must tell it.
struct ImplicitTransactionCase {
    const char *name;
    QStringList before; // run first, each on its own
    QString script;
    QList<Reversal> reversals; // one per result; the failed statement's is none
    QString lastTag;           // the command tag of the last result that has one
    QString rowsKept;          // in the table once the connection is outside any transaction
};

} // namespace

// PostgreSQL runs a script sent as one text in one implicit transaction: a failure undoes
// what answered before it, and only that, while a transaction of the user's or of the
// script's own stays open and undoes nothing yet.
TEST_F(PostgresSessionTest, StatementsAFailureUndidAreMarkedAndOnlyThose)
{
    REQUIRE_PG();
    const QString one = QStringLiteral("INSERT INTO touched VALUES (1)");
    const QString two = QStringLiteral("INSERT INTO touched VALUES (2)");
    const QString fails = QStringLiteral("SELECT 1/0");
    // In AfterTheScriptsOwnCommit, the COMMIT ends the implicit transaction, so the first row
    // stays and a new one starts with the second INSERT. The failure then undoes just that INSERT:
    // its result is marked laterFailure and one row is kept.
    const QList<ImplicitTransactionCase> cases{
        {"ImplicitTransaction", {}, one + u';' + two + u';' + fails,
         {Reversal::laterFailure, Reversal::laterFailure, Reversal::none}, QStringLiteral("INSERT 0 1"),
         QStringLiteral("0")},
        {"AfterTheScriptsOwnCommit", {}, one + QStringLiteral("; COMMIT; ") + two + u';' + fails,
         {Reversal::none, Reversal::none, Reversal::laterFailure, Reversal::none}, QStringLiteral("INSERT 0 1"),
         QStringLiteral("1")},
        // A read changed nothing for the failure to undo.
        {"AReadBeforeTheFailure", {}, QStringLiteral("SELECT 1; SHOW search_path; ") + one + u';' + fails,
         {Reversal::none, Reversal::none, Reversal::laterFailure, Reversal::none}, QStringLiteral("INSERT 0 1"),
         QStringLiteral("0")},
        {"NothingFailed", {}, one + u';' + two, {Reversal::none, Reversal::none}, QStringLiteral("INSERT 0 1"),
         QStringLiteral("2")},
        {"InTheUsersTransaction", {QStringLiteral("BEGIN")}, one + u';' + fails, {Reversal::none, Reversal::none},
         QStringLiteral("INSERT 0 1"), QStringLiteral("0")},
        {"InATransactionTheScriptBegan", {}, QStringLiteral("BEGIN; ") + one + u';' + fails,
         {Reversal::none, Reversal::none, Reversal::none}, QStringLiteral("INSERT 0 1"), QStringLiteral("0")},
        // The server answers the COMMIT of an aborted transaction as a ROLLBACK, without an error.
        {"ACommitOfAnAbortedTransaction", {QStringLiteral("BEGIN"), one, fails}, QStringLiteral("COMMIT"),
         {Reversal::none}, QStringLiteral("ROLLBACK"), QStringLiteral("0")},
    };
    // A temporary table is visible to the session that created it, so setup, scripts and counts
    // all have to use this session.
    run(QStringLiteral("CREATE TEMP TABLE touched (n int)"));
    for (const ImplicitTransactionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A step may fail on purpose, as in ACommitOfAnAbortedTransaction. Its error stays in the
        // results, which are ignored here.
        for (const QString &step : c.before)
            run(step);
        const QList<QueryResult> results = run(c.script);
        // The loop below indexes both lists, so a difference in length has to stop the test here.
        ASSERT_EQ(results.size(), c.reversals.size());
        QString lastTag;
        for (qsizetype i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].reversal, c.reversals[i]) << i;
            // A failed statement has no tag, so the tag of the last one that answered is kept.
            if (!results[i].commandTag.isEmpty())
                lastTag = results[i].commandTag;
        }
        EXPECT_EQ(lastTag, c.lastTag);
        // Cases with an explicit BEGIN end in a failed transaction, which refuses the SELECT below
        // until it is rolled back.
        if (session->transaction() != PostgresSession::Transaction::idle)
            run(QStringLiteral("ROLLBACK"));
        // In the two cases with an explicit BEGIN and a failing script, this is 0 because of the
        // ROLLBACK just above, although no result was marked as undone.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM touched")), c.rowsKept);
        // Each case counts rows from an empty table.
        run(QStringLiteral("TRUNCATE touched"));
    }
}

namespace {

// A script whose COMMIT fails, and what became of each statement: kept or not.
struct FailedCommitCase {
    const char *name;
    QStringList before; // run first, each on its own
    QString script;
    QList<bool> kept; // per result: answered without an error, and its effect stays
};

} // namespace

// A failed COMMIT ends the transaction in a rollback: every statement of the script in
// it was undone, whoever began the transaction and whatever savepoints divide it.
TEST_F(PostgresSessionTest, StatementsAFailedCommitUndidAreMarkedWhoeverBeganTheTransaction)
{
    REQUIRE_PG();
    const auto insert = [](int n) { return QStringLiteral("INSERT INTO deferred_keys VALUES (%1)").arg(n); };
    // These are four statements, and each case that uses them adds three more, hence seven flags.
    const QString savepointThen = QStringLiteral("BEGIN; ") + insert(1) + QStringLiteral("; SAVEPOINT s; ") + insert(2);
    // Each case inserts one number twice, which makes the COMMIT fail: 1 in the savepoint cases, 4
    // within one script, and 3 once before the script and once in it. BEGIN and the savepoint
    // commands count as kept, since they have no effect on data to lose, while the INSERTs and the
    // COMMIT do not.
    const QList<FailedCommitCase> cases{
        {"RolledBackToASavepoint", {},
         savepointThen + QStringLiteral("; ROLLBACK TO SAVEPOINT s; ") + insert(1) + QStringLiteral("; COMMIT"),
         {true, false, true, false, true, false, false}},
        {"ReleasedASavepoint", {},
         savepointThen + QStringLiteral("; RELEASE SAVEPOINT s; ") + insert(1) + QStringLiteral("; COMMIT"),
         {true, false, true, false, true, false, false}},
        {"BegunInAnEarlierRun", {QStringLiteral("BEGIN")}, insert(4) + u';' + insert(4) + QStringLiteral("; COMMIT"),
         {false, false, false}},
        {"ASavepointSetInAnEarlierRun", {QStringLiteral("BEGIN"), QStringLiteral("SAVEPOINT s"), insert(3)},
         QStringLiteral("RELEASE SAVEPOINT s; ") + insert(3) + QStringLiteral("; COMMIT"), {true, false, false}},
    };
    // The deferred constraint checks for duplicates at COMMIT. An immediate one would fail at the
    // second INSERT, and the COMMIT would then turn into a ROLLBACK without an error.
    run(QStringLiteral("CREATE TEMP TABLE deferred_keys (n int UNIQUE DEFERRABLE INITIALLY DEFERRED)"));
    for (const FailedCommitCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &step : c.before)
            run(step);
        const QList<QueryResult> results = run(c.script);
        ASSERT_EQ(results.size(), c.kept.size());
        for (qsizetype i = 0; i < results.size(); ++i)
            EXPECT_EQ(results[i].isKept(), c.kept[i]) << i << ": " << results[i].statement.toStdString();
        // The COMMIT is last in each script and carries the error itself. The INSERTs have none
        // and are not kept because they were undone.
        ASSERT_TRUE(results.last().error);
        // A failed COMMIT has already ended the transaction, so no ROLLBACK is needed before the
        // next case.
        EXPECT_EQ(session->transaction(), PostgresSession::Transaction::idle);
        // The table is empty again after each case, so nothing has to be truncated.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM deferred_keys")), QStringLiteral("0"));
    }
}
