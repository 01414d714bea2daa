#pragma once

#include <QStyledItemDelegate>

namespace marlox {

// Draws one plan node: its title and detail lines on the left, indented by its depth,
// and its rows, self time with a bar, and cost on the right.
class PlanRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kIndentPerLevel = 18;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace marlox
