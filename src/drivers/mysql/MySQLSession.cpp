#include "drivers/mysql/MySQLSession.h"

#include "model/BinaryText.h"
#include "model/SQLDialect.h"
#include "model/SQLText.h"
#include "model/StatementLimit.h"
#include "model/TransactionControl.h"
#include "drivers/TransactionOutcomes.h"

#include <QElapsedTimer>

#include <mysql.h>

#include <algorithm>
#include <vector>

namespace marlox {

namespace {

DatabaseError lostConnection()
{
    DatabaseError error(QStringLiteral("Connection lost"));
    error.connectionLost = true;
    return error;
}

// Labels a result with the statement the splitter found at its position; results beyond
// the split (a procedure's extra result sets) stay unlabelled.
void label(QueryResult &result, const QString &script, const SQLStatementList &statements, qsizetype index)
{
    if (index < statements.size()) {
        result.statement = statements[index].sql(script);
        result.range = statements[index].range;
    }
}

QueryResult errorResult(const QString &script, const SQLStatementList &statements, qsizetype index, double seconds,
                        DatabaseError error)
{
    QueryResult result;
    label(result, script, statements, index);
    result.duration = seconds;
    result.error = std::move(error);
    return result;
}

double seconds(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

// Binary values show as X'..' in upper-case hexadecimal up to 64 bytes, and as a size
// marker beyond that unless `binary` asks for them whole.
void appendBinaryCell(ResultRows &rows, const char *bytes, unsigned long length, BinaryValues binary)
{
    constexpr unsigned long kHexLimit = 64;
    if (length > kHexLimit && binary == BinaryValues::whole) {
        rows.appendCell(QByteArrayView(BinaryText::gridNotation(QByteArrayView(bytes, qsizetype(length)))));
        return;
    }
    if (length > kHexLimit) {
        rows.appendCell(QByteArrayView("<BLOB " + QByteArray::number(quint64(length)) + " bytes>"));
        return;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    char text[2 * kHexLimit + 3];
    char *out = text;
    *out++ = 'X';
    *out++ = '\'';
    for (unsigned long i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        *out++ = digits[byte >> 4];
        *out++ = digits[byte & 0x0F];
    }
    *out++ = '\'';
    rows.appendCell(QByteArrayView(text, out - text));
}

// A BIT value arrives as its bytes, most significant first: it shows, copies and travels
// as its number, which the engine reads back into the column (b'1010' and 10 alike).
void appendBitCell(ResultRows &rows, const char *bytes, unsigned long length)
{
    quint64 number = 0;
    for (unsigned long i = 0; i < length; ++i)
        number = (number << 8) | static_cast<unsigned char>(bytes[i]);
    rows.appendCell(QByteArrayView(QByteArray::number(number)));
}

// How the values of one result set's columns become its cells.
class CellReader {
public:
    explicit CellReader(MYSQL_RES *set)
    {
        const unsigned count = mysql_num_fields(set);
        const MYSQL_FIELD *fields = mysql_fetch_fields(set);
        m_binary.assign(count, 0);
        m_bits.assign(count, 0);
        for (unsigned j = 0; j < count; ++j) {
            ColumnMeta column{qint64(j), QStringLiteral("?"), QString()};
            if (fields) {
                column.name = QString::fromUtf8(fields[j].name, fields[j].name_length);
                column.typeName = mysqlTypeName(fields[j]);
                m_binary[j] = mysqlIsBinary(fields[j]);
                m_bits[j] = fields[j].type == MYSQL_TYPE_BIT;
            }
            m_columns.append(std::move(column));
        }
    }

    const QList<ColumnMeta> &columns() const { return m_columns; }

    void appendRow(ResultRows &rows, qint64 id, MYSQL_ROW row, const unsigned long *lengths,
                   BinaryValues binaryValues) const
    {
        rows.beginRow(id);
        for (qsizetype j = 0; j < m_columns.size(); ++j) {
            if (!row[j]) {
                rows.appendNull();
                continue;
            }
            const unsigned long length = lengths ? lengths[j] : 0;
            if (m_binary[j])
                appendBinaryCell(rows, row[j], length, binaryValues);
            else if (m_bits[j])
                appendBitCell(rows, row[j], length);
            else
                rows.appendCell(QByteArrayView(row[j], qsizetype(length)));
        }
    }

private:
    QList<ColumnMeta> m_columns;
    std::vector<char> m_binary;
    std::vector<char> m_bits;
};

// Killing a statement at the row limit is invisible to the user, which is only right
// when the statement reads: one that may have written (a CALL, INSERT .. RETURNING) would
// be stopped half-way and reported as a success.
bool mayChangeData(const QString &statement)
{
    return SQLText::mayChangeData(statement, SQLText::Flavour::mySQL);
}

} // namespace

MySQLSession::MySQLSession(MySQLParams params)
    : m_params(std::move(params)), m_killer(std::make_shared<MySQLKiller>(m_params))
{
}

MySQLSession::~MySQLSession()
{
    close();
}

// Numbers the run for the killer, and reads the SQL mode the run leaves.
struct MySQLSession::RunScope {
    explicit RunScope(MySQLSession &session) : session(session)
    {
        session.m_killer->beginRun();
        session.m_cancelledForLimit = false;
    }
    ~RunScope()
    {
        session.m_killer->endRun();
        session.noteSQLMode();
    }
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

    MySQLSession &session;
};

void MySQLSession::connect()
{
    m_conn = openMySQL(m_params);
    m_killer->setThreadId(mysql_thread_id(m_conn.get()));
    const auto identity = MySQLServerIdentity::fromVersion(QString::fromUtf8(mysql_get_server_info(m_conn.get())));
    m_isMariaDB = identity.isMariaDB;
    m_serverInfo = identity.serverInfo;
    noteSQLMode();
    try {
        const QList<Row> packet = rawRows(QStringLiteral("SELECT @@max_allowed_packet"));
        m_maxAllowedPacket = packet.value(0).value(0).value_or(QString()).toLongLong();
    } catch (const DatabaseError &error) {
        if (error.connectionLost)
            throw;
        // Unknown: statements go unchecked, as before the limit was read.
    }
    if (m_params.readOnly) {
        try {
            rawRows(QStringLiteral("SET SESSION TRANSACTION READ ONLY"));
        } catch (const DatabaseError &) {
            close();
            throw;
        }
    }
}

std::optional<qint64> MySQLSession::statementByteLimit() const
{
    constexpr qint64 kFraming = 1024;
    const qint64 packet = m_maxAllowedPacket;
    return packet > kFraming ? std::optional(packet - kFraming) : std::nullopt;
}

unsigned MySQLSession::serverStatus() const
{
    unsigned int status = 0;
    if (m_conn)
        mariadb_get_infov(m_conn.get(), MARIADB_CONNECTION_SERVER_STATUS, &status);
    return status;
}

bool MySQLSession::inTransaction() const
{
    const unsigned status = serverStatus();
    return (status & SERVER_STATUS_IN_TRANS) || !(status & SERVER_STATUS_AUTOCOMMIT);
}

TransactionState MySQLSession::transactionState() const
{
    return serverStatus() & SERVER_STATUS_IN_TRANS ? TransactionState::open : TransactionState::none;
}

void MySQLSession::noteSQLMode()
{
    if (m_conn)
        m_backslashEscapes = !(serverStatus() & SERVER_STATUS_NO_BACKSLASH_ESCAPES);
}

SQLDialect MySQLSession::dialect() const
{
    const SQLDialect mysql = SQLDialect::mysql;
    return m_backslashEscapes ? mysql : mysql.withoutBackslashEscapes();
}

QList<QueryResult> MySQLSession::run(const QString &script, std::optional<qint64> rowLimit)
{
    return run(SQLScript::unsplit(script), rowLimit);
}

QList<QueryResult> MySQLSession::run(const SQLScript &split, std::optional<qint64> rowLimit, BinaryValues binary)
{
    const TransactionState before = transactionState();
    QList<QueryResult> results = runScript(split, rowLimit, binary);
    if (!results.isEmpty() && results.last().error && !results.last().error->connectionLost)
        refreshStatus();
    markTransactionOutcomes(results, dialect(), before, transactionState());
    return results;
}

void MySQLSession::noteIncompleteRollback(QueryResult &result, unsigned warnings) const
{
    // The one warning a ROLLBACK gives: a table without transactions kept its changes.
    // Which ones the server does not say, and its warnings of a statement inside a
    // script are not to be read before the script ends.
    if (warnings == 0)
        return;
    const std::optional<TransactionControl> control = readTransactionControl(result.statement, dialect().textFlavour());
    if (!control || (control->kind != TransactionControl::Kind::rollback
                     && control->kind != TransactionControl::Kind::rollbackToSavepoint))
        return;
    result.rollbackIncomplete = true;
    result.notices.append(QStringLiteral("Some non-transactional changed tables couldn't be rolled back"));
}

void MySQLSession::refreshStatus()
{
    // Any answer but an error carries the flags; DO touches no table, so it opens no
    // transaction even with autocommit off. A failure here shows in the next statement.
    static const QByteArray nothing("DO 0");
    if (m_conn && mysql_real_query(m_conn.get(), nothing.constData(), nothing.size()) == 0) {
        while (mysql_next_result(m_conn.get()) == 0) {
        }
    }
}

QList<QueryResult> MySQLSession::runScript(const SQLScript &split, std::optional<qint64> rowLimit, BinaryValues binary)
{
    if (!m_conn)
        throw lostConnection();
    MYSQL *conn = m_conn.get();
    const QString &script = split.text;
    const SQLStatementList statements = split.statementsAs(dialect().textFlavour());
    const bool single = statements.size() <= 1;
    const bool mayKill = single && (statements.isEmpty() || !mayChangeData(statements.first().sql(script)));

    const RunScope scope(*this);
    QElapsedTimer clock;
    clock.start();

    // Sent whole with its length: a NUL character inside a literal is text the server
    // keeps, and one anywhere else is a syntax error, never the statement's end.
    const QByteArray bytes = script.toUtf8();
    if (const std::optional<qint64> limit = statementByteLimit(); limit && bytes.size() > *limit)
        return {errorResult(script, statements, 0, seconds(clock), statementTooLong(bytes.size(), *limit))};
    if (mysql_real_query(conn, bytes.constData(), bytes.size()) != 0) {
        DatabaseError error = mysqlError(conn, m_cancelledForLimit);
        if (error.connectionLost)
            throw error;
        return {errorResult(script, statements, 0, seconds(clock), std::move(error))};
    }

    QList<QueryResult> results;
    for (qsizetype index = 0;; ++index) {
        QueryResult result;
        label(result, script, statements, index);
        std::optional<DatabaseError> failure;
        if (MYSQL_RES *set = mysql_use_result(conn)) {
            failure = readRows(set, result, rowLimit, mayKill, binary);
        } else if (mysql_field_count(conn) != 0) {
            failure = mysqlError(conn, m_cancelledForLimit);
        } else if (const my_ulonglong affected = mysql_affected_rows(conn); affected != my_ulonglong(-1)) {
            result.affectedRows = qint64(affected);
        }
        if (failure) {
            if (failure->connectionLost && results.isEmpty())
                throw *failure;
            results.append(errorResult(script, statements, index, seconds(clock), std::move(*failure)));
            break;
        }
        noteIncompleteRollback(result, mysql_warning_count(conn));
        result.duration = seconds(clock);
        results.append(std::move(result));
        clock.restart();

        const int next = mysql_next_result(conn);
        if (next == 0)
            continue;
        if (next == -1)
            break;
        DatabaseError error = mysqlError(conn, m_cancelledForLimit);
        if (m_cancelledForLimit && error.cancelled)
            break; // the interruption the row limit caused is not the user's business
        // The statements answered so far took effect: their results go back, and the
        // lost statement's result says that its own outcome is unknown.
        results.append(errorResult(script, statements, index + 1, seconds(clock), std::move(error)));
        break;
    }
    return results;
}

std::optional<DatabaseError> MySQLSession::readRows(MYSQL_RES *set, QueryResult &result,
                                                    std::optional<qint64> rowLimit, bool mayKill, BinaryValues binaryValues)
{
    MYSQL *conn = m_conn.get();
    const CellReader cells(set);
    result.columns = cells.columns();

    ResultRows &rows = result.rows;
    qint64 kept = 0;
    bool limitReached = false;
    while (MYSQL_ROW row = mysql_fetch_row(set)) {
        if (rowLimit && kept >= *rowLimit) {
            limitReached = true;
            if (mayKill && !inTransaction()) {
                m_cancelledForLimit = true;
                m_killer->killCurrentRun();
            } else {
                // The rest still has to come off the wire; reading it here (rather than
                // leaving it to the free) keeps an error that ends it visible.
                while (mysql_fetch_row(set)) {
                }
            }
            break;
        }
        cells.appendRow(rows, kept, row, mysql_fetch_lengths(set), binaryValues);
        ++kept;
    }
    const unsigned code = mysql_errno(conn);
    std::optional<DatabaseError> error;
    if (code != 0 && !(limitReached && m_cancelledForLimit))
        error = mysqlError(conn, m_cancelledForLimit);
    mysql_free_result(set);
    result.truncated = limitReached;
    return error;
}

void MySQLSession::streamRows(const QString &select, qint64 pieceRows, Handoff<QueryResult> &pieces)
{
    if (pieces.abandoned())
        return; // its reader went while it waited its turn
    // The server drops a client that takes longer than its write time-out (a minute by
    // default) to read what it sends next. A reader that takes its time (a copy into a
    // target that waits for a lock) keeps its connection: the time-out is lifted for the
    // statement, and the session's own comes back afterwards.
    const QString timeOut =
        rawRows(QStringLiteral("SHOW SESSION VARIABLES LIKE 'net_write_timeout'")).value(0).value(1).value_or(QString());
    const bool restore = !timeOut.isEmpty() && std::all_of(timeOut.cbegin(), timeOut.cend(), [](QChar c) {
        return c.isDigit();
    });
    if (restore)
        rawRows(QStringLiteral("SET SESSION net_write_timeout = 31536000"));
    const auto restoreTimeOut = [&] {
        if (restore && m_conn)
            rawRows(QStringLiteral("SET SESSION net_write_timeout = ") + timeOut);
    };
    try {
        streamStatement(select, pieceRows, pieces);
    } catch (...) {
        try {
            restoreTimeOut();
        } catch (const DatabaseError &) {
            // The statement's own failure says what went wrong.
        }
        throw;
    }
    restoreTimeOut();
}

void MySQLSession::streamStatement(const QString &select, qint64 pieceRows, Handoff<QueryResult> &pieces)
{
    if (!m_conn)
        throw lostConnection();
    MYSQL *conn = m_conn.get();
    const RunScope scope(*this);
    const QByteArray bytes = select.toUtf8();
    if (const std::optional<qint64> limit = statementByteLimit(); limit && bytes.size() > *limit)
        throw statementTooLong(bytes.size(), *limit);
    if (mysql_real_query(conn, bytes.constData(), bytes.size()) != 0) {
        const DatabaseError error = mysqlError(conn);
        if (!error.connectionLost)
            refreshStatus();
        throw error;
    }
    MYSQL_RES *set = mysql_use_result(conn);
    if (!set)
        throw mysqlError(conn);

    const CellReader cells(set);
    const auto emptyPiece = [&] {
        QueryResult piece;
        piece.statement = select;
        piece.columns = cells.columns();
        return piece;
    };
    QueryResult piece = emptyPiece();
    bool handedOver = false;
    bool readerGone = false;
    while (MYSQL_ROW row = mysql_fetch_row(set)) {
        cells.appendRow(piece.rows, piece.rows.size(), row, mysql_fetch_lengths(set), BinaryValues::shown);
        if (piece.rows.size() < pieceRows)
            continue;
        if (!pieces.put(std::exchange(piece, emptyPiece()))) {
            readerGone = true;
            break;
        }
        handedOver = true;
    }
    std::optional<DatabaseError> failure;
    if (readerGone)
        m_killer->killCurrentRun(); // the server stops sending what nobody reads
    else if (mysql_errno(conn) != 0)
        failure = mysqlError(conn);
    mysql_free_result(set); // takes what is left on the wire, up to the kill's error
    if (readerGone || (failure && !failure->connectionLost))
        refreshStatus();
    if (failure)
        throw *failure;
    // Every statement hands its columns over, also one without rows.
    if (!readerGone && (!handedOver || !piece.rows.isEmpty()))
        pieces.put(std::move(piece));
}

QList<MySQLSession::Row> MySQLSession::rawRows(const QString &sql)
{
    const QList<QueryResult> results = run(sql, std::nullopt);
    for (const QueryResult &result : results) {
        if (result.error)
            throw *result.error;
    }
    for (const QueryResult &result : results) {
        if (result.columns.isEmpty())
            continue;
        QList<Row> rows;
        rows.reserve(result.rows.size());
        for (qsizetype i = 0; i < result.rows.size(); ++i)
            rows.append(result.rows.at(i).values);
        return rows;
    }
    return {};
}

void MySQLSession::close()
{
    m_conn.reset();
    m_killer->close();
}

} // namespace marlox
