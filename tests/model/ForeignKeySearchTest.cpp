/*
 * Pins the strings ForeignKeySearch builds to look up rows of a referenced table: the query in
 * each dialect, the trimmed search term, the label of a found row and the footer under the list.
 * Queries are mostly compared whole, so quoting, escaping and clause order are part of what is
 * fixed here.
 */
#include "model/ForeignKeySearch.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

const ForeignKeyInfo kKey{QStringLiteral("fk"), QStringLiteral("owner"),
                          TableRef{QStringLiteral("app"), QStringLiteral("people"), false}, QStringLiteral("id")};

} // namespace

TEST(ForeignKeySearchTest, QueryPerDialect)
{
    // An empty term below leaves out the WHERE clause, so these columns matter from the Postgres
    // query on, where the quote in the second name is doubled.
    const QStringList columns = {QStringLiteral("id"), QStringLiteral("na\"me")};
    EXPECT_EQ(ForeignKeySearch::sql(SQLDialect::sqlite, kKey, columns, QString()),
              QStringLiteral("SELECT * FROM \"app\".\"people\" ORDER BY \"id\" ASC LIMIT 50 OFFSET 0"));
    // The typed % must match itself. LIKE has to see 50\%, and the E'' literal needs that
    // backslash doubled, so the SQL reads 50\\% before the closing wildcard.
    EXPECT_EQ(ForeignKeySearch::sql(SQLDialect::postgres, kKey, columns, QStringLiteral("50%")),
              QStringLiteral("SELECT * FROM \"app\".\"people\" WHERE \"id\"::text ILIKE E'%50\\\\%%' ESCAPE E'\\\\' OR "
                             "\"na\"\"me\"::text ILIKE E'%50\\\\%%' ESCAPE E'\\\\' ORDER BY \"id\" ASC LIMIT 50 OFFSET 0"));
    // With no columns given, the referenced column is searched. One typed backslash becomes four
    // in the SQL: the string literal halves them to two, and LIKE's escape halves those to one.
    EXPECT_EQ(ForeignKeySearch::sql(SQLDialect::mysql, kKey, {}, QStringLiteral("a\\b")),
              QStringLiteral("SELECT * FROM `app`.`people` WHERE CAST(`id` AS CHAR) LIKE '%a\\\\\\\\b%' ESCAPE '\\\\' "
                             "ORDER BY `id` ASC LIMIT 50 OFFSET 0"));
    // Under NO_BACKSLASH_ESCAPES a quote is doubled, never backslash-escaped.
    EXPECT_EQ(ForeignKeySearch::sql(SQLDialect(SQLDialect::mysql).withoutBackslashEscapes(), kKey, {},
                                    QStringLiteral("x'y")),
              QStringLiteral("SELECT * FROM `app`.`people` WHERE CAST(`id` AS CHAR) LIKE '%x''y%' ESCAPE '\\' "
                             "ORDER BY `id` ASC LIMIT 50 OFFSET 0"));
    // Only the first six columns are searched.
    const QStringList many = {"a", "b", "c", "d", "e", "f", "g"};
    const QString sql = ForeignKeySearch::sql(SQLDialect::sqlite, kKey, many, QStringLiteral("q"));
    EXPECT_TRUE(sql.contains(QStringLiteral("\"f\" LIKE")));
    EXPECT_FALSE(sql.contains(QStringLiteral("\"g\" LIKE")));
}

TEST(ForeignKeySearchTest, TermLabelsAndFooter)
{
    // Spaces and tabs are trimmed at the ends, while the inner space stays; the next check shows
    // that newlines are kept.
    EXPECT_EQ(ForeignKeySearch::term(QStringLiteral(" \tab c\t ")), QStringLiteral("ab c"));
    EXPECT_EQ(ForeignKeySearch::term(QStringLiteral("\nx\n")), QStringLiteral("\nx\n"));

    QueryResult result;
    result.columns = {ColumnMeta{0, QStringLiteral("name"), {}}, ColumnMeta{1, QStringLiteral("id"), {}},
                      ColumnMeta{2, QStringLiteral("a"), {}}, ColumnMeta{3, QStringLiteral("b"), {}},
                      ColumnMeta{4, QStringLiteral("c"), {}}, ColumnMeta{5, QStringLiteral("d"), {}}};
    const ResultRow row{0, {QStringLiteral("ann"), std::nullopt, QStringLiteral("1"), std::nullopt, QStringLiteral("3"),
                            QStringLiteral("4")}};
    EXPECT_EQ(ForeignKeySearch::referencedIndex(result, QStringLiteral("id")), 1);
    EXPECT_EQ(ForeignKeySearch::referencedIndex(result, QStringLiteral("ID")), 0); // exact names only
    // A NULL in the referenced column is shown as text, but picked stays nullopt, so it cannot be
    // mistaken for the string "NULL". The others skip that column and stop after four, which drops
    // the "4".
    const ForeignKeySearch::RowLabel label = ForeignKeySearch::rowLabel(result, row, 1);
    EXPECT_EQ(label.value, QStringLiteral("NULL"));
    EXPECT_EQ(label.picked, std::nullopt);
    EXPECT_EQ(label.others, QStringLiteral("ann · 1 · NULL · 3"));

    EXPECT_EQ(ForeignKeySearch::footer(0), QStringLiteral("0 matches"));
    EXPECT_EQ(ForeignKeySearch::footer(1), QStringLiteral("1 match"));
    EXPECT_EQ(ForeignKeySearch::footer(49), QStringLiteral("49 matches"));
    // 50 is also the query's LIMIT, so a full page may have more rows behind it and the wording
    // makes no claim to a total.
    EXPECT_EQ(ForeignKeySearch::footer(50), QStringLiteral("First 50 matches"));
}
