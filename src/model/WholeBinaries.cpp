#include "model/WholeBinaries.h"

#include "model/BinaryText.h"

#include <algorithm>

namespace marlox {

namespace {

bool sameCell(const ResultRows &shown, const ResultRows &whole, qsizetype row, qint64 column, bool binary)
{
    const std::optional<QByteArrayView> a = shown.utf8(row, column);
    const std::optional<QByteArrayView> b = whole.utf8(row, column);
    if (!a || !b)
        return a.has_value() == b.has_value();
    if (*a == *b)
        return true;
    const std::optional<qint64> size = binary ? BinaryText::placeholderSize(*a) : std::nullopt;
    return size && b->startsWith("X'") && b->endsWith("'") && (b->size() - 3) / 2 == *size;
}

} // namespace

std::optional<qsizetype> firstChangedRow(const QueryResult &shown, const QueryResult &whole)
{
    if (shown.columns != whole.columns)
        return 0;
    QList<bool> binary;
    for (const ColumnMeta &column : shown.columns)
        binary.append(BinaryText::isBinaryType(column.typeName));
    const qsizetype rows = std::min(shown.rows.size(), whole.rows.size());
    for (qsizetype row = 0; row < rows; ++row) {
        for (qsizetype i = 0; i < shown.columns.size(); ++i) {
            if (!sameCell(shown.rows, whole.rows, row, shown.columns[i].index, binary[i]))
                return row;
        }
    }
    if (shown.rows.size() != whole.rows.size())
        return rows;
    return std::nullopt;
}

} // namespace marlox
