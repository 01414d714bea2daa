/*
 * Cuts SQL text into gapless tokens, one per call, judging each by the unit at the current
 * position and the one after it. next() picks the kind from those two units and hands over to a
 * scan that returns the token's end, which becomes the next start. A scan that runs off the text
 * inside a comment, quoted token or dollar-quoted string notes that in m_carry, and a lexer for
 * the following text can resume from it. Words are looked up in a hashed keyword table. The list
 * and reader functions at the end drive the same loop, testing atEnd() before each next().
 */
#include "model/SQLLexer.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace marlox {

namespace {

using Kind = SQLText::Kind;

// Entries are upper-case ASCII because words are upper-cased before the comparison. An entry
// longer than kLongestKeyword would never match, so that constant has to grow with it.
constexpr std::array<std::string_view, 129> kKeywords = {
    "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "IN", "IS", "NULL", "AS", "ON", "JOIN",
    "LEFT", "RIGHT", "INNER", "OUTER", "FULL", "CROSS", "GROUP", "BY", "ORDER", "HAVING",
    "LIMIT", "OFFSET", "INSERT", "INTO", "VALUES", "UPDATE", "SET", "DELETE", "CREATE",
    "TABLE", "DROP", "ALTER", "ADD", "COLUMN", "INDEX", "VIEW", "PRIMARY", "KEY", "FOREIGN",
    "REFERENCES", "UNIQUE", "DEFAULT", "CHECK", "CONSTRAINT", "DISTINCT", "UNION", "ALL",
    "INTERSECT", "EXCEPT", "CASE", "WHEN", "THEN", "ELSE", "END", "LIKE", "ILIKE", "BETWEEN",
    "EXISTS", "ANY", "SOME", "ASC", "DESC", "NULLS", "FIRST", "LAST", "WITH", "RECURSIVE",
    "RETURNING", "BEGIN", "COMMIT", "ROLLBACK", "TRANSACTION", "EXPLAIN", "ANALYZE",
    "VACUUM", "TRUNCATE", "CASCADE", "RESTRICT", "IF", "REPLACE", "TEMP", "TEMPORARY",
    "SCHEMA", "DATABASE", "FUNCTION", "TRIGGER", "PROCEDURE", "GRANT", "REVOKE", "USING",
    "NATURAL", "LATERAL", "OVER", "PARTITION", "WINDOW", "FILTER", "CAST", "COALESCE",
    "NULLIF", "TRUE", "FALSE", "INTERVAL", "CURRENT_DATE", "CURRENT_TIMESTAMP", "ARRAY",
    "CONFLICT", "DO", "NOTHING", "FETCH", "NEXT", "ROWS", "ONLY", "TYPE", "ENUM", "SEQUENCE",
    "MATERIALIZED", "PRAGMA", "ATTACH", "DETACH", "GLOB", "REGEXP", "ISNULL", "NOTNULL", "TO",
    "FOR", "EACH", "ROW",
};

constexpr qsizetype kLongestKeyword = 17; // CURRENT_TIMESTAMP

// Open-addressed table over the keywords, so the lexer tests an ASCII word without
// allocating: the word is upper-cased into a stack buffer and hashed.
class AsciiKeywordTable
{
public:
    AsciiKeywordTable()
    {
        // -1 marks an empty slot, which ends a probe; other values are indexes into kKeywords.
        slots.fill(-1);
        for (std::size_t i = 0; i < kKeywords.size(); ++i) {
            std::size_t slot = hash(kKeywords[i]) & kMask;
            // A taken slot sends the word on to the next one, wrapping from 511 to 0. With 129
            // words in 512 slots some stay empty, so this loop and the one in contains() both end.
            while (slots[slot] >= 0)
                slot = (slot + 1) & kMask;
            slots[slot] = int(i);
        }
    }

    bool contains(std::string_view upper) const
    {
        // Follows the same path as the insertion, so a stored word is met before the first empty
        // slot.
        for (std::size_t slot = hash(upper) & kMask; slots[slot] >= 0; slot = (slot + 1) & kMask) {
            if (kKeywords[std::size_t(slots[slot])] == upper)
                return true;
        }
        return false;
    }

private:
    static constexpr std::size_t kMask = 511;

    static std::size_t hash(std::string_view word)
    {
        std::size_t h = 2166136261u;
        for (const char c : word)
            h = (h ^ std::uint8_t(c)) * 16777619u;
        // The mask keeps only the low nine bits, so the bits above them are folded in to take part
        // in the choice of slot.
        return h ^ (h >> 9);
    }

