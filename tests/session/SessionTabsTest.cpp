/*
 * Exercises the tabs of a session: how they are opened, titled, reused, pinned, selected, closed,
 * stored and restored. Expectations look at two places, the live tab list and what the local store
 * holds, namely the workspace rows and the "selectedTab." setting. Restoring is tested by building
 * a second Session over the same store while the first one still lives. No test here calls
 * connect, so tab handling is checked without a database session being opened first.
 */
#include "session/SessionTestSupport.h"
#include "support/RunTask.h"

#include "model/UuidText.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

TableRef tableRef(std::optional<QString> schema, QString name, bool isView = false)
{
    return TableRef{std::move(schema), std::move(name), isView};
}

QStringList titles(const Session &session)
{
    QStringList list;
    for (const TabModel *tab : session.tabs())
        list.append(tab->state().title);
    return list;
}

// A missing setting reads as an empty string here, so a test that must prove the setting is gone
// asks the store directly.
QString selectedSetting(AppHarness &harness, const Session &session)
{
    return harness.store->setting(QStringLiteral("selectedTab.") + uuidText(session.id())).value_or(QString());
}

// Counts the workspace writes of one connection by watching its stored rows change.
qsizetype workspaceRows(AppHarness &harness, const Session &session)
{
    // This is the number of rows stored now, not a tally of writes. To detect a write, a test
    // first empties the rows and then looks whether they come back.
    return harness.store->workspaceJSON(session.id()).size();
}

struct TabsFixture {
    // The body runs after both members are initialised, so store and model exist before the record
    // is added, and the null default of the pointer is then replaced.
    TabsFixture() { session = harness.add(sqliteConfig(makeSqliteFile(harness.folder))); }
    AppHarness harness;
    Session *session = nullptr;
};

} // namespace

TEST(SessionTabs, QueryTabsAreNumberedByTheQueryTabsOpen)
{
    TabsFixture f;
    Session *session = f.session;
    TabModel *first = session->newQueryTab();
    // A table tab and the pad are opened between the two query tabs to show that neither takes up
    // a number.
    session->openTable(tableRef(std::nullopt, QStringLiteral("t")));
    session->openPad();
    EXPECT_EQ(first->state().title, QStringLiteral("Query 1"));

    // Three tabs are open but only one is a query tab, so the number is 1 + 1 = 2. The explicit
    // empty text differs from leaving the argument out, which lets the active tab supply the text.
    TabModel *second = session->newQueryTab(QString());
    EXPECT_EQ(second->state().title, QStringLiteral("Query 2"));
    EXPECT_EQ(second->state().sql, QString()) << "an empty text given stays empty";
    // Closing the first leaves one query tab, so the next number is again 1 + 1 = 2 although
    // "Query 2" is still open. Titles are therefore no key; tabs are told apart by id.
    session->close(first->id());
    EXPECT_EQ(session->newQueryTab()->state().title, QStringLiteral("Query 2")) << "titles may repeat";
    EXPECT_EQ(session->newQueryTab(QStringLiteral("SELECT 1"), QStringLiteral("Mine"))->state().title,
              QStringLiteral("Mine"));
}

TEST(SessionTabs, NewQueryTabFromATableTabStartsWithItsFirstRows)
{
    TabsFixture f;
    f.session->openTable(tableRef(QStringLiteral("main"), QStringLiteral("orders")));
    TabModel *query = f.session->newQueryTab();
    // The expectation is built with the dialect's own page statement plus a semicolon, so the test
    // follows changes in the SQL wording while still fixing the table, the 100 and the 0.
    EXPECT_EQ(query->state().sql,
              SQLDialect::forKind(DatabaseKind::sqlite)
                      .pageSQL(tableRef(QStringLiteral("main"), QStringLiteral("orders")), {}, {}, std::nullopt, {}, 100, 0)
                  + u';');
    // The query tab just opened is now the active one, so there is no table to take a statement
    // from.
    EXPECT_EQ(f.session->newQueryTab()->state().sql, QString()) << "from a query tab the text starts empty";
}

