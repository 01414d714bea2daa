/*
 * Checks how a tab reacts to writes, on models made without a session, so nothing is fetched. The
 * centre is setState: it notifies on every write, replaces the filter draft when a filter part
 * differs, and cancels the section load when the segment differs. The remaining test covers the
 * setters of single fields, where an equal write is silent if the value can be compared.
 */
#include "session/TabModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace marlox;

namespace {

// The title matters: a later test expects the draft to keep "orders" after the state has been
// renamed.
TabState tableState()
{
    TabState state;
    state.kind = TabKind::forTable(TableRef{QStringLiteral("public"), QStringLiteral("orders"), false});
    state.title = QStringLiteral("orders");
    return state;
}

Filter filterOn(const char *column)
{
    return Filter{QUuid::createUuid(), QString::fromLatin1(column), FilterOp::eq, QStringLiteral("1"), true};
}

} // namespace

TEST(TabModel, StartsFromItsState)
{
    const TabState state = tableState();
    TabModel tab(state, nullptr);
    EXPECT_EQ(tab.id(), state.id);
    EXPECT_EQ(tab.state().id, state.id);
    EXPECT_EQ(tab.filterDraft().id, state.id);
    // Nothing has been loaded yet, so the tab does not know how to address a row.
    EXPECT_EQ(tab.rowIdentifier(), RowIdentifier::unaddressable());
    EXPECT_TRUE(tab.pending().isEmpty());
    EXPECT_FALSE(tab.sectionLoad());
    // Distinct from the start, so a count and a structure fetch cannot be taken for each other.
    EXPECT_NE(tab.countRequest(), tab.structureRequest());
}

TEST(TabModel, EditsThatAreNotFiltersLeaveTheDraftAndTheSectionLoadAlone)
{
    TabModel tab(tableState(), nullptr);
    // Stands for a running load. The test's copy of the token shares its cancellation with the one
    // given to the tab, so it shows what the tab did.
    const CancelToken load = CancelToken::create();
    tab.setSectionLoad(load);
    tab.setPresentedSection(QStringLiteral("data"));
    const QUuid loadID = tab.sectionLoadID();
    QSignalSpy draftChanges(&tab, &TabModel::filterDraftChanged);
    QSignalSpy stateChanges(&tab, &TabModel::stateChanged);

    TabState state = tab.state();
    state.isPinned = true;
    state.title = QStringLiteral("renamed");
    state.sql = QStringLiteral("SELECT 1");
    state.page = 4;
    state.sort = {SortKey{QStringLiteral("id"), false}};
    tab.setState(state);
    tab.setState(state); // identical: still notifies, reacts no further

    EXPECT_EQ(stateChanges.count(), 2);
    EXPECT_EQ(draftChanges.count(), 0);
    // The draft lags behind on purpose: the rename alone does not reach it.
    EXPECT_EQ(tab.filterDraft().title, QStringLiteral("orders"));
    EXPECT_FALSE(load.isCancelled());
    EXPECT_EQ(tab.sectionLoadID(), loadID);
    EXPECT_EQ(tab.presentedSection(), QStringLiteral("data"));
}

TEST(TabModel, NewFiltersReplaceTheWholeDraft)
{
    // Each case changes a single filter part, so each part is shown to be enough to replace the
    // draft.
    const struct {
        const char *what;
        std::function<void(TabState &)> change;
    } cases[] = {
        {"raw condition", [](TabState &s) { s.rawWhere = QStringLiteral("x > 5"); }},
        {"conjunction", [](TabState &s) { s.groupConjunction = Conjunction::or_; }},
        {"groups", [](TabState &s) { s.addFilter(filterOn("a")); }},
    };
    for (const auto &c : cases) {
        TabModel tab(tableState(), nullptr);
        QSignalSpy draftChanges(&tab, &TabModel::filterDraftChanged);
        TabState state = tab.state();
        // Page and title would not reach the draft on their own. Here they travel with the filter
        // change, which shows that the whole state is copied and not just the filter part.
        state.page = 3;
        state.title = QStringLiteral("renamed");
        c.change(state);
        tab.setState(state);
        EXPECT_EQ(draftChanges.count(), 1) << c.what;
        EXPECT_EQ(tab.filterDraft().page, 3) << c.what;
        EXPECT_EQ(tab.filterDraft().title, QStringLiteral("renamed")) << c.what;
        EXPECT_EQ(tab.filterDraft().rawWhere, state.rawWhere) << c.what;
    }
}

TEST(TabModel, ANewSegmentCancelsTheSectionLoad)
{
    TabModel tab(tableState(), nullptr);
    const CancelToken load = CancelToken::create();
    tab.setSectionLoad(load);
    tab.setPresentedSection(QStringLiteral("data"));
    const QUuid loadID = tab.sectionLoadID();

    TabState state = tab.state();
    tab.setState(state); // same segment: nothing cancelled
    EXPECT_FALSE(load.isCancelled());

    state.segment = QStringLiteral("ddl");
    state.rawWhere = QStringLiteral("a = 1"); // both reactions run
    tab.setState(state);
    EXPECT_TRUE(load.isCancelled());
    EXPECT_FALSE(tab.sectionLoad());
    // The id changes along with the cancellation, so a load that remembers the old id can tell
    // that it is no longer the current one.
    EXPECT_NE(tab.sectionLoadID(), loadID);
    EXPECT_FALSE(tab.presentedSection());
    EXPECT_EQ(tab.filterDraft().segment, QStringLiteral("ddl"));
}

TEST(TabModel, EqualWritesOfComparableFieldsNotifyNobody)
{
    TabModel tab(tableState(), nullptr);
    QSignalSpy errors(&tab, &TabModel::errorChanged);
    DatabaseError error(QStringLiteral("boom"));
    error.position = 3;
    tab.setError(error);
    tab.setError(error);
    EXPECT_EQ(errors.count(), 1);
    // The message stays "boom"; the position alone makes the error different, so the count goes
    // from 1 to 2.
    error.position = 4;
    tab.setError(error);
    EXPECT_EQ(errors.count(), 2);

    QSignalSpy pending(&tab, &TabModel::pendingChanged);
    PendingChanges staged;
    staged.set(RowKey{{QStringLiteral("1")}}, QStringLiteral("a"), QStringLiteral("x"));
    tab.setPending(staged);
    tab.setPending(staged);
    EXPECT_EQ(pending.count(), 1);

    QSignalSpy results(&tab, &TabModel::resultsChanged);
    tab.setResults({});
    tab.setResults({});
    EXPECT_EQ(results.count(), 2) << "results have no equality and notify on every write";
}
