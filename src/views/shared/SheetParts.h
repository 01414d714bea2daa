#pragma once

#include "views/shared/ExactTextArea.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>

class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace marlox::SheetParts {

// Makes a dialog a sheet of its window: window-modal, exactly `width` wide, padded 16 on
// every side, its items stacked with `spacing` between them, as high as they need at
// that width. Returns the stack.
QVBoxLayout *setUp(QDialog &sheet, int width, int spacing);

// A sheet's design length in pixels, grown with a desktop font larger than the design's
// but never shrunk with a smaller one: a sheet is never narrower than its design.
int designLength(int pixels);

// The confirming button of a sheet: the filled accent look, or `tint` (red for a button
// that destroys data); answers Return.
void makeProminent(QPushButton &button, std::optional<QColor> tint = std::nullopt);
// The buttons of a confirmation that destroys something: `destroy` keeps the red fill
// but Return and the keyboard focus belong to `safe`, so Return never destroys.
void makeDestructive(QPushButton &destroy, QPushButton &safe);
// Makes a message box as wide as its title needs, its message wrapping across that width:
// the box sizes itself by its texts alone, and the window manager cuts a title wider than
// its window. Call once the texts are set.
void fitToTitle(QMessageBox &box);

// A tinted text colour for a plain button.
void tintText(QWidget &widget, const QColor &colour);

// A line of text led by a symbol, both in `font` and `colour` (a default colour leaves
// the palette's text colour and the theme's symbol).
QWidget *symbolLabel(const QString &symbol, const QString &text, const QFont &font, const QColor &colour = {},
                     QWidget *parent = nullptr);

// SQL shown for confirmation: a selectable, monospaced box on the text background that
// scrolls vertically when the SQL is taller than it, rounded, between `minHeight` and `maxHeight` high.
// It shows a statement of any length whole (ExactTextArea::setValue), and a copy gives
// exactly what is selected.
ExactTextArea *sqlBox(const QString &sql, int minHeight, int maxHeight, QWidget *parent = nullptr);

// The height at which `box` shows every line of its text at its present width.
int wholeTextHeight(const QPlainTextEdit &box);

// "Copy SQL" as every sheet that shows SQL offers it: a framed button with the copy
// symbol that puts what `sql` answers on the clipboard, replacing what was there.
QPushButton *copySQLButton(std::function<QString()> sql, QWidget *parent);

// A button row whose buttons stand at the trailing end after a flexible space.
QHBoxLayout *trailingButtonRow();

// Text for a label in the secondary colour.
void makeSecondary(QWidget &label);

} // namespace marlox::SheetParts
