/*
 * Gives the schema types their JSON form, hashes, and identifying and display texts. The hash
 * functions thread one seed through their fields, with optional ones going through qHashOptional,
 * and those of the larger types build on those of the smaller: a schema hashes its tables, a table
 * its TableRef.
 */
#include "model/Schema.h"

#include "model/HashSupport.h"
#include "model/JsonFields.h"
#include "model/RawText.h"

namespace marlox {

OrderedJsonObject TableRef::toJson() const
{
    OrderedJsonObject object;
    // Without a schema the key is left out rather than written as null, which fits fromJson
    // reading it as optional.
    if (schema)
        object.insert(QStringLiteral("schema"), *schema);
    return object.insert(QStringLiteral("name"), name).insert(QStringLiteral("isView"), isView);
}

std::optional<TableRef> TableRef::fromJson(const QJsonObject &object)
{
    JsonFields fields(object);
    TableRef table;
    table.schema = fields.optional(QLatin1StringView("schema"), jsonText);
    table.name = fields.required(QLatin1StringView("name"), jsonText);
    table.isView = fields.required(QLatin1StringView("isView"), jsonBool);
    if (!fields.ok())
        return std::nullopt;
    return table;
}

size_t qHash(const TableRef &table, size_t seed)
{
    return qHashMulti(qHashOptional(table.schema, seed), table.name, table.isView);
}

// Each step takes the seed the step before returned; starting again from the original seed would
// drop the fields already mixed in.
size_t qHash(const ColumnInfo &column, size_t seed)
{
    seed = qHashMulti(seed, column.name, column.type, column.nullable);
    seed = qHashOptional(column.defaultValue, seed);
    seed = qHashOptional(column.pkPosition, seed);
    return qHashMulti(seed, column.ordinal, column.generated, column.identityAlways);
}

size_t qHash(const IndexInfo &index, size_t seed)
{
    return qHashMulti(seed, index.name, index.columns, index.unique, index.primary, index.definition);
}

size_t qHash(const ForeignKeyInfo &key, size_t seed)
{
    return qHashMulti(seed, key.name, key.column, key.refTable, key.refColumn);
}

size_t qHash(const TableInfo &table, size_t seed)
{
    return qHashOptional(table.estimatedRows, qHash(table.ref, seed));
}

size_t qHash(const SchemaInfo &schema, size_t seed)
{
    return qHashMulti(seed, schema.name, schema.tables);
}

QList<ObjectKind> allObjectKinds()
{
    // objectKindFromString looks only among these kinds, so a new kind must be added here as well
    // as in toString to be read back from its text.
    return {ObjectKind::function, ObjectKind::procedure, ObjectKind::trigger,
            ObjectKind::sequence, ObjectKind::type,      ObjectKind::event};
}

QString toString(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::function: return QStringLiteral("function");
    case ObjectKind::procedure: return QStringLiteral("procedure");
    case ObjectKind::trigger: return QStringLiteral("trigger");
    case ObjectKind::sequence: return QStringLiteral("sequence");
    case ObjectKind::type: return QStringLiteral("type");
    case ObjectKind::event: return QStringLiteral("event");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<ObjectKind> objectKindFromString(QStringView text)
{
    return fromRawText<ObjectKind>(text, allObjectKinds());
}

QString DBObject::id() const
{
    const QChar slash(u'/');
    // A function add in schema public with detail "integer" becomes "function/public/add/integer".
    // Without a schema its place stays empty but both slashes remain.
    return toString(kind) + slash + schema.value_or(QString()) + slash + name + slash + detail;
}

QString DBObject::displayName() const
{
    // The detail goes between the parentheses, as in "add(integer)", which tells overloads of one
    // name apart; other kinds show the name alone.
    if (kind == ObjectKind::function || kind == ObjectKind::procedure)
        return name + u'(' + detail + u')';
    return name;
}

size_t qHash(const DBObject &object, size_t seed)
{
    seed = qHashMulti(seed, int(object.kind));
    seed = qHashOptional(object.schema, seed);
    return qHashMulti(seed, object.name, object.detail, object.ref);
}

size_t qHash(const RowIdentifier &identifier, size_t seed)
{
    seed = qHashMulti(seed, int(identifier.kind()));
    // Columns enter the hash only for a primary key; for the other kinds the kind alone decides
    // it.
    if (identifier.kind() != RowIdentifier::primaryKey)
        return seed;
    // The column count goes in ahead of the names, and the names follow in order, so the same
    // columns in another order are hashed as a different sequence.
    seed = qHashMulti(seed, identifier.columns().size());
    for (const QString &column : identifier.columns())
        seed = qHashMulti(seed, column);
    return seed;
}

} // namespace marlox
