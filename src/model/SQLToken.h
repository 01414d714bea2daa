#pragma once

#include "model/TextRange.h"

namespace marlox {

// What the lexer makes of a stretch of SQL text.
enum class SQLTokenKind { keyword, identifier, string, number, comment, op, punct, whitespace };

// One lexed stretch of text: its kind and the UTF-16 range it covers.
struct SQLToken {
    SQLTokenKind kind = SQLTokenKind::punct;
    TextRange range;

    friend bool operator==(const SQLToken &, const SQLToken &) = default;
};

} // namespace marlox
