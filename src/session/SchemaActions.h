#pragma once

#include "model/Schema.h"

#include <QString>

#include <optional>

namespace marlox {

class Session;

// A change of the schema started from the schema tree. Each is first shown to the user:
// a prompt for a name, or the exact statement to confirm.
struct SchemaAction {
    enum Kind { rename, truncate, drop, dropObject, newSchema, newTable };

    Kind kind = newTable;
    TableRef table;  // rename, truncate, drop
    DBObject object; // dropObject

    static SchemaAction forTable(Kind kind, TableRef table) { return {kind, std::move(table), {}}; }
    static SchemaAction forObject(DBObject object) { return {dropObject, {}, std::move(object)}; }

    // "rename-", "truncate-" or "drop-" and the unquoted qualified name; "drop-object-"
    // and the object's id; "new-schema"; "new-table".
    QString id() const;

    friend bool operator==(const SchemaAction &, const SchemaAction &) = default;
};

// The unquoted "schema.name", or the name alone.
QString qualifiedDisplayName(const TableRef &table);

// A name the action needs before it has a statement.
struct SchemaPrompt {
    QString title;
    QString placeholder;
    QString initial;
};

// A statement waiting for the user's confirmation, and what running it affects.
struct SchemaConfirmation {
    QString title;
    QString message;
    QString sql;
    // Offered on PostgreSQL only, behind a toggle.
    std::optional<QString> cascadeSQL;
    QString cascadeLabel;
    QString cascadeMessage;
    // The table whose tabs and cached metadata go when the statement succeeds.
    std::optional<TableRef> affecting;
};

// The prompt of rename, new schema and new table; nothing for the other actions.
std::optional<SchemaPrompt> promptFor(const Session &session, const SchemaAction &action);
// The confirmation of truncate, drop and dropObject; nothing for the other actions.
std::optional<SchemaConfirmation> confirmationFor(const Session &session, const SchemaAction &action);
// What a prompt's name leads to: the statement to confirm (rename, new schema), or, for
// a new table, a query tab with the CREATE TABLE template and nothing to confirm.
std::optional<SchemaConfirmation> submitPrompt(Session &session, const SchemaAction &action, const QString &name);

// The text of "Query Table": the first 100 rows of the table, or of a MongoDB collection
// its find command.
QString queryTableText(const Session &session, const TableRef &table);
// Whether the tree offers the action on this session's engine.
bool offersSchemaAction(const Session &session, SchemaAction::Kind kind);

} // namespace marlox
