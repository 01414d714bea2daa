/*
 * Splits a command into grapheme clusters once, in the constructor, and answers questions by
 * cluster index from the stored offsets. ShellScanner walks such a list and classifies each
 * character, keeping the open quote and a pending backslash between calls, so one scanner has to
 * be given the indexes one after another, without gaps.
 */
#include "model/MongoShellText.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace marlox {

ShellCharacters::ShellCharacters(QString text) : m_text(std::move(text))
{
    m_bounds.append(0);
    // Empty text keeps the single offset 0, so size() is 0; "ab" has the offsets 0, 1, 2 and size
    // 2.
    if (m_text.isEmpty())
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text);
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary())
        m_bounds.append(next);
    if (m_bounds.last() != m_text.size())
        m_bounds.append(m_text.size());
}

QStringView ShellCharacters::at(qsizetype i) const
{
    // Needs `i` below size(), since the offset after it is read as well.
    return QStringView(m_text).sliced(m_bounds[i], m_bounds[i + 1] - m_bounds[i]);
}

bool ShellCharacters::is(qsizetype i, char16_t c) const
{
    return m_bounds[i + 1] - m_bounds[i] == 1 && m_text[m_bounds[i]].unicode() == c;
}

char32_t ShellCharacters::firstCodePoint(qsizetype i) const
{
    const QStringView c = at(i);
    if (c.size() > 1 && c[0].isHighSurrogate() && c[1].isLowSurrogate())
        return QChar::surrogateToUcs4(c[0], c[1]);
    return c[0].unicode();
}

bool ShellCharacters::isSpace(qsizetype i) const
{
    return QChar::isSpace(firstCodePoint(i));
}

bool ShellCharacters::isLetter(qsizetype i) const
{
    return QChar::isLetter(firstCodePoint(i));
}

bool ShellCharacters::isLetterOrDigit(qsizetype i) const
{
    return QChar::isLetterOrNumber(firstCodePoint(i));
}

QString ShellCharacters::mid(qsizetype from, qsizetype to) const
{
    return m_text.sliced(m_bounds[from], m_bounds[to] - m_bounds[from]);
}

ShellScanner::Step ShellScanner::step(const ShellCharacters &chars, qsizetype i)
{
    if (m_quote) {
        // The pending escape is tested first, so in "a\"b" the inner quote does not close the
        // section.
        if (m_escaped)
            m_escaped = false;
        else if (chars.is(i, u'\\'))
            m_escaped = true;
        else if (chars.is(i, m_quote))
            m_quote = 0;
        return Step::Quoted;
    }
    if (chars.is(i, u'"') || chars.is(i, u'\'')) {
        m_quote = chars.at(i)[0].unicode();
        return Step::Quoted;
    }
    if (chars.is(i, u'(') || chars.is(i, u'[') || chars.is(i, u'{'))
        return Step::Opener;
    if (chars.is(i, u')') || chars.is(i, u']') || chars.is(i, u'}'))
        return Step::Closer;
    return Step::Plain;
}

} // namespace marlox
