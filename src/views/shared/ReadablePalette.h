#pragma once

#include <QPalette>

class QApplication;

namespace marlox::ReadablePalette {

// The palette with the texts it pairs made readable (SystemColors::kTextContrast),
// whatever the desktop gives:
// - the placeholder: some desktop themes give a dark palette but leave it at Qt's
//   half-transparent black (Qt's own reading of a KDE colour scheme does), which vanishes
//   on a dark base; such a placeholder becomes the text colour at half strength, and any
//   placeholder reads on the window and the fields;
// - the selection: picked rows, items, segments and matches keep the desktop's text
//   colour on its selection colour, deepened (or lightened) until the text reads;
// - links read on the window and the fields.
// A pair that already reads stays as it is.
QPalette mended(const QPalette &palette);

// For a pane that fills itself a shade off the window: its placeholder colour made to
// read on the pane's own window colour.
void fitToWindow(QPalette &palette);

// Keeps the application's palette readable now and after every palette change of the
// desktop.
void keep(QApplication &application);

} // namespace marlox::ReadablePalette
