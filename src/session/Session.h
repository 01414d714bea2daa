#pragma once

#include "concurrency/CancelToken.h"
#include "drivers/DatabaseConnection.h"
#include "model/ConnectionConfig.h"
#include "model/Filter.h"
#include "model/QueryResult.h"
#include "model/RowUndoEntry.h"
#include "model/SQLScript.h"
#include "model/SQLText.h"
#include "model/Schema.h"
#include "model/TableDesign.h"
#include "model/TabState.h"
#include "session/Observable.h"
#include "session/RowChangeJournal.h"
#include "session/SchemaCache.h"
#include "session/TabList.h"
#include "session/SessionHost.h"
#include "session/SessionRecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>


#include <functional>
#include <memory>
#include <optional>

namespace marlox {

class LocalStore;
class SSHTunnel;
class StallWatch;
struct HostKeyScan;
class TabModel;

// What applying a table design came to: the error that stopped it, if any, and the
// statements that stay applied all the same (MySQL commits each DDL statement on its own,
// so a failure there leaves the earlier ones in place).
struct DesignApplyOutcome {
    std::optional<DatabaseError> error;
    QStringList applied;
};

// The DDL script of the browsed schemas, and how many definitions could not be read and
// are missing from it.
struct SchemaScript {
    QString text;
    int omitted = 0;
};

// What the table information popover shows of one table: the counted rows and the
// storage sizes, each absent when unknown, and the lines that say why.
struct TableInformation {
    std::optional<qint64> rows;
    std::optional<qint64> tableBytes;
    std::optional<qint64> databaseBytes;
    QStringList errors;
};

// What opening a saved connection gives back. The SSH tunnel a connection goes through
// is kept beside the driver here.
struct OpenedConnection {
    std::shared_ptr<DatabaseConnection> connection;
    std::shared_ptr<SSHTunnel> tunnel; // absent without SSH settings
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
    enum class TransactionKeyword { begin, commit, rollback };

    static constexpr qsizetype kMaxMessages = 500;
    static constexpr qsizetype kMaxRowUndoEntries = RowChangeJournal::kMaxEntries;

    // The saved connection; replaced by the application model when an edit is saved.
    MARLOX_OBSERVABLE(ConnectionConfig, config, setConfig);
    MARLOX_OBSERVABLE(SessionState, state, setState);
    // Names the current connection epoch; a fresh value voids every pending answer.
    MARLOX_OBSERVABLE(QUuid, connectionGeneration, setConnectionGeneration);
    MARLOX_OBSERVABLE(std::optional<HostKeyPrompt>, hostKeyPrompt, setHostKeyPrompt);
    // Seconds left before the automatic connect: 3, 2, 1; nothing when no countdown runs.
    MARLOX_OBSERVABLE(std::optional<int>, autoConnectCountdown, setAutoConnectCountdown);

    // Schema and per-table caches.
#define MARLOX_SCHEMA_FIELD(Type, name, setter)                                                \
    MARLOX_FORWARDED_OBSERVABLE(Type, name, setter, m_schemaCache->name, m_schemaCache->setter)
    MARLOX_SCHEMA_FIELD(QList<SchemaInfo>, schemas, setSchemas);
    // MySQL's current database.
    MARLOX_SCHEMA_FIELD(std::optional<QString>, selectedDatabase, setSelectedDatabase);
    MARLOX_SCHEMA_FIELD(bool, showDatabasePicker, setShowDatabasePicker);
    MARLOX_SCHEMA_FIELD(QList<DBObject>, objects, setObjects);
    MARLOX_SCHEMA_FIELD(TableSizes, tableSizes, setTableSizes);
    MARLOX_SCHEMA_FIELD(bool, schemaLoading, setSchemaLoading);
    MARLOX_SCHEMA_FIELD(ColumnsCache, columnsCache, setColumnsCache);
    MARLOX_SCHEMA_FIELD(IdentifierCache, identifierCache, setIdentifierCache);
    MARLOX_SCHEMA_FIELD(ForeignKeyCache, fkCache, setFkCache);
#undef MARLOX_SCHEMA_FIELD
    MARLOX_OBSERVABLE(bool, switchingDatabase, setSwitchingDatabase);

