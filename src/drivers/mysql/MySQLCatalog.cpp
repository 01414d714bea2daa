/*
 * Reads the structure of databases from information_schema and SHOW CREATE and turns the text rows
 * into the model's types. The reading methods build SQL, run it through the session and shape the
 * rows, while the static ones work on their arguments alone, so rows and column lists fetched
 * earlier can be passed to them without a connection. Cells are optional texts, and small helpers
 * settle at each use whether NULL becomes an empty text or stays absent. Lookups for one table
 * share a WHERE fragment, which falls back to the database in the session's parameters when the
 * reference names no schema.
 */
#include "drivers/mysql/MySQLCatalog.h"

#include "model/FloatCells.h"
#include "model/NumberText.h"
#include "model/SQLDialect.h"

#include <algorithm>

namespace marlox {

namespace {

// Pasted as it stands after NOT IN, so the parentheses and quotes belong to the value. The table
// query in schemaTree spells the same names out and has to change together with this list.
const QString kHiddenSchemas = QStringLiteral("('information_schema','performance_schema','mysql','sys')");

using Row = MySQLSession::Row;

// NULL and an empty text look the same in the result; where the difference matters, optionalText
// keeps it.
QString text(const Row &row, qsizetype index)
{
    return row.value(index).value_or(QString());
}

std::optional<QString> optionalText(const Row &row, qsizetype index)
{
    return row.value(index);
}

// NULL gives no number and is not parsed. Callers pick their own fallback: 0 for an ordinal, no
// entry at all for a table size.
std::optional<qint64> integer(const Row &row, qsizetype index)
{
    const auto value = row.value(index);
    return value ? parseInteger(*value) : std::nullopt;
}

QString identifier(const QString &name)
{
    return SQLDialect(SQLDialect::mysql).quoteIdentifier(name);
}

// The value a SHOW CREATE statement gives in column `column` of its first row, with ";".
QString createStatement(const QList<Row> &rows, qsizetype column)
{
    // The cell index must lie below the row's size: column 2 needs a row of at least three cells.
    // Otherwise the result is an empty text without a semicolon.
    if (rows.isEmpty() || rows.first().size() <= column)
        return {};
    return text(rows.first(), column) + QLatin1Char(';');
}

} // namespace

QString MySQLCatalog::targetSchema(const std::optional<QString> &schema) const
{
    return schema.value_or(m_session.params().database);
}

// For schema shop and table orders the fragment reads table_schema = 'shop' AND table_name =
// 'orders'. The column names are unqualified, so it fits each information_schema view that has
// these two columns, and callers append further conditions with AND.
QString MySQLCatalog::tableFilter(const TableRef &table) const
{
    return QStringLiteral("table_schema = ") + m_session.literal(targetSchema(table.schema))
        + QStringLiteral(" AND table_name = ") + m_session.literal(table.name);
}

QList<SchemaInfo> MySQLCatalog::schemaTree()
{
    // Tables are read before the schema list: a database created in between is then
    // listed (empty) in its place rather than appended with its tables at the end.
    const QList<Row> tables = m_session.rawRows(
        QStringLiteral("SELECT table_schema, table_name, table_type, table_rows FROM information_schema.tables\n"
                       "WHERE table_schema NOT IN ('information_schema','performance_schema','mysql','sys')\n"
                       "ORDER BY table_schema = DATABASE() DESC, table_schema, table_type <> 'BASE TABLE', table_name"));
    // A comparison yields 1 or 0 in MySQL, so DESC puts the current database first. With no
    // current database it is NULL for each row, and the names alone decide the order.
    const QList<Row> schemas = m_session.rawRows(
        QStringLiteral("SELECT schema_name FROM information_schema.schemata WHERE schema_name NOT IN ") + kHiddenSchemas
        + QStringLiteral(" ORDER BY schema_name = DATABASE() DESC, schema_name"));
    return schemaTree(schemas, tables);
}

// Lays down one entry per listed schema, then hangs each table on the entry with its schema's
// name. With schemas a and b and tables a.t1, c.t2 and c.t3 the tree is a with t1, b empty, then c
// with t2 and t3: t2 creates the entry for c and t3 finds it.
QList<SchemaInfo> MySQLCatalog::schemaTree(const QList<Row> &schemas, const QList<Row> &tables)
{
    QList<SchemaInfo> tree;
    for (const Row &row : schemas) {
        if (const auto name = optionalText(row, 0))
            tree.append(SchemaInfo{*name, {}});
    }
    for (const Row &row : tables) {
        const std::optional<QString> schema = optionalText(row, 0);
        TableInfo table{TableRef{schema, text(row, 1), text(row, 2) == QLatin1String("VIEW")}, integer(row, 3)};
        // A NULL schema skips the search and goes straight to the append below, so it cannot match
        // a listed schema; each such table gets its own entry with an empty name.
        const auto owner = schema ? std::find_if(tree.begin(), tree.end(),
                                                 [&](const SchemaInfo &info) { return info.name == *schema; })
                                  : tree.end();
        if (owner != tree.end())
            owner->tables.append(std::move(table));
        else
            tree.append(SchemaInfo{schema.value_or(QString()), {std::move(table)}});
    }
    return tree;
}

// Combines two reads in memory: the primary key's positions by column name, then the columns
// themselves in table order, each looking up its position by name.
QList<ColumnInfo> MySQLCatalog::columns(const TableRef &table)
{
    // MySQL names the constraint of every primary key PRIMARY, so the fixed name finds it in any
    // table.
    const QList<Row> keyRows = m_session.rawRows(
        QStringLiteral("SELECT column_name, ordinal_position FROM information_schema.key_column_usage WHERE ")
        + tableFilter(table) + QStringLiteral(" AND constraint_name = 'PRIMARY'"));
    QHash<QString, qint64> keyPositions;
    for (const Row &row : keyRows) {
        if (const auto name = optionalText(row, 0))
            keyPositions.insert(*name, integer(row, 1).value_or(0));
    }

    const QList<Row> rows = m_session.rawRows(
        QStringLiteral("SELECT column_name, column_type, is_nullable, column_default, ordinal_position, extra, "
                       "generation_expression FROM information_schema.columns\nWHERE ")
        + tableFilter(table) + QStringLiteral(" ORDER BY ordinal_position"));
    QList<ColumnInfo> columns;
    for (const Row &row : rows) {
        ColumnInfo column;
        column.name = text(row, 0);
        column.type = text(row, 1);
        column.nullable = text(row, 2) == QLatin1String("YES");
        const auto extra = optionalText(row, 5);
        // The marker takes the place of column_default, so such a column does not look as if it
        // had no default.
        if (extra && extra->toLower().contains(QLatin1String("auto_increment")))
            column.defaultValue = QStringLiteral("auto_increment");
        else
            column.defaultValue = optionalText(row, 3);
        // Columns outside the key are left without a position. For PRIMARY KEY (b, a) b gets 1 and
        // a gets 2, whatever their order in the table; rowIdentifier sorts by these numbers.
        if (const auto position = keyPositions.constFind(column.name); position != keyPositions.cend())
            column.pkPosition = *position;
        column.ordinal = integer(row, 4).value_or(0);
        // MariaDB gives NULL for other columns, MySQL an empty text; its extra "DEFAULT_GENERATED"
        // marks an expression default, which takes values.
        column.generated = !optionalText(row, 6).value_or(QString()).isEmpty();
        columns.append(std::move(column));
    }
    return columns;
}

QList<IndexInfo> MySQLCatalog::indexes(const TableRef &table)
{
    // The statistics view has one row per index column, and grouping folds them into one row per
    // index with the names in key order. MIN only satisfies the grouping, since non_unique and
    // index_type are the same in all rows of an index.
    const QList<Row> rows = m_session.rawRows(
        QStringLiteral("SELECT index_name, MIN(non_unique), GROUP_CONCAT(column_name ORDER BY seq_in_index SEPARATOR ',') "
                       ", MIN(index_type)\nFROM information_schema.statistics WHERE ")
        + tableFilter(table) + QStringLiteral("\nGROUP BY index_name ORDER BY index_name = 'PRIMARY' DESC, index_name"));
    QList<IndexInfo> indexes;
    for (const Row &row : rows) {
        IndexInfo index;
        index.name = text(row, 0);
        // An index with no named column yields NULL here, and skipping empty parts turns that into
        // an empty list instead of a list with one empty name.
        index.columns = text(row, 2).split(QLatin1Char(','), Qt::SkipEmptyParts);
        index.unique = text(row, 1) == QLatin1String("0");
        index.primary = index.name == QLatin1String("PRIMARY");
        const QString columnList = index.columns.join(QLatin1String(", "));
        if (index.primary) {
            index.definition = QStringLiteral("PRIMARY KEY (") + columnList + QLatin1Char(')');
        } else {
            // Gives, for example, UNIQUE INDEX uq_mail (mail) USING BTREE. The name and columns
            // are unquoted, and BTREE is filled in only when the index type is NULL.
            index.definition = (index.unique ? QStringLiteral("UNIQUE ") : QString()) + QStringLiteral("INDEX ")
                + index.name + QStringLiteral(" (") + columnList + QStringLiteral(") USING ")
                + optionalText(row, 3).value_or(QStringLiteral("BTREE"));
        }
        indexes.append(std::move(index));
    }
    return indexes;
}

QList<ForeignKeyInfo> MySQLCatalog::foreignKeys(const TableRef &table)
{
    // The view also lists the columns of primary and unique keys; those have no referenced table,
    // and the NOT NULL condition drops them. A two-column foreign key yields two records with the
    // same constraint name.
    const QList<Row> rows = m_session.rawRows(
        QStringLiteral("SELECT constraint_name, column_name, referenced_table_schema, referenced_table_name, "
                       "referenced_column_name\nFROM information_schema.key_column_usage\nWHERE ")
        + tableFilter(table) + QStringLiteral(" AND referenced_table_name IS NOT NULL\nORDER BY constraint_name, ordinal_position"));
    QList<ForeignKeyInfo> keys;
    for (const Row &row : rows)
        keys.append(ForeignKeyInfo{text(row, 0), text(row, 1), TableRef{optionalText(row, 2), text(row, 3), false}, text(row, 4)});
    return keys;
}

QString MySQLCatalog::tableDDL(const TableRef &table)
{
    const QString sql = QStringLiteral("SHOW CREATE ") + (table.isView ? QStringLiteral("VIEW") : QStringLiteral("TABLE"))
        + QLatin1Char(' ') + identifier(targetSchema(table.schema)) + QLatin1Char('.') + identifier(table.name);
    // For tables and views alike, column 0 of the reply is the name and column 1 the statement.
    return createStatement(m_session.rawRows(sql), 1);
}

bool MySQLCatalog::hasPrimaryKey(const QList<ColumnInfo> &columns)
{
    return std::any_of(columns.begin(), columns.end(), [](const ColumnInfo &column) { return column.pkPosition.has_value(); });
}

// Tries the primary key first and then the indexes in the order given, so a caller that knows
// there is a primary key may pass an empty index list.
RowIdentifier MySQLCatalog::rowIdentifier(const QList<ColumnInfo> &columns, const QList<IndexInfo> &indexes)
{
    const auto columnNamed = [&](const QString &name) {
        return std::find_if(columns.begin(), columns.end(), [&](const ColumnInfo &c) { return c.name == name; });
    };
    // Records which key columns have a float type beside the names, so that code using the
    // identifier can treat their values differently. A name that is not among the columns stays in
    // the key but is not marked.
    const auto keyedBy = [&](const QStringList &names) {
        RowIdentifier identifier = RowIdentifier::primaryKeyColumns(names);
        QSet<QString> floats;
        for (const QString &name : names) {
            if (const auto column = columnNamed(name); column != columns.end() && isMySQLFloatType(column->type))
                floats.insert(name);
        }
        identifier.setFloatColumns(std::move(floats));
        return identifier;
    };
    QList<ColumnInfo> key;
    std::copy_if(columns.begin(), columns.end(), std::back_inserter(key),
                 [](const ColumnInfo &column) { return column.pkPosition.has_value(); });
    if (!key.isEmpty()) {
        // The columns come in table order, but the key needs its own order: a at position 2 and b
        // at position 1 give b, a. Dereferencing is sound because the copy above kept only columns
        // with a position.
        std::stable_sort(key.begin(), key.end(),
                         [](const ColumnInfo &a, const ColumnInfo &b) { return *a.pkPosition < *b.pkPosition; });
        QStringList names;
        for (const ColumnInfo &column : key)
            names << column.name;
        return keyedBy(names);
    }
    // A unique index admits several rows with NULL, so a nullable column could match more than one
    // row. A name not found among the columns fails the test too.
    const auto notNullColumn = [&](const QString &name) {
        const auto found = columnNamed(name);
        return found != columns.end() && !found->nullable;
    };
    for (const IndexInfo &index : indexes) {
        // The emptiness test is needed because all_of is true for an empty range, which would
        // accept an index without columns as a key.
        if (index.unique && !index.columns.isEmpty()
            && std::all_of(index.columns.begin(), index.columns.end(), notNullColumn))
            return keyedBy(index.columns);
    }
    return RowIdentifier::unaddressable();
}

QList<DBObject> MySQLCatalog::objects()
{
    QList<DBObject> objects;
    for (const Row &row : m_session.rawRows(
             QStringLiteral("SELECT routine_schema, routine_name, routine_type FROM information_schema.routines "
                            "WHERE routine_schema NOT IN ") + kHiddenSchemas + QStringLiteral(" ORDER BY 1, 2"))) {
        // Any routine type other than PROCEDURE counts as a function.
        const ObjectKind kind = text(row, 2) == QLatin1String("PROCEDURE") ? ObjectKind::procedure : ObjectKind::function;
        objects.append(DBObject{kind, optionalText(row, 0), text(row, 1), QString(), QString()});
    }
    // The fourth field carries the table the trigger belongs to; for the events below the same
    // field carries their status.
    for (const Row &row : m_session.rawRows(
             QStringLiteral("SELECT trigger_schema, trigger_name, event_object_table FROM information_schema.triggers "
                            "WHERE trigger_schema NOT IN ") + kHiddenSchemas + QStringLiteral(" ORDER BY 1, 3, 2")))
        objects.append(DBObject{ObjectKind::trigger, optionalText(row, 0), text(row, 1), text(row, 2), QString()});
    for (const Row &row : m_session.rawRows(
             QStringLiteral("SELECT event_schema, event_name, status FROM information_schema.events ORDER BY 1, 2")))
        objects.append(DBObject{ObjectKind::event, optionalText(row, 0), text(row, 1), text(row, 2), QString()});
    return objects;
}

namespace {

// The statement word of each kind that SHOW CREATE and DROP take; none for the kinds
// this engine does not have.
std::optional<QString> objectWord(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::function: return QStringLiteral("FUNCTION");
    case ObjectKind::procedure: return QStringLiteral("PROCEDURE");
    case ObjectKind::trigger: return QStringLiteral("TRIGGER");
    case ObjectKind::event: return QStringLiteral("EVENT");
    case ObjectKind::sequence:
    case ObjectKind::type: return std::nullopt;
    }
    // Every enumerator returns above, so only a value outside the enumeration gets here.
    return std::nullopt;
}

QString qualifiedObjectName(const DBObject &object, const QString &defaultDatabase)
{
    return identifier(object.schema.value_or(defaultDatabase)) + QLatin1Char('.') + identifier(object.name);
}

} // namespace

