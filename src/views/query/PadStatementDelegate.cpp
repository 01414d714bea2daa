/*
 * Measures and paints list rows made of a number and a wrapped preview. sizeHint and paint share
 * layoutIn for the columns and previewLines for the wrapping, so a row's height and its painted
 * text follow the same rules. A change to the fonts, padding or wrapping has to stay in those
 * shared helpers, or text will no longer fit its row.
 */
#include "views/query/PadStatementDelegate.h"

#include "views/shared/Fonts.h"
#include "views/shared/SystemColors.h"

#include <QListView>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

namespace marlox {

namespace {

constexpr int kMaxLines = 3;
constexpr int kPadding = 6;

QFont numberFont() { return Fonts::caption(); }
QFont previewFont() { return Fonts::fixed(12); }

} // namespace

PadStatementDelegate::PadStatementDelegate(QListView *list) : SelfDrawnItemDelegate(list), m_list(list) {}

PadStatementDelegate::Layout PadStatementDelegate::layoutIn(const QRect &row) const
{
    const QRect inner = row.adjusted(kPadding, kPadding / 2, -kPadding, -kPadding / 2);
    // A box 18 wide for the number and 8 between it and the text, at the design's scale.
    const int numberWidth = std::max(Fonts::pixels(18), QFontMetrics(numberFont()).horizontalAdvance(QStringLiteral("999")));
    const int gap = Fonts::pixels(8);
    // In a row 220 wide the inner width is 208; with a number box of 24 and a gap of 8 the preview
    // gets 176. It never drops below 1, so wrapping has a positive width even in a very narrow
    // list.
    return {QRect(inner.left(), inner.top(), numberWidth, inner.height()),
            QRect(inner.left() + numberWidth + gap, inner.top(), std::max(1, inner.width() - numberWidth - gap),
                  inner.height())};
}

QStringList PadStatementDelegate::previewLines(const QString &preview, int width) const
{
    QStringList lines;
    QTextLayout layout(preview, previewFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With two lines collected, the third takes all the remaining text instead of its own
        // wrapped part. elidedText then shortens it only if it is wider than the column.
        if (lines.size() == kMaxLines - 1) {
            const QString rest = preview.mid(line.textStart());
            lines.append(QFontMetrics(previewFont()).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(preview.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

// Only the width of the layout matters here, hence the row of height 0. The wrapping uses the
// viewport's width while paint uses the item's rectangle, so the two need to agree.
QSize PadStatementDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int rowWidth = m_list->viewport()->width();
    const Layout parts = layoutIn(QRect(0, 0, rowWidth, 0));
    // An empty preview still gets the height of one line.
    const int lines = std::max<qsizetype>(1, previewLines(index.data().toString(), parts.preview.width()).size());
    // kPadding is the 3 above and 3 below that layoutIn takes off. Three lines with a spacing of
    // 15 give 51.
    const int height = int(lines * QFontMetrics(previewFont()).lineSpacing()) + kPadding;
    return {option.rect.width() > 0 ? option.rect.width() : rowWidth, height};
}

void PadStatementDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    drawItemBackground(painter, option, index);
    const QWidget *widget = option.widget;

    const Layout parts = layoutIn(option.rect);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // The painter is shared with the other items, so the font and pen set here are undone at the
    // end.
    painter->save();
    painter->setFont(numberFont());
    // Tertiary: fainter than the secondary grey of captions.
    painter->setPen(selected ? text : SystemColors::withAlpha(SystemColors::secondaryText(widget), 0.6));
    const QFontMetrics previewMetrics(previewFont());
    // On the first line's baseline, beside the statement's first line.
    const QRect numberLine(parts.number.left(), parts.number.top(), parts.number.width(), previewMetrics.height());
    painter->drawText(numberLine, Qt::AlignRight | Qt::AlignVCenter, index.data(NumberRole).toString());
    painter->setFont(previewFont());
    painter->setPen(text);
    int y = parts.preview.top();
    for (const QString &line : previewLines(index.data().toString(), parts.preview.width())) {
        painter->drawText(QRect(parts.preview.left(), y, parts.preview.width(), previewMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, line);
        y += previewMetrics.lineSpacing();
    }
    painter->restore();
}

} // namespace marlox
