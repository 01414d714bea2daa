/*
 * Drives table tabs against live SQLite and PostgreSQL connections and compares the tab's state
 * with the SQL the connection recorded. A test builds a table, opens a tab on it, runs operations
 * to completion with runTask and then reads the result, count, page and error. Where two requests
 * must overlap, a Gate holds the statement while Started keeps the load pending. The recorded
 * scripts accumulate on the connection, so tests that count statements after a first load clear
 * the list beforehand.
 */
#include "session/TabTestSupport.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// The ids run from 1 to count without gaps, so an id tells its page: with 25 rows and a page size
// of 10, zero-based page 2 holds 21 to 25. A count of 0 gives an empty table.
QString numbers(int count, const QString &table = QStringLiteral("n"))
{
    QString sql = QStringLiteral("CREATE TABLE %1(id INTEGER PRIMARY KEY, v TEXT);").arg(table);
    // The first arg fills %1 with the table, the second fills both %2 places with the number, so 3
    // gives VALUES (3, 'v3').
    for (int i = 1; i <= count; ++i)
        sql += QStringLiteral("INSERT INTO %1 VALUES (%2, 'v%2');").arg(table).arg(i);
    return sql;
}

// The result is dereferenced unchecked, so call this only after a page has loaded.
QList<std::optional<QString>> firstColumn(const TabModel &tab)
{
    QList<std::optional<QString>> values;
    for (const ResultRow &row : tab.result()->rows)
        values.append(row.values.value(0));
    return values;
}

// The key "1" matches the first row that numbers() creates; one staged value is enough to make the
// tab refuse paging.
PendingChanges oneStagedEdit()
{
    PendingChanges pending;
    pending.set(RowKey{{QStringLiteral("1")}}, QStringLiteral("v"), QStringLiteral("changed"));
    return pending;
}

} // namespace

// Seven rows on a page of ten prove that the table ends there, so the total follows from the page
// itself.
TEST(TabModelPaging, AShortFirstPageGivesTheCountWithoutACountStatement)
{
    auto tabs = ConnectedTabs::sqlite(numbers(7));
    auto tab = tabs->tableTab(QStringLiteral("n"), 10);

    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->result());
    EXPECT_FALSE(tab->error());
    EXPECT_EQ(tab->result()->rows.size(), 7);
    EXPECT_EQ(tab->totalCount(), 7);
    EXPECT_EQ(tab->pageCount(), 1);
    EXPECT_FALSE(tab->canGoForward());
    EXPECT_TRUE(tab->hasLoaded());
    EXPECT_FALSE(tab->loading());
    // Both keyword spellings are searched, so a count statement in either form would be noticed.
    EXPECT_EQ(tabs->sent(QStringLiteral("SELECT COUNT")).size() + tabs->sent(QStringLiteral("SELECT count")).size(), 0);
    EXPECT_EQ(tabs->connection().scripts, QStringList{*tab->pageSQL()}) << "one statement: the page";
}

// Ten rows on a page of ten cannot tell whether more follow, so the total stays unknown and moving
// forward stays possible until count() runs.
TEST(TabModelPaging, AFullPageLeavesTheCountToTheUser)
{
    auto tabs = ConnectedTabs::sqlite(numbers(25));
    auto tab = tabs->tableTab(QStringLiteral("n"), 10);

    runTask(tab->loadPage(true));
    EXPECT_FALSE(tab->totalCount());
    EXPECT_TRUE(tab->canGoForward());

    runTask(tab->count());
    EXPECT_EQ(tab->totalCount(), 25);
    EXPECT_FALSE(tab->counting());
    // 25 rows at 10 per page round up to 3 pages.
    EXPECT_EQ(tab->pageCount(), 3);

    // Pages are numbered from zero, so with 3 known pages the request for 7 is cut to 2, which
    // starts after 20 rows.
    runTask(tab->goToPage(7));
    EXPECT_EQ(tab->state().page, 2) << "bounded by the known count";
    EXPECT_EQ(firstColumn(*tab), (QList<std::optional<QString>>{QStringLiteral("21"), QStringLiteral("22"),
                                                                 QStringLiteral("23"), QStringLiteral("24"),
                                                                 QStringLiteral("25")}));
    EXPECT_FALSE(tab->canGoForward());
    EXPECT_EQ(tab->totalCount(), 25) << "changing pages keeps the count";

    runTask(tab->goToPage(-3));
    EXPECT_EQ(tab->state().page, 0);

    // 5000 is the largest size accepted: 5001 is ignored and leaves the previous size in place.
    runTask(tab->setPageSize(5000));
    EXPECT_EQ(tab->state().pageSize, 5000);
    EXPECT_EQ(tab->pageCount(), 1);
    runTask(tab->setPageSize(5001));
    EXPECT_EQ(tab->state().pageSize, 5000);
}