    std::array<int, kMask + 1> slots;
};

constexpr bool isWhitespace(char16_t u) { return u == 32 || u == 10 || u == 9 || u == 13 || u == 12; }
constexpr bool isDigit(char16_t u) { return u >= '0' && u <= '9'; }
// Setting bit 0x20 maps upper case onto lower case, as 'A' (65) becomes 'a' (97), so one range
// test covers both.
constexpr bool isAsciiLetter(char16_t u) { return (u | 0x20) >= 'a' && (u | 0x20) <= 'z'; }
// Units from 128 up count as letters, which also keeps the two halves of a surrogate pair in one
// word.
constexpr bool isWordStart(char16_t u) { return isAsciiLetter(u) || u == '_' || u >= 128; }
constexpr bool isWordUnit(char16_t u) { return isWordStart(u) || isDigit(u) || u == '$'; }
// Unlike a word, a tag cannot contain "$", since that unit closes it.
constexpr bool isTagUnit(char16_t u) { return isWordStart(u) || isDigit(u); }

constexpr bool isOperatorUnit(char16_t u, bool mySQL)
{
    switch (u) {
    case '+': case '-': case '*': case '/': case '<': case '>': case '=': case '!': case '%':
    case '^': case '|': case '&': case '~': case ':': case '@': case '?':
        return true;
    case '#':
        return !mySQL; // there it always opens a comment
    default:
        return false;
    }
}

} // namespace

// Keeps a pointer into the text and no copy, so the text must outlive the lexer. Both MySQL
// flavours set m_mySQL, but only the one with backslash escapes sets m_backslashEscapes.
SQLLexer::SQLLexer(QStringView text, SQLText::Flavour flavour, Words words)
    : m_units(text.utf16()),
      m_size(text.size()),
      m_mySQL(flavour != SQLText::Flavour::standard),
      m_backslashEscapes(flavour == SQLText::Flavour::mySQL),
      m_classifyWords(words == Words::classified)
{
}

SQLLexer::SQLLexer(QStringView text, SQLText::Flavour flavour, Carry carry)
    : SQLLexer(text, flavour)
{
    m_carry = std::move(carry);
}

// Finishes the token the previous text left open, as a token that starts at 0. An empty text is at
// its end at once and never gets here, so its carry() still returns what it was given.
SQLText::Token SQLLexer::resumeCarry()
{
    // Taking the carry out leaves m_carry empty, so it stays empty if the token closes here and is
    // filled again only if the scan runs off the end. The local copy also keeps the tag alive
    // while closingTagEnd() reads it and may assign a new one.
    const Carry open = std::exchange(m_carry, Carry());
    Kind kind = Kind::string;
    qsizetype end = 0;
    switch (open.mode) {
    case Carry::Mode::blockComment:
        kind = Kind::comment;
        end = blockCommentEnd(0, open.depth);
        break;
    case Carry::Mode::quoted:
        // Must agree with the kinds next() gives these quotes, or one token would change kind from
        // one line to the next.
        kind = open.quote == u'`' || (open.quote == u'"' && !m_mySQL) ? Kind::identifier : Kind::string;
        end = quotedEnd(0, open.quote, open.backslashEscapes);
        break;
    case Carry::Mode::dollarQuoted:
        end = closingTagEnd(open.tag, 0);
        break;
    case Carry::Mode::none:
        break;
    }
    m_position = end;
    return {kind, {0, end}};
}

// Must not be called at the end, as the unit at m_position is read unchecked. Each branch sets an
// end past the start, so the loops over next() advance and leave no gaps. Units that no branch
// claims, such as "(" or ";", stay punctuation of one unit.
SQLText::Token SQLLexer::next()
{
    if (m_position == 0 && m_carry.mode != Carry::Mode::none)
        return resumeCarry();

    const qsizetype start = m_position;
    const char16_t c = m_units[start];
    // A zero unit stands in past the end; it matches none of the pairs tested below.
    const char16_t after = start + 1 < m_size ? m_units[start + 1] : u'\0';
    Kind kind = Kind::punct;
    qsizetype end = start + 1;

    if (isWhitespace(c)) {
        kind = Kind::whitespace;
        end = whitespaceEnd(start + 1);
    } else if (c == '\'') {
        kind = Kind::string;
        end = quotedEnd(start + 1, c, m_backslashEscapes);
    } else if ((c == '-' && after == '-') || (c == '#' && m_mySQL)) {
        kind = Kind::comment;
        end = lineEnd(start + 1);
    } else if (c == '/' && after == '*') {
        kind = Kind::comment;
        // Starts on the opening mark itself with depth 0, so the scan counts that mark as the
        // first level.
        end = blockCommentEnd(start, 0);
    } else if ((c == 'E' || c == 'e') && after == '\'') {
        kind = Kind::string;
        end = quotedEnd(start + 2, after, true);
    } else if (c == '`') {
        kind = Kind::identifier;
        end = quotedEnd(start + 1, c, false);
    } else if (c == '$') {
        // Without a tag the "$" stays punctuation, which is how "${name}" reaches the placeholder
        // reader as four tokens.
        if (const qsizetype stringEnd = dollarStringEnd(start); stringEnd > start) {
            kind = Kind::string;
            end = stringEnd;
        }
    } else if (c == '"') {
        kind = m_mySQL ? Kind::string : Kind::identifier;
        end = quotedEnd(start + 1, c, m_backslashEscapes);
    } else if (isDigit(c) || (c == '.' && isDigit(after))) {
        kind = Kind::number;
        end = numberEnd(start);
    } else if (isWordStart(c)) {
        end = wordEnd(start + 1);
        // The flag is tested first, so an unclassified pass skips the keyword lookup altogether.
        kind = m_classifyWords && isKeyword(QStringView(m_units + start, end - start)) ? Kind::keyword
                                                                                      : Kind::identifier;
    } else if (isOperatorUnit(c, m_mySQL)) {
        kind = Kind::op;
        end = operatorEnd(start + 1);
    }

    m_position = end;
    return {kind, {start, end}};
}

