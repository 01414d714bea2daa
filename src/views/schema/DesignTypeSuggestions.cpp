/*
 * Answers three questions about column types with stateless switches over the engine. The switches
 * have no default label, so a compiler that warns about unhandled enumerators points at each one
 * when an engine is added.
 */
#include "views/schema/DesignTypeSuggestions.h"

namespace marlox::DesignTypeSuggestions {

QStringList forKind(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::postgres:
        return {"integer", "bigint", "serial", "bigserial", "smallint", "text", "varchar(255)", "boolean",
                "numeric(12,2)", "double precision", "date", "timestamptz", "timestamp", "time", "jsonb", "uuid",
                "bytea", "text[]"};
    case DatabaseKind::mysql:
        return {"int", "bigint", "smallint", "varchar(255)", "text", "tinyint(1)", "decimal(12,2)", "double", "date",
                "datetime", "timestamp", "time", "json", "blob", "enum('a','b')"};
    case DatabaseKind::sqlite: return {"INTEGER", "REAL", "TEXT", "BLOB", "NUMERIC"};
    // An empty list means there is nothing to suggest for this engine.
    case DatabaseKind::mongo: return {};
    }
    return {};
}

QString defaultType(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::sqlite: return QStringLiteral("TEXT");
    case DatabaseKind::mongo: return QStringLiteral("string");
    case DatabaseKind::postgres:
    case DatabaseKind::mysql: break;
    }
    return QStringLiteral("text");
}

QString newTableKeyType(DatabaseKind kind)
{
    switch (kind) {
    // SQLite numbers a primary key by itself only when its type is exactly INTEGER, so the
    // spelling matters.
    case DatabaseKind::sqlite: return QStringLiteral("INTEGER");
    // The attribute travels inside the type string, so callers get more than a bare type name.
    case DatabaseKind::mysql: return QStringLiteral("bigint AUTO_INCREMENT");
    case DatabaseKind::postgres:
    case DatabaseKind::mongo: break;
    }
    return QStringLiteral("bigserial");
}

} // namespace marlox::DesignTypeSuggestions
