/*
 * Maps one set of edit commands onto whichever kind of widget has the focus. The focus widget is
 * resolved to a line edit, a plain or rich text box, or a result grid, and each kind has a pair of
 * functions: one tells whether a command is possible, the other carries it out. The second of each
 * pair relies on the first having agreed, so callers go through the two public functions at the
 * end.
 */
#include "views/window/FocusedEdit.h"

#include "session/TabModel.h"
#include "views/query/SQLEditor.h"
#include "views/results/DataGridView.h"
#include "views/results/GridTable.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace marlox {

namespace {

// The line edit of a field, also inside a spin box or an editable combo box.
QLineEdit *lineEditOf(QWidget *focus)
{
    if (auto *line = qobject_cast<QLineEdit *>(focus))
        return line;
    // Null for a combo box that is not editable, so no command applies to it.
    if (auto *combo = qobject_cast<QComboBox *>(focus))
        return combo->lineEdit();
    // A spin box keeps its line edit behind a protected accessor, so it is looked up among the
    // children.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(focus))
        return spin->findChild<QLineEdit *>();
    return nullptr;
}

// The keyboard focus sits on the table inside the grid view. The view is found only as the table's
// direct parent; another widget in between would turn the grid commands off.
DataGridView *gridOf(QWidget *focus)
{
    return qobject_cast<GridTable *>(focus) ? qobject_cast<DataGridView *>(focus->parentWidget()) : nullptr;
}

// Cut needs both conditions, since it also puts the text on the clipboard. In a writable password
// field with a selection, cut and copy are refused while erase and paste stay possible.
bool canLineEdit(const QLineEdit &line, EditCommand command)
{
    const bool writable = !line.isReadOnly();
    const bool readable = line.echoMode() == QLineEdit::Normal; // a password is never copied out
    switch (command) {
    case EditCommand::undo:
        return writable && line.isUndoAvailable();
    case EditCommand::redo:
        return writable && line.isRedoAvailable();
    case EditCommand::cut:
        return writable && readable && line.hasSelectedText();
    case EditCommand::copy:
        return readable && line.hasSelectedText();
    case EditCommand::paste:
        return writable;
    case EditCommand::erase:
        return writable && line.hasSelectedText();
    case EditCommand::selectAll:
        return !line.text().isEmpty();
    case EditCommand::find:
        return false;
    }
    return false;
}

void lineEdit(QLineEdit &line, EditCommand command)
{
    switch (command) {
    case EditCommand::undo: line.undo(); break;
    case EditCommand::redo: line.redo(); break;
    case EditCommand::cut: line.cut(); break;
    case EditCommand::copy: line.copy(); break;
    case EditCommand::paste: line.paste(); break;
    // With a selection this removes just the selected text. Without one it would delete the
    // character after the cursor, which is why erase is offered only when something is selected.
    case EditCommand::erase: line.del(); break;
    case EditCommand::selectAll: line.selectAll(); break;
    case EditCommand::find: break;
    }
}

// QPlainTextEdit and QTextEdit share these operations without a common base.
template <typename TextBox>
bool canTextEdit(const TextBox &box, EditCommand command)
{
    const bool writable = !box.isReadOnly();
    const bool selected = box.textCursor().hasSelection();
    switch (command) {
    case EditCommand::undo:
        return writable && box.document()->isUndoAvailable();
    case EditCommand::redo:
        return writable && box.document()->isRedoAvailable();
    case EditCommand::cut:
    case EditCommand::erase:
        return writable && selected;
    case EditCommand::copy:
        return selected;
    case EditCommand::paste:
        return writable && box.canPaste();
    case EditCommand::selectAll:
        return !box.document()->isEmpty();
    case EditCommand::find:
        // Plain and rich text boxes come through here too, and only the SQL editor among them can
        // open a find bar.
        return qobject_cast<const SQLEditor *>(&box) != nullptr;
    }
    return false;
}

template <typename TextBox>
void textEdit(TextBox &box, EditCommand command)
{
    switch (command) {
    case EditCommand::undo: box.undo(); break;
    case EditCommand::redo: box.redo(); break;
    case EditCommand::cut: box.cut(); break;
    case EditCommand::copy: box.copy(); break;
    case EditCommand::paste: box.paste(); break;
    // The cursor returned is a copy, but it edits the shared document, so the removal shows in the
    // box and can be undone.
    case EditCommand::erase: box.textCursor().removeSelectedText(); break;
    case EditCommand::selectAll: box.selectAll(); break;
    case EditCommand::find:
        if (auto *editor = qobject_cast<SQLEditor *>(&box))
            editor->requestFind();
        break;
    }
}

// Undo, redo, cut, paste and find fall to the default and are refused. The tab and the model may
// both be null, so they are tested before use.
bool canGridEdit(const DataGridView &grid, EditCommand command)
{
    switch (command) {
    case EditCommand::copy:
        return grid.tab() && !grid.tab()->selection().isEmpty();
    case EditCommand::selectAll:
        return grid.table()->model() && grid.table()->model()->rowCount() > 0;
    case EditCommand::erase: // as the table's Delete: stages the selected rows' deletion
        return grid.options().editable && grid.tab() && !grid.tab()->selection().isEmpty();
    default:
        return false;
    }
}

void gridEdit(DataGridView &grid, EditCommand command)
{
    switch (command) {
    case EditCommand::copy: grid.copy(); break;
    case EditCommand::selectAll: grid.table()->selectAll(); break;
    // The tab is used without a test here; the check for erase has already required a tab with a
    // selection.
    case EditCommand::erase: grid.tab()->deleteRows(grid.tab()->selection()); break;
    default: break;
    }
}

} // namespace

// A null focus passes through every cast as null and ends in false, so callers need not test for a
// focused widget.
bool canEdit(QWidget *focus, EditCommand command)
{
    if (QLineEdit *line = lineEditOf(focus))
        return canLineEdit(*line, command);
    if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        return canTextEdit(*plain, command);
    if (auto *rich = qobject_cast<QTextEdit *>(focus))
        return canTextEdit(*rich, command);
    if (DataGridView *grid = gridOf(focus))
        return canGridEdit(*grid, command);
    return false;
}

// Asks again before acting, because the selection or the focus may have changed since a menu was
// last updated. The order of the branches must match the check above, so that both settle on the
// same widget.
void performEdit(QWidget *focus, EditCommand command)
{
    if (!canEdit(focus, command))
        return;
    if (QLineEdit *line = lineEditOf(focus))
        lineEdit(*line, command);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        textEdit(*plain, command);
    else if (auto *rich = qobject_cast<QTextEdit *>(focus))
        textEdit(*rich, command);
    else if (DataGridView *grid = gridOf(focus))
        gridEdit(*grid, command);
}

} // namespace marlox
