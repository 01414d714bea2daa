#pragma once

#include "concurrency/Handoff.h"
#include "drivers/mysql/MySQLKiller.h"
#include "model/QueryResult.h"
#include "model/SQLDialect.h"
#include "model/SQLScript.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

struct st_mysql_res;

namespace marlox {

enum class TransactionState;

// The blocking half of the MySQL and MariaDB driver: one main connection, the scripts
// run on it and the catalog rows read through it. Everything but requestCancel() must be
// called from one thread at a time (the driver's queue).
class MySQLSession {
public:
    using Row = QList<std::optional<QString>>;

    explicit MySQLSession(MySQLParams params);
    ~MySQLSession();
    MySQLSession(const MySQLSession &) = delete;
    MySQLSession &operator=(const MySQLSession &) = delete;

    // Opens the main connection, reads the server's identity and, for a read-only
    // connection, makes the session's transactions read-only. Throws DatabaseError.
    void connect();

    const MySQLParams &params() const { return m_params; }
    // "MySQL" until connected, then "MariaDB " or "MySQL " and the server's version.
    const QString &serverInfo() const { return m_serverInfo; }
    bool isMariaDB() const { return m_isMariaDB; }
    quint64 threadId() const { return m_killer->threadId(); }
    // The longest statement sent: the server's max_allowed_packet less 1 KiB for the
    // packet's own framing (the server counts it with the text). A longer one would make
    // it drop the connection, so run() refuses it unsent. From any thread; nothing when
    // the server did not say.
    std::optional<qint64> statementByteLimit() const;

    // One result per result the server produced, statement errors inside them. A
    // connection lost after the first statement answered ends the list with the lost
    // statement's result carrying that error; lost before, it is thrown (a DatabaseError
    // with connectionLost set, also after close()).
    QList<QueryResult> run(const QString &script, std::optional<qint64> rowLimit);
    // The same for a script split already; a split made under another SQL mode than the
    // session's current one is made again.
    QList<QueryResult> run(const SQLScript &script, std::optional<qint64> rowLimit,
                           BinaryValues binary = BinaryValues::shown);
    // The rows of the first result with columns; throws the first statement error.
    QList<Row> rawRows(const QString &sql);
    // Runs one SELECT and puts its rows into `pieces`, `pieceRows` at a time as they come
    // off the wire, the first piece also when there are none; waits while a piece is
    // untaken. A taker that goes stops the statement on the server. Throws the
    // statement's DatabaseError.
    void streamRows(const QString &select, qint64 pieceRows, Handoff<QueryResult> &pieces);

    // The dialect of the session's SQL mode as of its last statement, from any thread:
    // with NO_BACKSLASH_ESCAPES a backslash is an ordinary character and must not be
    // doubled in literals.
    SQLDialect dialect() const;
    // A string literal that reads back as `value` under the session's current SQL mode.
    QString literal(const QString &value) const { return dialect().quoteLiteral(value); }
    // A transaction is open, or auto-commit is off so that every statement joins one.
    bool inTransaction() const;
    // Whether a transaction is open now, by the server's own flag: also none under
    // autocommit off until a statement starts the next one, so that a transaction the
    // server ended (a deadlock rolls it back) does not read as still open. The flag is
    // read anew after a statement error, whose reply does not carry it.
    TransactionState transactionState() const;

    // From any thread; returns at once (see MySQLKiller).
    void requestCancel() { m_killer->requestKill(); }
    // Closes the main connection, then the side connection.
    void close();

private:
    struct RunScope;

    QList<QueryResult> runScript(const SQLScript &script, std::optional<qint64> rowLimit, BinaryValues binary);
    // Has the server answer a statement that changes nothing, for the status flags an
    // error reply leaves stale.
    void refreshStatus();
    // Marks a ROLLBACK (or ROLLBACK TO) that answered with warnings as not undoing all.
    void noteIncompleteRollback(QueryResult &result, unsigned warnings) const;
    unsigned serverStatus() const;
    // Remembers the SQL mode the server reported with its last answer; a statement of the
    // user's may have changed it.
    void noteSQLMode();
    // The statement of streamRows(), under the time-out it set.
    void streamStatement(const QString &select, qint64 pieceRows, Handoff<QueryResult> &pieces);
    // Reads one streamed result set into `result`; returns the error that ended it.
    std::optional<DatabaseError> readRows(st_mysql_res *set, QueryResult &result,
                                          std::optional<qint64> rowLimit, bool mayKill, BinaryValues binaryValues);

    const MySQLParams m_params;
    std::shared_ptr<MySQLKiller> m_killer;
    MySQLHandle m_conn;
    QString m_serverInfo = QStringLiteral("MySQL");
    bool m_isMariaDB = false;
    bool m_cancelledForLimit = false;
    std::atomic<bool> m_backslashEscapes = true;
    std::atomic<qint64> m_maxAllowedPacket = 0;
};

} // namespace marlox
