/*
 * Prepares cell values for display by cutting them to a bounded head, from UTF-8 bytes or a
 * QString alike. Grid text is put on one line with marks for its breaks, while tooltips keep the
 * breaks. It also tells numeric column types by their names.
 */
#include "views/results/CellText.h"

#include "model/TextPreview.h"

namespace marlox::CellText {

namespace {

constexpr qsizetype kShownCharacters = 512;
constexpr qsizetype kTooltipCharacters = 600;

QString shownFrom(TextPreview::Head head)
{
    QString text = std::move(head.text);
    // One mark per line break, whichever convention the text keeps.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("⏎"));
    // Must follow the pair's replacement: "a\r\nb" is "a⏎b" by now, where replacing single
    // characters first would give two marks.
    text.replace(u'\r', u'⏎');
    text.replace(u'\n', u'⏎');
    if (head.shortened)
        text += u'…';
    return text;
}

} // namespace

QString shown(QByteArrayView utf8)
{
    return shownFrom(TextPreview::head(utf8, kShownCharacters, TextPreview::kAnyLines));
}

QString shown(const QString &text)
{
    return shownFrom(TextPreview::head(text, kShownCharacters, TextPreview::kAnyLines));
}

QString tooltip(QByteArrayView utf8)
{
    return TextPreview::head(utf8, kTooltipCharacters, TextPreview::kAnyLines).text;
}

QString tooltip(const QString &text)
{
    return TextPreview::head(text, kTooltipCharacters, TextPreview::kAnyLines).text;
}

bool isNumericType(const QString &typeName)
{
    static const char *const words[] = {"int", "serial", "numeric", "decimal", "float",
                                        "double", "real", "money", "number"};
    const QString lower = typeName.toLower();
    // An array such as "integer[]" contains "int" too, so it is ruled out before the words are
    // tried.
    if (lower.contains(u'['))
        return false;
    for (const char *word : words) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

} // namespace marlox::CellText
