/*
 * Paints line numbers beside the editor's text blocks. Each paint walks the blocks from the first
 * visible one down to the ruler's bottom, taking all positions from the editor, and records each
 * label it draws. drawnNumbers reads that record, so it reflects the last paint and not the
 * current document.
 */
#include "views/query/LineNumberRuler.h"

#include "views/query/SQLEditor.h"
#include "views/shared/Fonts.h"
#include "views/shared/SystemColors.h"

#include <QPainter>
#include <QTextBlock>

namespace marlox {

LineNumberRuler::LineNumberRuler(SQLEditor *editor) : QWidget(editor), m_editor(editor)
{
    setObjectName(QStringLiteral("lineNumbers"));
}

QFont LineNumberRuler::labelFont(qreal editorPoints)
{
    // Two points smaller than the editor's font but at least 9: 13 gives 11, while 10 gives 9.
    QFont font = Fonts::fixed(std::max(editorPoints - 2, 9.0));
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

void LineNumberRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QFont font = labelFont(m_editor->fontSize());
    painter.setFont(font);
    painter.setPen(SystemColors::tertiaryText(palette(), palette().color(QPalette::Window)));
    const QFontMetrics metrics(font);

    m_drawn.clear();
    QTextBlock block = m_editor->firstVisibleBlock();
    const int viewportTop = m_editor->viewport()->geometry().top();
    // Block positions are relative to the viewport, so its offset within the editor is added.
    qreal top = m_editor->blockTop(block) + viewportTop;
    const int bottom = height();
    while (block.isValid() && top <= bottom) {
        const qreal blockBottom = top + m_editor->blockHeight(block);
        if (block.isVisible()) {
            const QRectF lineRect = m_editor->firstLineRect(block);
            const int number = block.blockNumber() + 1;
            const QString label = QString::number(number);
            int y = int(top + lineRect.top() + (lineRect.height() - metrics.height()) / 2);
            // The line's start is above the view: its number goes on the first line shown,
            // unless too little of the line is left to hold it.
            if (y < viewportTop && blockBottom - viewportTop >= metrics.height())
                y = viewportTop;
            // Right-aligned with 6 pixels to spare: a label 14 wide starts at 42 - 14 - 6 = 22.
            const QRect area(kThickness - metrics.horizontalAdvance(label) - 6, y, metrics.horizontalAdvance(label),
                             metrics.height());
            // drawText at a point takes the baseline, so the ascent is added to the top.
            painter.drawText(area.left(), y + metrics.ascent(), label);
            m_drawn.append({number, area});
        }
        top = blockBottom;
        block = block.next();
    }
}

QList<int> LineNumberRuler::drawnNumbers() const
{
    QList<int> numbers;
    for (const DrawnLabel &label : m_drawn)
        numbers.append(label.number);
    return numbers;
}

} // namespace marlox