    // Statements and transactions.
    MARLOX_OBSERVABLE(QList<RunningStatement>, running, setRunning);
    // Turning auto-commit back on leaves an open transaction open.
    MARLOX_OBSERVABLE(bool, autoCommit, setAutoCommit);
    MARLOX_OBSERVABLE(bool, inTransaction, setInTransaction);
    // Set while a reversible row change or its undo runs; statements, disconnecting,
    // database switches and deleting the connection wait for it.
    MARLOX_OBSERVABLE(bool, changingRows, setChangingRows);
    // The tab whose apply holds the connection between its opening and closing statement;
    // runs of every other tab are refused meanwhile.
    MARLOX_OBSERVABLE(std::optional<QUuid>, applyingTab, setApplyingTab);
    // The bulk write (an import, a copied table) that holds the connection from its first
    // statement to its last (TableRowWriter); every other statement is refused meanwhile,
    // so none lands inside its transaction.
    MARLOX_OBSERVABLE(std::optional<QUuid>, bulkWriter, setBulkWriter);
    // Saved row changes that can still be reversed, oldest first, the newest
    // kMaxRowUndoEntries; emptied by disconnecting.
    MARLOX_FORWARDED_OBSERVABLE(QList<RowUndoEntry>, rowUndoHistory, setRowUndoHistory, m_rowChanges->entries,
                                m_rowChanges->setEntries);

public:
    Session(ConnectionConfig config, LocalStore &store, SessionHost *app, QObject *parent = nullptr);
    ~Session() override;

    const QUuid &id() const { return m_id; }
    // The application model, or nothing once it is gone.
    SessionHost *app() const { return m_app.data(); }
    LocalStore &store() const { return m_store; }
    const std::shared_ptr<DatabaseConnection> &connection() const { return m_connection; }
    // The open connection's dialect, which follows its server's literal rules; the saved
    // kind's dialect while closed.
    SQLDialect dialect() const;
    // The SSH tunnel the connection goes through, if any.
    const std::shared_ptr<SSHTunnel> &tunnel() const { return m_tunnel; }

    // Oldest first, the newest kMaxMessages lines.
    const QList<SessionMessage> &messages() const { return m_messages; }
    void clearMessages();
    void log(const QString &text, bool isError = false);
    // Tells the history lists that history rows were written.
    void bumpHistoryVersion();
    // Writes one history row per result of a run of `sql`, or one for a run that failed as
    // a whole: what run() does with `record`, for a caller that learns only later whether
    // the statements stay (an apply that may roll back).
    void recordHistory(const QList<QueryResult> &results, const QString &sql, const QDateTime &startedAt);
    void recordFailure(const DatabaseError &error, const QString &sql, const QDateTime &startedAt, qint64 elapsedMs);
    // The setting that remembers a MySQL session's database.
    QString databaseSettingKey() const;

    // ---- connecting and disconnecting

    // Reads the secrets, opens the connection and ends connected or failed. Does nothing
    // while connecting, or while connected with a connection. Never throws.
    QCoro::Task<void> connect();
    // Returns at once: the connection closes in the background. Refused (with a log line)
    // while rows are being changed.
    void disconnect();
    // Whether connections handed to the background are still closing (their ssh included):
    // the program lets these finish before it ends.
    static bool backgroundClosesPending();
    // The three-second countdown the connection overlay starts when it shows this
    // session; the overlay cancels `viewTask` when it goes away.
    QCoro::Task<void> autoConnectWhenVisible(CancelToken viewTask = {});
    void cancelAutoConnect();
    // Turns a lost connection reported by an operation on `from` into the failed state;
    // does nothing for any other error or for a connection already replaced.
    void handleConnectionFailure(const DatabaseError &error, const DatabaseConnection *from);
    // Fails the session over a connection that stopped answering: the tunnel goes at
    // once, so that the waiting call ends, and the runs are let go.
    void failStalled(const QString &reason);
    // Switches a MySQL session to another database of its server. Throws DatabaseError,
    // or TaskCancelled when the connection changed meanwhile.
    QCoro::Task<void> selectDatabase(QString name);

