#include "session/Session.h"

#include "drivers/StrictSQLMode.h"

#include <QHash>
#include <algorithm>
#include <iterator>

namespace marlox {

namespace {

QString cell(const ResultRow &row, int column)
{
    return column < row.values.size() ? row.values.at(column).value_or(QString()) : QString();
}

// information_schema.columns of one MySQL table: name, extra, comment, collation and
// generation expression.
QString mysqlExtrasSQL(const TableRef &table, SQLDialect dialect)
{
    const QString schema = table.schema ? dialect.quoteLiteral(*table.schema) : QStringLiteral("DATABASE()");
    return QStringLiteral("SELECT column_name, extra, column_comment, collation_name, generation_expression "
                          "FROM information_schema.columns WHERE table_schema = ")
        + schema + QStringLiteral(" AND table_name = ") + dialect.quoteLiteral(table.name);
}

} // namespace

QCoro::Task<TableDesign> Session::loadTableDesign(TableRef table)
{
    if (!m_connection)
        throw DatabaseError(QStringLiteral("Not connected"));
    const std::shared_ptr<DatabaseConnection> connection = m_connection;
    // The session may be gone when the driver answers (its connection deleted, the
    // program quitting); the load then ends as cancelled.
    const QPointer<Session> self(this);
    const QList<ColumnInfo> columnList = co_await columns(table);
    const QList<IndexInfo> indexList = co_await connection->indexes(table);
    if (!self)
        throw TaskCancelled();
    const QList<ForeignKeyInfo> keyList = co_await foreignKeys(table);
    TableDesign design = TableDesign::from(table, columnList, indexList, keyList);
    if (connection->kind() != DatabaseKind::mysql)
        co_return design;

    const QList<QueryResult> results = co_await connection->execute(mysqlExtrasSQL(table, connection->dialect()));
    QHash<QString, MySQLColumnExtras> extras;
    if (!results.isEmpty()) {
        const QueryResult &result = results.first();
        for (const ResultRow &row : result.rows)
            extras.insert(cell(row, 0), MySQLColumnExtras::fromCatalog(cell(row, 1), cell(row, 2),
                                                                                cell(row, 3), cell(row, 4)));
    }
    const QString showCreate = QStringLiteral("SHOW CREATE TABLE ") + connection->dialect().qualifiedName(table);
    const QList<QueryResult> created = co_await connection->execute(showCreate);
    const QHash<QString, QString> checks = MySQLColumnExtras::checksFromCreateTable(
        created.isEmpty() ? QString() : created.first().rows.value(0, 1).value_or(QString()));
    for (DesignColumn &column : design.columns) {
        column.mysqlExtras = extras.value(column.name);
        column.mysqlExtras.check = checks.value(column.name);
    }
    co_return design;
}

QCoro::Task<std::optional<DatabaseError>> Session::runTracked(QString sql)
{
    try {
        const QList<QueryResult> results = co_await run(sql, std::nullopt, nullptr, true);
        for (const QueryResult &result : results) {
            if (result.error)
                co_return *result.error;
        }
    } catch (const DatabaseError &error) {
        co_return error;
    } catch (const TaskCancelled &) {
        co_return DatabaseError(QStringLiteral("The connection closed before the changes were applied."));
    }
    co_return std::nullopt;
}

QCoro::Task<DesignApplyOutcome> Session::applyTableDesign(QStringList statements, std::optional<TableRef> affecting)
{
    // The designer lists what the engine cannot do as comment lines beside the statements.
    QStringList notMade;
    std::copy_if(statements.cbegin(), statements.cend(), std::back_inserter(notMade), &TableDesign::isComment);
    statements.removeIf(&TableDesign::isComment);
    if (statements.isEmpty())
        co_return DesignApplyOutcome();
    if (m_inTransaction)
        co_return DesignApplyOutcome{
            DatabaseError(QStringLiteral("A transaction is open. Commit or roll back before changing the table.")), {}};

    const QPointer<Session> self(this);
    const bool transactional = m_config.kind == DatabaseKind::postgres || m_config.kind == DatabaseKind::sqlite;
    if (transactional) {
        if (std::optional<DatabaseError> failure = co_await runTracked(QStringLiteral("BEGIN")))
            co_return DesignApplyOutcome{failure, {}};
        if (!self)
            co_return DesignApplyOutcome();
    }

    QList<QueryResult> results;
    std::optional<DatabaseError> failure;
    // MySQL would adjust values a changed column cannot take (NULLs of a column made NOT
    // NULL become 0 or '') instead of refusing the change.
    StrictSQLMode strict;
    try {
        strict = co_await StrictSQLMode::enter(m_connection);
        results = co_await run(statements.join(QStringLiteral(";\n")), std::nullopt, nullptr, true);
    } catch (const DatabaseError &error) {
        failure = error;
    } catch (const TaskCancelled &) {
        failure = DatabaseError(QStringLiteral("The connection closed before the changes were applied."));
    }
    co_await strict.leave();
    if (!self)
        co_return DesignApplyOutcome{failure, {}};
    // One result per statement, in order, up to the one that failed.
    QStringList applied;
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (results[i].error) {
            failure = *results[i].error;
            break;
        }
        if (i < statements.size())
            applied.append(statements[i]);
    }

    if (failure) {
        if (transactional) {
            co_await runTracked(QStringLiteral("ROLLBACK"));
            co_return DesignApplyOutcome{failure, {}};
        }
        // What ran is in the database now: drop what the session knew of the table so
        // that the next look reads it afresh.
        if (!applied.isEmpty()) {
            if (affecting)
                forgetTable(*affecting);
            co_await refreshSchema();
        }
        co_return DesignApplyOutcome{failure, applied};
    }

    if (transactional) {
        if (std::optional<DatabaseError> commitFailure = co_await runTracked(QStringLiteral("COMMIT"))) {
            // A refused COMMIT can leave the transaction open (SQLite while a reader holds
            // the file): end it so that nothing stays half applied.
            if (self && m_inTransaction)
                co_await runTracked(QStringLiteral("ROLLBACK"));
            co_return DesignApplyOutcome{commitFailure, {}};
        }
        if (!self)
            co_return DesignApplyOutcome();
    }
    co_await afterSchemaChange(affecting);
    if (self) {
        for (const QString &note : notMade)
            log(QStringLiteral("Not made: ") + note.mid(2).trimmed());
    }
    co_return DesignApplyOutcome();
}

} // namespace marlox