// Without a key, ctid is added behind the real columns so that rows can be addressed, and its
// index is hidden: a is 0, b is 1, ctid is 2.
TEST(TabModelPaging, ATableWithoutPrimaryKeyPagesWithItsRowAddress)
{
    auto tabs = ConnectedTabs::postgres(QStringLiteral("CREATE TABLE @.loose(a int, b text);"
                                                       "INSERT INTO @.loose VALUES (1, 'x'), (2, 'y')"));
    MARLOX_REQUIRE_PG_TABS(tabs);
    auto tab = tabs->tableTab(QStringLiteral("loose"));

    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->result()) << (tab->error() ? tab->error()->message.toStdString() : std::string());
    EXPECT_EQ(tab->rowIdentifier(), RowIdentifier::physicalAddress());
    EXPECT_EQ(tabs->connection().scripts.last(),
              QStringLiteral("SELECT \"a\", \"b\", ctid FROM \"%1\".\"loose\" LIMIT 10 OFFSET 0").arg(*tabs->schema));
    EXPECT_EQ(tab->result()->columns.size(), tab->columnsInfo().size() + 1);
    EXPECT_EQ(tab->result()->columns.last().name, QStringLiteral("ctid"));
    EXPECT_EQ(tab->hiddenColumnIndexes(), QSet<qint64>{2});

    // The key is added behind the tab's back; reload() has to read the metadata again to switch
    // the identifier and drop the extra column.
    tabs->exec(QStringLiteral("ALTER TABLE \"%1\".loose ADD PRIMARY KEY (a)").arg(*tabs->schema));
    runTask(tab->reload());
    EXPECT_EQ(tab->rowIdentifier(), RowIdentifier::primaryKeyColumns({QStringLiteral("a")}));
    EXPECT_FALSE(tabs->connection().scripts.last().contains(QStringLiteral("ctid"))) << "a key needs no address";
    EXPECT_EQ(tab->result()->columns.size(), 2);
    EXPECT_TRUE(tab->hiddenColumnIndexes().isEmpty());
}

// Selecting from a parent table also returns the rows of its inheriting tables, hence two rows
// here. A ctid is unique only within one relation, so an edit addressed by it could reach the
// wrong row.
TEST(TabModelPaging, RowsOfSeveralRelationsAreNotAddressedByRowAddress)
{
    auto tabs = ConnectedTabs::postgres(
        QStringLiteral("CREATE TABLE @.animals(name text); CREATE TABLE @.dogs(breed text) INHERITS (@.animals);"
                       "INSERT INTO @.animals VALUES ('cat'); INSERT INTO @.dogs VALUES ('rex', 'pug')"));
    MARLOX_REQUIRE_PG_TABS(tabs);
    auto tab = tabs->tableTab(QStringLiteral("animals"));

    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->result());
    EXPECT_EQ(tab->result()->rows.size(), 2);
    // Both rows sit at the first slot of their own relation: one address for two rows.
    EXPECT_EQ(tab->rowIdentifier(), RowIdentifier::unaddressable());
    EXPECT_FALSE(tabs->connection().scripts.last().contains(QStringLiteral("ctid")));
    EXPECT_TRUE(tab->hiddenColumnIndexes().isEmpty());
}

// The rowid follows the only declared column, so the hidden index is 1.
TEST(TabModelPaging, SQLiteTablesPageWithTheirRowid)
{
    auto tabs = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE loose(a); INSERT INTO loose VALUES (1)"));
    auto tab = tabs->tableTab(QStringLiteral("loose"));
    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->result());
    EXPECT_TRUE(tab->pageSQL()->contains(QStringLiteral("rowid AS \"rowid\"")));
    EXPECT_EQ(tab->hiddenColumnIndexes(), QSet<qint64>{1});
}

