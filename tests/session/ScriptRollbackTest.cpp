#include "session/EditFixture.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

constexpr Reversal kept = Reversal::none;
constexpr Reversal rolledBack = Reversal::rolledBack;
constexpr Reversal toSavepoint = Reversal::rolledBackToSavepoint;

// A script whose own ROLLBACK or ROLLBACK TO SAVEPOINT undoes some of what it (or an
// earlier run) did. "T" stands for the test's table, "I(n)" for inserting n into it.
struct RollbackCase {
    const char *name;
    QList<Engine> engines;
    QStringList before; // earlier runs, each recorded on its own
    QString script;
    QList<Reversal> reversals; // per result of the script
    QStringList rowsKept;      // the table afterwards, as another connection reads it
    QString logged;            // what the log must say of earlier runs' work; empty: nothing
};

const QList<Engine> allEngines{Engine::postgres, Engine::mariadb, Engine::sqlite};

QList<RollbackCase> rollbackCases()
{
    const QString earlierWork = QStringLiteral("The transaction was rolled back, and with it the work earlier runs did in it.");
    return {
        {"RolledBackToASavepoint", allEngines, {},
         QStringLiteral("BEGIN; I(1); SAVEPOINT s; I(2); ROLLBACK TO SAVEPOINT s; I(3); COMMIT"),
         {kept, kept, kept, toSavepoint, kept, kept, kept}, {QStringLiteral("1"), QStringLiteral("3")}, {}},
        {"RolledBackWhole", allEngines, {}, QStringLiteral("BEGIN; I(1); ROLLBACK"), {kept, rolledBack, kept}, {}, {}},
        {"NestedSavepoints", allEngines, {},
         QStringLiteral("BEGIN; I(1); SAVEPOINT a; I(2); SAVEPOINT b; I(3); ROLLBACK TO SAVEPOINT b; I(4); "
                        "ROLLBACK TO SAVEPOINT a; I(5); COMMIT"),
         {kept, kept, kept, toSavepoint, kept, toSavepoint, kept, toSavepoint, kept, kept, kept},
         {QStringLiteral("1"), QStringLiteral("5")}, {}},
        {"ReleasedThenRolledBack", allEngines, {},
         QStringLiteral("BEGIN; I(1); SAVEPOINT s; I(2); RELEASE SAVEPOINT s; I(3); ROLLBACK"),
         {kept, rolledBack, kept, rolledBack, kept, rolledBack, kept}, {}, {}},
        {"BegunInAnEarlierRun", allEngines, {QStringLiteral("BEGIN"), QStringLiteral("I(1)")},
         QStringLiteral("I(2); ROLLBACK"), {rolledBack, kept}, {}, earlierWork},
        {"ASavepointSetInAnEarlierRun", allEngines,
         {QStringLiteral("BEGIN"), QStringLiteral("I(1)"), QStringLiteral("SAVEPOINT s"), QStringLiteral("I(2)")},
         QStringLiteral("I(3); ROLLBACK TO SAVEPOINT s; COMMIT"), {toSavepoint, kept, kept}, {QStringLiteral("1")},
         QStringLiteral("Rolled back to savepoint s, and with it the work earlier runs did after it.")},
        {"RolledBackAndChained", {Engine::postgres, Engine::mariadb}, {},
         QStringLiteral("BEGIN; I(1); ROLLBACK AND CHAIN; I(2); COMMIT"), {kept, rolledBack, kept, kept, kept},
         {QStringLiteral("2")}, {}},
        // A SQLite savepoint outside a transaction begins one; rolling back to it keeps it open.
        {"ASavepointThatBeganTheTransaction", {Engine::sqlite}, {},
         QStringLiteral("SAVEPOINT s; I(1); ROLLBACK TO s; I(2); RELEASE s"), {kept, toSavepoint, kept, kept, kept},
         {QStringLiteral("2")}, {}},
        // PostgreSQL runs a script in one implicit transaction, which its ROLLBACK ends;
        // MariaDB commits each statement under auto-commit.
        {"NoTransactionBegun", {Engine::postgres}, {}, QStringLiteral("I(1); ROLLBACK"), {rolledBack, kept}, {}, {}},
        {"NoTransactionBegun", {Engine::mariadb}, {}, QStringLiteral("I(1); ROLLBACK"), {kept, kept},
         {QStringLiteral("1")}, {}},
        // A ROLLBACK undoes only changes: reads, MariaDB's variables and temporary
        // tables stay as they were; PostgreSQL undoes a SET too.
        {"ReadsAndWhatARollbackKeeps", {Engine::mariadb}, {},
         QStringLiteral("BEGIN; SET @v = 5; SELECT 1; SHOW TABLES; I(1); ROLLBACK"),
         {kept, kept, kept, kept, rolledBack, kept}, {}, {}},
        {"ReadsAndWhatARollbackKeeps", {Engine::postgres}, {},
         QStringLiteral("BEGIN; SELECT 1; SHOW search_path; SET search_path = public; I(1); ROLLBACK"),
         {kept, kept, kept, rolledBack, rolledBack, kept}, {}, {}},
        {"ReadsAndWhatARollbackKeeps", {Engine::sqlite}, {}, QStringLiteral("BEGIN; SELECT 1; I(1); ROLLBACK"),
         {kept, kept, rolledBack, kept}, {}, {}},
        {"ReadsOfTheImplicitTransaction", {Engine::postgres}, {}, QStringLiteral("SELECT 1; I(1); ROLLBACK"),
         {kept, rolledBack, kept}, {}, {}},
        // MariaDB creates and drops a temporary table inside the transaction, and keeps
        // it through the ROLLBACK; a temporary sequence commits as other DDL does.
        {"ATemporaryTableCommitsNothing", {Engine::mariadb}, {},
         QStringLiteral("BEGIN; I(1); CREATE TEMPORARY TABLE rollback_tmp (a INT); "
                        "CREATE OR REPLACE TEMPORARY TABLE rollback_tmp (a INT); DROP TEMPORARY TABLE rollback_tmp; "
                        "ROLLBACK"),
         {kept, rolledBack, kept, kept, kept, kept}, {}, {}},
        {"ATemporarySequenceCommits", {Engine::mariadb}, {},
         QStringLiteral("BEGIN; I(1); CREATE TEMPORARY SEQUENCE rollback_seq; ROLLBACK"), {kept, kept, kept, kept},
         {QStringLiteral("1")}, {}},
    };
}

