#pragma once

#include "concurrency/CancelToken.h"
#include "drivers/StrictSQLMode.h"
#include "model/DatabaseError.h"
#include "model/ResultRows.h"
#include "model/Schema.h"
#include "session/PreparedInsert.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace marlox {

class DatabaseConnection;
class Session;

// Writes rows into one table of a session as one unit: an import, a copied table.
//
// It refuses while the user's own transaction is open (it would be committed or rolled
// back with the write) and holds the session's connection from its first statement to
// its last (Session::bulkWriter), so that no other statement joins its transaction.
// BEGIN, COMMIT and ROLLBACK show in the session's transaction flag while they frame
// the write.
//
// Per engine:
// - PostgreSQL and SQLite: BEGIN, the CREATE TABLE, the batches, COMMIT; a failure
//   rolls everything back, the new table included. Each batch follows a savepoint,
//   released once it is in. An engine points at most at a value it cannot parse: the
//   rows of a batch it refuses otherwise (a constraint) are run again one at a time from
//   the savepoint to find the row, then undone. The column is the one the error names,
//   or the one whose value alone is refused alike.
// - MySQL: the CREATE TABLE (which commits on its own), then BEGIN, the batches, COMMIT,
//   all in a strict SQL mode (StrictSQLMode), so that the server refuses a value it would
//   adjust. After each batch the server's warnings are read: a value it truncated or
//   rounded all the same stops the write. A batch refused without naming its row (a
//   constraint) is searched for it as above, from a savepoint set once it is refused:
//   MySQL undoes the refused statement alone. A failure rolls back and drops a table the
//   write created, over a new connection when the old one was lost (when none can be
//   made, the outcome is reported as unknown); rows of a table that cannot roll back
//   (MyISAM) stay and are reported, up to the refused one.
// - MongoDB: no transaction and no CREATE (a collection is made by its first insert);
//   insertMany batches; rows of batches already written stay and are reported.
//
// Usage: begin(), write() as often as needed, then commit(); on any failure abandon()
// with the exception, which undoes what it can and answers the error to show.
class TableRowWriter {
public:
    explicit TableRowWriter(Session &session);
    ~TableRowWriter();
    TableRowWriter(const TableRowWriter &) = delete;
    TableRowWriter &operator=(const TableRowWriter &) = delete;

    // Checks, holds the connection, opens the transaction and creates the table when
    // `createTableSQL` is given (ignored for MongoDB), then reads the types of the
    // target's columns, by which every value goes in (TargetColumn). `given` says how the
    // cells of each column are spelled (written, when a column has none); "\x…"
    // hexadecimal text is written as bytes. Throws DatabaseError.
    QCoro::Task<void> begin(TableRef table, QStringList columns, std::optional<QString> createTableSQL = std::nullopt,
                            QList<TargetColumn::Given> given = {});
    // Inserts rows in batches of at most 500 (InsertBatches), with `progress` (rows written
    // by this writer so far) after each batch and the cancel token asked before each. A
    // batch that has started runs to its end; a cancel fails with the "Cancelled" error. A value the engine cannot take (see
    // InsertBuilder::build) is refused before anything of these rows is sent. A refusal
    // names its row by `named` where given (by the row's index among these), else by its
    // number over the whole write.
    QCoro::Task<void> write(QList<CellRow> rows, std::function<void(qint64)> progress = {}, CancelToken cancel = {},
                            RowNames::Named named = {});
    // The same with statements built by builder() with `names`, for a caller that builds
    // the next rows' statements elsewhere while these run.
    QCoro::Task<void> write(PreparedInsert insert, std::function<void(qint64)> progress = {}, CancelToken cancel = {},
                            RowNames names = {});
    // Builds this write's statements; valid after begin().
    InsertBuilder builder() const;
    // The target's columns as begin() read them, in the order of the columns.
    const QList<TargetColumn> &targetColumns() const { return m_targets; }
    // Moves the sequences of the columns written past their values (catchUpSequences),
    // commits and lets the connection go. Throws DatabaseError.
    QCoro::Task<void> commit();
    // Ends a failed write: rolls back (and drops a table created outside the transaction),
    // lets the connection go and answers the failure as a DatabaseError. When rows stay
    // written, its message says how many. Never throws.
    QCoro::Task<DatabaseError> abandon(std::exception_ptr failure);

