#include "model/FindMatches.h"

#include <QString>

#include <algorithm>

namespace marlox {

namespace {

// How far into a line a window may start before its search stops going back to the
// line's start: a script of one long line (a dump's INSERT) would otherwise be read
// from its start on every scroll. Past this, the search starts where the first match
// that could reach into the window starts, which finds the same matches unless the
// term can overlap itself ("aa" in a long run of "a").
constexpr qsizetype kLineLead = 64 * 1024;

} // namespace

QList<TextRange> findMatches(QStringView text, QStringView term, Qt::CaseSensitivity cs, TextRange window)
{
    QList<TextRange> found;
    const qsizetype upper = std::clamp<qsizetype>(window.upperBound, 0, text.size());
    const qsizetype lower = std::clamp<qsizetype>(window.lowerBound, 0, upper);
    if (term.isEmpty() || lower == upper)
        return found;
    qsizetype lineStart = lower == 0 ? 0 : text.lastIndexOf(u'\n', lower - 1) + 1;
    while (lineStart < upper) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const qsizetype from =
            lower - lineStart > kLineLead ? std::max(lineStart, lower - term.size() + 1) : lineStart;
        // Only the part that can hold a match reaching into the window is searched.
        const qsizetype to = std::min(lineEnd, upper + term.size() - 1);
        QString part = text.sliced(from, to - from).toString();
        part.replace(QChar::Nbsp, u' ');
        for (qsizetype at = part.indexOf(term, 0, cs); at >= 0; at = part.indexOf(term, at + term.size(), cs)) {
            if (from + at + term.size() > lower)
                found.append({from + at, from + at + term.size()});
        }
        lineStart = lineEnd + 1;
    }
    return found;
}

} // namespace marlox
