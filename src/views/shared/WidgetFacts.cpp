/*
 * Keeps facts about a widget as dynamic properties on the widget itself, so there is no table to
 * maintain and a fact goes away with its widget. A setter and its reader share nothing but a
 * property name. A property that was never set reads as an invalid QVariant, which the yes-or-no
 * readers turn into false.
 */
#include "views/shared/WidgetFacts.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace marlox::WidgetFacts {

namespace {

// These strings are what outside readers look up, so renaming one breaks them without a compile
// error.
const char kShortenedOnPurpose[] = "shortenedOnPurpose";
const char kKeepsLinesWhole[] = "keepsLinesWhole";
const char kShowsError[] = "showsError";
const char kPopoverArea[] = "popoverArea";
const char kRowPriority[] = "rowPriority";
const char kKeepsItsRow[] = "keepsItsRow";
const char kHeightByDesign[] = "heightByDesign";

} // namespace

void setShortenedOnPurpose(QWidget &widget)
{
    widget.setProperty(kShortenedOnPurpose, true);
}

// Climbs from the widget through its parents and stops after the first window. A label inside a
// marked panel counts as shortened; a dialog whose parent is marked does not, as the climb ends at
// the dialog.
bool isShortenedOnPurpose(const QWidget &widget)
{
    for (const QWidget *w = &widget; w; w = w->parentWidget()) {
        if (w->property(kShortenedOnPurpose).toBool())
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

void keepLinesWhole(QPlainTextEdit &box)
{
    box.setLineWrapMode(QPlainTextEdit::NoWrap);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box.setProperty(kKeepsLinesWhole, true);
}

bool keepsLinesWhole(const QWidget &widget)
{
    return widget.property(kKeepsLinesWhole).toBool();
}

void setShowsError(QWidget &label)
{
    label.setProperty(kShowsError, true);
}

bool showsError(const QWidget &label)
{
    return label.property(kShowsError).toBool();
}

void setPopoverArea(QWidget &popover, QWidget *area)
{
    // Held as a QPointer so that an area destroyed before its popover reads back as null, the same
    // as one never set.
    popover.setProperty(kPopoverArea, QVariant::fromValue(QPointer<QWidget>(area)));
}

QWidget *popoverArea(const QWidget &popover)
{
    return popover.property(kPopoverArea).value<QPointer<QWidget>>();
}

void setRowPriority(QWidget &control, int priority)
{
    control.setProperty(kRowPriority, priority);
}

std::optional<int> rowPriority(const QWidget &control)
{
    const QVariant priority = control.property(kRowPriority);
    // Validity is tested before the conversion, because toInt gives 0 for a missing property and 0
    // is a priority a control may really have.
    return priority.isValid() ? std::optional(priority.toInt()) : std::nullopt;
}

void setKeepsItsRow(QWidget &label)
{
    label.setProperty(kKeepsItsRow, true);
}

bool keepsItsRow(const QWidget &label)
{
    return label.property(kKeepsItsRow).toBool();
}

void setHeightByDesign(QWidget &sheet)
{
    sheet.setProperty(kHeightByDesign, true);
}

bool hasHeightByDesign(const QWidget &sheet)
{
    return sheet.property(kHeightByDesign).toBool();
}

} // namespace marlox::WidgetFacts
