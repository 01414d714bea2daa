#pragma once

class QWidget;

namespace marlox {

// Marks the widget that shows one tab's content: Tab and Shift+Tab leaving a control in it
// move on to the tab's next or previous control, round within the tab, never out to the
// panes around it (the rail's search, the sidebar); and a control in it that goes away
// leaves the keyboard to the tab's main control (KeyboardFocus).
void markTabContent(QWidget *content);

// Hands the keyboard from `from` to the next (or previous) control of the tab content
// holding it; stays put when the tab has no other. False outside any tab content.
bool focusNextInTab(QWidget *from, bool next);

} // namespace marlox
