#include "views/results/GridCellDelegate.h"

#include "views/results/DataGridModel.h"
#include "views/shared/SystemColors.h"

#include <QPainter>

namespace marlox {

void GridCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.data(DataGridModel::DeletedRole).toBool())
        return;
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const int textWidth = item.fontMetrics.horizontalAdvance(item.text);
    const QRect area = option.rect.adjusted(2, 0, -2, 0);
    const int width = qMin(textWidth, area.width());
    const int left = (item.displayAlignment & Qt::AlignRight) ? area.right() - width : area.left();
    painter->save();
    painter->setPen(QPen(SystemColors::red(), 1));
    const int y = option.rect.center().y();
    painter->drawLine(left, y, left + width, y);
    painter->restore();
}

} // namespace marlox
