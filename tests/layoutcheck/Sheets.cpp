#include "layoutcheck/Measures.h"
#include "layoutcheck/Rules.h"
#include "views/shared/SheetPlacement.h"
#include "views/shared/WidgetFacts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>

#include <algorithm>

namespace marlox::layoutcheck {

namespace {

// The window's size at its first start: a sheet's form shows whole over it.
constexpr QSize kDefaultWindow(1280, 820);
// A sheet taller than this share of its window's height hides all of it.
constexpr int kMostSheetHeightPercent = 95;
// The size a sheet had when it first settled.
const char kSettledSize[] = "marloxSettledSize";

QString scrollProblem(const QScrollArea *area)
{
    const bool vertical = area->verticalScrollBar()->maximum() > 0;
    const bool horizontal = area->horizontalScrollBar()->maximum() > 0;
    if (!vertical && !horizontal)
        return {};
    return QStringLiteral("needs a %1 scroll bar at its opening size")
        .arg(vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal"));
}

// A text box of a sheet whose lines run past its width: the reader scrolls sideways
// through every long statement or message instead of reading it across the sheet.
QString sidewaysTextProblem(const QAbstractScrollArea *area)
{
    if ((!qobject_cast<const QPlainTextEdit *>(area) && !qobject_cast<const QTextEdit *>(area))
        || WidgetFacts::keepsLinesWhole(*area))
        return {};
    const QScrollBar *bar = area->horizontalScrollBar();
    if (!bar->isVisible() || bar->maximum() == 0)
        return {};
    return QStringLiteral("its text runs past its width behind a horizontal scroll bar");
}

// A sheet or popover whose frame runs past its screen's free area: what lies beyond (often a sheet's
// buttons) cannot be reached without moving the window first.
QString offScreenProblem(const QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return {};
    const QRect room = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (room.contains(frame))
        return {};
    const int below = std::max(0, frame.bottom() - room.bottom());
    const int right = std::max(0, frame.right() - room.right());
    const int above = std::max(0, room.top() - frame.top());
    const int left = std::max(0, room.left() - frame.left());
    return QStringLiteral("runs past the edge of the screen (%1 px below, %2 px right, %3 px above, %4 px left)")
        .arg(below)
        .arg(right)
        .arg(above)
        .arg(left);
}

// A sheet kept over its window whose frame runs past that window (within the screen): it
// hangs over other windows or the desktop, away from the window it belongs to.
QString pastItsWindowProblem(const QWidget *sheet)
{
    const QWidget *window = windowKeptUnder(*sheet);
    if (!window)
        return {};
    const QRect room = roomOverWindow(*window);
    const QRect frame = sheet->frameGeometry();
    const int below = std::max(0, frame.bottom() - room.bottom());
    const int above = std::max(0, room.top() - frame.top());
    if (below == 0 && above == 0)
        return {};
    return QStringLiteral("runs past the window it belongs to (%1 px below, %2 px above)").arg(below).arg(above);
}

// A popup window of our own making (not a menu, a drop-down list or a completion list,
// which belong where they open) and the window it opens over.
const QWidget *ownerOfPopover(const QWidget *window)
{
    if (window->windowType() != Qt::Popup || qobject_cast<const QMenu *>(window)
        || qobject_cast<const QAbstractItemView *>(window) || !window->parentWidget()
        || qobject_cast<const QComboBox *>(window->parentWidget()))
        return nullptr;
    return window->parentWidget()->window();
}

// A popover whose frame runs past the window it opens over: it hangs over the desktop or
// another program, away from what it points at.
QString popoverPastItsWindowProblem(const QWidget *popover, const QWidget *owner)
{
    const QRect room = owner->frameGeometry();
    const QRect frame = popover->frameGeometry();
    if (room.contains(frame))
        return {};
    return QStringLiteral("runs past the window it opens over (%1 px right, %2 px left, %3 px below, %4 px above)")
        .arg(std::max(0, frame.right() - room.right()))
        .arg(std::max(0, room.left() - frame.left()))
        .arg(std::max(0, frame.bottom() - room.bottom()))
        .arg(std::max(0, room.top() - frame.top()));
}

const QWidget *popoverArea(const QWidget *popover)
{
    if (const QWidget *declared = WidgetFacts::popoverArea(*popover))
        return declared;
    for (const QWidget *up = popover->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(up))
            return up;
    }
    return popover->parentWidget();
}

// What a user reads or works: a popover lying over one hides it.
bool isControl(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return !label->text().isEmpty() || !label->pixmap().isNull();
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget)
        || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QTabBar *>(widget) || qobject_cast<const QAbstractScrollArea *>(widget);
}

void collectCovered(const QWidget *parent, const QRect &cover, const QWidget *area, QStringList &covered)
{
    const auto children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children) {
        if (child->isWindow() || !child->isVisible() || child == area || area->isAncestorOf(child))
            continue;
        const QRect where(child->mapToGlobal(QPoint(0, 0)), child->size());
        if (!where.intersects(cover))
            continue;
        const QRect shared = where & cover;
        if (isControl(child) && !child->isAncestorOf(area)) {
            if (shared.width() > kSlack && shared.height() > kSlack)
                covered.append(widgetName(child));
            continue;
        }
        collectCovered(child, cover, area, covered);
    }
}

