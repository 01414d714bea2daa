#pragma once

#include <QtGlobal>

namespace marlox {

// A half-open range of positions in a text, counted in UTF-16 code units (QString
// indices), as statement ranges and editor selections are.
struct TextRange {
    qsizetype lowerBound = 0;
    qsizetype upperBound = 0;

    qsizetype length() const { return upperBound - lowerBound; }
    bool isEmpty() const { return upperBound <= lowerBound; }
    bool contains(qsizetype position) const { return position >= lowerBound && position < upperBound; }

    friend bool operator==(const TextRange &, const TextRange &) = default;
};

} // namespace marlox
