/*
 * Settles how a column copied from one engine to another is typed and in what form its cells
 * travel. columnKind reduces the source engine's type name to a ColumnKind, and targetTypeName
 * spells that kind as a type of the target engine. givenAs and targetCell work from the same kind:
 * the one names the form in which values reach the writer, the other produces it cell by cell.
 * Nothing is remembered between calls, so the caller has to pass on the kind columnKind gave for
 * that column, or the named form and the cell's text would not match.
 */
#include "transfer/TransferValues.h"

#include "model/BinaryText.h"
#include "model/SQLDialect.h"

#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

namespace marlox::TransferValues {

namespace {

// The type name without its length or precision and without MySQL's attributes, and
// whether it was unsigned: "int(10) unsigned" gives ("int", true).
std::pair<QString, bool> baseType(const QString &typeName)
{
    QString type = typeName.trimmed().toLower();
    // Read before the removals below, which take the word out of the name.
    const bool isUnsigned = type.contains(QLatin1String(" unsigned"));
    // Parentheses go wherever they stand, not just at the end: "timestamp(6) with time zone"
    // becomes "timestamp with time zone", which the whole-name tests can match.
    type.remove(QRegularExpression(QStringLiteral("\\([^)]*\\)")));
    type.remove(QRegularExpression(QStringLiteral("\\b(unsigned|signed|zerofill)\\b")));
    return {type.simplified(), isUnsigned};
}

// "(12,2)" of "numeric(12,2)", or nothing.
QString precisionOf(const QString &typeName)
{
    // One or two plain numbers only: "numeric(12, 2)" gives "(12,2)", while the quoted list of an
    // enum gives nothing.
    static const QRegularExpression pattern(QStringLiteral("\\(\\s*\\d+\\s*(,\\s*\\d+\\s*)?\\)"));
    const QRegularExpressionMatch match = pattern.match(typeName);
    return match.hasMatch() ? match.captured(0).remove(u' ') : QString();
}

bool oneOf(const QString &type, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char *name) { return type == QLatin1String(name); });
}

// SQLite keeps any value in any column; the declared type only gives an affinity, found
// by its rules (integers of any declared width are 64 bits).
ColumnKind sqliteKind(const QString &typeName)
{
    const QString type = typeName.toLower();
    // The order decides names that match more than one test: "floating point" contains "int" and
    // is a bigint before "floa" is tried.
    if (type.contains(QLatin1String("int")))
        return ColumnKind::bigint;
    if (type.contains(QLatin1String("char")) || type.contains(QLatin1String("clob")) || type.contains(QLatin1String("text")))
        return ColumnKind::text;
    if (type.contains(QLatin1String("blob")))
        return ColumnKind::binary;
    if (type.contains(QLatin1String("real")) || type.contains(QLatin1String("floa")) || type.contains(QLatin1String("doub")))
        return ColumnKind::floating;
    const QString base = baseType(type).first;
    if (oneOf(base, {"numeric", "decimal"}))
        return ColumnKind::decimal;
    if (base == QLatin1String("date"))
        return ColumnKind::date;
    if (oneOf(base, {"datetime", "timestamp"}))
        return ColumnKind::timestamp;
    if (base == QLatin1String("timestamptz"))
        return ColumnKind::timestampWithZone;
    return ColumnKind::text;
}

} // namespace

ColumnKind columnKind(DatabaseKind source, const QString &typeName)
{
    // A Boolean column by the writers' own reading of its type.
    if (TargetColumn::isBooleanType(SQLDialect::forKind(source), typeName))
        return ColumnKind::boolean;
    // Follows the Boolean test, since the integer tests in sqliteKind would otherwise claim any
    // Boolean type with "int" in its name.
    if (source == DatabaseKind::sqlite)
        return sqliteKind(typeName);
    const QString lower = typeName.trimmed().toLower();
    // An array goes as text whatever its elements are: "integer[]", "_int4" and a bare "array" all
    // stop here.
    if (lower.endsWith(QLatin1String("[]")) || lower.startsWith(u'_') || lower == QLatin1String("array"))
        return ColumnKind::text;
    const auto [base, isUnsigned] = baseType(lower);
    if (source == DatabaseKind::mysql && base == QLatin1String("bit")) {
        // The driver reads a BIT value as its number; bit(1) is the usual flag.
        const QString width = precisionOf(lower).remove(u'(').remove(u')');
        // A missing width counts as 1. So bit and bit(1) are Booleans, bit(8) is a bigint, and
        // bit(64) is unsigned because its highest bit would not fit a signed 64-bit number.
        const int bits = width.isEmpty() ? 1 : width.toInt();
        return bits == 1 ? ColumnKind::boolean : bits < 64 ? ColumnKind::bigint : ColumnKind::unsignedBigint;
    }
    if (oneOf(base, {"bigint", "int8", "bigserial", "serial8", "long"}))
        return isUnsigned ? ColumnKind::unsignedBigint : ColumnKind::bigint;
    // Unsigned int and integer need the wider kind, as 4294967295 exceeds 32 signed bits; an
    // unsigned mediumint ends at 16777215 and still fits.
    if (oneOf(base, {"int", "integer", "int4", "mediumint", "smallint", "int2", "tinyint", "serial", "serial4",
                     "smallserial", "serial2", "year"}))
        return isUnsigned && oneOf(base, {"int", "integer"}) ? ColumnKind::bigint : ColumnKind::integer;
    if (oneOf(base, {"numeric", "decimal", "dec", "fixed"}))
        return ColumnKind::decimal;
    if (oneOf(base, {"double precision", "double", "float8", "float", "float4", "real"}))
        return ColumnKind::floating;
    if (base == QLatin1String("date"))
        return ColumnKind::date;
    if (oneOf(base, {"timestamptz", "timestamp with time zone"}))
        return ColumnKind::timestampWithZone;
    if (oneOf(base, {"timestamp", "timestamp without time zone", "datetime"}))
        return ColumnKind::timestamp;
    // Asked without the length, so "varbinary(16)" is looked up as "varbinary".
    if (BinaryText::isBinaryType(base))
        return ColumnKind::binary;
    if (oneOf(base, {"character", "char", "bpchar", "nchar", "national char", "national character"}))
        return ColumnKind::paddedText;
    return ColumnKind::text;
}

