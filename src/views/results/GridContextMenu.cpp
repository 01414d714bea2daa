// The grid's context menu: row height, copying, staging NULLs, reverts, edits,
// duplicates and deletions, filtering by a value and following a foreign key. Built from
// the state at the moment it opens.
#include "model/Exporters.h"
#include "model/Filter.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/results/DataGridView.h"
#include "views/results/GridCellEditor.h"
#include "views/results/GridRowHeight.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QMenu>

#include <algorithm>

namespace marlox {

namespace {

// Caps only the part of a value shown in the "Filter" and "Go to" labels: a 50-character value
// shows its first 30 characters there, while the triggered action still uses all of it.
constexpr qsizetype kLabelCharacters = 30;

void putOnClipboard(const QString &text)
{
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(text);
}

// Adds the presets as a checkable group, which Qt makes exclusive by default. The check mark is
// set once, from the height in force as the menu is built; a stored height that equals no preset,
// such as 30, leaves all of them unchecked.
void addRowHeightChoice(QMenu *menu)
{
    QMenu *choice = menu->addMenu(QStringLiteral("Row Height"));
    auto *group = new QActionGroup(choice);
    const int current = GridRowHeight::instance().value();
    const std::pair<const char *, int> presets[] = {
        {"Compact", GridRowHeight::kCompact}, {"Regular", GridRowHeight::kRegular}, {"Spacious", GridRowHeight::kSpacious}};
    for (const auto &[title, points] : presets) {
        QAction *action = choice->addAction(QString::fromLatin1(title));
        action->setCheckable(true);
        action->setChecked(current == points);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, choice, [points] { GridRowHeight::instance().setValue(points); });
    }
}

} // namespace

