#pragma once

// What every target does with libFuzzer's bytes: read them as the UTF-8 text a user,
// a file or a server would hand us (invalid sequences become replacement characters,
// as they do everywhere else in the program).
#include <QString>

#include <cstddef>
#include <cstdint>

namespace marlox::fuzz {

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A finding the sanitizers cannot see: a broken promise of the code under test.
#define FUZZ_CHECK(condition)                                                                                         \
    do {                                                                                                              \
        if (!(condition))                                                                                             \
            __builtin_trap();                                                                                         \
    } while (false)

} // namespace marlox::fuzz