    // The driver (behind its tunnel) for a saved connection. Throws what the driver throws.
    // Answers the host-key question: adds exactly the keys whose fingerprint was shown to
    // the known-hosts file and connects again. Never throws.
    QCoro::Task<void> trustHostAndConnect();

    // Once `cancel` is cancelled the attempt ends with TaskCancelled, closing what it
    // opened: the tunnel at once (a driver connecting through it then fails fast), a
    // driver connection as soon as its connect returns.
    static QCoro::Task<OpenedConnection> open(ConnectionConfig config, std::optional<QString> dbPassword,
                                              std::optional<QString> sshSecret,
                                              std::optional<QString> knownHostsFile = std::nullopt,
                                              CancelToken cancel = {});
    // Opens the connection as a session would, reads the server's description and closes
    // it again in the background; throws what opening throws. For the editor's test.
    static QCoro::Task<QString> testOpen(ConnectionConfig config, std::optional<QString> dbPassword,
                                         std::optional<QString> sshSecret,
                                         std::optional<QString> knownHostsFile = std::nullopt,
                                         CancelToken cancel = {});
    // Closes the driver off the GUI thread, then stops the tunnel; returns at once. With
    // `cancelRunningFirst` a running statement is cancelled before the close.
    static void closeInBackground(OpenedConnection opened, bool cancelRunningFirst);
    // The known-hosts file tunnels check and trusting writes; ssh's own default when
    // unset. Tests point it at a file of their own.
    void setKnownHostsFile(std::optional<QString> file);
    // Replaces open() for this session; tests hold answers back through it.
    void setOpener(ConnectionOpener opener) { m_opener = std::move(opener); }

    // ---- running statements

    // Runs one or several statements and answers one result per statement. Throws
    // DatabaseError for a refusal or a call that cannot run at all, and TaskCancelled
    // when the connection changed while the run waited. With `record`, the run is the
    // user's own work: it opens the implicit transaction, writes history and tracks
    // transaction keywords. The tab's Cancel stops the statement that executes, and the
    // run answers the results of every statement up to it, the stopped one with the
    // engine's own words. Passing `alsoCancelledBy` makes the run one its caller may
    // abandon: once either cancel reaches it, it answers one cancelled result.
    QCoro::Task<QList<QueryResult>> run(QString sql, std::optional<qint64> rowLimit, TabModel *tab, bool record,
                                        CancelToken alsoCancelledBy = {});
    // The same for a script its caller split already: the split goes down to the driver.
    QCoro::Task<QList<QueryResult>> run(SQLScript script, std::optional<qint64> rowLimit, TabModel *tab, bool record,
                                        CancelToken alsoCancelledBy = {});
    // Why a statement is refused while a bulk write holds the connection.
    static DatabaseError bulkWriteRefusal();
    // Why a read that goes to the connection directly, outside run() and the history, may
    // not start now: the database is switched, rows are changed, edits are applied, a bulk
    // write other than `writerID` holds the connection, or there is no connection.
    std::optional<DatabaseError> directReadRefusal(std::optional<QUuid> writerID = std::nullopt) const;
    // Explains one statement for `tab` straight through the connection, outside the
    // history, the log and the running list; nothing without a connection. The tab's
    // Cancel, closing the tab and disconnecting stop it as they stop a run.
    QCoro::Task<std::optional<ExplainPlan>> explain(QString statement, bool analyze, const TabModel *tab);
    // Stops the tab's statement if it is the one executing, and drops the tab's calls
    // still waiting for the connection. Other tabs' statements are never touched.
    void cancel(const TabModel *tab);
    // Stops exactly one run of `running`: when it executes, the server stops it; while it
    // waits its turn, it is dropped. Every other run goes on.
    void cancelRun(const QUuid &runID);

    // ---- other sessions of the server

