#include "model/SQLText.h"

#include "model/SQLLexer.h"

#include <algorithm>
#include <vector>

namespace marlox {

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = SQLText::Kind;
using Token = SQLText::Token;

bool isPlainWord(QStringView text, const Token &token)
{
    const QChar first = text[token.range.lowerBound];
    return token.kind == Kind::identifier && first != u'"' && first != u'`';
}

// The output being built, with the layout steps the rules are written in. It remembers
// where the last token's text ends, so that stripping the spaces of the layout never eats
// into a token.
class Layout
{
public:
    explicit Layout(SQLText::Flavour flavour) : m_flavour(flavour) {}

    bool atLineStart() const { return m_lineStart; }
    bool isEmpty() const { return m_out.isEmpty(); }
    bool endsWith(char16_t unit) const { return m_out.endsWith(QChar(unit)); }

    void spaceIfNeeded()
    {
        if (!m_lineStart && !endsWith(u' ') && !endsWith(u'('))
            m_out += u' ';
    }
    void space() { m_out += u' '; }
    void strip()
    {
        while (endsWith(u' '))
            m_out.chop(1);
        m_contentEnd = std::min(m_contentEnd, m_out.size());
    }
    // White space of the source that the engine reads: it goes out as it stands.
    void keep(QStringView source)
    {
        m_out += source;
        m_contentEnd = m_out.size();
        m_lineStart = false;
    }
    void newLine(int indent)
    {
        m_out += u'\n';
        m_out += QString(indent, u' ');
        m_lineStart = true;
    }

    // Writes a token's text. Where the source had white space before the token but the
    // rules put it right against the previous one, a space is kept when touching would
    // make the two read as one token (as "1 ." would become the number "1.").
    void write(const QString &tokenText, bool spaced)
    {
        if (spaced && m_out.size() == m_contentEnd && wouldFuse(m_lastToken, tokenText))
            m_out += u' ';
        m_out += tokenText;
        m_lastToken = tokenText;
        m_contentEnd = m_out.size();
        m_lineStart = false;
    }

    // The layout's own line breaks and spaces go at the start; at the end all white space
    // goes, also what the last token brought along (a line comment ends before the line
    // feed of a CRLF ending and so keeps its carriage return).
    QString result() const
    {
        qsizetype start = 0;
        while (start < m_contentEnd && (m_out[start] == u'\n' || m_out[start] == u' '))
            ++start;
        qsizetype end = m_contentEnd;
        while (end > start && m_out[end - 1].isSpace())
            --end;
        return m_out.sliced(start, end - start);
    }

private:
    bool wouldFuse(const QString &left, const QString &right) const
    {
        if (left.isEmpty())
            return false;
        const QString joined = left + right;
        SQLLexer lexer(joined, m_flavour);
        return lexer.next().range.upperBound != left.size();
    }

