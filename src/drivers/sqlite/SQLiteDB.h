#pragma once

#include "model/QueryResult.h"

#include <QList>
#include <QString>

#include <atomic>
#include <optional>

struct sqlite3;

namespace marlox {

enum class TransactionState;

// The one thin layer over an SQLite handle, shared by the SQLite driver and the local
// store. Every call blocks; each owner calls it from one serial queue of its own, and
// only interrupt() may come from another thread. The handle closes with the wrapper.
class SQLiteDB {
public:
    // Throws DatabaseError. Opens in serialized mode, waits up to 5 s on a locked
    // database and enforces foreign keys.
    SQLiteDB(const QString &path, bool readOnly, bool create);
    ~SQLiteDB();
    SQLiteDB(const SQLiteDB &) = delete;
    SQLiteDB &operator=(const SQLiteDB &) = delete;

    // One or several statements without results ("BEGIN", a schema script).
    void exec(const QString &sql);
    // The first statement of `sql` with positional text-or-NULL parameters.
    QList<CellRow> run(const QString &sql, const QList<Cell> &parameters = {});
    // The first cell of the first row, or NULL.
    Cell scalar(const QString &sql, const QList<Cell> &parameters = {});
    // Every statement of a script, one result each; a failing statement ends the script
    // and carries its error. Never throws.
    QList<QueryResult> query(const QString &script, std::optional<qint64> rowLimit = std::nullopt,
                             BinaryValues binary = BinaryValues::shown);

    // Stops the statement running on this handle, and a script running through query()
    // before its next statement; safe from any thread.
    void interrupt();

    sqlite3 *handle() const { return m_db; }
    // Open from a BEGIN (or a first SAVEPOINT) until its transaction ends.
    TransactionState transactionState() const;

private:
    DatabaseError lastError(std::optional<qint64> bytePosition) const;
    DatabaseError currentError() const;

    sqlite3 *m_db = nullptr;
    // The library forgets an interrupt that arrives between two statements of a script;
    // query() looks here before each one.
    std::atomic<bool> m_scriptInterrupted = false;
};

} // namespace marlox
