#pragma once

#include "drivers/DatabaseConnection.h"
#include "drivers/sqlite/SQLiteDB.h"
#include "concurrency/OnQueue.h"

#include <memory>

namespace marlox {

// The driver for SQLite database files. Every call runs on the driver's queue
// "marlox.sqlite" through one SQLiteDB; the driver keeps no state between calls. Table
// references it produces have no schema; the schema of one passed in is ignored.
class SQLiteConnection final : public DatabaseConnection {
public:
    // Opens an existing file (never creates one), off the calling thread. Throws
    // DatabaseError ("No such file: " and the path, or the library's message).
    static QCoro::Task<std::shared_ptr<SQLiteConnection>> open(QString path, bool readOnly);

    ~SQLiteConnection() override;

    DatabaseKind kind() const override { return DatabaseKind::sqlite; }
    SQLDialect dialect() const override { return SQLDialect::sqlite; }
    QString serverInfo() const override { return m_serverInfo; }
    const QString &path() const { return m_path; }

    using DatabaseConnection::execute;
    QCoro::Task<QList<QueryResult>> execute(QString script, std::optional<qint64> rowLimit,
                                            CancelToken cancel = {}) override;
    QCoro::Task<QList<QueryResult>> executeWithWholeBinaries(QString script, std::optional<qint64> rowLimit,
                                                             CancelToken cancel = {}) override;
    // Interrupts the running statement; safe from any thread.
    void cancel() override;

    QCoro::Task<QList<SchemaInfo>> schemaTree(CancelToken cancel = {}) override;
    QCoro::Task<QList<ColumnInfo>> columns(TableRef table, CancelToken cancel = {}) override;
    QCoro::Task<QList<IndexInfo>> indexes(TableRef table, CancelToken cancel = {}) override;
    QCoro::Task<QList<ForeignKeyInfo>> foreignKeys(TableRef table, CancelToken cancel = {}) override;
    QCoro::Task<QString> tableDDL(TableRef table, CancelToken cancel = {}) override;
    QCoro::Task<RowIdentifier> rowIdentifier(TableRef table, CancelToken cancel = {}) override;
    // The analyze flag is ignored: SQLite plans are never executed.
    QCoro::Task<ExplainPlan> explain(QString statement, bool analyze, CancelToken cancel = {}) override;
    // Triggers.
    QCoro::Task<QList<DBObject>> objects(CancelToken cancel = {}) override;
    QCoro::Task<QString> objectDDL(DBObject object, CancelToken cancel = {}) override;
    std::optional<QString> dropObjectSQL(const DBObject &object) const override;
    // From the dbstat table; empty when the library has none.
    QCoro::Task<TableSizes> tableSizes(CancelToken cancel = {}) override;
    QCoro::Task<TransactionState> transactionState() override;
    // Nothing to release: the file closes when the driver is destroyed.
    void close() override {}
    QCoro::Task<void> closeAsync() override { co_return; }

private:
    explicit SQLiteConnection(QString path);

    // Runs `body` with the open database on the driver's queue.
    template <typename Body>
    auto onDriverQueue(const CancelToken &cancel, Body body)
    {
        return onQueue(m_queue, cancel, cancelHook(cancel), [db = m_db.get(), body = std::move(body)] {
            return body(*db);
        });
    }

    QString m_path;
    QString m_serverInfo;
    std::unique_ptr<SQLiteDB> m_db; // set by open(), on the queue, before anyone else sees the driver
    // Declared last so that it is destroyed first: queued work still finds the database open.
    SerialQueue m_queue{QStringLiteral("marlox.sqlite")};
};

} // namespace marlox
