/*
 * Swaps a push button's label between its accessible name and nothing, keeping the tool tip in
 * step.
 */
#include "views/shared/ButtonWords.h"

#include <QPushButton>

namespace marlox {

void showButtonWords(QPushButton &button, bool words)
{
    const QString name = button.accessibleName();
    button.setText(words ? name : QString());
    // Only a tip equal to the name is dropped, so other help text survives.
    if (words && button.toolTip() == name)
        button.setToolTip(QString());
    else if (!words && button.toolTip().isEmpty())
        button.setToolTip(name);
}

} // namespace marlox
