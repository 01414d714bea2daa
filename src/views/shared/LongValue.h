#pragma once

#include <QString>

class QLineEdit;

namespace marlox::LongValue {

// Qt lays a line field's whole text out when it is shown and again at every key, about a
// microsecond and tens of bytes per character: a value of 10 MB on one line takes the
// window away for many seconds each time. The one-line editors show a longer value by its
// start, read only; the inspector's Cell mode holds any length (ExactTextArea).
inline constexpr qsizetype kLongestShownWhole = 1 << 18; // 262,144 characters

inline bool isTooLongToShowWhole(const QString &value)
{
    return value.size() > kLongestShownWhole;
}

// Why a one-line field shows only the start of a value of `length` characters.
QString tooLongForFieldNote(qsizetype length);

// A line field holds 32,767 characters unless told otherwise, and quietly cuts a longer
// text it is given: this one holds any.
void holdAnyLength(QLineEdit &field);

} // namespace marlox::LongValue
