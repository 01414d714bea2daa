/*
 * Runs the rule families over a window's visible widgets and gathers their faults as lines of
 * text. One picture is taken first; the window-wide rules and a walk down the widget tree then add
 * to the same Findings, whose lines get the window's name at the end. Noting settled windows is a
 * pass of its own, which reports nothing.
 */
#include "layoutcheck/LayoutCheck.h"

#include "layoutcheck/Measures.h"
#include "layoutcheck/Rules.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace marlox {

namespace layoutcheck {

void Findings::about(const QWidget *widget, const QString &problem)
{
    // Rules return an empty string where they find no fault, so callers pass results on untested.
    if (!problem.isEmpty())
        m_lines.append(widgetName(widget) + QStringLiteral(": ") + problem);
}

void Findings::add(const QString &problem)
{
    if (!problem.isEmpty())
        m_lines.append(problem);
}

void Findings::add(const QStringList &problems)
{
    // Taken as they are: an empty string in the list would count as a fault.
    m_lines.append(problems);
}

namespace {

void walk(QWidget *widget, const Look &look, Findings &found)
{
    cutTexts::lookAt(widget, look, found);
    placement::lookAt(widget, look, found);
    sheets::lookAt(widget, look, found);
    reading::lookAt(widget, look, found);
    buttons::lookAt(widget, look, found);
    const auto children = widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        // A dialog parented here is a top-level widget too, checked under its own name and picture
        // by layoutProblemsOfVisibleWindows; descending into it would tell its faults twice.
        if (!child->isWindow() && child->isVisible())
            walk(child, look, found);
    }
}

} // namespace

} // namespace layoutcheck

QStringList layoutProblems(QWidget *window)
{
    using namespace layoutcheck;
    if (!window || !window->isVisible())
        return {};
    // Opaque 32-bit pixels let rules compare colours as plain QRgb values.
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Findings found;
    sheets::lookAtWindow(window, found);
    cutTexts::lookAtWindow(window, found);
    walk(window, Look{shot, window}, found);
    buttons::lookAtWindow(window, found);
    reading::lookAtWindow(window, found);
    pressed::lookAtWindow(window, found);
    QStringList problems = found.lines();
    // A window titled "Export" gives "Export › pathEdit: …".
    const QString prefix = windowName(window) + QStringLiteral(" › ");
    for (QString &problem : problems)
        problem.prepend(prefix);
    return problems;
}

QStringList layoutProblemsOfVisibleWindows()
{
    QStringList problems;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && window->windowType() != Qt::ToolTip)
            problems.append(layoutProblems(window));
    }
    return problems;
}

void noteSettledWindows()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible())
            continue;
        layoutcheck::sheets::noteSettled(window);
        layoutcheck::placement::noteSettled(window);
    }
}

} // namespace marlox