// Controls of the window outside the area a popover opens over that it lies on.
QString popoverOverControlsProblem(const QWidget *popover, const QWidget *owner)
{
    const QWidget *area = popoverArea(popover);
    if (!area)
        return {};
    QStringList covered;
    collectCovered(owner, popover->frameGeometry(), area, covered);
    if (covered.isEmpty())
        return {};
    return QStringLiteral("lies over %1 outside %2").arg(covered.join(QStringLiteral(", ")), widgetName(area));
}

// A sheet (nearly) as tall as the room over its window while that window has at least its
// default size: it hides the whole window, and with a little more content it scrolls.
QString tallSheetProblem(const QWidget *sheet)
{
    if (!qobject_cast<const QDialog *>(sheet))
        return {};
    const QWidget *window = windowKeptUnder(*sheet);
    if (!window && sheet->parentWidget())
        window = sheet->parentWidget()->window();
    if (!window || window == sheet || window->width() < kDefaultWindow.width() || window->height() < kDefaultWindow.height())
        return {};
    const int room = roomOverWindow(*window).height();
    if (sheet->frameGeometry().height() * 100 < room * kMostSheetHeightPercent)
        return {};
    return QStringLiteral("as tall as its window (%1 px) at the window's default size").arg(sheet->frameGeometry().height());
}

// A menu that runs past the window it opens from: near the window's edge it opens the
// other way, so it ends where the user is looking.
QString menuPastItsWindowProblem(const QWidget *menu)
{
    if (!qobject_cast<const QMenu *>(menu))
        return {};
    // A submenu opens beside its menu: the window is the one the first menu opened from.
    const QWidget *owner = menu;
    while (owner && qobject_cast<const QMenu *>(owner))
        owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
    if (!owner)
        return {};
    const QRect room = owner->frameGeometry();
    const QRect frame = menu->frameGeometry();
    const int below = frame.bottom() - room.bottom();
    const int right = frame.right() - room.right();
    if (below <= 0 && right <= 0)
        return {};
    return QStringLiteral("runs past the window it opens from (%1 px below, %2 px right)")
        .arg(std::max(0, below))
        .arg(std::max(0, right));
}

// A sheet that shrank since it settled: it jumps in height as a choice or a status line
// changes, and the buttons under the pointer move.
QString shrunkSheetProblem(const QWidget *sheet)
{
    const QSize settled = sheet->property(kSettledSize).toSize();
    // One whose height is set by what it is for changes it when that changes.
    if (!qobject_cast<const QDialog *>(sheet) || !settled.isValid() || sheet->height() >= settled.height() - kSlack
        || WidgetFacts::hasHeightByDesign(*sheet))
        return {};
    return QStringLiteral("shrank from %1 to %2 px high since it settled").arg(settled.height()).arg(sheet->height());
}

} // namespace

namespace sheets {

void lookAt(QWidget *widget, const Look &look, Findings &found)
{
    if (!isSheetOrPopover(look.window))
        return;
    // A sheet as tall as the room over its window allows, or whose height is set by what it
    // is for, scrolls a taller form by design.
    if (const auto *area = qobject_cast<const QScrollArea *>(widget);
        area && look.window->height() < tallestSheetHeight(*look.window) && !WidgetFacts::hasHeightByDesign(*look.window))
        found.about(area, scrollProblem(area));
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(widget))
        found.about(area, sidewaysTextProblem(area));
}

void lookAtWindow(QWidget *window, Findings &found)
{
    // The main window is where the user put it; sheets and popovers are placed by us.
    if (isSheetOrPopover(window)) {
        found.add(offScreenProblem(window));
        found.add(pastItsWindowProblem(window));
        found.add(tallSheetProblem(window));
        found.add(shrunkSheetProblem(window));
        found.add(menuPastItsWindowProblem(window));
    }
    if (const QWidget *owner = ownerOfPopover(window)) {
        found.add(popoverPastItsWindowProblem(window, owner));
        found.add(popoverOverControlsProblem(window, owner));
    }
}

void noteSettled(QWidget *window)
{
    if (qobject_cast<QDialog *>(window) && !window->property(kSettledSize).isValid())
        window->setProperty(kSettledSize, window->size());
}

} // namespace sheets

} // namespace marlox::layoutcheck
