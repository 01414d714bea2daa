/*
 * Runs SQL from query tabs and checks what reaches the connection and how the answers are
 * presented. The tab picks the script, statement or selection, asks for parameter values, then
 * asks about destructive statements, and only then sends anything. Either question ends the call
 * with nothing sent, and the test goes on with runWithParameters() or with run() and its second
 * argument true. Results, summary, selected index and text offset are set by the run, while
 * explaining has its own path to a plan. The last tests cover statement previews and the summary
 * of selected cells.
 */
#include "session/TabTestSupport.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// The ids are 5 and 6 so that, with id 5, the second condition looks for 105 and finds nothing:
// only 'five' comes back. The @ is replaced by the test's own schema.
const QString kPeople = QStringLiteral("CREATE TABLE @.people(id int PRIMARY KEY, name text);"
                                       "INSERT INTO @.people VALUES (5, 'five'), (6, 'six')");

} // namespace

TEST(TabModelRun, ParametersAreSentAsQuotedLiteralsOrRawWhenMarked)
{
    auto tabs = ConnectedTabs::postgres(kPeople);
    MARLOX_REQUIRE_PG_TABS(tabs);
    const QString sql = QStringLiteral("SELECT name FROM \"%1\".people WHERE id = :id OR id = :id + 100").arg(*tabs->schema);
    auto tab = tabs->queryTab(sql);

    runTask(tab->runScript());
    ASSERT_TRUE(tab->parameterPrompt());
    EXPECT_EQ(tab->parameterPrompt()->names, QStringList{QStringLiteral("id")}) << "a repeated name is asked once";
    EXPECT_TRUE(tabs->connection().scripts.isEmpty()) << "nothing runs before the values are known";

    // One value fills both places of :id. PostgreSQL gives the quoted '5' its type from the
    // context, so it compares with an int and can be added to 100.
    tab->setParameterValues({{QStringLiteral("id"), QStringLiteral("5")}});
    runTask(tab->runWithParameters());
    EXPECT_FALSE(tab->parameterPrompt());
    ASSERT_EQ(tabs->connection().scripts.size(), 1);
    EXPECT_EQ(tabs->connection().scripts.last(),
              QStringLiteral("SELECT name FROM \"%1\".people WHERE id = '5' OR id = '5' + 100").arg(*tabs->schema));
    ASSERT_EQ(tab->results().size(), 1);
    EXPECT_EQ(tab->results().first().rows.value(0, 0), QStringLiteral("five"));

    runTask(tab->runScript());
    ASSERT_TRUE(tab->parameterPrompt()) << "the sheet opens again, pre-filled";
    // Only the raw mark is new here: the value 5 is kept from the first run and now goes in
    // without quotes.
    tab->setRawParameters({QStringLiteral("id")});
    runTask(tab->runWithParameters());
    EXPECT_EQ(tabs->connection().scripts.last(),
              QStringLiteral("SELECT name FROM \"%1\".people WHERE id = 5 OR id = 5 + 100").arg(*tabs->schema));
}

TEST(TabModelRun, OnlyDestructiveStatementsAskForConfirmation)
{
    auto tabs = ConnectedTabs::postgres(QStringLiteral("CREATE TABLE @.t(a int)"));
    MARLOX_REQUIRE_PG_TABS(tabs);
    const QString drop = QStringLiteral("DROP TABLE \"%1\".t").arg(*tabs->schema);
    auto tab = tabs->queryTab(QStringLiteral("SELECT 1; ") + drop);

    runTask(tab->runScript());
    ASSERT_TRUE(tab->unsafeConfirmation());
    // The question lists just the DROP, while its sql holds the whole script, so confirming also
    // runs the SELECT.
    EXPECT_EQ(tab->unsafeConfirmation()->statements, QStringList{drop});
    EXPECT_TRUE(tabs->connection().scripts.isEmpty());
    EXPECT_FALSE(tab->isRunning());

    // Copied first, because clearing the confirmation destroys the text it holds.
    const QString confirmed = tab->unsafeConfirmation()->sql;
    tab->setUnsafeConfirmation(std::nullopt);
    // The true says the user has agreed, so the same text is not questioned again. Two statements
    // give two results and the last one, index 1, is selected.
    runTask(tab->run(confirmed, true));
    EXPECT_EQ(tabs->connection().scripts, QStringList{QStringLiteral("SELECT 1; ") + drop});
    EXPECT_EQ(tab->results().size(), 2);
    EXPECT_EQ(tab->selectedResultIndex(), 1);
    EXPECT_FALSE(tab->isRunning());

    // Only the missing question is checked here, not the outcome of the statement.
    auto safe = tabs->queryTab(QStringLiteral("DELETE FROM pg_temp.nothing WHERE false"));
    runTask(safe->runScript());
    EXPECT_FALSE(safe->unsafeConfirmation()) << "a DELETE with WHERE runs without asking";
}

