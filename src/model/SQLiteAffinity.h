#pragma once

#include <QStringView>

namespace marlox {

// What SQLite does with a value written into a column, by the column's declared type.
enum class SQLiteAffinity {
    integer, // INTEGER: number texts become numbers
    text,    // TEXT: numbers become texts
    blob,    // BLOB (no declared type): every value stays as given
    real,    // REAL: number texts become reals
    numeric, // NUMERIC: number texts become numbers
    any,     // a STRICT table's ANY: every value stays as given
};

// The affinity of a declared type, by SQLite's rules in their order. "ANY" is taken as a
// STRICT table declares it: in a table that is not STRICT SQLite gives the same type
// NUMERIC affinity, and turns a number text written there into a number itself.
SQLiteAffinity sqliteAffinity(QStringView declaredType);

} // namespace marlox
