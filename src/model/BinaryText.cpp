/*
 * Recognises, writes and reads the text forms of binary values. The two hexDigitsOf functions
 * check a text and return its digits as a view, which appendSQLLiteral() can turn into a literal
 * without decoding the bytes; sqlLiteral() starts from the bytes and ends in the same forms. Such
 * a view points into the caller's text and is valid only as long as that text.
 */
#include "model/BinaryText.h"

#include <algorithm>

namespace marlox::BinaryText {

namespace {

// Counted in bytes, not digits: 65,536 bytes, or 131,072 digits, are still written as X'…', and
// one byte more changes the form.
constexpr qsizetype kMySQLHexLiteralBytes = 64 * 1024;

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

void appendMySQLBase64Literal(QString &out, QByteArrayView bytes)
{
    out += QStringLiteral("FROM_BASE64('");
    // The base64 alphabet has no quote and no backslash, so nothing needs escaping.
    out += QLatin1StringView(bytes.toByteArray().toBase64());
    out += QStringLiteral("')");
}

} // namespace

bool isBinaryType(const QString &typeName)
{
    // The "blob" and "binary" families match anywhere, as in MEDIUMBLOB or varbinary(16); the
    // other two must be the whole name, so "bytea[]" is no match.
    const QString lower = typeName.toLower();
    return lower.contains(QLatin1String("blob")) || lower.contains(QLatin1String("binary"))
        || lower == QLatin1String("geometry") || lower == QLatin1String("bytea");
}

QByteArray escapedHex(QByteArrayView bytes)
{
    return "\\x" + bytes.toByteArray().toHex();
}

std::optional<QStringView> hexDigitsOfEscapedHex(QStringView text)
{
    // The prefix has two characters, so an even total means whole bytes. "\x" alone gives an empty
    // view, the empty value, and not nothing.
    if (!text.startsWith(u"\\x") || text.size() % 2 != 0)
        return std::nullopt;
    const QStringView digits = text.sliced(2);
    if (!std::all_of(digits.cbegin(), digits.cend(), isHexDigit))
        return std::nullopt;
    return digits;
}

QByteArray gridNotation(QByteArrayView bytes)
{
    return "X'" + bytes.toByteArray().toHex().toUpper() + '\'';
}

std::optional<QStringView> hexDigitsOfGridNotation(QStringView text)
{
    // The frame takes three characters, so whole bytes make an odd total: X'4A' has 5. The size is
    // tested first because text[1] needs it.
    if (text.size() < 3 || text.size() % 2 != 1 || (text.front() != u'X' && text.front() != u'x') || text[1] != u'\''
        || text.back() != u'\'')
        return std::nullopt;
    const QStringView digits = text.sliced(2, text.size() - 3);
    if (!std::all_of(digits.cbegin(), digits.cend(), isHexDigit))
        return std::nullopt;
    return digits;
}

std::optional<qint64> placeholderSize(QByteArrayView shown)
{
    constexpr QByteArrayView before("<BLOB ");
    constexpr QByteArrayView after(" bytes>");
    // The size test also stops the two parts from sharing a space: "<BLOB bytes>" passes both
    // comparisons with 12 characters, and 12 - 6 - 7 would be a length of -1.
    if (!shown.startsWith(before) || !shown.endsWith(after) || shown.size() <= before.size() + after.size())
        return std::nullopt;
    const QByteArrayView digits = shown.sliced(before.size(), shown.size() - before.size() - after.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // A number too large for qint64 fails here and gives nothing.
    bool ok = false;
    const qint64 size = digits.toByteArray().toLongLong(&ok);
    return ok ? std::optional<qint64>(size) : std::nullopt;
}

QString sqlLiteral(SQLDialect dialect, QByteArrayView bytes)
{
    QString out;
    if (dialect.kind() == SQLDialect::mysql && bytes.size() > kMySQLHexLiteralBytes) {
        appendMySQLBase64Literal(out, bytes);
        return out;
    }
    appendSQLLiteral(out, dialect, QString::fromLatin1(bytes.toByteArray().toHex()));
    return out;
}

// The digits are copied in unescaped, so `hexDigits` must hold hexadecimal digits only, two per
// byte.
void appendSQLLiteral(QString &out, SQLDialect dialect, QStringView hexDigits)
{
    switch (dialect.kind()) {
    case SQLDialect::postgres:
        // Writes E'\\x…: inside an E string the doubled backslash is read as one, which leaves the
        // \x form of bytea.
        out += QStringLiteral("E'\\\\x");
        out += hexDigits;
        out += QStringLiteral("'::bytea");
        return;
    case SQLDialect::mysql:
        if (hexDigits.size() / 2 > kMySQLHexLiteralBytes) {
            appendMySQLBase64Literal(out, QByteArray::fromHex(hexDigits.toLatin1()));
            return;
        }
        [[fallthrough]];
    case SQLDialect::sqlite:
        out += QStringLiteral("X'");
        out += hexDigits;
        out += u'\'';
        return;
    case SQLDialect::mongo:
        dialect.appendLiteral(out, QStringLiteral("\\x") + hexDigits.toString());
        return;
    }
}

} // namespace marlox::BinaryText
