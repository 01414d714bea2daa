/*
 * Packs statement positions into a flat list of 32-bit words and rebuilds each statement on
 * access. The text's length fixes at construction whether a position takes one word or two, and
 * append() and position() must agree on that layout.
 */
#include "model/SQLStatementList.h"

#include <limits>

namespace marlox {

SQLStatementList::SQLStatementList(qsizetype units)
    : m_wide(units > qsizetype(std::numeric_limits<quint32>::max()))
{
}

void SQLStatementList::append(const Statement &statement)
{
    for (const qsizetype position : {statement.chunk.lowerBound, statement.range.lowerBound,
                                     statement.range.upperBound, statement.chunk.upperBound}) {
        // A narrow list would cut a larger position to its low 32 bits.
        Q_ASSERT(m_wide || position <= qsizetype(std::numeric_limits<quint32>::max()));
        if (m_wide)
            m_words.append(quint32(quint64(position) >> 32));
        m_words.append(quint32(position));
    }
}

qsizetype SQLStatementList::position(qsizetype index, int which) const
{
    // Statement 2, position 1 is slot 9: word 9 when narrow, words 18 and 19 when wide.
    const qsizetype at = index * kPositions + which;
    if (!m_wide)
        return m_words[at];
    return qsizetype(quint64(m_words[2 * at]) << 32 | m_words[2 * at + 1]);
}

SQLStatement SQLStatementList::operator[](qsizetype index) const
{
    // append() stores chunk start, range start, range end, chunk end, hence the order 1, 2, 0, 3.
    return {{position(index, 1), position(index, 2)}, {position(index, 0), position(index, 3)}};
}

} // namespace marlox
