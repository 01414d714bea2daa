#include "views/results/CellText.h"

#include "model/Utf8Text.h"

#include <QTextBoundaryFinder>

namespace marlox::CellText {

namespace {

constexpr qsizetype kShownCharacters = 512;
constexpr qsizetype kTooltipCharacters = 600;

// The first `limit` graphemes of `text`, and whether anything was cut.
std::pair<QString, bool> prefix(const QString &text, qsizetype limit)
{
    if (text.size() <= limit) // a grapheme takes at least one UTF-16 unit
        return {text, false};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype end = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return {text, false};
        end = next;
        ++count;
    }
    if (end >= text.size())
        return {text, false};
    return {text.left(end), true};
}

// Decodes no more of a long value than its first `limit` graphemes can occupy in the
// common case, and all of it only when they do not fit there.
std::pair<QString, bool> prefix(QByteArrayView utf8, qsizetype limit)
{
    const qsizetype window = (limit + 1) * 8;
    if (utf8.size() > window) {
        auto [head, cut] = prefix(utf8Text(utf8.first(window)), limit);
        if (cut)
            return {head, true};
    }
    return prefix(utf8Text(utf8), limit);
}

QString shownFrom(std::pair<QString, bool> part)
{
    QString text = std::move(part.first);
    // One mark per line break, whichever convention the text keeps.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("⏎"));
    text.replace(u'\r', u'⏎');
    text.replace(u'\n', u'⏎');
    if (part.second)
        text += u'…';
    return text;
}

} // namespace

QString shown(QByteArrayView utf8)
{
    return shownFrom(prefix(utf8, kShownCharacters));
}

QString shown(const QString &text)
{
    return shownFrom(prefix(text, kShownCharacters));
}

QString tooltip(QByteArrayView utf8)
{
    return prefix(utf8, kTooltipCharacters).first;
}

QString tooltip(const QString &text)
{
    return prefix(text, kTooltipCharacters).first;
}

bool isNumericType(const QString &typeName)
{
    static const char *const words[] = {"int", "serial", "numeric", "decimal", "float",
                                        "double", "real", "money", "number"};
    const QString lower = typeName.toLower();
    if (lower.contains(u'['))
        return false;
    for (const char *word : words) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

} // namespace marlox::CellText
