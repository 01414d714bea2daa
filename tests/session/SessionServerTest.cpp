/*
 * Drives an application session against live PostgreSQL and MariaDB servers and checks what the
 * user is told against what the server did. The two fixtures share a base that creates a table
 * through an observer connection, adds a session to the application harness and opens a query tab.
 * The tests then connect the session themselves, run SQL through the tab, and compare results,
 * messages, history and transaction flag with the rows the observer sees. Teardown disconnects the
 * session before dropping the table. One test stands outside the fixtures, because it runs a
 * second time in a child process that has no keyring.
 */
#include "model/UuidText.h"
#include "session/SessionTestSupport.h"
#include "support/EventLoopWatchdog.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "support/TestServices.h"
#include "support/WithoutKeyring.h"

#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

using namespace marlox;
using namespace marlox::test;

namespace {

using Keyword = Session::TransactionKeyword;

// One engine's session of the application model, a table of the test's own, and a
// second, independent connection to look at the server from outside the session.
class ServerSession : public ::testing::Test {
protected:
    // Called from SetUp, which has already checked that the server is there. A failed assertion
    // returns from here with the later members unset; GoogleTest then skips the test body but
    // still calls TearDown.
    void start(const ConnectionConfig &config, const QString &password, std::unique_ptr<SqlEngine> observer)
    {
        outside = std::move(observer);
        ASSERT_TRUE(outside);
        // The name is stored before the table is created, so TearDown knows what to drop however
        // far the setup got. A fresh name per test also keeps tests in the same database apart.
        table = uniqueName(QStringLiteral("t_"));
        ASSERT_EQ(outside->run(QStringLiteral("CREATE TABLE %1 (a INTEGER)").arg(table)).error, QString());
        session = harness.add(config, password);
        tab = queryTab(session);
    }

    // Runs after an incomplete setup too, so both members are checked for null and the table name
    // for being empty.
    void TearDown() override
    {
        // Disconnecting first ends a transaction a test left open; its lock on the table would
        // otherwise make the DROP below wait.
        if (session)
            session->disconnect();
        if (outside && !table.isEmpty())
            outside->run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    }

    // Waits for the whole script and returns one result per statement that was answered, in order.
    // A failing statement is reported in its result's error, while a lost connection is thrown as
    // DatabaseError, so callers that expect a loss must catch it.
    QList<QueryResult> run(const QString &sql, TabModel *inTab = nullptr)
    {
        return runTask(session->run(sql, std::nullopt, inTab ? inTab : tab.get(), true));
    }
    // The rows of the test's table as another connection sees them.
    qsizetype rowsSeenOutside() { return outside->run(QStringLiteral("SELECT a FROM %1").arg(table)).rows.size(); }
    // Waits until the server lists a statement as running: a cancel that reaches the server
    // before the statement does has nothing to stop, however long the client has waited.
    bool serverRuns(const QString &activityQuery)
    {
        // The query must return a single count, compared as text with "1". A count of 0, a count
        // of 2 or a failed query without rows all keep the wait going until it times out and
        // yields false. A query that could match its own text has to exclude itself.
        return waitUntil([&] {
            const QList<TextRow> rows = outside->run(activityQuery).rows;
            return !rows.isEmpty() && rows.first().value(0) == QStringLiteral("1");
        });
    }

    // Declared first and so destroyed last, after the tab that was made from one of its sessions.
    AppHarness harness;
    std::unique_ptr<SqlEngine> outside;
    QString table;
    // Not deleted by the fixture; null until start() has created the table and added the session.
    Session *session = nullptr;
    std::unique_ptr<TabModel> tab;
};

class PostgresSessionTest : public ServerSession {
protected:
    void SetUp() override
    {
        // The service checks have to stay ahead of start(), whose arguments dereference the
        // optional. The Secret Service is needed as well, because the session takes its password
        // from the keyring when it connects.
        server = postgresServer();
        MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
        MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
        start(postgresConfig(*server), server->password, openPostgresEngine());
    }
    // Kept for the whole test, since a test may need the real password again after saving a wrong
    // one.
    std::optional<PostgresServer> server;
};

class MariaDBSessionTest : public ServerSession {
protected:
    void SetUp() override
    {
        // As for PostgreSQL, the server must be checked before it is dereferenced. The
        // configuration also names the initial database, which the database switching test later
        // returns to.
        server = mysqlServer();
        MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
        MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
        start(mariaDBConfig(*server, server->database), server->password, openMariaDBEngine());
    }
    std::optional<MySQLServer> server;
};

} // namespace

