#include "views/results/GridCellDelegate.h"

#include "views/results/DataGridModel.h"
#include "views/results/GridCellEditor.h"
#include "views/shared/SystemColors.h"

#include <QAbstractItemView>
#include <QPainter>

namespace marlox {

bool GridCellDelegate::holdsKeyboard(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    return view && view->hasFocus() && view->currentIndex() == index;
}

QColor GridCellDelegate::markColor(const QStyleOptionViewItem &option)
{
    // Inside a selected row the highlight is the background, so the mark takes the
    // selected text's colour; elsewhere the highlight itself.
    return option.palette.color(QPalette::Active, (option.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                        : QPalette::Highlight);
}

QColor GridCellDelegate::strikeColor(const QStyleOptionViewItem &item)
{
    // The red stands out from what the cell shows under it: its own tint over the row's
    // colour, or the selection.
    const QPalette &palette = item.palette;
    QColor ground = palette.color(QPalette::Active, (item.features & QStyleOptionViewItem::Alternate) ? QPalette::AlternateBase
                                                                                                     : QPalette::Base);
    if (item.state & QStyle::State_Selected)
        ground = palette.color(QPalette::Active, QPalette::Highlight);
    else if (item.backgroundBrush.style() != Qt::NoBrush)
        ground = SystemColors::over(item.backgroundBrush.color(), ground);
    return SystemColors::seenOn(SystemColors::red(), ground);
}

void GridCellDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    if (auto *cellEditor = qobject_cast<GridCellEditor *>(editor)) {
        cellEditor->placeOver(option.rect);
        return;
    }
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

void GridCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The style's own focus frame is dotted, faint, and left out on a selected row; the
    // grid draws one that shows in every row.
    QStyleOptionViewItem plain = option;
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    if (index.data(DataGridModel::DeletedRole).toBool()) {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const int textWidth = item.fontMetrics.horizontalAdvance(item.text);
        const QRect area = option.rect.adjusted(2, 0, -2, 0);
        const int width = qMin(textWidth, area.width());
        const int left = (item.displayAlignment & Qt::AlignRight) ? area.right() - width : area.left();
        painter->save();
        painter->setPen(QPen(strikeColor(item), 1));
        const int y = option.rect.center().y();
        painter->drawLine(left, y, left + width, y);
        painter->restore();
    }
    if (holdsKeyboard(option, index)) {
        const QColor mark = markColor(option);
        const QRect cell = option.rect;
        painter->fillRect(QRect(cell.left(), cell.top(), cell.width(), kMarkWidth), mark);
        painter->fillRect(QRect(cell.left(), cell.bottom() - kMarkWidth + 1, cell.width(), kMarkWidth), mark);
        painter->fillRect(QRect(cell.left(), cell.top(), kMarkWidth, cell.height()), mark);
        painter->fillRect(QRect(cell.right() - kMarkWidth + 1, cell.top(), kMarkWidth, cell.height()), mark);
    }
}

} // namespace marlox
