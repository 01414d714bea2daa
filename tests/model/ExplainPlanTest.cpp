/*
 * Feeds small plans to the three parsers of ExplainPlan and checks the tree of PlanNode that comes
 * back: titles, detail lines, costs, rows and times. PostgreSQL and MySQL plans come in as JSON
 * text, SQLite plans as rows of optional cells linked by id and parent. Input that is no JSON must
 * throw JSONReadError, and JSON of the wrong shape a DatabaseError, whose message errorOf hands
 * back for comparison. The tests of derived times skip the parsers and build their trees by hand
 * with timed.
 */
#include "model/DatabaseError.h"
#include "model/ExplainPlan.h"
#include "model/JSONReadError.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

using Rows = QList<QList<std::optional<QString>>>;

// Sets only the time and the children; the other fields keep the values a new PlanNode has, since
// the derived times are all that is tested with it.
PlanNode timed(std::optional<double> ms, QList<PlanNode> children = {})
{
    PlanNode node;
    node.actualTimeMs = ms;
    node.children = std::move(children);
    return node;
}

// Runs parse and gives back the message of the DatabaseError it throws. Another type of exception
// is not caught here and fails the test.
QString errorOf(const std::function<void()> &parse)
{
    try {
        parse();
    } catch (const DatabaseError &error) {
        return error.message;
    }
    // Reached when nothing was thrown; the text matches no expected message, so the comparison
    // fails and shows why.
    return QStringLiteral("(no DatabaseError)");
}

// ---- derived times

TEST(PlanNode, SelfTimeSubtractsTimedChildrenAndNeverGoesNegative)
{
    // The children add up to 11 of the parent's 10 ms, so 10 - 11 = -1 is raised to 0.
    EXPECT_EQ(timed(10, {timed(4), timed(7)}).selfTimeMs(), 0.0);
    // A child without a time takes nothing away: 10 - 4 = 6.
    EXPECT_EQ(timed(10, {timed(4), timed(std::nullopt)}).selfTimeMs(), 6.0);
    EXPECT_EQ(timed(3, {timed(std::nullopt)}).selfTimeMs(), 3.0);
    // Without a time of its own a node has no self time, which is not the same as 0.
    EXPECT_EQ(timed(std::nullopt, {timed(1)}).selfTimeMs(), std::nullopt);
}

TEST(ExplainPlan, MaxSelfTimeLooksThroughTheWholeTree)
{
    // A plan without a root has no node to look at and answers 0.
    ExplainPlan plan;
    EXPECT_EQ(plan.maxSelfTime(), 0.0);
    // Self times are 20 - 15 = 5 for the root, 15 - 2 = 13 for its child and 2 for the grandchild,
    // so the largest one lies below the root.
    plan.root = timed(20, {timed(15, {timed(2)}), timed(std::nullopt)});
    EXPECT_EQ(plan.maxSelfTime(), 13.0);
}

// ---- PostgreSQL

TEST(PostgresPlan, LoopsTurnAveragesIntoTotals)
{
    // PostgreSQL gives actual rows and times as averages per loop, so they are multiplied by the
    // loops: 10 x 3 = 30 rows and 0.5 x 3 = 1.5 ms. The estimates, Plan Rows and Total Cost, are
    // taken as they are.
    const auto plan = ExplainPlan::parsePostgresJSON(QStringLiteral(R"([{"Plan": {
        "Node Type": "Index Scan", "Relation Name": "orders", "Index Name": "orders_pkey", "Alias": "o",
        "Actual Loops": 3, "Actual Rows": 10, "Actual Total Time": 0.5, "Plan Rows": 4, "Total Cost": 8.25,
        "Plans": [{"Node Type": "Seq Scan", "Actual Rows": 2, "Actual Total Time": 0.25}]},
        "Planning Time": 0.125, "Execution Time": 1.75}])"));
    ASSERT_TRUE(plan.root);
    const PlanNode &root = *plan.root;
    EXPECT_EQ(root.title, QStringLiteral("Index Scan on orders using orders_pkey o"));
    EXPECT_EQ(root.actualRows, 30.0);
    EXPECT_EQ(root.actualTimeMs, 1.5);
    EXPECT_EQ(root.planRows, 4.0);
    EXPECT_EQ(root.totalCost, 8.25);
    ASSERT_EQ(root.children.size(), 1);
    EXPECT_EQ(root.children[0].actualRows, 2.0); // no loops: not multiplied
    EXPECT_EQ(root.children[0].actualTimeMs, 0.25);
    // An estimate missing from the JSON stays nullopt and is not turned into 0.
    EXPECT_EQ(root.children[0].planRows, std::nullopt);
    EXPECT_EQ(plan.planningMs, 0.125);
    EXPECT_EQ(plan.executionMs, 1.75);
}

