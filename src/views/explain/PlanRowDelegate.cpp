/*
 * Lays out and paints a plan row in two columns and supplies the text widget that can lie over the
 * left one. Sizing and painting both go through rightColumn() and textRect(), and the overlay
 * takes its place from textRect() too, so the wrap width agrees in all three. rowText() gathers
 * the lines and colours from the model's roles, and PlanRowText turns them into a document to
 * measure, paint or show. Measured heights are kept by row number, which relies on a row keeping
 * its text for the delegate's life.
 */
#include "views/explain/PlanRowDelegate.h"

#include "views/explain/PlanRowText.h"
#include "views/explain/PlanTreeModel.h"
#include "views/shared/Fonts.h"
#include "views/shared/SystemColors.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextDocument>

namespace marlox {

namespace {

constexpr int kVerticalPadding = 2;
constexpr int kSideMargin = 8;
constexpr int kColumnGap = 12;
constexpr int kLineGap = 2;
constexpr int kBarHeight = 6;
constexpr int kBarGap = 4;

// Floor for the left column: in a narrow pane or at a great depth the remaining width can shrink
// to nothing or go negative, and the lines still need something to wrap in.
constexpr int kMinTextWidth = 60;

// The item view a delegate draws for, when it draws for one.
const QAbstractItemView *viewOf(const QWidget *widget)
{
    // qobject_cast gives null for a null widget as well as for one that is no item view, so
    // callers test only the result.
    return qobject_cast<const QAbstractItemView *>(widget);
}

// The texts of the right-hand column, top to bottom, with the font each is set in.
struct RightColumn {
    PlanRowFigures figures;
    int width = 0;
    int height = 0;
};

// Measures only the lines that have text, with a gap between lines but none before the first:
// heights of 14, 14 and 12 make 14 + 2 + 14 + 2 + 12 = 44. paint() steps down by the same heights
// and gaps, so a change to either has to be made in both.
RightColumn rightColumn(const QModelIndex &index)
{
    RightColumn column;
    column.figures = index.data(PlanTreeModel::FiguresRole).value<PlanRowFigures>();
    const QFontMetrics caption(Fonts::caption());
    const QFontMetrics caption2(Fonts::caption2());
    int lines = 0;
    const auto add = [&](int width, int height) {
        column.width = std::max(column.width, width);
        column.height += (lines++ ? kLineGap : 0) + height;
    };
    if (!column.figures.rowsText.isEmpty())
        add(caption.horizontalAdvance(column.figures.rowsText), caption.height());
    // The bar shares the line with its text, so its width and gap count too; the fractional bar
    // width is rounded up so that the column does not come out short.
    if (!column.figures.timeText.isEmpty())
        add(caption.horizontalAdvance(column.figures.timeText) + kBarGap + int(std::ceil(column.figures.barWidth)),
            std::max(caption.height(), kBarHeight));
    if (!column.figures.costText.isEmpty())
        add(caption2.horizontalAdvance(column.figures.costText), caption2.height());
    return column;
}

} // namespace

// The indent and the right-hand column are taken off the row's inner width. In a row 400 wide
// starting at 0, depth 2 and a right column of 120 give left = 8 + 2 * 18 = 44 and width = 392 -
// 120 - 12 - 44 = 216. The + 1 is there because QRect::right() is the last pixel inside, not the
// edge after it.
QRect PlanRowDelegate::textRect(const QRect &rowRect, const QModelIndex &index) const
{
    const QRect area = rowRect.adjusted(kSideMargin, kVerticalPadding, -kSideMargin, -kVerticalPadding);
    const int left = area.left() + index.data(PlanTreeModel::DepthRole).toInt() * kIndentPerLevel;
    const int width = std::max(kMinTextWidth, area.right() + 1 - rightColumn(index).width - kColumnGap - left);
    return QRect(left, area.top(), width, area.height());
}

PlanRowText PlanRowDelegate::rowText(const QModelIndex &index, const QWidget *widget, bool selected) const
{
    const QPalette palette = widget ? widget->palette() : QPalette();
    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    return PlanRowText{index.data().toString(), index.data(PlanTreeModel::DetailRole).toString(), primary,
                       selected ? primary : SystemColors::secondaryText(widget),
                       index.data(PlanTreeModel::TitleStandsOutRole).toBool()};
}

// Lays the text out only when the row has no height yet or was last measured at another width; a
// new width replaces the old entry. The unselected colours will do, since selection changes no
// font and so no height.
int PlanRowDelegate::textHeight(const QModelIndex &index, const QWidget *widget, int width) const
{
    const auto known = m_textHeights.constFind(index.row());
    if (known != m_textHeights.constEnd() && known->first == width)
        return known->second;
    const int height = rowText(index, widget, false).height(width);
    m_textHeights.insert(index.row(), {width, height});
    return height;
}

QSize PlanRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // As wide as the pane, never wider: the lines wrap instead of running off its side.
    const QAbstractItemView *view = viewOf(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    const QRect text = textRect(QRect(0, 0, width, 0), index);
    const int height = std::max(textHeight(index, option.widget, text.width()), rightColumn(index).height);
    return QSize(width, height + 2 * kVerticalPadding);
}

void PlanRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    drawItemBackground(painter, option, index);
    const QWidget *widget = option.widget;

