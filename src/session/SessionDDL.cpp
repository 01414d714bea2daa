/*
 * Runs schema-changing SQL, brings the sessions up to date afterwards, and builds a script of the
 * browsed schemas. runDDL hands the text to run() and, on success, goes through afterSchemaChange,
 * which closes the affected table's tabs, starts a reload in the other sessions on the same
 * database and then reloads this one. schemaDDL asks the connection for one definition at a time
 * and adds each through appendItem, with the tables sorted by creationOrder.
 */
#include "session/Session.h"

#include "session/SessionHost.h"
#include "session/TabModel.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace marlox {

namespace {

// Names land in "-- " comment lines of a script that is meant to be replayed: a line
// break inside a crafted name would end the comment and turn the rest into live SQL.
QString commentSafe(QString text)
{
    for (QChar &c : text) {
        // One space replaces each break character, so a name keeps its length: a break between "a"
        // and "b" gives "a b".
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            c = u' ';
    }
    return text;
}

QString exportStamp(const QDateTime &when)
{
    // The month name and the time follow the default locale, while the order of month, day and
    // year is fixed by the pattern.
    const QLocale locale;
    return locale.toString(when.date(), QStringLiteral("MMM d, yyyy")) + u' '
        + locale.toString(when.time(), QLocale::ShortFormat);
}

// The session's objects of `kinds` in one schema, in listing order.
QList<DBObject> objectsOf(const QList<DBObject> &objects, const QString &schema, std::initializer_list<ObjectKind> kinds)
{
    QList<DBObject> picked;
    std::copy_if(objects.cbegin(), objects.cend(), std::back_inserter(picked), [&](const DBObject &object) {
        return object.schema == schema && std::find(kinds.begin(), kinds.end(), object.kind) != kinds.end();
    });
    return picked;
}

// One item of the script: a line break, the definition and its terminator; nothing
// when the definition is empty, and only a count when it cannot be read.
QCoro::Task<void> appendItem(SchemaScript &script, QCoro::Task<QString> definition, QString terminator)
{
    QString text;
    try {
        // A failure inside the request surfaces at this await, so one unreadable object costs one
        // item and not the whole script.
        text = co_await std::move(definition);
    } catch (const std::exception &) {
        ++script.omitted;
        co_return;
    }
    if (text.isEmpty())
        co_return;
    script.text += u'\n' + text + terminator;
}

// The schema's tables (not its views) in listing order, except that a table comes after
// the tables its foreign keys reference, so that the script replays on engines that check
// references when a table is created. Tables in a reference cycle keep their order.
QCoro::Task<QList<TableInfo>> creationOrder(DatabaseConnection &connection, const SchemaInfo &schema)
{
    QList<TableInfo> remaining;
    std::copy_if(schema.tables.cbegin(), schema.tables.cend(), std::back_inserter(remaining),
                 [](const TableInfo &table) { return !table.ref.isView; });
    QHash<QString, QSet<QString>> references;
    for (const TableInfo &table : std::as_const(remaining)) {
        QList<ForeignKeyInfo> keys;
        try {
            keys = co_await connection.foreignKeys(table.ref);
        } catch (const std::exception &) {
            // Keys that cannot be read count as none, so the table is ready at once and may land
            // before one it references.
            keys.clear();
        }
        for (const ForeignKeyInfo &key : std::as_const(keys)) {
            // A reference without a schema is taken to point into this one. Other schemas are left
            // out because only names are compared below, and a table of the same name there would
            // be mistaken for one here. A table that references itself would wait for itself.
            const bool sameSchema = !key.refTable.schema || *key.refTable.schema == schema.name;
            if (sameSchema && key.refTable.name != table.ref.name)
                references[table.ref.name].insert(key.refTable.name);
        }
    }

    QList<TableInfo> ordered;
    QSet<QString> written;
    // Holds the names of all tables to be ordered and does not shrink. A referenced name that is
    // not in it will not be written by this loop, so it must not hold a table back.
    QSet<QString> pending;
    for (const TableInfo &table : std::as_const(remaining))
        pending.insert(table.ref.name);
    while (!remaining.isEmpty()) {
        // The search restarts at the front on each pass, which keeps the listing order where
        // references allow it. With orders listed before users and referencing it, the first pass
        // skips orders and takes users, and the second takes orders.
        auto ready = std::find_if(remaining.begin(), remaining.end(), [&](const TableInfo &table) {
            const QSet<QString> needed = references.value(table.ref.name);
            return std::none_of(needed.cbegin(), needed.cend(),
                                [&](const QString &name) { return pending.contains(name) && !written.contains(name); });
        });
        // Nothing is ready when each remaining table waits for another, as in a reference cycle.
        // Taking the first one still removes a table on each pass, so the loop ends.
        if (ready == remaining.end())
            ready = remaining.begin();
        written.insert(ready->ref.name);
        ordered.append(*ready);
        remaining.erase(ready);
    }
    co_return ordered;
}

} // namespace

