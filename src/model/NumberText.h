#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace marlox {

// Number texts that never depend on the process locale (Qt sets the C library's locale
// from the environment, so printf and strtod would print or read a decimal comma).

// printf's "%.<digits>f": rounded, point as the separator, no grouping.
QString fixedText(double value, int digits);
// printf's "%.<digits>g": that many significant digits, trailing zeros dropped, exponent
// form for very large or very small magnitudes.
QString significantText(double value, int digits);
// The shortest text that reads back as the same double, for example "1.5" or "1e+20".
QString shortestText(double value);
// A floating-point value as every cell, export and transfer writes it: the shortest
// digits that read back as the same double (up to 17 significant ones), in plain notation
// from 1e-4 up to 1e17 ("0.30000000000000004", "9007199254740992") and with an exponent
// beyond ("1e+20", "1e-05"); infinities as "Inf" and "-Inf", NaN as "NaN".
QString realText(double value);
// A 32-bit float as the shortest digits that read back as the same float, laid out as
// realText lays out a double ("16777216", "0.1", "-1e-45"). The largest floats, whose
// shortest digits read as a double lie beyond every float, keep their double's digits.
QString floatText(float value);
// A whole text in C syntax (no spaces around it); nothing when it is not a number.
std::optional<double> parseDouble(QStringView text);
std::optional<qint64> parseInteger(QStringView text);
// The C library's strtod in the C locale over the whole text: sign, decimal and
// hexadecimal forms, inf, infinity and nan in any case. Leading white space, anything
// left over (trailing white space included) and the empty text are not numbers.
std::optional<double> parseCNumber(QStringView text);
std::optional<double> parseCNumber(QByteArrayView utf8);

} // namespace marlox
