/*
 * Serves a list of saved queries to a table view, one per row. The list is replaced as a whole
 * under a model reset, and cells are worked out from the stored query each time the view asks.
 */
#include "views/bottom/SavedQueriesModel.h"

#include "model/TextPreview.h"
#include "views/shared/Fonts.h"
#include "views/shared/SystemColors.h"

#include <QBrush>

namespace marlox {

void SavedQueriesModel::setQueries(QList<SavedQuery> queries)
{
    beginResetModel();
    m_queries = std::move(queries);
    endResetModel();
}

const SavedQuery *SavedQueriesModel::query(int row) const
{
    // The pointer leads into m_queries and holds only until the next setQueries(). Row -1, which
    // an invalid index reports, gives null.
    return row >= 0 && row < m_queries.size() ? &m_queries[row] : nullptr;
}

int SavedQueriesModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent counts none.
    return parent.isValid() ? 0 : int(m_queries.size());
}

int SavedQueriesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(Column::columnTotal);
}

QVariant SavedQueriesModel::data(const QModelIndex &index, int role) const
{
    const SavedQuery *row = index.isValid() ? query(index.row()) : nullptr;
    if (!row)
        return {};
    const auto column = Column(index.column());
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case name: return row->name;
        case sql: return TextPreview::oneLine(row->sql);
        // Which connection is meant is not checked: a query with any connectionID reads as this
        // connection's, so the caller must filter out the others first.
        case scope: return row->connectionID ? tr("This connection") : tr("All connections");
        default: return {};
        }
    case Qt::FontRole: return column == sql ? QVariant(Fonts::fixed(12)) : QVariant();
    case Qt::ForegroundRole:
        return column == scope ? QVariant(QBrush(SystemColors::secondaryText(nullptr))) : QVariant();
    default: return {};
    }
}

QVariant SavedQueriesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (Column(section)) {
    case name: return tr("Name");
    case sql: return tr("SQL");
    case scope: return tr("Scope");
    default: return QString();
    }
}

} // namespace marlox