    SQLText::Flavour m_flavour;
    QString m_out;
    QString m_lastToken;
    qsizetype m_contentEnd = 0;
    bool m_lineStart = true;
};

bool isOperatorOf(QStringView text, const Token &token, char16_t unit)
{
    if (token.kind != Kind::op)
        return false;
    const QStringView written = tokenText(text, token);
    return std::all_of(written.begin(), written.end(), [unit](QChar c) { return c == unit; });
}

// Whether the token is "&" right after a lone "U" (either case): the two open a string
// or identifier with Unicode escapes (U&'d\0061t', u&"d\0061t").
bool isUnicodePrefix(QStringView text, const QList<Token> &list, const std::vector<bool> &spaced, qsizetype j)
{
    if (j < 1 || spaced[std::size_t(j)] || !isOperatorOf(text, list[j], u'&') || list[j].range.length() != 1)
        return false;
    const QStringView word = tokenText(text, list[j - 1]);
    return word.size() == 1 && (word[0] == u'U' || word[0] == u'u');
}

// Tokens that the engines read together with the one touching them before, so they are
// written as the source has them (by their start): the name of a placeholder (":id",
// "${id}"); the name or number after a sigil ("$1", "?1", "$name", "@var", "@@global");
// the literal of a prefixed string (X'1F', N'x', _utf8mb4'x'); the literal or identifier
// of a Unicode escape (U&'x', U&"x").
QSet<qsizetype> gluedTokens(QStringView text, const QList<SQLText::Parameter> &placeholders,
                            const QList<Token> &list, const std::vector<bool> &spaced)
{
    QSet<qsizetype> glued;
    for (const SQLText::Parameter &parameter : placeholders)
        glued.insert(parameter.range.lowerBound + (text[parameter.range.lowerBound] == u'$' ? 2 : 1));
    for (qsizetype j = 1; j < list.size(); ++j) {
        if (spaced[std::size_t(j)])
            continue;
        const Token &before = list[j - 1];
        const Kind kind = list[j].kind;
        const bool isName = kind == Kind::identifier || kind == Kind::keyword;
        if ((kind == Kind::number && (isPunctuation(text, before, u'$') || isOperatorOf(text, before, u'?')))
            || (isName && isPunctuation(text, before, u'$'))
            || ((isName || kind == Kind::string) && isOperatorOf(text, before, u'@'))
            || (kind == Kind::string && isPlainWord(text, before))
            || ((kind == Kind::string || (kind == Kind::identifier && text[list[j].range.lowerBound] == u'"'))
                && isUnicodePrefix(text, list, spaced, j - 1)))
            glued.insert(list[j].range.lowerBound);
    }
    return glued;
}

} // namespace

bool SQLText::prevWordIsBetweenOperand(const QList<Token> &tokens, qsizetype index, QStringView text)
{
    for (qsizetype k = index - 1; k >= 0 && k >= index - 4; --k) {
        const QString word = upperCased(tokenText(text, tokens[k]));
        if (word == u"BETWEEN")
            return true;
        if (tokens[k].kind == Kind::keyword && (word == u"AND" || word == u"OR" || word == u"WHERE"))
            return false;
    }
    return false;
}

