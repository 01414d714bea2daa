/*
 * Packs each token's start and kind into 32 bits and rebuilds the full range on access. Starts
 * beyond the offset bits are recovered from m_segmentStarts, which append fills, so tokens must
 * arrive in text order.
 */
#include "model/SQLTokenList.h"

#include <algorithm>

namespace marlox {

static_assert(int(SQLTokenKind::whitespace) < 8, "every token kind must fit the packed kind bits");

void SQLTokenList::append(const Token &token)
{
    const qsizetype start = token.range.lowerBound;
    const qsizetype segment = start >> kOffsetBits;
    // A token that spans whole segments makes several of them record the same index.
    while (m_segmentStarts.size() < segment)
        m_segmentStarts.append(size());
    const quint32 offset = quint32(start & ((qsizetype(1) << kOffsetBits) - 1));
    // A number token (kind 3) at start 10 is stored as 10 << 3 | 3 = 83.
    m_entries.append(offset << kKindBits | quint32(token.kind));
    m_end = token.range.upperBound;
}

void SQLTokenList::reserveFor(qsizetype units)
{
    // SQL averages well over two units a token; a too small guess only costs a regrowth,
    // which moves no pages.
    m_entries.reserve(units / 3 + 16);
}

qsizetype SQLTokenList::startOf(qsizetype index) const
{
    const qsizetype offset = m_entries[index] >> kKindBits;
    if (m_segmentStarts.isEmpty())
        return offset;
    // The count of segment starts at or below `index` is the segment's number.
    const qsizetype segment = std::upper_bound(m_segmentStarts.cbegin(), m_segmentStarts.cend(), index)
        - m_segmentStarts.cbegin();
    return (segment << kOffsetBits) + offset;
}

SQLToken SQLTokenList::operator[](qsizetype index) const
{
    const qsizetype end = index + 1 < size() ? startOf(index + 1) : m_end;
    return {SQLTokenKind(m_entries[index] & kKindMask), {startOf(index), end}};
}

qsizetype SQLTokenList::memoryBytes() const
{
    return m_entries.capacity() * qsizetype(sizeof(quint32))
        + m_segmentStarts.capacity() * qsizetype(sizeof(qsizetype));
}

} // namespace marlox
