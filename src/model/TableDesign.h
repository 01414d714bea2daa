#pragma once

#include "model/SQLDialect.h"
#include "model/Schema.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace marlox {

// What a MySQL column carries beyond the catalog's column record: MODIFY COLUMN restates
// the whole column, so whatever it leaves out is dropped. Empty fields mean none.
struct MySQLColumnExtras {
    QString onUpdate;   // the ON UPDATE expression
    QString comment;
    QString collation;
    QString generation; // the expression of a generated column
    QString check;      // the expression of the column's own CHECK constraint (MariaDB)
    bool invisible = false;
    bool withoutVersioning = false; // WITHOUT SYSTEM VERSIONING in a versioned table

    bool isEmpty() const
    {
        return onUpdate.isEmpty() && comment.isEmpty() && collation.isEmpty() && generation.isEmpty() && check.isEmpty()
            && !invisible && !withoutVersioning;
    }
    // From information_schema.columns: its extra, column_comment, collation_name and
    // generation_expression texts.
    static MySQLColumnExtras fromCatalog(const QString &extra, const QString &comment, const QString &collation,
                                         const QString &generation);
    // The expressions of the column CHECK constraints in the text of SHOW CREATE TABLE,
    // by column. MariaDB's catalog files a column's check under the name the column had
    // when the check was made, so only the table's own text ties a check to its column.
    static QHash<QString, QString> checksFromCreateTable(const QString &createTable);

    friend bool operator==(const MySQLColumnExtras &, const MySQLColumnExtras &) = default;
};
size_t qHash(const MySQLColumnExtras &extras, size_t seed = 0);

// One column of a table design. The `original…` fields hold what the database has; a
// column without `originalName` is new.
struct DesignColumn {
    QUuid id = QUuid::createUuid();
    QString name;
    QString type;         // written into the DDL as typed
    bool nullable = true;
    QString defaultValue; // raw SQL expression; empty = no default
    bool primaryKey = false;
    std::optional<QString> originalName;
    std::optional<QString> originalType;
    std::optional<bool> originalNullable;
    std::optional<QString> originalDefault; // "" for a loaded column without a default
    MySQLColumnExtras mysqlExtras;          // kept through MySQL's MODIFY COLUMN

    friend bool operator==(const DesignColumn &, const DesignColumn &) = default;
};
size_t qHash(const DesignColumn &column, size_t seed = 0);

struct DesignIndex {
    QUuid id = QUuid::createUuid();
    QString name;    // empty = generated from the table and its columns
    QString columns; // as typed: names separated by commas
    bool unique = false;
    bool existing = false; // loaded from the database

    // The names of `columns`, trimmed, empty pieces dropped.
    QStringList columnList() const;

    friend bool operator==(const DesignIndex &, const DesignIndex &) = default;
};
size_t qHash(const DesignIndex &index, size_t seed = 0);

// A single-column foreign key.
struct DesignFK {
    QUuid id = QUuid::createUuid();
    QString name; // empty = generated from the table and the column
    QString column;
    std::optional<QString> refSchema;
    QString refTable;
    QString refColumn;
    bool existing = false; // loaded from the database

    friend bool operator==(const DesignFK &, const DesignFK &) = default;
};
size_t qHash(const DesignFK &key, size_t seed = 0);

// The editable description of one table, new or loaded, and the DDL that creates it or
// brings the database's table to it. Nothing here validates: names, types and defaults go
// into the SQL as typed (only identifiers are quoted), and the database judges them.
// Statements carry no trailing semicolon; an element starting with "--" is a note for the
// user that is never run.
struct TableDesign {
    std::optional<QString> schema; // absent for SQLite
    QString name;
    std::optional<QString> originalName; // set: the table exists and is altered
    QList<DesignColumn> columns;
    QList<DesignIndex> indexes;
    QList<DesignFK> foreignKeys;
    QStringList removedColumns; // database names
    QList<DesignIndex> removedIndexes;
    QList<DesignFK> removedFKs;

    // The design of an existing table; its primary-key index lives in the column flags.
    static TableDesign from(const TableRef &ref, const QList<ColumnInfo> &columns, const QList<IndexInfo> &indexes,
                            const QList<ForeignKeyInfo> &fks);

    // CREATE TABLE, then one CREATE INDEX per index that names columns.
    QStringList createSQL(SQLDialect dialect) const;
    // What turns the loaded table into this design, in an order that runs on every valid
    // design: removals (foreign keys, indexes, columns), renames and changes of columns,
    // additions (columns, indexes, foreign keys), and the table's rename last, so that
    // every statement before it names the table as the database knows it.
    QStringList alterSQL(SQLDialect dialect) const;

    // Whether an element of createSQL or alterSQL is one of the comment lines ("-- …")
    // that say what the engine cannot do, rather than a statement to run.
    static bool isComment(const QString &statement);
    // The elements as one script to read: each statement ended by ";", each comment line
    // left as it is, one empty line between them.
    static QString scriptText(const QStringList &statements);

    QString columnDef(const DesignColumn &column, SQLDialect dialect) const;
    QString fkClause(const DesignFK &fk, SQLDialect dialect) const;
    QString indexSQL(const DesignIndex &index, SQLDialect dialect) const;
    QString dropIndexSQL(const DesignIndex &index, SQLDialect dialect) const;

    friend bool operator==(const TableDesign &, const TableDesign &) = default;

private:
    TableRef currentRef() const; // the table as the database names it now
    QString currentTable(SQLDialect dialect) const;
    // `renamed`: the columns renamed by the statements before, old name to new.
    QStringList columnChangeSQL(const DesignColumn &column, SQLDialect dialect,
                                const QHash<QString, QString> &renamed) const;
};
size_t qHash(const TableDesign &design, size_t seed = 0);

} // namespace marlox
