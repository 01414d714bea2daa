#pragma once

#include "views/shared/SelfDrawnItemDelegate.h"

class QListView;

namespace marlox {

// A row of the query pad's statement list: the statement's number in a column of its
// own, right-aligned, and beside it the preview wrapped over at most three lines, the
// last shortened with "…". Wrapped lines stay beside the number, never under it.
class PadStatementDelegate : public SelfDrawnItemDelegate {
    Q_OBJECT

public:
    // The statement's number, an integer, on each item.
    static constexpr int NumberRole = Qt::UserRole + 1;

    explicit PadStatementDelegate(QListView *list);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    struct Layout {
        QRect number;
        QRect preview;
    };
    Layout layoutIn(const QRect &row) const;
    // The preview's lines at `width`, at most three, the last shortened when more follow.
    QStringList previewLines(const QString &preview, int width) const;

    QListView *m_list;
};

} // namespace marlox
