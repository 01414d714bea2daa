#pragma once

#include <optional>

class QPlainTextEdit;
class QWidget;

namespace marlox::WidgetFacts {

// What a widget states about how it is meant to be read, where neither its class nor its
// settings tell. Each fact is a dynamic property of the widget, named below, so anything
// that looks the window over from outside (tests, the screenshot tour, accessibility
// tools) reads it without knowing the widget's code.

// "shortenedOnPurpose": the widget shows its text shortened to the room it gets, the
// whole text on hover (its tool tip). Holds for everything inside the widget too.
void setShortenedOnPurpose(QWidget &widget);
bool isShortenedOnPurpose(const QWidget &widget);

// "keepsLinesWhole": a text box whose lines stay as written (statements as they run, a
// tool's output): a line longer than the box scrolls sideways instead of wrapping.
// Sets the box up that way.
void keepLinesWhole(QPlainTextEdit &box);
bool keepsLinesWhole(const QWidget &widget);

// "showsError": a label that tells the user that something failed.
void setShowsError(QWidget &label);
bool showsError(const QWidget &label);

// "popoverArea": the part of its window a popover opens over, the view whose content it
// points into or the pane it opens beside. The popover may cover that area and nothing
// else of the window. Without it, a popover belongs to the view holding its parent.
void setPopoverArea(QWidget &popover, QWidget *area);
QWidget *popoverArea(const QWidget &popover);

// "heightByDesign": a sheet whose height is set by what it is for, not by what it shows
// now: a form taller than the sheet scrolls inside it.
void setHeightByDesign(QWidget &sheet);
bool hasHeightByDesign(const QWidget &sheet);

// "rowPriority": how much a control's row needs its words. A row short of room takes the
// words of the lowest priority first and of the highest last; a control without one
// keeps its words.
void setRowPriority(QWidget &control, int priority);
std::optional<int> rowPriority(const QWidget &control);

// "keepsItsRow": a name that keeps its one line beside what stands in its row (its
// symbol, the row's controls), shortened where they leave it too little room: they never
// move to a line of their own to give it theirs.
void setKeepsItsRow(QWidget &label);
bool keepsItsRow(const QWidget &label);

} // namespace marlox::WidgetFacts
