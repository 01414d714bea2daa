/*
 * Builds results and errors by hand and compares the exact texts derived from them: summaries,
 * durations, advice, codes and reasons for a rollback. The two helpers supply a row set and an
 * error with the state most tests start from, and a test then changes single fields and asks for
 * the text again. Because one object is often reused and mutated step by step, the order of
 * statements inside a test matters. The summary cases together fix a precedence: an error first,
 * then a reversal, then an affected count or row count, with the time last.
 */
#include "model/QueryResult.h"
#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// Builds a result with one column and rows whose id and text are both the row's position, so
// rowSet(2, ...) holds "0" and "1". The duration is in seconds: 0.012 is later shown as 12 ms.
QueryResult rowSet(int rows, bool truncated, double duration)
{
    QueryResult result;
    // The column is what makes this a row set. It is set even for zero rows, so that an empty
    // SELECT stays distinct from a statement that returns no rows at all.
    result.columns = {ColumnMeta{0, QStringLiteral("a"), QStringLiteral("int4")}};
    for (int i = 0; i < rows; ++i)
        result.rows.append(ResultRow{i, {QString::number(i)}});
    result.truncated = truncated;
    result.duration = duration;
    return result;
}

// Pass a null sqlState for an engine that reports no state. The field then keeps its default,
// which codeText() reports as no code, and advice has to come from the message alone.
DatabaseError errorWith(const char *sqlState, const char *message)
{
    DatabaseError error{QString::fromUtf8(message)};
    if (sqlState)
        error.sqlState = QString::fromLatin1(sqlState);
    return error;
}

} // namespace

TEST(QueryResultSummary, RowSets)
{
    EXPECT_EQ(rowSet(1, false, 0.012).summary(), QStringLiteral("1 row · 12 ms"));
    EXPECT_EQ(rowSet(0, false, 0.003).summary(), QStringLiteral("0 rows · 3 ms"));
    // The plus sign comes from the truncated flag: 500 rows were kept and more existed, so the
    // number is a lower bound. From one second upwards the unit changes to seconds with two
    // decimals.
    EXPECT_EQ(rowSet(500, true, 1.25).summary(), QStringLiteral("500+ rows · 1.25 s"));
    // The plural follows the kept count, not the truncation.
    EXPECT_EQ(rowSet(1, true, 0.002).summary(), QStringLiteral("1+ row · 2 ms"));
    // No rows and no duration still count as a row set, since the column is there.
    EXPECT_TRUE(rowSet(0, false, 0).isRowSet());
}

TEST(QueryResultSummary, StatementsWithoutRows)
{
    // A default result has neither columns nor an affected count, which gives the plain "OK". The
    // count is tested apart from its value: once set, even 0 replaces "OK" with "0 rows affected".
    QueryResult plain;
    plain.duration = 0.004;
    EXPECT_FALSE(plain.isRowSet());
    EXPECT_EQ(plain.summary(), QStringLiteral("OK · 4 ms"));

    plain.affectedRows = 1;
    EXPECT_EQ(plain.summary(), QStringLiteral("1 row affected · 4 ms"));
    plain.affectedRows = 3;
    EXPECT_EQ(plain.summary(), QStringLiteral("3 rows affected · 4 ms"));
    plain.affectedRows = 0;
    EXPECT_EQ(plain.summary(), QStringLiteral("0 rows affected · 4 ms"));
}

TEST(QueryResultSummary, AScriptTimedOnlyAsAWholeShowsItsTotalNotPerStatementTimes)
{
    QList<QueryResult> script = {rowSet(2, false, 0.314), rowSet(1, false, 0)};
    script[1].affectedRows = 50000;
    // Without columns the second entry stops being a row set, so its summary uses the affected
    // count although rowSet() left one row in it.
    script[1].columns.clear();
    // With two statements the call marks the durations as a shared total. Both summaries then drop
    // their time, including the 314 ms the first one carried, and scriptTotal() returns the 0.5 s
    // passed here.
    QueryResult::shareScriptTime(script, 0.5);
    EXPECT_EQ(script[0].summary(), QStringLiteral("2 rows"));
    EXPECT_EQ(script[1].summary(), QStringLiteral("50000 rows affected"));
    EXPECT_EQ(QueryResult::scriptTotal(script), 0.5);

    // One statement is timed on its own.
    QList<QueryResult> single = {rowSet(1, false, 0.012)};
    // A list of one is left as it was: the statement keeps its own 12 ms, the 0.5 s is ignored and
    // there is no script total to show.
    QueryResult::shareScriptTime(single, 0.5);
    EXPECT_EQ(single[0].summary(), QStringLiteral("1 row · 12 ms"));
    EXPECT_EQ(QueryResult::scriptTotal(single), std::nullopt);
}

