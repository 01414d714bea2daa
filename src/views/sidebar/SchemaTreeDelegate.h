#pragma once

#include <QStyledItemDelegate>

namespace marlox {

// Draws a schema tree line as the style does, then the open tab's status mark and the
// row count (or the folder's and group's count) at its end.
class SchemaTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    static int trailingWidth(const QStyleOptionViewItem &option, const QModelIndex &index);
};

} // namespace marlox
