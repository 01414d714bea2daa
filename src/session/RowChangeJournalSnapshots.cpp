#include "session/RowChangeJournal.h"

#include "concurrency/TextWork.h"
#include "session/Session.h"

#include <QStringDecoder>

namespace marlox {

namespace {

DatabaseError unsafeTableError()
{
    return DatabaseError(QStringLiteral(
        "Safe row undo is unavailable for this table because it has triggers, cascading relationships, or special "
        "table rules. Use a SQL transaction and Rollback for these changes."));
}

// The expressions that read one column as the literal that re-creates it. SQLite keeps
// whatever bytes a text was given, and neither a NUL character (where quote() stops)
// nor bytes that are not UTF-8 survive the trip through a QString: a text column comes
// with its bytes in hex as well, for snapshotLiteral() to choose from.
QStringList literalExpressions(const QString &column, SQLDialect dialect)
{
    const QString c = dialect.quoteIdentifier(column);
    if (dialect.kind() == SQLDialect::sqlite)
        return {QStringLiteral("quote(") + c + u')',
                QStringLiteral("CASE WHEN typeof(") + c + QStringLiteral(") = 'text' THEN hex(") + c + QStringLiteral(") END")};
    return {QStringLiteral("quote_nullable(") + c + u')'};
}

bool readsBackExactly(const QByteArray &text)
{
    if (text.contains('\0'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder.decode(text);
    return !decoder.hasError();
}

// The literal of one value from the cells literalExpressions() read, starting at `first`.
QString snapshotLiteral(const ResultRows &rows, qsizetype first, SQLDialect dialect)
{
    const QString quoted = rows.value(0, first).value_or(QStringLiteral("NULL"));
    if (dialect.kind() != SQLDialect::sqlite)
        return quoted;
    const std::optional<QString> hex = rows.value(0, first + 1);
    if (!hex || readsBackExactly(QByteArray::fromHex(hex->toLatin1())))
        return quoted;
    return QStringLiteral("CAST(X'") + *hex + QStringLiteral("' AS TEXT)");
}

QStringList firstColumnTexts(const QList<QueryResult> &results)
{
    QStringList names;
    if (results.isEmpty())
        return names;
    const ResultRows &rows = results.first().rows;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows.cellCount(row) == 0)
            continue;
        if (const std::optional<QString> name = rows.value(row, 0))
            names.append(*name);
    }
    return names;
}

} // namespace

// The steps of a change read only the connection they are given: they run after the
// change's awaits, when the journal may be gone with its session.

QCoro::Task<std::optional<RowSnapshot>> RowChangeJournal::snapshot(RowUndoEntry entry, RowKey key,
                                                                   std::shared_ptr<DatabaseConnection> connection)
{
    const SQLDialect dialect = connection->dialect();
    QStringList expressions;
    for (const QString &column : entry.columns)
        expressions.append(literalExpressions(column, dialect));
    const qsizetype perColumn = literalExpressions(QString(), dialect).size();
    const QString sql = QStringLiteral("SELECT ") + expressions.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + dialect.qualifiedName(entry.table) + QStringLiteral(" WHERE ") + entry.identifier.predicate(key, dialect)
        + QStringLiteral(" LIMIT 2");
    const QList<QueryResult> results = co_await connection->execute(sql);
    if (results.isEmpty() || results.first().rows.isEmpty())
        co_return std::nullopt;
    const ResultRows &rows = results.first().rows;
    if (rows.size() > 1)
        throw DatabaseError(QStringLiteral("The row cannot be identified uniquely. No changes were made."));

    // A value may be megabytes long: its literal is read out beside the window.
    const qsizetype columns = entry.columns.size();
    auto reading = offGuiThread([rows, columns, perColumn, dialect] {
        QStringList values;
        for (qsizetype column = 0; column < columns; ++column)
            values.append(snapshotLiteral(rows, column * perColumn, dialect));
        return values;
    });
    QStringList values = co_await std::move(reading);
    co_return RowSnapshot{std::move(key), std::move(values)};
}

QCoro::Task<QStringList> RowChangeJournal::undoColumns(TableRef table, std::shared_ptr<DatabaseConnection> connection)
{
    const SQLDialect dialect = connection->dialect();
    const bool sqlite = connection->kind() == DatabaseKind::sqlite;
    QString check;
    QString columns;
    if (sqlite) {
        const QString name = dialect.quoteLiteral(table.name);
        check = QStringLiteral("SELECT 1 FROM sqlite_schema WHERE tbl_name = ") + name
            + QStringLiteral(" AND (type = 'trigger' OR sql LIKE 'CREATE VIRTUAL%')\n"
                             "UNION ALL SELECT 1 FROM sqlite_temp_schema WHERE tbl_name = ")
            + name
            + QStringLiteral(" AND type = 'trigger'\n"
                             "UNION ALL SELECT 1 FROM sqlite_schema s JOIN pragma_foreign_key_list(s.name) f\n"
                             "WHERE s.type = 'table' AND f.\"table\" = ")
            + name
            + QStringLiteral("\n  AND (f.on_update NOT IN ('NO ACTION','RESTRICT') OR f.on_delete NOT IN "
                             "('NO ACTION','RESTRICT')) LIMIT 1");
        columns = QStringLiteral("SELECT name FROM pragma_table_xinfo(") + name + QStringLiteral(") WHERE hidden = 0 ORDER BY cid");
    } else {
        const QString relation = dialect.quoteLiteral(dialect.qualifiedName(table)) + QStringLiteral("::regclass");
        check = QStringLiteral("SELECT 1 FROM pg_trigger WHERE tgrelid = ") + relation
            + QStringLiteral(" AND NOT tgisinternal\nUNION ALL SELECT 1 FROM pg_constraint WHERE confrelid = ") + relation
            + QStringLiteral(" AND contype = 'f'\n  AND (confupdtype IN ('c','n','d') OR confdeltype IN ('c','n','d'))\n"
                             "UNION ALL SELECT 1 FROM pg_class WHERE oid = ")
            + relation + QStringLiteral(" AND (relkind <> 'r' OR relhassubclass OR relrowsecurity OR relhasrules) LIMIT 1");
        columns = QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = ") + relation
            + QStringLiteral(" AND attnum > 0 AND NOT attisdropped AND attgenerated = '' ORDER BY attnum");
    }

    const QList<QueryResult> checked = co_await connection->execute(check);
    if (checked.isEmpty() || !checked.first().rows.isEmpty())
        throw unsafeTableError();

    QStringList names = firstColumnTexts(co_await connection->execute(columns));
    if (sqlite) {
        const RowIdentifier identifier = co_await connection->rowIdentifier(table);
        if (identifier.kind() == RowIdentifier::rowid && !names.contains(QStringLiteral("rowid")))
            names.append(QStringLiteral("rowid"));
    }
    if (names.isEmpty())
        throw DatabaseError(QStringLiteral("No restorable columns were found."));
    co_return names;
}

QCoro::Task<void> RowChangeJournal::lockTable(TableRef table, std::shared_ptr<DatabaseConnection> connection)
{
    // SQLite's write lock comes from BEGIN IMMEDIATE. On PostgreSQL the output settings
    // make every literal exact and identical between the apply and a later undo.
    if (connection->kind() == DatabaseKind::sqlite)
        co_return;
    const QString lock =
        QStringLiteral("SET LOCAL lock_timeout = '3s'; SET LOCAL extra_float_digits = 3; SET LOCAL DateStyle = 'ISO, YMD'; "
                       "SET LOCAL IntervalStyle = 'postgres'; SET LOCAL bytea_output = 'hex'; LOCK TABLE ")
        + connection->dialect().qualifiedName(table) + QStringLiteral(" IN SHARE ROW EXCLUSIVE MODE");
    co_await connection->execute(lock);
}

} // namespace marlox
