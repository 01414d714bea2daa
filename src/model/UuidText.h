#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace marlox {

// The standard text of a UUID: 36 characters, upper-case hexadecimal in groups of
// 8-4-4-4-12. QUuid prints lower case and with braces, so every stored or shown id
// goes through here.
QString uuidText(const QUuid &id);

// Reads exactly the 36-character form, in either letter case; braces, missing hyphens
// or stray characters give nothing.
std::optional<QUuid> uuidFromText(QStringView text);

} // namespace marlox
