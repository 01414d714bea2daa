/*
 * Loads a session's schema tree and answers questions about it, reading the details of single
 * tables on first use and keeping them. refresh() fetches the tree, settles MySQL's current
 * database, empties the per-table caches and then starts a detached load of objects and sizes.
 * Since the connection may change or a newer load may start during any wait, loads carry a request
 * id and hold their own reference to the connection, and compare them before storing. Stored
 * values go through the setters.
 */
#include "session/SchemaCache.h"

#include "session/Session.h"

#include "session/TabModel.h"
#include "store/LocalStore.h"

#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace marlox {

namespace {

bool holdsSchema(const QList<SchemaInfo> &schemas, const QString &name)
{
    return std::any_of(schemas.cbegin(), schemas.cend(), [&](const SchemaInfo &schema) { return schema.name == name; });
}

QString qualifiedTitle(const TableRef &table)
{
    return table.schema ? *table.schema + u'.' + table.name : table.name;
}

} // namespace

// The session creates this object inside its own initializer list, so the constructor only keeps
// the reference and asks the session nothing. As a QObject child, the cache is deleted by the
// session.
SchemaCache::SchemaCache(Session &session)
    : QObject(&session),
      m_showDatabasePicker(false),
      m_schemaLoading(false),
      m_session(session),
      m_request(QUuid::createUuid())
{
}

// A running refresh() sees a foreign id after its wait and stops. Its scope guard then skips the
// flag for the same reason, so the flag has to be cleared here.
void SchemaCache::abandonLoad()
{
    m_request = QUuid::createUuid();
    setSchemaLoading(false);
}

// Leaves the selected database and the request id alone. A load still in progress can therefore
// fill the tree again unless abandonLoad() is called as well.
void SchemaCache::clear()
{
    setSchemas({});
    setObjects({});
    setTableSizes({});
    clearTables();
}

void SchemaCache::clearTables()
{
    setColumnsCache({});
    setIdentifierCache({});
    setFkCache({});
}

bool SchemaCache::holds(const QString &schema) const
{
    return holdsSchema(m_schemas, schema);
}

QCoro::Task<void> SchemaCache::refresh()
{
    if (!m_session.connection())
        co_return;

    // The local copy keeps the connection alive during the waits and is what the later comparison
    // detects a replacement with.
    const std::shared_ptr<DatabaseConnection> connection = m_session.connection();
    const QUuid request = QUuid::createUuid();
    m_request = request;
    setSchemaLoading(true);

    const QPointer<SchemaCache> self(this);
    // The flag covers the tree and the database choice; a superseded load never clears
    // the flag of the newer one.
    const auto finished = qScopeGuard([self, request] {
        if (self && self->m_request == request)
            self->setSchemaLoading(false);
    });

    std::optional<DatabaseError> failure;
    try {
        const QList<SchemaInfo> tree = co_await connection->schemaTree();
        // self is tested first because the other two conditions read members, which are gone if
        // the cache was destroyed during the wait.
        if (!self || m_request != request || m_session.connection() != connection)
            co_return;
        setSchemas(tree);
        if (m_session.config().kind == DatabaseKind::mysql) {
            co_await chooseDatabase();
            if (!self)
                co_return;
            retitleTableTabs();
        }
        for (TabModel *tab : m_session.tabs())
            tab->setStructureGeneration(std::nullopt);
        // Columns and keys may have changed on the server along with the tree, so each table is
        // read again at its next lookup.
        clearTables();
        // Passes the request id on, so that these slower results are dropped if another load has
        // started by the time they arrive.
        loadObjectsAndSizes(connection, request);
    } catch (const DatabaseError &error) {
        failure = error;
    } catch (const TaskCancelled &) {
        // The connection changed during the database switch: the answer is no longer wanted.
        co_return;
    } catch (const std::exception &error) {
        // Wrapped so that both kinds of error share the reporting below.
        failure = DatabaseError(QString::fromUtf8(error.what()));
    }

    if (failure && self) {
        m_session.handleConnectionFailure(*failure, connection.get());
        m_session.log(QStringLiteral("Schema load failed: ") + failure->message, true);
    }
}