TEST_F(PostgresSessionTest, ConnectsRunsDisconnectsAndConnectsAgainWithoutStallingTheWindow)
{
    // Created before the first connect, so that the measured stalls include both connects, the
    // statements and both disconnects.
    EventLoopWatchdog watchdog;
    connectOrFail(session);
    EXPECT_TRUE(logTexts(*session).first().startsWith(QStringLiteral("Connected to PostgreSQL 15")))
        << logTexts(*session).first().toStdString();

    EXPECT_EQ(run(QStringLiteral("INSERT INTO %1 VALUES (1), (2)").arg(table))[0].affectedRows, 2);
    // The error comes back in the result instead of being thrown. Messages show it with its
    // SQLSTATE, 22012, while the history keeps the bare text.
    const QList<QueryResult> failed = run(QStringLiteral("SELECT 1 / 0"));
    ASSERT_EQ(failed.size(), 1);
    ASSERT_TRUE(failed[0].error);
    EXPECT_EQ(session->messages().last().text, QStringLiteral("division by zero [22012]"));
    EXPECT_TRUE(session->messages().last().isError);
    const QList<HistoryEntry> history = harness.history(*session);
    // One entry for the INSERT and one for the failed SELECT: connecting adds none, and a failed
    // statement is recorded as well.
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].rowCount, 2);
    EXPECT_EQ(history[1].error, QStringLiteral("division by zero"));

    session->disconnect();
    connectOrFail(session);
    // The count runs on a new connection, so a result of 2 also shows that the INSERT had been
    // committed before the disconnect.
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM %1").arg(table))[0].rows.value(0, 0), QStringLiteral("2"));
    // A statement that blocked the GUI thread would stall it for the whole sleep.
    run(QStringLiteral("SELECT pg_sleep(1)"));
    session->disconnect();
    EXPECT_LT(watchdog.longestStallMs(), kMaxStallMs) << "the GUI thread stalled";
}

TEST_F(PostgresSessionTest, ATerminatedBackendTurnsTheSessionFailedAndReconnectingWorks)
{
    connectOrFail(session);
    // With automatic commit off, even the SELECT below opens a transaction. The loss therefore
    // hits an open one, which is what adds the warning about the interrupted transaction to the
    // message.
    session->setAutoCommit(false);
    const QString pid = run(QStringLiteral("SELECT pg_backend_pid()"))[0].rows.value(0, 0).value_or(QString());
    ASSERT_TRUE(session->inTransaction());
    // The observer ends the session's server process. The session has no statement running then,
    // so the test lets it find out through its next run.
    ASSERT_EQ(outside->run(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)).error, QString());

    // Keeps the exception beyond the catch block, so that its text can be compared with the
    // state's message further down.
    std::optional<DatabaseError> lost;
    try {
        run(QStringLiteral("SELECT 1"));
    } catch (const DatabaseError &error) {
        lost = error;
    }
    ASSERT_TRUE(lost) << "the run did not fail";
    ASSERT_TRUE(session->state().is(SessionState::failed));
    const QString told = session->state().message();
    EXPECT_TRUE(told.startsWith(QStringLiteral("Connection lost"))) << told.toStdString();
    EXPECT_TRUE(told.endsWith(QStringLiteral(". Reconnect to continue. The previous transaction was interrupted; "
                                             "check its outcome before retrying writes.")))
        << told.toStdString();
    // After a loss the session holds no connection object and no longer claims a transaction, so
    // nothing can go on using the dead connection.
    EXPECT_FALSE(session->connection());
    EXPECT_FALSE(session->inTransaction());
    // The run's error, History and Messages name the loss as the session's state does.
    EXPECT_EQ(lost->message, told);
    EXPECT_EQ(harness.history(*session).last().error, told);
    EXPECT_TRUE(test::logTexts(*session).contains(told));

    connectOrFail(session);
    // A different process id shows that the statement was answered by a new server process.
    EXPECT_NE(run(QStringLiteral("SELECT pg_backend_pid()"))[0].rows.value(0, 0), pid);
}

TEST_F(PostgresSessionTest, ManualCommitIsSeenFromOutsideOnlyAfterCommitAndASavepointRollbackKeepsIt)
{
    connectOrFail(session);
    session->setAutoCommit(false);

    run(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table));
    // The second insert is undone within the transaction, which itself stays open. Of the values 1
    // and 2 only 1 is left to commit, hence one row after the commit below.
    run(QStringLiteral("SAVEPOINT s; INSERT INTO %1 VALUES (2); ROLLBACK TO SAVEPOINT s").arg(table));
    EXPECT_TRUE(session->inTransaction());
    // Other connections do not see uncommitted rows, so the observer still counts 0 although the
    // session has inserted one.
    EXPECT_EQ(rowsSeenOutside(), 0);

    runTask(session->endTransaction(Keyword::commit));
    EXPECT_FALSE(session->inTransaction());
    EXPECT_EQ(rowsSeenOutside(), 1) << "the first insert committed, the one behind the savepoint not";

    // Automatic commit is still off, so the DELETE opens a new transaction without a BEGIN.
    // Rolling it back restores the one committed row.
    run(QStringLiteral("DELETE FROM %1").arg(table));
    EXPECT_TRUE(session->inTransaction());
    runTask(session->endTransaction(Keyword::rollback));
    EXPECT_EQ(rowsSeenOutside(), 1);
    EXPECT_EQ(session->messages().last().text, QStringLiteral("Rolled back"));
}

