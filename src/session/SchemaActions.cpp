/*
 * Turns a schema change picked by the user into text to show: a name prompt, a statement to
 * confirm, or a query tab. An action passes either through promptFor() and then submitPrompt()
 * with the typed name, or directly through confirmationFor(); each function returns nothing for
 * the kinds it does not handle. No statement is run here, as the SQL only travels in the returned
 * SchemaConfirmation or in the new tab's text. The engine comes from the session's configuration,
 * which decides the wording, the column types and whether a CASCADE variant exists.
 */
#include "session/SchemaActions.h"

#include "session/Session.h"

namespace marlox {

// For titles and action ids only. The parts are not quoted, so SQL text has to be built with the
// dialect's quoting instead, as queryTableText() does.
QString qualifiedDisplayName(const TableRef &table)
{
    return table.schema ? *table.schema + u'.' + table.name : table.name;
}

QString SchemaAction::id() const
{
    switch (kind) {
    case rename:
        return QStringLiteral("rename-") + qualifiedDisplayName(table);
    case truncate:
        return QStringLiteral("truncate-") + qualifiedDisplayName(table);
    case drop:
        return QStringLiteral("drop-") + qualifiedDisplayName(table);
    case dropObject:
        return QStringLiteral("drop-object-") + object.id();
    case newSchema:
        return QStringLiteral("new-schema");
    case newTable:
        return QStringLiteral("new-table");
    }
    // Reached only when kind holds none of the enumerators. The switch has no default label, so a
    // compiler can warn when a new kind is added without an id.
    return {};
}

namespace {

// Built from the configured kind alone, so it works without a connection. Session::dialect()
// differs in that it prefers the open connection's dialect.
SQLDialect dialectOf(const Session &session)
{
    return SQLDialect::forKind(session.config().kind);
}

bool isMySQL(const Session &session)
{
    return session.config().kind == DatabaseKind::mysql;
}

// Two starter columns for the CREATE TABLE template, with type names that exist in the given
// engine; SQLite, for example, has no date type of its own and gets TEXT twice.
QList<ColumnDefinition> templateColumns(SQLDialect dialect)
{
    const auto pair = [](const char *first, const char *second) {
        return QList<ColumnDefinition>{{QStringLiteral("name"), QString::fromLatin1(first)},
                                       {QStringLiteral("created_at"), QString::fromLatin1(second)}};
    };
    switch (dialect.kind()) {
    case SQLDialect::postgres:
        return pair("text", "timestamptz");
    case SQLDialect::sqlite:
        return pair("TEXT", "TEXT");
    case SQLDialect::mysql:
        return pair("text", "datetime(6)");
    case SQLDialect::mongo:
        return pair("string", "string");
    }
    return {};
}

} // namespace

std::optional<SchemaPrompt> promptFor(const Session &session, const SchemaAction &action)
{
    switch (action.kind) {
    case SchemaAction::rename:
        // The field starts with the bare table name, without its schema: submitPrompt() hands the
        // old table reference to the dialect separately.
        return SchemaPrompt{QStringLiteral("Rename ") + qualifiedDisplayName(action.table), QStringLiteral("New name"),
                            action.table.name};
    case SchemaAction::newSchema:
        return SchemaPrompt{isMySQL(session) ? QStringLiteral("New database") : QStringLiteral("New schema"),
                            QStringLiteral("name"), QString()};
    case SchemaAction::newTable:
        return SchemaPrompt{QStringLiteral("New table"), QStringLiteral("table name"), QString()};
    default:
        return std::nullopt;
    }
}

std::optional<SchemaConfirmation> confirmationFor(const Session &session, const SchemaAction &action)
{
    const SQLDialect dialect = dialectOf(session);
    // Gates both cascadeSQL values below. On other engines they stay empty, although the cascade
    // label and message are filled in regardless.
    const bool postgres = session.config().kind == DatabaseKind::postgres;
    const TableRef &ref = action.table;
    switch (action.kind) {
    case SchemaAction::truncate:
        // The fields are filled by position. Several neighbours are plain QStrings, so swapping
        // two of them would still compile. The last one, affecting, is empty because a truncated
        // table still exists and its tabs and metadata stay valid.
        return SchemaConfirmation{
            QStringLiteral("Remove all rows from ") + qualifiedDisplayName(ref) + u'?',
            QStringLiteral("This is not included in row undo history."),
            dialect.truncateSQL(ref, false),
            postgres ? std::optional(dialect.truncateSQL(ref, true)) : std::nullopt,
            QStringLiteral("Empty referencing tables too (CASCADE)"),
            QStringLiteral("Removes ALL rows from every table linked by a foreign key, including indirect links—not "
                           "just matching rows. These tables keep their structure."),
            std::nullopt};
    // Unlike truncate, this names the table in affecting, since its tabs and cached metadata have
    // nothing left to describe.
    case SchemaAction::drop:
        return SchemaConfirmation{
            QStringLiteral("Drop ") + qualifiedDisplayName(ref) + u'?',
            QStringLiteral("The table and all its data are deleted permanently. Row undo cannot restore it."),
            dialect.dropTableSQL(ref, false),
            postgres ? std::optional(dialect.dropTableSQL(ref, true)) : std::nullopt,
            QStringLiteral("Include dependent objects (CASCADE)"),
            QStringLiteral("Also removes dependent views and foreign-key constraints, including indirect dependencies. "
                           "Referencing tables and their rows remain, but their foreign-key protection is removed."),
            ref};
    case SchemaAction::dropObject: {
        // Only a connection can write this statement. The text stays empty when there is none or
        // when it returns no statement for the object, and the confirmation is returned all the
        // same.
        QString sql;
        if (session.connection())
            sql = session.connection()->dropObjectSQL(action.object).value_or(QString());
        return SchemaConfirmation{QStringLiteral("Drop ") + toString(action.object.kind) + u' '
                                      + action.object.displayName() + u'?',
                                  QStringLiteral("This cannot be undone."),
                                  sql,
                                  std::nullopt,
                                  {},
                                  {},
                                  std::nullopt};
    }
    default:
        return std::nullopt;
    }
}

std::optional<SchemaConfirmation> submitPrompt(Session &session, const SchemaAction &action, const QString &name)
{
    const SQLDialect dialect = dialectOf(session);
    switch (action.kind) {
    // affecting holds the table under its old name, which is the key its tabs and cache entries
    // were stored with.
    case SchemaAction::rename:
        return SchemaConfirmation{QStringLiteral("Rename table"), QString(), dialect.renameTableSQL(action.table, name),
                                  std::nullopt, {}, {}, action.table};
    case SchemaAction::newSchema:
        return SchemaConfirmation{isMySQL(session) ? QStringLiteral("Create database") : QStringLiteral("Create schema"),
                                  QString(), dialect.createSchemaSQL(name), std::nullopt, {}, {}, std::nullopt};
    case SchemaAction::newTable: {
        // SQLite tables get no schema. Elsewhere the default may also be absent, for example on
        // MySQL before a database is selected, and the template then names the table alone.
        const std::optional<QString> schema =
            session.config().kind == DatabaseKind::sqlite ? std::nullopt : session.defaultSchema();
        const QString sql = dialect.createTableSQL(TableRef{schema, name, false}, templateColumns(dialect), true) + u';';
        // The template is opened for editing rather than confirmed, so returning nothing here
        // means the work is done, not that it failed.
        session.newQueryTab(sql, QStringLiteral("Create ") + name);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QString queryTableText(const Session &session, const TableRef &table)
{
    const SQLDialect dialect = dialectOf(session);
    if (dialect.kind() == SQLDialect::mongo)
        return dialect.pageSQL(table, {}, {}, std::nullopt, {}, 100, 0) + u';';
    // Schema and table are quoted separately. Quoting the joined text would produce one identifier
    // with a dot inside it.
    const QString quoted =
        table.schema ? dialect.quoteIdentifier(*table.schema) + u'.' + dialect.quoteIdentifier(table.name)
                     : dialect.quoteIdentifier(table.name);
    return QStringLiteral("SELECT * FROM ") + quoted + QStringLiteral(" LIMIT 100;");
}

// Only newSchema depends on the engine: PostgreSQL and MySQL offer it, SQLite and MongoDB do not.
// A kind added later is offered everywhere unless it gets its own case.
bool offersSchemaAction(const Session &session, SchemaAction::Kind kind)
{
    const DatabaseKind engine = session.config().kind;
    switch (kind) {
    case SchemaAction::newSchema:
        return engine == DatabaseKind::postgres || engine == DatabaseKind::mysql;
    default:
        return true;
    }
}

} // namespace marlox
