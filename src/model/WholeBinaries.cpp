/*
 * Compares two results row by row and stops at the first row where a cell differs. A cell must be
 * binary in both results or in neither; its bytes must then match, except that a size placeholder
 * matches a value of that length. The column lists are compared first, because the loop uses one
 * result's column indexes on both.
 */
#include "model/WholeBinaries.h"

#include "model/BinaryCells.h"
#include "model/BinaryText.h"

#include <algorithm>

namespace marlox {

namespace {

bool sameCell(const ResultRows &shown, const ResultRows &whole, qsizetype row, qint64 column, bool binary)
{
    const std::optional<QByteArrayView> a = shown.utf8(row, column);
    const std::optional<QByteArrayView> b = whole.utf8(row, column);
    // NULL equals only NULL, so an empty text and a NULL count as a difference.
    if (!a || !b)
        return a.has_value() == b.has_value();
    if (*a == *b)
        return true;
    // Only a binary cell may hold a placeholder; text that looks like one must match exactly.
    // X'01020304' has 11 characters, and (11 - 3) / 2 gives 4 bytes.
    const std::optional<qint64> size = binary ? BinaryText::placeholderSize(*a) : std::nullopt;
    return size && b->startsWith("X'") && b->endsWith("'") && (b->size() - 3) / 2 == *size;
}

} // namespace

std::optional<qsizetype> firstChangedRow(const QueryResult &shown, const QueryResult &whole, SQLDialect dialect)
{
    if (shown.columns != whole.columns)
        return 0;
    const BinaryCells shownBinary = BinaryCells::ofResult(shown, dialect);
    const BinaryCells wholeBinary = BinaryCells::ofResult(whole, dialect);
    const auto isBinary = [](const BinaryCells &cells, const ResultRows &rows, qsizetype row, qint64 column) {
        return cells.kind(rows, row, column) != BinaryCells::Kind::notBinary;
    };
    const qsizetype rows = std::min(shown.rows.size(), whole.rows.size());
    for (qsizetype row = 0; row < rows; ++row) {
        for (const ColumnMeta &column : shown.columns) {
            const bool binary = isBinary(shownBinary, shown.rows, row, column.index);
            if (binary != isBinary(wholeBinary, whole.rows, row, column.index)
                || !sameCell(shown.rows, whole.rows, row, column.index, binary))
                return row;
        }
    }
    // With 5 rows shown, 7 read again and the first 5 equal, the answer is 5.
    if (shown.rows.size() != whole.rows.size())
        return rows;
    return std::nullopt;
}

} // namespace marlox
