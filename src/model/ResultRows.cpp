#include "model/ResultRows.h"

#include "model/Utf8Text.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include <sys/mman.h>

namespace marlox {

namespace {

// Blocks hold plain numbers and bytes and are never zeroed. Blocks of 2 MiB are aligned
// to 2 MiB and offered to the kernel as huge pages: filled 4 KiB at a time, a large
// result pays one page fault per 4 KiB, which on virtual machines costs more than
// reading its rows.
constexpr size_t kHugePage = 2 * 1024 * 1024;

struct BlockFree {
    void operator()(void *block) const { std::free(block); }
};
template <typename T>
using BlockPtr = std::unique_ptr<T[], BlockFree>;

template <typename T>
BlockPtr<T> allocateBlock(size_t count)
{
    static_assert(std::is_trivially_copyable_v<T>);
    const size_t bytes = count * sizeof(T);
    void *block = nullptr;
    if (bytes >= kHugePage) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        block = std::aligned_alloc(kHugePage, rounded);
        if (block)
            madvise(block, rounded, MADV_HUGEPAGE);
    } else {
        block = std::malloc(std::max<size_t>(bytes, 1));
    }
    if (!block)
        throw std::bad_alloc();
    return BlockPtr<T>(static_cast<T *>(block));
}

// A growable array in blocks whose sizes double up to a cap: growing never copies what
// is already stored (no moment where two copies of a large result exist), and a small
// result allocates little.
template <typename T>
class BlockArray {
    static constexpr qsizetype kFirst = 64;
    // Blocks grow from 64 elements to 2 MiB.
    static constexpr int kDoublings = std::bit_width(kHugePage / sizeof(T) / kFirst) - 1;
    static constexpr qsizetype kMax = kFirst << kDoublings;
    static constexpr qsizetype kGrowingTotal = kFirst * ((qsizetype(1) << (kDoublings + 1)) - 1);

    static qsizetype blockSize(qsizetype block) { return block <= kDoublings ? kFirst << block : kMax; }
    static std::pair<qsizetype, qsizetype> locate(qsizetype i)
    {
        if (i < kGrowingTotal) {
            const qsizetype block = std::bit_width(quint64(i / kFirst + 1)) - 1;
            return {block, i - kFirst * ((qsizetype(1) << block) - 1)};
        }
        const qsizetype rest = i - kGrowingTotal;
        return {kDoublings + 1 + rest / kMax, rest % kMax};
    }

public:
    qsizetype size() const { return m_size; }
    const T &operator[](qsizetype i) const
    {
        const auto [block, offset] = locate(i);
        return m_blocks[size_t(block)][offset];
    }
    void push_back(const T &value)
    {
        const auto [block, offset] = locate(m_size);
        if (block == qsizetype(m_blocks.size()))
            m_blocks.push_back(allocateBlock<T>(size_t(blockSize(block))));
        m_blocks[size_t(block)][offset] = value;
        ++m_size;
    }
    qsizetype capacityBytes() const
    {
        qsizetype total = 0;
        for (qsizetype block = 0; block < qsizetype(m_blocks.size()); ++block)
            total += blockSize(block);
        return total * qsizetype(sizeof(T));
    }

    BlockArray() = default;
    BlockArray(const BlockArray &other) : m_size(other.m_size)
    {
        for (qsizetype block = 0; block < qsizetype(other.m_blocks.size()); ++block) {
            const qsizetype n = blockSize(block);
            m_blocks.push_back(allocateBlock<T>(size_t(n)));
            std::copy(other.m_blocks[size_t(block)].get(), other.m_blocks[size_t(block)].get() + n,
                      m_blocks.back().get());
        }
    }

private:
    std::vector<BlockPtr<T>> m_blocks;
    qsizetype m_size = 0;
};

// A cell reference packs its text block, its start in that block and a NULL flag into
// 64 bits. A cell's bytes end where the next cell in the same block starts, or at the
// block's fill level for the last one, so no length is stored.
constexpr quint64 kNullBit = quint64(1) << 63;
constexpr int kOffsetBits = 40;
constexpr quint64 kOffsetMask = (quint64(1) << kOffsetBits) - 1;
constexpr qsizetype kFirstTextBlock = 1024;
constexpr qsizetype kTextBlockSize = qsizetype(kHugePage);

quint64 packCell(qsizetype block, qsizetype offset, bool null)
{
    return (null ? kNullBit : 0) | (quint64(block) << kOffsetBits) | quint64(offset);
}
qsizetype cellBlock(quint64 cell) { return qsizetype((cell & ~kNullBit) >> kOffsetBits); }
qsizetype cellOffset(quint64 cell) { return qsizetype(cell & kOffsetMask); }

struct TextBlock {
    BlockPtr<char> bytes;
    qsizetype capacity = 0;
    qsizetype used = 0;
};

} // namespace

struct ResultRows::Storage {
    BlockArray<qint64> rowIds;
    BlockArray<quint64> rowFirstCell;
    BlockArray<quint64> cells;
    std::vector<TextBlock> text;

    Storage() = default;
    Storage(const Storage &other)
        : rowIds(other.rowIds), rowFirstCell(other.rowFirstCell), cells(other.cells)
    {
        for (const auto &block : other.text) {
            TextBlock copy{allocateBlock<char>(size_t(block.capacity)), block.capacity, block.used};
            std::memcpy(copy.bytes.get(), block.bytes.get(), size_t(block.used));
            text.push_back(std::move(copy));
        }
    }

    qsizetype cellsInRow(qsizetype row) const
    {
        const qsizetype end = row + 1 < rowFirstCell.size() ? qsizetype(rowFirstCell[row + 1]) : cells.size();
        return end - qsizetype(rowFirstCell[row]);
    }

