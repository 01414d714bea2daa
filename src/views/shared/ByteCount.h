#pragma once

#include <QString>

namespace marlox {

// A file or table size in decimal (SI) units with the locale's decimal mark: "512 bytes",
// "1.5 kB", "999.7 kB", "2.1 MB". One decimal at most, none when it is zero; a size that
// rounds to 1000 of a unit reads as one of the next.
QString byteCount(qint64 bytes);

} // namespace marlox
