#pragma once

#include <QtGlobal>

namespace marlox {

// Whether something holds, as far as the text read so far tells.
enum class Knowledge : quint8 { no, yes, unknown };

inline Knowledge negation(Knowledge k)
{
    return k == Knowledge::unknown ? k : (k == Knowledge::yes ? Knowledge::no : Knowledge::yes);
}

// Whether both hold.
inline Knowledge both(Knowledge a, Knowledge b)
{
    if (a == Knowledge::no || b == Knowledge::no)
        return Knowledge::no;
    return a == Knowledge::yes && b == Knowledge::yes ? Knowledge::yes : Knowledge::unknown;
}

// What is known when either a or b is the truth.
inline Knowledge either(Knowledge a, Knowledge b)
{
    return a == b ? a : Knowledge::unknown;
}

} // namespace marlox
