#pragma once

#include "model/ResultRows.h"

#include <QHashFunctions>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QCollator;

namespace marlox {

// The grid's sort key: a column position in the result and a direction.
struct ColumnSort {
    enum class Order { forward, reverse }; // forward is ascending

    qint64 index = 0;
    Order order = Order::forward;

    bool ascending() const { return order == Order::forward; }

    // Three-way comparison of two cells by the grid's rule: NULL first, numbers (by the C
    // library's strtod) as numbers, anything else by the collator; reversed for reverse.
    int compare(const Cell &a, const Cell &b, const QCollator &collator) const;

    friend bool operator==(const ColumnSort &, const ColumnSort &) = default;
};
size_t qHash(const ColumnSort &sort, size_t seed = 0);

// The collator of the grid's text comparison: case-insensitive, digit runs by value. Not
// thread-safe: every thread makes its own.
QCollator gridCollator();

// The display order of `rows` under `sort`: positions in `rows`, equal rows in result
// order. Runs on any thread; gives nothing once `cancelled` is set.
std::optional<std::vector<qint32>> sortedOrder(const ResultRows &rows, const ColumnSort &sort,
                                               const std::atomic<bool> &cancelled);

} // namespace marlox
