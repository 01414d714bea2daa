#pragma once

#include <QString>

namespace marlox {

// Where the program keeps its own files: the folder "Marlox" under the XDG data home
// ($XDG_DATA_HOME, or ~/.local/share when unset). It holds the local store, with every
// saved host, user name and the whole SQL history, so it is private to the user.
namespace AppPaths {

// The data folder's path; nothing is created.
QString dataFolder();

// Creates the data folder (and missing parents) when needed and makes it owner-only
// (0700), also when it already existed. Returns false when it cannot be created.
bool ensureDataFolder();

// The local store's file inside the data folder.
QString storeFile();

} // namespace AppPaths

} // namespace marlox
