#include "views/shared/ClearButton.h"

#include "views/shared/Icons.h"

#include <QAction>
#include <QLineEdit>

namespace marlox {

void enableClearButton(QLineEdit &edit)
{
    edit.setClearButtonEnabled(true);
    // The button shows the icon of the action Qt keeps for it under this name.
    if (auto *clear = edit.findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setIcon(Icons::symbol(QStringLiteral("xmark.circle.fill"), edit.palette()));
}

} // namespace marlox
