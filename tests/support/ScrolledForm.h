#pragma once

class QScrollArea;

namespace marlox::test {

// The height the form inside `scroll` needs at the width it is shown at, its wrapped notes
// counted in the lines they take there (a size hint guesses a narrower width).
int formHeightShown(const QScrollArea &scroll);

} // namespace marlox::test
