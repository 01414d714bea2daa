#pragma once

#include "app/PanelModes.h"

namespace marlox {

// A side pane of the main window's split as the window asks for it: whether the user has
// it open, the least width it works at and the width it takes when there is room.
struct SidePane {
    bool open = false;
    int least = 0;
    int preferred = 0;
};

// The widths the split gives its panes; a side pane of width 0 steps aside.
struct PaneWidths {
    int sidebar = 0;
    int detail = 0;
    int inspector = 0;

    bool operator==(const PaneWidths &) const = default;
};

// Shares `width` (the split's, `handle` for each divider between two shown panes) among
// the open side panes and the detail area, so that none lies over another. The detail
// area never gets less than `detailLeast` while a side pane shows: short of room, the
// inspector gives up width down to its least, then the sidebar down to its least; if
// that is still too wide, the pane that is not `front` steps aside, and then the other.
PaneWidths fitPanes(int width, int handle, int detailLeast, SidePane sidebar, SidePane inspector,
                    SidePaneKind front);

} // namespace marlox
