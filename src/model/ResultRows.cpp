#include "model/ResultRows.h"

#include "model/HugeBlocks.h"
#include "model/Utf8Text.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace marlox {

namespace {

// Blocks hold plain numbers and bytes and are never zeroed.
struct BlockFree {
    void operator()(void *block) const { std::free(block); }
};
template <typename T>
using BlockPtr = std::unique_ptr<T[], BlockFree>;

// Full-size blocks come from the result's supply, already faulted in.
template <typename T>
BlockPtr<T> newBlock(size_t count, HugeBlockSupply *supply = nullptr)
{
    static_assert(std::is_trivially_copyable_v<T>);
    const size_t bytes = count * sizeof(T);
    void *block = supply && bytes == kHugeBlock ? supply->take() : allocateBlock(bytes);
    return BlockPtr<T>(static_cast<T *>(block));
}

// A growable array in blocks whose sizes double up to a cap: growing never copies what
// is already stored (no moment where two copies of a large result exist), and a small
// result allocates little.
template <typename T>
class BlockArray {
    static constexpr qsizetype kFirst = 64;
    // Blocks grow from 64 elements to 2 MiB.
    static constexpr int kDoublings = std::bit_width(kHugeBlock / sizeof(T) / kFirst) - 1;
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
    void push_back(const T &value, HugeBlockSupply &supply)
    {
        if (m_free == m_end) [[unlikely]]
            addBlock(supply);
        *m_free++ = value;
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
            m_blocks.push_back(newBlock<T>(size_t(n)));
            std::copy(other.m_blocks[size_t(block)].get(), other.m_blocks[size_t(block)].get() + n,
                      m_blocks.back().get());
        }
        if (!m_blocks.empty()) {
            const qsizetype last = qsizetype(m_blocks.size()) - 1;
            m_end = m_blocks.back().get() + blockSize(last);
            m_free = m_end - (other.m_end - other.m_free);
        }
    }

private:
    void addBlock(HugeBlockSupply &supply)
    {
        const qsizetype n = blockSize(qsizetype(m_blocks.size()));
        m_blocks.push_back(newBlock<T>(size_t(n), &supply));
        m_free = m_blocks.back().get();
        m_end = m_free + n;
    }

    std::vector<BlockPtr<T>> m_blocks;
    qsizetype m_size = 0;
    // The free part of the last block, where the next element goes.
    T *m_free = nullptr;
    T *m_end = nullptr;
};

// A cell reference is 32 bits: its start within its text block and a NULL flag. A cell's
// bytes end where the next cell in the same block starts, or at the block's fill level
// for the last one, so no length is stored; the block is found from the first cell index
// each block holds. Four bytes a cell instead of eight keep a large result's references
// at a fifth of its typical text.
constexpr quint32 kNullBit = quint32(1) << 31;
constexpr qsizetype kLargestCell = qsizetype(kNullBit) - 1;
constexpr qsizetype kFirstTextBlock = 1024;
constexpr qsizetype kTextBlockSize = qsizetype(kHugeBlock);

struct TextBlock {
    BlockPtr<char> bytes;
    qsizetype capacity = 0;
    qsizetype used = 0;
    qsizetype firstCell = 0; // index of the first cell whose text is in this block
};

} // namespace

struct ResultRows::Storage {
    HugeBlockSupply supply;
    // Row ids and row starts are implicit while every row's id is its position and every
    // row has as many cells as the first: the usual result then stores neither.
    qsizetype rowCount = 0;
    qsizetype uniformWidth = -1; // cells in each row, known once a second row begins
    std::optional<BlockArray<qint64>> rowIds;
    std::optional<BlockArray<quint64>> rowFirstCell;
    BlockArray<quint32> cells;
    std::vector<TextBlock> text;

    Storage() = default;
    Storage(const Storage &other)
        : rowCount(other.rowCount), uniformWidth(other.uniformWidth), rowIds(other.rowIds),
          rowFirstCell(other.rowFirstCell), cells(other.cells)
    {
        for (const auto &block : other.text) {
            TextBlock copy{newBlock<char>(size_t(block.capacity)), block.capacity, block.used, block.firstCell};
            std::memcpy(copy.bytes.get(), block.bytes.get(), size_t(block.used));
            text.push_back(std::move(copy));
        }
    }

    qint64 idOf(qsizetype row) const { return rowIds ? (*rowIds)[row] : qint64(row); }

    qsizetype firstCellOf(qsizetype row) const
    {
        if (rowFirstCell)
            return qsizetype((*rowFirstCell)[row]);
        return uniformWidth < 0 ? 0 : row * uniformWidth;
    }

