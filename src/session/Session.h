#pragma once

#include "drivers/CancelToken.h"
#include "drivers/DatabaseConnection.h"
#include "model/ConnectionConfig.h"
#include "model/QueryResult.h"
#include "model/SQLText.h"
#include "model/Schema.h"
#include "model/TabState.h"
#include "session/SessionHost.h"
#include "session/SessionRecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace marlox {

class LocalStore;

// What opening a saved connection gives back. The SSH tunnel a connection goes through
// is kept beside the driver here.
struct OpenedConnection {
    std::shared_ptr<DatabaseConnection> connection;
};

// Builds the live connection of a saved connection from its secrets.
using ConnectionOpener = std::function<QCoro::Task<OpenedConnection>(
    ConnectionConfig config, std::optional<QString> dbPassword, std::optional<QString> sshSecret)>;

// The controller of one saved connection for as long as the program keeps it: connecting
// and disconnecting, every statement sent on behalf of a tab or a screen, the message
// log, the transaction flags and the schema caches. Lives on the GUI thread; every field
// is read and written there, and the asynchronous operations resume there after each
// await, re-checking the generation identifiers that tell a late answer from a current
// one.
//
// Observable fields have a getter, a change signal, and (where others write them) a
// setter that stores an equal value silently.
class Session : public QObject {
    Q_OBJECT

public:
    // The tab a run belongs to, as far as the session needs to know it.
    struct RunTab {
        QUuid id;
        TabKind::Case kind = TabKind::query;
    };

    enum class TransactionKeyword { begin, commit, rollback };

    static constexpr qsizetype kMaxMessages = 500;

    Session(ConnectionConfig config, LocalStore &store, SessionHost *app, QObject *parent = nullptr);
    ~Session() override;

    // ---- identity and owner
    const QUuid &id() const { return m_id; }
    const ConnectionConfig &config() const { return m_config; }
    void setConfig(const ConnectionConfig &config);
    // The application model, or nothing once it is gone.
    SessionHost *app() const { return m_app.data(); }
    LocalStore &store() const { return m_store; }

    // ---- connection
    const std::shared_ptr<DatabaseConnection> &connection() const { return m_connection; }
    const SessionState &state() const { return m_state; }
    void setState(const SessionState &state);
    // Names the current connection epoch; a fresh value voids every pending answer.
    const QUuid &connectionGeneration() const { return m_connectionGeneration; }
    void setConnectionGeneration(const QUuid &generation);
    const std::optional<HostKeyPrompt> &hostKeyPrompt() const { return m_hostKeyPrompt; }
    void setHostKeyPrompt(const std::optional<HostKeyPrompt> &prompt);
    // Seconds left before the automatic connect: 3, 2, 1; nothing when no countdown runs.
    std::optional<int> autoConnectCountdown() const { return m_autoConnectCountdown; }

    // ---- schema and per-table caches
    const QList<SchemaInfo> &schemas() const { return m_schemas; }
    // MySQL's current database.
    const std::optional<QString> &selectedDatabase() const { return m_selectedDatabase; }
    bool showDatabasePicker() const { return m_showDatabasePicker; }
    bool switchingDatabase() const { return m_switchingDatabase; }
    const QList<DBObject> &objects() const { return m_objects; }
    const TableSizes &tableSizes() const { return m_tableSizes; }
    bool schemaLoading() const { return m_schemaLoading; }
    const QHash<TableRef, QList<ColumnInfo>> &columnsCache() const { return m_columnsCache; }
    const QHash<TableRef, RowIdentifier> &identifierCache() const { return m_identifierCache; }
    const QHash<TableRef, QList<ForeignKeyInfo>> &fkCache() const { return m_fkCache; }

    // ---- statements, log and transactions
    const QList<RunningStatement> &running() const { return m_running; }
    // Oldest first, the newest kMaxMessages lines.
    const QList<SessionMessage> &messages() const { return m_messages; }
    void clearMessages();
    bool autoCommit() const { return m_autoCommit; }
    // Turning auto-commit back on leaves an open transaction open.
    void setAutoCommit(bool on);
    bool inTransaction() const { return m_inTransaction; }
    // Set by the reversible row change and its undo while they run; statements,
    // disconnecting and database switches wait for it.
    bool changingRows() const { return m_changingRows; }
    void setChangingRows(bool changing);

    void log(const QString &text, bool isError = false);

    // ---- connecting and disconnecting

    // Reads the secrets, opens the connection and ends connected or failed. Does nothing
    // while connecting, or while connected with a connection. Never throws.
    QCoro::Task<void> connect();
    // Returns at once: the connection closes in the background. Refused (with a log line)
    // while rows are being changed.
    void disconnect();
    // The three-second countdown the connection overlay starts when it shows this
    // session; the overlay cancels `viewTask` when it goes away.
    QCoro::Task<void> autoConnectWhenVisible(CancelToken viewTask = {});
    void cancelAutoConnect();
    // Turns a lost connection reported by an operation on `from` into the failed state;
    // does nothing for any other error or for a connection already replaced.
    void handleConnectionFailure(const DatabaseError &error, const DatabaseConnection *from);
    // Switches a MySQL session to another database of its server. Throws DatabaseError,
    // or TaskCancelled when the connection changed meanwhile.
    QCoro::Task<void> selectDatabase(QString name);

    // The driver (behind its tunnel) for a saved connection. Throws what the driver throws.
    static QCoro::Task<OpenedConnection> open(ConnectionConfig config, std::optional<QString> dbPassword,
                                              std::optional<QString> sshSecret);
    // Replaces open() for this session; tests hold answers back through it.
    void setOpener(ConnectionOpener opener) { m_opener = std::move(opener); }

    // ---- running statements

