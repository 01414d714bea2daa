#pragma once

#include "model/QueryResult.h"
#include "model/RowSelection.h"

#include <QList>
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

    // The clipboard text: one selected row with a selected column gives that value
    // ("NULL" for NULL); otherwise the selected rows in display order over the visible
    // columns, tab-separated, one line each.
    QString text() const;
    // The selected rows in display order, staged inserts last.
    QList<ResultRow> selectedRows() const;
    qsizetype selectedCount() const;
};

} // namespace marlox
