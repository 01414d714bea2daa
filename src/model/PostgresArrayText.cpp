/*
 * Scans a PostgreSQL array literal from left to right and collects its elements into one flat
 * list. A single index moves past an optional dimension prefix and then through braces, delimiters
 * and elements, while a depth counter finds the brace that closes the outermost one. Nested braces
 * only change the depth, so {{1,2},{3,4}} gives 1, 2, 3, 4, and {} gives an empty list rather than
 * nothing.
 */
#include "model/PostgresArrayText.h"

namespace marlox {

namespace {

// The white space the server skips around elements and braces.
bool isArraySpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

} // namespace

std::optional<QList<QString>> postgresArrayElements(QStringView text, QChar delimiter)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    const auto skipSpaces = [&] {
        while (i < size && isArraySpace(text[i]))
            ++i;
    };
    skipSpaces();
    if (i < size && text[i] == u'[') {
        // Dimensions given before the elements: "[1:2][0:1]=".
        const qsizetype equals = text.indexOf(u'=', i);
        if (equals < 0)
            return std::nullopt;
        i = equals + 1;
        skipSpaces();
    }
    if (i >= size || text[i] != u'{')
        return std::nullopt;
    QList<QString> elements;
    int depth = 0;
    while (i < size) {
        const QChar c = text[i];
        if (c == u'{') {
            ++depth;
            ++i;
            continue;
        }
        if (c == u'}') {
            ++i;
            // The scan starts on an opening brace, so depth returns to zero only at its match;
            // whatever follows is left for the check after the loop.
            if (--depth == 0)
                break;
            continue;
        }
        if (c == delimiter || isArraySpace(c)) {
            ++i;
            continue;
        }
        if (depth == 0)
            return std::nullopt;
        QString element;
        if (c == u'"') {
            for (++i; i < size && text[i] != u'"'; ++i) {
                // The backslash is dropped and the character after it taken as it is, so an
                // escaped quote does not end the element.
                if (text[i] == u'\\' && ++i >= size)
                    return std::nullopt;
                element += text[i];
            }
            if (i++ >= size)
                return std::nullopt;
            elements.append(element);
            continue;
        }
        // Unquoted: up to the next delimiter or brace, without the white space after it;
        // escaped characters count as written.
        qsizetype kept = 0;
        bool escaped = false;
        for (; i < size && text[i] != delimiter && text[i] != u'}' && text[i] != u'{'; ++i) {
            if (text[i] == u'\\') {
                if (++i >= size)
                    return std::nullopt;
                escaped = true;
                element += text[i];
                // An escaped space counts as content and moves the kept length, whereas plain
                // trailing spaces are cut by the truncate below.
                kept = element.size();
                continue;
            }
            element += text[i];
            if (!isArraySpace(text[i]))
                kept = element.size();
        }
        element.truncate(kept);
        // Only a bare NULL, in any letter case, is left out. A quoted one was appended above, and
        // an escape as in N\ULL makes it ordinary text.
        if (escaped || element.compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0)
            elements.append(element);
    }
    if (depth != 0)
        return std::nullopt;
    skipSpaces();
    if (i != size)
        return std::nullopt;
    return elements;
}

} // namespace marlox