// PostgreSQL answers the COMMIT of a transaction that a failed statement aborted with
// ROLLBACK and no error: typed in a tab or given from the toolbar, the user learns that
// nothing was committed, and the session knows the transaction is over.
TEST_F(PostgresSessionTest, ACommitOfAFailedTransactionIsToldAsTheRollbackItWas)
{
    connectOrFail(session);
    const QString rolledBack = QStringLiteral("The transaction was rolled back because a statement in it had failed.");
    // Both ways of committing must end alike, and each pass begins its own transaction, as
    // automatic commit was not turned off here.
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed in the tab" : "from the toolbar");
        run(QStringLiteral("BEGIN"));
        run(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table));
        ASSERT_TRUE(run(QStringLiteral("SELECT 1/0")).value(0).error);
        // PostgreSQL keeps a failed transaction open, refusing further work, until it is told to
        // end it. The flag must therefore still be set at this point.
        ASSERT_TRUE(session->inTransaction());
        // Only messages added after this point are searched. Without the mark, the second pass
        // would be satisfied by the message the first one logged.
        const qsizetype logged = session->messages().size();

        if (typed) {
            const QList<QueryResult> committed = run(QStringLiteral("COMMIT"));
            ASSERT_EQ(committed.size(), 1);
            // The server reports no error, so the reversal field is what tells this COMMIT from a
            // successful one. The history still records it as not ok, with the explanation as its
            // error.
            EXPECT_FALSE(committed[0].error);
            EXPECT_EQ(committed[0].reversal, Reversal::commitRolledBack);
            EXPECT_TRUE(committed[0].summary().startsWith(QStringLiteral("ROLLBACK"))) << committed[0].summary().toStdString();
            const HistoryEntry recorded = harness.history(*session).last();
            EXPECT_EQ(recorded.sql, QStringLiteral("COMMIT"));
            EXPECT_FALSE(recorded.ok);
            EXPECT_EQ(recorded.error, rolledBack);
        } else {
            runTask(session->endTransaction(Keyword::commit));
        }
        const QList<SessionMessage> messages = session->messages().mid(logged);
        const auto told = std::find_if(messages.cbegin(), messages.cend(), [&](const SessionMessage &message) {
            return message.text == rolledBack;
        });
        ASSERT_NE(told, messages.cend()) << logTexts(*session).join(u'\n').toStdString();
        EXPECT_TRUE(told->isError);
        EXPECT_FALSE(logTexts(*session).mid(logged).contains(QStringLiteral("Committed")));
        EXPECT_FALSE(session->inTransaction());
        EXPECT_EQ(rowsSeenOutside(), 0);
    }
}

// A script whose failure PostgreSQL answered by undoing the statements before it: the
// history keeps none of them as done.
TEST_F(PostgresSessionTest, HistoryRecordsTheStatementsAFailureUndidAsNotKept)
{
    connectOrFail(session);
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table);
    // There is no BEGIN: PostgreSQL treats a script sent as one query as a single implicit
    // transaction, so the division by zero takes the insert before it along.
    const QList<QueryResult> results = run(insert + QStringLiteral("; SELECT 1/0"));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].summary(), QStringLiteral("1 row affected, then rolled back: a later statement of the script failed"));
    const QList<HistoryEntry> history = harness.history(*session);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].sql, insert);
    EXPECT_FALSE(history[0].ok);
    // The result's summary still mentions the one affected row, but the history drops the count,
    // because a number there would read as work that was kept.
    EXPECT_EQ(history[0].rowCount, std::nullopt);
    EXPECT_EQ(history[0].error, QStringLiteral("Rolled back: a later statement of the script failed"));
    EXPECT_EQ(rowsSeenOutside(), 0);
}

