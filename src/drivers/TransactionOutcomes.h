#pragma once

#include "drivers/DatabaseConnection.h"

#include <QList>

namespace marlox {

// Marks the statements of one script that a failure undid with the end of their
// transaction, whoever began it, from what each statement was (its words, and
// PostgreSQL's command tag) and where the connection stood before and after the script:
// a failure ends PostgreSQL's implicit transaction of the script, and any transaction
// the engine reports over after it (a refused COMMIT, MySQL's deadlock). Savepoints and
// the script's own COMMIT and ROLLBACK divide and end transactions along the way.
void markTransactionOutcomes(QList<QueryResult> &results, SQLDialect dialect, TransactionState before,
                             TransactionState after);

} // namespace marlox
