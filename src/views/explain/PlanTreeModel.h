#pragma once

#include "views/explain/PlanRowFigures.h"

#include <QAbstractListModel>

namespace marlox {

// The plan tree as a flat list, one row per node in depth-first order. The display role
// is the node's title; the other roles give the delegate what it draws.
class PlanTreeModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        DetailRole = Qt::UserRole + 1, // QString, one fact per line
        DepthRole,                     // int
        FiguresRole,                   // PlanRowFigures
        TitleStandsOutRole,            // bool: the plan's nodes have details to set titles off from
        WholeTextRole,                 // QString: the row's title and details, as a copy gives them
    };

    explicit PlanTreeModel(ExplainPlan plan, QObject *parent = nullptr);

    const ExplainPlan &plan() const { return m_plan; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    ExplainPlan m_plan;
    QList<PlanLine> m_lines; // point into m_plan, which never changes
    double m_maxTime = 0;
    bool m_hasDetails = false;
};

} // namespace marlox

Q_DECLARE_METATYPE(marlox::PlanRowFigures)