// Typed in a tab, however the transaction began: the statements a failed COMMIT undid
// say so in their results and in the history, the session's flag follows the server,
// and work of earlier runs that went with the transaction is told in the log.
TEST_F(PostgresSessionTest, AFailedCommitUndoesTheRunsStatementsAndTheFlagFollowsTheServer)
{
    connectOrFail(session);
    const QString keys = table + QStringLiteral("_keys");
    // The unique constraint is deferred, so a duplicate key passes at its INSERT and is only
    // rejected at COMMIT. That is how the test gets a COMMIT that fails after statements that all
    // succeeded.
    ASSERT_EQ(outside->run(QStringLiteral("CREATE TABLE %1 (n int UNIQUE DEFERRABLE INITIALLY DEFERRED)").arg(keys)).error,
              QString());
    // The guard runs when the test body ends, before TearDown, and also when an assertion leaves
    // the test early.
    const auto dropKeys = qScopeGuard([&] { outside->run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(keys)); });
    const auto insert = [&](int n) { return QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(keys).arg(n); };
    const QString undone = QStringLiteral("1 row affected, then rolled back: a later statement of the script failed");
    const QString earlierWork = QStringLiteral("The transaction was rolled back, and with it the work earlier runs did in it.");
    const auto rowsKept = [&] { return outside->run(QStringLiteral("SELECT n FROM %1").arg(keys)).rows.size(); };

    {
        SCOPED_TRACE("begun by the script, a savepoint rolled back to");
        // The seven results are BEGIN, insert 1, SAVEPOINT, insert 2, ROLLBACK TO, insert 1 again
        // and COMMIT. The value 1 is in the table twice when COMMIT checks the constraint, so
        // indexes 1 and 5 are the inserts the failure undid. Index 3 was already undone by the
        // savepoint.
        const QList<QueryResult> results = run(QStringLiteral("BEGIN; ") + insert(1) + QStringLiteral("; SAVEPOINT s; ")
                                                + insert(2) + QStringLiteral("; ROLLBACK TO SAVEPOINT s; ") + insert(1)
                                                + QStringLiteral("; COMMIT"));
        ASSERT_EQ(results.size(), 7);
        EXPECT_EQ(results[1].summary(), undone);
        EXPECT_EQ(results[5].summary(), undone);
        EXPECT_TRUE(results[6].error);
        const QList<HistoryEntry> history = harness.history(*session);
        ASSERT_GE(history.size(), 7);
        // The run added the last seven entries, so size - 6 is its second statement, the first
        // INSERT, and size - 2 is its sixth, the repeated one.
        EXPECT_FALSE(history[history.size() - 6].ok) << "the first INSERT is recorded as kept";
        EXPECT_FALSE(history[history.size() - 2].ok);
        EXPECT_FALSE(session->inTransaction()) << "the server ended the transaction";
        // The transaction began in this very run, so no earlier work was lost. This searches the
        // whole log and so has to come before the next block, which does log that text.
        EXPECT_FALSE(logTexts(*session).contains(earlierWork));
        EXPECT_EQ(rowsKept(), 0);
    }
    {
        SCOPED_TRACE("begun in an earlier run");
        // The BEGIN has a run of its own, so the failing script below ends a transaction it did
        // not start. That alone is enough for the note about earlier runs.
        run(QStringLiteral("BEGIN"));
        ASSERT_TRUE(session->inTransaction());
        const QList<QueryResult> results = run(insert(4) + u';' + insert(4) + QStringLiteral("; COMMIT"));
        ASSERT_EQ(results.size(), 3);
        EXPECT_EQ(results[0].summary(), undone);
        EXPECT_EQ(results[1].summary(), undone);
        EXPECT_FALSE(session->inTransaction()) << "the server ended the transaction";
        EXPECT_TRUE(logTexts(*session).contains(earlierWork)) << logTexts(*session).join(u'\n').toStdString();
        EXPECT_EQ(rowsKept(), 0);
    }
    {
        SCOPED_TRACE("COMMIT AND CHAIN of an aborted transaction");
        run(QStringLiteral("BEGIN"));
        run(insert(1));
        ASSERT_TRUE(run(QStringLiteral("SELECT 1/0")).value(0).error);
        const qsizetype logged = session->messages().size();
        // AND CHAIN opens a new transaction as soon as the old one ends, here by a rollback. The
        // session must report the rollback and yet keep its flag set, so the flag cannot simply be
        // cleared after a COMMIT.
        const QList<QueryResult> chained = run(QStringLiteral("COMMIT AND CHAIN"));
        ASSERT_EQ(chained.size(), 1);
        EXPECT_TRUE(chained[0].summary().startsWith(QStringLiteral("ROLLBACK"))) << chained[0].summary().toStdString();
        EXPECT_FALSE(harness.history(*session).last().ok);
        EXPECT_TRUE(logTexts(*session).mid(logged).contains(
            QStringLiteral("The transaction was rolled back because a statement in it had failed.")));
        EXPECT_TRUE(session->inTransaction()) << "the chain opened the next transaction";
        // Ends the chained transaction, which would otherwise stay open on the new table while the
        // guard tries to drop it.
        runTask(session->endTransaction(Keyword::rollback));
        EXPECT_EQ(rowsKept(), 0);
    }
}

