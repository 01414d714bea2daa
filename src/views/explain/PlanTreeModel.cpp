/*
 * Flattens the plan once on construction and answers the view and delegate from that list by row
 * number. The slowest self time and whether any node has details are worked out then too, because
 * figures and title weight depend on the whole plan rather than on one row.
 */
#include "views/explain/PlanTreeModel.h"

#include "views/shared/PlainText.h"

#include <algorithm>

namespace marlox {

// Members initialise in declaration order: m_lines has to follow m_plan, since its pointers refer
// to the nodes in the member, not in the moved-from argument.
PlanTreeModel::PlanTreeModel(ExplainPlan plan, QObject *parent)
    : QAbstractListModel(parent), m_plan(std::move(plan)), m_lines(flattenedPlan(m_plan)),
      m_maxTime(m_plan.maxSelfTime()),
      m_hasDetails(std::any_of(m_lines.cbegin(), m_lines.cend(),
                               [](const PlanLine &line) { return !line.node->detail.isEmpty(); }))
{
}

int PlanTreeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant PlanTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const PlanLine &line = m_lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return line.node->title;
    // The row's whole text, as "Copy Line" gives it; the tooltip shows its start.
    case WholeTextRole:
        return line.node->detail.isEmpty() ? line.node->title : line.node->title + u'\n' + line.node->detail;
    case Qt::ToolTipRole: return plainToolTip(data(index, WholeTextRole).toString());
    case DetailRole: return line.node->detail;
    case DepthRole: return line.depth;
    case TitleStandsOutRole: return m_hasDetails;
    case FiguresRole: return QVariant::fromValue(PlanRowFigures::of(*line.node, m_maxTime));
    default: return {};
    }
}

} // namespace marlox
