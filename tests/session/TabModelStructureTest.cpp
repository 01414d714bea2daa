/*
 * Runs table tabs over a connected session and checks when a section is fetched, when a running
 * fetch is interrupted, and when an earlier result is reused. Several tests pick a section with
 * showSection, start loadSelectedSection and turn the event loop until the load is done; others
 * call loadStructure or loadPage directly. What reached the server is read from the wrapped
 * connection, where metadata reads appear in catalogCalls and page statements in scripts. Reads
 * that would not end by themselves, and a gate on execution, hold a load in the middle so that the
 * tab can be examined there.
 */
#include "session/TabTestSupport.h"
#include "support/RunTask.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// The tests below expect this index name and exactly two columns back. The last statement has no
// closing semicolon, so a test that appends another one has to begin with "; ".
const QString kBooks = QStringLiteral("CREATE TABLE books(id INTEGER PRIMARY KEY, title TEXT);"
                                      "CREATE INDEX books_title ON books(title);"
                                      "INSERT INTO books VALUES (1, 'a'), (2, 'b')");

// A read that runs until it is interrupted.
const QString kEndless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                        "SELECT count(*) FROM c");

// Writes the whole state back with only the segment changed, because setState is where the tab
// reacts to a new segment and cancels the section load that is under way.
void showSection(TabModel &tab, const QString &section)
{
    TabState state = tab.state();
    state.segment = section;
    tab.setState(state);
}

} // namespace

TEST(TabModelStructure, FlippingSectionsWithinThePauseFetchesNothing)
{
    auto tabs = ConnectedTabs::sqlite(kBooks);
    auto tab = tabs->tableTab(QStringLiteral("books"));

    // Keeps the superseded loads alive, so that the test can also check that the first one comes
    // to an end.
    std::vector<std::unique_ptr<Started<void>>> loads;
    for (const QString &section : {QStringLiteral("indexes"), QStringLiteral("ddl"), QStringLiteral("structure")}) {
        showSection(*tab, section);
        loads.push_back(std::make_unique<Started<void>>(tab->loadSelectedSection()));
        // Has to stay shorter than the tab's pause, or a section would be presented before the
        // next switch.
        spinFor(100);
        EXPECT_FALSE(tab->presentedSection());
    }
    showSection(*tab, QStringLiteral("indexes"));
    loads.push_back(std::make_unique<Started<void>>(tab->loadSelectedSection()));
    ASSERT_TRUE(waitUntil([&] { return loads.back()->done(); }));
    ASSERT_TRUE(waitUntil([&] { return loads.front()->done(); }));

    // The list is compared whole, so a fetch from any of the abandoned stops would show as an
    // extra entry.
    EXPECT_EQ(tabs->connection().catalogCalls, QStringList{QStringLiteral("indexes")}) << "only the last stop loads";
    EXPECT_TRUE(tabs->connection().scripts.isEmpty());
    EXPECT_EQ(tab->presentedSection(), QStringLiteral("indexes"));
    ASSERT_FALSE(tab->indexesInfo().isEmpty());
    EXPECT_EQ(tab->indexesInfo().first().name, QStringLiteral("books_title"));
    EXPECT_FALSE(tab->sectionLoad());
    EXPECT_FALSE(tab->structureLoading());

    // Once per connection: a second visit fetches nothing.
    runTask(tab->loadSelectedSection());
    EXPECT_EQ(tabs->connection().catalogCalls.size(), 1);
    EXPECT_FALSE(tab->structureLoading());
}

TEST(TabModelStructure, LeavingTheDDLSectionInterruptsItsFetch)
{
    // The endless read goes ahead of the DDL fetch, so the load can finish in time only by being
    // interrupted.
    auto tabs = ConnectedTabs::sqlite(kBooks, {.beforeTableDDL = kEndless});
    auto tab = tabs->tableTab(QStringLiteral("books"));
    // A known old value shows whether the interrupted fetch wrote anything, even an empty text.
    tab->setDdl(QStringLiteral("earlier"));
    showSection(*tab, QStringLiteral("ddl"));

    Started<void> load(tab->loadSelectedSection());
    ASSERT_TRUE(waitUntil([&] { return tab->structureLoading(); }));
    spinFor(50); // the endless read is running on the driver's queue
    QElapsedTimer clock;
    clock.start();
    showSection(*tab, QStringLiteral("data"));
    ASSERT_TRUE(waitUntil([&] { return load.done(); }, 5000)) << "the fetch was interrupted";

    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(tab->ddl(), QStringLiteral("earlier"));
    EXPECT_FALSE(tab->error());
    // An interrupted section must not count as loaded, or the next visit would show the old text
    // without fetching.
    EXPECT_FALSE(tab->loadedStructureSections().contains(QStringLiteral("ddl")));
    EXPECT_FALSE(tab->presentedSection());
    EXPECT_FALSE(tab->structureLoading());
}

