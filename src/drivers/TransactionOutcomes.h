#pragma once

#include "drivers/DatabaseConnection.h"

#include <QList>

namespace marlox {

// Marks the statements of one script that the end of their transaction, or a rollback
// to a savepoint set before them, undid, whoever began the transaction, from what each
// statement was (its words, and PostgreSQL's command tag) and where the connection stood
// before and after the script: the script's own ROLLBACK and ROLLBACK TO SAVEPOINT; a
// failure that ends PostgreSQL's implicit transaction of the script, and any transaction
// the engine reports over after it (a refused COMMIT, MySQL's deadlock). Savepoints and
// the script's COMMIT divide and end transactions along the way.
void markTransactionOutcomes(QList<QueryResult> &results, SQLDialect dialect, TransactionState before,
                             TransactionState after);

// What a script did to the work that earlier runs left in the transaction open before it.
struct EarlierWork {
    // What undid it (all of it, or what followed `savepoint`); nothing while it stands.
    std::optional<Reversal> undoneBy;
    // Set by an earlier run: a ROLLBACK TO it undid only what followed it.
    QString savepoint;
};

// Read the way `markTransactionOutcomes` reads the script.
EarlierWork earlierWorkFate(const QList<QueryResult> &results, SQLDialect dialect, TransactionState before,
                            TransactionState after);

} // namespace marlox