// An alias equal to the relation's name is left out. A node type that is missing or is no string
// shows as "?", and an alias that is no string is dropped.
TEST(PostgresPlan, TitlesShowRelationIndexAndAliasOnlyWhenTheyAddSomething)
{
    struct Case {
        const char *json;
        const char *title;
    };
    const Case cases[] = {
        {R"({"Node Type": "Seq Scan", "Relation Name": "users", "Alias": "users"})", "Seq Scan on users"},
        {R"({"Node Type": "Seq Scan", "Relation Name": "users", "Alias": "u"})", "Seq Scan on users u"},
        {R"({"Node Type": "Subquery Scan", "Alias": "s"})", "Subquery Scan s"},
        {R"({"Relation Name": "t"})", "? on t"},
        {R"({"Node Type": 5, "Alias": 7})", "?"},
    };
    for (const Case &c : cases) {
        const auto plan = ExplainPlan::parsePostgresJSON(QStringLiteral("[{\"Plan\": %1}]").arg(QLatin1String(c.json)));
        EXPECT_EQ(plan.root->title, QLatin1String(c.title)) << c.json;
    }
}

TEST(PostgresPlan, DetailLinesFollowTheFixedOrder)
{
    // The raw string needs the json delimiter because the filter text contains a parenthesis
    // followed by a quote, which would end a plain R"( literal.
    const auto plan = ExplainPlan::parsePostgresJSON(QStringLiteral(R"json([{"Plan": {
        "Node Type": "Sort", "Strategy": "Plain", "Sort Key": ["a", "b DESC"], "Filter": "(x > 1)",
        "Rows Removed by Filter": 12.9, "Shared Hit Blocks": 0, "Inner Unique": true}}])json"));
    // The order is the parser's own: Filter comes first although Strategy and Sort Key precede it
    // in the JSON. 12.9 is cut to 12, not rounded, the missing read count shows as 0, and Inner
    // Unique gets no line.
    EXPECT_EQ(plan.root->detail, QStringLiteral("Filter: (x > 1)\nSort Key: a, b DESC\nStrategy: Plain\n"
                                                "Rows removed by filter: 12\nShared hit: 0 read: 0"));

    // Zero removed rows give no line, whereas a shared hit count of 0 did show above.
    const auto quiet = ExplainPlan::parsePostgresJSON(
        QStringLiteral(R"([{"Plan": {"Node Type": "Result", "Rows Removed by Filter": 0,
                                     "Shared Hit Blocks": 3, "Shared Read Blocks": 2}}])"));
    EXPECT_EQ(quiet.root->detail, QStringLiteral("Shared hit: 3 read: 2"));
}

// The quoted "1" is not converted to a number here, unlike the quoted costs of a MySQL plan, so
// the planning time stays unset.
TEST(PostgresPlan, KeepsTheTextAndIgnoresTimesThatAreNotNumbers)
{
    const QString text = QStringLiteral(R"([{"Plan": {"Node Type": "Result"}, "Planning Time": "1"}])");
    const auto plan = ExplainPlan::parsePostgresJSON(text);
    EXPECT_EQ(plan.text, text);
    EXPECT_EQ(plan.planningMs, std::nullopt);
    EXPECT_EQ(plan.executionMs, std::nullopt);
}

TEST(PostgresPlan, RejectsOtherShapesAndReportsJSONErrors)
{
    // The last sample begins with a good entry and is still refused, because an element after it
    // is no object.
    for (const char *json : {"[]", "[{\"Query\": {}}]", "{\"Plan\": {}}", "[{\"Plan\": 5}]", "[{\"Plan\": {}}, 3]"}) {
        EXPECT_EQ(errorOf([&] { ExplainPlan::parsePostgresJSON(QLatin1String(json)); }),
                  QStringLiteral("Unrecognized EXPLAIN output"))
            << json;
    }
    // Cut-off JSON and a plan in text format fail in the JSON reader, before the shape is looked
    // at.
    EXPECT_THROW(ExplainPlan::parsePostgresJSON(QStringLiteral("[{\"Plan\":")), JSONReadError);
    EXPECT_THROW(ExplainPlan::parsePostgresJSON(QStringLiteral("Seq Scan on t")), JSONReadError);
}

