#pragma once

#include <QStringList>

class QWidget;

namespace marlox {

// Looks over what a window shows for the faults a user sees at a glance. Its rules come
// in six families, one file each:
// - cut and crowded texts (CutTexts.cpp): a text cut by the layout, a text shortened while
//   its row has room for more or while the controls beside it take most of the row, the
//   label of a field cut, a path cut through its file's name, a field showing the end of
//   its value or squeezed too narrow for it, a dialog narrower than its title, a chart
//   whose labels are mostly cut;
// - placement (Placement.cpp): a widget clipped by its parent or lying over a sibling,
//   rows running past the edge of a list that never scrolls sideways, a row of controls
//   behind a scroll bar, a bar stacking its controls on three lines or more, a field that
//   grows when what stands beside it shows, a pane keeping its room empty while a list
//   beside it shows only a few rows, an editor that moved while its window kept its size;
// - the pointer (Pressed.cpp): the control the pointer pressed that no longer stands under
//   it while the pointer rests there and the window keeps its place;
// - sheets, menus and popovers (Sheets.cpp): a sheet or popover that needs a scroll bar at
//   the size it opened with or has a text box that scrolls sideways, a sheet as tall as
//   its window at the window's default size or one that shrank since it settled, a sheet,
//   popover or menu running past the edge of its screen or its window, a popover lying
//   over controls outside the area it opens over;
// - reading (Reading.cpp): text with less than 4.5:1 contrast against what it is drawn on
//   (measured in the window's picture: labels, buttons, links, the items of lists and
//   trees in view, selected ones included, marked stretches of text) or smaller than
//   11 px at 96 dpi, a label that reads a plain text as markup, the same message in
//   several places at once, a busy indicator beside an error;
// - buttons (Buttons.cpp): a scroll bar with nothing to scroll, a button whose symbol is
//   missing or hardly differs from its background, a check box whose box or a text field
//   whose edge hardly differs from what it stands on, two buttons of one bar for different commands under one
//   symbol, a button keeping its words while its bar has taken them from buttons that
//   need theirs more, a symbol above or below the text it stands beside, labels touching
//   their frames.
// What a widget states about itself (views/shared/WidgetFacts.h) tells a fault from a
// choice: a text shortened on purpose, a text box that keeps its lines whole, the area a
// popover opens over, an error label, a control's priority in its row.
// One line per fault, naming the window and the widget. Only visible widgets count.
QStringList layoutProblems(QWidget *window);

// The problems of every visible window of the application: the main window and its open
// sheets, dialogs and popovers.
QStringList layoutProblemsOfVisibleWindows();

// Remembers where the editors of every visible window stand and how large each sheet is,
// so that a later check can tell an editor pushed aside by a bar that appeared, or a sheet
// that shrank. What drives the window calls it whenever the window has settled.
void noteSettledWindows();

} // namespace marlox
