#include "views/window/PaneFit.h"

#include <algorithm>

namespace marlox {

PaneWidths fitPanes(int width, int handle, int detailLeast, SidePane sidebar, SidePane inspector, SidePaneKind front)
{
    const auto needs = [&](bool withSidebar, bool withInspector) {
        int needed = detailLeast;
        if (withSidebar)
            needed += sidebar.least + handle;
        if (withInspector)
            needed += inspector.least + handle;
        return needed;
    };
    bool showSidebar = sidebar.open;
    bool showInspector = inspector.open;
    // The pane the user showed last keeps its place: what they asked for shows.
    bool *firstAside = front == SidePaneKind::tables ? &showInspector : &showSidebar;
    bool *lastAside = front == SidePaneKind::tables ? &showSidebar : &showInspector;
    for (bool *shown : {firstAside, lastAside}) {
        if (*shown && needs(showSidebar, showInspector) > width)
            *shown = false;
    }

    PaneWidths widths;
    widths.sidebar = showSidebar ? std::max(sidebar.preferred, sidebar.least) : 0;
    widths.inspector = showInspector ? std::max(inspector.preferred, inspector.least) : 0;
    const int handles = (showSidebar ? handle : 0) + (showInspector ? handle : 0);
    int shortfall = detailLeast - (width - handles - widths.sidebar - widths.inspector);
    // The inspector gives width first: the detail area's left edge, where the user reads
    // and types, stays where it was when the inspector comes or goes.
    for (auto [pane, least] : {std::pair{&widths.inspector, inspector.least}, std::pair{&widths.sidebar, sidebar.least}}) {
        if (shortfall <= 0 || *pane == 0)
            continue;
        const int given = std::min(shortfall, *pane - least);
        *pane -= given;
        shortfall -= given;
    }
    widths.detail = std::max(0, width - handles - widths.sidebar - widths.inspector);
    return widths;
}

} // namespace marlox
