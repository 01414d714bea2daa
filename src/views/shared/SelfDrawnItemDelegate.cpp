/*
 * Has the widget's style, or the application's without a widget, paint an item from a copied
 * option emptied of text.
 */
#include "views/shared/SelfDrawnItemDelegate.h"

#include <QApplication>
#include <QStyle>

namespace marlox {

void SelfDrawnItemDelegate::drawItemBackground(QPainter *painter, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Must follow initStyleOption, which fills the text in from the index again.
    background.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
}

} // namespace marlox
