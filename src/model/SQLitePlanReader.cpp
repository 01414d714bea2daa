#include "model/ExplainPlan.h"
#include "model/NumberText.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace marlox {

namespace {

struct PlanRow {
    qint64 id = 0;
    QString detail;
};

qint64 idIn(const std::optional<QString> &cell)
{
    return cell ? parseInteger(*cell).value_or(0) : 0;
}

// Rows of malformed input can name each other (or themselves) as parents; an id already
// on the path from the root is shown without children instead of being followed again.
PlanNode buildNode(const PlanRow &row, const QHash<qint64, QList<PlanRow>> &childrenOf, QSet<qint64> &path)
{
    PlanNode node;
    node.title = row.detail;
    if (path.contains(row.id))
        return node;
    path.insert(row.id);
    for (const PlanRow &child : childrenOf.value(row.id))
        node.children.append(buildNode(child, childrenOf, path));
    path.remove(row.id);
    return node;
}

} // namespace

ExplainPlan ExplainPlan::parseSQLiteQueryPlan(const QList<QList<std::optional<QString>>> &rows)
{
    QHash<qint64, QList<PlanRow>> childrenOf;
    QStringList lines;
    for (const auto &cells : rows) {
        if (cells.size() < 4) {
            lines.append(QString());
            continue;
        }
        const QString detail = cells[3].value_or(QString());
        lines.append(detail);
        childrenOf[idIn(cells[1])].append(PlanRow{idIn(cells[0]), detail});
    }

    // The top level hangs under parent 0; its entries are the root's children, so the
    // root counts as being on the path.
    QSet<qint64> path{0};
    QList<PlanNode> topLevel;
    for (const PlanRow &row : childrenOf.value(0))
        topLevel.append(buildNode(row, childrenOf, path));

    ExplainPlan plan;
    plan.text = lines.join(QLatin1Char('\n'));
    if (topLevel.size() == 1) {
        plan.root = topLevel.first();
    } else {
        PlanNode root;
        root.title = QStringLiteral("QUERY PLAN");
        root.children = topLevel;
        plan.root = root;
    }
    return plan;
}

} // namespace marlox
