/*
 * Asks a scrolled form for its height at the viewport's width, or for its size hint if width plays
 * no part.
 */
#include "support/ScrolledForm.h"

#include <QScrollArea>

namespace marlox::test {

int formHeightShown(const QScrollArea &scroll)
{
    const QWidget &form = *scroll.widget();
    return form.hasHeightForWidth() ? form.heightForWidth(scroll.viewport()->width()) : form.sizeHint().height();
}

} // namespace marlox::test
