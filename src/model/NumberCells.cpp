#include "model/NumberCells.h"

namespace marlox {

NumberCells::Kind NumberCells::kind(const ResultRows &rows, qsizetype row, qint64 column) const
{
    const auto helper = m_helpers.constFind(column);
    if (helper == m_helpers.cend())
        return Kind::notNumber;
    const std::optional<QByteArrayView> mark = rows.utf8(row, *helper);
    if (!mark || mark->size() != 1)
        return Kind::notNumber;
    return mark->front() == 'i' ? Kind::integer : mark->front() == 'r' ? Kind::real : Kind::notNumber;
}

} // namespace marlox
