#pragma once

#include <QSettings>

namespace marlox {

// The user's own settings of the program that are no part of its data (the grid's row
// height, the folder the file panels open in): the QSettings of organisation "Marlox"
// and application "Tovarin", under $XDG_CONFIG_HOME.
QSettings userDefaults();

} // namespace marlox
