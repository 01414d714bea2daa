#pragma once

#include "drivers/DatabaseConnection.h"
#include "concurrency/OnQueue.h"
#include "drivers/mongo/MongoDocuments.h"
#include "model/ConnectionConfig.h"
#include "model/MongoCommand.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

struct _mongoc_client_t;
struct _mongoc_cursor_t;

namespace marlox {

// The driver for MongoDB over libmongoc. Databases play the part of schemas and
// collections that of tables; query tabs hold shell commands (see MongoCommandParser),
// whose documents come back as rows. Every library call runs on the queue
// "marlox.mongo". A cancel never reaches the server: it stops the read in progress at
// the next document. No error of this driver is marked as a lost connection.
class MongoConnection final : public DatabaseConnection {
public:
    // Connects and checks the server with buildInfo, or throws DatabaseError.
    static QCoro::Task<std::shared_ptr<MongoConnection>> open(ConnectionConfig config, std::optional<QString> password,
                                                              std::optional<quint16> tunnelPort);
    // The URI the driver (and the dump tools) connect with.
    static QString uri(const ConnectionConfig &config, const std::optional<QString> &password,
                       std::optional<quint16> tunnelPort);
    // The URI with the password between the user's ":" and the "@" shown as "***".
    static QString maskPassword(const QString &text);

    ~MongoConnection() override;

    DatabaseKind kind() const override { return DatabaseKind::mongo; }
    SQLDialect dialect() const override { return SQLDialect::mongo; }
    QString serverInfo() const override { return m_serverInfo; }
    const QString &defaultDatabase() const { return m_defaultDatabase; }
    bool readOnly() const { return m_readOnly; }

    using DatabaseConnection::execute;
    // Runs the script's commands in order; the first that fails ends it with an error
    // result. Never throws for a bad command.
    QCoro::Task<QList<QueryResult>> execute(QString script, std::optional<qint64> rowLimit,
                                            CancelToken cancel = {}) override;
    // Sets the flag that ends the read in progress; safe from any thread.
    void cancel() override;

    QCoro::Task<QList<SchemaInfo>> schemaTree(CancelToken cancel = {}) override;
    // The fields of the first 100 documents.
    QCoro::Task<QList<ColumnInfo>> columns(TableRef table, CancelToken cancel = {}) override;
    QCoro::Task<QList<IndexInfo>> indexes(TableRef table, CancelToken cancel = {}) override;
    // The catalog entry and the index documents.
    QCoro::Task<QString> tableDDL(TableRef table, CancelToken cancel = {}) override;
    // Every collection is addressed by _id.
    QCoro::Task<RowIdentifier> rowIdentifier(TableRef table, CancelToken cancel = {}) override;
    // The server's explain at execution-statistics verbosity, as text with no tree;
    // `analyze` changes nothing. Throws MongoCommandParser::ParseError for unreadable text.
    QCoro::Task<ExplainPlan> explain(QString statement, bool analyze, CancelToken cancel = {}) override;
    // currentOp, or nothing when its reply cannot be read.
    QCoro::Task<std::optional<QueryResult>> activity(CancelToken cancel = {}) override;
    // Waits for the queued work, then destroys the client; later calls fail with
    // "Connection lost".
    void close() override;
    QCoro::Task<void> closeAsync() override;

private:
    void releaseClient();
    struct Reply {
        QString json; // relaxed Extended JSON
        MongoDocument fields;
        BsonPtr document;
    };
    struct Drained {
        QList<MongoDocument> documents;
        bool truncated = false;
    };

    explicit MongoConnection(const ConnectionConfig &config);

    // ---- on the queue
    void connectClient(const QString &uri, const QString &caFile);
    Reply command(const QString &database, const QString &json);
    Reply command(const QString &database, const bson_t &document);
    Drained drain(_mongoc_cursor_t *cursor, std::optional<qint64> limit);
    bool cancelRequested() const;
    void requireClient() const;
    QList<QueryResult> runScript(const QString &script, std::optional<qint64> rowLimit);
    QueryResult run(const MongoCommand &command, const QString &text, std::optional<qint64> rowLimit,
                    const QElapsedTimer &started);
    QString explainJSON(const MongoCommand &command, const QString &database);
    QList<SchemaInfo> readSchemaTree();
    QString readTableDDL(const TableRef &table);
    std::optional<QueryResult> readActivity();

    QString m_serverInfo = QStringLiteral("MongoDB");
    QString m_defaultDatabase;
    bool m_readOnly = false;
    _mongoc_client_t *m_client = nullptr; // touched only on the queue

    mutable std::mutex m_cancelLock;
    bool m_cancelFlag = false;

    // Declared last so that it is destroyed first: queued work still finds the client.
    SerialQueue m_queue{QStringLiteral("marlox.mongo")};
};

} // namespace marlox
