#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace marlox {

// Figures of the selected cells of one column, for the line under a grid.
struct SelectionStats {
    qint64 count = 0;    // values given, NULLs included
    qint64 distinct = 0; // different non-NULL texts
    qint64 nulls = 0;
    // Present only when every non-NULL value is a number and there is at least one.
    std::optional<double> sum;
    std::optional<double> avg;
    std::optional<double> min;
    std::optional<double> max;

    // A missing value is SQL NULL. Numbers may carry thousands separators ("1,000").
    static SelectionStats compute(const QList<std::optional<QString>> &values);

    // For example "3 selected · 1 distinct · 1 NULL · sum 2 · avg 1 · min 1 · max 1".
    QString summary() const;

    friend bool operator==(const SelectionStats &, const SelectionStats &) = default;
};

} // namespace marlox
