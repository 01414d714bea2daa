#pragma once

#include "model/SQLDialect.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace marlox {

// A decimal number as digits times a power of ten, without leading or trailing zeros,
// so that two texts of the same number compare equal ("1.50", "15e-1", "+1.5").
struct DecimalNumber {
    bool negative = false;
    QString digits; // empty for zero
    qint64 exponent = 0;

    // Reads an optional sign, digits with at most one point, and an optional exponent;
    // nothing for any other text (spaces, words, NaN).
    static std::optional<DecimalNumber> read(QStringView text);

    bool operator==(const DecimalNumber &) const = default;
    qsizetype integerDigits() const { return std::max<qint64>(0, digits.size() + exponent); }
    qsizetype fractionDigits() const { return std::max<qint64>(0, -exponent); }
};

// Whether the double a number text reads as is that same number.
bool doubleHolds(QStringView text);

// What a column that stores numbers exactly keeps of a number given to it as text:
// PostgreSQL's numeric(p,s), MySQL's decimal(p,s) and its double(p,s) and float(p,s)
// keep s digits after the point (a negative s rounds to tens, hundreds, …); SQLite's
// NUMERIC and DECIMAL columns a 64-bit integer or else a double. A PostgreSQL array of
// such numbers keeps each element so.
struct KeptNumbers {
    enum class Kind { scale, integerOrDouble };
    Kind kind = Kind::scale;
    int scale = 0;
    bool eachElement = false;

    bool operator==(const KeptNumbers &) const = default;
};

// From the column's type as the engine's catalog spells it, a PostgreSQL domain already
// read as its base type ("numeric(3,1)[]" for an array); nothing for a type that keeps
// every digit (PostgreSQL's plain numeric) or holds no exact numbers.
std::optional<KeptNumbers> keptNumbers(SQLDialect dialect, const QString &columnType);

// The number in `value` (spaces around it allowed, as the engines read it), or the first
// element of an array value, that the column would store as another number: rounded to
// its scale, or to a double. A text that is no number is left to the engine.
std::optional<QString> roundedNumber(QStringView value, KeptNumbers kept);

} // namespace marlox
