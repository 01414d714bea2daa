#pragma once

#include "model/QueryResult.h"
#include "model/RowSelection.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace marlox {

// What a copy needs, taken on the GUI thread and read anywhere: the result's shared
// storage, its display order, the staged insert rows, the selection and the columns.
struct GridCopySnapshot {
    ResultRows rows;
    std::shared_ptr<const std::vector<qint32>> order; // none: result order
    QList<ResultRow> stagedInserts;                   // shown after the result rows
    RowSelection selection;
    QList<ColumnMeta> visibleColumns;
    std::optional<qint64> selectedColumn;
    // The staged cells of result rows by row position, by column name: the grid shows
    // these in place of the loaded values, and so does every copy.
    QHash<qsizetype, QMap<QString, Cell>> stagedCells;
    QList<ColumnMeta> columns; // every column of the result, to place staged cells by name

    // The clipboard text, with staged values as shown: one selected row with a selected
    // column gives that value ("NULL" for NULL); otherwise the selected rows in display
    // order over the visible columns, tab-separated, one line each.
    QString text() const;
    // The selected rows in display order, staged inserts last, as loaded: what row keys
    // and staging read.
    QList<ResultRow> selectedRows() const;
    // The same rows with their staged values, as the grid shows them.
    QList<ResultRow> shownSelectedRows() const;
    qsizetype selectedCount() const;

private:
    Cell shownValue(qsizetype position, const ColumnMeta &column) const;
};

} // namespace marlox
