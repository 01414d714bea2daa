#include "drivers/sqlite/SQLiteConnection.h"

#include "drivers/ExplainInput.h"

#include "model/NumberText.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

namespace marlox {

namespace {

// Statements below take the bodies' lambdas as named locals: GCC 12 destroys a lambda
// temporary inside a co_await expression twice.

QString quoted(const QString &name)
{
    return SQLDialect(SQLDialect::sqlite).quoteIdentifier(name);
}

QString textOf(const Cell &cell)
{
    return cell.value_or(QString());
}

qint64 integerOf(const Cell &cell)
{
    return cell ? parseInteger(*cell).value_or(0) : 0;
}

// The table pragmas answer from the schema this connection loaded last, which may predate
// a change made by another program (foreign_key_list does not look again even for a table
// it has never seen). A statement that opens a read transaction compares the file's
// schema cookie and reloads the schema when it moved.
void catchUpWithSchema(SQLiteDB &db)
{
    db.run(QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 0"));
}

// The name of the first primary-key column of `table`, or "rowid" when it declares none.
QString firstKeyColumn(SQLiteDB &db, const QString &table)
{
    for (const CellRow &row : db.run(QStringLiteral("PRAGMA table_info(") + quoted(table) + u')')) {
        if (row.value(5) == QStringLiteral("1"))
            return textOf(row.value(1));
    }
    return QStringLiteral("rowid");
}

} // namespace

SQLiteConnection::SQLiteConnection(QString path)
    : m_path(std::move(path)), m_serverInfo(QStringLiteral("SQLite ") + QString::fromUtf8(sqlite3_libversion()))
{
}

SQLiteConnection::~SQLiteConnection() = default;

QCoro::Task<std::shared_ptr<SQLiteConnection>> SQLiteConnection::open(QString path, bool readOnly)
{
    std::shared_ptr<SQLiteConnection> connection(new SQLiteConnection(path));
    // Opening touches the file system: it is the first job of the driver's own queue.
    auto body = [opening = connection.get(), path, readOnly] {
        if (!QFileInfo::exists(path))
            throw DatabaseError(QStringLiteral("No such file: ") + path);
        opening->m_db = std::make_unique<SQLiteDB>(path, readOnly, false);
    };
    co_await onQueue(connection->m_queue, {}, {}, body);
    co_return connection;
}

QCoro::Task<QList<QueryResult>> SQLiteConnection::execute(QString script, std::optional<qint64> rowLimit,
                                                          CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [script, rowLimit](SQLiteDB &db) { return db.query(script, rowLimit); };
    co_return co_await onDriverQueue(cancel, body);
}

QCoro::Task<QList<QueryResult>> SQLiteConnection::executeWithWholeBinaries(QString script,
                                                                           std::optional<qint64> rowLimit,
                                                                           CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [script, rowLimit](SQLiteDB &db) { return db.query(script, rowLimit, BinaryValues::whole); };
    co_return co_await onDriverQueue(cancel, body);
}

void SQLiteConnection::cancel()
{
    m_db->interrupt();
}

QCoro::Task<QList<SchemaInfo>> SQLiteConnection::schemaTree(CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [](SQLiteDB &db) {
        // LIKE's "_" matches any character and ignores case: sqlite1 and SQLITEX stay hidden too.
        const auto rows = db.run(QStringLiteral("SELECT name, type FROM sqlite_master WHERE type IN ('table','view') "
                                                "AND name NOT LIKE 'sqlite_%' ORDER BY type = 'view', lower(name)"));
        SchemaInfo schema;
        schema.name = QStringLiteral("main");
        for (const CellRow &row : rows) {
            TableInfo table;
            table.ref.name = textOf(row.value(0));
            table.ref.isView = row.value(1) == QStringLiteral("view");
            schema.tables.append(table);
        }
        return QList<SchemaInfo>{schema};
    };
    co_return co_await onDriverQueue(cancel, body);
}

QCoro::Task<QList<ColumnInfo>> SQLiteConnection::columns(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [name = table.name](SQLiteDB &db) {
        QList<ColumnInfo> columns;
        // cid, name, type, notnull, dflt_value, pk, hidden
        catchUpWithSchema(db);
        for (const CellRow &row : db.run(QStringLiteral("PRAGMA table_xinfo(") + quoted(name) + u')')) {
            // 1: a hidden column of a virtual table; 2 and 3: a virtual and a stored
            // generated column.
            const qint64 hidden = integerOf(row.value(6));
            if (hidden == 1)
                continue;
            ColumnInfo column;
            column.name = textOf(row.value(1));
            column.type = textOf(row.value(2));
            column.nullable = row.value(3) != QStringLiteral("1");
            column.defaultValue = row.value(4);
            if (const qint64 key = integerOf(row.value(5)); key > 0)
                column.pkPosition = key;
            column.ordinal = integerOf(row.value(0));
            column.generated = hidden == 2 || hidden == 3;
            columns.append(column);
        }
        return columns;
    };
    co_return co_await onDriverQueue(cancel, body);
}

QCoro::Task<QList<IndexInfo>> SQLiteConnection::indexes(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [name = table.name](SQLiteDB &db) {
        QList<IndexInfo> indexes;
        // seq, name, unique, origin, partial
        catchUpWithSchema(db);
        for (const CellRow &row : db.run(QStringLiteral("PRAGMA index_list(") + quoted(name) + u')')) {
            IndexInfo index;
            index.name = textOf(row.value(1));
            for (const CellRow &column : db.run(QStringLiteral("PRAGMA index_info(") + quoted(index.name) + u')'))
                index.columns.append(textOf(column.value(2))); // empty for an expression
            // Indexes the library made for PRIMARY KEY and UNIQUE constraints have no SQL.
            const Cell sql = db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?"),
                                       {index.name});
            index.definition = sql.value_or(QStringLiteral("(auto index)"));
            index.unique = row.value(2) == QStringLiteral("1");
            index.primary = row.value(3) == QStringLiteral("pk");
            indexes.append(index);
        }
        return indexes;
    };
    co_return co_await onDriverQueue(cancel, body);
}

QCoro::Task<QList<ForeignKeyInfo>> SQLiteConnection::foreignKeys(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [name = table.name](SQLiteDB &db) {
        QList<ForeignKeyInfo> keys;
        // id, seq, table, from, to, on_update, on_delete, match
        catchUpWithSchema(db);
        for (const CellRow &row : db.run(QStringLiteral("PRAGMA foreign_key_list(") + quoted(name) + u')')) {
            ForeignKeyInfo key;
            key.name = QStringLiteral("fk_") + textOf(row.value(0));
            key.column = textOf(row.value(3));
            key.refTable.name = textOf(row.value(2));
            // A key that names only the parent table points at the parent's primary key.
            key.refColumn = row.value(4) ? *row.value(4) : firstKeyColumn(db, key.refTable.name);
            keys.append(key);
        }
        return keys;
    };
    co_return co_await onDriverQueue(cancel, body);
}

QCoro::Task<QString> SQLiteConnection::tableDDL(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [name = table.name](SQLiteDB &db) {
        // The table itself and its triggers first, then its indexes, each group by name.
        QStringList statements;
        for (const CellRow &row : db.run(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND sql IS "
                                                        "NOT NULL ORDER BY type = 'index', name"),
                                         {name})) {
            if (row.value(0))
                statements.append(*row.value(0) + u';');
        }
        return statements.join(QStringLiteral("\n\n"));
    };
    co_return co_await onDriverQueue(cancel, body);
}

