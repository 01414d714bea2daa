#pragma once

#include "model/SQLText.h"

#include <QList>
#include <QStringView>

#include <optional>

namespace marlox {

// Walks a text one token at a time without building a list, so the splitter can cross a
// large script holding only the tokens of the statement it is in. SQLText::tokens
// collects the same tokens into a list.
class SQLLexer
{
public:
    // What a text leaves open at its end for the text that follows it: an unclosed block
    // comment, quoted token or dollar-quoted string. The editor lexes its document one
    // line at a time, each line resuming from the carry of the line before, and gets the
    // tokens a pass over the whole text gives, cut at the line ends.
    struct Carry {
        enum class Mode : quint8 { none, blockComment, quoted, dollarQuoted };
        Mode mode = Mode::none;
        int depth = 0;                 // nesting of an open block comment
        char16_t quote = 0;            // the quote of an open quoted token
        bool backslashEscapes = false; // whether a backslash escapes inside it
        QString tag;                   // an open dollar-quoted string's tag, "$" marks included

        friend bool operator==(const Carry &, const Carry &) = default;
    };

    // Whether words come out as keywords and identifiers. A reader that only needs where
    // tokens lie and what they are made of (the statement split) leaves them unclassified,
    // all identifiers: the keyword test costs a third of the lexing.
    enum class Words : quint8 { classified, unclassified };

    SQLLexer(QStringView text, SQLText::Flavour flavour, Words words = Words::classified);
    // Starts inside what `carry` left open.
    SQLLexer(QStringView text, SQLText::Flavour flavour, Carry carry);

    // After the last token: what the text leaves open.
    const Carry &carry() const { return m_carry; }

    bool atEnd() const { return m_position >= m_size; }
    SQLText::Token next();

    // Whether a word (letters, digits, "_", "$", non-ASCII units) is one of SQLText::keywords.
    static bool isKeyword(QStringView word);

private:
    qsizetype whitespaceEnd(qsizetype from) const;
    qsizetype lineEnd(qsizetype from) const;
    // These three note in m_carry what they leave open when they run off the end.
    qsizetype blockCommentEnd(qsizetype from, int depth);
    qsizetype quotedEnd(qsizetype from, char16_t quote, bool backslashEscapes);
    qsizetype dollarStringEnd(qsizetype from);
    qsizetype closingTagEnd(QStringView tag, qsizetype from);
    SQLText::Token resumeCarry();
    qsizetype numberEnd(qsizetype from) const;
    qsizetype wordEnd(qsizetype from) const;
    qsizetype operatorEnd(qsizetype from) const;

    const char16_t *m_units;
    qsizetype m_size;
    qsizetype m_position = 0;
    bool m_mySQL;
    bool m_backslashEscapes;
    bool m_classifyWords;
    Carry m_carry;
};

// Small tests on tokens shared by the readers built on the lexer.
inline bool isSignificant(const SQLText::Token &token)
{
    return token.kind != SQLText::Kind::whitespace && token.kind != SQLText::Kind::comment;
}

// Punctuation is always one unit, so its first unit is its whole text.
inline bool isPunctuation(QStringView text, const SQLText::Token &token, char16_t unit)
{
    return token.kind == SQLText::Kind::punct && text[token.range.lowerBound] == unit;
}

// The tokens that are neither white space nor comments.
QList<SQLText::Token> significantTokens(QStringView text, SQLText::Flavour flavour);

// The same tokens, lexed only as far as a reader asks for them: a reader that decides by a
// statement's first words leaves the rest unread, which for an INSERT of many rows is
// nearly all of it.
class SignificantTokenReader
{
public:
    SignificantTokenReader(QStringView text, SQLText::Flavour flavour);

    // The significant token at `index`, or nothing when the text has fewer.
    std::optional<SQLText::Token> at(qsizetype index);

private:
    SQLLexer m_lexer;
    QList<SQLText::Token> m_read;
};

} // namespace marlox
