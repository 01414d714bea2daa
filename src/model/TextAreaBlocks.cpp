#include "model/TextAreaBlocks.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace marlox::TextAreaBlocks {

namespace {

// The length of the line end that starts at `at`, 0 when none does.
qsizetype lineEndLength(QStringView text, qsizetype at)
{
    switch (text.at(at).unicode()) {
    case u'\r':
        return at + 1 < text.size() && text.at(at + 1) == u'\n' ? 2 : 1;
    case u'\n':
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
    case 0xFDD0: // what a text document takes for the start of a frame
    case 0xFDD1: // and for its end
        return 1;
    default:
        return 0;
    }
}

// Whether a user-perceived character ends at `at`, judged from the few characters around.
bool isCharacterBoundary(QStringView text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return true;
    constexpr qsizetype kContext = 32;
    const qsizetype from = std::max<qsizetype>(0, at - kContext);
    const QStringView around = text.sliced(from, std::min(text.size(), at + kContext) - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, around.data(), int(around.size()));
    finder.setPosition(int(at - from));
    return finder.isAtBoundary();
}

// Where to cut a line that runs past `limit`: after the last space or tab in the block's
// last quarter, so that the cut falls where the line could wrap anyway; else at the last
// character boundary at or before `limit`. Never at `start`.
qsizetype softCut(QStringView text, qsizetype start, qsizetype limit, qsizetype blockLength)
{
    const qsizetype nearEnd = start + blockLength - blockLength / 4;
    for (qsizetype at = limit; at > nearEnd; --at) {
        const QChar before = text.at(at - 1);
        if ((before == u' ' || before == u'\t') && isCharacterBoundary(text, at))
            return at;
    }
    for (qsizetype at = limit; at > nearEnd; --at) {
        if (isCharacterBoundary(text, at))
            return at;
    }
    // A run of combining marks longer than a quarter block: cut it, but never between
    // the two halves of a surrogate pair.
    return text.at(limit - 1).isHighSurrogate() && text.at(limit).isLowSurrogate() ? limit - 1 : limit;
}

} // namespace

QString usualLineEnd(QStringView value)
{
    qsizetype crlf = 0;
    qsizetype cr = 0;
    qsizetype lf = 0;
    value = value.first(std::min(value.size(), kUsualLineEndSample));
    for (qsizetype at = 0; at < value.size(); ++at) {
        const char16_t c = value.at(at).unicode();
        if (c == u'\n') {
            ++lf;
        } else if (c == u'\r') {
            if (at + 1 < value.size() && value.at(at + 1) == u'\n') {
                ++crlf;
                ++at;
            } else {
                ++cr;
            }
        }
    }
    if (crlf > lf && crlf >= cr)
        return QStringLiteral("\r\n");
    if (cr > lf && cr > crlf)
        return QStringLiteral("\r");
    return QStringLiteral("\n");
}

Splitter::Splitter(QString value, QString usualLineEnd, qsizetype blockLength)
    : m_value(std::move(value)), m_usual(std::move(usualLineEnd)), m_blockLength(std::max<qsizetype>(blockLength, 4))
{
}

Block Splitter::next()
{
    Block block;
    if (!m_first)
        block.breakBefore = std::exchange(m_pendingBreak, QString());
    m_first = false;

    const QStringView value(m_value);
    const qsizetype start = m_position;
    const qsizetype limit = start + m_blockLength;
    qsizetype end = value.size();
    qsizetype resume = end;
    if (value.size() > limit) {
        // The block ends at the last line end that starts within its length.
        qsizetype lastEnd = -1;
        qsizetype lastLength = 0;
        for (qsizetype at = start; at <= limit;) {
            if (const qsizetype length = lineEndLength(value, at)) {
                lastEnd = at;
                lastLength = length;
                at += length;
            } else {
                ++at;
            }
        }
        if (lastEnd >= 0) {
            end = lastEnd;
            resume = lastEnd + lastLength;
            m_pendingBreak = m_value.sliced(lastEnd, lastLength);
        } else {
            end = softCut(value, start, limit, m_blockLength);
            resume = end;
            m_pendingBreak = QString(); // a cut: the boundary stands for nothing
        }
    }

    block.shown.reserve(end - start);
    qsizetype runStart = start;
    for (qsizetype at = start; at < end;) {
        const qsizetype length = lineEndLength(value, at);
        if (!length) {
            ++at;
            continue;
        }
        block.shown.append(value.sliced(runStart, at - runStart));
        const QStringView lineEnd = value.sliced(at, length);
        if (lineEnd != m_usual)
            block.marks.append({block.shown.size(), lineEnd.toString()});
        block.shown.append(kLineMark);
        at += length;
        runStart = at;
    }
    block.shown.append(value.sliced(runStart, end - runStart));

    m_position = resume;
    // A value that ends in the boundary's line end still has an empty block after it.
    m_done = end == value.size();
    return block;
}

} // namespace marlox::TextAreaBlocks