// Values are asked for first so that the confirmation can show the final text. The quote in it's
// is doubled, giving 'it''s', and that exact text is sent later.
TEST(TabModelRun, AParameterisedDeleteAsksForValuesThenForConfirmation)
{
    auto tabs = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1), (2)"));
    auto tab = tabs->queryTab(QStringLiteral("DELETE FROM t; SELECT :n"));

    runTask(tab->runScript());
    ASSERT_TRUE(tab->parameterPrompt());
    tab->setParameterValues({{QStringLiteral("n"), QStringLiteral("it's")}});
    runTask(tab->runWithParameters());
    ASSERT_TRUE(tab->unsafeConfirmation());
    EXPECT_EQ(tab->unsafeConfirmation()->sql, QStringLiteral("DELETE FROM t; SELECT 'it''s'"));
    EXPECT_TRUE(tabs->connection().scripts.isEmpty());

    runTask(tab->run(tab->unsafeConfirmation()->sql, true));
    EXPECT_EQ(tabs->connection().scripts, QStringList{QStringLiteral("DELETE FROM t; SELECT 'it''s'")});
    // Without an error, the summary joins those of the single results in their order.
    EXPECT_EQ(tab->lastRunSummary(), tab->results().at(0).summary() + QStringLiteral(" · ") + tab->results().at(1).summary());
}

TEST(TabModelRun, TheWarningSettingTurnsConfirmationOff)
{
    auto tabs = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1)"));
    // The setting lives in the application model, which the session hands out as a more general
    // type, hence the cast. It has to be changed before the run that reads it.
    AppModel *app = static_cast<AppModel *>(tabs->session->app());
    AppSettings settings = app->settings();
    settings.warnDestructive = false;
    app->setSettings(settings);
    auto tab = tabs->queryTab(QStringLiteral("DELETE FROM t"));

    runTask(tab->runScript());
    EXPECT_FALSE(tab->unsafeConfirmation());
    EXPECT_EQ(tabs->connection().scripts, QStringList{QStringLiteral("DELETE FROM t")});
}

// The server reports an error position within the statement it received, so the tab must add the
// statement's start in the editor. Both are measured in UTF-16 units.
TEST(TabModelRun, ErrorPositionIsPlacedInTheEditorText)
{
    auto tabs = ConnectedTabs::postgres(QString());
    MARLOX_REQUIRE_PG_TABS(tabs);
    // The first statement holds a character outside the basic plane: two UTF-16 units.
    const QString first = QStringLiteral("SELECT '\U0001F600é' AS x; \n");
    // Guards the arithmetic below: the emoji takes two units and the é one, so the second
    // statement starts at 20.
    ASSERT_EQ(first.size(), 20);
    auto tab = tabs->queryTab(first + QStringLiteral("SELECT xyzzy"));
    // 25 lies inside the second statement, so only that one is sent.
    tab->setCursorUTF16(25);

    runTask(tab->runCurrentStatement());
    EXPECT_EQ(tabs->connection().scripts, QStringList{QStringLiteral("SELECT xyzzy")});
    EXPECT_EQ(tab->lastRunOffset(), 20);
    ASSERT_EQ(tab->results().size(), 1);
    ASSERT_TRUE(tab->results().first().error);
    // The position counts from one: xyzzy follows the seven characters of "SELECT ", so it is 8,
    // and 20 + 8 gives 28 in the editor.
    EXPECT_EQ(tab->results().first().error->position, 8);
    EXPECT_EQ(tab->editorErrorPosition(), 28);
    EXPECT_TRUE(tab->lastRunSummary()->startsWith(QStringLiteral("Error: "))) << tab->lastRunSummary()->toStdString();

    // There is only one result, so index 3 selects none and no error position is given.
    tab->setSelectedResultIndex(3);
    EXPECT_EQ(tab->editorErrorPosition(), std::nullopt);
}