TEST(TabModelPaging, RequestsDuringALoadRunThePageOnceMore)
{
    auto tabs = ConnectedTabs::sqlite(numbers(30));
    auto tab = tabs->tableTab(QStringLiteral("n"), 10);
    runTask(tab->loadPage(true));
    runTask(tab->count());
    ASSERT_EQ(tab->totalCount(), 30);
    // Emptied after the first load and count, so the sizes checked below cover only the held load
    // and its rerun.
    tabs->connection().scripts.clear();

    Gate held;
    tabs->connection().setExecuteGate(&held);
    Started<void> load(tab->loadPage(false));
    // The script is recorded before the gate blocks it, so one entry means the load is really
    // under way.
    ASSERT_TRUE(waitUntil([&] { return tabs->connection().scripts.size() == 1; }));
    // These calls finish although the gate is still closed: they only note that a reload is
    // wanted, which is why three of them cost one rerun.
    for (int i = 0; i < 3; ++i)
        runTask(tab->loadPage(true));
    EXPECT_TRUE(tab->pageReloadRequested());
    EXPECT_EQ(tab->totalCount(), 30) << "a merged request forgets nothing";
    held.open();
    ASSERT_TRUE(waitUntil([&] { return load.done(); }));

    EXPECT_EQ(tabs->connection().scripts.size(), 2) << "three requests, one rerun";
    EXPECT_EQ(tabs->connection().scripts[0], tabs->connection().scripts[1]);
    EXPECT_FALSE(tab->loading());
    EXPECT_FALSE(tab->pageReloadRequested());
    EXPECT_EQ(tab->result()->rows.size(), 10);
}

TEST(TabModelPaging, ASortChangedDuringALoadRunsTheNewOrder)
{
    auto tabs = ConnectedTabs::sqlite(numbers(12));
    auto tab = tabs->tableTab(QStringLiteral("n"), 10);
    runTask(tab->loadPage(true));
    tabs->connection().scripts.clear();

    Gate held;
    tabs->connection().setExecuteGate(&held);
    // setState only changes the state; the load that follows asks for the second page, in the old
    // order.
    TabState second = tab->state();
    second.page = 1;
    tab->setState(second);
    Started<void> load(tab->loadPage(false)); // the shown page stays until the answer
    ASSERT_TRUE(waitUntil([&] { return tabs->connection().scripts.size() == 1; }));
    // Column 0 descending. The rerun must build its SQL from the state at that moment, including
    // the return to page 0, or the first id would not be 12.
    Started<void> sorting(tab->sort(0, false));
    EXPECT_TRUE(sorting.done()) << "merged into the running load";
    held.open();
    ASSERT_TRUE(waitUntil([&] { return load.done(); }));

    ASSERT_EQ(tabs->connection().scripts.size(), 2);
    EXPECT_TRUE(tabs->connection().scripts[1].contains(QStringLiteral("ORDER BY \"id\" DESC")));
    EXPECT_EQ(tab->state().page, 0);
    EXPECT_EQ(firstColumn(*tab).first(), QStringLiteral("12"));
}