QString SQLText::format(const QString &text, Flavour flavour)
{
    static const QSet<QString> spacedBeforeParenthesis = {u"IN"_s, u"AS"_s, u"VALUES"_s, u"EXISTS"_s};
    static const QSet<QString> comparisons = {u"="_s, u"<"_s, u">"_s, u"<="_s, u">="_s, u"<>"_s, u"!="_s, u"||"_s};
    static const QSet<QString> keepSelectOnLine = {u"("_s, u"UNION"_s, u"ALL"_s, u"INTERSECT"_s, u"EXCEPT"_s, u"AS"_s};
    static const QSet<QString> clauseWords = {u"FROM"_s,  u"WHERE"_s,  u"GROUP"_s,     u"ORDER"_s,  u"HAVING"_s,
                                              u"LIMIT"_s, u"OFFSET"_s, u"UNION"_s,     u"INTERSECT"_s,
                                              u"EXCEPT"_s, u"SET"_s,   u"VALUES"_s,    u"RETURNING"_s};
    static const QSet<QString> joinWords = {u"JOIN"_s, u"LEFT"_s, u"RIGHT"_s, u"INNER"_s,
                                            u"FULL"_s, u"CROSS"_s, u"NATURAL"_s};
    static const QSet<QString> joinPrefixes = {u"LEFT"_s, u"RIGHT"_s, u"INNER"_s, u"FULL"_s,
                                               u"CROSS"_s, u"NATURAL"_s, u"OUTER"_s};
    static const QSet<QString> endSelectList = {u"FROM"_s,  u"WHERE"_s,     u"GROUP"_s,  u"ORDER"_s,
                                                u"UNION"_s, u"INTERSECT"_s, u"EXCEPT"_s, u"LIMIT"_s};

    const SQLTokenList all = tokens(text, flavour);

    // The tokens without white space, each marked when white space stood before it.
    QList<Token> list;
    std::vector<bool> spaced;
    list.reserve(all.size());
    spaced.reserve(std::size_t(all.size()));
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].kind != Kind::whitespace) {
            list.append(all[i]);
            spaced.push_back(i > 0 && all[i - 1].kind == Kind::whitespace);
        }
    }

    const QSet<qsizetype> glued = gluedTokens(text, parameterTokens(text, all), list, spaced);

    Layout out(flavour);
    int depth = 0;
    QString previous;
    bool selectList = false;

    for (qsizetype j = 0; j < list.size(); ++j) {
        const Token &token = list[j];
        const bool isSpaced = spaced[std::size_t(j)];
        const QString written = tokenText(text, token).toString();

        // String constants apart only by white space with a line break are one constant
        // to PostgreSQL ('con' newline 'cat' is 'concat'): their break stays.
        if (token.kind == Kind::string && j > 0 && list[j - 1].kind == Kind::string && isSpaced) {
            const QStringView between =
                QStringView(text).sliced(list[j - 1].range.upperBound, token.range.lowerBound - list[j - 1].range.upperBound);
            if (between.contains(u'\n')) {
                out.strip();
                out.keep(between);
                out.write(written, false);
                previous = upperCased(written);
                continue;
            }
        }

        if (glued.contains(token.range.lowerBound)) {
            out.write(written, false);
            previous = upperCased(written);
            continue;
        }

        switch (token.kind) {
        case Kind::punct: {
            const char16_t unit = written[0].unicode();
            if (unit == u'(') {
                if (isSpaced || spacedBeforeParenthesis.contains(previous))
                    out.spaceIfNeeded();
                out.write(written, isSpaced);
                ++depth;
            } else if (unit == u')') {
                --depth;
                out.write(written, isSpaced);
            } else if (unit == u',') {
                out.write(written, isSpaced);
                if (depth == 0 && selectList) {
                    out.strip();
                    out.newLine(7);
                } else {
                    out.space();
                }
            } else if (unit == u';') {
                out.write(written, isSpaced);
                out.newLine(0);
            } else if (unit == u'.') {
                out.write(written, isSpaced);
            } else {
                if (isSpaced)
                    out.spaceIfNeeded();
                out.write(written, isSpaced);
            }
            previous = written;
            break;
        }
        case Kind::op:
            if (written == u"::") {
                out.write(written, isSpaced);
            } else if (comparisons.contains(written)) {
                out.spaceIfNeeded();
                out.write(written, isSpaced);
                out.space();
            } else {
                if (isSpaced)
                    out.spaceIfNeeded();
                out.write(written, isSpaced);
            }
            previous = written;
            break;
        case Kind::comment:
            out.spaceIfNeeded();
            out.write(written, isSpaced);
            if (!written.startsWith(u"/*")) {
                // A line comment ("--", or "#" in MySQL) swallows whatever follows on its line.
                out.strip();
                out.newLine(depth == 0 && selectList ? 7 : 0);
            }
            previous.clear();
            break;
        case Kind::identifier:
        case Kind::string:
        case Kind::number:
            if (!(previous == u"." || previous == u"::" || out.atLineStart() || out.endsWith(u'.')
                  || out.endsWith(u' ') || out.endsWith(u'(')))
                out.space();
            out.write(written, isSpaced);
            previous = upperCased(written);
            break;
        case Kind::keyword: {
            const QString word = upperCased(written);
            if (depth == 0) {
                if (word == u"SELECT") {
                    if (!out.isEmpty() && !keepSelectOnLine.contains(previous)) {
                        out.strip();
                        out.newLine(0);
                    }
                } else if (clauseWords.contains(word)) {
                    out.strip();
                    out.newLine(0);
                } else if (joinWords.contains(word)) {
                    if (!joinPrefixes.contains(previous)) {
                        out.strip();
                        out.newLine(0);
                    }
                } else if ((word == u"AND" || word == u"OR") && !out.isEmpty() && previous != u"BETWEEN"
                           && !prevWordIsBetweenOperand(list, j, text)) {
                    out.strip();
                    out.newLine(2);
                }
                if (word == u"SELECT")
                    selectList = true;
                else if (endSelectList.contains(word))
                    selectList = false;
            }
            if (previous != u"::")
                out.spaceIfNeeded();
            out.write(word, isSpaced);
            previous = word;
            break;
        }
        case Kind::whitespace:
            break;
        }
    }
    return out.result();
}

} // namespace marlox
