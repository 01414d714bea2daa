#pragma once

#include <QStyledItemDelegate>

namespace marlox {

// Draws a grid cell as the item view does, struck through in red for a row staged for
// deletion (the font's own strike-out would take the text's grey).
class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace marlox