    enum class ServerSessionStop { cancelQuery, terminate };
    // Asks the server to cancel the running query of, or to end, one of its sessions,
    // named by its process id. Does nothing, and answers false, for an id that is not
    // plain digits or an engine without such a request. Runs like any statement of this
    // session but writes no history; Messages gets the request and the server's answer, a
    // refusal as an error with the server's reason. Inside an open PostgreSQL transaction
    // it runs behind a savepoint, so that a refused request cannot abort the user's
    // transaction.
    QCoro::Task<bool> stopServerSession(QString pid, ServerSessionStop how);

    // ---- transactions

    // BEGIN, COMMIT or ROLLBACK for a statement that opens or ends a transaction;
    // nothing for savepoint statements and everything else.
    static std::optional<TransactionKeyword> transactionKeyword(const QString &statement,
                                                                SQLText::Flavour flavour = SQLText::Flavour::standard);
    // Marks each COMMIT the engine answered with ROLLBACK (PostgreSQL, for a transaction
    // an error had aborted) as the rollback it was.
    static void markRolledBackCommits(QList<QueryResult> &results, SQLText::Flavour flavour);
    // Commits or rolls back on the connection directly and logs the outcome. Clears the
    // transaction flag, except after a COMMIT the engine refused but kept open for
    // another try. Never throws.
    QCoro::Task<void> endTransaction(TransactionKeyword keyword);

    // Opens the transaction that auto-commit off implies, when none is open yet, as the
    // user's own statements would. Throws what BEGIN throws.
    QCoro::Task<void> openImplicitTransaction();

    // ---- saved row changes

    // Applies the tab's staged edits row by row under a table lock, with each row read
    // before and after its statement, and records the change for undoLastRowChange().
    // Nothing on success, else the reason; everything is rolled back on failure.
    QCoro::Task<std::optional<DatabaseError>> applyReversibleRows(TabModel *tab);
    // Whether the newest saved row change can be reversed now.
    bool canUndoRows() const;
    // Reverses the newest saved row change after checking that the table and its rows
    // are still as the apply left them; all or nothing.
    QCoro::Task<std::optional<DatabaseError>> undoLastRowChange();

    // ---- schema loading and the per-table caches

    // Reloads the tree (and, for MySQL, picks the current database), then the objects
    // and table sizes in the background. Never throws; failures go to the log. Of two
    // overlapping loads only the later one lands.
    QCoro::Task<void> refreshSchema();
    // Cached per whole reference (schema, name and view flag). Throw DatabaseError, or
    // TaskCancelled when the connection changed while the driver answered.
    QCoro::Task<QList<ColumnInfo>> columns(TableRef table, CancelToken cancel = {});
    QCoro::Task<QList<ForeignKeyInfo>> foreignKeys(TableRef table, CancelToken cancel = {});
    QCoro::Task<RowIdentifier> rowIdentifier(TableRef table, CancelToken cancel = {});
    // The storage engine of a MySQL table that cannot roll back its changes; nothing for
    // a transactional table and on other engines.
    QCoro::Task<std::optional<QString>> nonTransactionalEngine(TableRef table, CancelToken cancel = {});
    // The type each of the table's `columns` stores its values in (storedTypes): a
    // PostgreSQL domain's base type. Not cached. Throws DatabaseError.
    QCoro::Task<QHash<QString, StoredType>> storedTypes(TableRef table, QList<ColumnInfo> columns, CancelToken cancel = {});
    // Drops one table's entries from the three caches.
    void forgetTable(const TableRef &table);
    // Every table and view of every loaded schema, in schema order.
    QList<TableInfo> allTables() const;
    // MySQL: the selected database. Others: "public" when present, else the first schema.
    std::optional<QString> defaultSchema() const;
    // The schemas the tree and the schema script show: for MySQL only the selected
    // database.
    QList<SchemaInfo> browsedSchemas() const;
    // Schema names and cached column names, sorted by character code, each once.
    QStringList completionWords() const;
    // Cached column names by table: under "schema.name", and under the bare name when no
    // other loaded table shares it.
    QHash<QString, QStringList> tableColumns() const;