// Tests ASCII words on the stack and passes others to the string set. Both are filled from
// kKeywords, so they hold the same words.
bool SQLLexer::isKeyword(QStringView word)
{
    static const AsciiKeywordTable table;
    if (word.size() > kLongestKeyword) {
        // Upper-casing may lengthen a non-ASCII word but never shortens one.
        return false;
    }
    char upper[kLongestKeyword];
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t u = word.utf16()[i];
        if (u >= 128) // "ſ" upper-cases to "S": only full case mapping decides
            return SQLText::keywords().contains(SQLText::upperCased(word));
        // The unit is below 128 here, so the cast to char loses nothing.
        upper[i] = char(u >= 'a' && u <= 'z' ? u - 32 : u);
    }
    return table.contains(std::string_view(upper, std::size_t(word.size())));
}

qsizetype SQLLexer::whitespaceEnd(qsizetype from) const
{
    while (from < m_size && isWhitespace(m_units[from]))
        ++from;
    return from;
}

qsizetype SQLLexer::lineEnd(qsizetype from) const
{
    // The line feed stays outside the comment and begins the next white space token.
    const qsizetype lineFeed = QStringView(m_units, m_size).indexOf(u'\n', from);
    return lineFeed < 0 ? m_size : lineFeed;
}

qsizetype SQLLexer::blockCommentEnd(qsizetype from, int depth)
{
    // Nesting counts, so commenting out a block that holds a comment keeps it whole.
    qsizetype i = from;
    while (i < m_size) {
        const char16_t u = m_units[i];
        const char16_t after = i + 1 < m_size ? m_units[i + 1] : u'\0';
        if (u == '/' && after == '*') {
            ++depth;
            i += 2;
        } else if (u == '*' && after == '/') {
            --depth;
            i += 2;
        } else {
            ++i;
        }
        if (depth <= 0)
            return i;
    }
    if (depth > 0) {
        m_carry.mode = Carry::Mode::blockComment;
        m_carry.depth = depth;
    }
    return i;
}

