#pragma once

#include "model/ResultRows.h"

#include <QHash>

namespace marlox {

// Where the numbers among some SQLite rows are. SQLite types each value, not each column:
// a column may hold the integer 12 beside the text '12', and their texts are the same. A
// read that needs to tell them apart selects a helper column per column that marks each
// integer "i" and each real "r" (TablePageQuery).
class NumberCells {
public:
    enum class Kind { notNumber, integer, real };

    // The numbers of `column` are marked in the cell index `helper`.
    void add(qint64 column, qint64 helper) { m_helpers.insert(column, helper); }
    Kind kind(const ResultRows &rows, qsizetype row, qint64 column) const;

private:
    QHash<qint64, qint64> m_helpers;
};

} // namespace marlox
