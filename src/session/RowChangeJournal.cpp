/*
 * Applies the staged edits of a table tab in one transaction and undoes the newest applied change
 * in another. apply() and undoLast() both check the session, set its busy flag and hand their
 * statements as a body to inRowChange(), which begins, locks the table, runs the body and commits
 * or rolls back. The rows that apply() reads before and after its statements are what undoLast()
 * later compares with the table and restores. After a failure inRowChange() clears the busy flag;
 * after a commit it stays set until settle(). The journal can be destroyed during a wait, so
 * `self` is tested before the session is used again.
 */
#include "session/RowChangeJournal.h"

#include "concurrency/TextWork.h"
#include "model/CountedNoun.h"
#include "session/RowChangeSteps.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "store/LocalStore.h"

#include <QElapsedTimer>
#include <QPointer>

namespace marlox {

namespace {

using namespace RowChangeSteps;

// A restored row keeps its values but, under ctid addressing, not its address: older
// entries of the same table must follow their rows to where they now live.
void repointAfterKeys(QList<RowUndoEntry> &entries, const TableRef &table,
                      const QList<std::pair<RowKey, RowKey>> &moved)
{
    // Only `after` keys change, because undoLast() looks rows up by them. If one entry moved a row
    // from A to B and the next from B to C, undoing the second may put the row at D: the first
    // entry's `after` key B then becomes D.
    for (RowUndoEntry &entry : entries) {
        if (entry.table != table)
            continue;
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

RowChangeJournal::RowChangeJournal(Session &session) : QObject(&session), m_session(session)
{
}

QCoro::Task<std::optional<DatabaseError>> RowChangeJournal::apply(TabModel *tab)
{
    Session &s = m_session;
    if (!s.connection() || !tab || tab->state().kind.kind != TabKind::table || !s.state().is(SessionState::connected)
        || s.config().readOnly || !tab->supportsSavedUndo() || s.changingRows() || !s.running().isEmpty()
        || s.applyingTab() || s.bulkWriter())
        co_return DatabaseError(QStringLiteral("Wait for the current operation to finish before applying changes."));

    // The shared pointer keeps the connection alive through the waits, even if the session lets go
    // of it.
    const std::shared_ptr<DatabaseConnection> connection = s.connection();
    const QPointer<RowChangeJournal> self(this);
    const QPointer<TabModel> tabAlive(tab);
    // No co_await stands between the checks above and this flag, so a second apply or undo cannot
    // slip in between them.
    s.setChangingRows(true);
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    QElapsedTimer clock;
    clock.start();
    // Copied before the first wait: the tab may be closed or edited while the statements are built
    // and run.
    const ApplyStatements source = *tab->applyStatements();
    const TableRef table = source.table;
    const RowIdentifier identifier = source.identifier;
    const PendingChanges pending = source.pending;
    const QList<StagedRow> items = stagedRows(pending);
    // Each row's statement as the history keeps it and as it is sent, built beside the
    // window: a staged value may be megabytes long.
    auto building = offGuiThread([source, items] {
        QList<std::pair<QString, QString>> built;
        for (const StagedRow &item : items) {
            const QString statement = source.build(item.change).value(0);
            built.append({statement, returningKey(statement, source.identifier, source.dialect)});
        }
        return built;
    });
    const QList<std::pair<QString, QString>> statements = co_await std::move(building);
    if (!self)
        co_return std::nullopt;

    RowUndoEntry entry;
    // The body captures this frame's locals by reference. That holds because this coroutine stays
    // suspended, with its frame intact, until inRowChange() has finished.
    const std::optional<DatabaseError> failure = co_await inRowChange(table, connection, [&]() -> QCoro::Task<void> {
        entry.columns = co_await undoColumns(table, connection);
        entry.definition = co_await connection->tableDDL(table);
        entry.table = table;
        entry.identifier = identifier;
        entry.date = QDateTime::currentDateTimeUtc();

        for (qsizetype i = 0; i < items.size(); ++i) {
            const StagedRow &item = items[i];
            // With row 7 both deleted and edited, the deletion has already run. Reading row 7
            // again would find nothing and fail the whole change.
            if (item.isUpdateOfDeletedRow(pending))
                continue;
            std::optional<RowSnapshot> before;
            if (item.key) {
                before = co_await snapshot(entry, *item.key, connection);
                if (!before)
                    throw DatabaseError(QStringLiteral("A row no longer exists. Refresh the table before applying changes."));
            }
            // `statements` has one pair per item, skipped ones included, so index `i` fits both
            // lists.
            const QString sent = statements[i].second;
            // The returned key, not the staged one, finds the row afterwards: an edit of a key
            // column, or any update under ctid addressing, gives the row a new key.
            const std::optional<RowKey> key = returnedKey(co_await connection->execute(sent));
            if (!key)
                throw DatabaseError(QStringLiteral("Expected to change exactly one row. ") + changesRolledBack());

            if (item.isDelete()) {
                entry.changes.append(RowChange{before, std::nullopt});
                continue;
            }
            // Without the row as the apply left it, an undo could not check or restore it.
            const std::optional<RowSnapshot> after = co_await snapshot(entry, *key, connection);
            if (!after)
                throw DatabaseError(QStringLiteral("A changed row could not be read back. ") + changesRolledBack());
            entry.changes.append(RowChange{before, after});
        }
    });
    if (failure)
        co_return failure;
    // The commit went through, but the session that would record it is gone.
    if (!self)
        co_return std::nullopt;

    for (const auto &statement : statements) {
        HistoryEntry history;
        history.connectionID = s.id();
        // The history gets the text without the RETURNING clause, and only after the commit, so a
        // change that was rolled back leaves no entry here.
        history.sql = statement.first;
        history.startedAt = startedAt;
        history.durationMs = clock.elapsed();
        history.ok = true;
        history.rowCount = 1;
        s.store().addHistory(history);
    }
    s.bumpHistoryVersion();

    QList<RowUndoEntry> entries = m_entries;
    entries.append(entry);
    // With 50 entries saved, the new one makes 51 and the oldest is dropped.
    while (entries.size() > kMaxEntries)
        entries.removeFirst();
    setEntries(entries);

    if (tabAlive)
        tabAlive->discard();
    co_await settle(QStringLiteral("Applied ") + counted(entry.changes.size(), QStringLiteral("row change"), QStringLiteral("row changes"))
                    + QStringLiteral(" to ") + plainTableName(table)
                    + QStringLiteral(". Undo is available until disconnect."));
    co_return std::nullopt;
}

bool RowChangeJournal::canUndo() const
{
    // An undo opens a transaction of its own, so it needs auto-commit on and none already open.
    const Session &s = m_session;
    return !m_entries.isEmpty() && s.state().is(SessionState::connected) && s.connection() && !s.config().readOnly
        && s.autoCommit() && !s.inTransaction() && !s.changingRows() && s.running().isEmpty() && !s.applyingTab()
        && !s.bulkWriter() && !s.hasPendingTabEdits();
}

QCoro::Task<std::optional<DatabaseError>> RowChangeJournal::undoLast()
{
    Session &s = m_session;
    if (!canUndo())
        co_return DatabaseError(QStringLiteral("Finish your pending edits or transaction before undoing a saved change."));

    const RowUndoEntry entry = m_entries.last();
    const std::shared_ptr<DatabaseConnection> connection = s.connection();
    const QPointer<RowChangeJournal> self(this);
    const SQLDialect dialect = s.dialect();
    s.setChangingRows(true);

    QList<std::pair<RowKey, RowKey>> moved;
    const std::optional<DatabaseError> failure = co_await inRowChange(entry.table, connection, [&]() -> QCoro::Task<void> {
        const DatabaseError structureChanged(
            QStringLiteral("The table structure changed. This saved change cannot be undone safely."));
        if (co_await undoColumns(entry.table, connection) != entry.columns)
            throw structureChanged;
        // The names alone would miss a changed column type or constraint; the definition text
        // shows it.
        if (co_await connection->tableDDL(entry.table) != entry.definition)
            throw structureChanged;

        // Newest first, since later statements may depend on earlier ones. If the apply deleted
        // key 5 and then inserted a new row 5, the new row has to go before the old one can
        // return.
        for (auto change = entry.changes.crbegin(); change != entry.changes.crend(); ++change) {
            if (change->after) {
                const std::optional<RowSnapshot> current = co_await snapshot(entry, change->after->key, connection);
                // A row that is gone reads as nothing, which also differs from the saved snapshot.
                if (current != change->after)
                    throw DatabaseError(QStringLiteral("A row changed or was removed since this action. Nothing was undone. "
                                                       "Refresh the table and review the row."));
            }
            // The apply left the values as they were, so no statement is needed. Under ctid
            // addressing it still moved the row, and older entries have to learn the new address.
            if (change->before && change->after && change->before->values == change->after->values) {
                moved.append({change->before->key, change->after->key});
                continue;
            }

            const QString inverse = returningKey(entry.sql(dialect, *change), entry.identifier, dialect);
            const std::optional<RowKey> key = returnedKey(co_await connection->execute(inverse));
            if (!key)
                throw DatabaseError(QStringLiteral("The original row could not be restored. Nothing was undone."));
            // Undoing an insert removes the row, so there is nothing to read back.
            if (!change->before)
                continue;

            const std::optional<RowSnapshot> restored = co_await snapshot(entry, *key, connection);
            // Only the values are compared: the restored row may have a new key.
            if (!restored || restored->values != change->before->values)
                throw DatabaseError(QStringLiteral("The restored values did not match the original row. Nothing was undone."));
            moved.append({change->before->key, *key});
        }
    });
    if (failure)
        co_return failure;
    if (!self)
        co_return std::nullopt;

    QList<RowUndoEntry> entries = m_entries;
    // The last entry is still the one undone, as apply() and undoLast() refuse to start while the
    // busy flag is set.
    entries.removeLast();
    // The undone entry is already out of the list, so only older ones are repointed. Other
    // identifiers are made of column values, which the undo has just restored.
    if (entry.identifier.kind() == RowIdentifier::ctid)
        repointAfterKeys(entries, entry.table, moved);
    setEntries(entries);

    co_await settle(QStringLiteral("Undid ") + counted(entry.changes.size(), QStringLiteral("row change"), QStringLiteral("row changes"))
                    + QStringLiteral(" in ") + plainTableName(entry.table));
    co_return std::nullopt;
}

QCoro::Task<std::optional<DatabaseError>> RowChangeJournal::inRowChange(TableRef table,
                                                                        std::shared_ptr<DatabaseConnection> connection,
                                                                        std::function<QCoro::Task<void>()> body)
{
    // The journal goes with its session (the program quitting): the change then stops
    // at its next step and rolls back.
    const QPointer<RowChangeJournal> self(this);
    const auto stopWhenGone = [&self] {
        if (!self)
            throw TaskCancelled();
    };
    // Stays empty on PostgreSQL, or when SQLite failed before the old timeout was read;
    // restoreBusyTimeout() then does nothing.
    std::optional<QString> busyTimeout;
    // C++ allows no co_await inside a catch handler, so the exception is kept here and the
    // rollback is awaited after the block.
    std::exception_ptr failure;
    try {
        co_await beginRowChange(connection, &busyTimeout);
        stopWhenGone();
        co_await lockTable(table, connection);
        stopWhenGone();
        co_await body();
        stopWhenGone();
        // Inside the try, so that a refused COMMIT is rolled back and reported like any other
        // failure.
        co_await connection->execute(QStringLiteral("COMMIT"));
    } catch (...) {
        failure = std::current_exception();
    }

    // The busy flag is left set here: the caller still has to update the entries, and settle()
    // clears it.
    if (!failure) {
        co_await restoreBusyTimeout(connection, busyTimeout);
        co_return std::nullopt;
    }
    const DatabaseError error = asDatabaseError(failure);
    // Runs even when the transaction never began; the error that ROLLBACK then gives is dropped.
    co_await rollBackQuietly(connection);
    co_await restoreBusyTimeout(connection, busyTimeout);
    if (self) {
        m_session.setChangingRows(false);
        m_session.handleConnectionFailure(error, connection.get());
    }
    co_return error;
}

QCoro::Task<void> RowChangeJournal::settle(QString message)
{
    m_session.log(message);
    // The flag is cleared before the wait for the reload, so the session is not held busy while
    // the pages are read.
    m_session.setChangingRows(false);
    co_await m_session.refreshTablePages();
}

} // namespace marlox
