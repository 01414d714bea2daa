/*
 * Pins the exact text that filters turn into, as SQL for three dialects and as Mongo documents,
 * without opening a database. The tests build up in layers: operator names, then one filter on one
 * column, then groups of filters joined with each other and with raw text typed by hand. Expected
 * results are whole strings, so quoting, spacing and parentheses are all part of what is checked.
 * Where nothing is left to filter on, the result is an empty optional and not an empty string.
 */
#include "model/Filter.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

const SQLDialect kPostgres(SQLDialect::postgres);
const SQLDialect kMySQL(SQLDialect::mysql);
const SQLDialect kSQLite(SQLDialect::sqlite);

// Each call makes a new id, so two filters built from the same arguments still differ. The
// expected strings hold no ids, which keeps the randomness out of the comparisons.
Filter filter(const char *column, FilterOp op, const QString &value, bool enabled = true)
{
    return Filter{QUuid::createUuid(), QString::fromUtf8(column), op, value, enabled};
}

FilterGroup group(Conjunction conjunction, QList<Filter> filters)
{
    return FilterGroup{QUuid::createUuid(), conjunction, std::move(filters)};
}

} // namespace

TEST(FilterOpText, RawTextsAndValueNeeds)
{
    // The loop pairs these with allFilterOps() by index, so a new operator needs its text at the
    // same position here.
    const QStringList texts = {QStringLiteral("="), QStringLiteral("≠"), QStringLiteral(">"), QStringLiteral("≥"),
                               QStringLiteral("<"), QStringLiteral("≤"), QStringLiteral("contains"),
                               QStringLiteral("starts with"), QStringLiteral("LIKE"), QStringLiteral("is NULL"),
                               QStringLiteral("is not NULL"), QStringLiteral("in (a, b, …)")};
    const auto ops = allFilterOps();
    // This has to stop the test, because the loop runs to ops.size() and would read past the end
    // of a shorter texts list.
    ASSERT_EQ(ops.size(), texts.size());
    for (qsizetype i = 0; i < ops.size(); ++i) {
        EXPECT_EQ(toString(ops[i]), texts[i]);
        EXPECT_EQ(filterOpFromString(texts[i]), ops[i]);
        EXPECT_EQ(needsValue(ops[i]), ops[i] != FilterOp::isNull && ops[i] != FilterOp::notNull);
    }
    // Parsing accepts the display texts exactly: "!=" is no alias for "≠", and "like" does not
    // match "LIKE".
    EXPECT_FALSE(filterOpFromString(QStringLiteral("!=")));
    EXPECT_FALSE(filterOpFromString(QStringLiteral("like")));
}