// Builds the menu from one copy snapshot, adding sections as the state allows: cell entries need
// exactly one selected row and a known column, and staging entries need an editable grid. The
// handlers run later, so they capture their row, column and value by copy and reach the tab or
// grid through a QPointer that they test first. Connecting with the menu as context drops the
// handlers when the menu is destroyed. The caller shows the menu and sees to its deletion.
QMenu *DataGridView::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    TabModel *tab = m_tab;
    addRowHeightChoice(menu);
    menu->addSeparator();
    if (!tab)
        return menu;

    // Counted, not gathered: after Ctrl+A on a big result, decoding every selected row
    // would hold the window before the menu shows. Only one row is ever read here.
    const GridCopySnapshot snapshot = copySnapshot();
    const RowSelection &selection = snapshot.selection;
    const qsizetype n = snapshot.selectedCount();
    // The count and the row list come from the same traversal, so a count of 1 guarantees that
    // first() has a row to return.
    const std::optional<ResultRow> single =
        n == 1 ? std::optional<ResultRow>(snapshot.selectedRows().first()) : std::nullopt;
    const bool editable = m_options.editable;
    const QueryResult &result = m_model->result();
    QPointer<TabModel> guard(tab);

    // The cell under the pointer, when exactly one row is selected.
    std::optional<qint64> menuColumn = tab->hoveredColumn() ? tab->hoveredColumn() : tab->selectedColumn();
    // Matched by the column's own index, not by its place in the list. It stays empty with several
    // rows selected or when no result column has that index, and the cell entries are then left
    // out.
    std::optional<ColumnMeta> cellColumn;
    if (n == 1 && menuColumn) {
        for (const ColumnMeta &column : result.columns) {
            if (column.index == *menuColumn) {
                cellColumn = column;
                break;
            }
        }
    }
    if (cellColumn) {
        // `single` is set here, because a cell column is only looked up when n is 1.
        const ResultRow row = *single;
        const ColumnMeta column = *cellColumn;
        const CellDisplay display = tab->displayValue(row, column);
        const Cell value = display.value;

        // NULL is copied as the word NULL and empty text as empty text, so the two stay distinct
        // on the clipboard.
        connect(menu->addAction(QStringLiteral("Copy Value")), &QAction::triggered, menu,
                [value] { putOnClipboard(value.value_or(QStringLiteral("NULL"))); });
        connect(menu->addAction(QStringLiteral("Copy Column Name")), &QAction::triggered, menu,
                [name = column.name] { putOnClipboard(name); });
        if (editable) {
            // std::nullopt stages a real NULL; an empty string would stage empty text instead.
            connect(menu->addAction(QStringLiteral("Set NULL")), &QAction::triggered, menu, [guard, row, column] {
                if (guard)
                    guard->edit(row, column, std::nullopt);
            });
            // A row with a negative id gets no revert entry, even if its cell counts as edited.
            if (display.edited && row.id >= 0) {
                connect(menu->addAction(QStringLiteral("Revert Cell")), &QAction::triggered, menu, [guard, row, column] {
                    if (guard)
                        guard->revert(row, column);
                });
            }
            connect(menu->addAction(QStringLiteral("Edit Cell")), &QAction::triggered, menu, [guard, row, column] {
                if (guard)
                    guard->setEditingCell(CellAddress{row.id, column.index});
            });
            if (const std::optional<ForeignKeyInfo> fk = tab->foreignKeyOf(column.name)) {
                QAction *pick = menu->addAction(QStringLiteral("Pick a Row from ") + fk->refTable.name + QStringLiteral("…"));
                pick->setShortcut(GridCellEditor::pickerKey());
                // Qt can hide shortcuts in context menus depending on the platform; this asks for
                // the key to be shown beside the entry.
                pick->setShortcutVisibleInContextMenu(true);
                QPointer<DataGridView> grid(this);
                connect(pick, &QAction::triggered, menu, [grid, guard, row, column] {
                    if (!grid || !guard)
                        return;
                    // The editing cell has to be set before the editor is asked for. The picker
                    // also relies on it later: the editor drops a picked value unless the tab is
                    // still editing this very cell.
                    guard->setEditingCell(CellAddress{row.id, column.index});
                    if (GridCellEditor *editor = grid->editor())
                        editor->openPicker();
                });
            }
        }
        if (m_options.onFilter) {
            // This tests for NULL, not for emptiness: an empty string still gives an "=" label,
            // and only NULL gives "IS NULL".
            const QString label = value ? QStringLiteral("Filter: ") + column.name + QStringLiteral(" = ")
                                              + value->left(kLabelCharacters)
                                        : QStringLiteral("Filter: ") + column.name + QStringLiteral(" IS NULL");
            // The optional is handed over whole, so the callback can tell NULL from empty text.
            connect(menu->addAction(label), &QAction::triggered, menu,
                    [onFilter = m_options.onFilter, name = column.name, value] { onFilter(name, value); });
        }
        // Offered on read-only grids too, since it only navigates. A NULL refers to no row, so it
        // gets no entry.
        if (const std::optional<ForeignKeyInfo> key = tab->foreignKeyOf(column.name); value && key) {
            const ForeignKeyInfo fk = *key;
            const QString label = QStringLiteral("Go to ") + fk.refTable.name + QStringLiteral(" where ") + fk.refColumn
                                  + QStringLiteral(" = ") + value->left(kLabelCharacters);
            connect(menu->addAction(label), &QAction::triggered, menu, [guard, fk, text = *value] {
                if (!guard || !guard->session())
                    return;
                Filter filter;
                filter.column = fk.refColumn;
                filter.op = FilterOp::eq;
                filter.value = text; // the whole value, not the label's part
                filter.enabled = true;
                guard->session()->openTable(fk.refTable, filter, false);
            });
        }
        menu->addSeparator();
    }

    // Copy as an export format, with the header; INSERT targets the tab's table in the
    // connection's own literal rules.
    const QString rowsLabel = n == 1 ? QStringLiteral("Row") : QString::number(n) + QStringLiteral(" Rows");
    QMenu *copyAs = menu->addMenu(QStringLiteral("Copy ") + rowsLabel + QStringLiteral(" As"));
    QPointer<DataGridView> grid(this);
    for (const Exporters::Format format : Exporters::allFormats()) {
        connect(copyAs->addAction(Exporters::toString(format)), &QAction::triggered, menu, [grid, format] {
            if (grid)
                grid->copyAs(format);
        });
    }

    // Everything below stages changes, so a read-only grid's menu ends with the copy formats.
    if (!editable)
        return menu;
    menu->addSeparator();
    QAction *duplicate = menu->addAction(QStringLiteral("Duplicate Row"));
    // With no row or several selected, the entry stays visible but disabled, and no handler is
    // connected.
    duplicate->setEnabled(n == 1);
    if (single) {
        // Only the columns visible when the menu was built are copied; a hidden column gets no
        // value in the new row.
        connect(duplicate, &QAction::triggered, menu, [guard, row = *single, columns = m_model->visibleColumns()] {
            if (!guard)
                return;
            QSet<QString> keyNames;
            for (const ColumnInfo &info : guard->columnsInfo()) {
                if (info.pkPosition)
                    keyNames.insert(info.name);
            }
            // Staged cell values are looked up by row key. A row with a negative id is given none,
            // so its own values are copied as they stand.
            const std::optional<RowKey> key = row.id >= 0 ? guard->rowKey(row) : std::nullopt;
            InsertRow copy;
            for (const ColumnMeta &column : columns) {
                if (keyNames.contains(column.name))
                    continue; // left to the table's defaults
                // QList::value() gives an empty Cell, that is NULL, when the index lies outside
                // the row.
                Cell value = row.values.value(column.index);
                if (key) {
                    // The outer optional says whether a change is staged, the inner one whether it
                    // is NULL. With "a" loaded and NULL staged, the copy gets NULL, not "a".
                    if (const std::optional<Cell> staged = guard->pending().value(*key, column.name))
                        value = *staged;
                }
                copy.values.insert(column.name, value);
            }
            // Read when the entry is triggered, not when the menu opened, so changes staged in
            // between are kept.
            PendingChanges pending = guard->pending();
            pending.inserts.append(copy);
            guard->setPending(pending);
        });
    }
    // The emptiness test comes first so that the selected rows are decoded only when some deletion
    // is staged. One marked row is enough: with three rows selected and one of them marked, the
    // menu offers Undelete for the whole selection and no Delete. Rows with a negative id or
    // without a key never count as marked.
    const bool anyDeleted = !tab->pending().deletes.isEmpty() && std::ranges::any_of(snapshot.selectedRows(), [&](const ResultRow &row) {
        if (row.id < 0)
            return false;
        const std::optional<RowKey> key = tab->rowKey(row);
        return key && tab->pending().deletes.contains(*key);
    });
    if (anyDeleted) {
        // `selection` is a reference into the local snapshot, but capturing it by value copies the
        // object, so the handler can outlive this method.
        connect(menu->addAction(QStringLiteral("Undelete Row(s)")), &QAction::triggered, menu, [guard, selection] {
            if (guard)
                guard->undeleteRows(selection);
        });
    } else {
        connect(menu->addAction(QStringLiteral("Delete Row(s)")), &QAction::triggered, menu, [guard, selection] {
            if (guard)
                guard->deleteRows(selection);
        });
    }
    return menu;
}

} // namespace marlox
