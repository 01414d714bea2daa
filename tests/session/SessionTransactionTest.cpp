/*
 * Checks how a session recognises the statements that open or end a transaction, and how it keeps
 * its in-transaction flag in step with what SQLite really does. The first test calls the keyword
 * reader directly with single statements. The others build a SqliteSession, send scripts through
 * it to a small SQLite file, and compare what the test connection received with the flag, the log,
 * the history and the row count. Auto-commit is switched off after the session has connected and
 * before the first run, because the implicit BEGIN goes out ahead of a run.
 */
#include "session/SessionTestSupport.h"
#include "session/TestConnection.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

using Keyword = Session::TransactionKeyword;

// A connected session on a database whose table t starts with one row, so a count of "1" in the
// tests means that no insert survived. Each instance builds its own file and connection, which
// keeps the recorded scripts of one case out of the next.
struct SqliteSession {
    SqliteSession()
    {
        session = harness.add(sqliteConfig(
            makeSqliteFile(harness.folder, QStringLiteral("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1);"))));
        // The opener has to be in place before connecting, because the connection it makes is the
        // one that scripts() later finds in opened.
        session->setOpener(testOpener({}, opened));
        connectOrFail(session);
        tab = queryTab(session);
    }
    QList<QueryResult> run(const QString &sql, bool record = true)
    {
        // Waits for the whole script to finish, so a test can look at the flag and the log on the
        // next line. The record argument matters beyond the history: with auto-commit off, a run
        // that is not recorded gets no implicit BEGIN.
        return runTask(session->run(sql, std::nullopt, tab.get(), record));
    }
    // Counts in an unrecorded run, so that looking at the table neither opens a transaction nor
    // adds to the history sizes the tests compare. A NULL or absent cell comes back as an empty
    // string.
    QString count() { return run(QStringLiteral("SELECT count(*) FROM t"), false)[0].rows.value(0, 0).value_or(QString()); }
    // Reads from the newest connection, so at least one must have been opened; the constructor
    // sees to that.
    const QStringList &scripts() const { return opened->last()->scripts; }

    // Members are destroyed in reverse order, so the tab goes first and the harness, which handed
    // out the session pointer, goes after it. Keep the harness declared above both.
    AppHarness harness;
    OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
    Session *session = nullptr;
    std::unique_ptr<TabModel> tab;
};

} // namespace

TEST(TransactionKeyword, ReadsTheStatementsThatOpenOrEndATransaction)
{
    struct Case {
        const char *statement;
        // No value means that the statement neither opens nor ends a transaction, so the session's
        // flag should stay as it is.
        std::optional<Keyword> keyword;
    };
    const Case cases[] = {
        {"BEGIN", Keyword::begin},
        {"begin transaction", Keyword::begin},
        {"BEGIN IMMEDIATE", Keyword::begin},
        {"BEGIN WORK", Keyword::begin},
        {"START TRANSACTION READ ONLY", Keyword::begin},
        {"/* note */ -- more\n  begin", Keyword::begin},
        {"COMMIT", Keyword::commit},
        {"commit work", Keyword::commit},
        {"END", Keyword::commit},
        {"END TRANSACTION", Keyword::commit},
        {"ROLLBACK", Keyword::rollback},
        {"ROLLBACK WORK", Keyword::rollback},
        {"ABORT", Keyword::rollback},
        {"COMMIT AND NO CHAIN", Keyword::commit},
        // Chained: the next transaction opens as this one ends.
        {"COMMIT AND CHAIN", Keyword::begin},
        {"ROLLBACK WORK AND CHAIN", Keyword::begin},
        // Savepoints end nothing.
        {"ROLLBACK TO SAVEPOINT before_update", std::nullopt},
        {"rollback to before_update", std::nullopt},
        {"ROLLBACK TRANSACTION TO SAVEPOINT s", std::nullopt},
        {"ROLLBACK WORK TO s", std::nullopt},
        {"RELEASE SAVEPOINT s", std::nullopt},
        {"release s", std::nullopt},
        {"SAVEPOINT s", std::nullopt},
        // Keywords elsewhere in other statements.
        {"SELECT CASE WHEN a THEN 1 ELSE 2 END FROM t", std::nullopt},
        {"DO $$ BEGIN PERFORM 1; END $$", std::nullopt},
        {"UPDATE t SET a = 1", std::nullopt},
        {"", std::nullopt},
        {"-- only a comment", std::nullopt},
    };
    for (const Case &c : cases) {
        // Names the statement in a failure message, since all cases share one expectation.
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(Session::transactionKeyword(QString::fromUtf8(c.statement)), c.keyword);
    }
    // MySQL reads "#" as a comment.
    EXPECT_EQ(Session::transactionKeyword(QStringLiteral("# note\nSTART TRANSACTION"), SQLText::Flavour::mySQL),
              Keyword::begin);
}

