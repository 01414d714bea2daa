/*
 * Checks how fitPanes shares a window's width among a sidebar, a detail area and an inspector. One
 * table of cases feeds a single loop, which compares the three widths with the expected ones and
 * then checks that panes and dividers add up to the whole width. Cases sit in pairs on both sides
 * of a threshold, so a shift of one pixel in the rules shows up.
 */
#include "views/window/PaneFit.h"

#include <gtest/gtest.h>

#include <string>

using namespace marlox;

// The window's least widths: a sidebar of 210 (280 when there is room), a detail area of
// 320 and an inspector of 240 (300), with 4 px dividers.
// Short of room the pane the user showed last keeps its place.
TEST(PaneFit, ShortOfRoomTheInspectorNarrowsFirstAndThePaneShownEarlierStepsAside)
{
    constexpr int handle = 4;
    constexpr int detail = 320;
    // The values are whether the pane is open, its least width and the width it would like.
    const SidePane sidebar{true, 210, 280};
    const SidePane inspector{true, 240, 300};
    const SidePane closed{};
    struct Case {
        std::string what;
        int width;
        SidePane sidebar;
        SidePane inspector;
        PaneWidths expected;
        // Rows that leave this out run with the inspector as the pane shown last, so the sidebar
        // is the first to step aside.
        SidePaneKind front = SidePaneKind::inspector;
    };
    constexpr SidePaneKind tablesLast = SidePaneKind::tables;
    // At 800 the two dividers leave 792; the detail area's 320 and the inspector's least 240 leave
    // the sidebar 232. At 777 the least widths and dividers need 778, so one pane goes and the
    // other returns to its full width.
    const Case cases[] = {
        {"room for all at their widths", 1040, sidebar, inspector, {280, 452, 300}},
        {"the inspector gives width first", 900, sidebar, inspector, {280, 320, 292}},
        {"then the sidebar", 800, sidebar, inspector, {232, 320, 240}},
        {"all at their least", 778, sidebar, inspector, {210, 320, 240}},
        {"one pixel short: the sidebar steps aside", 777, sidebar, inspector, {0, 473, 300}},
        {"the 900 window's split with the rail", 700, sidebar, inspector, {0, 396, 300}},
        {"the inspector at its least alone", 564, sidebar, inspector, {0, 320, 240}},
        {"then the inspector steps aside too", 563, sidebar, inspector, {0, 563, 0}},
        {"a sidebar alone gives width before it steps aside", 600, sidebar, closed, {276, 320, 0}},
        {"a sidebar alone short of room", 533, sidebar, closed, {0, 533, 0}},
        {"no side pane open", 700, closed, closed, {0, 700, 0}},
        {"no width yet", 0, sidebar, inspector, {0, 0, 0}},
        {"a dragged width below the least counts as the least", 1040, SidePane{true, 210, 100}, inspector,
         {210, 522, 300}},
        {"tables shown last: the inspector steps aside", 777, sidebar, inspector, {280, 493, 0}, tablesLast},
        {"the 900 window's split, tables shown last", 700, sidebar, inspector, {280, 416, 0}, tablesLast},
        {"the sidebar at its least alone", 534, sidebar, inspector, {210, 320, 0}, tablesLast},
        {"then the sidebar steps aside too", 533, sidebar, inspector, {0, 533, 0}, tablesLast},
        {"tables shown last, room for both", 900, sidebar, inspector, {280, 320, 292}, tablesLast},
        {"tables shown last but closed", 700, closed, inspector, {0, 396, 300}, tablesLast},
        {"the inspector shown last but closed", 700, sidebar, closed, {280, 416, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PaneWidths widths = fitPanes(c.width, handle, detail, c.sidebar, c.inspector, c.front);
        EXPECT_EQ(widths.sidebar, c.expected.sidebar);
        EXPECT_EQ(widths.detail, c.expected.detail);
        EXPECT_EQ(widths.inspector, c.expected.inspector);
        if (c.width > 0) {
            // A pane of width 0 takes its divider with it: at 777, 473 + 300 + 4 fills the window.
            const int handles = (widths.sidebar ? handle : 0) + (widths.inspector ? handle : 0);
            EXPECT_EQ(widths.sidebar + widths.detail + widths.inspector + handles, c.width) << "the split is filled";
        }
    }
}
