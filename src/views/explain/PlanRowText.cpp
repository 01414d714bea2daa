/*
 * Turns a row's title and detail into a QTextDocument, and provides the read-only text widget that
 * shows the same contents. fill() is the one place that sets the fonts, margins and colours of the
 * lines; height() and showRow() both call it, so a change there reaches measured and displayed
 * text alike.
 */
#include "views/explain/PlanRowText.h"

#include "views/shared/Fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace marlox {

namespace {

constexpr int kTitleGap = 2;

QFont titleFont(bool standsOut)
{
    QFont font = Fonts::callout();
    font.setWeight(standsOut ? QFont::DemiBold : QFont::Normal);
    return font;
}

} // namespace

void PlanRowText::fill(QTextDocument &document) const
{
    document.clear();
    document.setDocumentMargin(0);
    document.setDefaultFont(Fonts::caption());
    QTextOption wrapping = document.defaultTextOption();
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(wrapping);

    QTextCursor cursor(&document);
    QTextBlockFormat titleBlock;
    titleBlock.setBottomMargin(detail.isEmpty() ? 0 : kTitleGap);
    QTextCharFormat titleFormat;
    titleFormat.setFont(titleFont(titleStandsOut));
    titleFormat.setForeground(primary);
    cursor.setBlockFormat(titleBlock);
    cursor.setBlockCharFormat(titleFormat);
    cursor.insertText(title, titleFormat);
    // Splitting an empty string still gives one empty part, which would add a blank line under the
    // title.
    if (detail.isEmpty())
        return;
    QTextCharFormat detailFormat;
    detailFormat.setFont(Fonts::caption());
    detailFormat.setForeground(secondary);
    for (const QString &line : detail.split(u'\n')) {
        // The plain block format keeps the title's bottom margin from carrying over to the detail
        // lines.
        cursor.insertBlock(QTextBlockFormat(), detailFormat);
        cursor.insertText(line, detailFormat);
    }
}

int PlanRowText::height(int width) const
{
    QTextDocument document;
    fill(document);
    document.setTextWidth(width);
    // Rounded up, since a fraction cut off could clip the last line: 30.2 becomes 31.
    return int(std::ceil(document.size().height()));
}

PlanRowTextEdit::PlanRowTextEdit(QWidget *parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("planRowText"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // With no frame and no scroll bars the viewport is as wide as the widget, so the lines break
    // where the painted ones do.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Clicked into, it takes the keys for its selection; the list keeps them otherwise.
    setFocusPolicy(Qt::ClickFocus);
}

void PlanRowTextEdit::showRow(const PlanRowText &text, const QColor &ground)
{
    text.fill(*document());
    // Selected text turns the row's colours around, whether the row is highlighted or not.
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, text.primary);
    colours.setColor(QPalette::HighlightedText, ground);
    setPalette(colours);
}

} // namespace marlox
