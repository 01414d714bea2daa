#pragma once

class QDialog;
class QWidget;

namespace marlox {

// Keeps a sheet over the window it belongs to: centred across the window and, as far as
// it is shorter, down it, inside the screen's free area. It follows when the window
// moves or changes size (the window manager may place the window only after the sheet
// opened, as at the start) and when the sheet changes size.
void keepOverWindow(QDialog &sheet, QWidget &window);

} // namespace marlox