TEST(TabModelRun, ChoosesSelectionStatementOrScript)
{
    auto tabs = ConnectedTabs::sqlite(QString());
    const QString text = QStringLiteral("SELECT 1;\nSELECT 2;\nSELECT 3");
    auto tab = tabs->queryTab(text);

    // The statements start at 0, 10 and 20, so the caret at 12 is in the second.
    tab->setCursorUTF16(12);
    tab->setSelectedRangeUTF16(TextRange{14, 14}); // empty: the caret decides
    runTask(tab->runCurrentStatement());
    EXPECT_EQ(tabs->connection().scripts.last(), QStringLiteral("SELECT 2"));
    EXPECT_EQ(tab->lastRunOffset(), 10);

    // This range covers exactly the third statement, and its start becomes the offset of the run.
    tab->setSelectedRangeUTF16(TextRange{20, 28});
    runTask(tab->runSelectionOrScript());
    EXPECT_EQ(tabs->connection().scripts.last(), QStringLiteral("SELECT 3"));
    EXPECT_EQ(tab->lastRunOffset(), 20);

    // The selection is still set, but runScript() ignores it and sends the full text from offset
    // 0.
    runTask(tab->runScript());
    EXPECT_EQ(tabs->connection().scripts.last(), text);
    EXPECT_EQ(tab->lastRunOffset(), 0);
    EXPECT_EQ(tab->results().size(), 3);
    EXPECT_EQ(tab->selectedResultIndex(), 2);

    auto blank = tabs->queryTab(QStringLiteral("  \n\t "));
    // A value other than zero is planted so that the reset by the blank run can be seen.
    blank->setLastRunOffset(7);
    runTask(blank->runScript());
    EXPECT_EQ(blank->lastRunOffset(), 0);
    EXPECT_FALSE(blank->lastRunSummary());
    EXPECT_EQ(tabs->connection().scripts.size(), 3) << "a blank text sends nothing";
}

// A refused run still yields one result, holding the statement and the message, so it can be shown
// like any other. Its summary is the bare message, without the "Error: " that a failed statement
// gets.
TEST(TabModelRun, RefusalsBecomeAOneResultErrorList)
{
    auto tabs = ConnectedTabs::sqlite(QString());
    auto tab = tabs->queryTab(QStringLiteral("SELECT 1"));
    tabs->session->disconnect();

    runTask(tab->runScript());
    ASSERT_EQ(tab->results().size(), 1);
    EXPECT_EQ(tab->results().first().statement, QStringLiteral("SELECT 1"));
    EXPECT_EQ(tab->results().first().error->message, QStringLiteral("Not connected"));
    EXPECT_EQ(tab->lastRunSummary(), QStringLiteral("Not connected"));
    EXPECT_FALSE(tab->isRunning());
}

TEST(TabModelRun, ExplainTakesOneStatementAndNeverChangesData)
{
    auto tabs = ConnectedTabs::postgres(QStringLiteral("CREATE TABLE @.t(a int); INSERT INTO @.t VALUES (1), (2)"));
    MARLOX_REQUIRE_PG_TABS(tabs);
    const QString table = QStringLiteral("\"%1\".t").arg(*tabs->schema);
    // Reads through the test's own exec rather than the tab, so checking the table leaves the
    // tab's plan and results alone.
    const auto rowCount = [&] {
        return tabs->exec(QStringLiteral("SELECT count(*) FROM ") + table).first().rows.value(0, 0);
    };

    auto tab = tabs->queryTab(QStringLiteral("DELETE FROM ") + table);
    // The true asks for an analysed plan, which in PostgreSQL really executes the DELETE; the
    // count of 2 proves that it was undone.
    runTask(tab->explainCurrent(true));
    ASSERT_TRUE(tab->explainPlan());
    EXPECT_TRUE(tab->showExplain());
    EXPECT_TRUE(tab->lastRunSummary()->startsWith(QStringLiteral("EXPLAIN ANALYZE · execution ")));
    EXPECT_TRUE(tab->lastRunSummary()->endsWith(QStringLiteral(" ms")));
    EXPECT_EQ(rowCount(), QStringLiteral("2")) << "the analysed DELETE was rolled back";

    // A selection of two statements is refused as a whole: the second never runs.
    const QString two = QStringLiteral("SELECT 1; DELETE FROM ") + table;
    auto selected = tabs->queryTab(two);
    // The selection spans both statements. Explaining just the first and letting the DELETE run
    // after it would lose the rows.
    selected->setSelectedRangeUTF16(TextRange{0, two.size()});
    runTask(selected->explainCurrent(true));
    ASSERT_EQ(selected->results().size(), 1);
    EXPECT_TRUE(selected->results().first().error);
    EXPECT_EQ(selected->lastRunSummary(), selected->results().first().error->message);
    EXPECT_FALSE(selected->explainPlan());
    EXPECT_EQ(rowCount(), QStringLiteral("2"));
    EXPECT_FALSE(selected->isRunning());
}

