#pragma once

#include "views/shared/SelfDrawnItemDelegate.h"

#include <QHash>

namespace marlox {

struct PlanRowText;

// Draws one plan node: its title and detail lines on the left, indented by its depth and
// wrapped whole to the pane's width, and its rows, self time with a bar, and cost on the
// right. The current row's left column is a selectable text laid over it (an editor the
// view keeps open), which the delegate then leaves to it.
class PlanRowDelegate : public SelfDrawnItemDelegate {
    Q_OBJECT
public:
    static constexpr int kIndentPerLevel = 18;

    using SelfDrawnItemDelegate::SelfDrawnItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    // The left column of a row drawn in `rowRect`.
    QRect textRect(const QRect &rowRect, const QModelIndex &index) const;
    PlanRowText rowText(const QModelIndex &index, const QWidget *widget, bool selected) const;
    int textHeight(const QModelIndex &index, const QWidget *widget, int width) const;

    // The wrapped height of each row's lines, by row, for the width it was measured at:
    // the plan never changes, and a list lays every row out again on each resize.
    mutable QHash<int, std::pair<int, int>> m_textHeights;
};

} // namespace marlox
