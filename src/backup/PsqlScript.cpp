/*
 * Splits SQL text into statements the way psql does, as short lists of tokens. LineCutter turns
 * chunks into whole lines; readLine takes these in file order and carries its state from one to
 * the next: an open quote, body or comment, the parenthesis depth, and whether COPY data is
 * running. Finished words and quotes pass through token, and a semicolon outside parentheses leads
 * to endStatement, where follow looks at the statement for its effect on later reading. That
 * effect begins with the next line. finish hands out a statement the text left without a
 * semicolon.
 */
#include "backup/PsqlScript.h"

#include <algorithm>
#include <optional>

namespace marlox {

namespace {

using Kind = PsqlScript::Token::Kind;

// What is kept of a string's or name's text: enough for any name the server keeps
// (63 bytes) and any setting's value.
constexpr qsizetype kTextKept = 256;

constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isLetter(char c)
{
    // Bytes from 0x80 up count as letters, so a name with UTF-8 characters stays one word.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || uchar(c) >= 0x80;
}
// A character of a name, a keyword or a number as psql's lexer reads them.
constexpr bool isWordPart(char c) { return isLetter(c) || isDigit(c) || c == '$'; }

char at(QByteArrayView text, qsizetype i)
{
    // The zero byte past the end matches none of the characters looked for, so the code below can
    // look ahead without testing the length each time.
    return i < text.size() ? text[i] : '\0';
}

bool equalsIgnoringCase(QByteArrayView a, const char *b)
{
    const qsizetype length = qsizetype(qstrlen(b));
    if (a.size() != length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        const char c = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
        const char d = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
        if (c != d)
            return false;
    }
    return true;
}

// A setting's value as SET takes a boolean; nothing for DEFAULT and what is no boolean.
std::optional<bool> booleanValue(const PsqlScript::Token &value)
{
    for (const char *yes : {"on", "true", "yes", "1"}) {
        if (equalsIgnoringCase(value.text, yes))
            return true;
    }
    for (const char *no : {"off", "false", "no", "0"}) {
        if (equalsIgnoringCase(value.text, no))
            return false;
    }
    return std::nullopt;
}

} // namespace

void LineCutter::push(QByteArrayView chunk, const Line &each)
{
    qsizetype start = 0;
    // After the chunks "SEL" and "ECT 1;\nDR" the callback has had "SELECT 1;\n" and "DR" waits
    // for more. A line that lies whole in one chunk is passed on as a view of it, without a copy,
    // so the callback must not keep the view.
    for (qsizetype end = chunk.indexOf('\n'); end >= 0; end = chunk.indexOf('\n', start)) {
        if (m_partial.isEmpty()) {
            each(chunk.sliced(start, end + 1 - start));
        } else {
            m_partial += chunk.sliced(start, end + 1 - start);
            each(m_partial);
            m_partial.clear();
        }
        start = end + 1;
    }
    m_partial += chunk.sliced(start);
}

void LineCutter::finish(const Line &each)
{
    if (!m_partial.isEmpty())
        each(m_partial);
    m_partial.clear();
}

bool PsqlScript::Token::is(const char *word) const
{
    return kind == Kind::word && equalsIgnoringCase(text, word);
}

PsqlScript::PsqlScript(bool standardConformingStrings)
    : m_assumedStandardStrings(standardConformingStrings), m_standardStrings(standardConformingStrings),
      m_standardStringsNext(standardConformingStrings)
{
}

PsqlScript::At PsqlScript::readLine(QByteArrayView line, qint64 number, QList<Statement> *ended)
{
    // A changed setting is taken up here, at a line's start, so the rest of the line that held the
    // SET is still read by the old one.
    m_standardStrings = m_standardStringsNext;
    if (m_copyDataNext) {
        m_copyDataNext = false;
        m_inCopyData = true;
    }
    if (m_inCopyData) {
        // The line end is taken off first, so the marker is found in files with \r\n as well. The
        // marker line itself still counts as data.
        QByteArrayView bare = line;
        while (bare.endsWith('\n') || bare.endsWith('\r'))
            bare.chop(1);
        if (bare == "\\.")
            m_inCopyData = false;
        return At::copyData;
    }
    // This is the state before the line is read: a line that opens a string is at the top, and the
    // one after it is inside.
    const At start = m_inside == Inside::nothing ? At::top : At::inside;
    m_line = number;
    qsizetype i = 0;
    while (i < line.size()) {
        if (m_inside != Inside::nothing) {
            i = m_inside == Inside::comment ? comment(line, i)
                : m_inside == Inside::dollarBody ? dollarBody(line, i)
                                                 : quoted(line, i);
            continue;
        }
        const char c = line[i];
        if (m_continuable != Inside::nothing) {
            // A string goes on in the next quote when only white space with a line end
            // stands between, and after that line end -- comments too.
            if (isSpace(c) && (m_lineEndSince || c == ' ' || c == '\t' || c == '\f' || c == '\n' || c == '\r')) {
                m_lineEndSince = m_lineEndSince || c == '\n' || c == '\r';
                ++i;
                continue;
            }
            if (c == '-' && at(line, i + 1) == '-' && m_lineEndSince) {
                i = line.size();
                continue;
            }
            // Anything other than the permitted space or comment settles the matter. A quote after
            // a line end resumes the string with the escape rule it was opened with, so after E'a'
            // and a line end, 'b\'c' is one piece. A quote on the same line starts a new string.
            const Inside continued = m_continuable;
            m_continuable = Inside::nothing;
            if (c == '\'' && m_lineEndSince) {
                m_inside = continued;
                ++i;
                continue;
            }
        }
        if (isSpace(c)) {
            ++i;
        } else if (c == '-' && at(line, i + 1) == '-') {
            i = line.size();
        } else if (c == '/' && at(line, i + 1) == '*') {
            m_inside = Inside::comment;
            m_commentDepth = 1;
            i += 2;
        } else if (c == '\\') {
            // "\;" ends a statement at any parenthesis depth, and "\:" is a plain colon that
            // starts no variable. For other commands the rest of the line is skipped, so a
            // semicolon among the arguments ends nothing, and tokens gathered before it stay in
            // the statement.
            if (at(line, i + 1) == ';') {
                endStatement(ended);
                i += 2;
            } else if (at(line, i + 1) == ':') {
                token(Kind::punct, QByteArrayLiteral(":"));
                i += 2;
            } else {
                i = line.size(); // a meta-command with its arguments
            }
        } else if (c == '\'') {
            openQuote(m_standardStrings ? Inside::quote : Inside::escapeQuote, Kind::string);
            ++i;
        } else if (c == '"') {
            openQuote(Inside::name, Kind::name);
            ++i;
        } else if (c == '$') {
            i = dollar(line, i);
        } else if (c == ':') {
            i = variable(line, i);
        } else if (isWordPart(c)) {
            i = word(line, i);
        } else {
            // Inside parentheses a semicolon is part of the statement, as in CREATE RULE … DO (a;
            // b). The depth never falls below zero, so a stray ")" cannot upset the count for what
            // follows.
            if (c == ';' && m_depth == 0) {
                endStatement(ended);
            } else {
                if (c == '(')
                    ++m_depth;
                else if (c == ')' && m_depth > 0)
                    --m_depth;
                token(Kind::punct, QByteArray(1, c));
            }
            ++i;
        }
    }
    return start;
}

void PsqlScript::finish(QList<Statement> *ended)
{
    endStatement(ended);
}

void PsqlScript::openQuote(Inside inside, Token::Kind kind)
{
    m_inside = inside;
    m_quotedKind = kind;
    // The token is made when the quote closes, perhaps many lines on, and has to carry the line
    // where it opened.
    m_quotedLine = m_line;
    m_text.clear();
}

void PsqlScript::keep(QByteArrayView text)
{
    // Text past the limit is dropped while the reading goes on: with 250 bytes kept, ten more add
    // six.
    if (m_text.size() < kTextKept)
        m_text += text.first(std::min(text.size(), kTextKept - m_text.size()));
}

// Reads on inside a string or quoted name from `from`; answers where reading goes on.
qsizetype PsqlScript::quoted(QByteArrayView line, qsizetype from)
{
    const char quote = m_inside == Inside::name ? '"' : '\'';
    qsizetype i = from;
    while (i < line.size()) {
        const char c = line[i];
        // The byte after the backslash is kept as it stands, not translated, so E'it\'s' gives
        // it's and \n gives n. Stepping over both keeps an escaped quote from closing the string.
        if (c == '\\' && m_inside == Inside::escapeQuote) {
            keep(line.sliced(i + 1, std::min<qsizetype>(1, line.size() - i - 1)));
            i += 2;
            continue;
        }
        if (c != quote) {
            keep(line.sliced(i, 1));
            ++i;
            continue;
        }
        if (at(line, i + 1) == quote) {
            keep(line.sliced(i, 1));
            i += 2;
            continue;
        }
        const Inside closed = m_inside;
        m_inside = Inside::nothing;
        // Only strings can go on in a later quote; a quoted name ends here for good.
        if (closed != Inside::name) {
            m_continuable = closed;
            m_lineEndSince = false;
        }
        token(m_quotedKind, m_text, m_quotedLine);
        return i + 1;
    }
    return line.size();
}

qsizetype PsqlScript::dollarBody(QByteArrayView line, qsizetype from)
{
    // The search looks for the exact opening tag, so a $$ inside a $fn$ body is plain text. A tag
    // holds no line end and therefore cannot be split between two lines.
    const qsizetype end = line.indexOf(m_dollarTag, from);
    if (end < 0) {
        keep(line.sliced(from));
        return line.size();
    }
    keep(line.sliced(from, end - from));
    m_inside = Inside::nothing;
    token(Kind::string, m_text, m_quotedLine);
    return end + m_dollarTag.size();
}

// Comments nest.
qsizetype PsqlScript::comment(QByteArrayView line, qsizetype from)
{
    qsizetype i = from;
    while (i < line.size()) {
        if (line[i] == '/' && at(line, i + 1) == '*') {
            ++m_commentDepth;
            i += 2;
        } else if (line[i] == '*' && at(line, i + 1) == '/') {
            i += 2;
            if (--m_commentDepth == 0) {
                m_inside = Inside::nothing;
                return i;
            }
        } else {
            ++i;
        }
    }
    return i;
}

// At a "$": a dollar-quoted body's opening ($$, $tag$), or a parameter ($1).
qsizetype PsqlScript::dollar(QByteArrayView line, qsizetype from)
{
    qsizetype i = from + 1;
    // A tag cannot begin with a digit, so $1 falls through to the parameter case below.
    if (isLetter(at(line, i))) {
        while (isLetter(at(line, i)) || isDigit(at(line, i)))
            ++i;
    }
    if (at(line, i) == '$') {
        m_dollarTag = line.sliced(from, i + 1 - from).toByteArray();
        openQuote(Inside::dollarBody, Kind::string);
        return i + 1;
    }
    i = from + 1;
    while (isDigit(at(line, i)))
        ++i;
    token(Kind::word, line.sliced(from, i - from).toByteArray());
    return i;
}

// At a ":": a cast (::), one of psql's variables (:name, :'name', :"name"), or itself.
qsizetype PsqlScript::variable(QByteArrayView line, qsizetype from)
{
    const char next = at(line, from + 1);
    // The cast is tested first; otherwise the second colon of a::text would start a variable named
    // text.
    if (next == ':') {
        token(Kind::punct, QByteArrayLiteral("::"));
        return from + 2;
    }
    const bool quotedName = next == '\'' || next == '"';
    qsizetype i = from + (quotedName ? 2 : 1);
    const qsizetype nameStart = i;
    while (isLetter(at(line, i)) || isDigit(at(line, i)))
        ++i;
    // A quoted form needs its matching quote directly after the name. Without it the colon stands
    // alone, and reading resumes at the quote, which then opens an ordinary string or name.
    if (i > nameStart && (!quotedName || at(line, i) == next)) {
        const qsizetype end = quotedName ? i + 1 : i;
        token(Kind::variable, line.sliced(from, end - from).toByteArray());
        return end;
    }
    token(Kind::punct, QByteArrayLiteral(":"));
    return from + 1;
}

// A keyword, a name or a number; or the letter that makes the quote after it an escape
// string (E'…'), a bit string (B'…', X'…') or one with Unicode escapes (U&'…', U&"…").
qsizetype PsqlScript::word(QByteArrayView line, qsizetype from)
{
    qsizetype i = from;
    // "$" counts as part of a word here, so in a$b$c no dollar-quoted body opens. That makes it
    // matter that a word is read to its end in one go.
    while (isWordPart(at(line, i)))
        ++i;
    const QByteArrayView word = line.sliced(from, i - from);
    // The letter works only when the quote touches it. E'…' takes backslash escapes whatever the
    // setting, B'…' and X'…' never do, and N'…' follows the setting as a plain quote does.
    if (at(line, i) == '\'') {
        if (equalsIgnoringCase(word, "e")) {
            openQuote(Inside::escapeQuote, Kind::string);
            return i + 1;
        }
        if (equalsIgnoringCase(word, "b") || equalsIgnoringCase(word, "x")) {
            openQuote(Inside::plainQuote, Kind::string);
            return i + 1;
        }
        if (equalsIgnoringCase(word, "n")) {
            openQuote(m_standardStrings ? Inside::quote : Inside::escapeQuote, Kind::string);
            return i + 1;
        }
    }
    if (equalsIgnoringCase(word, "u") && at(line, i) == '&' && (at(line, i + 1) == '\'' || at(line, i + 1) == '"')) {
        // The escapes stay undecoded, and the separate kind tells callers that this text is not
        // yet the real name.
        openQuote(at(line, i + 1) == '"' ? Inside::name : Inside::plainQuote, Kind::unicode);
        return i + 2;
    }
    token(Kind::word, word.toByteArray());
    return i;
}

void PsqlScript::token(Token::Kind kind, QByteArray text, qint64 line)
{
    // FROM and STDIN must be neighbours outside parentheses, so COPY t (a, b) FROM stdin counts
    // and a FROM inside a subquery does not. They are noted as the tokens pass, because a long
    // statement may have them beyond the kTokensKept that are stored.
    if (kind == Kind::word && m_depth == 0) {
        if (m_fromBefore && equalsIgnoringCase(text, "stdin"))
            m_fromStdin = true;
        m_fromBefore = equalsIgnoringCase(text, "from");
    } else {
        m_fromBefore = false;
    }
    if (m_statement.size() < kTokensKept)
        m_statement.append({kind, std::move(text), line ? line : m_line});
}

void PsqlScript::endStatement(QList<Statement> *ended)
{
    if (!m_statement.isEmpty()) {
        // follow has to run before the fields below are cleared, since it reads m_fromStdin. An
        // empty statement, as between two semicolons, is neither followed nor handed out.
        follow(m_statement);
        if (ended)
            ended->append(m_statement);
    }
    m_statement.clear();
    m_depth = 0;
    m_fromBefore = false;
    m_fromStdin = false;
}

// What a statement the file sends changes for the reading of what follows it: COPY …
// FROM STDIN is followed by its data, and standard_conforming_strings decides whether a
// backslash escapes in '…'.
void PsqlScript::follow(const Statement &statement)
{
    const Token &first = statement.first();
    if (first.is("COPY") && m_fromStdin) {
        m_copyDataNext = true;
        return;
    }
    if (first.is("RESET") && statement.size() > 1
        && (statement[1].is("standard_conforming_strings") || statement[1].is("ALL"))) {
        // RESET goes back to the setting this reader was created with, its assumption about the
        // server.
        m_standardStringsNext = m_assumedStandardStrings;
        return;
    }
    if (!first.is("SET"))
        return;
    qsizetype i = 1;
    if (i < statement.size() && (statement[i].is("SESSION") || statement[i].is("LOCAL")))
        ++i;
    // In SET SESSION standard_conforming_strings = off the name is token 2, so the value at 4 must
    // exist; without SESSION they are 1 and 3. The value is compared by its text, so 'off' in
    // quotes counts too.
    if (i + 2 >= statement.size() || !statement[i].is("standard_conforming_strings")
        || !(statement[i + 1].is("TO") || (statement[i + 1].kind == Kind::punct && statement[i + 1].text == "=")))
        return;
    // DEFAULT, or what the server refuses: the server's own setting.
    m_standardStringsNext = booleanValue(statement[i + 2]).value_or(m_assumedStandardStrings);
}

} // namespace marlox