// ---- MySQL and MariaDB

TEST(MySQLPlan, QueryBlockWithOneTable)
{
    // MySQL writes costs as strings, so "1.00" has to be read as the number 1. select_id goes into
    // the title and the cost into totalCost, which leaves the detail of the block empty.
    const auto plan = ExplainPlan::parseMySQLJSON(QStringLiteral(R"({"query_block": {
        "select_id": 1, "cost_info": {"query_cost": "1.00"},
        "table": {"table_name": "t", "access_type": "ALL", "rows_examined_per_scan": 5}}})"));
    ASSERT_TRUE(plan.root);
    EXPECT_EQ(plan.root->title, QStringLiteral("Query Block #1"));
    EXPECT_EQ(plan.root->totalCost, 1.0);
    EXPECT_EQ(plan.root->detail, QString());
    ASSERT_EQ(plan.root->children.size(), 1);
    const PlanNode &table = plan.root->children[0];
    EXPECT_EQ(table.title, QStringLiteral("ALL on t"));
    EXPECT_EQ(table.planRows, 5.0);
    // The row estimate is used twice, as planRows and as a detail line.
    EXPECT_EQ(table.detail, QStringLiteral("rows_examined_per_scan: 5"));
    EXPECT_EQ(plan.planningMs, std::nullopt);
    EXPECT_EQ(plan.executionMs, std::nullopt);
}

TEST(MySQLPlan, NestedLoopElementsBecomeTableNodes)
{
    // Each element of the list is read under the list's key, and a lone "table" wrapper
    // is the table itself: the tables hang directly under the block.
    const auto plan = ExplainPlan::parseMySQLJSON(QStringLiteral(R"({"query_block": {"nested_loop": [
        {"table": {"table_name": "a", "access_type": "ALL"}},
        {"table": {"table_name": "b"}}]}})"));
    ASSERT_EQ(plan.root->children.size(), 2);
    EXPECT_EQ(plan.root->children[0].title, QStringLiteral("ALL on a"));
    // Without an access_type the title falls back to the word table.
    EXPECT_EQ(plan.root->children[1].title, QStringLiteral("table on b"));
    EXPECT_TRUE(plan.root->children[0].children.isEmpty());

    // An element with more than the wrapper is a node of its own, titled by the list's key.
    const auto wider = ExplainPlan::parseMySQLJSON(QStringLiteral(R"({"query_block": {"nested_loop": [
        {"table": {"table_name": "a"}, "message": "m"}]}})"));
    ASSERT_EQ(wider.root->children.size(), 1);
    EXPECT_EQ(wider.root->children[0].title, QStringLiteral("Nested Loop"));
    ASSERT_EQ(wider.root->children[0].children.size(), 1);
    EXPECT_EQ(wider.root->children[0].children[0].title, QStringLiteral("table on a"));
}

TEST(MySQLPlan, ChildrenPutTheTableFirstThenKeysInOrder)
{
    // The table comes first wherever it stands; the other steps follow sorted by key, so
    // alpha_step precedes zeta_operation. cost_info is no step, and neither used_columns nor
    // list_of_things, which mixes an object with a number, becomes a child.
    const auto plan = ExplainPlan::parseMySQLJSON(QStringLiteral(R"({"query_block": {
        "zeta_operation": {"message": "z"}, "table": {"table_name": "t"}, "alpha_step": {"message": "a"},
        "cost_info": {"query_cost": 3}, "used_columns": ["x", "y"], "list_of_things": [{"message": "l1"}, 5]}})"));
    QStringList titles;
    for (const PlanNode &child : plan.root->children)
        titles.append(child.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("table on t"), QStringLiteral("Alpha Step"),
                                   QStringLiteral("Zeta Operation")}));
    EXPECT_EQ(plan.root->children[1].detail, QStringLiteral("a"));
}

