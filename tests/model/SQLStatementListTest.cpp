// The compact statement list must hand back exactly the statements put in, also with
// positions past four bytes' reach, as a text of more than 4 Gi units has.
#include "model/SQLStatementList.h"

#include <gtest/gtest.h>

using namespace marlox;

TEST(SQLStatementList, HandsBackWhatWasAppended)
{
    constexpr qsizetype kBeyondFourBytes = qsizetype(1) << 33;
    const struct {
        const char *title;
        qsizetype units;
        QList<SQLStatement> statements;
    } cases[] = {
        {"empty", 10, {}},
        {"short text", 40, {{{0, 8}, {0, 9}}, {{11, 20}, {9, 21}}, {{30, 40}, {28, 40}}}},
        {"at the four-byte edge", qsizetype(0xFFFFFFFF),
         {{{0, 1}, {0, 2}}, {{0xFFFFFFF0, 0xFFFFFFFE}, {0xFFFFFFE0, 0xFFFFFFFF}}}},
        {"past it", kBeyondFourBytes + 100,
         {{{3, 7}, {0, 8}},
          {{0xFFFFFFFF, qsizetype(0x100000001)}, {8, qsizetype(0x100000002)}},
          {{kBeyondFourBytes + 5, kBeyondFourBytes + 99}, {kBeyondFourBytes, kBeyondFourBytes + 100}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        SQLStatementList list(c.units);
        for (const SQLStatement &statement : c.statements)
            list.append(statement);
        EXPECT_EQ(list.toList(), c.statements);
        ASSERT_EQ(list.size(), c.statements.size());
        EXPECT_EQ(list.isEmpty(), c.statements.isEmpty());
        for (qsizetype i = 0; i < c.statements.size(); ++i)
            EXPECT_EQ(list[i], c.statements[i]) << "statement " << i;
        if (!c.statements.isEmpty()) {
            EXPECT_EQ(list.first(), c.statements.first());
            EXPECT_EQ(list.last(), c.statements.last());
            EXPECT_EQ(std::prev(list.end())->chunk, c.statements.last().chunk);
        }
    }
}

// Lists of the same statements are equal whatever width their positions take.
TEST(SQLStatementList, EqualityComparesStatements)
{
    const SQLStatement statement{{2, 5}, {0, 6}};
    SQLStatementList narrow(10), wide(qsizetype(1) << 33), other(10);
    narrow.append(statement);
    wide.append(statement);
    other.append({{2, 5}, {1, 6}});
    EXPECT_EQ(narrow, wide);
    EXPECT_NE(narrow, other);
    EXPECT_NE(narrow, SQLStatementList(10));
}