QString MySQLCatalog::objectDDL(const DBObject &object)
{
    const auto word = objectWord(object.kind);
    if (!word)
        return {};
    const QList<Row> rows = m_session.rawRows(QStringLiteral("SHOW CREATE ") + *word + QLatin1Char(' ')
                                              + qualifiedObjectName(object, m_session.params().database));
    // SHOW CREATE replies with name, SQL mode and statement for routines and triggers, which puts
    // the statement in column 2. For events a time zone column comes before it and moves it to
    // column 3.
    return createStatement(rows, object.kind == ObjectKind::event ? 3 : 2);
}

// Only builds the text, without a closing semicolon; nothing is run. A kind without a statement
// word gives no value instead of an empty statement.
std::optional<QString> MySQLCatalog::dropObjectSQL(const DBObject &object, const QString &defaultDatabase)
{
    const auto word = objectWord(object.kind);
    if (!word)
        return std::nullopt;
    return QStringLiteral("DROP ") + *word + QLatin1Char(' ') + qualifiedObjectName(object, defaultDatabase);
}

QHash<TableRef, qint64> MySQLCatalog::tableSizes()
{
    QHash<TableRef, qint64> sizes;
    for (const Row &row : m_session.rawRows(
             QStringLiteral("SELECT table_schema, table_name, data_length + index_length FROM information_schema.tables "
                            "WHERE table_type = 'BASE TABLE' AND table_schema NOT IN ") + kHiddenSchemas)) {
        const TableRef table{optionalText(row, 0), text(row, 1), false};
        // The sum is NULL when either length is NULL, and such a table gets no entry. Removing the
        // key also clears an earlier row for the same table, so the last row decides.
        if (const auto bytes = integer(row, 2))
            sizes.insert(table, *bytes);
        else
            sizes.remove(table);
    }
    return sizes;
}

// The process list has no application name, so app is a constant empty text. The connection that
// runs the query leaves itself out, idle connections show an empty query instead of NULL, and
// statements are cut to 300 characters.
QString MySQLCatalog::activitySQL()
{
    return QStringLiteral(
        "SELECT id AS pid, user, '' AS app, host AS client, command AS state, SEC_TO_TIME(time) AS duration, "
        "state AS wait, LEFT(COALESCE(info, ''), 300) AS query\n"
        "FROM information_schema.processlist WHERE id <> CONNECTION_ID() ORDER BY time DESC");
}

} // namespace marlox