// Expects `from` inside the token, after its opening quote, and returns the position after the
// closing one. A doubled quote stands for a quote in the content and does not close.
qsizetype SQLLexer::quotedEnd(qsizetype from, char16_t quote, bool backslashEscapes)
{
    qsizetype i = from;
    if (!backslashEscapes) {
        // Only the quote matters: the library's vectorised search crosses long literals.
        const QStringView text(m_units, m_size);
        // In 'it''s' the search from 1 finds the quote at 3, sees another at 4, goes on from 5 and
        // closes at 6, returning 7.
        for (qsizetype close = text.indexOf(quote, i); close >= 0; close = text.indexOf(quote, close + 2)) {
            if (close + 1 >= m_size || m_units[close + 1] != quote)
                return close + 1;
        }
        // No closing quote was found, so the loop below, meant for backslash escapes, is passed
        // over and the carry is noted.
        i = m_size;
    }
    while (i < m_size) {
        const char16_t u = m_units[i];
        if (u == quote) {
            if (i + 1 < m_size && m_units[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        // A backslash as the last unit takes i one past the end, which is why the function returns
        // m_size and not i.
        i += (backslashEscapes && u == '\\') ? 2 : 1;
    }
    m_carry.mode = Carry::Mode::quoted;
    m_carry.quote = quote;
    m_carry.backslashEscapes = backslashEscapes;
    return m_size;
}

qsizetype SQLLexer::dollarStringEnd(qsizetype from)
{
    // Returns `from` when the "$" opens no tag and stands alone.
    if (from + 1 >= m_size)
        return from;
    const char16_t first = m_units[from + 1];
    if (first != '$' && !isWordStart(first))
        return from;
    qsizetype i = from + 1;
    while (i < m_size && m_units[i] != '$') {
        if (!isTagUnit(m_units[i]))
            return from;
        ++i;
    }
    if (i >= m_size)
        return from;
    // The tag includes both marks: "$fn$" at 0 stops with i at 3 and gives four units, "$$" gives
    // two. The search starts after it, so the opening tag cannot match itself.
    const QStringView tag = QStringView(m_units, m_size).sliced(from, i + 1 - from);
    return closingTagEnd(tag, i + 1);
}

qsizetype SQLLexer::closingTagEnd(QStringView tag, qsizetype from)
{
    const qsizetype close = QStringView(m_units, m_size).indexOf(tag, from);
    if (close >= 0)
        return close + tag.size();
    m_carry.mode = Carry::Mode::dollarQuoted;
    // Copied because the tag may be a view into this text, while the carry is handed to the lexer
    // of the next one.
    m_carry.tag = tag.toString();
    return m_size;
}

qsizetype SQLLexer::numberEnd(qsizetype from) const
{
    qsizetype i = from;
    // Dots are not counted, so "1.2.3" is one number.
    while (i < m_size && (isDigit(m_units[i]) || m_units[i] == '.'))
        ++i;
    if (i < m_size && (m_units[i] == 'e' || m_units[i] == 'E')) {
        qsizetype digits = i + 1;
        if (digits < m_size && (m_units[digits] == '+' || m_units[digits] == '-'))
            ++digits;
        // The exponent belongs to the number only when a digit follows: "1e-5" is one token, while
        // "2em" gives the number 2 and the word "em".
        if (digits < m_size && isDigit(m_units[digits])) {
            i = digits;
            while (i < m_size && isDigit(m_units[i]))
                ++i;
        }
    }
    return i;
}

qsizetype SQLLexer::wordEnd(qsizetype from) const
{
    while (from < m_size && isWordUnit(m_units[from]))
        ++from;
    return from;
}

qsizetype SQLLexer::operatorEnd(qsizetype from) const
{
    // Neighbouring operator units form one token, so "::" comes out whole. The first unit needs no
    // comment test here, as next() has already ruled that out.
    while (from < m_size && isOperatorUnit(m_units[from], m_mySQL)) {
        const char16_t u = m_units[from];
        const char16_t after = from + 1 < m_size ? m_units[from + 1] : u'\0';
        if ((u == '/' && after == '*') || (u == '-' && after == '-'))
            break; // a comment starts here
        ++from;
    }
    return from;
}

SQLTokenList SQLText::tokens(QStringView text, Flavour flavour)
{
    SQLTokenList result;
    // No token is empty, so there are at most as many tokens as units.
    result.reserveFor(text.size());
    SQLLexer lexer(text, flavour);
    while (!lexer.atEnd())
        result.append(lexer.next());
    // Not squeezed: that would copy every token into fresh memory, doubling what a first
    // pass costs, and the room never touched at the end takes no memory but addresses.
    return result;
}

QList<SQLText::Token> significantTokens(QStringView text, SQLText::Flavour flavour)
{
    QList<SQLText::Token> result;
    SQLLexer lexer(text, flavour);
    while (!lexer.atEnd()) {
        const SQLText::Token token = lexer.next();
        if (isSignificant(token))
            result.append(token);
    }
    return result;
}

SignificantTokenReader::SignificantTokenReader(QStringView text, SQLText::Flavour flavour) : m_lexer(text, flavour) {}

// Lexes forward until `index` is covered and keeps what it read, so an earlier index is answered
// from m_read. Expects an index of 0 or more, and the text must live as long as the reader.
std::optional<SQLText::Token> SignificantTokenReader::at(qsizetype index)
{
    while (m_read.size() <= index && !m_lexer.atEnd()) {
        const SQLText::Token token = m_lexer.next();
        if (isSignificant(token))
            m_read.append(token);
    }
    return index < m_read.size() ? std::optional(m_read[index]) : std::nullopt;
}

const QSet<QString> &SQLText::keywords()
{
    static const QSet<QString> set = [] {
        QSet<QString> words;
        for (const std::string_view word : kKeywords)
            words.insert(QString::fromLatin1(word.data(), qsizetype(word.size())));
        return words;
    }();
    return set;
}

QString SQLText::upperCased(QStringView word)
{
    return word.toString().toUpper();
}

} // namespace marlox