QString targetTypeName(ColumnKind kind, const QString &sourceType, DatabaseKind target)
{
    const int engine = target == DatabaseKind::postgres ? 0 : target == DatabaseKind::mysql ? 1 : 2;
    // Takes the spellings in the order PostgreSQL, MySQL, SQLite.
    const auto pick = [engine](const char *postgres, const char *mysql, const char *sqlite) {
        return QString::fromLatin1(engine == 0 ? postgres : engine == 1 ? mysql : sqlite);
    };
    // SQLite columns are named for their kind where the name gives the affinity that keeps
    // the values (NUMERIC turns "1" into 1 and leaves dates as text), so that a copy back
    // out of SQLite finds the kind again. A Boolean is the integer 1 or 0 there.
    switch (kind) {
    case ColumnKind::boolean: return pick("boolean", "tinyint(1)", "INTEGER");
    case ColumnKind::integer: return pick("integer", "int", "INTEGER");
    case ColumnKind::bigint: return pick("bigint", "bigint", "INTEGER");
    // The largest value, 18446744073709551615, has 20 digits, hence numeric(20,0) for PostgreSQL,
    // which has no unsigned 64-bit integer. SQLite's integers are signed, so text keeps the digits
    // there.
    case ColumnKind::unsignedBigint: return pick("numeric(20,0)", "bigint unsigned", "TEXT");
    case ColumnKind::decimal: {
        // SQLite would turn exact digits into a double: they stay text there.
        const QString precision = precisionOf(sourceType);
        if (target == DatabaseKind::sqlite)
            return QStringLiteral("TEXT");
        // A declared precision is carried over: "decimal(12, 2)" becomes "numeric(12,2)" on
        // PostgreSQL.
        if (!precision.isEmpty())
            return (target == DatabaseKind::mysql ? QStringLiteral("decimal") : QStringLiteral("numeric")) + precision;
        // MySQL reads a bare decimal as decimal(10,0) and would round fractions away, so the
        // widest precision and scale are spelled out.
        return pick("numeric", "decimal(65,30)", "TEXT");
    }
    case ColumnKind::floating: return pick("double precision", "double", "REAL");
    case ColumnKind::date: return pick("date", "date", "DATE");
    // Six fractional digits keep microseconds; MySQL's plain datetime keeps whole seconds.
    case ColumnKind::timestamp: return pick("timestamp", "datetime(6)", "DATETIME");
    case ColumnKind::timestampWithZone: return pick("timestamptz", "datetime(6)", "TIMESTAMPTZ");
    case ColumnKind::text:
    case ColumnKind::paddedText: break;
    case ColumnKind::binary: return pick("bytea", "longblob", "BLOB");
    }
    return SQLDialect::forKind(target).typeName(InferredKind::text);
}

std::optional<QString> converted(const std::optional<QString> &value, ColumnKind kind)
{
    if (!value || kind != ColumnKind::paddedText)
        return value;
    qsizetype end = value->size();
    // Drops only spaces and only at the end: "ab  " becomes "ab". A value made of spaces alone
    // becomes an empty text, not a missing one.
    while (end > 0 && value->at(end - 1) == u' ')
        --end;
    return value->first(end);
}

TargetColumn::Given givenAs(DatabaseKind source, ColumnKind kind, const QString &typeName)
{
    if (kind == ColumnKind::binary)
        return TargetColumn::Given::hexBytes;
    const QString base = baseType(typeName).first;
    // Must come before the Boolean test: a bit(1) column has the kind boolean, yet its values
    // arrive as numbers.
    if (source == DatabaseKind::mysql && base == QLatin1String("bit"))
        return TargetColumn::Given::bitNumber;
    if (kind == ColumnKind::boolean)
        return TargetColumn::Given::boolean;
    if (source == DatabaseKind::postgres && !typeName.trimmed().endsWith(QLatin1String("[]"))
        && oneOf(base, {"bit", "bit varying", "varbit"}))
        return TargetColumn::Given::bitString;
    return TargetColumn::Given::engineText;
}

std::optional<Cell> targetCell(const ResultRows &rows, const BinaryCells &binary, qsizetype row, qint64 column,
                               ColumnKind kind)
{
    const BinaryCells::Kind cell = binary.kind(rows, row, column);
    // Two kinds of absence are kept apart: nullopt says that the cell cannot be copied, while an
    // empty Cell is a source value that is itself absent.
    if (cell == BinaryCells::Kind::lost || (cell == BinaryCells::Kind::bytes && kind != ColumnKind::binary))
        return std::nullopt;
    if (kind != ColumnKind::binary)
        return Cell(converted(rows.value(row, column), kind));
    if (cell == BinaryCells::Kind::bytes)
        return Cell(QString::fromLatin1(BinaryText::escapedHex(*binary.bytes(rows, row, column))));
    // Reached by a cell of a binary column that holds text: its UTF-8 bytes are written as hex, so
    // "hi" becomes "\x6869".
    const std::optional<QByteArrayView> text = rows.utf8(row, column);
    if (!text)
        return Cell();
    return Cell(QString::fromLatin1(BinaryText::escapedHex(*text)));
}

} // namespace marlox::TransferValues