TEST_F(PostgresSessionTest, CancelStopsTheRequestingTabOnly)
{
    connectOrFail(session);
    auto tabA = queryTab(session);
    auto tabB = queryTab(session);

    // A executes and is stopped; B waits behind it and then runs.
    Started a(session->run(QStringLiteral("SELECT pg_sleep(30)"), std::nullopt, tabA.get(), true));
    // Both tabs share the session's one connection, so this run waits until the first has ended.
    Started b(session->run(QStringLiteral("SELECT 42"), std::nullopt, tabB.get(), true));
    // The text is compared for equality, so the observer's own longer query, which contains the
    // same words, is not counted.
    ASSERT_TRUE(serverRuns(QStringLiteral(
        "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query = 'SELECT pg_sleep(30)'")));
    session->cancel(tabA.get());
    // The limit of 20 seconds is shorter than the 30 second sleep. Both runs finishing in time
    // shows that the sleep was cut short and did not just end.
    ASSERT_TRUE(waitUntil([&] { return a.done() && b.done(); }, 20000));
    ASSERT_TRUE(a.result()[0].error);
    EXPECT_TRUE(a.result()[0].error->cancelled);
    EXPECT_FALSE(b.result()[0].error);
    EXPECT_EQ(b.result()[0].rows.value(0, 0), QStringLiteral("42"));
    EXPECT_TRUE(logTexts(*session).contains(QStringLiteral("Cancelled: SELECT pg_sleep(30)")));

    // B executes; A waits and is dropped; B's statement ends on its own.
    Started slow(session->run(QStringLiteral("SELECT pg_sleep(1), 7"), std::nullopt, tabB.get(), true));
    Started dropped(session->run(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table), std::nullopt, tabA.get(), true));
    // Gives the one second sleep time to start while the insert is queued behind it. The cancel
    // then meets a running statement of one tab and a waiting one of the other.
    pumpEvents(200);
    session->cancel(tabA.get());
    ASSERT_TRUE(waitUntil([&] { return slow.done() && dropped.done(); }, 20000));
    // The streamed text dereferences the error, which is fine because GoogleTest evaluates it only
    // when the expectation fails, that is, when there is an error.
    EXPECT_FALSE(slow.result()[0].error) << slow.result()[0].error->message.toStdString();
    EXPECT_EQ(slow.result()[0].rows.value(0, 1), QStringLiteral("7"));
    EXPECT_TRUE(dropped.result()[0].error->cancelled);
    EXPECT_EQ(rowsSeenOutside(), 0) << "the dropped insert never ran";
}

TEST_F(PostgresSessionTest, PasswordsNeverReachTheLogOrTheState)
{
    // A password that the server's refusal happens to spell out.
    const QString password = QStringLiteral("authentication");
    // Replaces the password saved during setup; the next connect reads the new one.
    runTask(harness.app->save(session->config(), password, std::nullopt));
    runTask(session->connect());
    ASSERT_TRUE(session->state().is(SessionState::failed));
    EXPECT_FALSE(session->state().message().contains(password)) << session->state().message().toStdString();
    // The rest of the refusal must survive, so that hiding the password does not cost the user the
    // reason for the failure.
    EXPECT_TRUE(session->state().message().contains(QStringLiteral("failed for user")));
    for (const QString &line : logTexts(*session))
        EXPECT_FALSE(line.contains(password)) << line.toStdString();

    // The second half repeats the check with the real password and a connection that succeeds. The
    // log still holds the lines of the failed attempt, so those are searched again too.
    runTask(harness.app->save(session->config(), server->password, std::nullopt));
    connectOrFail(session);
    run(QStringLiteral("SELECT current_user"));
    session->disconnect();
    for (const QString &line : logTexts(*session))
        EXPECT_FALSE(line.contains(server->password)) << line.toStdString();
}

