#pragma once

#include "session/TabModel.h"

namespace marlox {

// A press of one of a tab's Run or Cancel controls, wherever it sits: the main toolbar,
// the tab's own toolbar, the Query menu or their keys. The tab drops presses that belong
// to the burst of clicks that swapped the two, measured by the desktop's double-click
// interval.
void pressRunControl(TabModel &tab, TabModel::RunPress what, TabModel::PressedBy by);

} // namespace marlox
