#include "model/MongoValueText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QString>

namespace marlox {

bool isSingleShellDocument(QStringView text)
{
    if (text.isEmpty() || (text.front() != u'{' && text.front() != u'['))
        return false;
    QString open; // the stack of brackets still open
    QChar quote;  // the quote of the string being read, if any
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == u'\\')
                ++i; // the escaped character cannot end the string
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'{' || c == u'[' || c == u'(') {
            open.append(c);
        } else if (c == u'}' || c == u']' || c == u')') {
            const QChar opening = c == u'}' ? u'{' : c == u']' ? u'[' : u'(';
            if (open.isEmpty() || open.back() != opening)
                return false;
            open.chop(1);
            if (open.isEmpty())
                return i == text.size() - 1;
        } else if (c == u';') {
            return false;
        }
    }
    return false;
}

bool isShellConstructor(QStringView text)
{
    // One quoted argument in either of the shell's quotes, with nothing inside that could
    // end it early.
    static const QRegularExpression pattern(QStringLiteral(R"(^(ObjectId|ISODate)\(("[^"\\]*"|'[^'\\]*')\)$)"));
    return pattern.match(text.toString()).hasMatch();
}

bool isJsonStringLiteral(QStringView text)
{
    if (text.size() < 2 || text.front() != u'"' || text.back() != u'"')
        return false;
    // Read as the only element of an array: a literal that closes early or holds a raw
    // control character makes the array unreadable.
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QStringLiteral("[%1]").arg(text).toUtf8(), &error);
    return error.error == QJsonParseError::NoError && document.array().size() == 1
        && document.array().first().isString();
}

} // namespace marlox
