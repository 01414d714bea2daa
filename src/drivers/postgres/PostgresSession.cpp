/*
 * Runs SQL over one libpq connection and hands back rows, per-statement results and errors in the
 * program's own types. connect() sets up the connection, its cancel handle and the type names;
 * after that run() streams a script through ScriptReader, while rawRows() fetches a query's result
 * whole. Notices arrive through a callback and wait in m_notices until takeNotices() empties it.
 * The two mutexes cover only the cancel handle and the notices, not the connection itself.
 */
#include "drivers/postgres/PostgresSession.h"

#include "model/NumberText.h"
#include "drivers/TransactionOutcomes.h"

#include <QElapsedTimer>

#include <algorithm>

#include <libpq-fe.h>

namespace marlox {

QString postgresKeywordText(const QMap<QString, QString> &keywords)
{
    QStringList pairs;
    for (auto it = keywords.constBegin(); it != keywords.constEnd(); ++it) {
        QString value = it.value();
        // Backslashes must be doubled before quotes are escaped, or the backslash added for a
        // quote would itself be doubled: a\b'c becomes a\\b\'c. The surrounding quotes let empty
        // values and values with spaces through.
        value.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
        pairs.append(it.key() + QLatin1String("='") + value + QLatin1Char('\''));
    }
    return pairs.join(QLatin1Char(' '));
}

// Turns the stream of libpq results of one script into one QueryResult per statement.
class PostgresSession::ScriptReader {
public:
    // Keeps references to the session, the script and the statement list, so all three must
    // outlive the reader.
    ScriptReader(PostgresSession &session, const QString &script, const QList<TextRange> &statements,
                 std::optional<qint64> rowLimit, bool mayCancel)
        : m_session(session), m_script(script), m_statements(statements), m_rowLimit(rowLimit),
          m_mayCancel(mayCancel)
    {
        m_clock.start();
    }

    // Called once for each PGresult, in arrival order. In single-row mode a query sends one
    // PGRES_SINGLE_TUPLE per row and then a PGRES_TUPLES_OK without rows, which ends the statement
    // and still carries the columns, so a query that found nothing gets its header too. An empty
    // query makes no QueryResult and does not move m_next on.
    void handle(const PGresult *result)
    {
        switch (PQresultStatus(result)) {
        case PGRES_EMPTY_QUERY:
            return;
        case PGRES_COMMAND_OK:
            // PQcmdTuples gives an empty string for commands that have no row count, such as
            // CREATE TABLE.
            m_affectedRows = parseInteger(QString::fromLatin1(PQcmdTuples(const_cast<PGresult *>(result))));
            m_commandTag = QString::fromLatin1(PQcmdStatus(const_cast<PGresult *>(result)));
            emitResult();
            return;
        case PGRES_TUPLES_OK:
            acceptRows(result);
            m_commandTag = QString::fromLatin1(PQcmdStatus(const_cast<PGresult *>(result)));
            emitResult();
            return;
        case PGRES_SINGLE_TUPLE:
            acceptRows(result);
            return;
        case PGRES_COPY_OUT:
        case PGRES_COPY_BOTH:
            drainCopy();
            return;
        case PGRES_COPY_IN:
            // Nothing here can supply COPY data; the server answers with an error result.
            PQputCopyEnd(m_session.m_conn, "COPY is not supported in Tovarin");
            return;
        default:
            failed(postgres::makeError(result, m_script));
            return;
        }
    }

    QList<QueryResult> take() { return std::move(m_results); }

private:
    void acceptRows(const PGresult *result)
    {
        if (m_columns.isEmpty())
            m_columns = postgres::resultColumns(result, m_session.m_typeNames);
        if (postgres::appendRows(m_rows, result, m_rowLimit) == 0)
            return;
        // Asks the server to stop only once, at the first row that does not fit; rows already on
        // their way are still read and dropped. The server may answer the cancel with error 57014,
        // which failed() turns back into a normal result.
        if (!m_truncated && m_mayCancel) {
            m_session.cancel();
            m_cancelledForLimit = true;
        }
        m_truncated = true;
    }

    // The COPY data has to be read to its end before PQgetResult can give the command's final
    // status, and it is that later result which produces the QueryResult. Each buffer is allocated
    // by libpq and freed with PQfreemem.
    void drainCopy()
    {
        char *buffer = nullptr;
        while (PQgetCopyData(m_session.m_conn, &buffer, 0) > 0) {
            PQfreemem(buffer);
            buffer = nullptr;
        }
    }

    void failed(DatabaseError error)
    {
        if (m_cancelledForLimit && error.sqlState == QLatin1String("57014")) {
            // The server's answer to the limit's own cancel: the rows kept are the result.
            m_cancelledForLimit = false;
            m_truncated = true;
            emitResult();
            return;
        }
        std::optional<qsizetype> failedStatement;
        // The server parses the whole script before running it, so a syntax error in a later
        // statement arrives while m_next is still 0; the position finds the right statement.
        // Position 11 is looked up as offset 10, because ranges count from 0. An error without a
        // position goes to the statement at m_next.
        if (error.position) {
            for (qsizetype i = 0; i < m_statements.size(); ++i) {
                if (m_statements[i].contains(*error.position - 1)) {
                    failedStatement = i;
                    break;
                }
            }
        }
        emitResult(std::move(error), failedStatement);
    }

