/*
 * Collects the field names of successive pages into one heading list and then lines a page's
 * columns up with it. Widening has to come before placing, because placing a page with an unknown
 * field throws.
 */
#include "model/DatabaseError.h"
#include "model/RunColumns.h"

#include <gtest/gtest.h>

using namespace marlox;

// Pages of documents each list their own fields, in their own order and positions.
TEST(RunColumns, PagesArePlacedByNameNeverByPosition)
{
    const QList<ColumnMeta> first = {{0, QStringLiteral("_id"), QStringLiteral("int")},
                                     {1, QStringLiteral("a"), QStringLiteral("string")}};
    const QList<ColumnMeta> second = {{0, QStringLiteral("_id"), QStringLiteral("int")},
                                      {1, QStringLiteral("late"), QStringLiteral("string")},
                                      {2, QStringLiteral("a"), QStringLiteral("string")}};
    RunColumns run;
    run.widen(first);
    run.widen(second);
    // A page seen before adds nothing. New names go to the end, so headings already given out keep
    // their place.
    run.widen(first);
    EXPECT_EQ(run.names(), (QStringList{QStringLiteral("_id"), QStringLiteral("a"), QStringLiteral("late")}));

    // The number in each entry is the field's position in the page, not its heading: "a" is the
    // second heading but sits at position 2 of this page.
    EXPECT_EQ(run.placed(second), (QList<ColumnMeta>{{0, QStringLiteral("_id"), QStringLiteral("int")},
                                                     {2, QStringLiteral("a"), QStringLiteral("string")},
                                                     {1, QStringLiteral("late"), QStringLiteral("string")}}));
    // A field the page lacks reads as a missing value.
    EXPECT_EQ(run.placed(first).last(), (ColumnMeta{-1, QStringLiteral("late"), QString()}));

    RunColumns fixed;
    fixed.widen(first);
    try {
        fixed.placed(second);
        // Reached just when placed() returns normally, so a missing exception fails the test.
        ADD_FAILURE() << "a field without a heading was placed";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.message.startsWith(QStringLiteral("The field \"late\" appeared after the export had written "
                                                            "its header")))
            << error.message.toStdString();
    }
}