namespace {

// The engine only says that no password was sent; the user needs to hear that none is
// saved and where to give one, then the engine's words where they tell more (MySQL's
// name the user). A wrong saved password is the engine's own refusal.
void expectMissingPasswordExplained(AppModel &app, Session &session, const std::optional<QString> &enginesWords)
{
    // Saving an empty password stands for having none saved.
    runTask(app.save(session.config(), QString(), std::nullopt));
    runTask(session.connect());
    ASSERT_TRUE(session.state().is(SessionState::failed));
    const QString message = session.state().message();
    const QString sentence = QStringLiteral("No password is saved for this connection. Choose Edit Connection… to enter it.");
    // Without engine words the message must be exactly the sentence. With them it is the sentence,
    // a blank line and then text that contains them.
    if (enginesWords) {
        EXPECT_TRUE(message.startsWith(sentence + QStringLiteral("\n\n"))) << message.toStdString();
        EXPECT_TRUE(message.contains(*enginesWords)) << message.toStdString();
    } else {
        EXPECT_EQ(message, sentence);
    }

    // Now a password is saved but refused, so the hint that none is saved would mislead and must
    // not appear.
    runTask(app.save(session.config(), QStringLiteral("wrong"), std::nullopt));
    runTask(session.connect());
    ASSERT_TRUE(session.state().is(SessionState::failed));
    EXPECT_FALSE(session.state().message().contains(QStringLiteral("No password is saved")))
        << session.state().message().toStdString();
}

} // namespace

TEST_F(PostgresSessionTest, WithoutASavedPasswordTheFailureSaysNoneIsSaved)
{
    expectMissingPasswordExplained(*harness.app, *session, std::nullopt);
}

TEST_F(MariaDBSessionTest, WithoutASavedPasswordTheFailureSaysNoneIsSaved)
{
    expectMissingPasswordExplained(*harness.app, *session, QStringLiteral("(using password: NO)"));
}

// A keyring that cannot be read says nothing about whether a password is saved: the
// failure says the keyring could not be read and why, then the engine's words.
TEST(SessionKeyring, AKeyringThatCannotBeReadIsNotNoPasswordSaved)
{
    // Read in both processes. The child branch dereferences it without a check of its own, because
    // the parent requires the server before it starts the child at the end of the test.
    const auto pg = postgresServer();
    if (inChildWithoutKeyring()) {
        AppHarness harness;
        // Added without a password, as there is no keyring to keep one in. The server therefore
        // answers that none was supplied, and the message must still put the keyring first.
        Session *session = harness.add(postgresConfig(*pg));
        runTask(session->connect());
        ASSERT_TRUE(session->state().is(SessionState::failed));
        const QString message = session->state().message();
        EXPECT_TRUE(message.startsWith(QStringLiteral("The keyring could not be read (Keychain error ")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("), so the connection was tried without its saved passwords.\n\n")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("fe_sendauth: no password supplied"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("No password is saved"))) << message.toStdString();
        EXPECT_EQ(logTexts(*session).last(), message);
        return;
    }
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
    // With the Secret Service there, the saved password is read and used.
    AppHarness harness;
    Session *session = harness.add(postgresConfig(*pg), pg->password);
    connectOrFail(session);
    // Comes last, after the same server has accepted a connection with the keyring there, so a
    // failure in the child can be put down to the missing keyring.
    rerunWithoutKeyring();
}

TEST_F(MariaDBSessionTest, ConnectsRunsAndDisconnectsWithoutStallingTheWindow)
{
    EventLoopWatchdog watchdog;
    connectOrFail(session);
    EXPECT_TRUE(logTexts(*session).first().startsWith(QStringLiteral("Connected to "))) << logTexts(*session).first().toStdString();
    run(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table));
    // The table does not exist, which MariaDB reports with SQLSTATE 42S02. The failed statement
    // counts in the history, making two entries with the INSERT.
    run(QStringLiteral("SELECT * FROM %1_missing").arg(table));
    EXPECT_TRUE(session->messages().last().text.endsWith(QStringLiteral(" [42S02]")))
        << session->messages().last().text.toStdString();
    EXPECT_EQ(harness.history(*session).size(), 2);
    run(QStringLiteral("SELECT SLEEP(1)"));
    session->disconnect();
    EXPECT_LT(watchdog.longestStallMs(), kMaxStallMs) << "the GUI thread stalled";
    // Counted after the disconnect, so the row must have been committed by its own statement.
    EXPECT_EQ(rowsSeenOutside(), 1);
}