QString spelled(const EditFixture &fixture, QString sql)
{
    static const QRegularExpression insert(QStringLiteral("I\\((\\d+)\\)"));
    const QString table = fixture.other->dialect().quoteIdentifier(fixture.name);
    sql.replace(insert, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" VALUES (\\1)"));
    return sql;
}

QList<QueryResult> runRecorded(EditFixture &fixture, const QString &sql)
{
    return runTask(fixture.session->run(spelled(fixture, sql), std::nullopt, nullptr, true));
}

} // namespace

// What a script's own ROLLBACK or ROLLBACK TO SAVEPOINT undid is marked as undone in its
// results and in the history, whoever began the transaction; what the engine kept is not.
TEST(ScriptRollback, StatementsTheScriptRolledBackAreMarkedUndone)
{
    for (const Engine engine : allEngines) {
        SCOPED_TRACE(engineName(engine));
        const auto fixture = EditFixture::open(engine, QStringLiteral("n INTEGER"), QString());
        MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_PG / MARLOX_TEST_MYSQL");
        for (const RollbackCase &c : rollbackCases()) {
            if (!c.engines.contains(engine))
                continue;
            SCOPED_TRACE(c.name);
            for (const QString &step : c.before)
                ASSERT_FALSE(runRecorded(*fixture, step).value(0).error) << step.toStdString();
            const qsizetype logged = fixture->session->messages().size();
            const qsizetype recorded = fixture->harness.history(*fixture->session).size();

            const QList<QueryResult> results = runRecorded(*fixture, c.script);
            ASSERT_EQ(results.size(), c.reversals.size());
            const QList<HistoryEntry> history = fixture->harness.history(*fixture->session).mid(recorded);
            ASSERT_EQ(history.size(), results.size());
            for (qsizetype i = 0; i < results.size(); ++i) {
                SCOPED_TRACE(results[i].statement.toStdString());
                EXPECT_FALSE(results[i].error) << results[i].error->message.toStdString();
                EXPECT_EQ(results[i].reversal, c.reversals[i]) << results[i].summary().toStdString();
                EXPECT_EQ(history[i].ok, c.reversals[i] == kept);
                EXPECT_EQ(history[i].error, results[i].reversalText());
            }
            EXPECT_FALSE(fixture->session->inTransaction());

            QStringList rows;
            for (const TextRow &row : fixture->dump())
                rows.append(row.value(0).value_or(QStringLiteral("NULL")));
            EXPECT_EQ(rows, c.rowsKept);
            const QStringList log = logTexts(*fixture->session).mid(logged);
            if (c.logged.isEmpty())
                EXPECT_FALSE(std::any_of(log.cbegin(), log.cend(), [](const QString &line) {
                    return line.contains(QStringLiteral("earlier runs"));
                })) << log.join(u'\n').toStdString();
            else
                EXPECT_TRUE(log.contains(c.logged)) << log.join(u'\n').toStdString();
            fixture->outside(QStringLiteral("DELETE FROM ") + fixture->other->dialect().quoteIdentifier(fixture->name));
        }
    }
}

