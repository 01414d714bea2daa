#pragma once

#include "drivers/DatabaseConnection.h"
#include "concurrency/OnQueue.h"
#include "drivers/mysql/MySQLSession.h"
#include "model/ConnectionConfig.h"

#include <memory>
#include <optional>

namespace marlox {

// The driver for MySQL and MariaDB servers, over MariaDB Connector/C. Every use of the
// main connection runs on the driver's queue "marlox.mysql"; cancel() sends its kill over
// a side connection from a worker thread of its own and returns at once.
class MySQLConnection final : public DatabaseConnection {
public:
    // Connects off the calling thread: directly, or to 127.0.0.1 on the local port of an
    // SSH tunnel. Throws DatabaseError.
    static QCoro::Task<std::shared_ptr<MySQLConnection>> open(ConnectionConfig config, std::optional<QString> password,
                                                              std::optional<quint16> tunnelPort);
    // The connection parameters of a saved connection. Throws DatabaseError for a port
    // that TCP cannot have.
    static MySQLParams params(const ConnectionConfig &config, const std::optional<QString> &password,
                              std::optional<quint16> tunnelPort);

    ~MySQLConnection() override;

    DatabaseKind kind() const override { return DatabaseKind::mysql; }
    // Follows the server's NO_BACKSLASH_ESCAPES mode as of the last statement.
    SQLDialect dialect() const override { return m_session->dialect(); }
    QString serverInfo() const override { return m_session->serverInfo(); }
    bool isMariaDB() const { return m_session->isMariaDB(); }
    std::optional<qint64> statementByteLimit() const override { return m_session->statementByteLimit(); }

    using DatabaseConnection::execute;
    QCoro::Task<QList<QueryResult>> execute(QString script, std::optional<qint64> rowLimit,
                                            CancelToken cancel = {}) override;
    QCoro::Task<QList<QueryResult>> execute(SQLScript script, std::optional<qint64> rowLimit,
                                            CancelToken cancel = {}) override;
    QCoro::Task<QList<QueryResult>> executeWithWholeBinaries(QString script, std::optional<qint64> rowLimit,
                                                             CancelToken cancel = {}) override;
    // Read with the client library's unbuffered result, a piece at a time.
    RowStream streamRows(QString select, qint64 pieceRows, CancelToken cancel = {}) override;
    void cancel() override;

    QCoro::Task<QList<SchemaInfo>> schemaTree(CancelToken cancel = {}) override;
    QCoro::Task<QList<ColumnInfo>> columns(TableRef table, CancelToken cancel = {}) override;
    QCoro::Task<QList<IndexInfo>> indexes(TableRef table, CancelToken cancel = {}) override;
    QCoro::Task<QList<ForeignKeyInfo>> foreignKeys(TableRef table, CancelToken cancel = {}) override;
    QCoro::Task<QString> tableDDL(TableRef table, CancelToken cancel = {}) override;
    QCoro::Task<RowIdentifier> rowIdentifier(TableRef table, CancelToken cancel = {}) override;
    // MariaDB's ANALYZE runs the statement, inside a transaction that is rolled back;
    // MySQL is only ever asked for its EXPLAIN.
    QCoro::Task<ExplainPlan> explain(QString statement, bool analyze, CancelToken cancel = {}) override;
    QCoro::Task<std::optional<QueryResult>> activity(CancelToken cancel = {}) override;
    QCoro::Task<QList<DBObject>> objects(CancelToken cancel = {}) override;
    QCoro::Task<QString> objectDDL(DBObject object, CancelToken cancel = {}) override;
    std::optional<QString> dropObjectSQL(const DBObject &object) const override;
    QCoro::Task<TableSizes> tableSizes(CancelToken cancel = {}) override;
    QCoro::Task<TransactionState> transactionState() override;
    // Waits for the running exchange, then closes the main and the side connection.
    void close() override;
    QCoro::Task<void> closeAsync() override;

private:
    explicit MySQLConnection(MySQLParams params);

    QCoro::Task<void> produceRows(QString select, qint64 pieceRows, CancelToken cancel,
                                  std::shared_ptr<RowStream::Pieces> pieces);

    // Runs `body` with the session on the driver's queue.
    template <typename Body>
    auto onDriverQueue(const CancelToken &cancel, Body body)
    {
        return onQueue(m_queue, cancel, cancelHook(cancel), [session = m_session.get(), body = std::move(body)] {
            return body(*session);
        });
    }

    std::unique_ptr<MySQLSession> m_session;
    // Declared last so that it is destroyed first: queued work still finds the session.
    SerialQueue m_queue{QStringLiteral("marlox.mysql")};
};

} // namespace marlox
