#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace marlox {

// Numbers written into SQL text so that the engine stores the number meant, where a
// quoted text or the plain digits would reach it as another value.

// SQLite reads the decimal text of a real by dividing in extended precision and rounding
// the quotient once more to a double (3.40 and before): digits that name a number close
// to halfway between two doubles land on the wrong one, about one number in 3,000
// (40.191357 is stored as 40.191356999999996). The literal is the shortest text of the
// double where that text lies clearly nearer to it than to either neighbour, else its 17
// significant digits, which always do; always with a point or an exponent, so that
// SQLite reads a real. Infinities are 9e999 and -9e999.
QString sqliteRealLiteral(double value);

// A number text as the SQLite literal of the number it names, as a column that turns
// number texts into numbers (INTEGER, REAL or NUMERIC affinity) stores it: white space
// around it allowed as SQLite allows it, an integer within 64 bits as an integer (unless
// `real` asks for a real), any other decimal as sqliteRealLiteral of its correctly
// rounded double. Nothing for a text SQLite keeps as text (a word, hexadecimal digits)
// or one beyond every double.
std::optional<QString> sqliteNumberLiteral(QStringView text, bool real = false);

// Whether SQLite turns a number text given to a column of this declared type into a
// number: its affinity (sqliteAffinity) is INTEGER, REAL or NUMERIC, not TEXT, BLOB or a
// STRICT table's ANY.
bool sqliteTakesNumbers(QStringView declaredType);

// The width of a MySQL BIT column from its type as the catalog spells it ("bit(16)"
// gives 16, "bit" 1); nothing for any other type.
std::optional<int> mysqlBitWidth(QStringView columnType);

// A decimal number text (white space around it allowed) as the integer literal that
// sets a BIT column of `width` bits to it; nothing when it is no whole number from 0 to
// 2^width - 1. Quoted, the same digits would set the bits of their characters.
std::optional<QString> bitLiteral(QStringView text, int width);

// A bit string (binary digits, most significant first, white space around it allowed) as
// the integer literal that sets a BIT column of `width` bits to those bits; nothing when
// it holds anything but binary digits, or a 1 beyond the column's bits. Leading zeros
// count for nothing: PostgreSQL's varbit '011' is 3 in any column of two bits or more.
std::optional<QString> bitStringLiteral(QStringView text, int width);

// The bits a column holds: exactly `width` of them, or up to `width` where `varying`
// (any number where that width is 0).
struct BitType {
    int width = 0;
    bool varying = false;
};
// A PostgreSQL bit type as the catalog spells it: "bit(16)" holds exactly 16 bits,
// "bit varying(32)" up to 32, "bit varying" any number of them. Nothing for any other
// type, an array of bits included.
std::optional<BitType> postgresBitType(QStringView columnType);

// A decimal whole number (white space around it allowed) as the binary digits a
// PostgreSQL column of `bits` takes for it: padded with zeros to the width of a bit(n),
// without leading zeros in a bit varying ("0" for zero). Nothing when it is no whole
// number from 0 to 2^64 - 1, or has more binary digits than the column holds.
std::optional<QString> postgresBitDigits(QStringView text, BitType bits);

} // namespace marlox