    void emitResult(std::optional<DatabaseError> error = std::nullopt,
                    std::optional<qsizetype> statement = std::nullopt)
    {
        const qsizetype k = statement.value_or(m_next);
        QueryResult result;
        if (k < m_statements.size()) {
            result.range = m_statements[k];
            result.statement = m_script.mid(result.range->lowerBound, result.range->length());
        }
        result.columns = std::move(m_columns);
        result.rows = std::move(m_rows);
        result.affectedRows = error ? std::nullopt : m_affectedRows;
        result.duration = double(m_clock.nsecsElapsed()) / 1e9;
        result.truncated = m_truncated;
        result.error = std::move(error);
        result.commandTag = std::exchange(m_commandTag, {});
        m_results.append(std::move(result));

        ++m_next;
        m_clock.restart();
        // A moved-from container has no promised content, and acceptRows() relies on m_columns
        // being empty at the start of a statement, so the fields are reset explicitly.
        m_columns = {};
        m_rows = ResultRows();
        m_affectedRows.reset();
        m_truncated = false;
    }

    PostgresSession &m_session;
    const QString &m_script;
    const QList<TextRange> &m_statements;
    const std::optional<qint64> m_rowLimit;
    const bool m_mayCancel;

    QList<QueryResult> m_results;
    QList<ColumnMeta> m_columns;
    ResultRows m_rows;
    std::optional<qint64> m_affectedRows;
    QString m_commandTag;
    bool m_truncated = false;
    bool m_cancelledForLimit = false;
    // Index of the statement the next result is taken to belong to, advanced with each QueryResult
    // emitted.
    qsizetype m_next = 0;
    QElapsedTimer m_clock;
};

namespace {

// libpq reports every attempt of one connect: with "prefer" a refused login is tried with
// TLS and again without it, and both refusals read the same.
QString withoutRepeatedLines(const QString &message)
{
    QStringList lines;
    for (const QString &line : message.split(u'\n')) {
        if (!lines.contains(line))
            lines.append(line);
    }
    return lines.join(u'\n');
}

} // namespace

PostgresSession::~PostgresSession()
{
    close();
}

void PostgresSession::connect(const QMap<QString, QString> &keywords)
{
    close();
    PGconn *conn = PQconnectdb(postgresKeywordText(keywords).toUtf8().constData());
    if (!conn)
        throw DatabaseError(QStringLiteral("libpq: out of memory"));
    if (PQstatus(conn) != CONNECTION_OK) {
        // The text is copied out first, because PQfinish frees the buffer PQerrorMessage points
        // to.
        const QString message = withoutRepeatedLines(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
        PQfinish(conn);
        throw DatabaseError(message.isEmpty() ? QStringLiteral("Connection failed") : message);
    }
    m_conn = conn;
    {
        std::lock_guard lock(m_cancelLock);
        m_cancelHandle = PQgetCancel(conn);
    }
    // The session's address is stored in the connection, so the object must stay where it is while
    // connected.
    PQsetNoticeReceiver(conn, &PostgresSession::receiveNotice, this);
    if (const char *version = PQparameterStatus(conn, "server_version"))
        m_serverVersion = QString::fromUtf8(version);
    m_backendPID = PQbackendPID(conn);
    try {
        loadTypeNames();
    } catch (...) {
        close(); // the server accepted us; do not leave its connection behind
        throw;
    }
}

// Read once per connect, so a type created later shows as "oid:" and its number until the next
// connect. It goes through rawRows(), so m_conn must already be set.
void PostgresSession::loadTypeNames()
{
    m_typeNames.clear();
    const auto rows = rawRows(QStringLiteral("SELECT oid, typname FROM pg_type"));
    for (const auto &row : rows) {
        if (row.size() < 2 || !row[0] || !row[1])
            continue;
        if (const auto oid = postgres::plainDecimal(*row[0]))
            m_typeNames.insert(*oid, *row[1]);
    }
}

TransactionState PostgresSession::transactionState() const
{
    switch (transaction()) {
    case Transaction::idle: return TransactionState::none;
    case Transaction::open: return TransactionState::open;
    case Transaction::failed: return TransactionState::aborted;
    case Transaction::active:
    case Transaction::unknown: break;
    }
    return TransactionState::unknown;
}

PostgresSession::Transaction PostgresSession::transaction() const
{
    if (!m_conn)
        return Transaction::unknown;
    switch (PQtransactionStatus(m_conn)) {
    case PQTRANS_IDLE: return Transaction::idle;
    case PQTRANS_ACTIVE: return Transaction::active;
    case PQTRANS_INTRANS: return Transaction::open;
    case PQTRANS_INERROR: return Transaction::failed;
    default: return Transaction::unknown;
    }
}

DatabaseError PostgresSession::connectionError(const char *prefix) const
{
    QString message = QString::fromLatin1(prefix);
    if (m_conn)
        message += QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    return DatabaseError(message);
}

QList<QueryResult> PostgresSession::run(const QString &script, const QList<TextRange> &statements,
                                        std::optional<qint64> rowLimit, OverLimit overLimit)
{
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        throw connectionError("Connection lost: ");
    // A cancel aborts the transaction the statement runs in; only a statement that runs
    // in a transaction of its own may be stopped that way.
    const TransactionState before = transactionState();
    const bool mayCancel = rowLimit && overLimit == OverLimit::cancelWhenIdle && before == TransactionState::none;

    QElapsedTimer scriptClock;
    scriptClock.start();
    // PQsendQuery accepts several statements in one string and returns without waiting for them.
    // Single-row mode can be chosen only between this call and the first PQgetResult.
    if (!PQsendQuery(m_conn, script.toUtf8().constData())) {
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw connectionError("Connection lost: ");
        throw connectionError("");
    }
    // Row by row always: a large result is never held twice (once by libpq, once by us),
    // and past the limit rows are dropped as they arrive.
    PQsetSingleRowMode(m_conn);

    ScriptReader reader(*this, script, statements, rowLimit, mayCancel);
    // PQgetResult has to be called until it returns null, even after an error, or the connection
    // would not accept another command.
    while (PGresultPtr result{PQgetResult(m_conn)})
        reader.handle(result.get());

    if (PQstatus(m_conn) != CONNECTION_OK)
        throw connectionError("Connection lost: ");
    QList<QueryResult> results = reader.take();
    markTransactionOutcomes(results, SQLDialect::postgres, before, transactionState());
    // The server sends a script's answers when the whole script is done, so the gaps
    // between them say nothing about the statements.
    QueryResult::shareScriptTime(results, double(scriptClock.nsecsElapsed()) / 1e9);
    // Taken even when there is no result to hold them, so that they do not turn up in a later run.
    const QStringList notices = takeNotices();
    if (!results.isEmpty())
        results.last().notices = notices;
    return results;
}

// PQexec accepts several statements but returns only the last result, which is the error if one of
// them failed.
QList<CellRow> PostgresSession::rawRows(const QString &sql)
{
    if (!m_conn)
        throw DatabaseError(QStringLiteral("Connection lost"));
    PGresultPtr result{PQexec(m_conn, sql.toUtf8().constData())};
    if (!result || PQstatus(m_conn) != CONNECTION_OK)
        throw connectionError("Connection lost: ");
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw postgres::makeError(result.get(), sql);
    takeNotices();
    QList<CellRow> rows;
    const int count = PQntuples(result.get());
    rows.reserve(count);
    for (int row = 0; row < count; ++row)
        rows.append(postgres::rowValues(result.get(), row));
    return rows;
}

// ROLLBACK TO keeps the savepoint itself, so RELEASE is needed to remove it. Errors are swallowed
// here so that readKeepingTransaction() can rethrow the one that failed the read.
void PostgresSession::rollBackCatalogRead()
{
    try {
        rawRows(QStringLiteral("ROLLBACK TO SAVEPOINT marlox_catalog_read; RELEASE SAVEPOINT marlox_catalog_read"));
    } catch (const DatabaseError &) {
        // The connection is gone; the read's own error says so.
    }
}

// Works through the cancel handle and never touches m_conn: PQcancel opens a connection of its
// own, so it can run while another thread is blocked in run(). While it holds the lock, close()
// has to wait before freeing the handle.
void PostgresSession::cancel()
{
    std::lock_guard lock(m_cancelLock);
    if (!m_cancelHandle)
        return;
    char error[256] = {};
    PQcancel(m_cancelHandle, error, sizeof error);
}

// Both pointers end up null, so a second call does nothing; connect(), its error path and the
// destructor can each call it whatever the state.
void PostgresSession::close()
{
    {
        std::lock_guard lock(m_cancelLock);
        if (m_cancelHandle)
            PQfreeCancel(m_cancelHandle);
        m_cancelHandle = nullptr;
    }
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

// libpq calls this while it processes input from the server and frees the notice after the call,
// so the text is copied into a QString at once.
void PostgresSession::receiveNotice(void *session, const PGresult *notice)
{
    if (!session || !notice)
        return;
    auto *self = static_cast<PostgresSession *>(session);
    const char *severity = PQresultErrorField(notice, PG_DIAG_SEVERITY);
    const char *message = PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY);
    const QString line = (severity ? QString::fromUtf8(severity) : QStringLiteral("NOTICE")) + QLatin1String(": ")
        + (message ? QString::fromUtf8(message) : QString());
    std::lock_guard lock(self->m_noticeLock);
    self->m_notices.append(line);
}

QStringList PostgresSession::takeNotices()
{
    std::lock_guard lock(m_noticeLock);
    return std::exchange(m_notices, {});
}

} // namespace marlox
