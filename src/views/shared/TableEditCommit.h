#pragma once

#include <functional>

namespace marlox {

// A widget that edits one value of a table tab in place (the grid's cell editor, the
// inspector's fields) implements this, so that Apply and Ctrl+S can stage what is still
// being typed before they decide whether there is anything to apply.
class TableEditCommitter {
public:
    virtual ~TableEditCommitter() = default;
    // Stages the value being edited when it differs from the stored one.
    virtual void commitTableEdit() = 0;
};

// The commit action of the editor that holds keyboard focus, found by walking up from
// the focus widget; empty while no cell edit is in progress.
std::function<void()> focusedTableEditCommit();

} // namespace marlox
