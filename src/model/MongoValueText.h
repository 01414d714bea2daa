#pragma once

#include <QStringView>

namespace marlox {

// Shape checks for texts spliced into MongoDB shell commands. They recognise values,
// they do not parse them: the command parser does that later.

// One balanced document or array: brackets and parentheses matched outside strings,
// strings closed, no ";" outside strings, and nothing after the closing bracket.
bool isSingleShellDocument(QStringView text);
// ObjectId("…") or ISODate("…") around one plain string without quotes or backslashes.
bool isShellConstructor(QStringView text);
// A complete JSON string literal, quotes included.
bool isJsonStringLiteral(QStringView text);

} // namespace marlox
