#pragma once

#include "model/ResultRows.h"
#include "model/StorageClasses.h"

#include <QHash>

namespace marlox {

struct QueryResult;

// Where the numbers among some SQLite rows are. SQLite types each value, not each column:
// a column may hold the integer 12 beside the text '12', and their texts are the same. A
// read that needs to tell them apart selects a helper column per column that marks each
// integer "i" and each real "r" (TablePageQuery); a query's result has each value's
// storage class from its run (ofResult).
class NumberCells {
public:
    enum class Kind { notNumber, integer, real };

    // The numbers of `column` are marked in the cell index `helper`.
    void add(qint64 column, qint64 helper) { m_helpers.insert(column, helper); }
    Kind kind(const ResultRows &rows, qsizetype row, qint64 column) const;

    // The integers and reals of a SQLite result; none on the other engines, which type
    // their columns.
    static NumberCells ofResult(const QueryResult &result);

private:
    QHash<qint64, qint64> m_helpers;
    StorageClasses m_classes;
};

} // namespace marlox
