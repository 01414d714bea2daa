#pragma once

class QWidget;

namespace marlox {

// Where the keyboard goes when the user did not move it, decided once for the program:
// - A click on a button (push button, check box, radio button, tool button) acts without
//   taking the keyboard, nor handing it to the scroll area or list the button stands in;
//   it stays in the field, editor or list the user was in, as on the desktop the program
//   was designed for. Tab still reaches every button.
// - When the control holding the keyboard goes away (hidden, turned off or deleted, as a
//   filter bar's Clear closing the bar, a server list rebuilt under its Terminate), the
//   keyboard goes to the area the control was in (the tab's main control, the bottom
//   pane's list), not to the window's next control in line, which may be the rail's
//   "Search connections".
namespace KeyboardFocus {

// Applies both rules to every window of the application from now on.
void install();

// Marks `area` as one the keyboard returns to from a control inside it that went away;
// it takes the keyboard as setFocus() gives it (to its focus proxy when it has one).
void markHome(QWidget *area);

} // namespace KeyboardFocus

} // namespace marlox
