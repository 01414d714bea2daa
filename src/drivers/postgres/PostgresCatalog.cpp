/*
 * Reads the structure of a PostgreSQL database from the server's system catalogs and turns the
 * text rows into the model's types. Functions that take a table name it through regclass(), so the
 * server resolves the name and a missing relation raises an error instead of giving an empty
 * answer. The row helpers for text, flags and integers decide what a NULL cell becomes. Table DDL
 * and row identifiers depend on the relation's kind, so they ask for it first and then branch.
 * Nothing is kept between calls; the session must stay with the caller until one returns.
 */
#include "drivers/postgres/PostgresCatalog.h"

#include "drivers/postgres/PostgresCatalogRows.h"
#include "model/SQLDialect.h"

namespace marlox::postgres {

namespace {

const SQLDialect kDialect = SQLDialect::postgres;

// No line feed follows the last part, so a query whose last part ends in "= " can have the
// regclass literal appended straight to it.
QString lines(std::initializer_list<const char *> parts)
{
    QStringList texts;
    for (const char *part : parts)
        texts.append(QString::fromLatin1(part));
    return texts.join(QLatin1Char('\n'));
}

// The relation kind ("r", "v", "m", …), or nothing for no row or a NULL.
std::optional<QString> relationKind(PostgresSession &session, const TableRef &table)
{
    const auto rows = session.rawRows(QStringLiteral("SELECT relkind FROM pg_class WHERE oid = ") + regclass(table));
    if (rows.isEmpty())
        return std::nullopt;
    return optionalText(rows.first(), 0);
}

// Looks at direct children only and stops at the first, since the caller needs no more than
// whether one exists.
bool hasInheritanceChildren(PostgresSession &session, const TableRef &table)
{
    return !session.rawRows(QStringLiteral("SELECT 1 FROM pg_inherits WHERE inhparent = ") + regclass(table)
                            + QStringLiteral(" LIMIT 1"))
                .isEmpty();
}

// A materialized view has no OR REPLACE form in PostgreSQL, hence the two prefixes. No semicolon
// is added, because the text from pg_get_viewdef() already ends in one.
QString viewDDL(PostgresSession &session, const TableRef &table, const QString &kind)
{
    const auto rows = session.rawRows(QStringLiteral("SELECT pg_get_viewdef(") + regclass(table) + QStringLiteral(", true)"));
    const QString definition = rows.isEmpty() ? QString() : text(rows.first(), 0);
    return QStringLiteral("CREATE ") + (kind == QLatin1String("m") ? QStringLiteral("MATERIALIZED ") : QStringLiteral("OR REPLACE "))
        + QStringLiteral("VIEW ") + kDialect.qualifiedName(table) + QStringLiteral(" AS\n") + definition;
}

// Rebuilds CREATE TABLE from three reads: columns and constraints become the comma-separated
// members between the parentheses, and indexes that no constraint of the table accounts for follow
// as statements of their own.
QString ordinaryTableDDL(PostgresSession &session, const TableRef &table)
{
    const QString literal = regclass(table);
    QStringList members;
    // Numbers below 1 belong to system columns such as ctid. A dropped column keeps its row in
    // pg_attribute and has to be filtered out by its mark.
    const auto columnRows = session.rawRows(
        lines({"SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, pg_get_expr(d.adbin, d.adrelid)",
               "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum",
               "WHERE a.attrelid = "})
        + literal + QStringLiteral(" AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"));
    for (const auto &row : columnRows) {
        QString line = QStringLiteral("    ") + kDialect.quoteIdentifier(text(row, 0)) + QLatin1Char(' ') + text(row, 1);
        if (flag(row, 2))
            line += QStringLiteral(" NOT NULL");
        // A NULL means that the column has no stored expression, which differs from a default of
        // NULL written out as text.
        if (const auto defaultValue = optionalText(row, 3))
            line += QStringLiteral(" DEFAULT ") + *defaultValue;
        members.append(line);
    }

    // True sorts after false, so DESC puts the primary key first; the other constraints follow by
    // name.
    const auto constraintRows = session.rawRows(
        QStringLiteral("SELECT conname, pg_get_constraintdef(oid) FROM pg_constraint WHERE conrelid = ") + literal
        + QStringLiteral(" ORDER BY contype = 'p' DESC, conname"));
    for (const auto &row : constraintRows)
        members.append(QStringLiteral("    CONSTRAINT ") + kDialect.quoteIdentifier(text(row, 0)) + QLatin1Char(' ') + text(row, 1));

    // The index behind a primary key or unique constraint is left out, because the CONSTRAINT line
    // creates it again and a second statement would clash with its name. Constraints without an
    // index, such as checks, carry 0 in conindid.
    const auto indexRows = session.rawRows(
        QStringLiteral("SELECT pg_get_indexdef(indexrelid) FROM pg_index WHERE indrelid = ") + literal
        + QStringLiteral("\n  AND indexrelid NOT IN (SELECT conindid FROM pg_constraint WHERE conrelid = ") + literal
        + QStringLiteral(" AND conindid <> 0)"));
    QStringList standaloneIndexes;
    for (const auto &row : indexRows) {
        if (const auto definition = optionalText(row, 0))
            standaloneIndexes.append(*definition + QLatin1Char(';'));
    }

    // Joining puts commas only between members: two columns and a primary key give three lines
    // with two commas and none before the closing parenthesis.
    QString ddl = QStringLiteral("CREATE TABLE ") + kDialect.qualifiedName(table) + QStringLiteral(" (\n")
        + members.join(QStringLiteral(",\n")) + QStringLiteral("\n);");
    if (!standaloneIndexes.isEmpty())
        ddl += QStringLiteral("\n\n") + standaloneIndexes.join(QLatin1Char('\n'));
    return ddl;
}

} // namespace

// Quotes twice: first the name as an identifier, so that the cast keeps its case and special
// characters, then that whole text as a string literal. An apostrophe in a table name is therefore
// handled by the outer step.
QString regclass(const TableRef &table)
{
    return kDialect.quoteLiteral(kDialect.qualifiedName(table)) + QStringLiteral("::regclass");
}

// Lists tables, views, materialized views, partitioned and foreign tables, grouped by schema. The
// query's order is kept: "public" first, then the schemas by name, and in each the views of both
// sorts after the other relations.
QList<SchemaInfo> schemaTree(PostgresSession &session)
{
    // The backslash makes the underscore in the LIKE pattern literal; unescaped it would match any
    // character.
    const auto rows = session.rawRows(lines(
        {"SELECT n.nspname, c.relname, c.relkind, c.reltuples::bigint",
         "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace",
         "WHERE c.relkind IN ('r','v','m','p','f') AND n.nspname NOT IN ('pg_catalog','information_schema') AND n.nspname NOT LIKE 'pg\\_toast%'",
         "ORDER BY n.nspname = 'public' DESC, n.nspname, c.relkind IN ('v','m'), c.relname"}));
    QList<SchemaInfo> schemas;
    QHash<QString, qsizetype> schemaIndex;
    for (const auto &row : rows) {
        const QString kind = text(row, 2);
        // The server can report -1 rows for a table that was never analysed; nonNegativeInteger()
        // turns that into no estimate.
        TableInfo table{{optionalText(row, 0), text(row, 1), kind == QLatin1String("v") || kind == QLatin1String("m")},
                        nonNegativeInteger(row, 3)};
        const QString schemaName = text(row, 0);
        // The hash holds positions, not pointers, because appending to the list may move its
        // elements. For rows from public, public and sales, the first stores 0, the second finds 0
        // and the third stores 1. The position is taken before the append, while size() is still
        // the index of the new entry.
        auto found = schemaIndex.constFind(schemaName);
        if (found == schemaIndex.constEnd()) {
            found = schemaIndex.insert(schemaName, schemas.size());
            schemas.append({schemaName, {}});
        }
        schemas[*found].tables.append(std::move(table));
    }
    return schemas;
}

QList<ColumnInfo> columns(PostgresSession &session, const TableRef &table)
{
    // The inner SELECT yields the column's place in the primary key, counted from 1, or NULL
    // outside it: a key on (b, a) gives 1 for b and 2 for a. The last two fields mark generated
    // columns and identity columns declared GENERATED ALWAYS.
    const auto rows = session.rawRows(
        lines({"SELECT a.attname, format_type(a.atttypid, a.atttypmod), NOT a.attnotnull, pg_get_expr(d.adbin, d.adrelid),",
               "       (SELECT k.ord FROM pg_index i JOIN unnest(i.indkey) WITH ORDINALITY k(attnum, ord) ON k.attnum = a.attnum WHERE i.indrelid = a.attrelid AND i.indisprimary), a.attnum,",
               "       a.attgenerated <> '', a.attidentity = 'a'",
               "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum",
               "WHERE a.attrelid = "})
        + regclass(table) + QStringLiteral(" AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"));
    QList<ColumnInfo> columns;
    columns.reserve(rows.size());
    // The values must stay in the order of ColumnInfo's fields. The column number can have gaps:
    // after the second of three columns is dropped, 1 and 3 remain.
    for (const auto &row : rows)
        columns.append({text(row, 0), text(row, 1), flag(row, 2), optionalText(row, 3), integer(row, 4),
                        integer(row, 5).value_or(0), flag(row, 6), flag(row, 7)});
    return columns;
}

QList<IndexInfo> indexes(PostgresSession &session, const TableRef &table)
{
    // An expression in an index has the column number 0 in indkey and finds no match in the join,
    // so it adds no name; its text still appears in the definition.
    const auto rows = session.rawRows(
        lines({"SELECT i.relname, ix.indisunique, ix.indisprimary, pg_get_indexdef(ix.indexrelid),",
               "       (SELECT string_agg(a.attname, ',' ORDER BY k.ord) FROM unnest(ix.indkey) WITH ORDINALITY k(attnum, ord)",
               "         JOIN pg_attribute a ON a.attrelid = ix.indrelid AND a.attnum = k.attnum)",
               "FROM pg_index ix JOIN pg_class i ON i.oid = ix.indexrelid",
               "WHERE ix.indrelid = "})
        + regclass(table) + QStringLiteral(" ORDER BY ix.indisprimary DESC, i.relname"));
    QList<IndexInfo> indexes;
    indexes.reserve(rows.size());
    // With no plain column string_agg() gives NULL, read here as empty text. SkipEmptyParts turns
    // that into an empty list instead of a list with one empty name.
    for (const auto &row : rows)
        indexes.append({text(row, 0), text(row, 4).split(QLatin1Char(','), Qt::SkipEmptyParts), flag(row, 1),
                        flag(row, 2), text(row, 3)});
    return indexes;
}

// Gives one entry per column pair, so a key over several columns appears as several entries with
// the same name, in key order.
QList<ForeignKeyInfo> foreignKeys(PostgresSession &session, const TableRef &table)
{
    // The two column arrays are matched by position. A key (a, b) referring to (x, y) gives a–x
    // and b–y; without the condition on ord it would give four pairs.
    const auto rows = session.rawRows(
        lines({"SELECT con.conname, a.attname, fn.nspname, fc.relname, fa.attname",
               "FROM pg_constraint con",
               "JOIN unnest(con.conkey) WITH ORDINALITY ck(attnum, ord) ON true",
               "JOIN unnest(con.confkey) WITH ORDINALITY fk(attnum, ord) ON fk.ord = ck.ord",
               "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = ck.attnum",
               "JOIN pg_class fc ON fc.oid = con.confrelid JOIN pg_namespace fn ON fn.oid = fc.relnamespace",
               "JOIN pg_attribute fa ON fa.attrelid = con.confrelid AND fa.attnum = fk.attnum",
               "WHERE con.contype = 'f' AND con.conrelid = "})
        + regclass(table) + QStringLiteral(" ORDER BY con.conname, ck.ord"));
    QList<ForeignKeyInfo> keys;
    keys.reserve(rows.size());
    for (const auto &row : rows)
        keys.append({text(row, 0), text(row, 1), {optionalText(row, 2), text(row, 3), false}, text(row, 4)});
    return keys;
}

// An empty kind equals neither letter, so it takes the table route like the remaining kinds. The
// dereference is reached only when a kind is present.
QString tableDDL(PostgresSession &session, const TableRef &table)
{
    const auto kind = relationKind(session, table);
    if (kind == QLatin1String("v") || kind == QLatin1String("m"))
        return viewDDL(session, table, *kind);
    return ordinaryTableDDL(session, table);
}

// Decides how an edit can name one row: by primary key if there is one, otherwise by row address
// where that is unambiguous, otherwise not at all.
RowIdentifier rowIdentifier(PostgresSession &session, const TableRef &table)
{
    const auto kind = relationKind(session, table);
    // An empty optional differs from both letters, so an unknown kind ends here too, along with
    // views and foreign tables.
    if (kind != QLatin1String("r") && kind != QLatin1String("p"))
        return RowIdentifier::unaddressable();
    // Ordered by position in the key, which may differ from the order of the table's columns.
    const auto rows = session.rawRows(
        lines({"SELECT a.attname FROM pg_index i JOIN unnest(i.indkey) WITH ORDINALITY k(attnum, ord) ON true",
               "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum",
               "WHERE i.indrelid = "})
        + regclass(table) + QStringLiteral(" AND i.indisprimary ORDER BY k.ord"));
    QStringList keyColumns;
    for (const auto &row : rows) {
        if (const auto name = optionalText(row, 0))
            keyColumns.append(*name);
    }
    if (!keyColumns.isEmpty())
        return RowIdentifier::primaryKeyColumns(keyColumns);
    // A page of a partitioned table, or of a table with inheritance children, holds rows
    // of several relations: a row address alone may name one row in each, and an edit
    // by address would change all of them.
    if (kind == QLatin1String("p") || hasInheritanceChildren(session, table))
        return RowIdentifier::unaddressable();
    // Reached only by an ordinary table without a primary key and without inheritance children.
    return RowIdentifier::physicalAddress();
}

// Plain views are left out because they store nothing. The total includes indexes and TOAST data;
// a partitioned table has no storage itself, its rows being counted under its partitions.
QHash<TableRef, qint64> tableSizes(PostgresSession &session)
{
    const auto rows = session.rawRows(
        QStringLiteral("SELECT n.nspname, c.relname, c.relkind, pg_total_relation_size(c.oid) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace\n"
                       "WHERE c.relkind IN ('r','m','p') AND n.nspname NOT IN ")
        + kExcludedSchemas);
    QHash<TableRef, qint64> sizes;
    for (const auto &row : rows) {
        const TableRef table{optionalText(row, 0), text(row, 1), text(row, 2) == QLatin1String("m")};
        // The size is NULL when the relation vanished while the query ran. Such a table gets no
        // entry, so that an unknown size does not read as 0.
        if (const auto size = integer(row, 3))
            sizes.insert(table, *size);
        else
            sizes.remove(table);
    }
    return sizes;
}

} // namespace marlox::postgres
