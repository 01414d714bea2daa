/*
 * Follows filters and sorting of a table tab from the draft to the rows that come back. A draft is
 * a copy of the tab's state: it is read with filterDraft(), changed, put back with
 * setFilterDraft(), and takes effect once applyFilterDraft() has copied its filters into the
 * state. Applying does not fetch anything, so the tests load the page afterwards. The last test
 * sets the state directly and sends it through page load, count and export, which have to refuse
 * the same text in the same words.
 */
#include "session/ExportRun.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// Two rows are 'pome', two are 'drupe' and the fig has no kind, so each filter below has a known
// answer and IS NULL has one match.
const QString kFruit = QStringLiteral("CREATE TABLE fruit(id INTEGER PRIMARY KEY, name TEXT, kind TEXT);"
                                      "INSERT INTO fruit VALUES (1, 'apple', 'pome'), (2, 'pear', 'pome'),"
                                      "(3, 'plum', 'drupe'), (4, 'cherry', 'drupe'), (5, 'fig', NULL)");

Filter filter(const QString &column, FilterOp op, const QString &value, bool enabled = true)
{
    return Filter{QUuid::createUuid(), column, op, value, enabled};
}

// Lists the second column of the loaded page in row order, so a comparison checks the sort as well
// as the filter. It needs a loaded result, and a NULL name appears as the word NULL.
QStringList names(const TabModel &tab)
{
    QStringList list;
    for (const ResultRow &row : tab.result()->rows)
        list.append(row.values.value(1).value_or(QStringLiteral("NULL")));
    return list;
}

} // namespace

TEST(TabModelFilters, AppliedFiltersSelectOnlyMatchingRowsFromTheFirstPage)
{
    auto tabs = ConnectedTabs::sqlite(kFruit);
    // Two rows to a page, so the five rows need three pages and there is a second one to leave.
    auto tab = tabs->tableTab(QStringLiteral("fruit"), 2);
    runTask(tab->loadPage(true));
    // Page numbers start at 0. Moving to the second page makes the return to the first visible
    // once the filter is applied.
    runTask(tab->goToPage(1));
    ASSERT_EQ(tab->state().page, 1);

    TabState draft = tab->filterDraft();
    draft.addFilter(filter(QStringLiteral("kind"), FilterOp::eq, QStringLiteral("drupe")));
    tab->setFilterDraft(draft);
    EXPECT_TRUE(tab->state().filterGroups.isEmpty()) << "the draft stays local until applied";

    // The page and the total both belong to the old set of rows. Staying on page 1 would skip the
    // two matches, since they fill page 0, and the total is forgotten until it is counted again.
    tab->applyFilterDraft();
    EXPECT_EQ(tab->state().page, 0);
    EXPECT_FALSE(tab->totalCount());
    EXPECT_EQ(tab->state().filterGroups, tab->filterDraft().filterGroups);
    runTask(tab->loadPage(true));
    EXPECT_EQ(names(*tab), (QStringList{QStringLiteral("plum"), QStringLiteral("cherry")}));
    EXPECT_TRUE(tabs->connection().scripts.last().contains(QStringLiteral("WHERE (\"kind\" = 'drupe')")));

    runTask(tab->count());
    EXPECT_EQ(tab->totalCount(), 2) << "counts follow the filter";
}

