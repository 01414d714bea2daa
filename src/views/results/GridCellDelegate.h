#pragma once

#include <QStyledItemDelegate>

namespace marlox {

// Draws a grid cell as the item view does, struck through in red for a row staged for
// deletion (the font's own strike-out would take the text's grey), and framed when it
// is the cell the keyboard acts on, also inside a selected row.
class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kMarkWidth = 2;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The cell editor takes the whole cell and grows from there with its text.
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // The current cell of a focused grid.
    static bool holdsKeyboard(const QStyleOptionViewItem &option, const QModelIndex &index);
    static QColor markColor(const QStyleOptionViewItem &option);
    // The red line through a row staged for deletion, for a cell's initialised option.
    static QColor strikeColor(const QStyleOptionViewItem &item);
};

} // namespace marlox
