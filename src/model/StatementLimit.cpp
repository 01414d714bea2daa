/*
 * Measures a statement's size in UTF-8 and words the errors for one that is over the limit.
 */
#include "model/StatementLimit.h"

namespace marlox {

namespace {

// The shared tail of both messages; the callers stop after "bytes, " so that it reads on.
QString limitText(qint64 limit)
{
    return QStringLiteral("more than the ") + QString::number(limit)
        + QStringLiteral(" bytes the server takes in one statement (its max_allowed_packet). It was not sent; "
                         "nothing was changed by it.");
}

} // namespace

qint64 utf8Length(QStringView text)
{
    qint64 bytes = 0;
    // One UTF-16 unit at a time: "a", "é" and "€" take 1, 2 and 3 bytes, 6 together. Half a pair
    // standing alone still counts as 2.
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // A surrogate pair is four bytes: two for each half.
        bytes += unit < 0x80 ? 1 : unit < 0x800 || c.isSurrogate() ? 2 : 3;
    }
    return bytes;
}

DatabaseError statementTooLong(qint64 bytes, qint64 limit)
{
    return DatabaseError(QStringLiteral("The statement is ") + QString::number(bytes) + QStringLiteral(" bytes, ")
                         + limitText(limit));
}

DatabaseError valueTooLong(const QString &row, const QString &column, qint64 bytes, qint64 limit)
{
    return DatabaseError(row + QStringLiteral(", column \"") + column + QStringLiteral("\": the value makes a statement of ")
                         + QString::number(bytes) + QStringLiteral(" bytes, ") + limitText(limit));
}

} // namespace marlox
