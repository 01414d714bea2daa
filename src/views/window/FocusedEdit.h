#pragma once

class QWidget;

namespace marlox {

// The Edit menu's standard commands, acting on the widget that has the keyboard: a text
// field or text box, the SQL editor (which also has the find bar), or a result grid
// (copy, delete and select all). The widgets take these commands' keys themselves; the menu
// offers the same commands by mouse.
enum class EditCommand { undo, redo, cut, copy, paste, erase, selectAll, find };

// Whether the command can act on `focus` now.
bool canEdit(QWidget *focus, EditCommand command);
// Does it, when it can.
void performEdit(QWidget *focus, EditCommand command);

} // namespace marlox
