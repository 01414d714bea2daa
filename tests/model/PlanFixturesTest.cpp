// Plans as the test servers really print them (PostgreSQL 15, MariaDB 10.11) and, for
// MySQL 8, documents written after its format.
#include "model/ExplainPlan.h"
#include "model/NumberText.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// The directory is compiled in through QT_TESTCASE_SOURCEDIR, so the tests do not depend on the
// working directory. A file that cannot be opened gives an empty string and no failure here; it
// shows up in the caller's checks on the parsed plan.
QString fixture(const char *name)
{
    QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/model/fixtures/plans/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The dash keeps a figure the plan does not have apart from one that is zero.
QString figure(std::optional<double> value)
{
    return value ? shortestText(*value) : QStringLiteral("-");
}

// One line per node: indentation, title, then rows planned/actual, cost and time.
void outline(const PlanNode &node, int depth, QStringList &lines)
{
    // For example "  Sort [666/- 483.62 -]" is a node at depth 1 with 666 planned rows, no actual
    // rows, a total cost of 483.62 and no measured time.
    lines.append(QString(depth * 2, u' ') + node.title + QStringLiteral(" [") + figure(node.planRows) + u'/'
                 + figure(node.actualRows) + u' ' + figure(node.totalCost) + u' ' + figure(node.actualTimeMs) + u']');
    for (const PlanNode &child : node.children)
        outline(child, depth + 1, lines);
}

// A plan without a root gives an empty list, so a failed parse appears as a mismatch in the
// comparison and not as a null dereference.
QStringList outline(const ExplainPlan &plan)
{
    QStringList lines;
    if (plan.root)
        outline(*plan.root, 0, lines);
    return lines;
}

// Searches depth first, the node before its children, and returns the first whose title matches
// exactly, or null. The pointer leads into the plan itself, so the plan must outlive it.
const PlanNode *find(const PlanNode &node, const QString &title)
{
    if (node.title == title)
        return &node;
    for (const PlanNode &child : node.children) {
        if (const PlanNode *found = find(child, title))
            return found;
    }
    return nullptr;
}

TEST(PlanFixtures, PostgresPlainExplain)
{
    const QString text = fixture("postgres-join.json");
    const ExplainPlan plan = ExplainPlan::parsePostgresJSON(text);
    EXPECT_EQ(plan.text, text);
    // A plain EXPLAIN does not run the query, so both times must stay absent rather than become
    // zero.
    EXPECT_EQ(plan.planningMs, std::nullopt);
    EXPECT_EQ(plan.executionMs, std::nullopt);
    EXPECT_EQ(outline(plan), (QStringList{
        "Limit [10/- 481.98 -]",
        "  Sort [666/- 483.62 -]",
        "    Aggregate [666/- 467.56 -]",
        "      Hash Join [6660/- 425.94 -]",
        "        Seq Scan on plan_orders o [20000/- 328 -]",
        "        Hash [666/- 37 -]",
        "          Seq Scan on plan_users u [666/- 37 -]",
    }));
    const PlanNode *sort = find(*plan.root, QStringLiteral("Sort"));
    ASSERT_TRUE(sort);
    EXPECT_EQ(sort->detail, QStringLiteral("Sort Key: (sum(o.amount)) DESC"));
    const PlanNode *aggregate = find(*plan.root, QStringLiteral("Aggregate"));
    ASSERT_TRUE(aggregate);
    EXPECT_EQ(aggregate->detail, QStringLiteral("Group Key: u.name\nStrategy: Hashed"));
    const PlanNode *join = find(*plan.root, QStringLiteral("Hash Join"));
    ASSERT_TRUE(join);
    EXPECT_EQ(join->detail, QStringLiteral("Hash Cond: (o.user_id = u.id)\nJoin Type: Inner"));
}

TEST(PlanFixtures, PostgresAnalyzeWithBuffers)
{
    const ExplainPlan plan = ExplainPlan::parsePostgresJSON(fixture("postgres-join-analyze.json"));
    ASSERT_TRUE(plan.root);
    EXPECT_TRUE(plan.planningMs.has_value());
    EXPECT_TRUE(plan.executionMs.has_value());
    EXPECT_EQ(plan.root->title, QStringLiteral("Limit"));
    EXPECT_EQ(plan.root->actualRows, 10.0);
    EXPECT_EQ(plan.root->detail, QStringLiteral("Shared hit: 143 read: 0"));
    const PlanNode *users = find(*plan.root, QStringLiteral("Seq Scan on plan_users u"));
    ASSERT_TRUE(users);
    // Only the beginning is compared, which leaves the number of removed rows and whatever follows
    // it open.
    EXPECT_TRUE(users->detail.startsWith(QStringLiteral("Filter: (country = 'NL'::text)\nRows removed by filter: ")))
        << qPrintable(users->detail);
    EXPECT_GT(plan.maxSelfTime(), 0.0);
}

TEST(PlanFixtures, PostgresLoopsMultiplyTheInnerSide)
{
    const ExplainPlan plan = ExplainPlan::parsePostgresJSON(fixture("postgres-nested-loop-analyze.json"));
    EXPECT_EQ(plan.planningMs, 8.086);
    EXPECT_EQ(plan.executionMs, 1.614);
    ASSERT_EQ(plan.root->children.size(), 2);
    // PostgreSQL lists the outer side of a nested loop first, so the second child is the one that
    // is run again for each outer row.
    const PlanNode &inner = plan.root->children[1];
    EXPECT_EQ(inner.title, QStringLiteral("Index Scan on plan_orders using plan_orders_user o"));
    // PostgreSQL reports actual rows and time as averages per loop, and this scan ran 39 times.
    // The node holds totals instead: 5 * 39 = 195 rows and 0.029 * 39 = 1.131 ms. Without this the
    // parent's own time could not be found by subtraction.
    EXPECT_EQ(inner.actualRows, 5.0 * 39);
    EXPECT_DOUBLE_EQ(*inner.actualTimeMs, 0.029 * 39);
    EXPECT_EQ(inner.planRows, 5.0); // the estimate stays per loop
    EXPECT_EQ(inner.detail, QStringLiteral("Filter: (amount > '50'::numeric)\nIndex Cond: (user_id = u.id)\n"
                                           "Rows removed by filter: 5\nShared hit: 468 read: 0"));
    // The join took 1.403 ms in all, of which 1.131 were the inner scans.
    EXPECT_NEAR(*plan.root->selfTimeMs(), 1.403 - 0.240 - 0.029 * 39, 1e-9);
}

TEST(PlanFixtures, MariaDBExplain)
{
    const ExplainPlan plan = ExplainPlan::parseMySQLJSON(fixture("mariadb-join.json"));
    EXPECT_EQ(plan.executionMs, std::nullopt);
    EXPECT_EQ(outline(plan).join(u'\n'), QStringList({
        "Query Block #1 [-/- - -]",
        "  Filesort [-/- - -]",
        "    Temporary Table [-/- - -]",
        "      range on u [666/- - -]",
        "      ref on o [4/- - -]",
    }).join(u'\n'));
}

TEST(PlanFixtures, MariaDBAnalyze)
{
    const ExplainPlan plan = ExplainPlan::parseMySQLJSON(fixture("mariadb-join-analyze.json"));
    // The same measurement serves twice, as the execution time of the plan and as the time of its
    // root node.
    EXPECT_EQ(plan.executionMs, 12.73866705);
    EXPECT_EQ(outline(plan).join(u'\n'), QStringList({
        "Query Block #1 [-/- - 12.73866705]",
        "  Filesort [-/- - 0.089174008]",
        "    Temporary Table [-/- - -]",
        "      range on u [666/666 - -]",
        "      ref on o [4/10 - -]",
    }).join(u'\n')) << "the engine's figures are measurements of their step, not steps";
    const PlanNode *orders = find(*plan.root, QStringLiteral("ref on o"));
    ASSERT_TRUE(orders);
    // The loop count stays in the detail and is not applied to the rows: the node shows 10 actual
    // rows beside 666 loops, unlike the PostgreSQL nodes, whose rows are multiplied.
    EXPECT_EQ(orders->detail, QStringLiteral("key: user_idx\npossible_keys: [\"user_idx\"]\nused_key_parts: "
                                             "[\"user_id\"]\nref: [\"marlox_test.u.id\"]\nfiltered: 100\n"
                                             "r_filtered: 100\nr_loops: 666\npages_accessed: 14662"));
}

TEST(PlanFixtures, MariaDBUnionAndNoTables)
{
    const ExplainPlan plan = ExplainPlan::parseMySQLJSON(fixture("mariadb-union-analyze.json"));
    EXPECT_EQ(plan.root->children.size(), 1);
    EXPECT_EQ(plan.root->children[0].title, QStringLiteral("ALL on <union1,3>"));
    // The search covers the whole tree, so these two checks say that the block and the subquery's
    // table are somewhere in the plan, not where.
    EXPECT_TRUE(find(*plan.root, QStringLiteral("Query Block #2")));
    EXPECT_TRUE(find(*plan.root, QStringLiteral("eq_ref on <subquery2>")));

    // A query that reads no table still gets a child node, with the generic title Table and the
    // server's message as its detail.
    const ExplainPlan none = ExplainPlan::parseMySQLJSON(fixture("mariadb-no-tables.json"));
    ASSERT_EQ(none.root->children.size(), 1);
    EXPECT_EQ(none.root->children[0].title, QStringLiteral("Table"));
    EXPECT_EQ(none.root->children[0].detail, QStringLiteral("No tables used"));
}

TEST(PlanFixtures, MySQL8Explain)
{
    const ExplainPlan plan = ExplainPlan::parseMySQLJSON(fixture("mysql8-join.json"));
    // The cost on o equals that of the whole query block, so it already includes the 135.35 of u
    // read before it. Adding up the costs of the tables would count u twice.
    EXPECT_EQ(outline(plan).join(u'\n'), QStringList({
        "Query Block #1 [-/- 1186.25 -]",
        "  Ordering Operation [-/- - -]",
        "    Grouping Operation [-/- - -]",
        "      ref on u [666/- 135.35 -]",
        "      ref on o [10/- 1186.25 -]",
    }).join(u'\n'));
    const PlanNode *orders = find(*plan.root, QStringLiteral("ref on o"));
    ASSERT_TRUE(orders);
    // The 10 planned rows of this node are the rows examined per scan. The 6660 produced by the
    // join, 666 rows of u times 10, appear in the detail alone.
    EXPECT_EQ(orders->detail,
              QStringLiteral("key: user_idx\npossible_keys: [\"user_idx\"]\nused_key_parts: [\"user_id\"]\n"
                             "ref: [\"marlox_test.u.id\"]\nattached_condition: (`marlox_test`.`o`.`amount` > 50)\n"
                             "filtered: 100.00\nrows_examined_per_scan: 10\nrows_produced_per_join: 6660"));
}

TEST(PlanFixtures, MySQL8Union)
{
    const ExplainPlan plan = ExplainPlan::parseMySQLJSON(fixture("mysql8-union.json"));
    // The outermost block has no number in its title, unlike the two selects it combines. Each
    // select sits under a Query Specifications node of its own, so the two branches stay separate.
    EXPECT_EQ(outline(plan).join(u'\n'), QStringList({
        "Query Block [-/- - -]",
        "  ALL on <union1,2> [-/- - -]",
        "    Query Specifications [-/- - -]",
        "      Query Block #1 [-/- 0.35 -]",
        "        const on plan_users [1/- 0.35 -]",
        "    Query Specifications [-/- - -]",
        "      Query Block #2 [-/- - -]",
    }).join(u'\n'));
    // The second select reads no table and has no child node here; the message goes into the
    // detail of the block itself.
    EXPECT_TRUE(find(*plan.root, QStringLiteral("Query Block #2"))->detail == QStringLiteral("No tables used"));
}

} // namespace