QCoro::Task<std::optional<DatabaseError>> Session::runDDL(QString sql, std::optional<TableRef> affecting)
{
    const QPointer<Session> self(this);
    QList<QueryResult> results;
    try {
        results = co_await run(sql, std::nullopt, nullptr, true);
    } catch (const DatabaseError &error) {
        co_return error;
    } catch (const std::exception &error) {
        co_return DatabaseError(QString::fromUtf8(error.what()));
    }
    // run() can return normally and still carry an error inside a result; the first one found is
    // returned and the reload is skipped.
    for (const QueryResult &result : std::as_const(results)) {
        if (result.error)
            co_return *result.error;
    }
    // The statements went through, so a session that is gone by now still counts as success; there
    // is just nothing left to reload.
    if (!self)
        co_return std::nullopt;
    co_await afterSchemaChange(affecting);
    co_return std::nullopt;
}

QList<QUuid> Session::tableTabs(const TableRef &table) const
{
    QList<QUuid> ids;
    for (const TabModel *tab : tabs()) {
        if (tab->state().kind.kind == TabKind::table && tab->state().kind.tableRef == table)
            ids.append(tab->id());
    }
    return ids;
}

QCoro::Task<void> Session::afterSchemaChange(std::optional<TableRef> affecting)
{
    const QPointer<Session> self(this);
    if (affecting) {
        // tableTabs() returns a list of ids built beforehand, so closing tabs does not disturb the
        // list being walked.
        for (const QUuid &id : tableTabs(*affecting))
            close(id, true);
        forgetTable(*affecting);
    }
    reloadOtherSessionsOfDatabase();
    co_await reloadSchemaAndPages();
}

// Does the same as afterSchemaChange without a named table, so it closes no tabs.
QCoro::Task<void> Session::refreshAfterOutsideChange()
{
    reloadOtherSessionsOfDatabase();
    co_await reloadSchemaAndPages();
}

QCoro::Task<void> Session::reloadSchemaAndPages()
{
    const QPointer<Session> self(this);
    co_await refreshSchema();
    if (self)
        co_await refreshTablePages();
}

void Session::reloadOtherSessionsOfDatabase() const
{
    const SessionHost *host = app();
    if (!host)
        return;
    for (Session *other : host->sessions()) {
        // The task is dropped on purpose: the other session reloads on its own and nobody waits
        // for it. It must be reloadSchemaAndPages and not refreshAfterOutsideChange, which would
        // notify the other sessions in turn, this one included, without end.
        if (other != this && other->connection() && other->config().sameDatabase(config()))
            [[maybe_unused]] auto reloading = other->reloadSchemaAndPages();
    }
}

QCoro::Task<SchemaScript> Session::schemaDDL(std::function<void(const QString &)> progress)
{
    // Without a connection the result is an empty script that lacks even the header line.
    if (!m_connection)
        co_return SchemaScript();
    // Every request goes to the connection the build started on.
    const std::shared_ptr<DatabaseConnection> connection = m_connection;
    const QPointer<Session> self(this);

    SchemaScript script;
    script.text = QStringLiteral("-- ") + commentSafe(m_config.displayName()) + QStringLiteral(" · exported ")
        + exportStamp(QDateTime::currentDateTime()) + u'\n';

    // Declared outside the lambda so that the reference it returns stays valid.
    const QList<DBObject> noObjects;
    // Asked anew for each use, because the session can go away during an await; from then on the
    // object list is empty.
    const auto currentObjects = [&]() -> const QList<DBObject> & { return self ? self->objects() : noObjects; };

    for (const SchemaInfo &schema : browsedSchemas()) {
        script.text += QStringLiteral("\n-- ===== ") + commentSafe(schema.name) + QStringLiteral(" =====\n");

        // Sequences and types come before the tables, whose columns may depend on them.
        for (const DBObject &object : objectsOf(currentObjects(), schema.name, {ObjectKind::sequence, ObjectKind::type}))
            co_await appendItem(script, connection->objectDDL(object), QStringLiteral("\n"));

        for (const TableInfo &table : co_await creationOrder(*connection, schema)) {
            // Called before the request, so the name shown is the table being worked on. Only
            // tables report progress, and the callback may be empty.
            if (progress)
                progress(table.ref.schema ? *table.ref.schema + u'.' + table.ref.name : table.ref.name);
            co_await appendItem(script, connection->tableDDL(table.ref), QStringLiteral("\n"));
        }
        // Views wait until the tables they may select from are written. Their definitions get a
        // semicolon here, while the other items get only a line break.
        for (const TableInfo &table : schema.tables) {
            if (table.ref.isView)
                co_await appendItem(script, connection->tableDDL(table.ref), QStringLiteral(";\n"));
        }

        const QList<DBObject> routines = objectsOf(
            currentObjects(), schema.name,
            {ObjectKind::function, ObjectKind::procedure, ObjectKind::trigger, ObjectKind::event});
        for (const DBObject &object : routines)
            co_await appendItem(script, connection->objectDDL(object), QStringLiteral("\n"));
    }
    co_return script;
}

} // namespace marlox
