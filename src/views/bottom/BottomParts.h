#pragma once

#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

namespace marlox::BottomParts {

// A button at the small control size of the pane's headers and rows.
void makeSmall(QAbstractButton &button);

// A sentence that stands for an empty list: callout, secondary, centred in all the space.
QLabel *emptyText(const QString &text, QWidget *parent);

} // namespace marlox::BottomParts