// Candidates in order: this session's selection, the stored setting, the configured database. With
// "shop" stored and "shop" and "crm" in the tree, "shop" is selected without asking.
QCoro::Task<void> SchemaCache::chooseDatabase()
{
    const QString wanted = m_selectedDatabase ? *m_selectedDatabase
                                              : m_session.store()
                                                    .setting(m_session.databaseSettingKey())
                                                    .value_or(m_session.config().database);
    // Still present after a reload, so there is nothing to switch.
    if (m_selectedDatabase && holdsSchema(m_schemas, *m_selectedDatabase))
        co_return;
    if (holdsSchema(m_schemas, wanted)) {
        co_await m_session.selectDatabase(wanted);
        co_return;
    }
    // A lone database is taken automatically only when none was selected before. If the selected
    // "shop" has vanished and only "crm" remains, the selection is cleared and the picker opens,
    // rather than moving the user to another database unasked.
    if (!m_selectedDatabase && m_schemas.size() == 1) {
        co_await m_session.selectDatabase(m_schemas.first().name);
        co_return;
    }
    setSelectedDatabase(std::nullopt);
    // With an empty tree there would be nothing to pick from.
    setShowDatabasePicker(!m_schemas.isEmpty());
}

void SchemaCache::retitleTableTabs()
{
    for (TabModel *tab : m_session.tabs()) {
        if (tab->state().kind.kind != TabKind::table)
            continue;
        // Edited as a copy and handed back, so that the change passes through the tab's setter.
        TabState state = tab->state();
        state.title = qualifiedTitle(state.kind.tableRef);
        tab->setState(state);
    }
}

// The lambda takes all it needs as parameters, because a coroutine copies these into its own
// frame. Captures would live in the temporary closure, which is destroyed at the end of the
// statement while the coroutine may still be waiting.
void SchemaCache::loadObjectsAndSizes(std::shared_ptr<DatabaseConnection> connection, QUuid request)
{
    // Detached: the tree is shown without waiting for the slower object and size queries.
    [](QPointer<SchemaCache> self, std::shared_ptr<DatabaseConnection> connection, QUuid request) -> QCoro::Task<void> {
        QList<DBObject> objects;
        TableSizes sizes;
        try {
            objects = co_await connection->objects();
        } catch (const std::exception &) {
            // Objects and sizes fail independently: an error in one query leaves that part empty
            // and the other is still shown.
            objects.clear();
        }
        try {
            sizes = co_await connection->tableSizes();
        } catch (const std::exception &) {
            sizes.clear();
        }
        if (!self || self->m_request != request || self->m_session.connection() != connection)
            co_return;
        self->setObjects(objects);
        self->setTableSizes(sizes);
    }(QPointer<SchemaCache>(this), std::move(connection), request);
}

