#pragma once

namespace marlox {

class AppModel;

// Builds the diagnostics report right away, then offers to save it: as a sheet on the
// active window, or as a free-standing panel without one.
void exportDiagnostics(AppModel &app);

} // namespace marlox
