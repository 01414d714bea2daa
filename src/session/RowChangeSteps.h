#pragma once

#include "drivers/DatabaseConnection.h"
#include "model/DatabaseError.h"
#include "model/PendingChanges.h"
#include "model/QueryResult.h"
#include "model/SQLDialect.h"
#include "model/Schema.h"

#include <QStringList>

#include <QCoroTask>

#include <memory>

#include <exception>

namespace marlox {

// The steps every row change is made of: one staged row at a time, its transaction, the
// key it returns, and the error the user sees.
namespace RowChangeSteps {

// One staged row change on its own, with the key of the row it targets (none for an
// insert).
struct StagedRow {
    PendingChanges change;
    std::optional<RowKey> key;

    bool isDelete() const { return !change.deletes.isEmpty(); }
    // An edit of a row that the same changes delete first: the deletion wins and the
    // edit finds no row.
    bool isUpdateOfDeletedRow(const PendingChanges &all) const
    {
        return !isDelete() && key && all.deletes.contains(*key);
    }
};

// Every staged change on its own, in the order PendingChanges::sql() renders them:
// deletions, then updates, each in key order, then inserts in staging order.
QList<StagedRow> stagedRows(const PendingChanges &pending);

// `pending` without the changes in `done`.
PendingChanges withoutRows(PendingChanges pending, const QList<StagedRow> &done);

// Opens the transaction of a row change. SQLite takes its write lock at once, so no
// other connection can write between a row's check and its statement, and waits for it
// no longer than PostgreSQL waits for its table lock. Keeps in `busyTimeout` the SQLite
// busy timeout to put back afterwards with restoreBusyTimeout(), even when it throws.
QCoro::Task<void> beginRowChange(std::shared_ptr<DatabaseConnection> connection, std::optional<QString> *busyTimeout);
QCoro::Task<void> restoreBusyTimeout(std::shared_ptr<DatabaseConnection> connection, std::optional<QString> timeout);
// ROLLBACK; answers its failure, nothing when it went through.
QCoro::Task<std::optional<DatabaseError>> rollBack(std::shared_ptr<DatabaseConnection> connection);
// ROLLBACK, whose own failure is dropped: the failure that led to it is the one to report.
QCoro::Task<void> rollBackQuietly(std::shared_ptr<DatabaseConnection> connection);

// The statement for SQLite with OR ABORT, which keeps a conflict clause of the table
// from ignoring the row or replacing another one behind the change's back; unchanged
// for the other engines.
QString abortingOnConflict(const QString &statement, SQLDialect dialect);

// `statement` followed by a RETURNING clause naming the identifier's key columns.
QString returningKey(const QString &statement, const RowIdentifier &identifier, SQLDialect dialect);

// The single returned row of a statement that must touch exactly one row, as a key;
// nothing for any other outcome.
std::optional<RowKey> returnedKey(const QList<QueryResult> &results);

// A caught failure as the error the user sees.
DatabaseError asDatabaseError(const std::exception_ptr &failure);

} // namespace RowChangeSteps

} // namespace marlox