// A key of NULs and control characters around a letter past ASCII, which the JSON
// library's lookup by key once missed: its step is still a child.
TEST(MySQLPlan, AStepUnderAnyKeyIsAChild)
{
    // Base64 keeps the control characters out of the source. The decoded key goes into the JSON
    // unescaped, and since a QByteArray carries its length, the NULs do not cut the text short.
    const QByteArray key = QByteArray::fromBase64("AAYAAgICAgAAAAAAAGBAAsODAABpAAAAAAICAgICAgAAZA==");
    const auto plan = ExplainPlan::parseMySQLJSON(
        QString::fromUtf8("{\"query_block\": {\"" + key + "\": {\"message\": \"kept\"}}}"));
    ASSERT_EQ(plan.root->children.size(), 1);
    EXPECT_EQ(plan.root->children[0].detail, QStringLiteral("kept"));
}

// When several keys could supply a value, the first one present is chosen, even if its text is no
// number. A bad rows_examined_per_scan therefore hides rows: 8 and leaves planRows unset.
TEST(MySQLPlan, CostsRowsAndTimesFromTheirKeys)
{
    struct Case {
        const char *json;
        std::optional<double> cost, planRows, actualRows, timeMs;
    };
    // In the first case prefix_cost is picked over read_cost, "x" does not parse, and the cost
    // then comes from the plain cost key, 4, and not from read_cost's 9.
    const Case cases[] = {
        // presence decides which cost is read, even when it does not parse
        {R"({"cost_info": {"read_cost": "9", "prefix_cost": "x"}, "cost": 4})", 4.0, {}, {}, {}},
        {R"({"cost_info": {"read_cost": "9", "query_cost": "2.5"}})", 2.5, {}, {}, {}},
        {R"({"cost": "7"})", 7.0, {}, {}, {}},
        {R"({"rows": 8, "r_rows": 6.5})", {}, 8.0, 6.5, {}},
        {R"({"rows_examined_per_scan": "bad", "rows": 8})", {}, {}, {}, {}},
        {R"({"r_total_time_ms": 1.5, "r_query_time_in_progress_ms": 9})", {}, {}, {}, 1.5},
        {R"({"r_query_time_in_progress_ms": 9})", {}, {}, {}, 9.0},
    };
    for (const Case &c : cases) {
        const auto plan = ExplainPlan::parseMySQLJSON(QStringLiteral("{\"query_block\": %1}").arg(QLatin1String(c.json)));
        EXPECT_EQ(plan.root->totalCost, c.cost) << c.json;
        EXPECT_EQ(plan.root->planRows, c.planRows) << c.json;
        EXPECT_EQ(plan.root->actualRows, c.actualRows) << c.json;
        EXPECT_EQ(plan.root->actualTimeMs, c.timeMs) << c.json;
    }
}

TEST(MySQLPlan, TableDetailLinesAndMessages)
{
    const auto plan = ExplainPlan::parseMySQLJSON(QStringLiteral(R"({"query_block": {
        "select_id": 1, "message": "No tables used", "r_total_time_ms": 0.25,
        "table": {"table_name": "t", "access_type": "ref", "r_loops": 1, "key": "idx",
                  "possible_keys": ["idx", "idx2"], "using_index": true, "filtered": "100.00"}}})"));
    EXPECT_EQ(plan.root->detail, QStringLiteral("No tables used"));
    // The total time of the query block also serves as the execution time of the whole plan.
    EXPECT_EQ(plan.executionMs, 0.25);
    EXPECT_EQ(plan.root->children[0].title, QStringLiteral("ref on t"));
    // The lines have a fixed order, so r_loops comes last although it is written before key. Lists
    // are shown as compact JSON, true as 1, and strings such as 100.00 unchanged.
    EXPECT_EQ(plan.root->children[0].detail,
              QStringLiteral("key: idx\npossible_keys: [\"idx\",\"idx2\"]\nfiltered: 100.00\nusing_index: 1\nr_loops: 1"));
}

// An outermost value that is no object gets the general message; an object whose query_block is
// missing or is no object gets the more exact one.
TEST(MySQLPlan, RejectsOtherShapesAndReportsJSONErrors)
{
    EXPECT_EQ(errorOf([] { ExplainPlan::parseMySQLJSON(QStringLiteral("[{\"query_block\": {}}]")); }),
              QStringLiteral("Unrecognized EXPLAIN output"));
    EXPECT_EQ(errorOf([] { ExplainPlan::parseMySQLJSON(QStringLiteral("{\"query\": {}}")); }),
              QStringLiteral("EXPLAIN output has no query_block"));
    EXPECT_EQ(errorOf([] { ExplainPlan::parseMySQLJSON(QStringLiteral("{\"query_block\": [1]}")); }),
              QStringLiteral("EXPLAIN output has no query_block"));
    EXPECT_THROW(ExplainPlan::parseMySQLJSON(QStringLiteral("{")), JSONReadError);
}