TEST(SessionTransactions, WithAutoCommitOffARecordedRunBeginsATransactionOnce)
{
    SqliteSession fixture;
    fixture.session->setAutoCommit(false);

    fixture.run(QStringLiteral("SELECT 1"));
    // The BEGIN travels as a script of its own ahead of the user's text, which itself is sent
    // unchanged.
    EXPECT_EQ(fixture.scripts(), (QStringList{QStringLiteral("BEGIN"), QStringLiteral("SELECT 1")}));
    EXPECT_TRUE(fixture.session->inTransaction());
    EXPECT_TRUE(logTexts(*fixture.session).contains(QStringLiteral("Transaction started (auto-commit is off)")));

    fixture.run(QStringLiteral("SELECT 2"));
    // The three are BEGIN, SELECT 1 and SELECT 2: the flag set by the first run keeps the second
    // from opening another transaction.
    EXPECT_EQ(fixture.scripts().size(), 3) << "no second BEGIN";
    const QList<HistoryEntry> history = fixture.harness.history(*fixture.session);
    ASSERT_EQ(history.size(), 2) << "the implicit BEGIN is not history";
}

TEST(SessionTransactions, NoImplicitBeginForScriptsThatManageTheirOwnOrRunsNotRecorded)
{
    // One transaction keyword anywhere in the script is enough to hold back the implicit BEGIN.
    // The last script shows it: it starts with an UPDATE and its keyword comes at the end.
    const char *scripts[] = {
        "BEGIN; UPDATE t SET a = 2",
        "-- first\nSTART TRANSACTION",
        "UPDATE t SET a = 3; COMMIT",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        // A new session for each script, because the first two leave a transaction open and that
        // alone would suppress a BEGIN in the next case.
        SqliteSession fixture;
        fixture.session->setAutoCommit(false);
        fixture.run(QString::fromUtf8(script));
        EXPECT_EQ(fixture.scripts(), QStringList{QString::fromUtf8(script)});
    }

    SqliteSession fixture;
    fixture.session->setAutoCommit(false);
    // The same SELECT brings a BEGIN with it when it is recorded, so the record argument alone
    // makes the difference here.
    fixture.run(QStringLiteral("SELECT 1"), false);
    EXPECT_EQ(fixture.scripts(), QStringList{QStringLiteral("SELECT 1")});
    EXPECT_FALSE(fixture.session->inTransaction());
}

