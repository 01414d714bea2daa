#pragma once

#include <QTableView>

namespace marlox {

class DataGridView;

// The table view of a grid: it turns clicks, keys and the copy command into the grid's
// operations. Return and Enter edit, Delete and Backspace stage row deletions (in an
// editable grid); those keys never reach the view's own handling. In an editable grid a
// typed character starts editing the current cell with it, and Alt+Down opens the
// foreign-key picker of a cell that has one. Tab and Shift+Tab move along the current
// row only: at its last (first) cell they hand the focus on instead of wrapping into
// another row, whose cells the next typed character would edit.
class GridTable : public QTableView {
    Q_OBJECT
public:
    explicit GridTable(DataGridView *grid);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    std::optional<qint64> columnIndexAt(const QPoint &position) const;

    DataGridView *m_grid;
};

} // namespace marlox
