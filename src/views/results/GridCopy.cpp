#include "views/results/GridCopy.h"

#include "model/CSV.h"

namespace marlox {

namespace {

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

QString GridCopySnapshot::text() const
{
    if (selection.isEmpty())
        return {};
    if (selection.size() == 1 && selectedColumn) {
        std::optional<QString> single;
        bool found = false;
        forEachSelected(*this, [&](qsizetype position, const ResultRow *staged) {
            const qsizetype cells = staged ? staged->values.size() : rows.cellCount(position);
            if (*selectedColumn >= 0 && *selectedColumn < cells) {
                found = true;
                single = staged ? staged->values.at(*selectedColumn) : rows.value(position, *selectedColumn);
            }
        });
        if (found)
            return single ? *single : QStringLiteral("NULL");
    }
    QString out;
    CellRow fields;
    forEachSelected(*this, [&](qsizetype position, const ResultRow *staged) {
        fields.clear();
        for (const ColumnMeta &column : visibleColumns) {
            if (staged)
                fields.append(staged->values.value(column.index));
            else
                fields.append(rows.value(position, column.index));
        }
        CSV::appendLine(out, fields, u'\t');
    });
    return out;
}

} // namespace marlox
