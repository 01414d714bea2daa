/*
 * Takes back the newest saved row change of a session and drops it from the undo history. The
 * table must still have its recorded structure, and each changed row must still match its recorded
 * state before its inverse runs. An exception on the way to COMMIT goes to abandonRowChange. After
 * the commit, older entries follow rows that moved, and the table pages are refreshed.
 */
#include "session/RowChangeSteps.h"
#include "session/Session.h"

namespace marlox {

namespace {

using namespace RowChangeSteps;

// A restored row keeps its values but, under ctid addressing, not its address: older
// entries of the same table must follow their rows to where they now live.
void repointAfterKeys(QList<RowUndoEntry> &entries, const TableRef &table,
                      const QList<std::pair<RowKey, RowKey>> &moved)
{
    for (RowUndoEntry &entry : entries) {
        if (entry.table != table)
            continue;
        // Only the after key is rewritten. If an older entry moved a row from A to B and undoing
        // the newest one put it at C, the pair (B, C) turns that after key into C; its before key
        // A must stay, as it matches the after key of a still older entry.
        for (RowChange &change : entry.changes) {
            if (!change.after)
                continue;
            for (const auto &[oldKey, newKey] : moved) {
                if (change.after->key == oldKey)
                    change.after->key = newKey;
            }
        }
    }
}

} // namespace

bool Session::canUndoRows() const
{
    return !m_rowUndoHistory.isEmpty() && m_state.is(SessionState::connected) && m_connection && !m_config.readOnly
        && m_autoCommit && !m_inTransaction && !m_changingRows && m_running.isEmpty() && !m_applyingTab
        && !m_bulkWriter
        && !hasPendingTabEdits();
}

QCoro::Task<std::optional<DatabaseError>> Session::undoLastRowChange()
{
    if (!canUndoRows() || !m_connection)
        co_return DatabaseError(QStringLiteral("Finish your pending edits or transaction before undoing a saved change."));

    const RowUndoEntry entry = m_rowUndoHistory.last();
    const std::shared_ptr<DatabaseConnection> connection = m_connection;
    const QPointer<Session> self(this);
    const SQLDialect dialect = this->dialect();
    // Nothing suspends between the check above and this flag, so a second undo is refused by
    // canUndoRows.
    setChangingRows(true);

    QList<std::pair<RowKey, RowKey>> moved;
    std::optional<QString> busyTimeout;
    // A catch block cannot co_await, so the exception is kept and handled after it.
    std::exception_ptr failure;
    try {
        co_await beginRowChange(connection, &busyTimeout);
        co_await lockUndoTable(entry.table, connection);
        const DatabaseError structureChanged(
            QStringLiteral("The table structure changed. This saved change cannot be undone safely."));
        if (co_await undoColumns(entry.table, connection) != entry.columns)
            throw structureChanged;
        if (co_await connection->tableDDL(entry.table) != entry.definition)
            throw structureChanged;

        // Changes 1, 2, 3 are undone as 3, 2, 1, so each finds the rows as its own step left them.
        for (auto change = entry.changes.crbegin(); change != entry.changes.crend(); ++change) {
            if (change->after) {
                const std::optional<RowSnapshot> current = co_await snapshot(entry, change->after->key, connection);
                if (current != change->after)
                    throw DatabaseError(QStringLiteral("A row changed or was removed since this action. Nothing was undone. "
                                                       "Refresh the table and review the row."));
            }
            // Only the address changed, so no statement is needed, but older entries must learn
            // that the row stays at the after key.
            if (change->before && change->after && change->before->values == change->after->values) {
                moved.append({change->before->key, change->after->key});
                continue;
            }

            const QString inverse = returningKey(entry.sql(dialect, *change), entry.identifier, dialect);
            const std::optional<RowKey> key = returnedKey(co_await connection->execute(inverse));
            if (!key)
                throw DatabaseError(QStringLiteral("The original row could not be restored. Nothing was undone."));
            // An inserted row is gone now, so there is nothing to read back.
            if (!change->before)
                continue;

            // The stored row is read again because the server may have altered the values written,
            // for example through a trigger.
            const std::optional<RowSnapshot> restored = co_await snapshot(entry, *key, connection);
            if (!restored || restored->values != change->before->values)
                throw DatabaseError(QStringLiteral("The restored values did not match the original row. Nothing was undone."));
            moved.append({change->before->key, *key});
        }
        co_await connection->execute(QStringLiteral("COMMIT"));
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        auto abandoning = abandonRowChange(failure, connection, busyTimeout);
        co_return co_await std::move(abandoning);
    }
    co_await restoreBusyTimeout(connection, busyTimeout);
    // The commit stands even if the session is gone, so this is no error.
    if (!self)
        co_return std::nullopt;

    QList<RowUndoEntry> entries = m_rowUndoHistory;
    entries.removeLast();
    if (entry.identifier.kind() == RowIdentifier::ctid)
        repointAfterKeys(entries, entry.table, moved);
    setRowUndoHistory(entries);

    log(QStringLiteral("Undid ") + QString::number(entry.changes.size()) + QStringLiteral(" row change(s) in ")
        + plainTableName(entry.table));
    // Cleared before the refresh because run and directReadRefusal turn work away while it is set.
    setChangingRows(false);
    co_await refreshTablePages();
    co_return std::nullopt;
}

} // namespace marlox
