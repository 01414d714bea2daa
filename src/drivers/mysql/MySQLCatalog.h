#pragma once

#include "drivers/mysql/MySQLSession.h"
#include "model/Schema.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace marlox {

// What a MySQL or MariaDB server's catalog says, read through information_schema and
// SHOW CREATE. Every reading call blocks on the session, so it runs on the driver's
// queue. The system schemas (information_schema, performance_schema, mysql, sys) never
// show.
class MySQLCatalog {
public:
    explicit MySQLCatalog(MySQLSession &session) : m_session(session) {}

    // Schemas with the current database first, then by name; within a schema base tables
    // by name, then views and the other table types by name.
    QList<SchemaInfo> schemaTree();
    QList<ColumnInfo> columns(const TableRef &table);
    // The primary index first, then the others by name.
    QList<IndexInfo> indexes(const TableRef &table);
    // One record per referencing column, in column order.
    QList<ForeignKeyInfo> foreignKeys(const TableRef &table);
    QString tableDDL(const TableRef &table);
    // Routines, then triggers (by schema, table, name), then events.
    QList<DBObject> objects();
    QString objectDDL(const DBObject &object);
    // Bytes of data and indexes per base table; tables the engine gives no size are left out.
    QHash<TableRef, qint64> tableSizes();

    // Pure texts and decisions, touching no connection.
    // The tree from the rows of the schema list (name) and of the table list (schema,
    // name, type, estimated rows), both in display order. A table whose schema is not in
    // the list, or is NULL, gets an entry of its own at the end: an account may see tables
    // of a database it cannot list.
    static QList<SchemaInfo> schemaTree(const QList<MySQLSession::Row> &schemas, const QList<MySQLSession::Row> &tables);
    static std::optional<QString> dropObjectSQL(const DBObject &object, const QString &defaultDatabase);
    // How the rows of a table are addressed: its primary key, else the first unique index
    // whose columns are all NOT NULL columns of the table, else not at all.
    static RowIdentifier rowIdentifier(const QList<ColumnInfo> &columns, const QList<IndexInfo> &indexes);
    static bool hasPrimaryKey(const QList<ColumnInfo> &columns);
    static QString activitySQL();

private:
    QString targetSchema(const std::optional<QString> &schema) const;
    // The schema and table as string literals, for WHERE clauses over information_schema.
    QString tableFilter(const TableRef &table) const;

    MySQLSession &m_session;
};

} // namespace marlox
