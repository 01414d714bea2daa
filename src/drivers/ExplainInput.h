#pragma once

#include "model/SQLText.h"

namespace marlox {

// The one statement an explain may look at. Several statements are refused rather than
// explained in part: an engine handed the whole text would run the ones after the
// first for real. Throws DatabaseError for none or several.
SQLText::Statement explainedStatement(const QString &text, SQLText::Flavour flavour = SQLText::Flavour::standard);

} // namespace marlox
