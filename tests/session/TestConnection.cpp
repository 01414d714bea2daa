/*
 * Wraps a real database connection for tests: calls go on to the inner driver, while the wrapper
 * records them and can delay, filter or fail the answers. The opener returned by testOpener
 * connects through Session::open, wraps the result and adds it to a shared list where the test
 * finds it. A held call first gets the driver's answer and then waits on a Gate, so the database
 * work is already done while the caller still waits.
 */
#include "session/TestConnection.h"

#include "model/SQLText.h"

#include <QCoroSignal>

namespace marlox::test {

void Gate::open()
{
    // Set before the signal, so that code resumed by it already sees the gate open.
    m_open = true;
    Q_EMIT opened();
}

QCoro::Task<void> Gate::passed()
{
    // An open gate must not wait: its signal has already been emitted and would not come again.
    if (!m_open)
        co_await qCoro(this, &Gate::opened);
}

TestConnection::TestConnection(std::shared_ptr<DatabaseConnection> inner, TestConnectionOptions options)
    : m_inner(std::move(inner)), m_options(std::move(options))
{
}

QCoro::Task<QList<QueryResult>> TestConnection::execute(QString script, std::optional<qint64> rowLimit,
                                                        CancelToken cancel)
{
    const auto self = keepAlive();
    scripts.append(script);
    QList<QueryResult> results;
    if (m_options.oneStatementAtATime) {
        for (const SQLText::Statement &statement : SQLText::statements(script)) {
            auto part = m_inner->execute(statement.sql(script), rowLimit, cancel);
            results += co_await std::move(part);
        }
    } else {
        auto whole = m_inner->execute(script, rowLimit, cancel);
        results = co_await std::move(whole);
    }
    if (m_options.answered)
        m_options.answered(script);
    // Looked up only after the driver has answered, so a gate set while the statement runs still
    // holds this answer.
    if (m_options.executeGate)
        co_await m_options.executeGate->passed();
    co_return results;
}

QCoro::Task<QList<QueryResult>> TestConnection::execute(SQLScript script, std::optional<qint64> rowLimit,
                                                        CancelToken cancel)
{
    splitScripts.append(script);
    // The qualified call runs the base class's version; an unqualified one would come straight
    // back to this override.
    return DatabaseConnection::execute(std::move(script), rowLimit, std::move(cancel));
}

QCoro::Task<std::optional<QueryResult>> TestConnection::activity(CancelToken cancel)
{
    const auto self = keepAlive();
    // Counted before the failure check, so failed loads count too.
    ++activityCalls;
    if (activityBehaviour.failure)
        throw DatabaseError(*activityBehaviour.failure);
    co_return co_await m_inner->activity(cancel);
}

QCoro::Task<QString> TestConnection::tableDDL(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    catalogCalls.append(QStringLiteral("tableDDL"));
    if (m_options.tableDDLFailure)
        throw DatabaseError(*m_options.tableDDLFailure);
    // Its results are dropped, but an exception from it ends the read before the DDL is asked for.
    if (!m_options.beforeTableDDL.isEmpty()) {
        auto before = m_inner->execute(m_options.beforeTableDDL, std::nullopt, cancel);
        co_await std::move(before);
    }
    auto ddl = m_inner->tableDDL(table, cancel);
    co_return co_await std::move(ddl);
}

QCoro::Task<QList<SchemaInfo>> TestConnection::schemaTree(CancelToken cancel)
{
    const auto self = keepAlive();
    // Taken at the start: replacing or clearing catalogGate later does not release a call already
    // under way.
    const QPointer<Gate> gate = catalogGate;
    auto reading = m_inner->schemaTree(cancel);
    QList<SchemaInfo> tree = co_await std::move(reading);
    // With only "a" listed, a tree of "a" and "b" becomes "a"; a present but empty list hides
    // every schema.
    if (m_options.visibleSchemas)
        tree.removeIf([&](const SchemaInfo &schema) { return !m_options.visibleSchemas->contains(schema.name); });
    if (gate)
        co_await gate->passed();
    co_return tree;
}

QCoro::Task<QList<ColumnInfo>> TestConnection::columns(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    catalogCalls.append(QStringLiteral("columns"));
    const QPointer<Gate> gate = catalogGate;
    auto reading = m_inner->columns(table, cancel);
    QList<ColumnInfo> columns = co_await std::move(reading);
    if (gate)
        co_await gate->passed();
    co_return columns;
}

void TestConnection::close()
{
    closed = true;
    m_inner->close();
}

QCoro::Task<void> TestConnection::closeAsync()
{
    closed = true;
    // The local pointer keeps the driver alive while closing is suspended, and no member is
    // touched after that.
    const std::shared_ptr<DatabaseConnection> inner = m_inner;
    co_await inner->closeAsync();
}

namespace {

QCoro::Task<OpenedConnection> openTestConnection(TestConnectionOptions options, OpenedTestConnections opened,
                                                 ConnectionConfig config, std::optional<QString> dbPassword,
                                                 std::optional<QString> sshSecret)
{
    auto opening = Session::open(std::move(config), std::move(dbPassword), std::move(sshSecret));
    OpenedConnection real = co_await std::move(opening);
    auto wrapped = std::make_shared<TestConnection>(real.connection, options);
    // Listed before the gate, so the test can reach the connection while its opening is still held
    // back.
    opened->append(wrapped);
    if (options.connectGate)
        co_await options.connectGate->passed();
    co_return OpenedConnection{wrapped};
}

} // namespace

ConnectionOpener testOpener(TestConnectionOptions options, OpenedTestConnections opened)
{
    // Each connection gets its own copy of the options, so setExecuteGate on one leaves the others
    // alone; the list is shared.
    return [options, opened](ConnectionConfig config, std::optional<QString> dbPassword,
                             std::optional<QString> sshSecret) {
        return openTestConnection(options, opened, std::move(config), std::move(dbPassword), std::move(sshSecret));
    };
}

} // namespace marlox::test