    qsizetype cellsInRow(qsizetype row) const
    {
        const qsizetype end = row + 1 < rowCount ? firstCellOf(row + 1) : cells.size();
        return end - firstCellOf(row);
    }

    void addRow(qint64 id)
    {
        if (!rowIds && id != rowCount) {
            rowIds.emplace();
            for (qsizetype row = 0; row < rowCount; ++row)
                rowIds->push_back(row, supply);
        }
        if (rowIds)
            rowIds->push_back(id, supply);

        if (rowCount > 0 && !rowFirstCell) {
            const qsizetype lastStart = firstCellOf(rowCount - 1);
            const qsizetype lastWidth = cells.size() - lastStart;
            if (uniformWidth < 0) {
                uniformWidth = lastWidth;
            } else if (lastWidth != uniformWidth) {
                rowFirstCell.emplace();
                for (qsizetype row = 0; row < rowCount; ++row)
                    rowFirstCell->push_back(quint64(row * uniformWidth), supply);
            }
        }
        if (rowFirstCell)
            rowFirstCell->push_back(quint64(cells.size()), supply);
        ++rowCount;
    }

    qsizetype blockOf(qsizetype cellIndex) const
    {
        const auto after = std::upper_bound(text.cbegin(), text.cend(), cellIndex,
                                            [](qsizetype cell, const TextBlock &block) { return cell < block.firstCell; });
        return qsizetype(after - text.cbegin()) - 1;
    }

    QByteArrayView bytesOf(qsizetype cellIndex) const
    {
        const qsizetype block = blockOf(cellIndex);
        if (block < 0)
            return {};
        const TextBlock &holder = text[size_t(block)];
        const qsizetype start = qsizetype(cells[cellIndex] & ~kNullBit);
        const bool nextInBlock = cellIndex + 1 < cells.size()
            && (size_t(block) + 1 == text.size() || cellIndex + 1 < text[size_t(block) + 1].firstCell);
        const qsizetype end = nextInBlock ? qsizetype(cells[cellIndex + 1] & ~kNullBit) : holder.used;
        return QByteArrayView(holder.bytes.get() + start, end - start);
    }

    // Where the next cell's bytes go, making room for `size` of them, and its reference.
    // A cell never spans two blocks; a cell larger than a block gets a block of its own.
    char *reserveText(qsizetype size, quint32 &ref)
    {
        if (size > kLargestCell)
            throw std::length_error("a cell of 2 GiB or more cannot be kept");
        if (text.empty() || text.back().capacity - text.back().used < size) {
            const qsizetype grown = std::min(kTextBlockSize, kFirstTextBlock << std::min<size_t>(text.size(), 11));
            const qsizetype capacity = std::max(size, grown);
            text.push_back({newBlock<char>(size_t(capacity), &supply), capacity, 0, cells.size()});
        }
        TextBlock &block = text.back();
        ref = quint32(block.used);
        char *target = block.bytes.get() + block.used;
        block.used += size;
        return target;
    }

    void addNull()
    {
        // Its start is the block's fill level, where the cell before it ends.
        cells.push_back(kNullBit | quint32(text.empty() ? 0 : text.back().used), supply);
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
    if (d.use_count() > 1) [[unlikely]]
        detach();
    return *d;
}

void ResultRows::detach()
{
    d = std::make_shared<Storage>(*d);
}

qsizetype ResultRows::size() const
{
    return d->rowCount;
}

qint64 ResultRows::rowId(qsizetype row) const
{
    Q_ASSERT(row >= 0 && row < size());
    return d->idOf(row);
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
    return d->cells[d->firstCellOf(row) + column] & kNullBit;
}

std::optional<QByteArrayView> ResultRows::utf8(qsizetype row, qsizetype column) const
{
    if (isNull(row, column))
        return std::nullopt;
    return d->bytesOf(d->firstCellOf(row) + column);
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
    s.addRow(id);
}

void ResultRows::appendCell(QByteArrayView utf8)
{
    Storage &s = mutableStorage();
    Q_ASSERT(s.rowCount > 0);
    quint32 ref = 0;
    char *target = s.reserveText(utf8.size(), ref);
    if (!utf8.isEmpty())
        std::memcpy(target, utf8.data(), size_t(utf8.size()));
    s.cells.push_back(ref, s.supply);
}

void ResultRows::appendCell(const QString &text)
{
    appendCell(QByteArrayView(text.toUtf8()));
}

void ResultRows::appendNull()
{
    Storage &s = mutableStorage();
    Q_ASSERT(s.rowCount > 0);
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
    qsizetype bytes = d->cells.capacityBytes();
    if (d->rowIds)
        bytes += d->rowIds->capacityBytes();
    if (d->rowFirstCell)
        bytes += d->rowFirstCell->capacityBytes();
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