TEST(FilterOpSQL, EveryOperatorInEveryDialect)
{
    // For contains, the value is escaped as a pattern first and quoted as a literal second. "50%"
    // becomes 50\%, then %50\%% with the wildcards around it; SQLite writes that as it is, while
    // MySQL and PostgreSQL double the backslash, PostgreSQL inside E'...'. The like operator
    // passes its pattern through with no escaping and no ESCAPE clause. For inList, pieces are
    // split at commas, empty ones dropped and the rest trimmed: "1, 2,,3" gives three items, but
    // the blank piece in "a, , b" survives as ''.
    const struct {
        FilterOp op;
        // Operators that need no value disregard it, as the notNull row shows with a value that
        // must not reach the SQL.
        QString value;
        QString postgres, mysql, sqlite;
    } cases[] = {
        {FilterOp::eq, QStringLiteral("Ann"), QStringLiteral(R"("a" = 'Ann')"), QStringLiteral("`a` = 'Ann'"), QStringLiteral(R"("a" = 'Ann')")},
        {FilterOp::neq, QStringLiteral("it's"), QStringLiteral(R"("a" <> 'it''s')"), QStringLiteral("`a` <> 'it''s'"), QStringLiteral(R"("a" <> 'it''s')")},
        {FilterOp::gt, QStringLiteral("5"), QStringLiteral(R"("a" > '5')"), QStringLiteral("`a` > '5'"), QStringLiteral(R"("a" > '5')")},
        {FilterOp::gte, QStringLiteral("5"), QStringLiteral(R"("a" >= '5')"), QStringLiteral("`a` >= '5'"), QStringLiteral(R"("a" >= '5')")},
        {FilterOp::lt, QStringLiteral("5"), QStringLiteral(R"("a" < '5')"), QStringLiteral("`a` < '5'"), QStringLiteral(R"("a" < '5')")},
        {FilterOp::lte, QStringLiteral("5"), QStringLiteral(R"("a" <= '5')"), QStringLiteral("`a` <= '5'"), QStringLiteral(R"("a" <= '5')")},
        {FilterOp::contains, QStringLiteral("50%"), QStringLiteral(R"("a"::text ILIKE E'%50\\%%' ESCAPE E'\\')"),
         QStringLiteral(R"(`a` LIKE '%50\\%%' ESCAPE '\\')"), QStringLiteral(R"("a" LIKE '%50\%%' ESCAPE '\')")},
        {FilterOp::contains, QStringLiteral("a_b\\c"), QStringLiteral(R"("a"::text ILIKE E'%a\\_b\\\\c%' ESCAPE E'\\')"),
         QStringLiteral(R"(`a` LIKE '%a\\_b\\\\c%' ESCAPE '\\')"), QStringLiteral(R"("a" LIKE '%a\_b\\c%' ESCAPE '\')")},
        {FilterOp::startsWith, QStringLiteral("ab"), QStringLiteral(R"("a"::text ILIKE 'ab%' ESCAPE E'\\')"),
         QStringLiteral(R"(`a` LIKE 'ab%' ESCAPE '\\')"), QStringLiteral(R"("a" LIKE 'ab%' ESCAPE '\')")},
        {FilterOp::like, QStringLiteral("a%b"), QStringLiteral(R"("a" ILIKE 'a%b')"), QStringLiteral("`a` LIKE 'a%b'"), QStringLiteral(R"("a" LIKE 'a%b')")},
        {FilterOp::isNull, QString(), QStringLiteral(R"("a" IS NULL)"), QStringLiteral("`a` IS NULL"), QStringLiteral(R"("a" IS NULL)")},
        {FilterOp::notNull, QStringLiteral("ignored"), QStringLiteral(R"("a" IS NOT NULL)"), QStringLiteral("`a` IS NOT NULL"), QStringLiteral(R"("a" IS NOT NULL)")},
        {FilterOp::inList, QStringLiteral("1, 2,,3"), QStringLiteral(R"("a" IN ('1', '2', '3'))"), QStringLiteral("`a` IN ('1', '2', '3')"), QStringLiteral(R"("a" IN ('1', '2', '3'))")},
        {FilterOp::inList, QStringLiteral("a, , b"), QStringLiteral(R"("a" IN ('a', '', 'b'))"), QStringLiteral("`a` IN ('a', '', 'b')"), QStringLiteral(R"("a" IN ('a', '', 'b'))")},
        {FilterOp::inList, QStringLiteral(",,"), QStringLiteral(R"("a" IN ())"), QStringLiteral("`a` IN ()"), QStringLiteral(R"("a" IN ())")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(filterSQL(c.op, QStringLiteral("a"), c.value, kPostgres), c.postgres) << c.value.toStdString();
        EXPECT_EQ(filterSQL(c.op, QStringLiteral("a"), c.value, kMySQL), c.mysql) << c.value.toStdString();
        EXPECT_EQ(filterSQL(c.op, QStringLiteral("a"), c.value, kSQLite), c.sqlite) << c.value.toStdString();
    }
    // Only the dialect's own quote character is doubled inside a name. In MySQL the backtick
    // becomes two, followed by the closing one, and the double quote stays; PostgreSQL does the
    // reverse.
    EXPECT_EQ(filterSQL(FilterOp::eq, QStringLiteral("we\"ird`"), QStringLiteral("x"), kMySQL), QStringLiteral("`we\"ird``` = 'x'"));
    EXPECT_EQ(filterSQL(FilterOp::eq, QStringLiteral("we\"ird`"), QStringLiteral("x"), kPostgres), QStringLiteral("\"we\"\"ird`\" = 'x'"));
}

TEST(FilterOpMongo, ValuesAndFragments)
{
    // Text that reads as one complete number, literal, array, object or constructor call is passed
    // on bare, and everything else becomes a JSON string. Trimming applies to the bare form, so "
    // 7 " gives 7, while "Ann " keeps its space; a text of spaces alone ends up as "". The words
    // inf and nan are quoted because JSON has no such numbers. In the last row the "};" sits
    // inside a string, so it does not end the object and the text stays bare.
    const struct {
        const char *text;
        const char *value;
    } values[] = {
        {"30", "30"}, {"1e3", "1e3"}, {"-2.5", "-2.5"}, {" 7 ", "7"}, {"true", "true"}, {"null", "null"},
        {"[1,2]", "[1,2]"}, {R"({"a": 1})", R"({"a": 1})"}, {R"x(ObjectId("65a0"))x", R"x(ObjectId("65a0"))x"},
        {"ObjectId('65a0')", "ObjectId('65a0')"}, {"ISODate('2024-01-02')", "ISODate('2024-01-02')"},
        {"ObjectId('x\\'); db.x.drop()//')", R"x("ObjectId('x\\'); db.x.drop()//')")x"},
        {"Ann", R"("Ann")"}, {"Ann ", R"("Ann ")"}, {"", R"("")"}, {"   ", R"("")"},
        {"inf", R"("inf")"}, {"nan", R"("nan")"},
        // Texts that would end the value and continue the command stay strings.
        {R"x({"a": 1}); db.dropDatabase(); ({)x", R"x("{\"a\": 1}); db.dropDatabase(); ({")x"},
        {R"x({"a": 1)})x", R"x("{\"a\": 1)}")x"},
        {R"({"a": 1}, {"b": 2})", R"("{\"a\": 1}, {\"b\": 2}")"},
        {R"x(ObjectId("x"); db.x.drop())x", R"x("ObjectId(\"x\"); db.x.drop()")x"},
        {"ObjectId('x'); db.x.drop()", R"x("ObjectId('x'); db.x.drop()")x"},
        {R"({"a": "};"})", R"({"a": "};"})"},
    };
    for (const auto &c : values)
        EXPECT_EQ(mongoValue(QString::fromUtf8(c.text)), QString::fromUtf8(c.value)) << c.text;

    // Equality is written as a plain field and value, the other operators as a nested document.
    // Both contains and startsWith escape regex characters, so a.b becomes a\.b and, inside the
    // JSON string, a\\.b; like takes the value as a regex unchanged and without the "i" option.
    // List items are typed one by one, and " x" keeps its leading space, unlike in the SQL list.
    const struct {
        FilterOp op;
        const char *value;
        const char *document;
    } fragments[] = {
        {FilterOp::eq, "30", R"({"age": 30})"},
        {FilterOp::neq, "x", R"({"age": {"$ne": "x"}})"},
        {FilterOp::gte, "5", R"({"age": {"$gte": 5}})"},
        {FilterOp::contains, "a.b", R"({"age": {"$regex": "a\\.b", "$options": "i"}})"},
        {FilterOp::startsWith, "a.b", R"({"age": {"$regex": "^a\\.b", "$options": "i"}})"},
        {FilterOp::like, "^a.*", R"({"age": {"$regex": "^a.*"}})"},
        {FilterOp::isNull, "", R"({"age": null})"},
        {FilterOp::notNull, "", R"({"age": {"$ne": null}})"},
        {FilterOp::inList, "1,x", R"({"age": {"$in": [1, "x"]}})"},
        {FilterOp::inList, "1, x", R"({"age": {"$in": [1, " x"]}})"},
    };
    for (const auto &c : fragments)
        EXPECT_EQ(filterMongo(c.op, QStringLiteral("age"), QString::fromUtf8(c.value)), QString::fromUtf8(c.document)) << c.value;
}

TEST(FilterSQLCombination, GroupsRawTextAndInactiveFilters)
{
    // One dialect is enough here, since these cases check how conditions are joined and not how
    // they are quoted.
    const auto where = [](const QList<FilterGroup> &groups, Conjunction outer, const char *raw) {
        return FilterSQL::whereClause(groups, outer, QString::fromUtf8(raw), kMySQL);
    };
    const FilterGroup nameOrAge = group(Conjunction::or_, {filter("name", FilterOp::eq, QStringLiteral("Ann")),
                                                           filter("age", FilterOp::gte, QStringLiteral("30"))});
    EXPECT_EQ(where({group(Conjunction::and_, {filter("name", FilterOp::eq, QStringLiteral("Ann"))})}, Conjunction::and_, ""),
              QStringLiteral("(`name` = 'Ann')"));
    // The group's own conjunction joins its filters. The outer one has nothing to join when there
    // is a single group.
    EXPECT_EQ(where({nameOrAge}, Conjunction::and_, ""), QStringLiteral("(`name` = 'Ann' OR `age` >= '30')"));

    const QList<FilterGroup> two = {group(Conjunction::and_, {filter("a", FilterOp::eq, QStringLiteral("1"))}),
                                    group(Conjunction::and_, {filter("b", FilterOp::eq, QStringLiteral("2"))})};
    EXPECT_EQ(where(two, Conjunction::and_, ""), QStringLiteral("(`a` = '1') AND (`b` = '2')"));
    EXPECT_EQ(where(two, Conjunction::or_, ""), QStringLiteral("(`a` = '1') OR (`b` = '2')"));
    // Raw text is trimmed, put in parentheses and joined with AND. Two groups get one more pair of
    // parentheses around them first; a lone group, as in the next case, already has its own.
    EXPECT_EQ(where(two, Conjunction::and_, "  x > 5 \n"), QStringLiteral("((`a` = '1') AND (`b` = '2')) AND (x > 5)"));
    EXPECT_EQ(where({two[0]}, Conjunction::and_, "x > 5"), QStringLiteral("(`a` = '1') AND (x > 5)"));
    EXPECT_EQ(where({}, Conjunction::and_, " x > 5 "), QStringLiteral("(x > 5)"));
    EXPECT_EQ(where({}, Conjunction::and_, "  "), std::nullopt);

    // Three ways for a filter to drop out: it is disabled, its column is empty, or its operator
    // needs a value and has none.
    const FilterGroup inactive = group(Conjunction::and_, {filter("a", FilterOp::eq, QStringLiteral("1"), false),
                                                           filter("", FilterOp::eq, QStringLiteral("1")),
                                                           filter("b", FilterOp::eq, QString())});
    EXPECT_EQ(where({inactive}, Conjunction::and_, ""), std::nullopt);
    // A group with no active filter leaves no trace, not even the outer OR. The isNull filter
    // counts although its value is empty, because that operator needs none.
    EXPECT_EQ(where({inactive, group(Conjunction::and_, {filter("a", FilterOp::isNull, QString())})}, Conjunction::or_, ""),
              QStringLiteral("(`a` IS NULL)"));
}

TEST(FilterSQLCombination, MongoFilterDocuments)
{
    const FilterGroup both = group(Conjunction::and_, {filter("a", FilterOp::eq, QStringLiteral("1")),
                                                       filter("b", FilterOp::eq, QStringLiteral("x"))});
    EXPECT_EQ(FilterSQL::mongoFilter({both}, Conjunction::and_, QString()), QStringLiteral(R"({"$and": [{"a": 1}, {"b": "x"}]})"));
    // The raw document is joined with $and even though the outer conjunction is or_, which only
    // applies between groups.
    EXPECT_EQ(FilterSQL::mongoFilter({both}, Conjunction::or_, QStringLiteral(R"( {"c": 2} )")),
              QStringLiteral(R"({"$and": [{"$and": [{"a": 1}, {"b": "x"}]}, {"c": 2}]})"));
    const FilterGroup either = group(Conjunction::or_, {filter("a", FilterOp::eq, QStringLiteral("1")),
                                                        filter("b", FilterOp::eq, QStringLiteral("2"))});
    // A group with a single filter adds its fragment directly, with no $and array around it.
    EXPECT_EQ(FilterSQL::mongoFilter({either, group(Conjunction::and_, {filter("c", FilterOp::isNull, QString())})},
                                     Conjunction::and_, QString()),
              QStringLiteral(R"({"$and": [{"$or": [{"a": 1}, {"b": 2}]}, {"c": null}]})"));
    EXPECT_EQ(FilterSQL::mongoFilter({}, Conjunction::and_, QStringLiteral(R"({"c": 2})")), QStringLiteral(R"({"c": 2})"));
    EXPECT_EQ(FilterSQL::mongoFilter({group(Conjunction::and_, {})}, Conjunction::and_, QString()), std::nullopt);
}
