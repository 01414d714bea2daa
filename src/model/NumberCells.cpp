/*
 * Tells whether one cell of a SQLite result holds an integer, a real or neither. kind() goes by
 * the helper column if add() registered one for the column, and otherwise by the null flag and the
 * storage classes that ofResult() took from the result.
 */
#include "model/NumberCells.h"

#include "model/QueryResult.h"

namespace marlox {

NumberCells::Kind NumberCells::kind(const ResultRows &rows, qsizetype row, qint64 column) const
{
    const auto helper = m_helpers.constFind(column);
    if (helper == m_helpers.cend()) {
        if (rows.isNull(row, column))
            return Kind::notNumber;
        switch (m_classes.of(row, column)) {
        case StorageClasses::Class::integer: return Kind::integer;
        case StorageClasses::Class::real: return Kind::real;
        default: return Kind::notNumber;
        }
    }
    // Only a mark of exactly one byte counts; a null or longer one means no number.
    const std::optional<QByteArrayView> mark = rows.utf8(row, *helper);
    if (!mark || mark->size() != 1)
        return Kind::notNumber;
    return mark->front() == 'i' ? Kind::integer : mark->front() == 'r' ? Kind::real : Kind::notNumber;
}

NumberCells NumberCells::ofResult(const QueryResult &result)
{
    NumberCells cells;
    cells.m_classes = result.storageClasses;
    return cells;
}

} // namespace marlox