    // The exact row count and storage sizes of one table, read straight from the
    // connection: neither history, the log nor the running list sees them. Refused while
    // not connected or while the session is busy. Inside an open PostgreSQL transaction
    // each read runs behind a savepoint, so that a failed read leaves the user's work
    // committable. Cancelling `cancel` skips the count once the sizes are in. Never throws.
    QCoro::Task<TableInformation> readTableInformation(TableRef table, CancelToken cancel = {});

    // ---- schema changes

    // Runs a script that changes the schema. On success closes every tab of `affecting`
    // (pinned ones too), forgets its cached metadata, reloads the schema and refreshes the
    // table pages. Answers the refusal or the first statement error, and then changes
    // nothing else. Never throws.
    QCoro::Task<std::optional<DatabaseError>> runDDL(QString sql, std::optional<TableRef> affecting = std::nullopt);
    // The design of an existing table from its columns, indexes and foreign keys; on
    // MySQL also what MODIFY COLUMN has to restate. Throws DatabaseError.
    QCoro::Task<TableDesign> loadTableDesign(TableRef table);
    // Runs a design's statements, leaving out its comment lines. Refused while a
    // transaction is open, since the apply would commit or roll back the user's work.
    // PostgreSQL and SQLite apply all or nothing inside a transaction the session tracks;
    // elsewhere a failure reports what ran, and the table's metadata and the schema are
    // reloaded. On success it does what runDDL does and logs each comment line as a
    // change not made ("Not made: …"). Never throws.
    QCoro::Task<DesignApplyOutcome> applyTableDesign(QStringList statements, std::optional<TableRef> affecting);
    // The DDL of every browsed schema as one script; empty when not connected. Items whose
    // definition cannot be read are left out and counted. `progress` hears each table's name.
    QCoro::Task<SchemaScript> schemaDDL(std::function<void(const QString &)> progress = {});

    // ---- the tab list and the workspace

    // The open tabs in tab-bar order; the session owns them.
    const QList<TabModel *> &tabs() const { return m_tabList->tabs(); }
    const std::optional<QUuid> &selectedTabID() const { return m_tabList->selectedTabID(); }
    // Cancels the section load of the tab that was selected and lets the new active tab
    // present its section afresh. Stores nothing until the next save.
    void setSelectedTabID(const std::optional<QUuid> &id);
    // The selected tab, else the first one; nothing when no tab is open.
    TabModel *activeTab() const;
    TabModel *tab(const QUuid &id) const;
    // The table tabs showing exactly `table`: those a change of its name or structure
    // closes.
    QList<QUuid> tableTabs(const TableRef &table) const;

    TabModel *newQueryTab(std::optional<QString> sql = std::nullopt, std::optional<QString> title = std::nullopt);
    // The query pad, reused when open.
    TabModel *openPad();
    // Reuses the table's tab unless a filter is given or `forceNew` is set.
    TabModel *openTable(TableRef table, std::optional<Filter> filter = std::nullopt, bool forceNew = false);
    // A pinned tab closes only with `force`.
    void close(QUuid tab, bool force = false);
    // Closes every unpinned tab but `except`, and selects it.
    void closeOtherTabs(QUuid except);
    // Pinned tabs come first, each group in its own order.
    void togglePin(QUuid tab);

    // Writes every tab and the selection to the store now.
    void persistWorkspace();
    // Writes 0.5 s after the last of a burst of requests.
    void schedulePersist();
    // Reloads the page of every table tab without staged edits or an open cell editor,
    // one after another.
    QCoro::Task<void> refreshTablePages();
    // The database changed by other means than this session's statements (a restore, a
    // copied table): reloads the schema and the table pages here, and in every other open
    // session on the same database.
    QCoro::Task<void> refreshAfterOutsideChange();
    // Whether a tab holds staged row edits or an open cell editor.
    bool hasPendingTabEdits() const;

    // Any object kept for the session's lifetime on behalf of a screen (the connection's
    // assistant); the session never looks inside. The session takes ownership.
    QObject *assistantStorage() const { return m_assistantStorage; }
    void setAssistantStorage(QObject *object);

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
    void applyingTabChanged();
    void bulkWriterChanged();
    void rowUndoHistoryChanged();
    void tabsChanged();
    void selectedTabIDChanged();

private:
    // Fails the session as soon as the ssh of its tunnel ends on its own.
    void watchTunnel();
    // The cancel token of a run in progress, reached by its tab's Cancel and by a
    // disconnect.
    struct RunToken {
        QUuid runID;
        std::optional<QUuid> tabID;
        CancelToken token;
    };