TEST(QueryResultSummary, ErrorsWinOverEverythingElse)
{
    // Starts with rows, truncation and an affected count all set, so the checks below show the
    // error outranking each of them. isRowSet() also turns false, although the columns are still
    // present.
    QueryResult failed = rowSet(3, true, 1);
    failed.affectedRows = 7;
    failed.error = errorWith("42P01", "relation does not exist");
    EXPECT_FALSE(failed.isRowSet());
    EXPECT_EQ(failed.summary(), QStringLiteral("Error"));

    // A cancel is recognised by its flag alone, whatever the engine's message.
    DatabaseError cancelled = errorWith("57014", "canceling statement due to user request");
    cancelled.cancelled = true;
    failed.error = cancelled;
    EXPECT_EQ(failed.summary(), QStringLiteral("Cancelled"));
}

TEST(QueryResultFormat, RoundsAtTheUnitBoundaries)
{
    // The unit is chosen from the unrounded seconds, so 0.9996 stays below one second and prints
    // as "1000 ms", not "1.00 s". Exact halves go to the even neighbour: 0.5 ms gives 0 and 1.5 ms
    // gives 2. The double nearest to 1.005 lies slightly below it, hence "1.00 s".
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {0.0004, "0 ms"}, {0.0005, "0 ms"}, {0.0015, "2 ms"}, {0.9996, "1000 ms"},
        {1.0, "1.00 s"}, {1.005, "1.00 s"}, {61.237, "61.24 s"}, {0.0, "0 ms"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QueryResult::format(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(QueryResultFormat, IgnoresTheProcessLocale)
{
    // The object must have a name: a temporary would be destroyed at the end of its statement,
    // before the formatting below runs.
    const test::DecimalCommaLocale decimalComma;
    // Without this check the test would pass on a machine lacking such a locale and prove nothing.
    ASSERT_TRUE(decimalComma.active());
    EXPECT_EQ(QueryResult::format(1.5), QStringLiteral("1.50 s"));
    EXPECT_EQ(QueryResult::format(1234.5), QStringLiteral("1234.50 s"));
    EXPECT_EQ(QueryResult::format(0.25), QStringLiteral("250 ms"));
}

TEST(DatabaseErrorAdvice, FirstMatchingRuleWins)
{
    // These four texts are the reference values for the table below. Dereferencing relies on each
    // of these states having advice; an empty optional here would be undefined behaviour rather
    // than a failed expectation.
    const QString foreignKey = *errorWith("23503", "x").recoverySuggestion();
    const QString dependents = *errorWith("2BP01", "x").recoverySuggestion();
    const QString unique = *errorWith("23505", "x").recoverySuggestion();
    const QString notNull = *errorWith("23502", "x").recoverySuggestion();
    EXPECT_TRUE(foreignKey.startsWith(QStringLiteral("This change conflicts with a related table.")));
    EXPECT_TRUE(dependents.startsWith(QStringLiteral("Other tables or views depend on this table.")));
    EXPECT_EQ(unique, QStringLiteral("A row already uses this unique value. Choose a different value or edit the existing row."));
    EXPECT_EQ(notNull, QStringLiteral("A required column is empty. Enter a value instead of NULL and try again."));

    // The rows show the order of the rules. State 23505 with a foreign key message gets the
    // foreign key advice, so that rule is tried before the unique one. State 0A000 gives nothing
    // by itself and needs the message to mention a foreign key. Without a state, the message alone
    // decides.
    const struct {
        const char *sqlState;
        const char *message;
        std::optional<QString> advice;
    } cases[] = {
        {"23505", "duplicate; FOREIGN KEY constraint failed", foreignKey},
        {nullptr, "FOREIGN KEY constraint failed", foreignKey},
        {"0A000", "cannot truncate a table referenced in a foreign key constraint", dependents},
        {"0A000", "feature not supported", std::nullopt},
        {nullptr, "unique constraint failed: t.a", unique},
        {nullptr, "NOT NULL constraint failed: t.b", notNull},
        {nullptr, "syntax error", std::nullopt},
        {"42601", "syntax error", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorWith(c.sqlState, c.message).recoverySuggestion(), c.advice) << c.message;
}

// An engine's own numeric code is shown as a code and never matched as a SQLSTATE.
TEST(DatabaseErrorCode, AnEngineCodeIsNamedAsACodeAndGivesNoSQLStateAdvice)
{
    EXPECT_EQ(errorWith("23505", "x").codeText(), QStringLiteral("SQLSTATE 23505"));
    EXPECT_EQ(errorWith(nullptr, "x").codeText(), std::nullopt);
    DatabaseError engine = errorWith("23505", "x");
    // The digits stay 23505 and just the kind changes. That is enough to change the prefix,
    // suppress the unique-value advice and make the error unequal to its SQLSTATE twin.
    engine.codeKind = DatabaseError::CodeKind::engineCode;
    EXPECT_EQ(engine.codeText(), QStringLiteral("Code 23505"));
    EXPECT_EQ(engine.recoverySuggestion(), std::nullopt);
    EXPECT_NE(engine, errorWith("23505", "x"));
}

TEST(DatabaseErrorValue, EqualityCoversEveryField)
{
    DatabaseError a = errorWith("42601", "syntax error");
    a.position = 5;
    DatabaseError b = a;
    EXPECT_EQ(a, b);
    b.position = 6;
    EXPECT_NE(a, b);
    // Resets the position to 5, so the next inequality can come from connectionLost and nothing
    // else.
    b = a;
    b.connectionLost = true;
    EXPECT_NE(a, b);
    // what() yields a C string, so the characters have to be compared and not the pointers.
    EXPECT_STREQ(a.what(), "syntax error");
    EXPECT_EQ(a.localizedDescription(), QStringLiteral("syntax error"));

    const DatabaseError cancelled = DatabaseError::cancelledError();
    EXPECT_EQ(cancelled.message, QStringLiteral("Cancelled"));
    EXPECT_EQ(cancelled.sqlState, QStringLiteral("57014"));
    EXPECT_TRUE(cancelled.cancelled);
}

// Equal values must have equal hashes to work as hash keys. The unequal pair is not compared by
// hash, because two different values may legally collide.
TEST(ColumnMetaValue, EqualityAndHashCoverAllFields)
{
    const ColumnMeta a{1, QStringLiteral("id"), QStringLiteral("int4")};
    ColumnMeta b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.typeName = QStringLiteral("int8");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), 1);
}

// A statement the engine answered as done and then undid is never summed up as done.
TEST(QueryResultSummary, UndoneStatementsSayWhatUndidThem)
{
    // The baseline is a statement that took effect: no reversal, so it is kept and has no reason
    // to show. The object is used again at the end of the test, where it still carries its 4 ms.
    QueryResult inserted;
    inserted.affectedRows = 1;
    inserted.duration = 0.004;
    EXPECT_TRUE(inserted.isKept());
    EXPECT_EQ(inserted.reversalText(), std::nullopt);

    struct Case {
        Reversal reversal;
        std::optional<qint64> affectedRows;
        QString summary;
        QString reason;
    };
    // The first two reversals append a lower-case reason to the count, while reversalText() gives
    // the same reason as a sentence of its own. A commit that turned into a rollback has no count,
    // so its summary is the bare command word.
    const QList<Case> cases{
        {Reversal::laterFailure, 1, QStringLiteral("1 row affected, then rolled back: a later statement of the script failed"),
         QStringLiteral("Rolled back: a later statement of the script failed")},
        {Reversal::laterCancel, 2, QStringLiteral("2 rows affected, then rolled back: a later statement of the script was cancelled"),
         QStringLiteral("Rolled back: a later statement of the script was cancelled")},
        {Reversal::commitRolledBack, std::nullopt, QStringLiteral("ROLLBACK"),
         QStringLiteral("The transaction was rolled back because a statement in it had failed.")},
    };
    for (const Case &c : cases) {
        QueryResult result;
        result.affectedRows = c.affectedRows;
        // Marks the time as belonging to the whole script, which keeps a duration from being
        // appended to the expected summaries.
        result.durationIsScriptTotal = true;
        result.reversal = c.reversal;
        EXPECT_FALSE(result.isKept());
        EXPECT_EQ(result.summary(), c.summary);
        EXPECT_EQ(result.reversalText(), c.reason);
    }

    // A failed apply's reason ends by saying that it rolled the changes back: what undid
    // the statement tells that once.
    QueryResult applied;
    applied.affectedRows = 1;
    applied.durationIsScriptTotal = true;
    // This kind takes its wording from reversalReason instead of a fixed text. The closing
    // sentence "Your changes were rolled back." is cut off, since the "Rolled back: " prefix
    // already says it; a reason without that sentence is used whole.
    applied.reversal = Reversal::applyFailed;
    applied.reversalReason = QStringLiteral("Expected to change exactly one row. Your changes were rolled back.");
    EXPECT_EQ(applied.reversalText(), QStringLiteral("Rolled back: Expected to change exactly one row."));
    EXPECT_EQ(applied.summary(), QStringLiteral("1 row affected, then rolled back: Expected to change exactly one row."));
    applied.reversalReason = QStringLiteral("Row 2, column \"n\": value too long for type character varying(3)");
    EXPECT_EQ(applied.reversalText(), QStringLiteral("Rolled back: ") + applied.reversalReason);

    // A statement of its own keeps its time after the words.
    inserted.reversal = Reversal::commitRolledBack;
    // Clears the count of 1 set at the start, matching a COMMIT, which affects no rows itself.
    inserted.affectedRows.reset();
    EXPECT_EQ(inserted.summary(), QStringLiteral("ROLLBACK · 4 ms"));
    // An error is an error, whatever else is known.
    inserted.error = DatabaseError(QStringLiteral("boom"));
    EXPECT_FALSE(inserted.isKept());
    EXPECT_EQ(inserted.summary(), QStringLiteral("Error"));
}
