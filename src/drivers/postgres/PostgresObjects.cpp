// Schema objects other than tables: routines, triggers, sequences and enum types, with
// their definitions and DROP statements.
#include "drivers/postgres/PostgresCatalog.h"

#include "drivers/postgres/PostgresCatalogRows.h"
#include "model/SQLDialect.h"

namespace marlox::postgres {

namespace {

const SQLDialect kDialect = SQLDialect::postgres;

// A missing schema falls back to public. Schema and name are quoted one by one, so a dot inside
// either stays part of that name.
QString qualifiedName(const DBObject &object)
{
    return kDialect.quoteIdentifier(object.schema.value_or(QStringLiteral("public"))) + QLatin1Char('.')
        + kDialect.quoteIdentifier(object.name);
}

// The object's oid, which goes into SQL unquoted: anything but a plain decimal number is
// refused rather than run.
QString objectId(const DBObject &object)
{
    const auto oid = plainDecimal(object.ref);
    if (!oid)
        throw DatabaseError(QStringLiteral("Not a valid object id: \"%1\"").arg(object.ref));
    // Written back from the parsed number, not copied from the text, so "0042" reaches the SQL as
    // 42.
    return QString::number(*oid);
}

// Takes the first column of the first row, for the catalog functions that return a whole
// definition as one value. No row gives a null string, not an error.
QString firstValue(PostgresSession &session, const QString &sql)
{
    const auto rows = session.rawRows(sql);
    return rows.isEmpty() ? QString() : text(rows.first(), 0);
}

// Fills two fields the functions below depend on: the identity arguments become detail, which
// dropObjectSQL() puts in parentheses to pick one overload, and the oid becomes ref, which
// objectDDL() hands to pg_get_functiondef. The prokind filter leaves out aggregates and window
// functions; pg_get_functiondef raises an error for an aggregate.
QList<DBObject> routines(PostgresSession &session)
{
    const auto rows = session.rawRows(
        QStringLiteral("SELECT n.nspname, p.proname, p.prokind, pg_get_function_identity_arguments(p.oid), p.oid FROM pg_proc p\n"
                       "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname NOT IN ")
        + kExcludedSchemas + QStringLiteral(" AND p.prokind IN ('f','p') ORDER BY 1, 2"));
    QList<DBObject> objects;
    for (const auto &row : rows) {
        const ObjectKind kind = text(row, 2) == QLatin1String("p") ? ObjectKind::procedure : ObjectKind::function;
        objects.append({kind, optionalText(row, 0), text(row, 1), text(row, 3), text(row, 4)});
    }
    return objects;
}

// A trigger's name is unique only within its table, so the table's name is kept as detail for the
// DROP statement and the oid as ref for the definition. The schema is the table's. Triggers the
// server makes itself, such as those behind foreign keys, are filtered out by tgisinternal.
QList<DBObject> triggers(PostgresSession &session)
{
    const auto rows = session.rawRows(
        QStringLiteral("SELECT n.nspname, t.tgname, c.relname, t.oid FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid\n"
                       "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE NOT t.tgisinternal ORDER BY 1, 3, 2"));
    QList<DBObject> objects;
    for (const auto &row : rows)
        objects.append({ObjectKind::trigger, optionalText(row, 0), text(row, 1), text(row, 2), text(row, 3)});
    return objects;
}

// A sequence's last value is read by opening the sequence itself, after the catalog scan
// has listed it; when another session drops it in between, the server fails the whole read
// with an internal error. A fresh read no longer lists the dropped sequence. Each attempt
// keeps the user's transaction usable, so that the next one can run. Under steady
// create-and-drop churn several reads in a row can meet a drop, and a failed read costs
// only a catalog scan, so it is tried generously before giving up.
QList<CellRow> sequenceRows(PostgresSession &session)
{
    const QString sql = QStringLiteral("SELECT schemaname, sequencename, last_value FROM pg_sequences WHERE schemaname NOT IN ")
        + kExcludedSchemas + QStringLiteral(" ORDER BY 1, 2");
    constexpr int kAttempts = 25;
    // The loop ends only by a successful read or by rethrowing. Attempts 1 to 24 may swallow a
    // matching error; the 25th passes it to the caller.
    for (int attempt = 1;; ++attempt) {
        try {
            return session.readKeepingTransaction([&] { return session.rawRows(sql); });
        } catch (const DatabaseError &error) {
            // The state is looked at after readKeepingTransaction() has tried to roll back to its
            // savepoint. If the transaction is still failed, the server would refuse the next read
            // too, so another attempt is pointless.
            const bool droppedMeanwhile = error.sqlState == QLatin1String("XX000")
                && session.transaction() != PostgresSession::Transaction::failed;
            if (!droppedMeanwhile || attempt == kAttempts)
                throw;
        }
    }
}

QList<DBObject> sequences(PostgresSession &session)
{
    const auto rows = sequenceRows(session);
    QList<DBObject> objects;
    for (const auto &row : rows) {
        // last_value is NULL for a sequence that has not handed out a number yet, which shows as
        // "unused"; a value of 41 gives "last 41". The ref stays empty because sequenceDDL() finds
        // the sequence by schema and name.
        const auto last = optionalText(row, 2);
        objects.append({ObjectKind::sequence, optionalText(row, 0), text(row, 1),
                        last ? QStringLiteral("last ") + *last : QStringLiteral("unused"), QString()});
    }
    return objects;
}

// Labels are joined in enumsortorder, the order in which the type compares its values, which can
// differ from the order they were added in. enumDDL() rebuilds the type from this detail text, so
// the two functions have to change together.
QList<DBObject> enumTypes(PostgresSession &session)
{
    const auto rows = session.rawRows(
        QStringLiteral("SELECT n.nspname, t.typname, string_agg(e.enumlabel, ', ' ORDER BY e.enumsortorder) FROM pg_type t\n"
                       "JOIN pg_enum e ON e.enumtypid = t.oid JOIN pg_namespace n ON n.oid = t.typnamespace GROUP BY 1, 2 ORDER BY 1, 2"));
    QList<DBObject> objects;
    for (const auto &row : rows)
        objects.append({ObjectKind::type, optionalText(row, 0), text(row, 1), text(row, 2), QString()});
    return objects;
}

// Looks the sequence up again by name and gives a null string if it is gone. START WITH is the
// original start value, not the current position: the last value appears only in the trailing SQL
// comment, so running the text makes a sequence that starts over.
QString sequenceDDL(PostgresSession &session, const DBObject &object)
{
    const auto rows = session.rawRows(
        QStringLiteral("SELECT start_value, increment_by, min_value, max_value, cycle, last_value FROM pg_sequences WHERE schemaname = ")
        + kDialect.quoteLiteral(object.schema) + QStringLiteral(" AND sequencename = ") + kDialect.quoteLiteral(object.name));
    if (rows.isEmpty())
        return {};
    const auto &row = rows.first();
    return QStringLiteral("CREATE SEQUENCE ") + qualifiedName(object) + QStringLiteral(" START WITH ") + text(row, 0)
        + QStringLiteral(" INCREMENT BY ") + text(row, 1) + QStringLiteral(" MINVALUE ") + text(row, 2)
        + QStringLiteral(" MAXVALUE ") + text(row, 3) + (flag(row, 4) ? QStringLiteral(" CYCLE") : QString())
        + QStringLiteral(";\n-- last value: ") + optionalText(row, 5).value_or(QStringLiteral("none"));
}

QString enumDDL(const DBObject &object)
{
    QStringList labels;
    for (const QString &label : object.detail.split(QLatin1Char(','), Qt::SkipEmptyParts))
        labels.append(kDialect.quoteLiteral(label.trimmed()));
    return QStringLiteral("CREATE TYPE ") + qualifiedName(object) + QStringLiteral(" AS ENUM (")
        + labels.join(QStringLiteral(", ")) + QStringLiteral(");");
}

} // namespace

// Four separate reads, grouped by kind in the result; an error in one of them discards the whole
// list.
QList<DBObject> objects(PostgresSession &session)
{
    QList<DBObject> all = routines(session);
    all += triggers(session);
    all += sequences(session);
    all += enumTypes(session);
    return all;
}

// The kinds rely on different fields: routines and triggers go by ref, sequences by schema and
// name, and enum types by the labels in detail, without asking the server.
QString objectDDL(PostgresSession &session, const DBObject &object)
{
    switch (object.kind) {
    case ObjectKind::function:
    case ObjectKind::procedure:
        return firstValue(session, QStringLiteral("SELECT pg_get_functiondef(") + objectId(object) + QStringLiteral("::oid)"));
    case ObjectKind::trigger:
        return firstValue(session, QStringLiteral("SELECT pg_get_triggerdef(") + objectId(object) + QStringLiteral("::oid, true)"))
            + QLatin1Char(';');
    case ObjectKind::sequence:
        return sequenceDDL(session, object);
    case ObjectKind::type:
        return enumDDL(object);
    case ObjectKind::event:
        return {};
    }
    return {};
}

// Only builds the text and runs nothing. No CASCADE is added, so the server refuses the drop while
// other objects depend on this one. A function add in public with detail "a integer, b integer"
// gives, leaving identifier quoting aside, DROP FUNCTION public.add(a integer, b integer).
std::optional<QString> dropObjectSQL(const DBObject &object)
{
    switch (object.kind) {
    case ObjectKind::function:
        return QStringLiteral("DROP FUNCTION ") + qualifiedName(object) + QLatin1Char('(') + object.detail + QLatin1Char(')');
    case ObjectKind::procedure:
        return QStringLiteral("DROP PROCEDURE ") + qualifiedName(object) + QLatin1Char('(') + object.detail + QLatin1Char(')');
    case ObjectKind::trigger:
        // The schema qualifies the table after ON; PostgreSQL accepts no schema on the trigger
        // name here.
        return QStringLiteral("DROP TRIGGER ") + kDialect.quoteIdentifier(object.name) + QStringLiteral(" ON ")
            + kDialect.quoteIdentifier(object.schema.value_or(QStringLiteral("public"))) + QLatin1Char('.')
            + kDialect.quoteIdentifier(object.detail);
    case ObjectKind::sequence:
        return QStringLiteral("DROP SEQUENCE ") + qualifiedName(object);
    case ObjectKind::type:
        return QStringLiteral("DROP TYPE ") + qualifiedName(object);
    case ObjectKind::event:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace marlox::postgres
