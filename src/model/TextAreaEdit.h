#pragma once

#include <QString>

namespace marlox {

// A multi-line text area cannot hold every value as it is: a CR LF, a lone CR and a line
// feed all become one paragraph mark of its own (U+2029) in its raw text. The value that
// an edit there means is the original value with only the changed stretch replaced, so
// that whatever the user did not touch, line ends included, stays as it was; a line
// break typed in the area becomes a line feed.
//
// `shownBefore` is the area's raw text as it showed `value`, `shownAfter` its raw text
// now. When `shownBefore` is not what the area makes of `value`, the area's text is all
// there is to go by: it is answered with its paragraph marks as line feeds.
QString editedValue(const QString &value, const QString &shownBefore, const QString &shownAfter);

} // namespace marlox
