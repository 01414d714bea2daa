#include "layoutcheck/Measures.h"
#include "layoutcheck/Rules.h"
#include "views/shared/FlipRow.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedLayout>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <limits>

namespace marlox::layoutcheck {

namespace {

// Where an editor stood, and the size of its window then, when the window last settled
// at that size.
const char kSettledPlace[] = "marloxSettledPlace";

// Fewer rows than this is a glimpse of a result, not a view of it.
constexpr int kFewRows = 8;

bool layoutHolds(const QLayout *layout, const QWidget *widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget)
            return true;
        if (item->layout() && layoutHolds(item->layout(), widget))
            return true;
    }
    return false;
}

// Widgets a layout places in `parent`, except pages of a stack, which lie over each
// other by design with one shown.
QList<QWidget *> laidOutChildren(QWidget *parent)
{
    QList<QWidget *> children;
    const QLayout *layout = parent->layout();
    if (!layout || qobject_cast<const QStackedLayout *>(layout))
        return children;
    const auto widgets = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : widgets) {
        if (!child->isWindow() && child->isVisible() && layoutHolds(layout, child))
            children.append(child);
    }
    return children;
}

QStringList placementProblems(QWidget *parent)
{
    QStringList problems;
    if (qobject_cast<QScrollArea *>(parent->parentWidget()))
        return problems; // the viewport of a scroll area shows a window onto its content
    const QList<QWidget *> children = laidOutChildren(parent);
    for (qsizetype i = 0; i < children.size(); ++i) {
        const QWidget *child = children[i];
        // A widget the layout gives no room at all shows nothing to cut; what it would
        // have shown is checked on its own.
        if (child->geometry().isEmpty())
            continue;
        if (!parent->rect().contains(child->geometry()))
            problems.append(QStringLiteral("%1: clipped by its parent (%2 in %3×%4)")
                                .arg(widgetName(child))
                                .arg(QStringLiteral("%1,%2 %3×%4").arg(child->x()).arg(child->y()).arg(child->width()).arg(child->height()))
                                .arg(parent->width()).arg(parent->height()));
        for (qsizetype j = i + 1; j < children.size(); ++j) {
            if (child->geometry().intersects(children[j]->geometry()))
                problems.append(QStringLiteral("%1: overlaps %2").arg(widgetName(child), widgetName(children[j])));
        }
    }
    return problems;
}

// Rows a list places itself (widgets on its items) that run past its right edge while it
// never scrolls sideways: their ends are cut off without a sign.
QStringList rowsPastTheEdgeProblems(const QAbstractScrollArea *area)
{
    QStringList problems;
    if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff || qobject_cast<const QScrollArea *>(area))
        return problems;
    const QWidget *viewport = area->viewport();
    const auto rows = viewport->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *row : rows) {
        if (row->isVisible() && !row->isWindow() && row->geometry().right() > viewport->width() - 1 + kSlack)
            problems.append(QStringLiteral("%1: runs %2 px past the right edge of its list")
                                .arg(widgetName(row))
                                .arg(row->geometry().right() - viewport->width() + 1));
    }
    return problems;
}

// A text field beside something that shows only with its text (a clear button) taller
// than the row: the field grows as the first letter is typed and everything under it
// moves.
QString growingFieldProblem(const QLineEdit *edit)
{
    QWidget *parent = edit->parentWidget();
    QBoxLayout *row = parent ? rowHolding(parent->layout(), edit) : nullptr;
    if (!row || row->direction() == QBoxLayout::TopToBottom || row->direction() == QBoxLayout::BottomToTop
        || parent->minimumHeight() == parent->maximumHeight())
        return {};
    const int height = row->contentsRect().height();
    for (int i = 0; i < row->count(); ++i) {
        const QWidget *other = row->itemAt(i)->widget();
        if (!other || other == edit || other->isVisibleTo(parent) || other->sizePolicy().retainSizeWhenHidden())
            continue;
        const int needed = std::min(other->sizeHint().height(), other->maximumHeight());
        if (needed > height + kSlack)
            return QStringLiteral("grows %1 px when its %2 shows").arg(needed - height).arg(widgetName(other));
    }
    return {};
}

// A row of controls (chips, buttons) that runs past its strip and shows a scroll bar
// under it: the bar crowds the strip, and arrows or wrapping serve a row better.
QString scrolledRowProblem(const QScrollArea *area)
{
    const QWidget *content = area->widget();
    if (!area->horizontalScrollBar()->isVisible() || !content || !qobject_cast<const QHBoxLayout *>(content->layout()))
        return {};
    return QStringLiteral("shows its row of controls behind a horizontal scroll bar");
}

