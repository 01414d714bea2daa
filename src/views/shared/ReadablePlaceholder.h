#pragma once

#include <QPalette>

class QApplication;

namespace marlox::ReadablePlaceholder {

// The palette with its placeholder colour made readable: some desktop themes give a
// dark palette but leave the placeholder at Qt's half-transparent black (Qt's own
// reading of a KDE colour scheme does), which vanishes on a dark base. Such a
// placeholder becomes the text colour at half strength; a readable one stays.
QPalette mended(const QPalette &palette);

// For a pane that fills itself a shade off the window: its placeholder colour made to
// read at 4.5:1 on the pane's own window colour.
void fitToWindow(QPalette &palette);

// Keeps the application's placeholder colour readable now and after every palette
// change of the desktop.
void keep(QApplication &application);

} // namespace marlox::ReadablePlaceholder
