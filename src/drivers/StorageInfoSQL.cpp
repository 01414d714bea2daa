/*
 * Builds the size queries as plain text and runs nothing. PostgreSQL and MySQL get one row with
 * two columns, table size then database size, and a reader by position depends on that order.
 * SQLite gets two separate statements, so one can fail without the other.
 */
#include "drivers/StorageInfoSQL.h"

namespace marlox {

std::optional<QString> storageInfoSQL(SQLDialect dialect, const TableRef &table)
{
    switch (dialect.kind()) {
    case SQLDialect::postgres:
        // Starts from the named table and adds its descendants, since a partitioned parent holds
        // no rows itself: partitions of 8 kB and 16 kB give 24 kB.
        return QStringLiteral("WITH RECURSIVE relations(oid) AS (\n    SELECT ")
            + dialect.quoteLiteral(dialect.qualifiedName(table))
            + QStringLiteral("::regclass::oid\n"
                             "    UNION\n"
                             "    SELECT i.inhrelid FROM pg_inherits i JOIN relations r ON i.inhparent = r.oid\n"
                             ")\n"
                             "SELECT (SELECT sum(pg_total_relation_size(c.oid)) FROM relations r JOIN pg_class c "
                             "ON c.oid = r.oid WHERE c.relkind IN ('r','m','p')),\n"
                             "       pg_database_size(current_database())");
    case SQLDialect::mysql: {
        // This is either a quoted literal or a bare function call, so it must not be quoted again
        // below.
        const QString schema = table.schema ? dialect.quoteLiteral(table.schema) : QStringLiteral("DATABASE()");
        return QStringLiteral("SELECT (SELECT data_length + index_length FROM information_schema.tables WHERE "
                              "table_schema = ")
            + schema + QStringLiteral(" AND table_name = ") + dialect.quoteLiteral(table.name)
            + QStringLiteral("),\n       (SELECT sum(data_length + index_length) FROM information_schema.tables "
                             "WHERE table_schema = ")
            + schema + u')';
    }
    case SQLDialect::sqlite:
    case SQLDialect::mongo:
        break;
    }
    return std::nullopt;
}

QString sqliteDatabaseSizeSQL()
{
    return QStringLiteral("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
}

QString sqliteTableSizeSQL(const TableRef &table)
{
    const SQLDialect dialect(SQLDialect::sqlite);
    // Indexes carry their table's name in tbl_name, so their pages are added to the table's own.
    return QStringLiteral("SELECT sum(pgsize) FROM dbstat WHERE name IN (SELECT name FROM sqlite_master WHERE "
                          "tbl_name = ")
        + dialect.quoteLiteral(table.name) + QStringLiteral(" AND type IN ('table','index'))");
}

} // namespace marlox
