#include "model/TextPreview.h"

#include "model/Utf8Text.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace marlox::TextPreview {

namespace {

// How much of a text is read for each character shown. A character is one UTF-16 unit in
// most texts, two beyond the first plane, a few more with combining marks or joiners.
constexpr qsizetype kUnitsPerCharacter = 8;

bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r'; }

qsizetype lineCount(QStringView text)
{
    qsizetype count = 1;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text.at(at) == u'\n' || (text.at(at) == u'\r' && (at + 1 == text.size() || text.at(at + 1) != u'\n')))
            ++count;
    }
    return count;
}

struct Reading {
    qsizetype end = 0;
    // Whether the characters or lines allowed ended it, not the end of what was read.
    bool bounded = false;
};

// Reads `read` character by character up to what `characters` and `lines` allow. Unless
// `readsAll`, `read` is only the start of the text and its end no known boundary between
// two characters.
Reading readCharacters(QStringView read, bool readsAll, qsizetype characters, qsizetype lines)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, read.data(), read.size());
    Reading reading;
    qsizetype count = 0;
    qsizetype line = 1;
    while (count < characters) {
        const qsizetype next = finder.toNextBoundary();
        // Where the part read ends, the next unit decides whether a character ends.
        if (next < 0 || (next == read.size() && !readsAll))
            return reading;
        if (isLineBreak(read.at(reading.end)) && line++ == lines) {
            reading.bounded = true;
            return reading;
        }
        reading.end = next;
        ++count;
    }
    reading.bounded = true;
    return reading;
}

// The end of the start of `text` that `characters` and `lines` allow. `whole` says whether
// `text` is all of the text or only the first part of it.
qsizetype headEnd(QStringView text, bool whole, qsizetype characters, qsizetype lines)
{
    if (characters <= 0 || lines <= 0)
        return 0;
    // A character takes at least one unit: a short text is whole when its lines are.
    if (whole && text.size() <= characters && (lines == kAnyLines || lineCount(text) <= lines))
        return text.size();
    const qsizetype most = characters > text.size() / kUnitsPerCharacter ? text.size() : characters * kUnitsPerCharacter;
    // Most characters are one unit: a little more than one unit each usually holds them all.
    const qsizetype usually = characters + characters / 8 + 8;
    if (usually < most) {
        const Reading first = readCharacters(text.first(usually), false, characters, lines);
        if (first.bounded)
            return first.end;
    }
    const QStringView read = text.first(most);
    const bool readsAll = whole && most == text.size();
    const Reading reading = readCharacters(read, readsAll, characters, lines);
    if (reading.end == 0 && !reading.bounded && !readsAll && !read.isEmpty()) {
        // One character longer than all that is read: cut it between two code points.
        return read.at(read.size() - 1).isHighSurrogate() ? read.size() - 1 : read.size();
    }
    return reading.end;
}

} // namespace

Head head(QStringView text, qsizetype characters, qsizetype lines)
{
    const qsizetype end = headEnd(text, true, characters, lines);
    return {text.first(end).toString(), end < text.size()};
}

Head head(const QString &text, qsizetype characters, qsizetype lines)
{
    const qsizetype end = headEnd(text, true, characters, lines);
    if (end == text.size())
        return {text, false};
    return {text.first(end), true};
}

Head head(QByteArrayView utf8, qsizetype characters, qsizetype lines)
{
    // A UTF-16 unit takes at most three bytes, so this many bytes hold every unit read.
    const qsizetype readBytes = characters > utf8.size() / (3 * kUnitsPerCharacter)
        ? utf8.size()
        : characters * 3 * kUnitsPerCharacter;
    if (readBytes == utf8.size())
        return head(utf8Text(utf8), characters, lines);
    // Decode whole sequences only: a sequence cut short would read as another character.
    qsizetype bytes = readBytes;
    while (bytes > 0 && (quint8(utf8.at(bytes)) & 0xC0) == 0x80)
        --bytes;
    const QString read = utf8Text(utf8.first(bytes));
    const qsizetype end = headEnd(read, false, characters, lines);
    return {read.first(end), true};
}

QString of(const QString &text, qsizetype characters, qsizetype lines)
{
    Head start = head(text, characters, lines);
    if (start.shortened)
        start.text += u'…';
    return start.text;
}

QString oneLine(const QString &text, qsizetype characters)
{
    static const QRegularExpression breaks(QStringLiteral("[ \\t]*(?:(?:\\r\\n|\\r|\\n)[ \\t]*)+"));
    Head start = head(text, characters, kAnyLines);
    start.text.replace(breaks, QStringLiteral(" "));
    if (start.shortened)
        start.text += u'…';
    return start.text;
}

} // namespace marlox::TextPreview
