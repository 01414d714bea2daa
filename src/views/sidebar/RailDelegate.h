#pragma once

#include <QStyledItemDelegate>

namespace marlox {

// Paints the rail's folder headers and connection rows: the tunnel or database symbol,
// the name (semibold when selected) and the session's status mark.
class RailDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace marlox
