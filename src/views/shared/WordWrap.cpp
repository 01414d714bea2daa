/*
 * Breaks a text into lines with QTextLayout and reports them as ranges of the text, drawing
 * nothing.
 */
#include "views/shared/WordWrap.h"

#include <QTextLayout>

namespace marlox {

QList<WrappedLine> wordWrapped(const QFont &font, const QString &text, int width, qsizetype atMost)
{
    QTextLayout layout(text, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(wrapping);
    QList<WrappedLine> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width comes first: it decides how much text the line takes, and so its length and
        // where the next begins.
        line.setLineWidth(width);
        lines.append({line.textStart(), line.textLength()});
        // The list holds at least one line here, so an `atMost` of 0 never matches and the whole
        // text is laid out; with 2 the loop ends after the second line.
        if (lines.size() == atMost)
            break;
    }
    layout.endLayout();
    return lines;
}

} // namespace marlox
