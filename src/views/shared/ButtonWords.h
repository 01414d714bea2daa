#pragma once

class QPushButton;

namespace marlox {

// Shows a bar's push button with its words beside its symbol, or its symbol alone when the
// bar runs short of room. The words are the button's accessible name, which stays; while
// wordless, a button without help text of its own is named by its tool tip.
void showButtonWords(QPushButton &button, bool words);

} // namespace marlox
