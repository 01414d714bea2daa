#pragma once

#include "model/TextRange.h"

#include <QList>
#include <QStringView>

namespace marlox {

// Where `term` occurs in `text` (lines separated by line feeds) by the editor's find
// rules, for the matches that overlap `window`:
// - a match lies within one line;
// - each line is searched left to right from its start, each search going on where the
//   last match ended, as stepping through the matches does: "aa" is found twice in
//   "aaaa", at 0 and 2, never at 1;
// - without case, characters compare by Qt's one-to-one case folding ("Σ" finds "ς",
//   "ß" does not find "SS");
// - a no-break space in the text is found by a plain space.
QList<TextRange> findMatches(QStringView text, QStringView term, Qt::CaseSensitivity cs, TextRange window);

} // namespace marlox
