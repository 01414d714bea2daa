#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <Qt>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QLayout;
class QToolButton;
class QWidget;

namespace marlox::layoutcheck {

// What the rules of every family read off a widget: names to report it by, what a button
// shows, where a widget stands in its row, and colours read from the window's picture.

// A pixel or two of rounding between a size hint and the geometry is not a cut.
constexpr int kSlack = 1;

// A text short enough to quote on a line of findings.
QString shortText(const QString &text);
// A window by its title, else its class.
QString windowName(const QWidget *window);
// The widget by its object name where it has one, else by its class, under its nearest
// named ancestor.
QString widgetName(const QWidget *widget);
// What a button does, as the user reads it: its label, else its tool tip or its
// accessible name.
QString commandName(const QAbstractButton *button);
// The bar or pane a widget belongs to: its nearest named ancestor below the window.
const QWidget *areaOf(const QWidget *widget, const QWidget *window);

bool showsRichText(const QLabel *label);
Qt::ToolButtonStyle effectiveStyle(const QToolButton *button);
// The width of what a button shows across: its label, its symbol beside it and the
// arrow of its menu.
int buttonContentWidth(const QAbstractButton *button);
// Whether a button shows its words (not its symbol alone).
bool showsItsText(const QAbstractButton *button);

// The box layout that places `widget` itself among its row.
QBoxLayout *rowHolding(QLayout *layout, const QWidget *widget);
// A sheet, dialog or popover: a window the program places itself.
bool isSheetOrPopover(const QWidget *window);
// A text box the user types in.
bool isEditor(const QWidget *widget);

// Relative luminance and the contrast ratio of two of them (WCAG).
double luminance(QRgb colour);
double contrast(double a, double b);
// The colour most of the edge of `area` shows in the window's picture: what a symbol
// there stands on, drawn by whichever widget paints it. Given `within`, only the part
// of the edge inside it counts, where any of it is.
QRgb backgroundAround(const QImage &shot, QRect area, QRect within = {});

} // namespace marlox::layoutcheck