TEST_F(MariaDBSessionTest, UseStatementsAndTheChooserSwitchTheDatabase)
{
    const QString other = uniqueName(QStringLiteral("marlox_s"));
    ASSERT_EQ(outside->run(QStringLiteral("CREATE DATABASE %1").arg(other)).error, QString());
    const auto dropOther = qScopeGuard([&] { outside->run(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(other)); });
    connectOrFail(session);

    // A USE behind a comment, in lower case, as the second statement of a script.
    run(QStringLiteral("SELECT 1; /* go */ use %1").arg(other));
    EXPECT_EQ(session->selectedDatabase(), other);
    // The chosen database is stored per session, under a key built from the session's id. It has
    // to follow a typed USE just as it follows the chooser.
    const QString key = QStringLiteral("database.") + uuidText(session->id());
    EXPECT_EQ(harness.store->setting(key), other);

    // A USE that fails, or a statement that merely mentions USE, changes nothing.
    run(QStringLiteral("USE %1_missing").arg(other));
    run(QStringLiteral("SELECT 'use %1'").arg(server->database));
    EXPECT_EQ(session->selectedDatabase(), other);

    // Back through the database chooser.
    session->setSchemas({SchemaInfo{server->database, {}}, SchemaInfo{other, {}}});
    session->setShowDatabasePicker(true);
    runTask(session->selectDatabase(server->database));
    EXPECT_EQ(session->selectedDatabase(), server->database);
    EXPECT_EQ(harness.store->setting(key), server->database);
    EXPECT_FALSE(session->showDatabasePicker());
    EXPECT_FALSE(session->switchingDatabase());
    // Asks the server itself, since the checks above would also pass if only the session's own
    // record had changed.
    EXPECT_EQ(run(QStringLiteral("SELECT DATABASE()"))[0].rows.value(0, 0), server->database);

    struct Refusal {
        std::function<void()> arrange;
        QString database;
        const char *message;
    };
    // The order matters. The first two cases need the connection, which the third gives up. The
    // third also sets the list again, so that its refusal is about the connection and not about an
    // unknown database.
    const Refusal refusals[] = {
        {[] {}, other + QStringLiteral("_gone"), "This database is no longer available. Refresh the database list."},
        {[&] { session->setInTransaction(true); }, other, "Finish the running query or transaction before changing databases."},
        {[&] {
             session->disconnect();
             session->setSchemas({SchemaInfo{other, {}}});
         },
         other, "Not connected"},
    };
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.message);
        refusal.arrange();
        try {
            runTask(session->selectDatabase(refusal.database));
            // Reached only when the switch went through; each case must end in the exception
            // instead.
            ADD_FAILURE() << "switched";
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error.message, QString::fromUtf8(refusal.message));
        }
        // The second case sets the flag by hand, with no transaction on the server. Left set, it
        // could decide the next case's refusal.
        session->setInTransaction(false);
    }
}

TEST_F(MariaDBSessionTest, CancelStopsTheRequestingTabOnly)
{
    connectOrFail(session);
    auto tabA = queryTab(session);
    auto tabB = queryTab(session);
    Started a(session->run(QStringLiteral("SELECT SLEEP(30)"), std::nullopt, tabA.get(), true));
    Started b(session->run(QStringLiteral("SELECT 42"), std::nullopt, tabB.get(), true));
    ASSERT_TRUE(serverRuns(
        QStringLiteral("SELECT count(*) FROM information_schema.processlist WHERE info = 'SELECT SLEEP(30)'")));
    session->cancel(tabA.get());
    // As with PostgreSQL, 20 seconds is less than the 30 second sleep, so only a cancel that
    // worked lets both runs finish in time.
    ASSERT_TRUE(waitUntil([&] { return a.done() && b.done(); }, 20000));
    EXPECT_FALSE(b.result()[0].error);
    EXPECT_EQ(b.result()[0].rows.value(0, 0), QStringLiteral("42"));

    Started slow(session->run(QStringLiteral("SELECT SLEEP(1), 7"), std::nullopt, tabB.get(), true));
    Started dropped(session->run(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table), std::nullopt, tabA.get(), true));
    pumpEvents(200);
    session->cancel(tabA.get());
    ASSERT_TRUE(waitUntil([&] { return slow.done() && dropped.done(); }, 20000));
    // SLEEP returns 0 when it runs its full time and 1 when it is interrupted, so a cancel that
    // hit the wrong statement would show here even without an error.
    EXPECT_EQ(slow.result()[0].rows.value(0, 0), QStringLiteral("0")) << "SLEEP ran to its end, not killed";
    EXPECT_EQ(slow.result()[0].rows.value(0, 1), QStringLiteral("7"));
    EXPECT_TRUE(dropped.result()[0].error->cancelled);
    EXPECT_EQ(rowsSeenOutside(), 0) << "the dropped insert never ran";
}

