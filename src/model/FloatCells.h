#pragma once

#include "model/QueryResult.h"
#include "model/SQLDialect.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace marlox {

// MySQL and MariaDB write a FLOAT in a result as six significant digits (16777216 arrives
// as 16777200). A read that knows its columns selects each FLOAT as the double of its
// value, which the server writes exactly, and turns that back into the float's own text.

// Whether a column of this type, as MySQL's catalog spells it, holds 32-bit floats:
// "float", "float(7,3)", "float unsigned zerofill".
bool isMySQLFloatType(QStringView columnType);

// The expression that reads a FLOAT column, quoted, as the exact double of its float.
QString exactFloatValue(const QString &quotedColumn);
// The select-list entry that reads `column` as the exact double of its float, under the
// column's own name.
QString exactFloatColumn(SQLDialect dialect, const QString &column);

// The cells at the cell indexes `columns`, read through exactFloatColumn, as their
// floats' texts (floatText), and those columns typed "float" again.
void restoreFloats(QueryResult &result, const QList<qint64> &columns);

// A number text as the literal a FLOAT column compares equal with where it holds what
// the text stores as: the double of that float, with an exponent so that the server reads
// a double. Nothing for a text that is no number or lies beyond every float.
std::optional<QString> floatComparand(QStringView text);

} // namespace marlox