TEST(TabModelFilters, ApplyingCopiesOnlyTheFilters)
{
    auto tabs = ConnectedTabs::sqlite(kFruit);
    auto tab = tabs->tableTab(QStringLiteral("fruit"));
    TabState draft = tab->filterDraft();
    // The title and the sort are changed along with the filters to show that they do not reach the
    // state. The raw condition and the conjunction count as filters and do.
    draft.title = QStringLiteral("other");
    draft.sort = {SortKey{QStringLiteral("name"), true}};
    draft.rawWhere = QStringLiteral("id > 3");
    draft.groupConjunction = Conjunction::or_;
    tab->setFilterDraft(draft);

    tab->applyFilterDraft();
    EXPECT_EQ(tab->state().title, QStringLiteral("fruit"));
    EXPECT_TRUE(tab->state().sort.isEmpty());
    EXPECT_EQ(tab->state().rawWhere, QStringLiteral("id > 3"));
    EXPECT_EQ(tab->state().groupConjunction, Conjunction::or_);
    EXPECT_EQ(tab->filterDraft().title, QStringLiteral("fruit")) << "the draft follows the new state";
    runTask(tab->loadPage(true));
    // The condition id > 3 leaves rows 4 and 5.
    EXPECT_EQ(names(*tab), (QStringList{QStringLiteral("cherry"), QStringLiteral("fig")}));
}

TEST(TabModelFilters, MovingFiltersToRawKeepsOnlyTheOnesThatTakePart)
{
    auto tabs = ConnectedTabs::sqlite(kFruit);
    auto tab = tabs->tableTab(QStringLiteral("fruit"));
    TabState draft = tab->filterDraft();
    draft.addFilter(filter(QStringLiteral("kind"), FilterOp::isNull, QString()));
    // Switched off, so it takes no part in the condition and is dropped when the filters become
    // text.
    draft.addFilter(filter(QStringLiteral("name"), FilterOp::eq, QStringLiteral("plum"), false));
    tab->setFilterDraft(draft);

    tab->moveFiltersToRaw();
    // The raw text is written into the draft like any other change, and the filter groups are
    // emptied so that the condition does not apply twice.
    EXPECT_EQ(tab->filterDraft().rawWhere, QStringLiteral("(\"kind\" IS NULL)"));
    EXPECT_TRUE(tab->filterDraft().filterGroups.isEmpty());
    EXPECT_TRUE(tab->state().rawWhere.isEmpty()) << "the state waits for Apply";

    tab->applyFilterDraft();
    runTask(tab->loadPage(true));
    EXPECT_EQ(names(*tab), QStringList{QStringLiteral("fig")});

    // With nothing but a switched-off filter there is no condition to write, so the raw text stays
    // empty while the group is still removed.
    TabState disabled = tab->filterDraft();
    disabled.rawWhere.clear();
    disabled.addFilter(filter(QStringLiteral("name"), FilterOp::eq, QStringLiteral("plum"), false));
    tab->setFilterDraft(disabled);
    tab->moveFiltersToRaw();
    EXPECT_EQ(tab->filterDraft().rawWhere, QString());
    EXPECT_TRUE(tab->filterDraft().filterGroups.isEmpty());

    const QString before = tab->filterDraft().rawWhere;
    tab->moveFiltersToRaw(); // no filters: nothing happens
    EXPECT_EQ(tab->filterDraft().rawWhere, before);
}

TEST(TabModelFilters, SortingReplacesTheSortAndReturnsToTheFirstPage)
{
    auto tabs = ConnectedTabs::sqlite(kFruit);
    auto tab = tabs->tableTab(QStringLiteral("fruit"), 2);
    // The argument is a column index into the loaded page. Before the first load it cannot be
    // turned into a name, so the call leaves the state alone.
    runTask(tab->sort(1, true));
    EXPECT_TRUE(tab->state().sort.isEmpty()) << "no page, nothing to sort by";

    TabState state = tab->state();
    // Two sort keys and a second page to begin with, so the call below has something to replace
    // and a page to leave.
    state.sort = {SortKey{QStringLiteral("kind"), true}, SortKey{QStringLiteral("id"), false}};
    tab->setState(state);
    runTask(tab->loadPage(true));
    runTask(tab->goToPage(1));

    // Index 1 is the name column. Sorted downwards the names run plum, pear, fig, cherry, apple,
    // and a page holds the first two. The sort loads the page itself, with no separate call.
    runTask(tab->sort(1, false));
    EXPECT_EQ(tab->state().sort, (QList<SortKey>{SortKey{QStringLiteral("name"), false}}));
    EXPECT_EQ(tab->state().page, 0);
    EXPECT_EQ(names(*tab), (QStringList{QStringLiteral("plum"), QStringLiteral("pear")}));

    // The page has three columns, so 9 names none of them and the sort by name stays.
    runTask(tab->sort(9, true));
    EXPECT_EQ(tab->state().sort.first().column, QStringLiteral("name")) << "an index outside the page does nothing";
}

