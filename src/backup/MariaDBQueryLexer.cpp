/*
 * Cuts SQL text into tokens the way a given MariaDB or MySQL server would, and gives up with a
 * reason where that cannot be known. Each call of next() moves m_pos past blanks and comments to
 * one token, handing quoted text to quoted() and comments the server ignores to skipComment().
 * Tokens keep raw views plus the quote and escape rule they were read under, so Token::text() can
 * decode them later. The state between calls is m_pos and m_inComment; the caller must report
 * statement ends through endStatement(), since a ';' comes out as plain punctuation.
 */
#include "backup/MariaDBQueryLexer.h"

namespace marlox {

namespace {

using Kind = MariaDBQueryLexer::Kind;

constexpr bool isSpace(uchar c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool isControl(uchar c) { return c < ' ' || c == 0x7F; }
constexpr bool isDigit(uchar c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 folds 'A' to 'F' onto 'a' to 'f', so one range test covers both cases.
constexpr bool isHexDigit(uchar c) { return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
// Digits count, so a number comes out as a word: 0x1F is one token, while 1.5 is a word, a punct
// and a word.
constexpr bool isWordByte(uchar c)
{
    return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_' || c == '$' || c >= 0x80;
}

// What the server makes of a backslash and the character after it in a string.
QByteArray unescaped(char c)
{
    switch (c) {
    case 'n': return QByteArrayLiteral("\n");
    case 't': return QByteArrayLiteral("\t");
    case 'r': return QByteArrayLiteral("\r");
    case 'b': return QByteArrayLiteral("\b");
    case '0': return QByteArray(1, '\0');
    case 'Z': return QByteArrayLiteral("\x1a");
    case '_':
    case '%': return QByteArray("\\") + c; // kept for LIKE
    // The backslash is dropped and the character stays, which also covers an escaped quote and a
    // doubled backslash.
    default: return QByteArray(1, c);
    }
}

QString nonAsciiReason()
{
    return QStringLiteral("holds text other than ASCII after setting a character set in which it may read as quotes "
                          "or backslashes");
}

// The bytes X'…' (`bitsPerDigit` 4) or B'…' (1) spells, its digits read from the right:
// the server fills the first byte with zeros on the left.
QByteArray spelledBytes(QByteArrayView digits, int bitsPerDigit)
{
    // Rounds up to whole bytes. X'ABC' has 12 bits, so (12 + 7) / 8 gives 2 bytes: C and B fill
    // the last one as 0xBC, A lands at bit 8 and makes the first 0x0A. No digits give no bytes.
    QByteArray bytes((digits.size() * bitsPerDigit + 7) / 8, '\0');
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const uchar c = uchar(digits[digits.size() - 1 - i]);
        const int value = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        const qsizetype bit = i * bitsPerDigit;
        bytes[bytes.size() - 1 - bit / 8] = char(uchar(bytes[bytes.size() - 1 - bit / 8]) | (value << (bit % 8)));
    }
    return bytes;
}

} // namespace

QByteArray MariaDBQueryLexer::Token::text() const
{
    if (quote == 'x' || quote == 'b')
        return spelledBytes(raw, quote == 'x' ? 4 : 1);
    if (!quote)
        return raw.toByteArray();
    QByteArray text;
    text.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // Tested before the doubled quote, so that a quote behind a backslash is taken with it and
        // cannot pair with the one after it.
        if (escapes && c == '\\' && i + 1 < raw.size())
            text += unescaped(raw[++i]);
        else if (c == quote && i + 1 < raw.size() && raw[i + 1] == quote)
            text += raw[i++];
        else
            text += c;
    }
    return text;
}

// Only bare words match, so a quoted `TABLE` is never taken for the keyword. The argument must be
// in capitals, as only the token's letters are folded.
bool MariaDBQueryLexer::Token::is(const char *word) const
{
    if (kind != Kind::word)
        return false;
    const qsizetype length = qsizetype(qstrlen(word));
    if (raw.size() != length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        const uchar c = uchar(raw[i]);
        if ((c >= 'a' && c <= 'z' ? c - 32 : c) != uchar(word[i]))
            return false;
    }
    return true;
}

// Keeps a view and a reference, so both the text and the server must outlive the lexer.
MariaDBQueryLexer::MariaDBQueryLexer(QByteArrayView text, const MariaDBServer &server)
    : m_text(text), m_server(server)
{
}

void MariaDBQueryLexer::endStatement(bool certainly)
{
    // The server reads each statement of the text afresh; a ';' inside a routine's body
    // ends nothing.
    if (certainly)
        m_inComment = InComment::none;
    else if (m_inComment == InComment::running)
        m_inComment = InComment::perhaps;
}

// The offset is where reading stopped, which may be in the middle of a word or a string.
MariaDBQueryLexer::Token MariaDBQueryLexer::unreadable(const QString &why)
{
    m_unreadable = why;
    return {Kind::unreadable, m_pos, {}, 0, false};
}

MariaDBQueryLexer::Token MariaDBQueryLexer::next(const SqlModeReading &mode, Knowledge asciiSafe)
{
    // Reads 0 past the end, so looking ahead needs no bounds checks: 0 is no blank, digit, quote
    // or word byte.
    const auto at = [this](qsizetype i) -> uchar { return i < m_text.size() ? uchar(m_text[i]) : 0; };
    for (;;) {
        while (m_pos < m_text.size() && isSpace(at(m_pos)))
            ++m_pos;
        // Text that ends inside a comment being run is an unclosed comment. After a perhaps-ended
        // statement it counts as a normal end.
        if (m_pos >= m_text.size())
            return {m_inComment == InComment::running ? Kind::broken : Kind::end, m_pos, {}, 0, false};
        const qsizetype start = m_pos;
        const uchar c = at(m_pos);
        if (c >= 0x80 && asciiSafe != Knowledge::yes)
            return unreadable(nonAsciiReason());
        // Two dashes open a comment only before a blank or control character, so 5--1 stays
        // arithmetic. At the end of the text at() gives 0, a control character, and the dashes do
        // open one.
        if (c == '#' || (c == '-' && at(m_pos + 1) == '-' && (isSpace(at(m_pos + 2)) || isControl(at(m_pos + 2))))) {
            while (m_pos < m_text.size() && at(m_pos) != '\n')
                ++m_pos;
            continue;
        }
        if (c == '/' && at(m_pos + 1) == '*') {
            const bool mariaDBOnly = m_server.mariaDB && at(m_pos + 2) == 'M' && at(m_pos + 3) == '!';
            if (at(m_pos + 2) != '!' && !mariaDBOnly) {
                m_pos += 2;
                if (!skipComment(0))
                    return {Kind::broken, start, {}, 0, false};
                continue;
            }
            const qsizetype body = m_pos + (mariaDBOnly ? 4 : 3);
            // Without a version of at least five digits the content runs on any server this
            // opening applies to.
            bool runs = true;
            qsizetype codeStart = body;
            if (isDigit(at(body)) && isDigit(at(body + 1)) && isDigit(at(body + 2)) && isDigit(at(body + 3))
                && isDigit(at(body + 4))) {
                const qsizetype digits = isDigit(at(body + 5)) ? 6 : 5;
                if (digits == 6 && !m_server.mariaDB)
                    return unreadable(QStringLiteral("has a comment with a six-digit version, which MySQL reads "
                                                     "in a way the restore does not follow"));
                const quint32 version = m_text.sliced(body, digits).toUInt();
                runs = version <= m_server.version
                    && (!m_server.mariaDB || version < 50700 || version > 99999 || mariaDBOnly);
                codeStart = body + digits;
            }
            if (!runs) {
                m_pos = body;
                if (!skipComment(1))
                    return {Kind::broken, start, {}, 0, false};
                continue;
            }
            m_pos = codeStart;
            m_inComment = InComment::running;
            continue;
        }
        if (c == '*' && at(m_pos + 1) == '/' && m_inComment != InComment::none) {
            // Where a statement perhaps ended inside such a comment, "*/*" would open a
            // comment for a fresh reading of the statement and close one otherwise.
            if (m_inComment == InComment::perhaps && at(m_pos + 2) == '*')
                return unreadable(QStringLiteral("closes a comment where the statement before it perhaps ended"));
            m_pos += 2;
            m_inComment = InComment::none;
            continue;
        }
        switch (c) {
        case '\'':
            return quoted('\'', Kind::string, negation(mode.noBackslashEscapes), asciiSafe);
        case '"':
            if (mode.ansiQuotes == Knowledge::yes)
                return quoted('"', Kind::name, Knowledge::no, asciiSafe);
            if (mode.ansiQuotes == Knowledge::no)
                return quoted('"', Kind::string, negation(mode.noBackslashEscapes), asciiSafe);
            // Read either way, it ends in the same place unless a backslash may escape.
            return quoted('"', Kind::nameOrString,
                          mode.noBackslashEscapes == Knowledge::yes ? Knowledge::no : Knowledge::unknown, asciiSafe);
        case '`':
            return quoted('`', Kind::name, Knowledge::no, asciiSafe);
        default:
            break;
        }
        // Must come before the word branch, which would return the prefix letter as a word of its
        // own. The quote has to follow the letter directly.
        if (at(m_pos + 1) == '\'') {
            const uchar prefix = c | 0x20;
            if (prefix == 'n') { // N'…', a national string
                ++m_pos;
                return quoted('\'', Kind::string, negation(mode.noBackslashEscapes), asciiSafe);
            }
            if (prefix == 'x' || prefix == 'b') { // X'…' and B'…' hold only digits
                m_pos += 2;
                while (prefix == 'x' ? isHexDigit(at(m_pos)) : (at(m_pos) == '0' || at(m_pos) == '1'))
                    ++m_pos;
                if (at(m_pos) != '\'')
                    return {Kind::broken, start, {}, 0, false};
                ++m_pos;
                // For X'1F' at offset 0, m_pos is now 5, so the view starts at 2 and holds 5 - 3 =
                // 2 digits. The prefix is stored in lower case, as text() expects.
                return {Kind::string, start, m_text.sliced(start + 2, m_pos - start - 3), char(prefix), false};
            }
        }
        if (isWordByte(c)) {
            while (m_pos < m_text.size() && isWordByte(at(m_pos))) {
                if (at(m_pos) >= 0x80 && asciiSafe != Knowledge::yes)
                    return unreadable(nonAsciiReason());
                ++m_pos;
            }
            return {Kind::word, start, m_text.sliced(start, m_pos - start), 0, false};
        }
        ++m_pos;
        return {Kind::punct, start, m_text.sliced(start, 1), 0, false};
    }
}

// Expects m_pos on the opening quote and leaves it behind the closing one. An unknown escape rule
// matters only once a backslash turns up, so most strings can be read without knowing the mode.
MariaDBQueryLexer::Token MariaDBQueryLexer::quoted(char quote, Kind kind, Knowledge backslashEscapes,
                                                   Knowledge asciiSafe)
{
    const qsizetype start = m_pos++;
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos];
        if (uchar(c) >= 0x80 && asciiSafe != Knowledge::yes)
            return unreadable(nonAsciiReason());
        if (c == '\\' && backslashEscapes != Knowledge::no) {
            if (backslashEscapes == Knowledge::unknown)
                return unreadable(QStringLiteral("has a backslash in quotes, and what it does depends on an sql_mode "
                                                 "the file sets from a value the restore cannot know"));
            // Skips the escaped character unseen, so an escaped quote does not close the string. A
            // backslash as the last byte puts m_pos one past the end, which the loop and next()
            // both take as the end.
            m_pos += 2;
            continue;
        }
        ++m_pos;
        if (c == quote) {
            if (m_pos < m_text.size() && m_text[m_pos] == quote) {
                ++m_pos;
                continue;
            }
            // The view leaves out both quotes but keeps doubled quotes and backslashes for text()
            // to resolve. The empty string '' gives length 0.
            return {kind, start, m_text.sliced(start + 1, m_pos - start - 2), quote,
                    backslashEscapes == Knowledge::yes};
        }
    }
    return {Kind::broken, start, {}, 0, false};
}

// Skips a comment whose opening is read: to the first "*/", or, with `nesting` 1, past
// one level of comments inside it, as the server does for a comment it does not run.
bool MariaDBQueryLexer::skipComment(int nesting)
{
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos++];
        if (nesting > 0 && c == '/' && m_pos < m_text.size() && m_text[m_pos] == '*') {
            ++m_pos;
            if (!skipComment(0))
                return false;
            continue;
        }
        if (c == '*' && m_pos < m_text.size() && m_text[m_pos] == '/') {
            ++m_pos;
            return true;
        }
    }
    return false;
}

} // namespace marlox
