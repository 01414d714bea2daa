#pragma once

#include "model/ByValueIterator.h"
#include "model/SQLStatement.h"

#include <QList>

#include <algorithm>

namespace marlox {

// The statements of a script, each kept as its four positions. In a script shorter than
// 4 Gi UTF-16 units (any script an editor or a dump file holds) a position takes four
// bytes, half of what a statement record takes: a large dump splits into hundreds of
// thousands of statements, and on the first pass over it the fresh memory for them costs
// more than the lexing. Statements come out by value.
class SQLStatementList
{
public:
    using Statement = SQLStatement;
    using const_iterator = ByValueIterator<SQLStatementList, Statement>;
    using iterator = const_iterator;

    SQLStatementList() = default;
    // For the statements of a text of `units` UTF-16 units.
    explicit SQLStatementList(qsizetype units);

    // Expects positions within the text the list was made for.
    void append(const Statement &statement);

    qsizetype size() const { return m_words.size() / wordsPerStatement(); }
    bool isEmpty() const { return m_words.isEmpty(); }
    Statement operator[](qsizetype index) const;
    Statement at(qsizetype index) const { return (*this)[index]; }
    Statement first() const { return (*this)[0]; }
    Statement last() const { return (*this)[size() - 1]; }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    QList<Statement> toList() const { return {begin(), end()}; }

    friend bool operator==(const SQLStatementList &a, const SQLStatementList &b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    // A statement is its chunk's start, its range's start and end, and its chunk's end.
    static constexpr int kPositions = 4;

    qsizetype wordsPerStatement() const { return m_wide ? 2 * kPositions : kPositions; }
    qsizetype position(qsizetype index, int which) const;

    bool m_wide = false; // a position in two words, high one first
    QList<quint32> m_words;
};

} // namespace marlox
