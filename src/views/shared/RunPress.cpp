/*
 * Passes a press on to the tab together with the desktop's double-click interval in milliseconds.
 */
#include "views/shared/RunPress.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace marlox {

void pressRunControl(TabModel &tab, TabModel::RunPress what, TabModel::PressedBy by)
{
    tab.press(what, by, std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
}

} // namespace marlox