// A NUL ends the statement where the driver hands it over: the engine would see a cut
// condition and answer with a syntax error about text the user never wrote.
TEST(TabModelFilters, AFilterHoldingANulIsRefusedBeforeSendingNamingItsColumn)
{
    // Built from parts with QChar(0) in the middle, which keeps the character inside the string as
    // part of its length.
    const QString nul = QStringLiteral("pl") + QChar(0) + QStringLiteral("um");
    const QString remedy = QStringLiteral(" holds a NUL character, which cannot be sent as text. Remove it and filter again.");
    struct Case {
        const char *name;
        QList<Filter> filters;
        QString raw;
        // No value means that the text is never sent, so the tab has to work as if the NUL were
        // not there.
        std::optional<QString> refusal;
    };
    const QList<Case> cases = {
        {"value of an active filter", {filter(QStringLiteral("name"), FilterOp::eq, nul)}, {},
         QStringLiteral("The filter value for column \"name\"") + remedy},
        {"value of an in-list filter behind another", {filter(QStringLiteral("kind"), FilterOp::eq, QStringLiteral("pome")),
                                                        filter(QStringLiteral("name"), FilterOp::inList, nul)}, {},
         QStringLiteral("The filter value for column \"name\"") + remedy},
        {"raw condition", {}, QStringLiteral("name = '") + nul + u'\'', QStringLiteral("The WHERE condition") + remedy},
        {"disabled filter", {filter(QStringLiteral("name"), FilterOp::eq, nul, false)}, {}, std::nullopt},
        {"operator that takes no value", {filter(QStringLiteral("kind"), FilterOp::isNull, nul)}, {}, std::nullopt},
    };
    auto tabs = ConnectedTabs::sqlite(kFruit);
    QTemporaryDir folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new tab for each case, so an error from the case before cannot be mistaken for this
        // one. The connection is shared, which is why the number of scripts is compared with a
        // value taken just before.
        auto tab = tabs->tableTab(QStringLiteral("fruit"));
        TabState state = tab->state();
        FilterGroup group;
        group.filters = c.filters;
        state.filterGroups = {group};
        state.rawWhere = c.raw;
        tab->setState(state);
        const qsizetype sentBefore = tabs->connection().scripts.size();

        // Page load, count and export each build their own statement from the state, so each of
        // them has to make the check.
        runTask(tab->loadPage(true));
        runTask(tab->count());
        ExportRun exporting(tab.get(), Exporters::Format::csv, std::nullopt);
        runTask(exporting.exportTo(folder.filePath(QStringLiteral("fruit.csv"))));

        // The switched-off filter and IS NULL leave their value out of the statement. All three
        // ways of reading have to succeed for them.
        if (!c.refusal) {
            ASSERT_FALSE(tab->error()) << tab->error()->message.toStdString();
            EXPECT_TRUE(tab->totalCount());
            EXPECT_TRUE(exporting.done());
            continue;
        }
        ASSERT_TRUE(tab->error());
        EXPECT_EQ(tab->error()->message, *c.refusal);
        EXPECT_EQ(tab->countError(), *c.refusal);
        EXPECT_EQ(exporting.error(), *c.refusal);
        // A refusal ends the attempt early, so the flags for running work must be off again, or
        // the tab would look busy for good.
        EXPECT_FALSE(tab->loading());
        EXPECT_FALSE(tab->counting());
        EXPECT_EQ(tabs->connection().scripts.size(), sentBefore) << "nothing reached the engine";
    }
}