TEST(SessionTransactions, StatementsThatBeginAndEndKeepTheFlagInStep)
{
    // Auto-commit is left as the session starts with it, so the flag moves through the statements
    // of the scripts alone.
    SqliteSession fixture;
    fixture.run(QStringLiteral("BEGIN"));
    EXPECT_TRUE(fixture.session->inTransaction());
    fixture.run(QStringLiteral("INSERT INTO t VALUES (2)"));
    fixture.run(QStringLiteral("END"));
    EXPECT_FALSE(fixture.session->inTransaction());

    fixture.run(QStringLiteral("BEGIN; INSERT INTO t VALUES (3); COMMIT"));
    EXPECT_FALSE(fixture.session->inTransaction()) << "the last keyword wins";

    fixture.run(QStringLiteral("COMMIT")); // no transaction: fails
    EXPECT_FALSE(fixture.session->inTransaction());
    fixture.run(QStringLiteral("BEGIN"));
    // The text starts with a commit keyword, yet SQLite rejects it as a syntax error. The flag has
    // to follow the outcome of the statement and not just its first word, or it would read false
    // while the transaction is still open.
    fixture.run(QStringLiteral("COMMIT garbage"));
    EXPECT_TRUE(fixture.session->inTransaction()) << "a failed statement changes nothing";
}

TEST(SessionTransactions, RollingBackToASavepointKeepsTheTransactionOpen)
{
    SqliteSession fixture;
    fixture.session->setAutoCommit(false);
    fixture.run(QStringLiteral("INSERT INTO t VALUES (2)"));
    // Undoes the insert of 3 and leaves the insert of 2 waiting in the transaction, which the
    // implicit BEGIN of the run before opened.
    fixture.run(QStringLiteral("SAVEPOINT s; INSERT INTO t VALUES (3); ROLLBACK TO SAVEPOINT s"));
    EXPECT_TRUE(fixture.session->inTransaction());
    fixture.run(QStringLiteral("RELEASE SAVEPOINT s"));
    EXPECT_TRUE(fixture.session->inTransaction());

    // Takes back the insert of 2 as well, so the count returns to the one row the fixture started
    // with.
    runTask(fixture.session->endTransaction(Keyword::rollback));
    EXPECT_FALSE(fixture.session->inTransaction());
    EXPECT_EQ(fixture.count(), QStringLiteral("1")) << "the whole transaction was still open to roll back";
}

TEST(SessionTransactions, CommitAndRollbackEndTheTransaction)
{
    SqliteSession fixture;
    fixture.session->setAutoCommit(false);
    fixture.run(QStringLiteral("INSERT INTO t VALUES (2)"));
    runTask(fixture.session->endTransaction(Keyword::rollback));
    EXPECT_FALSE(fixture.session->inTransaction());
    EXPECT_EQ(fixture.session->messages().last().text, QStringLiteral("Rolled back"));
    EXPECT_EQ(fixture.count(), QStringLiteral("1"));

    // Auto-commit is still off, so this insert opens a second transaction after the first was
    // rolled back.
    fixture.run(QStringLiteral("INSERT INTO t VALUES (2)"));
    runTask(fixture.session->endTransaction(Keyword::commit));
    EXPECT_FALSE(fixture.session->inTransaction());
    EXPECT_EQ(fixture.session->messages().last().text, QStringLiteral("Committed"));
    EXPECT_EQ(fixture.count(), QStringLiteral("2"));
    // The filter keeps scripts that contain the word, so one hit means that ending the transaction
    // sent a single COMMIT.
    EXPECT_EQ(fixture.scripts().filter(QStringLiteral("COMMIT")).size(), 1) << "sent directly, once";
    // The two entries are the two inserts; the counts ran unrecorded.
    EXPECT_EQ(fixture.harness.history(*fixture.session).size(), 2) << "ending is not history";
}

TEST(SessionTransactions, AFailedEndIsLoggedAndStillClearsTheFlag)
{
    SqliteSession fixture;
    fixture.session->setAutoCommit(false);
    fixture.run(QStringLiteral("SELECT 1"));
    // An unrecorded run does not update the flag. SQLite has ended its transaction here while the
    // session still believes in one, so the ROLLBACK below has nothing to end and fails.
    fixture.run(QStringLiteral("COMMIT"), false); // behind the session's back
    ASSERT_TRUE(fixture.session->inTransaction());

    runTask(fixture.session->endTransaction(Keyword::rollback));
    EXPECT_FALSE(fixture.session->inTransaction());
    EXPECT_TRUE(fixture.session->messages().last().isError);
    EXPECT_NE(fixture.session->messages().last().text, QStringLiteral("Rolled back"));
}