    // The matching restore() undoes font, pen, antialiasing, translation and clip, so none of them
    // carries over to the next row.
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QColor primary = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? primary : SystemColors::secondaryText(widget);
    const QRect area = option.rect.adjusted(kSideMargin, kVerticalPadding, -kSideMargin, -kVerticalPadding);

    const RightColumn right = rightColumn(index);
    const PlanRowFigures &figures = right.figures;
    const QFont caption = Fonts::caption();
    const QFont caption2 = Fonts::caption2();
    int y = area.top();
    const int rightEdge = area.right();
    if (!figures.rowsText.isEmpty()) {
        painter->setFont(caption);
        QColor colour = primary;
        if (figures.rowsStyle == PlanRowFigures::RowsStyle::flagged)
            colour = SystemColors::readableOn(SystemColors::orange(), option.palette.color(QPalette::Base));
        else if (figures.rowsStyle == PlanRowFigures::RowsStyle::estimateOnly)
            colour = secondary;
        painter->setPen(colour);
        const QFontMetrics metrics(caption);
        painter->drawText(QRect(area.left(), y, area.width(), metrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                          figures.rowsText);
        y += metrics.height() + kLineGap;
    }
    if (!figures.timeText.isEmpty()) {
        const QFontMetrics metrics(caption);
        const int lineHeight = std::max(metrics.height(), kBarHeight);
        const QRectF bar(rightEdge - figures.barWidth, y + (lineHeight - kBarHeight) / 2.0, figures.barWidth,
                         kBarHeight);
        QPainterPath rounded;
        rounded.addRoundedRect(bar, 2, 2);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(rounded, figures.barIsHot ? SystemColors::red() : option.palette.color(QPalette::Highlight));
        painter->setFont(caption);
        painter->setPen(primary);
        // The text ends a gap before the bar: with the right edge at 391 and a bar of 50, the bar
        // starts at 341 and the text stops at 337.
        const int textRight = int(bar.left()) - kBarGap;
        painter->drawText(QRect(area.left(), y, textRight - area.left(), lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                          figures.timeText);
        y += lineHeight + kLineGap;
    }
    if (!figures.costText.isEmpty()) {
        painter->setFont(caption2);
        painter->setPen(selected ? primary : SystemColors::tertiaryText(option.palette, option.palette.color(QPalette::Base)));
        painter->drawText(QRect(area.left(), y, area.width(), QFontMetrics(caption2).height()),
                          Qt::AlignRight | Qt::AlignVCenter, figures.costText);
    }

    // Left column: title and detail, whole and wrapped, unless the current row's
    // selectable text lies over it.
    const QAbstractItemView *view = viewOf(widget);
    if (!view || !view->isPersistentEditorOpen(index)) {
        const QRect text = textRect(option.rect, index);
        QTextDocument document;
        rowText(index, widget, selected).fill(document);
        document.setTextWidth(text.width());
        // The document draws from its own origin, so the painter moves to the column first; the
        // clip set after that is in the moved coordinates.
        painter->translate(text.topLeft());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, 0, text.width(), text.height());
        painter->setClipRect(context.clip);
        document.documentLayout()->draw(painter, context);
    }
    painter->restore();
}

QWidget *PlanRowDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return new PlanRowTextEdit(parent);
}

void PlanRowDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *text = qobject_cast<PlanRowTextEdit *>(editor);
    // The view parents its editors to the viewport, so the view itself is two levels up.
    const QAbstractItemView *view = viewOf(editor->parentWidget() ? editor->parentWidget()->parentWidget() : nullptr);
    if (!text || !view)
        return;
    const bool selected = view->selectionModel() && view->selectionModel()->isSelected(index);
    text->showRow(rowText(index, view, selected),
                  view->palette().color(selected ? QPalette::Highlight : QPalette::Base));
}

void PlanRowDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
    // The plan is read only: the text is there to be selected and copied.
}

// Uses the rectangle paint() would have drawn the text in, so the selectable text lands where the
// painted text was.
void PlanRowDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    editor->setGeometry(textRect(option.rect, index));
}

} // namespace marlox