TEST(SessionTabs, PadAndTableTabsAreReusedWithoutWriting)
{
    TabsFixture f;
    Session *session = f.session;
    // The setting has to be stored before the pad is opened, because the new pad tab takes its
    // text from it.
    f.harness.store->setSetting(QStringLiteral("queryPad"), QStringLiteral("SELECT 42"));
    TabModel *pad = session->openPad();
    EXPECT_EQ(pad->state().title, QStringLiteral("Query Pad"));
    EXPECT_EQ(pad->state().sql, QStringLiteral("SELECT 42"));
    TabModel *orders = session->openTable(tableRef(std::nullopt, QStringLiteral("orders")));
    EXPECT_EQ(orders->state().pageSize, f.harness.app->settings().pageSize);

    f.harness.store->saveWorkspaceJSON({}, session->id()); // a later write would show here
    // The orders tab was opened last, so getting the pad back must also move the selection, not
    // just return the same pointer.
    EXPECT_EQ(session->openPad(), pad);
    EXPECT_EQ(session->selectedTabID(), pad->id());
    EXPECT_EQ(session->openTable(tableRef(std::nullopt, QStringLiteral("orders"))), orders);
    EXPECT_EQ(session->selectedTabID(), orders->id());
    EXPECT_EQ(workspaceRows(f.harness, *session), 0) << "reusing a tab writes nothing";

    // Whether the reference is a view is part of a tab's identity, along with the name.
    EXPECT_NE(session->openTable(tableRef(std::nullopt, QStringLiteral("orders"), true)), orders)
        << "a view of the same name is another tab";
    // The last argument asks for a new tab even though one for the same table is open.
    EXPECT_NE(session->openTable(tableRef(std::nullopt, QStringLiteral("orders")), std::nullopt, true), orders);
    // An unfiltered tab of the table exists, yet a filter leads to a tab of its own, which starts
    // with the filter in a single group.
    Filter filter;
    filter.column = QStringLiteral("id");
    filter.value = QStringLiteral("1");
    TabModel *filtered = session->openTable(tableRef(std::nullopt, QStringLiteral("orders")), filter);
    EXPECT_NE(filtered, orders);
    ASSERT_EQ(filtered->state().filterGroups.size(), 1);
    // Pad, orders, the view, the forced tab and the filtered tab make five. The rows were emptied
    // after the first two were opened, so five rows mean a write stores the whole list, not just
    // the new tab.
    EXPECT_EQ(workspaceRows(f.harness, *session), session->tabs().size()) << "a new tab writes at once";
}

TEST(SessionTabs, MySQLTableTabsAreTitledWithTheirDatabase)
{
    AppHarness harness;
    // A name and a kind are enough for this record, as the titles come from the table reference
    // and the kind of database.
    ConnectionConfig config(QStringLiteral("maria"), DatabaseKind::mysql);
    Session *session = harness.add(config);
    EXPECT_EQ(session->openTable(tableRef(QStringLiteral("shop"), QStringLiteral("orders")))->state().title,
              QStringLiteral("shop.orders"));
    EXPECT_EQ(session->openTable(tableRef(std::nullopt, QStringLiteral("loose")))->state().title, QStringLiteral("loose"));

    // The counterpart on SQLite: the same reference with a schema is titled by the table name
    // alone.
    TabsFixture f;
    EXPECT_EQ(f.session->openTable(tableRef(QStringLiteral("shop"), QStringLiteral("orders")))->state().title,
              QStringLiteral("orders"));
}

TEST(SessionTabs, ClosingMovesTheSelectionToTheNeighbour)
{
    TabsFixture f;
    Session *session = f.session;
    TabModel *a = session->newQueryTab(QString(), QStringLiteral("A"));
    TabModel *b = session->newQueryTab(QString(), QStringLiteral("B"));
    TabModel *c = session->newQueryTab(QString(), QStringLiteral("C"));
    // The id is copied because it is still compared after that tab has been closed, when the
    // pointer must no longer be used.
    const QUuid aID = a->id();

    // The order is A, B, C. Closing B at index 1 moves C to index 1, and C gets the selection.
    // Closing C then leaves index 1 past the end, so the selection goes to A.
    session->setSelectedTabID(b->id());
    session->close(b->id());
    EXPECT_EQ(session->selectedTabID(), c->id()) << "the tab now at the closed position";
    session->close(c->id());
    EXPECT_EQ(session->selectedTabID(), aID) << "the new last tab";
    EXPECT_EQ(selectedSetting(f.harness, *session), uuidText(aID));
    session->close(aID);
    EXPECT_EQ(session->selectedTabID(), std::nullopt);
    EXPECT_EQ(session->activeTab(), nullptr);
    // Read without the helper, since a removed setting and an empty one must be told apart.
    EXPECT_EQ(f.harness.store->setting(QStringLiteral("selectedTab.") + uuidText(session->id())), std::nullopt);
    EXPECT_EQ(workspaceRows(f.harness, *session), 0);

    // The request is logged before the completion, so for the last close they are the final two
    // events. Only the endings are compared because other text may stand before them.
    const QStringList events = f.harness.app->diagnostics().events();
    ASSERT_GE(events.size(), 2);
    EXPECT_TRUE(events.at(events.size() - 2).endsWith(QStringLiteral("closeRequested tab=") + uuidText(aID)));
    EXPECT_TRUE(events.last().endsWith(QStringLiteral("closeCompleted tab=") + uuidText(aID)));
}

