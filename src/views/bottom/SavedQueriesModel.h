#pragma once

#include "store/SavedQuery.h"

#include <QAbstractTableModel>

namespace marlox {

// The saved queries a connection may open: name, SQL on one line and scope.
class SavedQueriesModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { name, sql, scope, columnTotal };

    using QAbstractTableModel::QAbstractTableModel;

    void setQueries(QList<SavedQuery> queries);
    const QList<SavedQuery> &queries() const { return m_queries; }
    const SavedQuery *query(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<SavedQuery> m_queries;
};

} // namespace marlox