// The panel says what undid a statement.
TEST(ScriptRollback, TheSummaryAndHistorySayWhatUndidTheStatement)
{
    const auto fixture = EditFixture::open(Engine::sqlite, QStringLiteral("n INTEGER"), QString());
    ASSERT_TRUE(fixture);
    const QList<QueryResult> results = runRecorded(
        *fixture, QStringLiteral("BEGIN; I(1); SAVEPOINT s; I(2); ROLLBACK TO SAVEPOINT s; I(3); ROLLBACK"));
    ASSERT_EQ(results.size(), 7);
    EXPECT_EQ(results[1].summary().section(QStringLiteral(" \u00B7 "), 0, 0),
              QStringLiteral("1 row affected, then rolled back: a later ROLLBACK ended the transaction"));
    EXPECT_EQ(results[3].reversalText(),
              QStringLiteral("Rolled back: a later ROLLBACK TO SAVEPOINT went back to a savepoint set before it"));
}

// A MariaDB table without transactions keeps what a ROLLBACK cannot undo: the statement
// stays marked done, and the engine's warning is told.
TEST(ScriptRollback, WhatATableWithoutTransactionsKeptIsNotMarkedUndone)
{
    const auto fixture = EditFixture::open(Engine::mariadb, QStringLiteral("n INTEGER"), QString(),
                                           QStringLiteral("ENGINE=MyISAM"));
    MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_MYSQL");
    for (const QString &script : {QStringLiteral("BEGIN; I(1); ROLLBACK"),
                                 QStringLiteral("BEGIN; SAVEPOINT s; I(1); ROLLBACK TO SAVEPOINT s; COMMIT")}) {
        SCOPED_TRACE(script.toStdString());
        const qsizetype logged = fixture->session->messages().size();
        const QList<QueryResult> results = runRecorded(*fixture, script);
        for (const QueryResult &result : results) {
            EXPECT_FALSE(result.error);
            EXPECT_EQ(result.reversal, Reversal::none) << result.statement.toStdString();
        }
        EXPECT_EQ(fixture->dump().size(), 1);
        EXPECT_TRUE(logTexts(*fixture->session)
                        .mid(logged)
                        .contains(QStringLiteral("Some non-transactional changed tables couldn't be rolled back")))
            << logTexts(*fixture->session).join(u'\n').toStdString();
        fixture->outside(QStringLiteral("DELETE FROM ") + fixture->other->dialect().quoteIdentifier(fixture->name));
    }
}

// MariaDB commits before a statement that commits implicitly, also when that statement
// then fails: what the transaction held stays, and is not marked undone.
TEST(ScriptRollback, AFailedStatementThatCommitsFirstKeepsTheTransactionsWork)
{
    const auto fixture = EditFixture::open(Engine::mariadb, QStringLiteral("n INTEGER"), QString());
    MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_MYSQL");
    const QString table = fixture->other->dialect().quoteIdentifier(fixture->name);
    const qsizetype recorded = fixture->harness.history(*fixture->session).size();
    const QList<QueryResult> results =
        runRecorded(*fixture, QStringLiteral("BEGIN; I(1); CREATE TABLE ") + table + QStringLiteral(" (a INT)"));
    ASSERT_EQ(results.size(), 3);
    ASSERT_TRUE(results[2].error);
    EXPECT_EQ(results[1].reversal, Reversal::none) << results[1].summary().toStdString();
    EXPECT_TRUE(fixture->harness.history(*fixture->session).value(recorded + 1).ok);
    EXPECT_FALSE(fixture->session->inTransaction());
    EXPECT_EQ(fixture->dump().size(), 1);

    // A statement the server cannot read commits nothing: the ROLLBACK after it undoes the row.
    fixture->outside(QStringLiteral("DELETE FROM ") + table);
    const QList<QueryResult> unread = runRecorded(*fixture, QStringLiteral("BEGIN; I(2); CREATE TABLE x (a INT"));
    ASSERT_EQ(unread.size(), 3);
    EXPECT_TRUE(fixture->session->inTransaction());
    const QList<QueryResult> rollback = runRecorded(*fixture, QStringLiteral("ROLLBACK"));
    ASSERT_FALSE(rollback.value(0).error);
    EXPECT_TRUE(fixture->dump().isEmpty());
}
