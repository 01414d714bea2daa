#pragma once

class QLineEdit;
class QString;

namespace marlox {

// The width at which `field` shows `text` whole: the text, the field's own margin on each
// side of it (as QLineEdit keeps it) and room for a first letter leaning left, the room its clear button keeps even while hidden
// (as QLineEdit sizes its side buttons) and whatever the style draws around its contents.
int fieldWidthShowing(const QLineEdit &field, const QString &text);

// Keeps `field` wide enough for its placeholder whole, in its current font and style: a
// cut placeholder ("Search hist…") no longer says what the field is for.
void keepPlaceholderWhole(QLineEdit &field);

} // namespace marlox
