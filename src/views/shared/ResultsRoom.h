#pragma once

#include <QEvent>

#include <optional>

class QAbstractItemView;
class QWidget;

namespace marlox {

// A tab's results come first: a pane beside them that keeps room empty gives it to them
// while they lack some. The tab marks the lists that show its results; what holds the tab
// weighs what they lack against the room of its other panes.

// Marks a list as showing a tab's results. Whenever what it lacks may change (its rows or
// its height change, it shows or hides), each of its ancestors gets a resultsRoomChanged()
// event.
void markResults(QAbstractItemView *view);

// The height the shown, marked results inside `area` lack to show all their rows: more
// than 0 while they scroll, 0 or less (the room under their last row) while they fit;
// nothing when no marked list shows there.
std::optional<int> resultsLack(const QWidget *area);

// The type of the event that marked results send their ancestors.
QEvent::Type resultsRoomChanged();

} // namespace marlox
