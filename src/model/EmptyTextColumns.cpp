/*
 * Decides from a column's type name whether '' is an ordinary value there. holdsEmptyText first
 * turns away binary types, then hands the name to the rules of the dialect. PostgreSQL and MySQL
 * work by a list of types that refuse '', so a name missing from the list counts as holding it;
 * SQLite goes by affinity instead. Nothing is kept between calls but the constant tables.
 */
#include "model/EmptyTextColumns.h"

#include "model/BinaryText.h"
#include "model/SQLiteAffinity.h"

#include <QRegularExpression>
#include <QSet>

namespace marlox {

namespace {

// The type's name without its sizes and MySQL's attributes: "int(10) unsigned" gives
// "int", "timestamp(3) with time zone" gives "timestamp with time zone".
QString baseName(const QString &columnType)
{
    // Cuts each parenthesised group wherever it stands, so "numeric(10,2)" becomes "numeric";
    // simplified() then closes the gaps that the removals leave.
    static const QRegularExpression sizes(QStringLiteral("\\([^)]*\\)"));
    static const QRegularExpression attributes(QStringLiteral("\\b(unsigned|signed|zerofill)\\b"));
    return columnType.toLower().remove(sizes).remove(attributes).simplified();
}

// "character varying(20)" is reduced to "character varying", which is not listed, so the answer is
// true.
bool postgresHolds(const QString &columnType)
{
    // The lookup compares whole names, so aliases stand beside the full spellings: "int8" as well
    // as "bigint". For the same reason "bit" does not cover "bit varying".
    static const QSet<QString> refusing = {
        QStringLiteral("smallint"), QStringLiteral("integer"), QStringLiteral("bigint"), QStringLiteral("int"),
        QStringLiteral("int2"), QStringLiteral("int4"), QStringLiteral("int8"), QStringLiteral("smallserial"),
        QStringLiteral("serial"), QStringLiteral("bigserial"), QStringLiteral("serial2"), QStringLiteral("serial4"),
        QStringLiteral("serial8"), QStringLiteral("numeric"), QStringLiteral("decimal"), QStringLiteral("real"),
        QStringLiteral("double precision"), QStringLiteral("float"), QStringLiteral("float4"), QStringLiteral("float8"),
        QStringLiteral("money"), QStringLiteral("oid"), QStringLiteral("boolean"), QStringLiteral("bool"),
        QStringLiteral("date"), QStringLiteral("time"), QStringLiteral("time without time zone"),
        QStringLiteral("time with time zone"), QStringLiteral("timetz"), QStringLiteral("timestamp"),
        QStringLiteral("timestamp without time zone"), QStringLiteral("timestamp with time zone"),
        QStringLiteral("timestamptz"), QStringLiteral("interval"), QStringLiteral("uuid"), QStringLiteral("json"),
        QStringLiteral("jsonb"), QStringLiteral("inet"), QStringLiteral("cidr"), QStringLiteral("macaddr"),
        QStringLiteral("macaddr8"), QStringLiteral("bit"), QStringLiteral("point"), QStringLiteral("line"),
        QStringLiteral("lseg"), QStringLiteral("box"), QStringLiteral("path"), QStringLiteral("polygon"),
        QStringLiteral("circle"), QStringLiteral("int4range"), QStringLiteral("int8range"), QStringLiteral("numrange"),
        QStringLiteral("tsrange"), QStringLiteral("tstzrange"), QStringLiteral("daterange"),
        QStringLiteral("int4multirange"), QStringLiteral("int8multirange"), QStringLiteral("nummultirange"),
        QStringLiteral("tsmultirange"), QStringLiteral("tstzmultirange"), QStringLiteral("datemultirange"),
        QStringLiteral("pg_lsn"), QStringLiteral("xid"), QStringLiteral("xid8"), QStringLiteral("cid"),
        QStringLiteral("tid"), QStringLiteral("txid_snapshot"), QStringLiteral("pg_snapshot")};
    const QString type = columnType.trimmed();
    // Must come before the lookup: "integer[]" is not in the set and would otherwise pass as a
    // type that holds ''.
    if (type.endsWith(QLatin1String("[]")))
        return false; // an array: '' is no array literal
    const QString base = baseName(type);
    // An interval may name its fields: "interval year to month".
    return !refusing.contains(base) && !base.startsWith(QLatin1String("interval "));
}

// Sizes and attributes are gone before the lookup, so "decimal(10,2) unsigned" is found as
// "decimal", while "varchar(20)" and "set('a','b')" are not found and hold ''.
bool mysqlHolds(const QString &columnType)
{
    static const QSet<QString> refusing = {
        QStringLiteral("tinyint"), QStringLiteral("smallint"), QStringLiteral("mediumint"), QStringLiteral("int"),
        QStringLiteral("integer"), QStringLiteral("bigint"), QStringLiteral("decimal"), QStringLiteral("dec"),
        QStringLiteral("numeric"), QStringLiteral("fixed"), QStringLiteral("float"), QStringLiteral("double"),
        QStringLiteral("double precision"), QStringLiteral("real"), QStringLiteral("bit"), QStringLiteral("bool"),
        QStringLiteral("boolean"), QStringLiteral("year"), QStringLiteral("date"), QStringLiteral("time"),
        QStringLiteral("datetime"), QStringLiteral("timestamp"), QStringLiteral("json"), QStringLiteral("uuid"),
        QStringLiteral("inet4"), QStringLiteral("inet6"), QStringLiteral("point"), QStringLiteral("linestring"),
        QStringLiteral("polygon"), QStringLiteral("multipoint"), QStringLiteral("multilinestring"),
        QStringLiteral("multipolygon"), QStringLiteral("geometrycollection")};
    const QString base = baseName(columnType);
    if (base == QLatin1String("enum")) {
        // An ENUM holds '' only where it lists it: "enum('','a')".
        static const QRegularExpression emptyMember(QStringLiteral("[(,]''[,)]"));
        return emptyMember.match(columnType).hasMatch();
    }
    return !refusing.contains(base);
}

bool sqliteHolds(const QString &columnType)
{
    // By SQLite's rules a VARCHAR(20) has TEXT affinity and holds '', while a DECIMAL has NUMERIC
    // affinity and does not.
    switch (sqliteAffinity(columnType)) {
    case SQLiteAffinity::text:
    case SQLiteAffinity::blob: // a declared BLOB is binary, and refused before
    case SQLiteAffinity::any: return true;
    case SQLiteAffinity::integer:
    case SQLiteAffinity::real:
    case SQLiteAffinity::numeric: return false;
    }
    return true;
}

} // namespace

bool holdsEmptyText(SQLDialect dialect, const QString &columnType)
{
    // Comes before the dialects because sqliteHolds counts on it: the BLOB affinity it accepts is
    // then left to columns that are not declared binary.
    if (BinaryText::isBinaryType(columnType))
        return false;
    switch (dialect.kind()) {
    case SQLDialect::postgres: return postgresHolds(columnType);
    case SQLDialect::mysql: return mysqlHolds(columnType);
    case SQLDialect::sqlite: return sqliteHolds(columnType);
    case SQLDialect::mongo: return true;
    }
    return true;
}

} // namespace marlox
