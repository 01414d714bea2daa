/*
 * Resolves the type behind each column's declared one. The catalog's types are filled in first and
 * serve as the answer for other databases and for a failed result; on PostgreSQL one recursive
 * query then replaces them with base types, enum labels and owned sequences.
 */
#include "session/StoredColumnTypes.h"

#include "drivers/DatabaseConnection.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace marlox {

QCoro::Task<QHash<QString, StoredType>> storedTypes(std::shared_ptr<DatabaseConnection> connection, TableRef table,
                                                    QList<ColumnInfo> columns, CancelToken cancel)
{
    QHash<QString, StoredType> types;
    for (const ColumnInfo &column : std::as_const(columns))
        types.insert(column.name, StoredType{column.type, std::nullopt, std::nullopt});
    const SQLDialect dialect = connection->dialect();
    if (dialect.kind() != SQLDialect::postgres)
        co_return types;
    // Quoted twice, first as an identifier and then as a string literal: the regclass cast and
    // pg_get_serial_sequence both take text and parse it as an identifier.
    const QString name = dialect.quoteLiteral(dialect.qualifiedName(table));
    const QString relation = name + QStringLiteral("::regclass");
    // Each recursion step goes from a domain to its base type, taking over the domain's modifier,
    // or from an array to its element, keeping the modifier and setting arr. The deepest row is
    // the answer. For an array of a domain over numeric(3,1), depth 0 is the array, depth 1 the
    // domain, depth 2 numeric with modifier (3,1), printed with "[]" added. Labels are read only
    // when no array was passed.
    const QString sql = QStringLiteral(
        "WITH RECURSIVE t(attnum, typid, typmod, arr, depth) AS ("
        " SELECT attnum, atttypid, atttypmod, false, 0 FROM pg_attribute"
        "  WHERE attrelid = %1 AND attnum > 0 AND NOT attisdropped"
        " UNION ALL"
        " SELECT t.attnum, CASE WHEN y.typtype = 'd' THEN y.typbasetype ELSE y.typelem END,"
        "  CASE WHEN y.typtype = 'd' THEN y.typtypmod ELSE t.typmod END, t.arr OR y.typtype <> 'd', t.depth + 1"
        "  FROM t JOIN pg_type y ON y.oid = t.typid"
        "  WHERE y.typtype = 'd' OR (y.typcategory = 'A' AND y.typelem <> 0))"
        "SELECT a.attname, format_type(t.typid, t.typmod) || CASE WHEN t.arr THEN '[]' ELSE '' END,"
        " CASE WHEN NOT t.arr THEN (SELECT json_agg(e.enumlabel ORDER BY e.enumsortorder)"
        "  FROM pg_enum e WHERE e.enumtypid = t.typid) END, s.nspname, s.relname"
        " FROM t JOIN pg_attribute a ON a.attrelid = %1 AND a.attnum = t.attnum"
        " LEFT JOIN LATERAL (SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
        "  WHERE c.oid = pg_get_serial_sequence(%2, a.attname)::regclass) s ON true"
        " WHERE t.depth = (SELECT max(u.depth) FROM t u WHERE u.attnum = t.attnum)")
                            .arg(relation, name);
    const QList<QueryResult> results = co_await connection->execute(sql, cancel);
    // An error inside the result falls back to the catalog's types, while one thrown by execute
    // reaches the caller.
    if (results.isEmpty() || results.first().error)
        co_return types;
    const ResultRows &rows = results.first().rows;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const Cell type = rows.value(row, 1);
        if (!type)
            continue;
        StoredType stored{*type, std::nullopt, std::nullopt};
        // The LEFT JOIN yields NULL here for a column that owns no sequence.
        if (const Cell sequence = rows.value(row, 4))
            stored.sequence = TableRef{rows.value(row, 3), *sequence, false};
        if (const Cell labels = rows.value(row, 2)) {
            // An engaged list marks an enum; for other types the labels are NULL and the optional
            // stays empty.
            stored.enumLabels = QStringList();
            for (const QJsonValue label : QJsonDocument::fromJson(labels->toUtf8()).array())
                stored.enumLabels->append(label.toString());
        }
        types.insert(rows.value(row, 0).value_or(QString()), stored);
    }
    co_return types;
}

} // namespace marlox