// Shared body of columns(), foreignKeys() and rowIdentifier(). The member pointers choose the
// cache to search, the setter that publishes it and the connection's method that reads a missing
// entry. Errors are not cached, so the next call asks the server again.
template <typename Value>
QCoro::Task<Value> SchemaCache::cachedLookup(TableRef table, CancelToken cancel, QHash<TableRef, Value> SchemaCache::*cache,
                                         void (SchemaCache::*store)(const QHash<TableRef, Value> &),
                                         QCoro::Task<Value> (DatabaseConnection::*fetch)(TableRef, CancelToken))
{
    // A hit is answered before the connection is looked at, so known tables work while
    // disconnected.
    if (const auto cached = (this->*cache).constFind(table); cached != (this->*cache).cend())
        co_return *cached;
    if (!m_session.connection())
        throw DatabaseError(QStringLiteral("Not connected"));

    const std::shared_ptr<DatabaseConnection> connection = m_session.connection();
    const QPointer<SchemaCache> self(this);
    try {
        Value answer = co_await ((*connection).*fetch)(table, cancel);
        // An answer from a replaced connection may describe another server or database. It is
        // neither cached nor returned; the caller gets a cancellation.
        if (!self || m_session.connection() != connection)
            throw TaskCancelled();
        // Copied only after the wait. If lookups of tables A and B overlap and A finishes first,
        // B's copy already contains A's entry; a copy made before the wait would erase it.
        QHash<TableRef, Value> updated = this->*cache;
        updated.insert(table, answer);
        (this->*store)(updated);
        co_return answer;
    } catch (const DatabaseError &error) {
        // m_session is reached through this object, so it may be used only while the cache exists.
        // The error itself reaches the caller either way.
        if (self)
            m_session.handleConnectionFailure(error, connection.get());
        throw;
    }
}

QCoro::Task<QList<ColumnInfo>> SchemaCache::columns(TableRef table, CancelToken cancel)
{
    return cachedLookup(std::move(table), std::move(cancel), &SchemaCache::m_columnsCache, &SchemaCache::setColumnsCache,
                        &DatabaseConnection::columns);
}

QCoro::Task<QList<ForeignKeyInfo>> SchemaCache::foreignKeys(TableRef table, CancelToken cancel)
{
    return cachedLookup(std::move(table), std::move(cancel), &SchemaCache::m_fkCache, &SchemaCache::setFkCache,
                        &DatabaseConnection::foreignKeys);
}

QCoro::Task<RowIdentifier> SchemaCache::rowIdentifier(TableRef table, CancelToken cancel)
{
    return cachedLookup(std::move(table), std::move(cancel), &SchemaCache::m_identifierCache, &SchemaCache::setIdentifierCache,
                        &DatabaseConnection::rowIdentifier);
}

// Names the table's MySQL storage engine if that engine lacks transactions, so that a caller can
// tell that a rollback would not restore its rows. Other database kinds, and a missing connection,
// give nothing. Answers are not cached.
QCoro::Task<std::optional<QString>> SchemaCache::nonTransactionalEngine(TableRef table, CancelToken cancel)
{
    if (m_session.config().kind != DatabaseKind::mysql || !m_session.connection())
        co_return std::nullopt;
    // The session's dialect rather than one made from the kind, because how a MySQL string literal
    // must be escaped depends on the server's SQL mode.
    const SQLDialect dialect = m_session.dialect();
    // Without a schema, the connection's current database is searched.
    const QString schema = table.schema ? dialect.quoteLiteral(*table.schema) : QStringLiteral("DATABASE()");
    const QString sql = QStringLiteral("SELECT t.ENGINE FROM information_schema.TABLES t JOIN information_schema.ENGINES e "
                                       "ON e.ENGINE = t.ENGINE WHERE t.TABLE_SCHEMA = ")
        + schema + QStringLiteral(" AND t.TABLE_NAME = ") + dialect.quoteLiteral(table.name)
        + QStringLiteral(" AND e.TRANSACTIONS = 'NO'");
    const std::shared_ptr<DatabaseConnection> connection = m_session.connection();
    const QPointer<SchemaCache> self(this);
    QList<QueryResult> results;
    try {
        auto reading = connection->execute(sql, cancel);
        results = co_await std::move(reading);
    } catch (const DatabaseError &error) {
        if (self)
            m_session.handleConnectionFailure(error, connection.get());
        throw;
    }
    // The query returns a row only for a non-transactional engine: an InnoDB table gives none, a
    // MyISAM table gives "MyISAM". A table that is not found also gives none.
    if (results.isEmpty() || results.first().rows.isEmpty())
        co_return std::nullopt;
    co_return results.first().rows.value(0, 0);
}

