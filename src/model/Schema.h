#pragma once

#include "model/OrderedJsonObject.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace marlox {

// Names one table or view. The same name as table and as view are two different
// references. Stored inside every table tab's saved state.
struct TableRef {
    std::optional<QString> schema; // absent: unqualified
    QString name;
    bool isView = false;

    // {"schema"?, "name", "isView"}; "schema" only when present.
    OrderedJsonObject toJson() const;
    // Nothing when "name" or "isView" is missing or any member has the wrong type.
    static std::optional<TableRef> fromJson(const QJsonObject &object);

    friend bool operator==(const TableRef &, const TableRef &) = default;
};
size_t qHash(const TableRef &table, size_t seed = 0);

struct ColumnInfo {
    QString name;
    QString type; // as the engine spells it
    bool nullable = true;
    std::optional<QString> defaultValue; // the default expression as the engine shows it
    std::optional<qint64> pkPosition;    // from 1 within the primary key
    qint64 ordinal = 0;                  // the engine's own column numbering
    // The engine computes the column's values from the others (a generated column,
    // virtual or stored): an INSERT that names it is refused or ignored.
    bool generated = false;
    // The engine numbers the column itself and refuses a value given for it, unless the
    // INSERT overrides that (PostgreSQL's GENERATED ALWAYS AS IDENTITY).
    bool identityAlways = false;

    const QString &id() const { return name; }
    friend bool operator==(const ColumnInfo &, const ColumnInfo &) = default;
};
size_t qHash(const ColumnInfo &column, size_t seed = 0);

struct IndexInfo {
    QString name;
    QStringList columns; // columns or expressions in index order
    bool unique = false;
    bool primary = false; // backs the primary key
    QString definition;

    const QString &id() const { return name; }
    friend bool operator==(const IndexInfo &, const IndexInfo &) = default;
};
size_t qHash(const IndexInfo &index, size_t seed = 0);

// One column pair of a foreign key; a key over several columns is several records
// sharing one name.
struct ForeignKeyInfo {
    QString name;
    QString column; // in this table
    TableRef refTable;
    QString refColumn;

    friend bool operator==(const ForeignKeyInfo &, const ForeignKeyInfo &) = default;
};
size_t qHash(const ForeignKeyInfo &key, size_t seed = 0);

struct TableInfo {
    TableRef ref;
    std::optional<qint64> estimatedRows; // absent when the engine gives no estimate

    const TableRef &id() const { return ref; }
    friend bool operator==(const TableInfo &, const TableInfo &) = default;
};
size_t qHash(const TableInfo &table, size_t seed = 0);

struct SchemaInfo {
    QString name;
    QList<TableInfo> tables; // in the driver's listing order

    const QString &id() const { return name; }
    friend bool operator==(const SchemaInfo &, const SchemaInfo &) = default;
};
size_t qHash(const SchemaInfo &schema, size_t seed = 0);

// Schema objects other than tables and views, in listing order.
enum class ObjectKind { function, procedure, trigger, sequence, type, event };

QList<ObjectKind> allObjectKinds();
QString toString(ObjectKind kind); // "function", "procedure", …
std::optional<ObjectKind> objectKindFromString(QStringView text);

struct DBObject {
    ObjectKind kind = ObjectKind::function;
    std::optional<QString> schema;
    QString name;
    QString detail; // e.g. a function's argument list or a trigger's table; may be empty
    QString ref;    // the driver's own handle for finding the definition again

    // kind "/" schema "/" name "/" detail: overloads differ by their argument lists.
    QString id() const;
    // Functions and procedures show their argument list: name(detail).
    QString displayName() const;

    friend bool operator==(const DBObject &, const DBObject &) = default;
};
size_t qHash(const DBObject &object, size_t seed = 0);

struct RowKey;
class SQLDialect;

// How the rows of one table are addressed when they are edited.
class RowIdentifier {
public:
    enum Kind { primaryKey, ctid, rowid, none }; // in this order; the order feeds the hash

    RowIdentifier() = default; // none
    static RowIdentifier primaryKeyColumns(QStringList columns) { return RowIdentifier(primaryKey, std::move(columns)); }
    static RowIdentifier physicalAddress() { return RowIdentifier(ctid, {}); } // PostgreSQL's ctid
    static RowIdentifier sqliteRowid() { return RowIdentifier(rowid, {}); }
    static RowIdentifier unaddressable() { return RowIdentifier(); }

    Kind kind() const { return m_kind; }
    // The primary-key columns in key order; empty for every other kind.
    const QStringList &columns() const { return m_columns; }
    // The columns a RowKey holds values of: the key columns, "ctid", "rowid" or none.
    QStringList keyColumns() const;
    // The WHERE condition that selects the one row of `key`.
    QString predicate(const RowKey &key, SQLDialect dialect) const;
    // Key columns that hold MySQL FLOATs: the predicate compares their values as the
    // floats they name (the double of 0.1 is not the float 0.1 the column holds).
    const QSet<QString> &floatColumns() const { return m_floatColumns; }
    void setFloatColumns(QSet<QString> columns) { m_floatColumns = std::move(columns); }

    friend bool operator==(const RowIdentifier &, const RowIdentifier &) = default;

private:
    RowIdentifier(Kind kind, QStringList columns) : m_kind(kind), m_columns(std::move(columns)) {}

    Kind m_kind = none;
    QStringList m_columns;
    QSet<QString> m_floatColumns;
};
size_t qHash(const RowIdentifier &identifier, size_t seed = 0);

} // namespace marlox
