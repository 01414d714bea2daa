#pragma once

#include <QStringView>

#include <optional>

namespace marlox {

// The reverse of an enumeration's toString(): the case whose raw text equals `text`
// exactly (letter case included), or nothing. `cases` lists every case.
template <typename Enum, typename Cases>
std::optional<Enum> fromRawText(QStringView text, const Cases &cases)
{
    for (const Enum value : cases) {
        if (toString(value) == text)
            return value;
    }
    return std::nullopt;
}

} // namespace marlox
