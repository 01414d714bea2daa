#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace marlox {

// A shell command as a list of user-perceived characters (grapheme clusters), so that
// positions in parse messages count what the user sees and an accent combined with a
// quote or a bracket never reads as that quote or bracket.
class ShellCharacters {
public:
    explicit ShellCharacters(QString text);

    qsizetype size() const { return m_bounds.size() - 1; }
    QStringView at(qsizetype i) const;
    // True when character i is exactly the one code unit c.
    bool is(qsizetype i, char16_t c) const;
    bool isSpace(qsizetype i) const;
    bool isLetter(qsizetype i) const;
    bool isLetterOrDigit(qsizetype i) const;
    // Characters [from, to) as text.
    QString mid(qsizetype from, qsizetype to) const;
    const QString &text() const { return m_text; }

private:
    char32_t firstCodePoint(qsizetype i) const;

    QString m_text;
    QList<qsizetype> m_bounds; // offsets of the characters, plus the end
};

// The quote and bracket walk shared by command splitting, argument splitting and
// bracket matching: outside quotes a " or ' opens a section that only the same quote
// closes; inside, a backslash makes the next character literal; outside quotes every
// bracket counts, and any closer closes any opener.
class ShellScanner {
public:
    enum class Step { Quoted, Opener, Closer, Plain };

    Step step(const ShellCharacters &chars, qsizetype i);

private:
    char16_t m_quote = 0;
    bool m_escaped = false;
};

} // namespace marlox
