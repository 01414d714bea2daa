/*
 * Turns the JSON form of a MySQL or MariaDB query plan into an ExplainPlan. parseMySQLJSON()
 * checks the outer shape, throws DatabaseError when it does not fit, and hands query_block to
 * buildNode(), which calls itself for nested objects and arrays of objects, so the tree of steps
 * follows the nesting of the JSON. Differences between the two servers are settled where a figure
 * is read: costs come as text or number, and rows and times have alternative member names.
 */
#include "model/DatabaseError.h"
#include "model/ExplainPlan.h"
#include "model/JsonFields.h"
#include "model/NumberText.h"
#include "model/PlanJSON.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace marlox {

namespace {

// The facts shown under a table access, in this order, when present.
const char *const kTableDetailKeys[] = {
    "key",        "possible_keys",   "used_key_parts",        "ref",
    "attached_condition", "filtered", "using_index",          "index_condition",
    "using_filesort", "using_temporary_table", "rows_examined_per_scan", "rows_produced_per_join",
    "r_filtered", "loops",           "r_loops",
};

const QLatin1String kTable("table");
const QLatin1String kCostInfo("cost_info");
// MariaDB's ANALYZE measures the storage engine's work for the step that holds this.
const QLatin1String kEngineStats("r_engine_stats");

// MySQL writes costs as texts ("1.25"), MariaDB as numbers.
std::optional<double> number(const QJsonValue &value)
{
    if (value.isString())
        return parseDouble(value.toString());
    return planjson::number(value);
}

std::optional<double> numberAt(const QJsonObject &object, const char *key)
{
    return number(object.value(QLatin1String(key)));
}

// "ordering_operation" -> "Ordering Operation"
QString titleFromKey(const QString &key)
{
    QStringList words = key.split(QLatin1Char('_'));
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

std::optional<double> totalCost(const QJsonObject &object)
{
    const QJsonValue costInfo = object.value(kCostInfo);
    if (costInfo.isObject()) {
        const QJsonObject costs = costInfo.toObject();
        // prefix_cost, the cost of the join up to and including this table, goes before the
        // narrower read_cost. The first member present decides: if it cannot be read, the break
        // leads to the plain "cost" below, not to the next key.
        for (const char *key : {"prefix_cost", "query_cost", "read_cost"}) {
            if (costs.contains(QLatin1String(key))) {
                if (const auto cost = numberAt(costs, key))
                    return cost;
                break;
            }
        }
    }
    return numberAt(object, "cost");
}

// The entry under "table" first, then the others by key.
QList<std::pair<QString, QJsonValue>> childrenInOrder(const QJsonObject &object)
{
    QList<std::pair<QString, QJsonValue>> members = jsonMembers(object);
    // QJsonObject does not keep the order of the text, so siblings get a fixed one: the table,
    // then the rest by name, such as grouping_operation before ordering_operation.
    std::stable_sort(members.begin(), members.end(), [](const auto &a, const auto &b) {
        if ((a.first == kTable) != (b.first == kTable))
            return a.first == kTable;
        return a.first < b.first;
    });
    return members;
}

// Title, detail lines, children and figures all come from the same object. A member that is not
// read by name here and is neither an object nor an array of objects leaves no trace in the node.
PlanNode buildNode(const QString &key, const QJsonObject &object)
{
    // A lone {"table": {...}} wrapper (each element of a nested loop) is the table itself.
    if (object.size() == 1 && object.value(kTable).isObject())
        return buildNode(kTable, object.value(kTable).toObject());

    PlanNode node;
    node.title = titleFromKey(key);
    QStringList lines;
    const QJsonValue tableName = object.value(QLatin1String("table_name"));
    if (tableName.isString()) {
        const QJsonValue access = object.value(QLatin1String("access_type"));
        // Gives "ref on orders", or "table on orders" when access_type is missing.
        node.title = (access.isString() ? access.toString() : QString(kTable)) + QStringLiteral(" on ")
            + tableName.toString();
        for (const char *detailKey : kTableDetailKeys) {
            const QJsonValue value = object.value(QLatin1String(detailKey));
            if (!value.isUndefined())
                lines.append(QLatin1String(detailKey) + QStringLiteral(": ") + planjson::textForm(value));
        }
    } else if (object.contains(QLatin1String("select_id"))) {
        // A query_block with select_id 2 is titled "Query Block #2".
        node.title += QStringLiteral(" #") + planjson::textForm(object.value(QLatin1String("select_id")));
    }
    const QJsonValue message = object.value(QLatin1String("message"));
    if (message.isString())
        lines.append(message.toString());
    // A missing member turns into an empty object, so a step without engine figures adds no line.
    for (const auto &[figure, value] : jsonMembers(object.value(kEngineStats).toObject()))
        lines.append(figure + QStringLiteral(": ") + planjson::textForm(value));
    node.detail = lines.join(QLatin1Char('\n'));

    for (const auto &[childKey, value] : childrenInOrder(object)) {
        if (childKey == kCostInfo || childKey == kEngineStats)
            continue; // figures of this step, not steps
        if (value.isObject()) {
            node.children.append(buildNode(childKey, value.toObject()));
        } else if (value.isArray()) {
            const QJsonArray elements = value.toArray();
            // Lists of texts such as used_key_parts are facts, not steps, and add no child. An
            // empty array passes this test but has no element to add.
            const bool allObjects = std::all_of(elements.begin(), elements.end(),
                                                [](const QJsonValue &element) { return element.isObject(); });
            if (allObjects) {
                for (const QJsonValue &element : elements)
                    node.children.append(buildNode(childKey, element.toObject()));
            }
        }
    }

    node.totalCost = totalCost(object);
    node.actualTimeMs = numberAt(object, "r_total_time_ms");
    if (!node.actualTimeMs)
        node.actualTimeMs = numberAt(object, "r_query_time_in_progress_ms");
    // Chosen by presence: when rows_examined_per_scan exists, "rows" is not tried, even if the
    // value cannot be read.
    node.planRows = object.contains(QLatin1String("rows_examined_per_scan")) ? numberAt(object, "rows_examined_per_scan")
                                                                             : numberAt(object, "rows");
    node.actualRows = numberAt(object, "r_rows");
    return node;
}

} // namespace

ExplainPlan ExplainPlan::parseMySQLJSON(const QString &text)
{
    const QJsonValue top = planjson::read(text);
    if (!top.isObject())
        throw DatabaseError(QStringLiteral("Unrecognized EXPLAIN output"));
    const QJsonValue queryBlock = top.toObject().value(QLatin1String("query_block"));
    if (!queryBlock.isObject())
        throw DatabaseError(QStringLiteral("EXPLAIN output has no query_block"));

    ExplainPlan plan;
    plan.root = buildNode(QStringLiteral("query_block"), queryBlock.toObject());
    // The same member as the root's actualTimeMs but without its fallback, so this can stay empty
    // while the root has a time.
    plan.executionMs = numberAt(queryBlock.toObject(), "r_total_time_ms");
    plan.text = text;
    return plan;
}

} // namespace marlox