// ---- SQLite

QList<std::optional<QString>> row(const char *id, const char *parent, const char *detail)
{
    // A null pointer makes a NULL cell, which is distinct from an empty string.
    const auto cell = [](const char *text) -> std::optional<QString> {
        if (!text)
            return std::nullopt;
        return QString::fromUtf8(text);
    };
    // The cells follow the columns of EXPLAIN QUERY PLAN: id, parent, an unused one and the
    // detail.
    return {cell(id), cell(parent), QStringLiteral("0"), cell(detail)};
}

TEST(SQLitePlan, OneTopLevelRowIsTheRoot)
{
    // Parent 0 marks the top level. With a single row there, that row is the root itself and no
    // QUERY PLAN node is put above it.
    const auto plan = ExplainPlan::parseSQLiteQueryPlan({row("2", "0", "SCAN t")});
    EXPECT_EQ(plan.root->title, QStringLiteral("SCAN t"));
    EXPECT_TRUE(plan.root->children.isEmpty());
    EXPECT_EQ(plan.root->detail, QString());
    EXPECT_EQ(plan.text, QStringLiteral("SCAN t"));
    EXPECT_EQ(plan.planningMs, std::nullopt);
}

TEST(SQLitePlan, NoneOrSeveralTopLevelRowsHangUnderQueryPlan)
{
    const auto empty = ExplainPlan::parseSQLiteQueryPlan({});
    EXPECT_EQ(empty.root->title, QStringLiteral("QUERY PLAN"));
    EXPECT_TRUE(empty.root->children.isEmpty());
    EXPECT_EQ(empty.text, QString());

    // Rows 3 and 7 are at the top, 5 and 9 below 3. The row of two cells makes no node, and
    // neither does row 11, whose parent 42 does not exist.
    const auto plan = ExplainPlan::parseSQLiteQueryPlan({
        row("3", "0", "SCAN a"),
        row("5", "3", "USE TEMP B-TREE"),
        row("7", "0", "SCAN b"),
        row("9", "3", nullptr),
        {QStringLiteral("1"), QStringLiteral("0")},
        row("11", "42", "unreachable"),
    });
    ASSERT_EQ(plan.root->title, QStringLiteral("QUERY PLAN"));
    ASSERT_EQ(plan.root->children.size(), 2);
    EXPECT_EQ(plan.root->children[0].title, QStringLiteral("SCAN a"));
    ASSERT_EQ(plan.root->children[0].children.size(), 2);
    EXPECT_EQ(plan.root->children[0].children[0].title, QStringLiteral("USE TEMP B-TREE"));
    EXPECT_EQ(plan.root->children[0].children[1].title, QString());
    EXPECT_EQ(plan.root->children[1].title, QStringLiteral("SCAN b"));
    // The text has one line per row, in the order given, including rows left out of the tree: the
    // NULL detail and the short row each give an empty line.
    EXPECT_EQ(plan.text, QStringLiteral("SCAN a\nUSE TEMP B-TREE\nSCAN b\n\n\nunreachable"));
}

TEST(SQLitePlan, MalformedIdsDoNotLoopForever)
{
    // Row 4 is its own parent, and rows 5 and 6 are each other's, so none of them can be reached
    // from the top level. The unreadable id is left as the only top row and becomes the root.
    const auto plan = ExplainPlan::parseSQLiteQueryPlan({
        row("x", "0", "unreadable id"),
        row("4", "4", "own parent"),
        row("5", "6", "a"),
        row("6", "5", "b"),
    });
    // The entry whose id reads as 0 stands at the top without repeating the top level.
    EXPECT_EQ(plan.root->title, QStringLiteral("unreadable id"));
    EXPECT_TRUE(plan.root->children.isEmpty());
}

// Ids belong to one parse: the same rows parsed twice give roots with different ids, so an id
// cannot be used to find a node again in a newer plan.
TEST(SQLitePlan, EveryBuildGivesFreshIds)
{
    const Rows rows{row("2", "0", "SCAN t")};
    EXPECT_NE(ExplainPlan::parseSQLiteQueryPlan(rows).root->id, ExplainPlan::parseSQLiteQueryPlan(rows).root->id);
}

} // namespace
