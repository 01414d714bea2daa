#pragma once

class QLineEdit;

namespace marlox {

// Turns on a line edit's own clear button (shown while there is text, clearing it as an
// edit would) under the screens' clear symbol in the field's text colour. Qt takes that
// button's icon from the desktop's icon theme, which a dark colour scheme often leaves at
// its light variant: a dark mark on a dark field.
void enableClearButton(QLineEdit &edit);

} // namespace marlox