// An editor that moved while its window kept its size: a bar that appeared above it
// pushed the lines the user aims at away from the pointer.
QString movedEditorProblem(const QWidget *editor, const QWidget *window)
{
    // The user works in the editor with the keyboard: moving it on its own, the window
    // moves the lines they aim at. A bar the user opened and types in may push it aside.
    const QRect settled = editor->property(kSettledPlace).toRect();
    if (!isEditor(editor) || settled.isNull() || settled.size() != window->size() || window->focusWidget() != editor)
        return {};
    const QPoint now = editor->mapTo(window, QPoint(0, 0));
    if (now == settled.topLeft())
        return {};
    const int down = now.y() - settled.y();
    const int right = now.x() - settled.x();
    return QStringLiteral("moved %1 px %2%3 since the window settled before, at the same size")
        .arg(std::abs(down))
        .arg(down >= 0 ? QStringLiteral("down") : QStringLiteral("up"))
        .arg(right == 0 ? QString() : QStringLiteral(" and %1 px sideways").arg(std::abs(right)));
}

// The list or table that shows the most of a pane, if any.
const QAbstractItemView *mainListOf(const QWidget *pane)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(pane))
        return view->model() ? view : nullptr;
    const QAbstractItemView *main = nullptr;
    const auto views = pane->findChildren<QAbstractItemView *>();
    for (const QAbstractItemView *view : views) {
        if (qobject_cast<const QHeaderView *>(view) || !view->isVisible() || !view->model())
            continue;
        if (!main || view->viewport()->height() > main->viewport()->height())
            main = view;
    }
    return main;
}

// How far down a view's rows reach in its viewport.
int linesHeight(const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view->model();
    const int rows = model->rowCount(view->rootIndex());
    if (rows == 0)
        return 0;
    const QRect last = view->visualRect(model->index(rows - 1, 0, view->rootIndex()));
    return last.isValid() ? std::clamp(last.bottom() + 1, 0, view->viewport()->height()) : view->viewport()->height();
}

// The height a split leaves a pane at least, as its layout reckons it.
int leastHeight(const QWidget *pane)
{
    if (pane->minimumHeight() > 0)
        return pane->minimumHeight();
    return pane->sizePolicy().verticalPolicy() == QSizePolicy::Ignored ? 0 : pane->minimumSizeHint().height();
}

// A pane of a split with a line or two and room for many more, while a list in another
// pane of the split shows only a few rows of what it holds: the room belongs to the
// results. A pane at its least has none to give, nor one no taller than it asks to be (a
// pane that keeps the room of the tallest of its modes, whichever shows).
QString idlePaneProblem(const QSplitter *split)
{
    if (split->orientation() != Qt::Vertical)
        return {};
    QList<const QWidget *> panes;
    for (int i = 0; i < split->count(); ++i) {
        if (split->widget(i)->isVisible() && split->widget(i)->height() > 0)
            panes.append(split->widget(i));
    }
    for (const QWidget *idle : panes) {
        const QAbstractItemView *log = mainListOf(idle);
        if (!log || log->verticalScrollBar()->maximum() > 0
            || idle->height() <= std::max(leastHeight(idle), idle->sizeHint().height()))
            continue;
        const int unused = log->viewport()->height() - linesHeight(log);
        if (unused * 2 < log->viewport()->height())
            continue;
        for (const QWidget *busy : panes) {
            const QAbstractItemView *list = busy == idle ? nullptr : mainListOf(busy);
            if (!list || list->verticalScrollBar()->maximum() == 0)
                continue;
            const int rowHeight = std::max(1, list->visualRect(list->model()->index(0, 0, list->rootIndex())).height());
            const int rowsShown = list->viewport()->height() / rowHeight;
            if (rowsShown >= kFewRows)
                continue;
            return QStringLiteral("%1 keeps %2 px empty while %3 shows %4 rows of its %5")
                .arg(widgetName(log))
                .arg(unused)
                .arg(widgetName(list))
                .arg(rowsShown)
                .arg(list->model()->rowCount(list->rootIndex()));
        }
    }
    return {};
}

// How much of a text box's room its lines leave empty.
int unusedByText(const QAbstractScrollArea *box)
{
    const QTextDocument *document = nullptr;
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(box))
        document = plain->document();
    else if (const auto *rich = qobject_cast<const QTextEdit *>(box))
        document = rich->document();
    if (!document || box->verticalScrollBar()->maximum() > 0)
        return 0;
    const int lines = qobject_cast<const QPlainTextEdit *>(box)
        ? int(document->blockCount() * box->fontMetrics().lineSpacing() + 2 * document->documentMargin())
        : int(document->size().height());
    return std::max(0, box->viewport()->height() - lines);
}

