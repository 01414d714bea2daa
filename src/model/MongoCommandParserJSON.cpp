// The shell-syntax to Extended JSON rewrite of MongoCommandParser.

#include "model/MongoCommandParser.h"

#include "model/MongoShellText.h"
#include "model/SQLDialect.h"

#include <QDateTime>

#include <charconv>

namespace marlox {

namespace {

// Rewrites a value typed in shell syntax into Extended JSON text, in one pass from left to right.
// normalizeJSON() copies punctuation and whitespace and re-quotes strings, while words made of the
// characters accepted here become keys, numbers, keywords, constructor wrappers or plain strings.
// A stack of open brackets and the keyExpected flag tell a key from a value, so each token has to
// leave both up to date. The text is not validated: a missing closing quote is added and an
// unknown character is copied.
bool isWordCharacter(const ShellCharacters &chars, qsizetype i)
{
    return chars.isLetterOrDigit(i) || chars.is(i, u'_') || chars.is(i, u'$') || chars.is(i, u'.')
        || chars.is(i, u'-') || chars.is(i, u'+');
}

// Returns `from` itself when no word starts there, which is how normalizeJSON() spots a character
// it has to copy.
qsizetype wordEnd(const ShellCharacters &chars, qsizetype from)
{
    while (from < chars.size() && isWordCharacter(chars, from))
        ++from;
    return from;
}

// Any text the C library reads whole as a double, out-of-range magnitudes included:
// the user typed a number and it stays one.
bool readsAsNumber(const QString &word)
{
    const QByteArray latin = word.toLatin1();
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
    // std::from_chars takes no leading plus, so +5 is read from the 5. The plus stays on +-5,
    // which makes that read fail.
    if (end - begin > 1 && *begin == '+' && begin[1] != '-')
        ++begin;
    double value = 0;
    const auto result = std::from_chars(begin, end, value);
    // The whole word must be consumed: 12abc stops after 12 and is no number, while 1e999 is out
    // of range but still counts.
    return begin != end && result.ptr == end
        && (result.ec == std::errc() || result.ec == std::errc::result_out_of_range);
}

const QStringList &constructorNames()
{
    static const QStringList names{
        QStringLiteral("ObjectId"),   QStringLiteral("ISODate"),       QStringLiteral("Date"),
        QStringLiteral("NumberLong"), QStringLiteral("NumberInt"),     QStringLiteral("NumberDecimal"),
        QStringLiteral("Timestamp"),
    };
    return names;
}

QString wrapped(const char *key, const QString &argument, const char *fallback)
{
    return QStringLiteral("{\"") + QLatin1String(key) + QStringLiteral("\": ")
        + SQLDialect::jsonString(argument.isEmpty() ? QString::fromLatin1(fallback) : argument) + u'}';
}

// Expects a name out of constructorNames(): whatever matches no branch is written as a Timestamp,
// so a name added to that list needs a branch here too.
QString constructorValue(const QString &name, const QString &argument)
{
    if (name == u"ObjectId")
        return wrapped("$oid", argument, "");
    if (name == u"ISODate" || name == u"Date") {
        const QString when = argument.isEmpty() ? QDateTime::currentDateTimeUtc().toString(Qt::ISODate) : argument;
        return wrapped("$date", when, "");
    }
    if (name == u"NumberLong")
        return wrapped("$numberLong", argument, "0");
    if (name == u"NumberDecimal")
        return wrapped("$numberDecimal", argument, "0");
    if (name == u"NumberInt")
        return argument.isEmpty() ? QStringLiteral("0") : argument;
    // Timestamp(t, i): both parts copied as written, a missing one is 0.
    QStringList parts;
    for (const QString &part : argument.split(u',')) {
        if (!part.trimmed().isEmpty())
            parts.append(part.trimmed());
    }
    // Timestamp(5) gives the parts 5 and 0; parts after the second are ignored.
    while (parts.size() < 2)
        parts.append(QStringLiteral("0"));
    return QStringLiteral("{\"$timestamp\": {\"t\": ") + parts[0] + QStringLiteral(", \"i\": ") + parts[1]
        + QStringLiteral("}}");
}

} // namespace

QString MongoCommandParser::normalizeJSON(const QString &text)
{
    const ShellCharacters chars(text);
    const qsizetype n = chars.size();
    QString out;
    out.reserve(text.size() + text.size() / 4);
    QList<char16_t> open;
    // True from an opening { or a comma inside an object until the key that follows; whitespace
    // leaves it as it is.
    bool keyExpected = false;

    // The argument of a constructor whose name ends before `i`; moves `i` past it.
    const auto constructorArgument = [&](const QString &name, qsizetype &i) {
        qsizetype j = i;
        while (j < n && chars.isSpace(j))
            ++j;
        i = j;
        if (j >= n || !chars.is(j, u'('))
            return QString();
        qsizetype close = 0;
        try {
            close = matching(chars, j);
        } catch (const ParseError &) {
            // `i` stays on the parenthesis, so the main loop copies the text of the unclosed call
            // after a wrapper built from an empty argument.
            return QString();
        }
        i = close + 1;
        const QString inside = chars.mid(j + 1, close).trimmed();
        // Timestamp keeps its raw argument because constructorValue() splits it at the comma; the
        // others take one argument without its quotes.
        return name == u"Timestamp" ? inside : unquote(inside);
    };

    qsizetype i = 0;
    while (i < n) {
        const QStringView c = chars.at(i);
        if (chars.is(i, u'"') || chars.is(i, u'\'')) {
            const char16_t quote = c[0].unicode();
            out += u'"';
            ++i;
            while (i < n && !chars.is(i, quote)) {
                if (chars.is(i, u'\\') && i + 1 < n) {
                    // JSON has no \' escape, so 'it\'s' becomes "it's"; other escapes are copied
                    // as a pair.
                    if (quote == u'\'' && chars.is(i + 1, u'\''))
                        out += u'\'';
                    else
                        out += chars.mid(i, i + 2);
                    i += 2;
                    continue;
                }
                // A bare double quote would end the rewritten string: 'a"b' becomes "a\"b".
                if (quote == u'\'' && chars.is(i, u'"'))
                    out += u'\\';
                out += chars.at(i);
                ++i;
            }
            out += u'"';
            if (i < n)
                ++i; // the closing quote
            keyExpected = false;
            continue;
        }
        if (chars.is(i, u'{') || chars.is(i, u'[')) {
            open.append(c[0].unicode());
            out += c;
            keyExpected = chars.is(i, u'{');
            ++i;
            continue;
        }
        if (chars.is(i, u'}') || chars.is(i, u']')) {
            // Drops a trailing comma, which JSON forbids: [1, 2, ] becomes [1, 2 ]. A comma at the
            // end of a string is not hit, as the closing quote follows it in `out`.
            qsizetype end = out.size();
            while (end > 0 && out[end - 1].isSpace())
                --end;
            if (end > 0 && out[end - 1] == u',')
                out.remove(end - 1, 1);
            if (!open.isEmpty())
                open.removeLast();
            out += c;
            keyExpected = false;
            ++i;
            continue;
        }
        if (chars.is(i, u',')) {
            out += c;
            keyExpected = !open.isEmpty() && open.last() == u'{';
            ++i;
            continue;
        }
        if (chars.is(i, u':')) {
            out += c;
            keyExpected = false;
            ++i;
            continue;
        }
        if (chars.isSpace(i)) {
            out += c;
            ++i;
            continue;
        }
        // /^a\/b/i gives the pattern ^a\/b and the options i: a backslash takes the next character
        // along, so the escaped slash does not end the pattern.
        if (chars.is(i, u'/') && !keyExpected) {
            QString pattern;
            ++i;
            while (i < n && !chars.is(i, u'/')) {
                const qsizetype step = chars.is(i, u'\\') && i + 1 < n ? 2 : 1;
                pattern += chars.mid(i, i + step);
                i += step;
            }
            if (i < n)
                ++i; // the closing slash
            const qsizetype optionsStart = i;
            while (i < n && chars.isLetter(i))
                ++i;
            const QString options = chars.mid(optionsStart, i);
            out += QStringLiteral("{\"$regex\": ") + SQLDialect::jsonString(pattern);
            if (!options.isEmpty())
                out += QStringLiteral(", \"$options\": ") + SQLDialect::jsonString(options);
            out += u'}';
            continue;
        }

        const qsizetype end = wordEnd(chars, i);
        if (end == i) {
            out += c;
            ++i;
            continue;
        }
        QString word = chars.mid(i, end);
        i = end;
        // Tested before keywords and constructors, so {Date: 1} and {true: 1} keep these words as
        // quoted keys.
        if (keyExpected) {
            out += SQLDialect::jsonString(word);
            keyExpected = false;
            continue;
        }
        keyExpected = false;
        if (word == u"new") {
            qsizetype j = i;
            while (j < n && chars.isSpace(j))
                ++j;
            const qsizetype nameEnd = wordEnd(chars, j);
            if (j > i && constructorNames().contains(chars.mid(j, nameEnd))) {
                word = chars.mid(j, nameEnd);
                i = nameEnd;
            }
        }
        // The order matters: std::from_chars also reads NaN and Infinity, so they must turn into
        // null before readsAsNumber() would let them through unchanged.
        if (constructorNames().contains(word))
            out += constructorValue(word, constructorArgument(word, i));
        else if (word == u"undefined" || word == u"NaN" || word == u"Infinity")
            out += QStringLiteral("null");
        else if (word == u"true" || word == u"false" || word == u"null" || readsAsNumber(word))
            out += word;
        else
            out += SQLDialect::jsonString(word);
    }
    return out;
}

} // namespace marlox
