/*
 * Keeps Tab within a tab: finds the marked ancestor of a control, then walks Qt's focus chain to
 * the next control inside it.
 */
#include "views/shared/TabFocus.h"

#include "views/shared/KeyboardFocus.h"

#include <QWidget>

namespace marlox {

namespace {

const char kTabContent[] = "marloxTabContent";

QWidget *tabContentHolding(QWidget *widget)
{
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (up->property(kTabContent).toBool())
            return up;
        // A dialog's parents can lead on into a tab, but the dialog is no part of that tab's
        // content.
        if (up->isWindow())
            break;
    }
    return nullptr;
}

bool takesTabFocus(const QWidget *widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

} // namespace

void markTabContent(QWidget *content)
{
    content->setProperty(kTabContent, true);
    KeyboardFocus::markHome(content);
}

bool focusNextInTab(QWidget *from, bool next)
{
    QWidget *content = tabContentHolding(from);
    if (!content)
        return false;
    // The focus chain is a ring through the whole window, so the walk ends when it is back at
    // `from`.
    for (QWidget *widget = next ? from->nextInFocusChain() : from->previousInFocusChain(); widget != from;
         widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        // Children of `from` are passed over, or the keyboard would not leave it.
        if (content->isAncestorOf(widget) && !from->isAncestorOf(widget) && takesTabFocus(widget)) {
            widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

} // namespace marlox