    // Runs one or several statements and answers one result per statement. Throws
    // DatabaseError for a refusal or a call that cannot run at all, and TaskCancelled
    // when the connection changed while the run waited. With `record`, the run is the
    // user's own work: it opens the implicit transaction, writes history and tracks
    // transaction keywords.
    QCoro::Task<QList<QueryResult>> run(QString sql, std::optional<qint64> rowLimit, std::optional<RunTab> tab,
                                        bool record);
    // Stops the tab's statement if it is the one executing, and drops the tab's calls
    // still waiting for the connection. Other tabs' statements are never touched.
    void cancel(const QUuid &tabID);

    // ---- transactions

    // BEGIN, COMMIT or ROLLBACK for a statement that opens or ends a transaction;
    // nothing for savepoint statements and everything else.
    static std::optional<TransactionKeyword> transactionKeyword(const QString &statement,
                                                                SQLText::Flavour flavour = SQLText::Flavour::standard);
    // Commits or rolls back on the connection directly and logs the outcome; clears the
    // transaction flag whatever happens. Never throws.
    QCoro::Task<void> endTransaction(TransactionKeyword keyword);

    // ---- schema loading and the tab list
    QCoro::Task<void> refreshSchema();
    QCoro::Task<void> refreshTablePages();
    void persistWorkspace();
    // Whether a tab holds staged row edits or an open cell editor.
    bool hasPendingTabEdits() const;

Q_SIGNALS:
    void configChanged();
    void connectionChanged();
    void stateChanged();
    void connectionGenerationChanged();
    void hostKeyPromptChanged();
    void autoConnectCountdownChanged();
    void schemasChanged();
    void selectedDatabaseChanged();
    void showDatabasePickerChanged();
    void switchingDatabaseChanged();
    void objectsChanged();
    void tableSizesChanged();
    void schemaLoadingChanged();
    void columnsCacheChanged();
    void identifierCacheChanged();
    void fkCacheChanged();
    void runningChanged();
    void messagesChanged();
    void autoCommitChanged();
    void inTransactionChanged();
    void changingRowsChanged();

private:
    // A run that the tab's Cancel can reach.
    struct CancellableRun {
        QUuid runID;
        QUuid tabID;
        CancelToken token;
    };

    void setConnection(std::shared_ptr<DatabaseConnection> connection);
    void setAutoConnectCountdown(std::optional<int> seconds);
    void setSchemas(const QList<SchemaInfo> &schemas);
    void setSelectedDatabase(const std::optional<QString> &name);
    void setShowDatabasePicker(bool show);
    void setSwitchingDatabase(bool switching);
    void setObjects(const QList<DBObject> &objects);
    void setTableSizes(const TableSizes &sizes);
    void setSchemaLoading(bool loading);
    void setColumnsCache(const QHash<TableRef, QList<ColumnInfo>> &cache);
    void setIdentifierCache(const QHash<TableRef, RowIdentifier> &cache);
    void setFkCache(const QHash<TableRef, QList<ForeignKeyInfo>> &cache);
    void setRunning(const QList<RunningStatement> &running);
    void setInTransaction(bool open);

    SQLText::Flavour flavour() const;
    QString databaseSettingKey() const;
    void clearTableCaches();

    // Connecting
    bool autoConnectStillWanted(const QUuid &countdown) const;
    QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> readSecrets() const;
    static void closeInBackground(OpenedConnection opened, bool cancelRunningFirst);

    // Running
    void addRunning(const RunningStatement &entry, std::optional<CancelToken> token);
    void removeRunning(const QUuid &runID);
    void recordHistory(const QList<QueryResult> &results, const QString &sql, const QDateTime &startedAt);
    void recordFailure(const DatabaseError &error, const QString &sql, const QDateTime &startedAt, qint64 elapsedMs);
    void bumpHistoryVersion();
    void logResults(const QList<QueryResult> &results);
    QCoro::Task<void> noteDatabaseSwitch(const QList<QueryResult> &results,
                                         std::shared_ptr<DatabaseConnection> connection);
    bool changesData(const QueryResult &result) const;

    // Transactions
    QCoro::Task<void> trackTransactionBefore(QString sql);
    void trackTransactionAfter(const QList<QueryResult> &results);

    // Tab list steps of connecting, disconnecting and losing the connection.
    void restoreWorkspace();
    void clearTableTabErrors();
    void resetTabsAfterDisconnect();
    void markTableTabsForReload();

    const QUuid m_id;
    ConnectionConfig m_config;
    QPointer<SessionHost> m_app;
    LocalStore &m_store;
    ConnectionOpener m_opener;

    std::shared_ptr<DatabaseConnection> m_connection;
    SessionState m_state;
    std::optional<int> m_autoConnectCountdown;
    bool m_autoConnectCancelled = false;
    QUuid m_autoConnectAttempt;
    std::optional<HostKeyPrompt> m_hostKeyPrompt;

    QList<SchemaInfo> m_schemas;
    std::optional<QString> m_selectedDatabase;
    bool m_showDatabasePicker = false;
    bool m_switchingDatabase = false;
    QList<DBObject> m_objects;
    TableSizes m_tableSizes;
    bool m_schemaLoading = false;
    QUuid m_schemaRequest;
    QUuid m_connectionGeneration;
    QHash<TableRef, QList<ColumnInfo>> m_columnsCache;
    QHash<TableRef, RowIdentifier> m_identifierCache;
    QHash<TableRef, QList<ForeignKeyInfo>> m_fkCache;

    QList<RunningStatement> m_running;
    QList<CancellableRun> m_cancellableRuns;
    QList<SessionMessage> m_messages;
    bool m_autoCommit = true;
    bool m_inTransaction = false;
    bool m_changingRows = false;
};

} // namespace marlox
