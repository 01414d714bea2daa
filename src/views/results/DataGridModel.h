#pragma once

#include "model/QueryResult.h"
#include "model/RowSelection.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace marlox {

class TabModel;

// The grid's rows and columns over one result, without copying it: cells are read from
// the result's packed storage by position through a display order (a permutation,
// replaced only when the result or the sort changes), and only the shown prefix of a
// value is decoded. Staged inserts follow the result rows when the grid is editable.
// The tab's staged values are looked up only while something is staged.
class DataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { DeletedRole = Qt::UserRole + 1, NullRole };
    using Order = std::shared_ptr<const std::vector<qint32>>;

    explicit DataGridModel(TabModel *tab, QObject *parent = nullptr);

    // A new result resets the model, back in result order.
    void setResult(const QueryResult &result, bool editable, const QSet<qint64> &hiddenColumns);
    // Positions in the result rows, in display order; none means result order.
    void setOrder(Order order);
    // The tab's staged edits changed: row count (inserts) and cell looks.
    void refreshStaged();

    const QueryResult &result() const { return m_result; }
    bool editable() const { return m_editable; }
    // The result's columns less the hidden ones, in result order: the model's columns.
    const QList<ColumnMeta> &visibleColumns() const { return m_visible; }
    // The model column of a result column index, or -1 when hidden or unknown.
    int modelColumn(qint64 columnIndex) const;

    qint64 rowId(int displayRow) const;
    // The ids of the display rows first…last. Rows shown in result order, or every row of
    // the result in any order, are one run however many they are.
    RowSelection rowIds(int firstRow, int lastRow) const;
    // The display rows of the selected ids, as runs of consecutive rows (first, last),
    // in order.
    QList<std::pair<int, int>> displayRuns(const RowSelection &selection) const;
    ResultRow row(int displayRow) const;
    // The display row of a grid row id, or -1.
    int displayRow(qint64 rowId) const;
    // Result rows in display order (positions in the result), without staged inserts.
    qsizetype resultRowCount() const { return m_result.rows.size(); }
    qint32 resultPosition(int displayRow) const;
    const Order &order() const { return m_order; }
    QList<ResultRow> stagedInsertRows() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // The value staged for a cell (NULL included), or nothing when it shows its loaded one.
    std::optional<Cell> stagedValue(int displayRow, const ColumnMeta &column) const;
    bool isDeleted(int displayRow) const;
    void rebuildIdIndex();

    QPointer<TabModel> m_tab;
    QueryResult m_result;
    bool m_editable = false;
    QList<ColumnMeta> m_visible;
    Order m_order;
    qsizetype m_insertCount = 0;
    // Result ids are their positions in nearly every result; a map only when not.
    bool m_idsArePositions = true;
    QHash<qint64, qint32> m_positionOfId;
    std::vector<qint32> m_displayOfPosition; // inverse of m_order; empty in result order
};

} // namespace marlox