// With no connection the plan view still opens, but without a plan, and the summary is the plain
// word.
TEST(TabModelRun, ExplainWithoutAConnectionShowsAnEmptyPlan)
{
    auto tabs = ConnectedTabs::sqlite(QString());
    auto tab = tabs->queryTab(QStringLiteral("SELECT 1"));
    tabs->session->disconnect();
    runTask(tab->explainCurrent(false));
    EXPECT_TRUE(tab->showExplain());
    EXPECT_FALSE(tab->explainPlan());
    EXPECT_EQ(tab->lastRunSummary(), QStringLiteral("EXPLAIN"));
}

// SQLite only plans a statement, it never runs one to time it: Explain Analyze on it is
// summed up as the plain plan it is.
TEST(TabModelRun, ExplainAnalyzeOnSQLiteIsSummedUpAsAPlainPlan)
{
    auto tabs = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE t(a int)"));
    auto tab = tabs->queryTab(QStringLiteral("SELECT a FROM t WHERE a > 1"));
    runTask(tab->explainCurrent(true));
    ASSERT_TRUE(tab->explainPlan());
    // No execution time is reported, and the summary follows that rather than the analysis that
    // was asked for.
    EXPECT_FALSE(tab->explainPlan()->executionMs);
    EXPECT_EQ(tab->lastRunSummary(), QStringLiteral("EXPLAIN"));
}

