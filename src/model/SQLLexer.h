#pragma once

#include "model/SQLText.h"

#include <QStringView>

namespace marlox {

// Walks a text one token at a time without building a list, so the splitter can cross a
// large script holding only the tokens of the statement it is in. SQLText::tokens
// collects the same tokens into a list.
class SQLLexer
{
public:
    SQLLexer(QStringView text, SQLText::Flavour flavour);

    bool atEnd() const { return m_position >= m_size; }
    SQLText::Token next();

    // Whether a word (letters, digits, "_", "$", non-ASCII units) is one of SQLText::keywords.
    static bool isKeyword(QStringView word);

private:
    qsizetype whitespaceEnd(qsizetype from) const;
    qsizetype lineEnd(qsizetype from) const;
    qsizetype blockCommentEnd(qsizetype from) const;
    qsizetype quotedEnd(qsizetype from, char16_t quote, bool backslashEscapes) const;
    qsizetype dollarStringEnd(qsizetype from) const;
    qsizetype numberEnd(qsizetype from) const;
    qsizetype wordEnd(qsizetype from) const;
    qsizetype operatorEnd(qsizetype from) const;

    const char16_t *m_units;
    qsizetype m_size;
    qsizetype m_position = 0;
    bool m_mySQL;
    bool m_backslashEscapes;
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

} // namespace marlox
