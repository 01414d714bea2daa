/*
 * Builds an ExplainPlan tree from PostgreSQL's JSON EXPLAIN output. parsePostgresJSON reads the
 * text, takes the first statement's Plan object and hands it to buildNode, which calls itself for
 * the nested Plans and fills in titles, detail lines and figures. A missing or mistyped figure
 * stays absent instead of stopping the parse; text that is not JSON, or a top level of another
 * shape, throws.
 */
#include "model/DatabaseError.h"
#include "model/ExplainPlan.h"
#include "model/PlanJSON.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace marlox {

namespace {

// The facts shown under a node, in this order, when the node has them.
const char *const kDetailKeys[] = {
    "Filter",     "Index Cond", "Hash Cond",    "Join Filter", "Merge Cond",
    "Sort Key",   "Group Key",  "Recheck Cond", "Join Type",   "Strategy",
};

std::optional<double> numberAt(const QJsonObject &object, const char *key)
{
    // A missing key reads as an undefined value, which number turns into nothing, so callers need
    // no separate check for presence.
    return planjson::number(object.value(QLatin1String(key)));
}

std::optional<QString> textAt(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Elements of a list when every one of them is an object; nothing otherwise.
std::optional<QList<QJsonObject>> objectList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> objects;
    for (const QJsonValue &element : value.toArray()) {
        // One element of another type rejects the whole list, so a caller never works on a partial
        // one.
        if (!element.isObject())
            return std::nullopt;
        objects.append(element.toObject());
    }
    return objects;
}

QString title(const QJsonObject &plan)
{
    QString title = textAt(plan, "Node Type").value_or(QStringLiteral("?"));
    const auto relation = textAt(plan, "Relation Name");
    if (relation)
        title += QStringLiteral(" on ") + *relation;
    if (const auto index = textAt(plan, "Index Name"))
        title += QStringLiteral(" using ") + *index;
    // The alias is added only when it differs from the table name: "Seq Scan on orders o", but
    // just "Seq Scan on orders" when both are the same. Without a relation, a present alias is
    // shown.
    if (const auto alias = textAt(plan, "Alias"); alias && alias != relation)
        title += QLatin1Char(' ') + *alias;
    return title;
}

QString detail(const QJsonObject &plan)
{
    QStringList lines;
    for (const char *key : kDetailKeys) {
        const QJsonValue value = plan.value(QLatin1String(key));
        if (value.isUndefined())
            continue;
        QString text;
        if (value.isArray()) {
            QStringList parts;
            // List values are joined on one line, so a sort key of a and b reads "Sort Key: a, b".
            for (const QJsonValue &element : value.toArray())
                parts.append(planjson::textForm(element));
            text = parts.join(QStringLiteral(", "));
        } else {
            text = planjson::textForm(value);
        }
        lines.append(QLatin1String(key) + QStringLiteral(": ") + text);
    }
    if (const auto removed = numberAt(plan, "Rows Removed by Filter"); removed && *removed > 0)
        lines.append(QStringLiteral("Rows removed by filter: ") + planjson::integerText(*removed));
    // The hit count decides whether this line appears; a missing read count is then shown as 0.
    if (const auto hit = numberAt(plan, "Shared Hit Blocks")) {
        lines.append(QStringLiteral("Shared hit: ") + planjson::integerText(*hit) + QStringLiteral(" read: ")
                     + planjson::integerText(numberAt(plan, "Shared Read Blocks").value_or(0)));
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<double> timesLoops(std::optional<double> perLoop, double loops)
{
    // Plain EXPLAIN has no actual figures, and they must stay absent rather than turn into a
    // measured zero.
    if (!perLoop)
        return std::nullopt;
    return *perLoop * loops;
}

PlanNode buildNode(const QJsonObject &plan)
{
    PlanNode node;
    node.title = title(plan);
    node.detail = detail(plan);
    // The server reports per-loop averages; the tree shows totals.
    const double loops = numberAt(plan, "Actual Loops").value_or(1);
    // A time of 0.5 ms over 4 loops becomes 2 ms. The planner's rows and cost below are taken as
    // given, so actualRows is a total while planRows is not multiplied by the loops.
    node.actualTimeMs = timesLoops(numberAt(plan, "Actual Total Time"), loops);
    node.actualRows = timesLoops(numberAt(plan, "Actual Rows"), loops);
    node.planRows = numberAt(plan, "Plan Rows");
    node.totalCost = numberAt(plan, "Total Cost");
    if (const auto children = objectList(plan.value(QLatin1String("Plans")))) {
        for (const QJsonObject &child : *children)
            node.children.append(buildNode(child));
    }
    return node;
}

} // namespace

ExplainPlan ExplainPlan::parsePostgresJSON(const QString &text)
{
    const QJsonValue top = planjson::read(text);
    const auto statements = objectList(top);
    // The order of these tests matters: first() may only be called once the list is known to exist
    // and hold an element.
    if (!statements || statements->isEmpty() || !statements->first().value(QLatin1String("Plan")).isObject())
        throw DatabaseError(QStringLiteral("Unrecognized EXPLAIN output"));
    const QJsonObject &first = statements->first();

    ExplainPlan plan;
    plan.root = buildNode(first.value(QLatin1String("Plan")).toObject());
    plan.planningMs = numberAt(first, "Planning Time");
    plan.executionMs = numberAt(first, "Execution Time");
    plan.text = text;
    return plan;
}

} // namespace marlox
