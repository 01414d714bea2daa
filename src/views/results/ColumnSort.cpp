/*
 * Orders result rows by one column, either as a comparison of two cells or as a permutation of all
 * row positions. For the permutation, the column is first read into arrays of numbers, with
 * collation keys added when some value is not a number, so the sort itself never parses text or
 * touches the rows. Cancelling is cooperative: reading, key building and sorting each poll the
 * shared flag now and then, and a sort that sees it set ends without an order.
 */
#include "views/results/ColumnSort.h"

#include "model/Utf8Text.h"

#include "model/NumberText.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>

namespace marlox {

namespace {

// NaN ties with every number, so ties do not carry over: 1 ties with NaN and NaN with 2, yet 1
// sorts before 2.
int threeWay(double a, double b)
{
    if (a < b)
        return -1;
    if (b < a)
        return 1;
    return 0; // equal, or NaN on either side
}

// The ascending comparison of two present values.
int compareTexts(const QString &a, const QString &b, const QCollator &collator)
{
    const auto x = parseCNumber(QStringView(a));
    const auto y = parseCNumber(QStringView(b));
    if (x && y)
        return threeWay(*x, *y);
    return collator.compare(a, b);
}

struct SortCancelled {};

} // namespace

int ColumnSort::compare(const Cell &a, const Cell &b, const QCollator &collator) const
{
    int result = 0;
    if (!a && !b)
        result = 0;
    else if (!a)
        result = -1;
    else if (!b)
        result = 1;
    else
        result = compareTexts(*a, *b, collator);
    // The sign flips for NULL as well, so in reverse order NULL comes last.
    return ascending() ? result : -result;
}

size_t qHash(const ColumnSort &sort, size_t seed)
{
    return qHashMulti(seed, sort.index, int(sort.order));
}

QCollator gridCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

std::optional<std::vector<qint32>> sortedOrder(const ResultRows &rows, const ColumnSort &sort,
                                               const std::atomic<bool> &cancelled)
{
    const qsizetype count = rows.size();
    const qsizetype column = sort.index;

    // Keys are read once: the number of each value, and the collation key only when some
    // value is not a number (a numeric column never pays for collation).
    std::vector<bool> present(size_t(count), false);
    std::vector<bool> numeric(size_t(count), false);
    std::vector<double> numbers(size_t(count), 0.0);
    bool allNumbers = true;
    for (qsizetype i = 0; i < count; ++i) {
        if ((i & 0xFFFF) == 0 && cancelled.load(std::memory_order_relaxed))
            return std::nullopt;
        const auto bytes = rows.utf8(i, column);
        // A NULL leaves allNumbers alone, so a numeric column with gaps still skips collation.
        if (!bytes)
            continue;
        present[size_t(i)] = true;
        if (const auto number = parseCNumber(*bytes)) {
            numeric[size_t(i)] = true;
            numbers[size_t(i)] = *number;
        } else {
            allNumbers = false;
        }
    }
    std::vector<QCollatorSortKey> keys;
    std::vector<qint32> keyOf;
    if (!allNumbers) {
        const QCollator collator = gridCollator();
        keyOf.assign(size_t(count), -1);
        keys.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            if ((i & 0x3FFF) == 0 && cancelled.load(std::memory_order_relaxed))
                return std::nullopt;
            if (!present[size_t(i)])
                continue;
            // Numbers get a key too, since a number is compared with a text by collation. keyOf
            // stays -1 for NULL, which the comparison settles before it looks up a key.
            keyOf[size_t(i)] = qint32(keys.size());
            keys.push_back(collator.sortKey(utf8Text(*rows.utf8(i, column))));
        }
    }

    const bool ascending = sort.ascending();
    qint64 comparisons = 0;
    auto less = [&](qint32 a, qint32 b) {
        // Throwing is the way out of std::stable_sort in mid-run; the catch below turns it into an
        // empty result.
        if ((++comparisons & 0xFFFF) == 0 && cancelled.load(std::memory_order_relaxed))
            throw SortCancelled{};
        const bool pa = present[size_t(a)];
        const bool pb = present[size_t(b)];
        int result = 0;
        if (!pa || !pb)
            result = int(pa) - int(pb);
        else if (numeric[size_t(a)] && numeric[size_t(b)])
            result = threeWay(numbers[size_t(a)], numbers[size_t(b)]);
        else
            result = keys[size_t(keyOf[size_t(a)])].compare(keys[size_t(keyOf[size_t(b)])]);
        // Equal rows answer false in either direction, which keeps them in result order when the
        // sort is reversed too.
        return ascending ? result < 0 : result > 0;
    };

    std::vector<qint32> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    try {
        // Stable, and safe with a comparison that is not a strict order (NaN, numbers
        // mixed with texts): merge sort never reads outside the range.
        std::stable_sort(order.begin(), order.end(), less);
    } catch (const SortCancelled &) {
        return std::nullopt;
    }
    return order;
}

} // namespace marlox