TEST(TabModelStructure, LeavingTheDataSectionInterruptsItsPageLoad)
{
    // Creating the view does not run its query, so the setup ends at once; only reading a page
    // from the view is endless.
    auto tabs = ConnectedTabs::sqlite(kBooks + QStringLiteral("; CREATE VIEW endless AS ") + kEndless);
    auto tab = tabs->tableTab(QStringLiteral("endless"));
    showSection(*tab, QStringLiteral("data"));

    Started<void> load(tab->loadSelectedSection());
    // The page statement is recorded in scripts, so a non-empty list means the load has got as far
    // as the connection.
    ASSERT_TRUE(waitUntil([&] { return !tabs->connection().scripts.isEmpty(); }));
    spinFor(50); // the endless page statement is running on the driver's queue
    QElapsedTimer clock;
    clock.start();
    showSection(*tab, QStringLiteral("ddl"));
    ASSERT_TRUE(waitUntil([&] { return load.done(); }, 5000)) << "the page load was interrupted";

    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(tab->loading());
    EXPECT_FALSE(tab->hasLoaded());
    EXPECT_FALSE(tab->error()) << "leaving the section is no failure";

    // The next section finds the connection free.
    runTask(tab->loadSelectedSection());
    EXPECT_TRUE(tab->ddl().contains(QStringLiteral("endless")));
}

TEST(TabModelStructure, SectionsLoadAgainAfterAReconnect)
{
    auto tabs = ConnectedTabs::sqlite(kBooks);
    auto tab = tabs->tableTab(QStringLiteral("books"));
    runTask(tab->loadStructure(QStringLiteral("ddl")));
    EXPECT_TRUE(tab->ddl().contains(QStringLiteral("CREATE TABLE books")));
    runTask(tab->loadStructure(QStringLiteral("ddl")));
    EXPECT_EQ(tabs->connection().catalogCalls, QStringList{QStringLiteral("tableDDL")});

    // connection() returns the connection opened last, so after the reconnect the list starts
    // empty. One entry at the end therefore means one new fetch, not the old one still being
    // counted.
    tabs->session->disconnect();
    connectOrFail(tabs->session);
    runTask(tab->loadStructure(QStringLiteral("ddl")));
    EXPECT_EQ(tabs->connection().catalogCalls, QStringList{QStringLiteral("tableDDL")}) << "on the new connection";
}

TEST(TabModelStructure, StructureUsesTheMetadataThePageLoaded)
{
    auto tabs = ConnectedTabs::sqlite(kBooks);
    auto tab = tabs->tableTab(QStringLiteral("books"));
    runTask(tab->loadPage(true));
    // Compared with itself later, so the test does not depend on which metadata a page load reads.
    const QStringList afterPage = tabs->connection().catalogCalls;

    runTask(tab->loadStructure(QStringLiteral("structure")));
    EXPECT_EQ(tabs->connection().catalogCalls, afterPage) << "the columns are already there";
    EXPECT_EQ(tab->columnsInfo().size(), 2);
    EXPECT_TRUE(tab->loadedStructureSections().contains(QStringLiteral("structure")));

    // A second tab has loaded no page, so loadStructure has to bring both the columns and the row
    // identifier by itself.
    auto fresh = tabs->tableTab(QStringLiteral("books"));
    runTask(fresh->loadStructure(QStringLiteral("structure")));
    EXPECT_EQ(fresh->columnsInfo().size(), 2);
    EXPECT_EQ(fresh->rowIdentifier(), RowIdentifier::sqliteRowid());
}

TEST(TabModelStructure, AFailedFetchShowsItsErrorAndIsTriedAgain)
{
    auto tabs = ConnectedTabs::postgres(QString());
    MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_PG");
    auto tab = tabs->tableTab(QStringLiteral("missing"));
    runTask(tab->loadStructure(QStringLiteral("ddl")));
    ASSERT_TRUE(tab->error());
    EXPECT_FALSE(tab->loadedStructureSections().contains(QStringLiteral("ddl")));
    EXPECT_TRUE(tabs->session->state().is(SessionState::connected));

    // The failed section was not marked as loaded, so this call fetches again and the count goes
    // from 1 to 2.
    runTask(tab->loadStructure(QStringLiteral("ddl")));
    EXPECT_EQ(tabs->connection().catalogCalls.size(), 2);

    auto query = tabs->queryTab(QStringLiteral("SELECT 1"));
    runTask(query->loadStructure(QStringLiteral("ddl")));
    EXPECT_EQ(tabs->connection().catalogCalls.size(), 2) << "a query tab loads no structure";
}

TEST(TabModelStructure, TheDataSectionWaitsForARunningPageLoad)
{
    auto tabs = ConnectedTabs::sqlite(kBooks);
    auto tab = tabs->tableTab(QStringLiteral("books"));
    // Declared before the two loads, so it is destroyed after them.
    Gate held;
    tabs->connection().setExecuteGate(&held);
    Started<void> page(tab->loadPage(true));
    ASSERT_TRUE(waitUntil([&] { return tabs->connection().scripts.size() == 1; }));

    Started<void> section(tab->loadSelectedSection());
    // Long enough for the pause to run out: the section is presented by now, but its load still
    // waits for the held page.
    spinFor(400);
    EXPECT_EQ(tab->presentedSection(), QStringLiteral("data"));
    EXPECT_FALSE(section.done());
    held.open();
    ASSERT_TRUE(waitUntil([&] { return section.done() && page.done(); }));
    EXPECT_EQ(tabs->connection().scripts.size(), 1) << "no second page load";
    EXPECT_TRUE(tab->hasLoaded());
}
