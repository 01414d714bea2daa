#pragma once

#include "concurrency/CancelToken.h"
#include "drivers/RowStream.h"
#include "model/ConnectionEnums.h"
#include "model/ExplainPlan.h"
#include "model/QueryResult.h"
#include "model/SQLDialect.h"
#include "model/SQLScript.h"
#include "model/Schema.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace marlox {

// Total storage in bytes per table, as far as the engine reports it.
using TableSizes = QHash<TableRef, qint64>;

// The storage size of one table (indexes included) and of its whole database.
struct StorageInfo {
    std::optional<qint64> table;
    std::optional<qint64> database;

    friend bool operator==(const StorageInfo &, const StorageInfo &) = default;
};


// Where a connection stands between statements, as the engine's client library last
// heard from the server.
enum class TransactionState {
    none, // outside any transaction
    open,
    aborted, // open, but an error has spoilt it: only a rollback ends it (PostgreSQL)
    unknown,
};

// The one interface through which the program talks to a live connection, whatever the
// engine. A driver is created connected, owned through a std::shared_ptr (its coroutines
// keep it alive while they run), shared by every task that uses the connection, and
// ended with close().
//
// Every blocking client-library exchange runs on the driver's own SerialQueue through
// onQueue(). The asynchronous operations take an optional CancelToken: callers that want
// to abandon a call pass one; the driver then forwards the token's cancel to its own
// cancel() while the call runs, and the call ends with TaskCancelled. Without a token a
// call always runs to its end.
//
// Arguments of the coroutines are taken by value: they must outlive the caller's
// statement. (GCC 12 destroys lambda and aggregate temporaries inside a co_await
// expression twice: bind such arguments, e.g. a TableRef{...}, to a local first.)
class DatabaseConnection : public std::enable_shared_from_this<DatabaseConnection> {
public:
    virtual ~DatabaseConnection();

    virtual DatabaseKind kind() const = 0;
    virtual SQLDialect dialect() const = 0;
    // One line naming the server product and version, filled when connecting.
    virtual QString serverInfo() const = 0;

    // One result per statement attempted, in order. A failed statement is reported inside
    // its result; the call throws only when the script cannot run as a whole. A driver
    // that loses the connection after statements of the script answered may return their
    // results followed by the interrupted statement's, whose error has connectionLost
    // set: whether that statement took effect is unknown. A row limit
    // keeps at most that many rows per result and marks the result truncated.
    virtual QCoro::Task<QList<QueryResult>> execute(QString script, std::optional<qint64> rowLimit,
                                                    CancelToken cancel = {}) = 0;
    // The same run for a script its caller already split with this connection's text
    // flavour: drivers that label results by the split take its statements instead of
    // splitting again. Default: runs the text.
    virtual QCoro::Task<QList<QueryResult>> execute(SQLScript script, std::optional<qint64> rowLimit,
                                                    CancelToken cancel = {});
    // The same run with BinaryValues::whole. Default: execute() (PostgreSQL's text of a
    // bytea is whole already).
    virtual QCoro::Task<QList<QueryResult>> executeWithWholeBinaries(QString script, std::optional<qint64> rowLimit,
                                                                     CancelToken cancel = {});
    // The rows of one SELECT, handed over in pieces of `pieceRows` as the engine sends
    // them (RowStream): the statement holds the connection until its last piece is
    // taken, so that whatever else is sent on it meanwhile waits its turn. `cancel`
    // stops the statement on the server. Default: the statement runs whole and comes as
    // one piece.
    virtual RowStream streamRows(QString select, qint64 pieceRows, CancelToken cancel = {});
    // Asks the engine to stop the statement running now; never waits for the queue and
    // may be called from any thread. The interrupted work ends with a cancelled error.
    virtual void cancel() = 0;

    virtual QCoro::Task<QList<SchemaInfo>> schemaTree(CancelToken cancel = {}) = 0;
    virtual QCoro::Task<QList<ColumnInfo>> columns(TableRef table, CancelToken cancel = {}) = 0;
    virtual QCoro::Task<QList<IndexInfo>> indexes(TableRef table, CancelToken cancel = {}) = 0;
    // One record per referencing column. Default: none.
    virtual QCoro::Task<QList<ForeignKeyInfo>> foreignKeys(TableRef table, CancelToken cancel = {});
    virtual QCoro::Task<QString> tableDDL(TableRef table, CancelToken cancel = {}) = 0;
    virtual QCoro::Task<RowIdentifier> rowIdentifier(TableRef table, CancelToken cancel = {}) = 0;
    // With `analyze`, engines that can run the statement to collect actual timings.
    virtual QCoro::Task<ExplainPlan> explain(QString statement, bool analyze, CancelToken cancel = {}) = 0;
    // The server's sessions as a result set. Default: nothing.
    virtual QCoro::Task<std::optional<QueryResult>> activity(CancelToken cancel = {});
    // Functions, procedures, triggers, sequences, types, events. Default: none.
    virtual QCoro::Task<QList<DBObject>> objects(CancelToken cancel = {});
    // Default: empty text.
    virtual QCoro::Task<QString> objectDDL(DBObject object, CancelToken cancel = {});
    // Built without touching the server. Default: nothing.
    virtual std::optional<QString> dropObjectSQL(const DBObject &object) const;
    // Default: empty.
    virtual QCoro::Task<TableSizes> tableSizes(CancelToken cancel = {});
    // The longest statement, in UTF-8 bytes, the server takes without dropping the
    // connection (MySQL's max_allowed_packet), read when connecting. Default: no limit.
    virtual std::optional<qint64> statementByteLimit() const { return std::nullopt; }
    // Where the connection stands, asked behind whatever runs on the driver's queue; no
    // statement is sent. Default: unknown.
    virtual QCoro::Task<TransactionState> transactionState();
    // Waits until the exchange running on the driver's queue has ended, then releases the
    // server connection. Blocks: call it off the GUI thread.
    virtual void close() = 0;
    // The same close as a job on the driver's own queue, behind whatever runs there now:
    // the caller is suspended, never blocked, and may be the GUI thread.
    virtual QCoro::Task<void> closeAsync() = 0;

    // ---- operations shared by every driver, written on top of execute()

    // Runs a script and fails with the first statement error, if any.
    QCoro::Task<QList<QueryResult>> execute(QString script, CancelToken cancel = {});
    QCoro::Task<QList<QueryResult>> execute(SQLScript script, CancelToken cancel);

    // Inserts rows as multi-row INSERT statements of literal values, at most 500 rows
    // each, with `progress` (rows inserted so far) after each statement and `isCancelled`
    // asked before each; a cancel fails with the "Cancelled" error. Opens no transaction.
    // Both callbacks run on the calling coroutine's thread.
    QCoro::Task<void> bulkInsert(TableRef table, QStringList columns, QList<CellRow> rows,
                                 std::function<void(qint64)> progress, std::function<bool()> isCancelled);

    // The table's and its database's storage sizes, by one catalog query per engine.
    QCoro::Task<StorageInfo> storageInfo(TableRef table);

protected:
    // The hook a driver hands to onQueue(): its own cancel() when the caller passed a
    // token, nothing otherwise.
    std::function<void()> cancelHook(const CancelToken &token);
    // Keeps the driver alive across a coroutine's suspensions when it is shared-owned.
    std::shared_ptr<DatabaseConnection> keepAlive() { return weak_from_this().lock(); }
};

} // namespace marlox
