#pragma once

#include "drivers/postgres/PostgresResults.h"
#include "model/QueryResult.h"
#include "model/TextRange.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

typedef struct pg_conn PGconn;
typedef struct pg_cancel PGcancel;

namespace marlox {

enum class TransactionState;

// The libpq keyword text: keyword='value' pairs, backslashes doubled and single quotes
// escaped inside each value.
QString postgresKeywordText(const QMap<QString, QString> &keywords);

// One libpq connection. Every call except cancel() blocks and must come from one thread
// at a time (the driver's queue); cancel() may come from any thread at any moment.
class PostgresSession {
public:
    // What becomes of the rows a statement yields past the row limit.
    enum class OverLimit {
        drain,          // read and drop them
        cancelWhenIdle, // ask the server to stop the statement, if the connection was idle
                        // outside a transaction, where that cancel can abort nothing else
    };

    enum class Transaction { idle, active, open, failed, unknown };

    PostgresSession() = default;
    ~PostgresSession();
    PostgresSession(const PostgresSession &) = delete;
    PostgresSession &operator=(const PostgresSession &) = delete;

    // Throws DatabaseError carrying only a message. A failed connect leaves nothing open.
    void connect(const QMap<QString, QString> &keywords);

    bool isOpen() const { return m_conn != nullptr; }
    QString serverVersion() const { return m_serverVersion; }
    int backendPID() const { return m_backendPID; }
    Transaction transaction() const;
    // The same as the driver interface tells it.
    TransactionState transactionState() const;

    // Sends `script` as one simple query and returns one result per statement result,
    // labelled by `statements` (the statements' places in the script, in order). Throws
    // only when the connection is gone ("Connection lost: …") or the script cannot be
    // sent. Every notice gathered so far goes to the last result.
    QList<QueryResult> run(const QString &script, const QList<TextRange> &statements,
                           std::optional<qint64> rowLimit, OverLimit overLimit = OverLimit::drain);

    // The rows of a catalog query; notices it raises are dropped.
    QList<CellRow> rawRows(const QString &sql);

    // Runs `read` (catalog queries) so that its failure cannot abort the user's open
    // transaction, which would turn their COMMIT into a silent rollback: inside one the
    // read runs behind a savepoint that a failure rolls back to.
    template <typename Read>
    auto readKeepingTransaction(Read read) -> decltype(read())
    {
        if (transaction() != Transaction::open)
            return read();
        rawRows(QStringLiteral("SAVEPOINT marlox_catalog_read"));
        try {
            auto value = read();
            rawRows(QStringLiteral("RELEASE SAVEPOINT marlox_catalog_read"));
            return value;
        } catch (const DatabaseError &) {
            rollBackCatalogRead();
            throw;
        }
    }

    // Asks the server to stop what this connection runs; does nothing when closed.
    void cancel();
    void close();

private:
    class ScriptReader;
    static void receiveNotice(void *session, const PGresult *notice);
    QStringList takeNotices();
    DatabaseError connectionError(const char *prefix) const;
    void loadTypeNames();
    void rollBackCatalogRead();

    PGconn *m_conn = nullptr;
    QString m_serverVersion;
    int m_backendPID = 0;
    PostgresTypeNames m_typeNames;

    std::mutex m_cancelLock; // close() frees the handle while cancel() may be using it
    PGcancel *m_cancelHandle = nullptr;

    std::mutex m_noticeLock;
    QStringList m_notices;
};

} // namespace marlox
