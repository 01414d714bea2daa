#include "model/StorageClasses.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

using Class = StorageClasses::Class;

// The classes a run notes, one list per column, row by row; unknown stands for NULL.
StorageClasses noted(const QList<QList<Class>> &columns)
{
    StorageClasses classes;
    qsizetype rows = 0;
    for (const QList<Class> &column : columns)
        rows = std::max(rows, column.size());
    for (qsizetype row = 0; row < rows; ++row) {
        for (qsizetype column = 0; column < columns.size(); ++column)
            classes.note(column, row, columns[column].value(row, Class::unknown));
    }
    return classes;
}

} // namespace

// Each value that is not NULL reads back in the class it was noted in, whether its
// column shares one class or changes class anywhere, NULLs around it included.
TEST(StorageClassesTest, EachValueKeepsItsClass)
{
    const QList<QList<Class>> columns{
        {Class::integer, Class::integer, Class::unknown, Class::integer},
        {Class::unknown, Class::unknown, Class::text, Class::text},
        {Class::integer, Class::text, Class::unknown, Class::real, Class::blob, Class::integer},
        {Class::real, Class::real, Class::real, Class::unknown, Class::unknown, Class::blob},
        {Class::unknown, Class::unknown},
    };
    const StorageClasses classes = noted(columns);
    for (qsizetype column = 0; column < columns.size(); ++column) {
        for (qsizetype row = 0; row < columns[column].size(); ++row) {
            if (columns[column][row] != Class::unknown) {
                EXPECT_EQ(classes.of(row, column), columns[column][row]) << "row " << row << ", column " << column;
            }
        }
    }
    EXPECT_EQ(classes.of(0, 4), Class::unknown);
    EXPECT_EQ(classes.of(0, 9), Class::unknown);
    EXPECT_EQ(classes.of(-1, -1), Class::unknown);
}

TEST(StorageClassesTest, AColumnHoldsTheClassesOfItsValuesOnly)
{
    const StorageClasses classes = noted({
        {Class::integer, Class::unknown, Class::integer},
        {Class::text, Class::blob, Class::unknown, Class::text},
        {},
    });
    EXPECT_TRUE(classes.holds(0, Class::integer));
    EXPECT_FALSE(classes.holds(0, Class::blob));
    EXPECT_TRUE(classes.holds(1, Class::blob));
    EXPECT_TRUE(classes.holds(1, Class::text));
    EXPECT_FALSE(classes.holds(1, Class::real));
    EXPECT_FALSE(classes.holds(2, Class::blob));
    EXPECT_FALSE(classes.holds(7, Class::blob));
}
