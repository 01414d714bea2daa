#pragma once

#include "model/ConnectionEnums.h"

#include <QStringList>

namespace marlox::DesignTypeSuggestions {

// The types the designer's Type menu offers for an engine, most common first.
QStringList forKind(DatabaseKind kind);
// The type of a column added with the Column button.
QString defaultType(DatabaseKind kind);
// The key column a new table starts with.
QString newTableKeyType(DatabaseKind kind);

} // namespace marlox::DesignTypeSuggestions
