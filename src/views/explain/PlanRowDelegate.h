#pragma once

#include "views/shared/SelfDrawnItemDelegate.h"

namespace marlox {

// Draws one plan node: its title and detail lines on the left, indented by its depth,
// and its rows, self time with a bar, and cost on the right.
class PlanRowDelegate : public SelfDrawnItemDelegate {
    Q_OBJECT
public:
    static constexpr int kIndentPerLevel = 18;

    using SelfDrawnItemDelegate::SelfDrawnItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace marlox