    const QUuid &id() const { return m_id; }
    qint64 rowsWritten() const { return m_rowsWritten; }
    // Rows that stay in the target after abandon().
    qint64 rowsLeftBehind() const { return m_rowsLeftBehind; }
    // Whether the engine refused one of the batches (or warned of one of its values). The
    // error then begins with the row and column it names, counted over the whole write:
    // where the engine names none, found again by running its batch's rows one at a
    // time (but in a MySQL table that cannot roll back).
    bool batchRefused() const { return m_batchRefused; }
    bool createdTable() const { return m_created; }

private:
    QCoro::Task<void> openTransaction();
    // Connects the session again after the connection was lost; m_connection is the new
    // connection, or empty when that failed.
    QCoro::Task<void> reconnect();
    QCoro::Task<void> run(SQLScript sql);
    QCoro::Task<void> run(QString sql);
    QCoro::Task<void> checkWarnings();
    // The row of a batch refused without naming one: the batch's rows run one by one
    // from the savepoint before it (set first by `savepoint` where the batch had none),
    // which is restored afterwards. Nothing when no row is refused alone (or the search
    // fails).
    QCoro::Task<std::optional<InsertBuilder::RefusedCell>> findRefusedRow(QString statement,
                                                                        std::optional<QString> savepoint = std::nullopt);
    // The column of a refused row (a statement of one row) whose value PostgreSQL refuses
    // alone the same way, for a refusal that names none; inside the batch's savepoint.
    QCoro::Task<std::optional<QString>> refusedValueColumn(QString rowStatement, DatabaseError refusal);
    // Whether `statement`, run from the batch's savepoint, is refused as `refusal` was.
    QCoro::Task<bool> refusedAlike(QString statement, DatabaseError refusal);
    // The engine's refusal of a batch, led by the row and column it names (`cell`), the
    // row named by `names`. A position the engine gives points into a statement the user
    // never sees, and is dropped.
    DatabaseError refusal(DatabaseError error, const std::optional<InsertBuilder::RefusedCell> &cell,
                          qint64 rowsBefore, const RowNames &names);
    // The target columns' types: how each takes a value, and what it keeps of a time or
    // a number (InsertBuilder).
    QCoro::Task<void> readColumnTypes();
    // Moves each PostgreSQL sequence that numbers a written column past the values
    // written, where they reached it (the engine moves MySQL's AUTO_INCREMENT and
    // SQLite's rowids itself). A refusal is logged, the rows stay.
    QCoro::Task<void> catchUpSequences();
    void release();

    QPointer<Session> m_session;
    std::shared_ptr<DatabaseConnection> m_connection;
    const QUuid m_id = QUuid::createUuid();
    TableRef m_table;
    QStringList m_columns;
    // What the target's columns keep of a fraction of a second and of a time's zone.
    QList<std::optional<int>> m_secondDigits;
    QList<std::optional<KeptNumbers>> m_numbers;
    QList<TargetColumn> m_targets;
    QList<std::optional<TableRef>> m_sequences; // the sequence numbering each column, if any
    bool m_overridingIdentity = false;
    QList<OffsetTimes::ColumnZone> m_zones;
    QStringList m_zoneTypes;
    QList<TargetColumn::Given> m_given;
    bool m_holding = false;
    bool m_inTransaction = false;
    bool m_atSavepoint = false; // the next batch's savepoint is set
    bool m_created = false;
    bool m_rollsBack = true;
    bool m_batchRefused = false;
    StrictSQLMode m_strict;
    qint64 m_rowsWritten = 0;
    // Rows of a refused statement that a table without rollback may or may not hold,
    // when the engine did not say which row it refused.
    qint64 m_rowsInDoubt = 0;
    qint64 m_rowsLeftBehind = 0;
};

} // namespace marlox
