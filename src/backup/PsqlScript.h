#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>

namespace marlox {

// Cuts text into lines, however it arrives: each line with its line feed, and at the end
// what follows the last one.
class LineCutter {
public:
    using Line = std::function<void(QByteArrayView line)>;
    void push(QByteArrayView chunk, const Line &each);
    void finish(const Line &each);

private:
    QByteArray m_partial;
};

// Reads a plain SQL file line by line as psql's lexer reads it: where its strings (under
// standard_conforming_strings as the file sets it), quoted names, dollar-quoted bodies,
// comments and meta-commands begin and end, which statements it sends, and the COPY
// data after a COPY … FROM STDIN. psql takes the server's standard_conforming_strings
// at the start of each line; one reading assumes the server starts with it on, another
// with it off, until the file sets it.
class PsqlScript {
public:
    // A word, quoted name, string or psql variable of a statement, and the line it is on.
    struct Token {
        enum class Kind : quint8 {
            word,     // a keyword or a name as written, or a number
            name,     // "…": its text
            string,   // '…', E'…', $tag$…$tag$: its text
            variable, // :name, :'name', :"name", which psql replaces before it sends
            unicode,  // U&"…" or U&'…': its escapes are not read
            punct,
        };
        Kind kind = Kind::word;
        QByteArray text;
        qint64 line = 0;

        bool is(const char *word) const; // a word, in any letter case
    };
    // The first tokens of one statement psql sends, in order.
    using Statement = QList<Token>;
    static constexpr qsizetype kTokensKept = 16;

    // Where a line starts: where SQL or a meta-command may begin, inside a string, quoted
    // name, body or comment, or among COPY data.
    enum class At : quint8 { top, inside, copyData };

    explicit PsqlScript(bool standardConformingStrings);

    // Reads the next line, `line` counting from 1; the statements it ends go to `ended`
    // when given. Answers where the line started.
    At readLine(QByteArrayView line, qint64 number, QList<Statement> *ended = nullptr);
    // The end of the file: psql sends what it holds.
    void finish(QList<Statement> *ended = nullptr);

private:
    enum class Inside : quint8 { nothing, quote, escapeQuote, plainQuote, name, dollarBody, comment };

    void openQuote(Inside inside, Token::Kind kind);
    void keep(QByteArrayView text);
    qsizetype quoted(QByteArrayView line, qsizetype from);
    qsizetype dollarBody(QByteArrayView line, qsizetype from);
    qsizetype comment(QByteArrayView line, qsizetype from);
    qsizetype dollar(QByteArrayView line, qsizetype from);
    qsizetype variable(QByteArrayView line, qsizetype from);
    qsizetype word(QByteArrayView line, qsizetype from);
    void token(Token::Kind kind, QByteArray text, qint64 line = 0);
    void endStatement(QList<Statement> *ended);
    void follow(const Statement &statement);

    // standard_conforming_strings: what the server starts with, what this line is read
    // under, and what the next is.
    bool m_assumedStandardStrings;
    bool m_standardStrings;
    bool m_standardStringsNext;
    qint64 m_line = 0;

    Inside m_inside = Inside::nothing;
    QByteArray m_dollarTag;
    int m_commentDepth = 0;
    QByteArray m_text; // the start of the string or name being read
    Token::Kind m_quotedKind = Token::Kind::string;
    qint64 m_quotedLine = 0;
    // A string just ended: a quote after white space with a line end goes on with it.
    Inside m_continuable = Inside::nothing;
    bool m_lineEndSince = false;

    bool m_inCopyData = false;
    bool m_copyDataNext = false;

    Statement m_statement;
    int m_depth = 0; // of parentheses, outside which a ';' ends the statement
    bool m_fromBefore = false;
    bool m_fromStdin = false; // FROM STDIN outside parentheses
};

} // namespace marlox