// A column of a sheet whose text box keeps most of its room empty while a list above or
// below it shows a few rows of what it holds and scrolls: the room belongs to the list.
QString idleTextBoxProblem(const QBoxLayout *column)
{
    if (column->direction() != QBoxLayout::TopToBottom && column->direction() != QBoxLayout::BottomToTop)
        return {};
    QList<const QWidget *> parts;
    for (int i = 0; i < column->count(); ++i) {
        if (const QWidget *part = column->itemAt(i)->widget(); part && part->isVisible())
            parts.append(part);
    }
    for (const QWidget *idle : std::as_const(parts)) {
        const auto *box = qobject_cast<const QAbstractScrollArea *>(idle);
        const int unused = box ? unusedByText(box) : 0;
        if (unused * 2 < (box ? box->viewport()->height() : 1))
            continue;
        for (const QWidget *busy : std::as_const(parts)) {
            const QAbstractItemView *list = busy == idle ? nullptr : mainListOf(busy);
            if (!list || list->verticalScrollBar()->maximum() == 0)
                continue;
            const int rowHeight = std::max(1, list->visualRect(list->model()->index(0, 0, list->rootIndex())).height());
            const int rowsShown = list->viewport()->height() / rowHeight;
            if (unused < rowHeight || rowsShown >= kFewRows)
                continue;
            return QStringLiteral("%1 keeps %2 px empty while %3 shows %4 rows of its %5")
                .arg(widgetName(idle))
                .arg(unused)
                .arg(widgetName(list))
                .arg(rowsShown)
                .arg(list->model()->rowCount(list->rootIndex()));
        }
    }
    return {};
}

// The widgets a row that flips to a stack places, through the rows nested in it.
void collectPlaced(const QWidget *row, QList<const QWidget *> &placed)
{
    const auto children = row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children) {
        if (child->isWindow() || !child->isVisible())
            continue;
        if (qobject_cast<const FlipRow *>(child))
            collectPlaced(child, placed);
        else
            placed.append(child);
    }
}

// A bar whose rows of controls wrap, so that it stands on three lines or more: in a
// narrow window the bar takes the room of the rows it serves.
QString stackedBarProblem(const QWidget *bar)
{
    QList<const QWidget *> placed;
    int rows = 0;
    const auto children = bar->findChildren<FlipRow *>(Qt::FindDirectChildrenOnly);
    for (const FlipRow *row : children) {
        if (row->isVisible()) {
            collectPlaced(row, placed);
            ++rows;
        }
    }
    if (placed.isEmpty() || qobject_cast<const FlipRow *>(bar))
        return {};
    QList<std::pair<int, int>> spans;
    for (const QWidget *widget : std::as_const(placed)) {
        const int top = widget->mapTo(bar, QPoint(0, 0)).y();
        spans.append({top, top + widget->height()});
    }
    std::sort(spans.begin(), spans.end());
    int lines = 0;
    int bottom = std::numeric_limits<int>::min();
    for (const auto &[top, end] : spans) {
        if (top >= bottom) {
            ++lines;
            bottom = end;
        } else {
            bottom = std::max(bottom, end);
        }
    }
    if (lines < 3 || lines == rows)
        return {};
    return QStringLiteral("stacks its controls on %1 lines").arg(lines);
}

} // namespace

namespace placement {

void lookAt(QWidget *widget, const Look &look, Findings &found)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        found.about(edit, growingFieldProblem(edit));
    if (const auto *area = qobject_cast<const QScrollArea *>(widget))
        found.about(area, scrolledRowProblem(area));
    if (const auto *split = qobject_cast<const QSplitter *>(widget))
        found.about(split, idlePaneProblem(split));
    if (const auto *column = qobject_cast<const QBoxLayout *>(widget->layout()))
        found.about(widget, idleTextBoxProblem(column));
    found.about(widget, stackedBarProblem(widget));
    found.about(widget, movedEditorProblem(widget, look.window));
    found.add(placementProblems(widget));
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(widget))
        found.add(rowsPastTheEdgeProblems(area));
}

void noteSettled(QWidget *window)
{
    const auto widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (widget->window() != window || !widget->isVisibleTo(window) || !isEditor(widget))
            continue;
        // The first place at this size counts: a later move is what the check reports.
        if (widget->property(kSettledPlace).toRect().size() != window->size())
            widget->setProperty(kSettledPlace, QRect(widget->mapTo(window, QPoint(0, 0)), window->size()));
    }
}

} // namespace placement

} // namespace marlox::layoutcheck
