#pragma once

#include "model/ByValueIterator.h"
#include "model/SQLToken.h"

#include <QList>

namespace marlox {

// The tokens of a text, four bytes each: tokens are gapless, so a token is its start and
// its kind, and its end is where the next one starts. A large script's tokens stay
// smaller than its own UTF-8 text twice over (a 24-byte token per two or three
// characters would weigh ten times the text). Tokens come out by value.
class SQLTokenList
{
public:
    using Token = SQLToken;

    using const_iterator = ByValueIterator<SQLTokenList, Token>;
    using iterator = const_iterator;

    SQLTokenList() = default;

    // Expects tokens in text order, each starting where the one before ended.
    void append(const Token &token);
    // Room for the tokens of a text of `units` UTF-16 units, guessed from typical SQL.
    void reserveFor(qsizetype units);

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    Token operator[](qsizetype index) const;
    Token at(qsizetype index) const { return (*this)[index]; }
    Token first() const { return (*this)[0]; }
    Token last() const { return (*this)[size() - 1]; }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    QList<Token> toList() const { return {begin(), end()}; }
    // The bytes the list holds on the heap.
    qsizetype memoryBytes() const;

    friend bool operator==(const SQLTokenList &, const SQLTokenList &) = default;

private:
    static constexpr int kKindBits = 3;
    static constexpr quint32 kKindMask = (1u << kKindBits) - 1;
    // A start is kept modulo this (half a gigabyte of UTF-16); a longer text records the
    // token index where each further segment begins.
    static constexpr int kOffsetBits = 32 - kKindBits;

    qsizetype startOf(qsizetype index) const;

    QList<quint32> m_entries;          // start within its segment << kKindBits | kind
    QList<qsizetype> m_segmentStarts;  // first token index of segments 1, 2, …
    qsizetype m_end = 0;               // end of the last token
};

} // namespace marlox
