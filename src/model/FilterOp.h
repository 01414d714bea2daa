#pragma once

#include "model/SQLDialect.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace marlox {

// The operators of the filter bar. The raw text is both what is shown and what a saved
// tab stores.
enum class FilterOp { eq, neq, gt, gte, lt, lte, contains, startsWith, like, isNull, notNull, inList };

QList<FilterOp> allFilterOps();
QString toString(FilterOp op);
std::optional<FilterOp> filterOpFromString(QStringView text);
inline size_t qHash(FilterOp op, size_t seed = 0) { return qHash(toString(op), seed); }

// False for the two NULL tests, which take no value.
bool needsValue(FilterOp op);

// One SQL predicate on a column. Values are always quoted literals, numbers included,
// except that a comparison on a MySQL FLOAT column (`floatColumn`) compares a number with
// the float it names (floatComparand).
QString filterSQL(FilterOp op, const QString &column, const QString &value, SQLDialect dialect,
                  bool floatColumn = false);
// One MongoDB filter document on a field.
QString filterMongo(FilterOp op, const QString &column, const QString &value);

// A typed text as a MongoDB shell value: numbers, true, false and null stay as they
// are; documents, arrays, ObjectId(…) and ISODate(…) pass through when they are one
// well-formed value; everything else becomes a JSON string. No text can end the value
// early and go on as more of the command.
QString mongoValue(const QString &text);

} // namespace marlox