    QByteArrayView bytesOf(qsizetype cellIndex) const
    {
        const quint64 cell = cells[cellIndex];
        const qsizetype block = cellBlock(cell);
        const qsizetype start = cellOffset(cell);
        qsizetype end = text.empty() ? 0 : text[size_t(block)].used;
        if (cellIndex + 1 < cells.size() && cellBlock(cells[cellIndex + 1]) == block)
            end = cellOffset(cells[cellIndex + 1]);
        if (text.empty())
            return {};
        return QByteArrayView(text[size_t(block)].bytes.get() + start, end - start);
    }

    // Where the next cell starts, making room for `size` more bytes. A cell never spans
    // two blocks; a cell larger than a block gets a block of its own.
    char *reserveText(qsizetype size, quint64 &ref)
    {
        if (text.empty() || text.back().capacity - text.back().used < size) {
            const qsizetype grown = std::min(kTextBlockSize, kFirstTextBlock << std::min<size_t>(text.size(), 11));
            const qsizetype capacity = std::max(size, grown);
            text.push_back({allocateBlock<char>(size_t(capacity)), capacity, 0});
        }
        TextBlock &block = text.back();
        ref = packCell(qsizetype(text.size()) - 1, block.used, false);
        char *target = block.bytes.get() + block.used;
        block.used += size;
        return target;
    }

    void addNull()
    {
        const qsizetype block = text.empty() ? 0 : qsizetype(text.size()) - 1;
        const qsizetype offset = text.empty() ? 0 : text.back().used;
        cells.push_back(packCell(block, offset, true));
    }
};

size_t qHash(const ResultRow &row, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, row.id);
    for (const auto &value : row.values)
        seed = combine(seed, value ? qHash(*value) : size_t(0x9e3779b9));
    return seed;
}

ResultRows::ResultRows() : d(std::make_shared<Storage>()) {}

ResultRows::ResultRows(std::initializer_list<ResultRow> rows) : ResultRows()
{
    for (const auto &row : rows)
        append(row);
}

ResultRows::ResultRows(const QList<ResultRow> &rows) : ResultRows()
{
    for (const auto &row : rows)
        append(row);
}

ResultRows::Storage &ResultRows::mutableStorage()
{
    if (d.use_count() > 1)
        d = std::make_shared<Storage>(*d);
    return *d;
}

qsizetype ResultRows::size() const
{
    return d->rowIds.size();
}

qint64 ResultRows::rowId(qsizetype row) const
{
    Q_ASSERT(row >= 0 && row < size());
    return d->rowIds[row];
}

qsizetype ResultRows::cellCount(qsizetype row) const
{
    Q_ASSERT(row >= 0 && row < size());
    return d->cellsInRow(row);
}

bool ResultRows::isNull(qsizetype row, qsizetype column) const
{
    if (column < 0 || column >= cellCount(row))
        return true;
    return d->cells[qsizetype(d->rowFirstCell[row]) + column] & kNullBit;
}

std::optional<QByteArrayView> ResultRows::utf8(qsizetype row, qsizetype column) const
{
    if (isNull(row, column))
        return std::nullopt;
    return d->bytesOf(qsizetype(d->rowFirstCell[row]) + column);
}

std::optional<QString> ResultRows::value(qsizetype row, qsizetype column) const
{
    const auto bytes = utf8(row, column);
    if (!bytes)
        return std::nullopt;
    return utf8Text(*bytes);
}

ResultRow ResultRows::at(qsizetype row) const
{
    ResultRow result{rowId(row), {}};
    const qsizetype cells = cellCount(row);
    result.values.reserve(cells);
    for (qsizetype column = 0; column < cells; ++column)
        result.values.append(value(row, column));
    return result;
}

void ResultRows::append(const ResultRow &row)
{
    beginRow(row.id);
    for (const auto &value : row.values) {
        if (value)
            appendCell(*value);
        else
            appendNull();
    }
}

void ResultRows::beginRow(qint64 id)
{
    Storage &s = mutableStorage();
    s.rowIds.push_back(id);
    s.rowFirstCell.push_back(quint64(s.cells.size()));
}

void ResultRows::appendCell(QByteArrayView utf8)
{
    Storage &s = mutableStorage();
    Q_ASSERT(s.rowIds.size() > 0);
    quint64 ref = 0;
    char *target = s.reserveText(utf8.size(), ref);
    if (!utf8.isEmpty())
        std::memcpy(target, utf8.data(), size_t(utf8.size()));
    s.cells.push_back(ref);
}

void ResultRows::appendCell(const QString &text)
{
    appendCell(QByteArrayView(text.toUtf8()));
}

void ResultRows::appendNull()
{
    Storage &s = mutableStorage();
    Q_ASSERT(s.rowIds.size() > 0);
    s.addNull();
}

void ResultRows::clear()
{
    d = std::make_shared<Storage>();
}

QList<ResultRow> ResultRows::toList() const
{
    QList<ResultRow> rows;
    rows.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        rows.append(at(i));
    return rows;
}

qsizetype ResultRows::storageBytes() const
{
    qsizetype bytes = d->rowIds.capacityBytes() + d->rowFirstCell.capacityBytes() + d->cells.capacityBytes();
    for (const auto &block : d->text)
        bytes += block.capacity;
    return bytes;
}

bool operator==(const ResultRows &a, const ResultRows &b)
{
    if (a.d == b.d)
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype row = 0; row < a.size(); ++row) {
        if (a.rowId(row) != b.rowId(row) || a.cellCount(row) != b.cellCount(row))
            return false;
        for (qsizetype column = 0; column < a.cellCount(row); ++column) {
            if (a.utf8(row, column) != b.utf8(row, column))
                return false;
        }
    }
    return true;
}

} // namespace marlox