// MariaDB runs an analysed statement (rolled back after) and says how long it took; the
// summary names the analysis, and the table keeps its rows.
TEST(TabModelRun, ExplainAnalyzeOnMariaDBIsSummedUpAsAnalysed)
{
    auto tabs = ConnectedTabs::mariadbOwnDatabase(QStringLiteral("CREATE TABLE @.t(a int); INSERT INTO @.t VALUES (1), (2)"));
    MARLOX_REQUIRE_ENGINE(tabs, Engine::mariadb);
    // The analysed form checked here is MariaDB's own, so the server's identity is settled first.
    ASSERT_TRUE(tabs->session->connection()->serverInfo().startsWith(QStringLiteral("MariaDB ")));
    const QString table = QStringLiteral("`%1`.t").arg(*tabs->schema);
    // The condition matches both rows, so finding 2 afterwards shows that the DELETE did not last.
    auto tab = tabs->queryTab(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE a > 0"));
    runTask(tab->explainCurrent(true));
    ASSERT_TRUE(tab->explainPlan()) << tab->lastRunSummary().value_or(QString()).toStdString();
    EXPECT_TRUE(tab->lastRunSummary()->startsWith(QStringLiteral("EXPLAIN ANALYZE")))
        << tab->lastRunSummary()->toStdString();
    EXPECT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM ") + table).first().rows.value(0, 0), QStringLiteral("2"));

    // The same tab explained without analysis must replace the earlier summary.
    runTask(tab->explainCurrent(false));
    EXPECT_EQ(tab->lastRunSummary(), QStringLiteral("EXPLAIN"));
}

TEST(TabModelRun, PadListsStatementsWithOneLinePreviews)
{
    auto tabs = ConnectedTabs::sqlite(QString());
    // Long enough to be cut, with different kinds of line breaks: with each run of white space
    // reduced to one space it has 140 characters.
    const QString longStatement = QStringLiteral("SELECT ") + QString(30, u'a') + QStringLiteral(",\n\t") + QString(30, u'b')
        + QStringLiteral(",\n  ") + QString(30, u'c') + QStringLiteral(",\n") + QString(30, u'd') + QStringLiteral("\nFROM t");
    auto tab = tabs->queryTab(QStringLiteral("SELECT 1;\n") + longStatement);

    const QList<PadStatement> statements = tab->padStatements();
    ASSERT_EQ(statements.size(), 2);
    EXPECT_EQ(statements[0].index, 1);
    EXPECT_EQ(statements[0].preview, QStringLiteral("SELECT 1"));
    EXPECT_EQ(statements[1].index, 2);
    // The range refers to the original text, breaks included: the first statement, its semicolon
    // and the newline take 10 characters.
    EXPECT_EQ(statements[1].range, (TextRange{10, 10 + longStatement.size()}));
    // 100 characters are kept and the ellipsis makes 101.
    EXPECT_EQ(statements[1].preview.size(), 101);
    EXPECT_TRUE(statements[1].preview.endsWith(QStringLiteral("…")));
    EXPECT_FALSE(statements[1].preview.contains(u'\n'));
    EXPECT_TRUE(statements[1].preview.startsWith(QStringLiteral("SELECT ") + QString(30, u'a') + QStringLiteral(", b")));
}

// With this option the run carries on after the failing second statement, so three results arrive.
// The summary reports the error at index 1, although the selected result is the last.
TEST(TabModelRun, TheFirstStatementErrorNamesTheRunAndTheLastResultIsShown)
{
    auto tabs = ConnectedTabs::sqlite(QString(), {.oneStatementAtATime = true});
    auto tab = tabs->queryTab(QStringLiteral("SELECT 1; SELECT nope; SELECT 3"));
    runTask(tab->runScript());
    ASSERT_EQ(tab->results().size(), 3);
    EXPECT_EQ(tab->lastRunSummary(), QStringLiteral("Error: ") + tab->results().at(1).error->message);
    EXPECT_EQ(tab->selectedResultIndex(), 2);
}

// Numbers are summed up over the selected rows of one column, and parts that would say nothing new
// are left out.
TEST(TabModelRun, SelectionSummaryNeedsTwoRowsOfOneColumn)
{
    auto tabs = ConnectedTabs::sqlite(QString());
    auto tab = tabs->queryTab(QStringLiteral("SELECT 1 AS a, 'x' AS b UNION ALL SELECT 2, 'y' UNION ALL SELECT NULL, 'z'"));
    runTask(tab->runScript());
    ASSERT_EQ(tab->results().size(), 1);
    const std::optional<QueryResult> shown = tab->results().first();

    tab->setSelectedColumn(0);
    tab->setSelection({0});
    EXPECT_EQ(tab->selectionSummary(shown), std::nullopt) << "one row";
    tab->setSelection({0, 1, 2});
    // The NULL counts as selected but not as a value: sum and average use 1 and 2, giving 3 and
    // 1.5, and 2 values are distinct.
    EXPECT_EQ(tab->selectionSummary(shown), QStringLiteral("3 selected · 2 distinct · 1 NULL · sum 3 · avg 1.5 · min 1 · max 2"));
    tab->setSelection({0, 1});
    // Two rows with two different values and no NULL, so the distinct and NULL parts disappear.
    EXPECT_EQ(tab->selectionSummary(shown), QStringLiteral("2 selected · sum 3 · avg 1.5 · min 1 · max 2"));
    tab->setSelectedColumn(5);
    EXPECT_EQ(tab->selectionSummary(shown), std::nullopt) << "a column outside the result";
    EXPECT_EQ(tab->selectionSummary(std::nullopt), std::nullopt);
}

// The summary must use what the user sees, which is the staged value where there is one and the
// loaded value elsewhere.
TEST(TabModelRun, SelectionSummaryCountsStagedValues)
{
    auto tabs = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE m(v); INSERT INTO m VALUES (1), (2), (3)"));
    auto tab = tabs->tableTab(QStringLiteral("m"));
    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->result());
    const ResultRow second = tab->result()->rows.at(1);
    const ResultRow third = tab->result()->rows.at(2);
    // The table has no primary key, so the keys rest on the rowid loaded with the page.
    ASSERT_TRUE(tab->rowKey(second));
    PendingChanges pending;
    pending.set(*tab->rowKey(second), QStringLiteral("v"), QStringLiteral("20"));
    // A staged nullopt means NULL, not an absent edit. The column then reads 1, 20, NULL: sum 21,
    // average 10.5 over two values.
    pending.set(*tab->rowKey(third), QStringLiteral("v"), std::nullopt);
    tab->setPending(pending);

    tab->setSelectedColumn(0);
    tab->setSelection({0, 1, 2});
    EXPECT_EQ(tab->selectionSummary(tab->result()),
              QStringLiteral("3 selected · 2 distinct · 1 NULL · sum 21 · avg 10.5 · min 1 · max 20"));
}
