/*
 * Applies a table tab's staged row changes in one transaction and records each row as it was
 * before and after, so that the apply can be undone. For each staged row applyReversibleRows takes
 * a snapshot, runs the statement and reads the row back; after COMMIT the record joins the undo
 * history. A failure before that goes to abandonRowChange, which rolls back and returns the error.
 * While m_changingRows is set, disconnect(), selectDatabase() and a second apply are refused.
 */
#include "session/RowChangeSteps.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "store/LocalStore.h"

#include <QElapsedTimer>

namespace marlox {

namespace {

using namespace RowChangeSteps;

// SQLite's OR ABORT keeps a conflict clause of the table from replacing or ignoring
// rows behind the apply's back.
QString withAbortOnConflict(const QString &statement, SQLDialect dialect)
{
    if (dialect.kind() != SQLDialect::sqlite)
        return statement;
    // Both keywords have six letters, so sliced(6) keeps the space after them: "INSERT INTO t"
    // becomes "INSERT OR ABORT INTO t". A statement with another start, such as a DELETE, passes
    // unchanged.
    if (statement.startsWith(QStringLiteral("INSERT INTO")))
        return QStringLiteral("INSERT OR ABORT") + statement.sliced(6);
    if (statement.startsWith(QStringLiteral("UPDATE ")))
        return QStringLiteral("UPDATE OR ABORT") + statement.sliced(6);
    return statement;
}

} // namespace

QCoro::Task<std::optional<DatabaseError>> Session::applyReversibleRows(TabModel *tab)
{
    if (!m_connection || !tab || tab->state().kind.kind != TabKind::table || !m_state.is(SessionState::connected)
        || m_config.readOnly || !tab->supportsSavedUndo() || m_changingRows || !m_running.isEmpty() || m_applyingTab
        || m_bulkWriter)
        co_return DatabaseError(QStringLiteral("Wait for the current operation to finish before applying changes."));

    // Every step has to use the connection that holds the open transaction, even if m_connection
    // is replaced during an await.
    const std::shared_ptr<DatabaseConnection> connection = m_connection;
    const QPointer<Session> self(this);
    const QPointer<TabModel> tabAlive(tab);
    const SQLDialect dialect = this->dialect();
    // Set before the first co_await, so that no second apply passes the check above while this one
    // waits. The success path and abandonRowChange both have to clear it again.
    setChangingRows(true);
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    QElapsedTimer clock;
    clock.start();
    // The tab's state is copied before the first await, because the tab may be closed or edited
    // while the statements run.
    const QStringList historyTexts = tab->applySQL();
    const TableRef table = tab->state().kind.tableRef;
    const RowIdentifier identifier = tab->rowIdentifier();
    const PendingChanges pending = tab->pending();
    const QSet<QString> binaryColumns = tab->binaryColumns();
    const QList<StagedRow> items = stagedRows(pending);

    RowUndoEntry entry;
    std::optional<QString> busyTimeout;
    std::exception_ptr failure;
    try {
        co_await beginRowChange(connection, &busyTimeout);
        co_await lockUndoTable(table, connection);
        entry.columns = co_await undoColumns(table, connection);
        entry.definition = co_await connection->tableDDL(table);
        entry.table = table;
        entry.identifier = identifier;
        entry.date = QDateTime::currentDateTimeUtc();

        for (const StagedRow &item : items) {
            // The delete of the same row follows from its own item. Skipping the update also lets
            // the delete's snapshot show the row as it was before the apply.
            if (item.isUpdateOfDeletedRow(pending))
                continue;
            std::optional<RowSnapshot> before;
            // An item without a key has no earlier row to read, and its before stays empty in the
            // record.
            if (item.key) {
                before = co_await snapshot(entry, *item.key, connection);
                if (!before)
                    throw DatabaseError(QStringLiteral("A row no longer exists. Refresh the table before applying changes."));
            }
            const QString statement = item.change.sql(table, identifier, dialect, binaryColumns).value(0);
            const QString sent = returningKey(withAbortOnConflict(statement, dialect), identifier, dialect);
            // The key is taken from the statement's result and not from item.key, because a new
            // row has none beforehand and an update may change it. The row is read back by this
            // key.
            const std::optional<RowKey> key = returnedKey(co_await connection->execute(sent));
            if (!key)
                throw DatabaseError(QStringLiteral("Expected to change exactly one row. Your changes were rolled back."));

            if (item.isDelete()) {
                entry.changes.append(RowChange{before, std::nullopt});
                continue;
            }
            // Without the row as the apply left it, an undo could not check or restore it.
            const std::optional<RowSnapshot> after = co_await snapshot(entry, *key, connection);
            if (!after)
                throw DatabaseError(QStringLiteral("A changed row could not be read back. Your changes were rolled back."));
            entry.changes.append(RowChange{before, after});
        }
        // Inside the try block, so a refused commit takes the rollback path as well.
        co_await connection->execute(QStringLiteral("COMMIT"));
    } catch (...) {
        // C++ does not allow co_await inside a catch block, so the exception is kept and the
        // rollback runs after it.
        failure = std::current_exception();
    }

    if (failure) {
        auto abandoning = abandonRowChange(failure, connection, busyTimeout);
        co_return co_await std::move(abandoning);
    }
    co_await restoreBusyTimeout(connection, busyTimeout);
    // The rows are committed whether or not the session still exists, so this is a success.
    if (!self)
        co_return std::nullopt;

    for (const QString &text : historyTexts) {
        HistoryEntry history;
        history.connectionID = m_id;
        history.sql = text;
        history.startedAt = startedAt;
        // Measured from the start of the whole apply, so it is not the time of a single statement.
        history.durationMs = clock.elapsed();
        history.ok = true;
        history.rowCount = 1;
        m_store.addHistory(history);
    }
    bumpHistoryVersion();

    QList<RowUndoEntry> entries = m_rowUndoHistory;
    entries.append(entry);
    // The new entry is appended first and the oldest ones dropped, so the latest apply stays
    // undoable when the limit is reached.
    while (entries.size() > kMaxRowUndoEntries)
        entries.removeFirst();
    setRowUndoHistory(entries);

    log(QStringLiteral("Applied ") + QString::number(entry.changes.size()) + QStringLiteral(" row change(s) to ")
        + plainTableName(table) + QStringLiteral(". Undo is available until disconnect."));
    if (tabAlive)
        tabAlive->discard();
    // Cleared before the refresh is awaited, so that a slow reload does not hold up disconnect()
    // or the next apply.
    setChangingRows(false);
    co_await refreshTablePages();
    co_return std::nullopt;
}

// The order matters: the rollback and the timeout still need the connection, while
// handleConnectionFailure gives it up if the error means it is lost. The connection is passed in
// so that the rollback also runs when the session is gone.
QCoro::Task<DatabaseError> Session::abandonRowChange(std::exception_ptr failure,
                                                     std::shared_ptr<DatabaseConnection> connection,
                                                     std::optional<QString> busyTimeout)
{
    const QPointer<Session> self(this);
    const DatabaseError error = asDatabaseError(failure);
    co_await rollBackQuietly(connection);
    co_await restoreBusyTimeout(connection, busyTimeout);
    if (self) {
        setChangingRows(false);
        handleConnectionFailure(error, connection.get());
    }
    co_return error;
}

} // namespace marlox
