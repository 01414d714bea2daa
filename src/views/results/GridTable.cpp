#include "views/results/GridTable.h"

#include "session/TabModel.h"
#include "views/results/DataGridView.h"
#include "views/results/GridCellEditor.h"
#include "views/results/GridHeader.h"
#include "views/shared/PopoverPlacement.h"
#include "views/shared/TabFocus.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace marlox {

GridTable::GridTable(DataGridView *grid) : QTableView(grid), m_grid(grid)
{
    setMouseTracking(true);
    setHorizontalHeader(new GridHeader(this));
}

std::optional<qint64> GridTable::columnIndexAt(const QPoint &position) const
{
    const int section = columnAt(position.x());
    const auto &columns = m_grid->visibleColumns();
    if (section < 0 || section >= columns.size())
        return std::nullopt;
    return columns.at(section).index;
}

void GridTable::mousePressEvent(QMouseEvent *event)
{
    // The item view's own handling already gives the menu its rows: a right-click
    // outside the selection selects that row alone, one inside keeps the selection.
    m_grid->recordClickedColumn(columnIndexAt(event->position().toPoint()));
    QTableView::mousePressEvent(event);
}

void GridTable::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<qint64> column = columnIndexAt(event->position().toPoint());
    TabModel *tab = m_grid->tab();
    if (tab && column && tab->hoveredColumn() != column)
        tab->setHoveredColumn(column);
    QTableView::mouseMoveEvent(event);
}

void GridTable::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_grid->editSelected();
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

namespace {

// A key that types a character, Shift or not: no command key held.
bool typesText(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return !(event.modifiers() & commands) && !event.text().isEmpty() && event.text().front().isPrint();
}

} // namespace

void GridTable::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        m_grid->copy();
        event->accept();
        return;
    }
    if (QKeySequence(event->keyCombination()) == GridCellEditor::pickerKey() && m_grid->pickCurrentCell()) {
        event->accept();
        return;
    }
    // An editable grid takes a typed character as the start of the cell's new value; a
    // read-only one looks rows up by it.
    if (m_grid->options().editable && typesText(*event)) {
        m_grid->typeIntoCurrentCell(event->text());
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        m_grid->editCurrentCell();
        event->accept();
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (m_grid->options().editable && m_grid->tab())
            m_grid->tab()->deleteRows(m_grid->tab()->selection());
        event->accept();
        return;
    default:
        QTableView::keyPressEvent(event);
    }
}

QModelIndex GridTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (action != MoveNext && action != MovePrevious)
        return QTableView::moveCursor(action, modifiers);
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return QTableView::moveCursor(action, modifiers);
    // The next shown column in visual order, within the row; none past either end.
    const QHeaderView *columns = horizontalHeader();
    const int step = action == MoveNext ? 1 : -1;
    for (int visual = columns->visualIndex(current.column()) + step; visual >= 0 && visual < columns->count();
         visual += step) {
        const int column = columns->logicalIndex(visual);
        if (!isColumnHidden(column))
            return model()->index(current.row(), column, rootIndex());
    }
    return {};
}

// The header paints each name in the part of its column that shows, which moves with
// every sideways scroll: moving the old picture along would leave names and edges
// where they were.
void GridTable::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0)
        horizontalHeader()->viewport()->update();
}

// Past either end of the row the keyboard goes on to the tab's next or previous control,
// not to whatever comes next in the window (the rail's search, which would take the letters
// typed next for a filter).
bool GridTable::focusNextPrevChild(bool next)
{
    const bool withinRow = tabKeyNavigation() && currentIndex().isValid()
        && moveCursor(next ? MoveNext : MovePrevious, Qt::NoModifier).isValid();
    if (!withinRow && focusNextInTab(this, next))
        return true;
    return QTableView::focusNextPrevChild(next);
}

void GridTable::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = m_grid->createContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(menuOrigin(menu->sizeHint(), event->globalPos(), roomOf(*window())));
    event->accept();
}

} // namespace marlox
