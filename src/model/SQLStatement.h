#pragma once

#include "model/TextRange.h"

#include <QString>

namespace marlox {

// One statement of a script, as positions in it. It keeps no text of its own: a split of
// a large dump makes hundreds of thousands of these, and copying (or even sharing) the
// script's text for each costs several times the lexing itself.
struct SQLStatement {
    TextRange range; // first to last significant token
    TextRange chunk; // from the previous separating semicolon to this one's end

    // The text of `range` in the script the statement was cut from, exactly as written.
    QString sql(const QString &script) const { return script.sliced(range.lowerBound, range.length()); }
    friend bool operator==(const SQLStatement &, const SQLStatement &) = default;
};

} // namespace marlox