// MariaDB rolls back the whole transaction of a deadlock's victim, and its client keeps
// the transaction flag of the last answer that carried one (an error reply carries
// none): the session asks the server, so the transaction the server ended is not shown
// as still open, and the statements it undid say so.
TEST_F(MariaDBSessionTest, ADeadlockEndsTheTransactionAndTheSessionFollowsTheServer)
{
    connectOrFail(session);
    const QString keyed = table + QStringLiteral("_keyed");
    // InnoDB locks single rows, which lets the two sides each hold one row and wait for the
    // other's.
    ASSERT_EQ(outside->run(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, v INT) ENGINE=InnoDB").arg(keyed)).error,
              QString());
    const auto dropKeyed = qScopeGuard([&] {
        // A transaction the session may still hold would keep the table from going.
        session->disconnect();
        // If the test stopped halfway, the observer may still be inside its own transaction; this
        // discards that work before the drop.
        outside->run(QStringLiteral("ROLLBACK"));
        outside->run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(keyed));
    });
    ASSERT_EQ(outside->run(QStringLiteral("INSERT INTO %1 VALUES (1, 0), (2, 0)").arg(keyed)).error, QString());
    const auto update = [&](const char *value, int id) {
        // The first call fills %1 and %2 together and the second fills %3: update("9", 2) ends in
        // "SET v = 9 WHERE id = 2".
        return QStringLiteral("UPDATE %1 SET v = %2 WHERE id = %3").arg(keyed, QString::fromLatin1(value)).arg(id);
    };
    const QString earlierWork = QStringLiteral("The transaction was rolled back, and with it the work earlier runs did in it.");

    for (const bool begunEarlier : {true, false}) {
        SCOPED_TRACE(begunEarlier ? "begun in an earlier run" : "begun by the script");
        // The other side holds row 2 and has written more than the session will have, so
        // that the server picks the session's transaction as the victim.
        ASSERT_EQ(outside->run(QStringLiteral("BEGIN")).error, QString());
        ASSERT_EQ(outside->run(update("9", 2)).error, QString());
        // Twenty extra rows, ids 10 to 29, outweigh the session's single update. The rollback
        // further down removes them, so the next pass can insert the same ids.
        for (int id = 10; id < 30; ++id)
            ASSERT_EQ(outside->run(QStringLiteral("INSERT INTO %1 VALUES (%2, 9)").arg(keyed).arg(id)).error, QString());

        QString script = update("1", 1) + QStringLiteral("; ") + update("1", 2);
        if (begunEarlier) {
            run(QStringLiteral("BEGIN"));
            run(update("1", 1));
            ASSERT_TRUE(session->inTransaction());
            script = update("1", 2);
        } else {
            script = QStringLiteral("BEGIN; ") + script;
        }
        // The first pass logs the note about earlier work and the second must not, so each looks
        // only at the messages its own script adds.
        const qsizetype logged = session->messages().size();
        Started waiting(session->run(script, std::nullopt, tab.get(), true));
        // The session's statement waits for the other side's row.
        ASSERT_TRUE(serverRuns(QStringLiteral("SELECT count(*) FROM information_schema.processlist WHERE id <> "
                                              "CONNECTION_ID() AND info LIKE '%%%1%%'")
                                   .arg(update("1", 2))));
        // Closes the cycle: the session holds row 1 and waits for row 2, while the observer holds
        // row 2 and now asks for row 1. The call returns once the server has rolled back the
        // session's side.
        ASSERT_EQ(outside->run(update("9", 1)).error, QString()) << "the other side was chosen as the victim";
        ASSERT_TRUE(waitUntil([&] { return waiting.done(); }, 20000));
        // Undoes the observer's changes too, so that rows 1 and 2 are back at 0 for the check
        // below and for the next pass.
        ASSERT_EQ(outside->run(QStringLiteral("ROLLBACK")).error, QString());

        const QList<QueryResult> results = waiting.result();
        ASSERT_FALSE(results.isEmpty());
        ASSERT_TRUE(results.last().error);
        EXPECT_TRUE(results.last().error->message.contains(QStringLiteral("Deadlock"))) << results.last().error->message.toStdString();
        // Asks the server for the transaction state, so the flag checked next is compared with the
        // server's answer and not with another value kept on the client.
        EXPECT_EQ(runTask(session->connection()->transactionState()), TransactionState::none);
        EXPECT_FALSE(session->inTransaction()) << "shown open while the server had rolled it back";
        if (begunEarlier) {
            EXPECT_TRUE(logTexts(*session).mid(logged).contains(earlierWork)) << logTexts(*session).join(u'\n').toStdString();
        } else {
            // The results are BEGIN, the update of row 1 and the failed update of row 2. Index 1
            // succeeded at first and was then undone by the deadlock.
            ASSERT_EQ(results.size(), 3);
            EXPECT_FALSE(results[1].isKept()) << "the first UPDATE is shown as kept";
            EXPECT_FALSE(logTexts(*session).mid(logged).contains(earlierWork));
        }
        // A 1 here would be an update of the session that outlived the deadlock, a 9 one of the
        // observer's that outlived its rollback.
        EXPECT_EQ(outside->run(QStringLiteral("SELECT v FROM %1 WHERE id <= 2 ORDER BY id").arg(keyed)).rows,
                  (QList<TextRow>{{QStringLiteral("0")}, {QStringLiteral("0")}}));
    }
}