// Staged edits belong to the rows on show, and even going to the current page is refused. Sorting
// still sends its statement.
TEST(TabModelPaging, StagedEditsBlockPagingButNotSorting)
{
    auto tabs = ConnectedTabs::sqlite(numbers(25));
    auto tab = tabs->tableTab(QStringLiteral("n"), 10);
    runTask(tab->loadPage(true));
    tabs->connection().scripts.clear();
    tab->setPending(oneStagedEdit());

    runTask(tab->goToPage(0));
    ASSERT_TRUE(tab->error());
    EXPECT_EQ(tab->error()->message, QStringLiteral("Apply or discard your pending edits before changing pages."));
    EXPECT_FALSE(tab->error()->sqlState);
    runTask(tab->setPageSize(25));
    EXPECT_EQ(tab->error()->message, QStringLiteral("Apply or discard your pending edits before changing page size."));
    // Cleared so that a new error from the size of 0 would show; that size is dropped before the
    // edits are looked at.
    tab->setError(std::nullopt);
    runTask(tab->setPageSize(0));
    EXPECT_FALSE(tab->error()) << "the size test comes first";
    runTask(tab->reload());
    EXPECT_EQ(tab->error()->message, QStringLiteral("Apply or discard your pending edits before refreshing."));
    EXPECT_TRUE(tabs->connection().scripts.isEmpty());
    EXPECT_EQ(tab->result()->rows.size(), 10) << "the page stays";

    runTask(tab->sort(1, false));
    EXPECT_EQ(tabs->connection().scripts.size(), 1);

    // An open cell editor blocks refreshing just as staged edits do, even with nothing staged.
    tab->setPending({});
    tab->setEditingCell(CellAddress{0, 1});
    runTask(tab->reload());
    EXPECT_EQ(tab->error()->message, QStringLiteral("Apply or discard your pending edits before refreshing."));
}

TEST(TabModelPaging, ReloadReadsTheMetadataAgainAndFallsBackToTheFirstPage)
{
    auto tabs = ConnectedTabs::sqlite(numbers(25));
    auto tab = tabs->tableTab(QStringLiteral("n"), 10);
    runTask(tab->loadPage(true));
    // Page 2 starts after 20 rows. Once only 5 rows remain it lies past the end, so reload() goes
    // back to page 0, whose short page also gives the total of 5.
    runTask(tab->goToPage(2));
    ASSERT_EQ(tab->result()->rows.size(), 5);
    tabs->exec(QStringLiteral("DELETE FROM n WHERE id > 5"));
    tabs->connection().catalogCalls.clear();

    runTask(tab->reload());
    EXPECT_TRUE(tabs->connection().catalogCalls.contains(QStringLiteral("columns")));
    EXPECT_EQ(tab->state().page, 0);
    EXPECT_EQ(tab->result()->rows.size(), 5);
    EXPECT_EQ(tab->totalCount(), 5);
}

// A bad filter fails in the database; the error is set beside the three rows already shown instead
// of replacing them.
TEST(TabModelPaging, AFailedPageKeepsThePreviousPageWithTheError)
{
    auto tabs = ConnectedTabs::sqlite(numbers(3));
    auto tab = tabs->tableTab(QStringLiteral("n"));
    runTask(tab->loadPage(true));
    TabState state = tab->state();
    state.rawWhere = QStringLiteral("no_such_column = 1");
    tab->setState(state);

    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->error());
    EXPECT_TRUE(tab->error()->message.contains(QStringLiteral("no_such_column")));
    ASSERT_TRUE(tab->result());
    EXPECT_EQ(tab->result()->rows.size(), 3);
    EXPECT_FALSE(tab->loading());
}

// Counting works before any page has loaded. When a later count fails, the old total of 3 is
// dropped, as it no longer fits the filter, and the message goes to countError().
TEST(TabModelPaging, CountsReadOnlyWholeNumbers)
{
    auto tabs = ConnectedTabs::sqlite(numbers(3));
    auto tab = tabs->tableTab(QStringLiteral("n"));
    runTask(tab->count());
    EXPECT_EQ(tab->totalCount(), 3);
    ASSERT_EQ(tabs->connection().scripts.size(), 1);

    TabState state = tab->state();
    state.rawWhere = QStringLiteral("nope = 1");
    tab->setState(state);
    runTask(tab->count());
    EXPECT_FALSE(tab->totalCount());
    ASSERT_TRUE(tab->countError());
    EXPECT_TRUE(tab->countError()->contains(QStringLiteral("nope")));
    EXPECT_FALSE(tab->counting());
}

// Loading without a connection ends quietly: no error is set and the loading flag does not stick.
TEST(TabModelPaging, ADisconnectedSessionLoadsNothing)
{
    auto tabs = ConnectedTabs::sqlite(numbers(3));
    auto tab = tabs->tableTab(QStringLiteral("n"));
    tabs->session->disconnect();
    runTask(tab->loadPage(true));
    EXPECT_FALSE(tab->loading());
    EXPECT_FALSE(tab->error());
    EXPECT_FALSE(tab->result());
}
