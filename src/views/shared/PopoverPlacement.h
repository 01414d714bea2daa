#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace marlox {

// Where popovers open, all in global coordinates. `room` is the part of the window a
// popover may cover (see WidgetFacts::setPopoverArea); it never runs past it where it fits inside.

// Under the anchor when it fits there, else above it, else on the side with more room;
// its left edge at the anchor's, moved left as far as the room's right edge asks.
QPoint popoverUnder(QSize size, const QRect &anchor, const QRect &room);

// To the right of the anchor, its top at the anchor's, moved up as far as the room's
// bottom edge asks.
QPoint popoverBeside(QSize size, const QRect &anchor, const QRect &room);

// A context menu's top left for a click at `at`: down and to the right of it, turned up
// or to the left where the menu would run past the room (its window), as a menu turns at
// the screen's edge; kept inside the room where it fits.
QPoint menuOrigin(QSize size, QPoint at, const QRect &room);

// A widget's rectangle on the screen, within its window's and its screen's.
QRect roomOf(const QWidget &area);

} // namespace marlox
