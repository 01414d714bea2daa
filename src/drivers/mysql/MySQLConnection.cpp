/*
 * Presents the blocking MySQL session as coroutines. A database call packs its arguments into a
 * lambda that takes the session, sends it to the driver queue and hands the result back to the
 * awaiting caller; catalog reads create a short-lived MySQLCatalog inside that lambda. Coroutines
 * that work on an open connection hold a reference to it in their frame, so the session outlives
 * the queued work. Cancelling and building a DROP text bypass the queue and use the session object
 * directly, while closing goes through it like other work.
 */
#include "drivers/mysql/MySQLConnection.h"

#include "drivers/mysql/MySQLCatalog.h"
#include "drivers/mysql/MySQLExplain.h"

namespace marlox {

// The bodies below are named locals: GCC 12 destroys a lambda temporary inside a
// co_await expression twice.

MySQLParams MySQLConnection::params(const ConnectionConfig &config, const std::optional<QString> &password,
                                    std::optional<quint16> tunnelPort)
{
    MySQLParams params;
    // A tunnel replaces both host and port with its local end, so the configured port is neither
    // used nor checked in that case.
    if (tunnelPort) {
        params.host = QStringLiteral("127.0.0.1");
        params.port = *tunnelPort;
    } else {
        // The check must precede the cast to unsigned: -1 would otherwise become 4294967295. Both
        // 0 and 65535 pass.
        if (config.port < 0 || config.port > 65535)
            throw DatabaseError(QStringLiteral("Invalid port: ") + QString::number(config.port));
        params.host = config.host;
        params.port = quint32(config.port);
    }
    params.user = config.user;
    params.password = password.value_or(QString());
    params.database = config.database;
    params.sslMode = config.sslMode;
    params.sslRootCert = config.sslRootCert;
    params.readOnly = config.readOnly;
    return params;
}

// Creates the session without connecting it; open does that on the driver queue.
MySQLConnection::MySQLConnection(MySQLParams params) : m_session(std::make_unique<MySQLSession>(std::move(params))) {}

// Defaulted here, where MySQLSession is a complete type, as destroying it through the unique_ptr
// requires.
MySQLConnection::~MySQLConnection() = default;

// Arguments come by value because a suspended coroutine can outlive references to the caller's
// objects. An invalid port throws in params before a session exists, and the connection is
// returned only after connect has finished.
QCoro::Task<std::shared_ptr<MySQLConnection>> MySQLConnection::open(ConnectionConfig config,
                                                                    std::optional<QString> password,
                                                                    std::optional<quint16> tunnelPort)
{
    std::shared_ptr<MySQLConnection> connection(new MySQLConnection(params(config, password, tunnelPort)));
    auto body = [](MySQLSession &session) { session.connect(); };
    co_await connection->onDriverQueue({}, body);
    co_return connection;
}

QCoro::Task<QList<QueryResult>> MySQLConnection::execute(QString script, std::optional<qint64> rowLimit,
                                                         CancelToken cancel)
{
    // No reference to the connection is taken here: nothing of this object is used after the inner
    // call, which holds its own.
    co_return co_await execute(SQLScript::unsplit(std::move(script)), rowLimit, std::move(cancel));
}

QCoro::Task<QList<QueryResult>> MySQLConnection::execute(SQLScript script, std::optional<qint64> rowLimit,
                                                         CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [script = std::move(script), rowLimit](MySQLSession &session) { return session.run(script, rowLimit); };
    co_return co_await onDriverQueue(cancel, body);
}

// Differs from execute only in asking the session for whole binary values.
QCoro::Task<QList<QueryResult>> MySQLConnection::executeWithWholeBinaries(QString script,
                                                                          std::optional<qint64> rowLimit,
                                                                          CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [script = SQLScript::unsplit(std::move(script)), rowLimit](MySQLSession &session) {
        return session.run(script, rowLimit, BinaryValues::whole);
    };
    co_return co_await onDriverQueue(cancel, body);
}

// Not a coroutine itself: it creates the shared piece buffer and gives it to both the returned
// stream and the producer that fills it.
RowStream MySQLConnection::streamRows(QString select, qint64 pieceRows, CancelToken cancel)
{
    auto pieces = std::make_shared<RowStream::Pieces>();
    return RowStream(pieces, produceRows(std::move(select), pieceRows, std::move(cancel), pieces));
}

QCoro::Task<void> MySQLConnection::produceRows(QString select, qint64 pieceRows, CancelToken cancel,
                                               std::shared_ptr<RowStream::Pieces> pieces)
{
    const auto self = keepAlive();
    // The lambda owns a share of the buffer, so the reference passed to the session stays valid
    // while rows are written.
    auto body = [select = std::move(select), pieceRows, pieces](MySQLSession &session) {
        session.streamRows(select, pieceRows, *pieces);
    };
    co_await onDriverQueue(cancel, body);
}

void MySQLConnection::cancel()
{
    // Called directly, since a request placed on the queue would wait behind the very statement it
    // is meant to stop.
    m_session->requestCancel();
}

QCoro::Task<QList<SchemaInfo>> MySQLConnection::schemaTree(CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [](MySQLSession &session) { return MySQLCatalog(session).schemaTree(); };
    co_return co_await onDriverQueue(cancel, body);
}

QCoro::Task<QList<ColumnInfo>> MySQLConnection::columns(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    // The lambda holds its own copy of the table reference, so the queued work does not depend on
    // the caller's object.
    auto body = [table](MySQLSession &session) { return MySQLCatalog(session).columns(table); };
    co_return co_await onDriverQueue(cancel, body);
}

QCoro::Task<QList<IndexInfo>> MySQLConnection::indexes(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [table](MySQLSession &session) { return MySQLCatalog(session).indexes(table); };
    co_return co_await onDriverQueue(cancel, body);
}

QCoro::Task<QList<ForeignKeyInfo>> MySQLConnection::foreignKeys(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [table](MySQLSession &session) { return MySQLCatalog(session).foreignKeys(table); };
    co_return co_await onDriverQueue(cancel, body);
}

QCoro::Task<QString> MySQLConnection::tableDDL(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [table](MySQLSession &session) { return MySQLCatalog(session).tableDDL(table); };
    co_return co_await onDriverQueue(cancel, body);
}

// Reads only as much as the decision needs: nothing for a view, the columns for a table with a
// primary key, and the indexes only when there is none. The two reads are separate queue entries,
// so other work may run between them.
QCoro::Task<RowIdentifier> MySQLConnection::rowIdentifier(TableRef table, CancelToken cancel)
{
    if (table.isView)
        co_return RowIdentifier::unaddressable();
    // Must be held across both awaits, because the second read uses this object after the first
    // has resumed.
    const auto self = keepAlive();
    const QList<ColumnInfo> tableColumns = co_await columns(table, cancel);
    // The primary key wins over any index, so an empty index list gives the same answer and saves
    // a query.
    if (MySQLCatalog::hasPrimaryKey(tableColumns))
        co_return MySQLCatalog::rowIdentifier(tableColumns, {});
    const QList<IndexInfo> tableIndexes = co_await indexes(table, cancel);
    co_return MySQLCatalog::rowIdentifier(tableColumns, tableIndexes);
}

QCoro::Task<ExplainPlan> MySQLConnection::explain(QString statement, bool analyze, CancelToken cancel)
{
    const auto self = keepAlive();
    // Parsing the plan happens inside the lambda as well, so it runs on the driver queue and not
    // in the caller's thread.
    auto body = [statement, analyze](MySQLSession &session) {
        return ExplainPlan::parseMySQLJSON(mysqlPlanJSON(session, statement, analyze));
    };
    co_return co_await onDriverQueue(cancel, body);
}

QCoro::Task<std::optional<QueryResult>> MySQLConnection::activity(CancelToken cancel)
{
    const auto self = keepAlive();
    const QList<QueryResult> results = co_await execute(MySQLCatalog::activitySQL(), cancel);
    // The script is a single SELECT, so its rows are in the first result; an empty list is passed
    // on as no value.
    if (results.isEmpty())
        co_return std::nullopt;
    co_return results.first();
}

QCoro::Task<QList<DBObject>> MySQLConnection::objects(CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [](MySQLSession &session) { return MySQLCatalog(session).objects(); };
    co_return co_await onDriverQueue(cancel, body);
}

QCoro::Task<QString> MySQLConnection::objectDDL(DBObject object, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [object](MySQLSession &session) { return MySQLCatalog(session).objectDDL(object); };
    co_return co_await onDriverQueue(cancel, body);
}

// Needs no queue, as it only reads the default database from the session's parameters and joins
// texts.
std::optional<QString> MySQLConnection::dropObjectSQL(const DBObject &object) const
{
    return MySQLCatalog::dropObjectSQL(object, m_session->params().database);
}

QCoro::Task<TransactionState> MySQLConnection::transactionState()
{
    const auto self = keepAlive();
    auto body = [](MySQLSession &session) { return session.transactionState(); };
    // The empty argument stands where other calls pass their token, so callers cannot cancel this
    // read.
    co_return co_await onDriverQueue({}, body);
}

QCoro::Task<TableSizes> MySQLConnection::tableSizes(CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [](MySQLSession &session) { return MySQLCatalog(session).tableSizes(); };
    co_return co_await onDriverQueue(cancel, body);
}

void MySQLConnection::close()
{
    // Blocks the caller until the session is closed. The raw session pointer stays valid because
    // this object cannot finish the call earlier.
    m_queue.runAndWait([session = m_session.get()] { session->close(); });
}

QCoro::Task<void> MySQLConnection::closeAsync()
{
    // The queued lambda captures only a raw session pointer; this reference keeps its owner alive
    // until the close has run.
    const auto self = keepAlive();
    co_await onQueue(m_queue, {}, {}, [session = m_session.get()] { session->close(); });
}

} // namespace marlox
