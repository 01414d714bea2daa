/*
 * Sets up the small buttons and the empty-list sentence that views of the pane share, keeping
 * their look in one place.
 */
#include "views/bottom/BottomParts.h"

#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"

#include <QAbstractButton>
#include <QLabel>

namespace marlox::BottomParts {

void makeSmall(QAbstractButton &button)
{
    button.setFont(Fonts::ui(11));
}

QLabel *emptyText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel would otherwise guess; markup characters stay literal.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::callout());
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    SheetParts::makeSecondary(*label);
    return label;
}

} // namespace marlox::BottomParts