TEST(SessionTabs, PinnedTabsCloseOnlyWithForceAndLeadTheList)
{
    TabsFixture f;
    Session *session = f.session;
    // The list keeps the order of creation, so index 3 is B wherever the session moves that tab.
    QList<TabModel *> tabs;
    for (const char *title : {"P1", "P2", "A", "B", "C"})
        tabs.append(session->newQueryTab(QString(), QString::fromLatin1(title)));
    session->togglePin(tabs.at(0)->id());
    session->togglePin(tabs.at(1)->id());
    const std::optional<QUuid> selected = session->selectedTabID();

    // A newly pinned tab goes behind those already pinned: P1, P2, A, B, C becomes P1, P2, B, A,
    // C.
    session->togglePin(tabs.at(3)->id());
    EXPECT_EQ(titles(*session), (QStringList{"P1", "P2", "B", "A", "C"}));
    // An unpinned tab goes to the head of the unpinned ones. B thus keeps its place, and unpinning
    // P1 then gives P2 pinned, followed by P1, B, A, C.
    session->togglePin(tabs.at(3)->id());
    session->togglePin(tabs.at(0)->id());
    EXPECT_EQ(titles(*session), (QStringList{"P2", "P1", "B", "A", "C"}));
    EXPECT_EQ(session->selectedTabID(), selected) << "pinning keeps the selection";

    session->close(tabs.at(1)->id());
    EXPECT_EQ(titles(*session).size(), 5) << "a pinned tab stays without force";
    // The refused close logs its request but no completion, which is why the request is the last
    // event.
    EXPECT_TRUE(f.harness.app->diagnostics().events().last().contains(QStringLiteral("closeRequested")));

    // P2 survives because it is pinned. P1 was unpinned above and goes with B and C.
    session->closeOtherTabs(tabs.at(2)->id());
    EXPECT_EQ(titles(*session), (QStringList{"P2", "A"}));
    EXPECT_EQ(session->selectedTabID(), tabs.at(2)->id());

    session->close(tabs.at(1)->id(), true);
    EXPECT_EQ(titles(*session), QStringList{"A"});
}

TEST(SessionTabs, SelectingCancelsTheSectionLoadOfTheTabLeft)
{
    TabsFixture f;
    Session *session = f.session;
    TabModel *first = session->openTable(tableRef(std::nullopt, QStringLiteral("a")));
    TabModel *second = session->openTable(tableRef(std::nullopt, QStringLiteral("b")));
    // The first tab must be the selected one before it gets a load, since the cancelling happens
    // when the selection leaves it.
    session->setSelectedTabID(first->id());
    const CancelToken load = CancelToken::create();
    first->setSectionLoad(load);
    first->setPresentedSection(QStringLiteral("data"));
    second->setPresentedSection(QStringLiteral("indexes"));
    QSignalSpy selections(session, &Session::selectedTabIDChanged);

    // Selecting the tab already selected must be a no-op: without that, a repeated click would
    // cancel its own running load.
    session->setSelectedTabID(first->id());
    EXPECT_EQ(selections.count(), 0);
    EXPECT_FALSE(load.isCancelled());

    session->setSelectedTabID(second->id());
    EXPECT_TRUE(load.isCancelled());
    EXPECT_FALSE(first->presentedSection());
    EXPECT_FALSE(second->presentedSection()) << "the new active tab presents its section afresh";
}

TEST(SessionTabs, ThreeTabsRestoreWithTheirSelection)
{
    TabsFixture f;
    Session *session = f.session;
    session->newQueryTab(QStringLiteral("SELECT 1"));
    TabModel *table = session->openTable(tableRef(QStringLiteral("main"), QStringLiteral("orders")));
    session->openPad();
    // The middle tab is selected so that a fallback to the first or last tab could not pass for a
    // restored selection.
    session->setSelectedTabID(table->id());
    session->persistWorkspace();
    const QUuid tableID = table->id();

    Session rebuilt(session->config(), *f.harness.store, f.harness.app.get());
    ASSERT_EQ(rebuilt.tabs().size(), 3);
    EXPECT_EQ(titles(rebuilt), titles(*session));
    EXPECT_EQ(rebuilt.selectedTabID(), tableID);
    EXPECT_EQ(rebuilt.activeTab()->state().kind, TabKind::forTable(tableRef(QStringLiteral("main"), QStringLiteral("orders"))));
    EXPECT_EQ(rebuilt.tabs().first()->state().sql, QStringLiteral("SELECT 1"));
    // Restored tabs must belong to the new session, not to the one that wrote them.
    EXPECT_EQ(rebuilt.tabs().first()->session(), &rebuilt);
}

