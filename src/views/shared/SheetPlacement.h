#pragma once

class QDialog;
class QRect;
class QWidget;

namespace marlox {

// Keeps a sheet over the window it belongs to: centred across the window and, as far as
// it is shorter, down it, inside the screen's free area. It follows when the window
// moves or changes size (the window manager may place the window only after the sheet
// opened, as at the start). A sheet that grows keeps its top, so the rows the user sees
// stay put, until its bottom would pass the window's: then it moves up as far as it must.
void keepOverWindow(QDialog &sheet, QWidget &window);

// Has the next growth of a sheet kept over its window place it as it opens, centred down
// the window too: for content that replaces what the user was looking at (a file just
// chosen), where no row under the pointer is to be kept where it was.
void centreWhenNextGrown(QWidget &sheet);

// The window keepOverWindow keeps `sheet` over; none for a window it does not place.
const QWidget *windowKeptUnder(const QWidget &sheet);

// The part of the screen a sheet over `window` may take: the window's frame within the
// screen's free area.
QRect roomOverWindow(const QWidget &window);

// The most height a sheet's own content may take: the room over the window it opens over
// (its parent's), or the screen's free area without one, less the frame the window
// manager puts around the sheet.
int tallestSheetHeight(const QWidget &sheet);

// Keeps a sheet inside the room over its parent's window (the screen's free area without
// one), moving it as little as that takes: one whose frame runs past the room's bottom
// moves up as far as it must, and never above the room's top.
void keepInsideRoom(QWidget &sheet);

// The width a window's frame takes to show its whole title beside the window manager's
// buttons: the title in the desktop's bold font and room for the buttons at either end.
int titleBarWidth(const QWidget &window);

} // namespace marlox
