#pragma once

#include "model/TextRange.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

// Included into every test file by the build. Readable failure messages for Qt texts in GoogleTest assertions (found by argument-
// dependent lookup; without these a QString prints as a list of bytes).
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *out << (i ? ", " : "");
        PrintTo(list[i], out);
    }
    *out << '}';
}

namespace marlox {
inline void PrintTo(const TextRange &range, std::ostream *out)
{
    *out << '[' << range.lowerBound << ", " << range.upperBound << ')';
}
} // namespace marlox