TEST(SessionTransactions, EndingDoesNothingWhileRowsChangeAndClearsWithoutAConnection)
{
    SqliteSession fixture;
    fixture.run(QStringLiteral("BEGIN"));
    fixture.session->setChangingRows(true);
    // Taken after the BEGIN has logged its own lines, so a line added by the refused commit would
    // show as a difference.
    const qsizetype lines = fixture.session->messages().size();
    runTask(fixture.session->endTransaction(Keyword::commit));
    EXPECT_TRUE(fixture.session->inTransaction());
    EXPECT_EQ(fixture.session->messages().size(), lines);

    fixture.session->setChangingRows(false);
    fixture.session->disconnect();
    // Set by hand to reach the case of a flag that is on with no connection to send a COMMIT to.
    // The flag is then just cleared, and the last log line stays the one from disconnecting.
    fixture.session->setInTransaction(true);
    runTask(fixture.session->endTransaction(Keyword::commit));
    EXPECT_FALSE(fixture.session->inTransaction());
    EXPECT_EQ(fixture.session->messages().last().text, QStringLiteral("Disconnected"));
}

TEST(SessionTransactions, TurningAutoCommitBackOnLeavesTheTransactionOpen)
{
    SqliteSession fixture;
    fixture.session->setAutoCommit(false);
    fixture.run(QStringLiteral("SELECT 1"));
    fixture.session->setAutoCommit(true);
    EXPECT_TRUE(fixture.session->inTransaction());
}

// SQLite commits each statement outside a transaction on its own; inside one, a
// failure that makes SQLite roll the whole transaction back (an ON CONFLICT ROLLBACK
// clause) takes the statements before it along, and the results and the history say so.
TEST(SessionTransactions, StatementsAFailureRolledBackAreMarkedOnSQLite)
{
    SqliteSession fixture;
    // A second row with the same value breaks the UNIQUE rule, and the conflict clause then makes
    // SQLite roll back the whole transaction and not just the failing statement.
    fixture.run(QStringLiteral("CREATE TABLE u (a INTEGER UNIQUE ON CONFLICT ROLLBACK)"));
    const QList<QueryResult> results = fixture.run(QStringLiteral(
        "INSERT INTO t VALUES (2); BEGIN; INSERT INTO t VALUES (3); INSERT INTO u VALUES (1); INSERT INTO u VALUES (1)"));
    // One result per statement: 0 is the insert of 2, 1 the BEGIN, 2 the insert of 3, 3 the first
    // insert into u and 4 the duplicate that fails.
    ASSERT_EQ(results.size(), 5);
    ASSERT_TRUE(results[4].error);
    EXPECT_TRUE(results[0].isKept()) << "committed on its own before the BEGIN";
    EXPECT_FALSE(results[2].isKept());
    EXPECT_FALSE(results[3].isKept());
    EXPECT_TRUE(results[2].summary().contains(QStringLiteral("then rolled back"))) << results[2].summary().toStdString();
    const QList<HistoryEntry> history = fixture.harness.history(*fixture.session);
    ASSERT_GE(history.size(), 5);
    // Counted from the end, the failing insert is the last entry and the first insert into u the
    // one before it, so this is the insert of 3. It succeeded when it ran and is marked as not ok
    // afterwards.
    EXPECT_FALSE(history[history.size() - 3].ok);
    EXPECT_FALSE(fixture.session->inTransaction()) << "SQLite ended the transaction";
    // The fixture's row and the 2 committed before the BEGIN; the 3 went with the transaction.
    EXPECT_EQ(fixture.count(), QStringLiteral("2"));
}