QCoro::Task<RowIdentifier> SQLiteConnection::rowIdentifier(TableRef table, CancelToken cancel)
{
    if (table.isView)
        co_return RowIdentifier::unaddressable();
    const auto self = keepAlive();
    auto body = [name = table.name](SQLiteDB &db) {
        try {
            db.run(QStringLiteral("SELECT rowid FROM ") + quoted(name) + QStringLiteral(" LIMIT 0"));
            return RowIdentifier::sqliteRowid();
        } catch (const DatabaseError &) {
            // A table without rowid: address rows by its primary key.
        }
        QList<std::pair<qint64, QString>> keyColumns;
        for (const CellRow &row : db.run(QStringLiteral("PRAGMA table_info(") + quoted(name) + u')')) {
            const QString position = row.value(5).value_or(QStringLiteral("0"));
            if (position != QStringLiteral("0"))
                keyColumns.append({integerOf(row.value(5)), textOf(row.value(1))});
        }
        std::stable_sort(keyColumns.begin(), keyColumns.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList names;
        for (const auto &[position, column] : keyColumns)
            names.append(column);
        return names.isEmpty() ? RowIdentifier::unaddressable() : RowIdentifier::primaryKeyColumns(names);
    };
    co_return co_await onDriverQueue(cancel, body);
}

QCoro::Task<ExplainPlan> SQLiteConnection::explain(QString statement, bool, CancelToken cancel)
{
    const auto self = keepAlive();
    const QString sql = QStringLiteral("EXPLAIN QUERY PLAN ") + explainedStatement(statement).sql(statement);
    const QList<QueryResult> results = co_await execute(sql, cancel);
    QList<QList<std::optional<QString>>> rows;
    if (!results.isEmpty()) {
        for (const ResultRow &row : results.first().rows)
            rows.append(row.values);
    }
    co_return ExplainPlan::parseSQLiteQueryPlan(rows);
}

QCoro::Task<QList<DBObject>> SQLiteConnection::objects(CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [](SQLiteDB &db) {
        QList<DBObject> objects;
        for (const CellRow &row : db.run(QStringLiteral(
                 "SELECT name, tbl_name FROM sqlite_master WHERE type = 'trigger' ORDER BY tbl_name, name"))) {
            DBObject trigger;
            trigger.kind = ObjectKind::trigger;
            trigger.name = textOf(row.value(0));
            trigger.detail = textOf(row.value(1));
            objects.append(trigger);
        }
        return objects;
    };
    co_return co_await onDriverQueue(cancel, body);
}

QCoro::Task<QString> SQLiteConnection::objectDDL(DBObject object, CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [name = object.name](SQLiteDB &db) {
        const Cell sql =
            db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"), {name});
        return sql.value_or(QString()) + u';';
    };
    co_return co_await onDriverQueue(cancel, body);
}

std::optional<QString> SQLiteConnection::dropObjectSQL(const DBObject &object) const
{
    if (object.kind != ObjectKind::trigger)
        return std::nullopt;
    return QStringLiteral("DROP TRIGGER ") + quoted(object.name);
}

QCoro::Task<TransactionState> SQLiteConnection::transactionState()
{
    const auto self = keepAlive();
    auto body = [](SQLiteDB &db) { return db.transactionState(); };
    co_return co_await onDriverQueue({}, body);
}

QCoro::Task<TableSizes> SQLiteConnection::tableSizes(CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [](SQLiteDB &db) {
        TableSizes sizes;
        QList<CellRow> rows;
        try {
            rows = db.run(QStringLiteral("SELECT name, SUM(pgsize) FROM dbstat GROUP BY name"));
        } catch (const DatabaseError &) {
            return sizes; // a library without the dbstat table
        }
        // Indexes and internal objects come under their own names and match no table.
        for (const CellRow &row : rows) {
            const auto bytes = row.value(1) ? parseInteger(*row.value(1)) : std::nullopt;
            if (!bytes)
                continue;
            TableRef table;
            table.name = textOf(row.value(0));
            sizes.insert(table, *bytes);
        }
        return sizes;
    };
    co_return co_await onDriverQueue(cancel, body);
}

} // namespace marlox
