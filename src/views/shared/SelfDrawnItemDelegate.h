#pragma once

#include <QStyledItemDelegate>

namespace marlox {

// Base of delegates that lay out and draw their own text: the row keeps the style's
// selection, hover and focus look, drawn first and without the model's text.
class SelfDrawnItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void drawItemBackground(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};

} // namespace marlox
