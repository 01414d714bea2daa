#pragma once

#include "drivers/DatabaseConnection.h"
#include "concurrency/OnQueue.h"
#include "drivers/postgres/PostgresSession.h"
#include "model/ConnectionConfig.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace marlox {

// The PostgreSQL driver over libpq. Every exchange with the server runs on the driver's
// queue "marlox.pg"; cancel() may come from any thread.
class PostgresConnection final : public DatabaseConnection {
public:
    // The libpq keywords of a saved connection: through a tunnel the server is reached at
    // 127.0.0.1 and the tunnel's port. An empty password is not sent.
    static QMap<QString, QString> params(const ConnectionConfig &config, const std::optional<QString> &password,
                                         std::optional<quint16> tunnelPort);

    // Connects off the calling thread; throws DatabaseError (only a message) when the
    // server cannot be reached, refuses the login, or the type names cannot be read.
    static QCoro::Task<std::shared_ptr<PostgresConnection>> connect(QMap<QString, QString> params, CancelToken cancel = {});

    ~PostgresConnection() override;

    DatabaseKind kind() const override { return DatabaseKind::postgres; }
    SQLDialect dialect() const override { return SQLDialect::postgres; }
    // "PostgreSQL" and the server's version.
    QString serverInfo() const override { return m_serverInfo; }
    // The server process of this connection.
    int backendPID() const { return m_backendPID; }

    using DatabaseConnection::execute;
    // Throws DatabaseError "Connection lost: …" when the connection is gone.
    QCoro::Task<QList<QueryResult>> execute(QString script, std::optional<qint64> rowLimit,
                                            CancelToken cancel = {}) override;
    QCoro::Task<QList<QueryResult>> execute(SQLScript script, std::optional<qint64> rowLimit,
                                            CancelToken cancel = {}) override;
    void cancel() override;

    QCoro::Task<QList<SchemaInfo>> schemaTree(CancelToken cancel = {}) override;
    QCoro::Task<QList<ColumnInfo>> columns(TableRef table, CancelToken cancel = {}) override;
    QCoro::Task<QList<IndexInfo>> indexes(TableRef table, CancelToken cancel = {}) override;
    QCoro::Task<QList<ForeignKeyInfo>> foreignKeys(TableRef table, CancelToken cancel = {}) override;
    QCoro::Task<QString> tableDDL(TableRef table, CancelToken cancel = {}) override;
    QCoro::Task<RowIdentifier> rowIdentifier(TableRef table, CancelToken cancel = {}) override;
    // Exactly one statement; with `analyze` it runs and is rolled back.
    QCoro::Task<ExplainPlan> explain(QString statement, bool analyze, CancelToken cancel = {}) override;
    // The other sessions of the current database.
    QCoro::Task<std::optional<QueryResult>> activity(CancelToken cancel = {}) override;
    QCoro::Task<QList<DBObject>> objects(CancelToken cancel = {}) override;
    QCoro::Task<QString> objectDDL(DBObject object, CancelToken cancel = {}) override;
    std::optional<QString> dropObjectSQL(const DBObject &object) const override;
    QCoro::Task<TableSizes> tableSizes(CancelToken cancel = {}) override;
    QCoro::Task<TransactionState> transactionState() override;
    void close() override;
    QCoro::Task<void> closeAsync() override;

private:
    PostgresConnection() = default;

    // Runs `body` with the session on the driver's queue.
    template <typename Body>
    auto onSession(const CancelToken &cancel, Body body)
    {
        return onQueue(m_queue, cancel, cancelHook(cancel), [session = &m_session, body = std::move(body)] {
            return body(*session);
        });
    }
    // The same for catalog reads, which leave the user's open transaction as it was.
    template <typename Body>
    auto onSessionKeepingTransaction(const CancelToken &cancel, Body body)
    {
        return onSession(cancel, [body = std::move(body)](PostgresSession &session) {
            return session.readKeepingTransaction([&] { return body(session); });
        });
    }

    QString m_serverInfo = QStringLiteral("PostgreSQL");
    int m_backendPID = 0;
    PostgresSession m_session;
    // Declared last so that it is destroyed first: queued work still finds the session.
    SerialQueue m_queue{QStringLiteral("marlox.pg")};
};

} // namespace marlox
