#pragma once

#include "app/DiagnosticsReport.h"

#include <optional>

namespace marlox {

class AppModel;

// The selected connection's session as the diagnostics report describes it: its state,
// engine, SSH authentication and tabs. Asking creates the session when the selected
// record has none yet; nothing without a selection or for an id without a record.
std::optional<DiagnosticsSession> selectedSessionFacts(AppModel &app);

} // namespace marlox
