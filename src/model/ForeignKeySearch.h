#pragma once

#include "model/QueryResult.h"
#include "model/SQLDialect.h"
#include "model/Schema.h"

#include <QString>
#include <QStringList>

namespace marlox {

// The foreign-key picker's query over the referenced table and how its rows read.
namespace ForeignKeySearch {

inline constexpr qint64 kLimit = 50;
// A search looks into this many of the referenced table's columns.
inline constexpr qsizetype kSearchedColumns = 6;
// A row label lists this many values besides the referenced one.
inline constexpr qsizetype kOtherValues = 4;

// The search text without the spaces and tabs around it.
QString term(const QString &search);

// The first 50 rows of the referenced table in referenced-column order; with a term,
// only rows where one of `columns` (its first six; the referenced column when empty)
// contains it, case-insensitively on PostgreSQL. "%" and "\" in the term match
// themselves; "_" stays the single-character wildcard. Literals follow `dialect`, which
// must be the live connection's (MariaDB's NO_BACKSLASH_ESCAPES changes them).
QString sql(SQLDialect dialect, const ForeignKeyInfo &fk, const QStringList &columns, const QString &term);

// Where the referenced value sits in a result: the column named exactly like it, else
// the first.
qsizetype referencedIndex(const QueryResult &result, const QString &refColumn);

// How one row reads in the picker.
struct RowLabel {
    QString value;  // the referenced value, "NULL" for NULL
    QString others; // up to four other values joined with " · "
    Cell picked;    // the referenced value as stored
};
RowLabel rowLabel(const QueryResult &result, const ResultRow &row, qsizetype refIndex);

// "1 match", "7 matches", "First 50 matches".
QString footer(qsizetype rowCount);

} // namespace ForeignKeySearch

} // namespace marlox
