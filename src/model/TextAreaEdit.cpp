/*
 * Carries an edit made in a text area's raw text back onto the original value. The edit is
 * narrowed to one changed stretch by comparing the shown text before and after, that stretch is
 * mapped to positions in the value, and only it is replaced. If the mapping fails, the shown text
 * alone gives the result.
 */
#include "model/TextAreaEdit.h"

#include <algorithm>
#include <optional>

namespace marlox {

namespace {

constexpr QChar kParagraph = QChar::ParagraphSeparator;

QString withLineFeeds(QString shown)
{
    shown.replace(kParagraph, u'\n');
    return shown;
}

// Where the positions `from` and `to` of `shown` lie in `value`, when `shown` is what a
// text area makes of `value`.
std::optional<std::pair<qsizetype, qsizetype>> valuePositions(const QString &value, const QString &shown,
                                                              qsizetype from, qsizetype to)
{
    std::pair<qsizetype, qsizetype> found{-1, -1};
    qsizetype at = 0;
    // Walks both texts in step; the positions are noted before the end test, so a stretch that
    // ends at the end of `shown` is still found.
    for (qsizetype i = 0;; ++i) {
        if (i == from)
            found.first = at;
        if (i == to)
            found.second = at;
        if (i == shown.size())
            break;
        if (at == value.size())
            return std::nullopt;
        const QChar c = value.at(at);
        const bool lineEnd = c == u'\r' || c == u'\n';
        if (lineEnd ? shown.at(i) != kParagraph : shown.at(i) != c)
            return std::nullopt;
        // CR LF is two units here but one mark in `shown`: for "a\r\nb", shown position 2 is value
        // position 3.
        at += c == u'\r' && at + 1 < value.size() && value.at(at + 1) == u'\n' ? 2 : 1;
    }
    if (at != value.size())
        return std::nullopt;
    return found;
}

} // namespace

QString editedValue(const QString &value, const QString &shownBefore, const QString &shownAfter)
{
    // The changed stretch: what lies between the longest common start and end.
    const qsizetype shorter = std::min(shownBefore.size(), shownAfter.size());
    qsizetype head = 0;
    while (head < shorter && shownBefore.at(head) == shownAfter.at(head))
        ++head;
    qsizetype tail = 0;
    // Stopping at `shorter - head` keeps start and end from overlapping: "aa" made "aaa" gives
    // head 2, tail 0, an insertion at 2.
    while (tail < shorter - head
           && shownBefore.at(shownBefore.size() - 1 - tail) == shownAfter.at(shownAfter.size() - 1 - tail))
        ++tail;

    const auto positions = valuePositions(value, shownBefore, head, shownBefore.size() - tail);
    if (!positions)
        return withLineFeeds(shownAfter);
    const QString typed = withLineFeeds(shownAfter.mid(head, shownAfter.size() - tail - head));
    return value.left(positions->first) + typed + value.mid(positions->second);
}

} // namespace marlox