QCoro::Task<QHash<QString, StoredType>> SchemaCache::storedTypes(TableRef table, QList<ColumnInfo> columns,
                                                                 CancelToken cancel)
{
    const std::shared_ptr<DatabaseConnection> connection = m_session.connection();
    if (!connection)
        throw DatabaseError(QStringLiteral("Not connected"));
    const QPointer<SchemaCache> self(this);
    try {
        // The qualifier is needed: inside this class the bare name would find this method and not
        // the namespace's function.
        auto reading = marlox::storedTypes(connection, std::move(table), std::move(columns), std::move(cancel));
        co_return co_await std::move(reading);
    } catch (const DatabaseError &error) {
        if (self)
            m_session.handleConnectionFailure(error, connection.get());
        throw;
    }
}

void SchemaCache::forgetTable(const TableRef &table)
{
    // Takes the cache by value, so the entry is removed from a copy and the member changes only
    // through its setter.
    const auto without = [&](auto cache) {
        cache.remove(table);
        return cache;
    };
    setColumnsCache(without(m_columnsCache));
    setIdentifierCache(without(m_identifierCache));
    setFkCache(without(m_fkCache));
}

QList<TableInfo> SchemaCache::allTables() const
{
    QList<TableInfo> tables;
    for (const SchemaInfo &schema : m_schemas)
        tables += schema.tables;
    return tables;
}

// On MySQL this is the selected database, possibly none. Elsewhere "public" wins if the tree has
// it, otherwise the first schema: "app" for a tree of "app" and "audit".
std::optional<QString> SchemaCache::defaultSchema() const
{
    if (m_session.config().kind == DatabaseKind::mysql)
        return m_selectedDatabase;
    if (holdsSchema(m_schemas, QStringLiteral("public")))
        return QStringLiteral("public");
    if (m_schemas.isEmpty())
        return std::nullopt;
    return m_schemas.first().name;
}

QList<SchemaInfo> SchemaCache::browsedSchemas() const
{
    if (m_session.config().kind != DatabaseKind::mysql)
        return m_schemas;
    QList<SchemaInfo> browsed;
    // With no database selected on MySQL the result is empty, even though the tree lists the
    // server's databases.
    if (m_selectedDatabase) {
        std::copy_if(m_schemas.cbegin(), m_schemas.cend(), std::back_inserter(browsed),
                     [&](const SchemaInfo &schema) { return schema.name == *m_selectedDatabase; });
    }
    return browsed;
}

QStringList SchemaCache::completionWords() const
{
    QSet<QString> words;
    for (const TableInfo &table : allTables()) {
        if (table.ref.schema)
            words.insert(*table.ref.schema);
    }
    // Only tables whose columns have been looked up contribute. The set merges names that recur,
    // such as an "id" in many tables.
    for (const QList<ColumnInfo> &columns : m_columnsCache) {
        for (const ColumnInfo &column : columns)
            words.insert(column.name);
    }
    QStringList sorted(words.cbegin(), words.cend());
    // QString's operator< compares UTF-16 code units: upper case sorts before lower case.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QHash<QString, QStringList> SchemaCache::tableColumns() const
{
    // Counted over the whole tree, not just the cached tables, so that a name is known to be
    // ambiguous before both tables have been read.
    QHash<QString, int> nameCounts;
    for (const TableInfo &table : allTables())
        ++nameCounts[table.ref.name];

    QHash<QString, QStringList> map;
    for (auto entry = m_columnsCache.cbegin(); entry != m_columnsCache.cend(); ++entry) {
        QStringList names;
        for (const ColumnInfo &column : entry.value())
            names.append(column.name);
        // With public.users and audit.users in the tree, "users" gets no entry and only the
        // qualified keys are added. A lone public.orders is found under both "orders" and
        // "public.orders".
        if (nameCounts.value(entry.key().name) < 2)
            map.insert(entry.key().name, names);
        map.insert(qualifiedTitle(entry.key()), names);
    }
    return map;
}

} // namespace marlox
