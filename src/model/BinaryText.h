#pragma once

#include "model/SQLDialect.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace marlox::BinaryText {

// Whether a column type (as any engine spells it) holds bytes rather than text: bytea,
// the BLOB types, binary and varbinary, geometry.
bool isBinaryType(const QString &typeName);

// "\x" followed by two lower-case hexadecimal digits per byte: PostgreSQL's own text of a
// bytea value, and the form binary values take in delimited and Markdown exports and
// while they travel to a binary column of another table.
QByteArray escapedHex(QByteArrayView bytes);

// The hexadecimal digits of a text in the escapedHex form (without the "\x"), or nothing
// when the text is not in that form.
std::optional<QStringView> hexDigitsOfEscapedHex(QStringView text);

// The grid's notation of a binary value: "X'" with two upper-case hexadecimal digits per
// byte and "'", whatever its length.
QByteArray gridNotation(QByteArrayView bytes);
// The hexadecimal digits of a text in the grid's notation (either case, an x for the X),
// or nothing when the text is not in that form.
std::optional<QStringView> hexDigitsOfGridNotation(QStringView text);
// The byte count of the grid's "<BLOB n bytes>", shown for a value whose bytes a result
// does not keep; nothing for any other text.
std::optional<qint64> placeholderSize(QByteArrayView shown);

// A binary value as the engine reads bytes: X'…' (SQLite, MySQL up to 64 KiB),
// FROM_BASE64('…') (MySQL beyond, a third longer than the bytes rather than twice, so
// that 10 MB still fit the server's default 16 MB packet), E'\\x…'::bytea (PostgreSQL,
// read the same whatever standard_conforming_strings says); MongoDB takes the "\x…"
// text as a string.
QString sqlLiteral(SQLDialect dialect, QByteArrayView bytes);
// The same from the bytes' hexadecimal digits, appended to `out`.
void appendSQLLiteral(QString &out, SQLDialect dialect, QStringView hexDigits);

} // namespace marlox::BinaryText
