#pragma once

class QWidget;

namespace marlox {

class LocalStore;

// The main window's size and place from one run to the next, kept in the local store's
// settings beside the panel flags.
namespace WindowPlace {

// Puts the window where it was when the program last ended, within the screens there are
// now (a screen since unplugged or made smaller gives the window a place on another);
// leaves it alone when nothing was kept.
void restore(QWidget &window, LocalStore &store);
// Keeps the window's size and place (maximised or not) for the next run.
void keep(const QWidget &window, LocalStore &store);

} // namespace WindowPlace

} // namespace marlox
