#pragma once

#include "drivers/postgres/PostgresSession.h"
#include "model/ExplainPlan.h"

#include <QString>

namespace marlox::postgres {

// The plan of the one statement in `text` (blocking, on the driver's queue). With
// `analyze` the statement really runs and is rolled back: inside a transaction the user
// opened, back to a savepoint, so that the user's own work stays. Throws DatabaseError
// when `text` does not hold exactly one statement, with the statement's own error
// (positioned in `text`) when it fails, "EXPLAIN returned no plan" when no plan arrives,
// and the plan reader's error for text that is not a plan.
ExplainPlan explain(PostgresSession &session, const QString &text, bool analyze);

} // namespace marlox::postgres
