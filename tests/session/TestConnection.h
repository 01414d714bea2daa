#pragma once

#include "drivers/DatabaseConnection.h"
#include "session/Session.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>

namespace marlox::test {

// Holds answers back until the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    void open();
    bool isOpen() const { return m_open; }
    // Finishes once the gate is open.
    QCoro::Task<void> passed();

Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};

// How a TestConnection bends the real driver it wraps.
struct TestConnectionOptions {
    QPointer<Gate> connectGate; // holds the opened connection back
    QPointer<Gate> executeGate; // holds every execute's answer back
    // Runs a script statement by statement and goes on past a failed one, the way an
    // engine that reports every statement of a script would.
    bool oneStatementAtATime = false;
    // Run through the real driver, with the caller's cancel token, before every table
    // DDL read: a long statement here keeps the read running until it is cancelled.
    QString beforeTableDDL;
    // Every table DDL read fails with this message, as for a table the account cannot read.
    std::optional<QString> tableDDLFailure;
    // The schemas of the tree the session sees, as for an account granted only these;
    // all of them when absent.
    std::optional<QStringList> visibleSchemas;
    // Called with each script given to execute once the real driver has answered it and
    // before the answer goes back: the moment to change the world between two statements.
    std::function<void(const QString &script)> answered;
};

// What a TestConnection's activity list does: ask the real driver, or fail.
struct ActivityBehaviour {
    std::optional<QString> failure; // every load fails with this message
};

// A real driver (SQLite, PostgreSQL, MariaDB) with answers that can be held back, and a
// record of what the session sent and whether it closed the connection.
class TestConnection final : public DatabaseConnection {
public:
    TestConnection(std::shared_ptr<DatabaseConnection> inner, TestConnectionOptions options);

    QStringList scripts; // every text given to execute, in order
    QList<SQLScript> splitScripts; // every script handed down already split, in order
    QStringList catalogCalls; // "columns", "indexes", "tableDDL", … in call order
    // While set, holds back the answers of the schema tree and column lookups; each call
    // reads the catalog first, so a held answer is the catalog as it was then.
    QPointer<Gate> catalogGate;
    std::atomic<bool> closed = false;
    int activityCalls = 0;
    ActivityBehaviour activityBehaviour;

    DatabaseKind kind() const override { return m_inner->kind(); }
    SQLDialect dialect() const override { return m_inner->dialect(); }
    QString serverInfo() const override { return m_inner->serverInfo(); }
    std::optional<qint64> statementByteLimit() const override { return m_inner->statementByteLimit(); }
    using DatabaseConnection::execute;
    QCoro::Task<QList<QueryResult>> execute(QString script, std::optional<qint64> rowLimit,
                                            CancelToken cancel) override;
    // Recorded, then run as its text (so held answers and statement-at-a-time runs apply).
    QCoro::Task<QList<QueryResult>> execute(SQLScript script, std::optional<qint64> rowLimit,
                                            CancelToken cancel) override;
    QCoro::Task<QList<QueryResult>> executeWithWholeBinaries(QString script, std::optional<qint64> rowLimit,
                                                             CancelToken cancel) override
    {
        scripts.append(script);
        return m_inner->executeWithWholeBinaries(std::move(script), rowLimit, std::move(cancel));
    }
    RowStream streamRows(QString select, qint64 pieceRows, CancelToken cancel) override
    {
        scripts.append(select);
        return m_inner->streamRows(std::move(select), pieceRows, std::move(cancel));
    }
    void cancel() override { m_inner->cancel(); }
    QCoro::Task<QList<SchemaInfo>> schemaTree(CancelToken cancel) override;
    QCoro::Task<QList<ColumnInfo>> columns(TableRef t, CancelToken cancel) override;
    QCoro::Task<QList<ForeignKeyInfo>> foreignKeys(TableRef t, CancelToken cancel) override
    {
        catalogCalls.append(QStringLiteral("foreignKeys"));
        return m_inner->foreignKeys(t, cancel);
    }
    QCoro::Task<QList<DBObject>> objects(CancelToken cancel) override { return m_inner->objects(cancel); }
    QCoro::Task<QString> objectDDL(DBObject object, CancelToken cancel) override
    {
        return m_inner->objectDDL(object, cancel);
    }
    std::optional<QString> dropObjectSQL(const DBObject &object) const override
    {
        return m_inner->dropObjectSQL(object);
    }
    QCoro::Task<TableSizes> tableSizes(CancelToken cancel) override { return m_inner->tableSizes(cancel); }
    QCoro::Task<TransactionState> transactionState() override { return m_inner->transactionState(); }
    QCoro::Task<std::optional<QueryResult>> activity(CancelToken cancel) override;
    QCoro::Task<QList<IndexInfo>> indexes(TableRef t, CancelToken cancel) override
    {
        catalogCalls.append(QStringLiteral("indexes"));
        return m_inner->indexes(t, cancel);
    }
    QCoro::Task<QString> tableDDL(TableRef t, CancelToken cancel) override;
    QCoro::Task<RowIdentifier> rowIdentifier(TableRef t, CancelToken cancel) override
    {
        catalogCalls.append(QStringLiteral("rowIdentifier"));
        return m_inner->rowIdentifier(t, cancel);
    }
    QCoro::Task<ExplainPlan> explain(QString s, bool analyze, CancelToken cancel) override
    {
        return m_inner->explain(s, analyze, cancel);
    }
    void close() override;
    QCoro::Task<void> closeAsync() override;

    // Holds the answers of later executes back (nothing: answers go through).
    void setExecuteGate(Gate *gate) { m_options.executeGate = gate; }

private:
    std::shared_ptr<DatabaseConnection> m_inner;
    TestConnectionOptions m_options;
};

// Every connection a test opener made, oldest first.
using OpenedTestConnections = std::shared_ptr<QList<std::shared_ptr<TestConnection>>>;

// Opens through the session's own opening and wraps the driver in a TestConnection.
ConnectionOpener testOpener(TestConnectionOptions options, OpenedTestConnections opened);

} // namespace marlox::test
