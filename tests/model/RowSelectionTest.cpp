/*
 * Checks a set of row ids kept as inclusive runs. Whatever order or overlap the input has, the
 * runs come out sorted and joined, so equal selections have equal runs, and size, lookup and
 * iteration agree on them.
 */
#include "model/RowSelection.h"

#include <gtest/gtest.h>

#include <vector>

using namespace marlox;

namespace {

using Runs = QList<RowSelection::Run>;

std::vector<qint64> idsOf(const RowSelection &selection)
{
    return {selection.begin(), selection.end()};
}

} // namespace

TEST(RowSelection, RunsAreSortedJoinedAndEqualForEqualSelections)
{
    struct Case {
        const char *name;
        Runs runs;
        Runs expected;
    };
    // A run whose end lies before its start is empty and is dropped. Runs join when they overlap
    // or when one starts right after the other ends: {-2,-1}, {0,3} and {4,4} become {-2,4}, while
    // {0,1} and {3,4} stay apart because 2 is missing.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"empty runs dropped", {{5, 4}, {0, -1}}, {}},
        {"unsorted", {{10, 12}, {0, 1}}, {{0, 1}, {10, 12}}},
        {"overlapping", {{0, 5}, {3, 9}, {4, 4}}, {{0, 9}}},
        {"touching", {{-2, -1}, {0, 3}, {4, 4}}, {{-2, 4}}},
        {"a gap of one stays", {{0, 1}, {3, 4}}, {{0, 1}, {3, 4}}},
        {"contained", {{0, 100}, {50, 60}}, {{0, 100}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RowSelection::fromRuns(c.runs).runs(), c.expected) << c.name;

    EXPECT_EQ((RowSelection{3, 1, 2, 2, -1}), RowSelection::fromRuns({{-1, -1}, {1, 3}}));
    EXPECT_EQ(RowSelection::span(0, 999'999), RowSelection::fromRuns({{0, 499'999}, {500'000, 999'999}}));
    EXPECT_TRUE(RowSelection::span(1, 0).isEmpty());
}

TEST(RowSelection, SizeMembershipAndIdsInOrder)
{
    const RowSelection selection = RowSelection::fromRuns({{-3, -2}, {0, 0}, {5, 7}});
    EXPECT_EQ(selection.size(), 6);
    EXPECT_EQ(selection.first(), -3);
    EXPECT_EQ(idsOf(selection), (std::vector<qint64>{-3, -2, 0, 5, 6, 7}));
    // These ids lie just outside the runs, where an off-by-one error in the lookup would show.
    for (const qint64 id : {-4, -1, 1, 4, 8})
        EXPECT_FALSE(selection.contains(id)) << id;
    for (const qint64 id : {-3, -2, 0, 5, 6, 7})
        EXPECT_TRUE(selection.contains(id)) << id;

    const RowSelection all = RowSelection::span(0, 999'999);
    EXPECT_EQ(all.size(), 1'000'000);
    EXPECT_TRUE(all.contains(999'999));
    EXPECT_FALSE(all.contains(1'000'000));
    EXPECT_EQ(RowSelection().size(), 0);
    EXPECT_EQ(idsOf(RowSelection()), std::vector<qint64>());
}
