#pragma once

#include <QString>

namespace marlox {

// A text typed for a MongoDB field, as the shell value that keeps the field's BSON type
// (`type` as the driver names it: "int", "long", "double", "decimal", "string", "date",
// "objectId", …): 3 typed into a double is written 3.0, into a string "3", into a long
// NumberLong("3"). A text that does not read as a value of that type, and a text for any
// other type, is written as mongoValue() makes it.
QString mongoValueOfType(const QString &text, const QString &type);

} // namespace marlox