    void setConnection(std::shared_ptr<DatabaseConnection> connection);

    SQLText::Flavour flavour() const;

    // Connecting
    bool autoConnectStillWanted(const QUuid &countdown) const;
    struct Secrets {
        std::optional<QString> dbPassword;
        std::optional<QString> sshSecret;
        std::optional<QString> keyringFailure; // why a secret could not be read
    };
    QCoro::Task<Secrets> readSecrets() const;
    QCoro::Task<void> askToTrustHostKey(QUuid attempt);
    static QCoro::Task<std::shared_ptr<DatabaseConnection>> openDriver(ConnectionConfig config,
                                                                       std::optional<QString> dbPassword,
                                                                       std::optional<quint16> tunnelPort);

    // Running
    void addRunning(const RunningStatement &entry, const CancelToken &token);
    void cancelRuns(const std::function<bool(const RunToken &)> &which);
    // Cancels the chosen runs of a live connection and watches that the server obeys.
    void stopRuns(const std::function<bool(const RunToken &)> &which);
    // The grace period after a Cancel has passed: of the runs `cancelled` on
    // `connection`, those whose statement is still on the server either make the session
    // give the connection up or, when it holds a transaction, tell the user that the
    // cancel is still under way.
    void cancelOverdue(const QList<QUuid> &cancelled, const std::shared_ptr<DatabaseConnection> &connection);
    // Whether the connection holds a transaction that giving it up would roll back: the
    // session's own, an apply's, or one that one of `runs` begins.
    bool holdsTransaction(const QList<RunningStatement> &runs) const;
    void removeRunning(const QUuid &runID);
    void watchRunning();
    void logResults(const QList<QueryResult> &results);
    // What the server answered a request to stop one of its sessions.
    void logOutcome(const QString &pid, ServerSessionStop how, const QueryResult &answer);
    QCoro::Task<void> noteDatabaseSwitch(const QList<QueryResult> &results,
                                         std::shared_ptr<DatabaseConnection> connection);
    bool changesData(const QueryResult &result) const;

    // Transactions
    QCoro::Task<void> trackTransactionBefore(SQLScript script);
    // After a COMMIT the engine refused: says what became of the transaction and rolls
    // back only what the engine neither ended nor kept usable. True while it stays open.
    QCoro::Task<bool> settleRefusedCommit(std::shared_ptr<DatabaseConnection> connection);
    void trackTransactionAfter(const QList<QueryResult> &results);

    // Schema changes: what a successful DDL script leaves to do.
    QCoro::Task<void> afterSchemaChange(std::optional<TableRef> affecting);
    QCoro::Task<void> reloadSchemaAndPages();
    // Other open sessions on this database would list its tables as they were until F5.
    void reloadOtherSessionsOfDatabase() const;
    // One statement of the user's kind (recorded and tracked); its error, if any.
    QCoro::Task<std::optional<DatabaseError>> runTracked(QString sql);

    const QUuid m_id;
    RowChangeJournal *const m_rowChanges;
    SchemaCache *const m_schemaCache;
    TabList *const m_tabList;
    QPointer<QObject> m_assistantStorage;
    QPointer<SessionHost> m_app;
    LocalStore &m_store;
    ConnectionOpener m_opener;
    std::shared_ptr<DatabaseConnection> m_connection;
    std::shared_ptr<SSHTunnel> m_tunnel;
    // The keys behind the pending host-key question: trusting writes exactly these.
    std::shared_ptr<HostKeyScan> m_hostKeyScan;
    std::optional<QString> m_knownHostsFile;
    bool m_autoConnectCancelled = false;
    QUuid m_autoConnectAttempt;
    QList<RunToken> m_runTokens;
    QList<SessionMessage> m_messages;

    StallWatch *m_stallWatch = nullptr;
};

} // namespace marlox