TEST(SessionTabs, AnUnreadableTabIsSkippedAndTheOthersRestore)
{
    TabsFixture f;
    Session *session = f.session;
    TabModel *first = session->newQueryTab(QString(), QStringLiteral("first"));
    TabModel *second = session->newQueryTab(QString(), QStringLiteral("second"));
    session->newQueryTab(QString(), QStringLiteral("third"));
    session->setSelectedTabID(second->id());
    session->persistWorkspace();

    // The three texts fail at different stages: one is no JSON, one is JSON but not an object, and
    // one is an object whose title has the wrong type.
    for (const QString &broken : {QStringLiteral("{not json"), QStringLiteral("[1, 2]"), QStringLiteral("{\"title\": 7}")}) {
        QStringList rows = f.harness.store->workspaceJSON(session->id());
        ASSERT_EQ(rows.size(), 3);
        // The middle row is broken so that a readable tab stands on either side, showing that
        // reading goes on after the failure.
        rows[1] = broken;
        f.harness.store->saveWorkspaceJSON(rows, session->id());
        // The selection is stored again in each round, so no round depends on what an earlier
        // rebuilt session left there.
        f.harness.store->setSetting(QStringLiteral("selectedTab.") + uuidText(session->id()), uuidText(second->id()));

        Session rebuilt(session->config(), *f.harness.store, f.harness.app.get());
        EXPECT_EQ(titles(rebuilt), (QStringList{"first", "third"})) << broken.toStdString();
        EXPECT_EQ(rebuilt.selectedTabID(), first->id()) << "a selection naming the skipped tab falls back to the first";
        // The original session still holds all three tabs, so this puts three readable rows back
        // for the next round.
        session->persistWorkspace();
    }

    // All rows are readable here; only the selection is not an id, and it too falls back to the
    // first tab.
    f.harness.store->setSetting(QStringLiteral("selectedTab.") + uuidText(session->id()), QStringLiteral("garbage"));
    Session rebuilt(session->config(), *f.harness.store, f.harness.app.get());
    EXPECT_EQ(rebuilt.selectedTabID(), first->id());
}

TEST(SessionTabs, TenRequestsWithinTheDebounceWriteOnce)
{
    TabsFixture f;
    Session *session = f.session;
    TabModel *tab = session->newQueryTab();

    // Each write stores the tab's text as it is then: a write shows as a changed text.
    int writes = 0;
    // Opening the tab has already written it, so this text is the baseline and not the first
    // counted write.
    QString lastSeen = f.harness.store->workspaceJSON(session->id()).value(0);
    // Two writes between two looks would count as one, so the function is called after every step
    // and while polling.
    const auto sawWrite = [&] {
        const QString now = f.harness.store->workspaceJSON(session->id()).value(0);
        if (now != lastSeen) {
            ++writes;
            lastSeen = now;
        }
    };
    QElapsedTimer clock;
    clock.start();
    for (int request = 0; request < 10; ++request) {
        TabState state = tab->state();
        state.sql = QStringLiteral("SELECT %1").arg(request);
        tab->setState(state);
        session->schedulePersist();
        // The wait runs to a fixed time on the shared clock, 100 ms for request 0 up to 1000 ms
        // for request 9, so small delays do not add up over the loop.
        waitUntil([&] { return clock.elapsed() >= (request + 1) * 100; });
        sawWrite();
    }
    EXPECT_EQ(writes, 0) << "nothing is written while requests keep coming";
    ASSERT_TRUE(waitUntil([&] {
        sawWrite();
        return writes > 0;
    }));
    // Watching goes on until 2.5 s after the start, well past the first write, so that a second,
    // late one would be noticed.
    waitUntil([&] { return clock.elapsed() >= 2500; });
    sawWrite();
    EXPECT_EQ(writes, 1);
    // The single write holds the text of the last request, as the state is read when writing and
    // not when asking.
    EXPECT_TRUE(lastSeen.contains(QStringLiteral("SELECT 9")));
}

TEST(SessionTabs, PendingEditsAreSeenAndDisconnectDiscardsThem)
{
    TabsFixture f;
    Session *session = f.session;
    TabModel *table = session->openTable(tableRef(std::nullopt, QStringLiteral("t")));
    EXPECT_FALSE(session->hasPendingTabEdits());
    // An open cell editor counts as a pending edit even before any change is recorded.
    table->setEditingCell(CellAddress{0, 1});
    EXPECT_TRUE(session->hasPendingTabEdits());
    // The editor is closed again so that the next positive answer can only come from the recorded
    // deletion.
    table->setEditingCell(std::nullopt);
    PendingChanges pending;
    pending.deletes.insert(RowKey{});
    table->setPending(pending);
    EXPECT_TRUE(session->hasPendingTabEdits());

    session->disconnect();
    EXPECT_FALSE(session->hasPendingTabEdits());
    EXPECT_EQ(session->tabs().size(), 1) << "disconnecting keeps the tabs";
}
