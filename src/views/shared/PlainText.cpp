/*
 * Shows text literally where Qt would otherwise guess at markup, in tool tips and message boxes,
 * and strips the indents from a message's lines.
 */
#include "views/shared/PlainText.h"

#include "model/TextPreview.h"

#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTextDocument>

namespace marlox {

QString plainToolTip(const QString &text)
{
    const QString shown = TextPreview::of(text);
    if (!Qt::mightBeRichText(shown))
        return shown;
    // A text Qt takes as plain is returned unescaped above, since its entities would show;
    // pre-wrap keeps the line breaks and runs of spaces.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + shown.toHtmlEscaped() + QStringLiteral("</p>");
}

void setPlainTexts(QMessageBox &box, const QString &text, const QString &informativeText)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(informativeText);
    // The box makes the informative label on first use, in automatic format.
    for (QLabel *label : box.findChildren<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

QString withoutLineIndents(const QString &message)
{
    QStringList lines = message.split(u'\n');
    for (QString &line : lines) {
        qsizetype start = 0;
        while (start < line.size() && line.at(start).isSpace())
            ++start;
        // A line of whitespace alone becomes empty but keeps its place.
        line.remove(0, start);
    }
    return lines.join(u'\n');
}

} // namespace marlox
