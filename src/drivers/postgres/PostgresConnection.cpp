/*
 * Puts a coroutine interface over the blocking PostgreSQL session. A call packs its arguments into
 * a body, hands that to the driver's queue and resumes with the result, so the session is used by
 * one piece of work at a time. Catalog reads go through onSessionKeepingTransaction(); scripts,
 * EXPLAIN and the transaction state use onSession() directly. cancel() is the exception that
 * bypasses the queue. An object is handed out only after connect() has logged in.
 */
#include "drivers/postgres/PostgresConnection.h"

#include "drivers/postgres/PostgresCatalog.h"
#include "drivers/postgres/PostgresExplain.h"
#include "model/SQLText.h"

namespace marlox {

// The bodies below are named locals: GCC 12 destroys a lambda temporary inside a
// co_await expression twice.

QMap<QString, QString> PostgresConnection::params(const ConnectionConfig &config, const std::optional<QString> &password,
                                                  std::optional<quint16> tunnelPort)
{
    // The tunnel replaces host and port together; the other keywords stay those of the saved
    // connection. The 40 s below come from 20 s of silence plus four probes 5 s apart. The connect
    // time-out is in seconds too.
    QMap<QString, QString> keywords{
        {QStringLiteral("host"), tunnelPort ? QStringLiteral("127.0.0.1") : config.host},
        {QStringLiteral("port"), QString::number(tunnelPort ? qint64(*tunnelPort) : config.port)},
        {QStringLiteral("dbname"), config.database},
        {QStringLiteral("user"), config.user},
        {QStringLiteral("sslmode"), toString(config.sslMode)},
        {QStringLiteral("application_name"), QStringLiteral("Marlox")},
        {QStringLiteral("connect_timeout"), QStringLiteral("10")},
        // A peer that vanished (a dead route, a dropped NAT entry) is noticed within about
        // 40 s, however long a statement runs quietly.
        {QStringLiteral("keepalives"), QStringLiteral("1")},
        {QStringLiteral("keepalives_idle"), QStringLiteral("20")},
        {QStringLiteral("keepalives_interval"), QStringLiteral("5")},
        {QStringLiteral("keepalives_count"), QStringLiteral("4")},
    };
    // With the keyword absent, libpq can still find a password in its own sources, such as a
    // password file.
    if (password && !password->isEmpty())
        keywords.insert(QStringLiteral("password"), *password);
    // Left out when empty, so that libpq looks for the root certificate in its default place.
    if (!config.sslRootCert.isEmpty())
        keywords.insert(QStringLiteral("sslrootcert"), config.sslRootCert);
    // Sent with the login, so the setting holds from the session's first transaction on, with no
    // extra statement to run.
    if (config.readOnly)
        keywords.insert(QStringLiteral("options"), QStringLiteral("-c default_transaction_read_only=on"));
    return keywords;
}

// A failed login throws out of the co_await, and the half-made connection goes with the local
// pointer. The parameters are taken by value because the coroutine may outlive the caller's
// copies.
QCoro::Task<std::shared_ptr<PostgresConnection>> PostgresConnection::connect(QMap<QString, QString> params, CancelToken cancel)
{
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<PostgresConnection> connection(new PostgresConnection);
    auto body = [params](PostgresSession &session) { session.connect(params); };
    co_await connection->onSession(cancel, body);
    // The session is read here outside the queue, which works because the body has finished and
    // nobody else has the connection yet. The values are stored so that the getters need no trip
    // to the queue later.
    connection->m_backendPID = connection->m_session.backendPID();
    const QString version = connection->m_session.serverVersion();
    if (!version.isEmpty())
        connection->m_serverInfo = QStringLiteral("PostgreSQL ") + version;
    co_return connection;
}

PostgresConnection::~PostgresConnection() = default;

// Leaves the script unsplit; the overload below splits it on the queue, so that a long script does
// not hold up the caller.
QCoro::Task<QList<QueryResult>> PostgresConnection::execute(QString script, std::optional<qint64> rowLimit, CancelToken cancel)
{
    co_return co_await execute(SQLScript::unsplit(std::move(script)), rowLimit, std::move(cancel));
}

QCoro::Task<QList<QueryResult>> PostgresConnection::execute(SQLScript script, std::optional<qint64> rowLimit,
                                                            CancelToken cancel)
{
    // Holds the connection in the coroutine's frame while it is suspended; otherwise a caller
    // dropping its last reference would destroy the session under the running body. The other
    // methods do the same.
    const auto self = keepAlive();
    auto body = [script = std::move(script), rowLimit](PostgresSession &session) {
        // The ranges refer to positions in script.text, so the text and the ranges have to be
        // passed on together and unchanged.
        const SQLStatementList statements = script.statementsAs(SQLText::Flavour::standard);
        QList<TextRange> ranges;
        ranges.reserve(statements.size());
        for (const auto &statement : statements)
            ranges.append(statement.range);
        // Cancelling a script of several statements would skip the ones after the limit.
        const auto overLimit = ranges.size() <= 1 ? PostgresSession::OverLimit::cancelWhenIdle
                                                  : PostgresSession::OverLimit::drain;
        return session.run(script.text, ranges, rowLimit, overLimit);
    };
    co_return co_await onSession(cancel, body);
}

// Goes straight to the session: a cancel placed on the queue would wait behind the very statement
// it is meant to stop.
void PostgresConnection::cancel()
{
    m_session.cancel();
}

QCoro::Task<QList<SchemaInfo>> PostgresConnection::schemaTree(CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [](PostgresSession &session) { return postgres::schemaTree(session); };
    co_return co_await onSessionKeepingTransaction(cancel, body);
}

// The table is copied into the body, which runs on another thread and so holds no reference into
// this frame.
QCoro::Task<QList<ColumnInfo>> PostgresConnection::columns(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [table](PostgresSession &session) { return postgres::columns(session, table); };
    co_return co_await onSessionKeepingTransaction(cancel, body);
}

QCoro::Task<QList<IndexInfo>> PostgresConnection::indexes(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [table](PostgresSession &session) { return postgres::indexes(session, table); };
    co_return co_await onSessionKeepingTransaction(cancel, body);
}

QCoro::Task<QList<ForeignKeyInfo>> PostgresConnection::foreignKeys(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [table](PostgresSession &session) { return postgres::foreignKeys(session, table); };
    co_return co_await onSessionKeepingTransaction(cancel, body);
}

// The kind, columns, constraints and indexes are read in one body, so no other work of this
// connection runs between those queries.
QCoro::Task<QString> PostgresConnection::tableDDL(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [table](PostgresSession &session) { return postgres::tableDDL(session, table); };
    co_return co_await onSessionKeepingTransaction(cancel, body);
}

// The queries behind the answer share one body as well, so a script run on this connection cannot
// change the table's key between them.
QCoro::Task<RowIdentifier> PostgresConnection::rowIdentifier(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [table](PostgresSession &session) { return postgres::rowIdentifier(session, table); };
    co_return co_await onSessionKeepingTransaction(cancel, body);
}

// Does not use the transaction-keeping wrapper, because postgres::explain() looks at the session's
// transaction itself: with `analyze` it opens one when idle and sets a savepoint when one is open.
QCoro::Task<ExplainPlan> PostgresConnection::explain(QString statement, bool analyze, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [statement, analyze](PostgresSession &session) { return postgres::explain(session, statement, analyze); };
    co_return co_await onSession(cancel, body);
}

// Runs as an ordinary script through execute(), not as a wrapped catalog read. The oldest query
// start comes first and sessions without one come last; query texts are cut to 300 characters. An
// empty result list becomes nothing.
QCoro::Task<std::optional<QueryResult>> PostgresConnection::activity(CancelToken cancel)
{
    const auto self = keepAlive();
    const QString sql = QStringLiteral(
        "SELECT pid, usename AS user, application_name AS app, client_addr::text AS client, state,\n"
        "       to_char(now() - query_start, 'HH24:MI:SS') AS duration, wait_event_type AS wait, left(query, 300) AS query\n"
        "FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() ORDER BY query_start NULLS LAST");
    const auto results = co_await execute(sql, cancel);
    co_return results.isEmpty() ? std::optional<QueryResult>() : results.first();
}

// Waits its turn on the queue, so the answer reflects the work queued before it. The empty token
// means that this question cannot be cancelled.
QCoro::Task<TransactionState> PostgresConnection::transactionState()
{
    const auto self = keepAlive();
    auto body = [](PostgresSession &session) { return session.transactionState(); };
    co_return co_await onSession({}, body);
}

QCoro::Task<QList<DBObject>> PostgresConnection::objects(CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [](PostgresSession &session) { return postgres::objects(session); };
    co_return co_await onSessionKeepingTransaction(cancel, body);
}

QCoro::Task<QString> PostgresConnection::objectDDL(DBObject object, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [object](PostgresSession &session) { return postgres::objectDDL(session, object); };
    co_return co_await onSessionKeepingTransaction(cancel, body);
}

// Needs neither the session nor the queue, since the text is built from the object alone.
std::optional<QString> PostgresConnection::dropObjectSQL(const DBObject &object) const
{
    return postgres::dropObjectSQL(object);
}

QCoro::Task<TableSizes> PostgresConnection::tableSizes(CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [](PostgresSession &session) { return postgres::tableSizes(session); };
    co_return co_await onSessionKeepingTransaction(cancel, body);
}

// Blocks the caller until the queue has reached and finished the close, which is why capturing
// `this` without holding a reference is enough.
void PostgresConnection::close()
{
    m_queue.runAndWait([this] { m_session.close(); });
}

// The same close without blocking the caller. `self` keeps the object alive until the queue is
// done with it, and the empty token and hook keep the close from being cancelled. The lambda can
// stand inside the co_await because it captures just a pointer, so destroying it does nothing.
QCoro::Task<void> PostgresConnection::closeAsync()
{
    const auto self = keepAlive();
    co_await onQueue(m_queue, {}, {}, [this] { m_session.close(); });
}

} // namespace marlox
