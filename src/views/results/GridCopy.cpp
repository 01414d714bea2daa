/*
 * Turns a snapshot's selection into a count, a list of rows or clipboard text. All of these go
 * through one traversal, so they agree on which rows are selected and in what order. Loaded rows
 * are read from the result storage by position, while staged inserts bring their own values.
 * Staged edits are laid over loaded values only where the shown state is wanted.
 */
#include "views/results/GridCopy.h"

#include "model/CSV.h"

#include <algorithm>

namespace marlox {

namespace {

// Calls visit(position, nullptr) for a loaded row and visit(-1, &row) for a staged insert, so a
// visitor must test the pointer before using the position. The selection holds row ids, not
// positions: with order {2, 0, 1}, the first row tested is the one at position 2. When set,
// `order` needs an entry for each loaded row.
template <typename Visit>
void forEachSelected(const GridCopySnapshot &snapshot, Visit visit)
{
    const qsizetype count = snapshot.rows.size();
    for (qsizetype display = 0; display < count; ++display) {
        const qsizetype position = snapshot.order ? (*snapshot.order)[size_t(display)] : display;
        if (snapshot.selection.contains(snapshot.rows.rowId(position)))
            visit(position, static_cast<const ResultRow *>(nullptr));
    }
    for (const ResultRow &row : snapshot.stagedInserts) {
        if (snapshot.selection.contains(row.id))
            visit(qsizetype(-1), &row);
    }
}

} // namespace

// Looks only at row ids, so no row is decoded however large the selection is.
qsizetype GridCopySnapshot::selectedCount() const
{
    qsizetype count = 0;
    forEachSelected(*this, [&](qsizetype, const ResultRow *) { ++count; });
    return count;
}

QList<ResultRow> GridCopySnapshot::selectedRows() const
{
    QList<ResultRow> selected;
    forEachSelected(*this, [&](qsizetype position, const ResultRow *staged) {
        selected.append(staged ? *staged : rows.at(position));
    });
    return selected;
}

Cell GridCopySnapshot::shownValue(qsizetype position, const ColumnMeta &column) const
{
    // A staged NULL is found like any other staged value and returned as NULL; only a cell with no
    // staged entry falls through to the loaded value.
    if (const auto cells = stagedCells.constFind(position); cells != stagedCells.cend()) {
        if (const auto cell = cells->constFind(column.name); cell != cells->cend())
            return *cell;
    }
    return rows.value(position, column.index);
}

QList<ResultRow> GridCopySnapshot::shownSelectedRows() const
{
    QList<ResultRow> selected;
    forEachSelected(*this, [&](qsizetype position, const ResultRow *staged) {
        if (staged) {
            selected.append(*staged);
            return;
        }
        ResultRow row = rows.at(position);
        // Rows without staged cells are passed on as loaded. In the others, a column whose index
        // lies outside the row's values is skipped.
        if (stagedCells.contains(position)) {
            for (const ColumnMeta &column : columns) {
                if (column.index >= 0 && column.index < row.values.size())
                    row.values[column.index] = shownValue(position, column);
            }
        }
        selected.append(row);
    });
    return selected;
}

QString GridCopySnapshot::text() const
{
    if (selection.isEmpty())
        return {};
    if (selection.size() == 1 && selectedColumn) {
        // Both variables are needed: `found` with an empty `single` means the cell is NULL, while
        // `found` still false means there is no such cell and the tab-separated form below is
        // used.
        std::optional<QString> single;
        bool found = false;
        forEachSelected(*this, [&](qsizetype position, const ResultRow *staged) {
            const qsizetype cells = staged ? staged->values.size() : rows.cellCount(position);
            if (*selectedColumn >= 0 && *selectedColumn < cells) {
                found = true;
                // Staged cells are filed by column name, so the index must first be resolved to
                // its column; without a match the loaded value is read directly.
                const auto column = std::ranges::find(columns, *selectedColumn, &ColumnMeta::index);
                if (staged)
                    single = staged->values.at(*selectedColumn);
                else
                    single = column == columns.cend() ? rows.value(position, *selectedColumn) : shownValue(position, *column);
            }
        });
        if (found)
            return single ? *single : QStringLiteral("NULL");
    }
    QString out;
    CellRow fields;
    forEachSelected(*this, [&](qsizetype position, const ResultRow *staged) {
        // The buffer is reused for each row, so it must be emptied or a line would repeat the
        // cells before it.
        fields.clear();
        for (const ColumnMeta &column : visibleColumns) {
            if (staged)
                fields.append(staged->values.value(column.index));
            else
                fields.append(shownValue(position, column));
        }
        CSV::appendLine(out, fields, u'\t');
    });
    return out;
}

} // namespace marlox
