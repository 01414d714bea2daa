/*
 * Represents one database connection to the rest of the program and hands most of the work to
 * three helpers: the schema cache, the tab list and the row change journal. Calls go down to the
 * helpers, and their change signals come back through connections made in the constructor, so
 * views need to know only the session. What is handled directly here is replacing the connection,
 * the message log, the assistant's storage object and the choice of SQL dialect.
 */
#include "session/Session.h"

#include "session/StallWatch.h"

#include "model/UuidText.h"
#include "store/LocalStore.h"

namespace marlox {

// m_id is read from m_config because the parameter has already been moved from. This relies on
// m_config being declared before m_id, since members are initialized in declaration order. The
// helpers receive a reference to a session still under construction.
Session::Session(ConnectionConfig config, LocalStore &store, SessionHost *app, QObject *parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_connectionGeneration(QUuid::createUuid()),
      m_switchingDatabase(false),
      m_autoCommit(true),
      m_inTransaction(false),
      m_changingRows(false),
      m_id(m_config.id),
      m_rowChanges(new RowChangeJournal(*this)),
      m_schemaCache(new SchemaCache(*this)),
      m_tabList(new TabList(*this)),
      m_app(app),
      m_store(store),
      m_opener([](ConnectionConfig config, std::optional<QString> dbPassword, std::optional<QString> sshSecret) {
          return Session::open(std::move(config), std::move(dbPassword), std::move(sshSecret));
      }),
      m_autoConnectAttempt(QUuid::createUuid())
{
    QObject::connect(m_rowChanges, &RowChangeJournal::entriesChanged, this, &Session::rowUndoHistoryChanged);
    // Generic over both signals, as each pair has its own pointer types. A new observable field in
    // the cache needs a line below to reach the session's listeners.
    const auto forward = [this](auto cacheSignal, auto sessionSignal) {
        QObject::connect(m_schemaCache, cacheSignal, this, sessionSignal);
    };
    forward(&SchemaCache::schemasChanged, &Session::schemasChanged);
    forward(&SchemaCache::selectedDatabaseChanged, &Session::selectedDatabaseChanged);
    forward(&SchemaCache::showDatabasePickerChanged, &Session::showDatabasePickerChanged);
    forward(&SchemaCache::objectsChanged, &Session::objectsChanged);
    forward(&SchemaCache::tableSizesChanged, &Session::tableSizesChanged);
    forward(&SchemaCache::schemaLoadingChanged, &Session::schemaLoadingChanged);
    forward(&SchemaCache::columnsCacheChanged, &Session::columnsCacheChanged);
    forward(&SchemaCache::identifierCacheChanged, &Session::identifierCacheChanged);
    forward(&SchemaCache::fkCacheChanged, &Session::fkCacheChanged);
    m_stallWatch = new StallWatch([this](const QString &reason) { failStalled(reason); }, this);
    QObject::connect(m_tabList, &TabList::tabsChanged, this, &Session::tabsChanged);
    QObject::connect(m_tabList, &TabList::selectedTabIDChanged, this, &Session::selectedTabIDChanged);
    // Comes last, once the helpers exist and their signals are connected, so that changes made by
    // restoring tabs are passed on as well.
    m_tabList->restore();
}

// Releasing a session closes nothing: its owner disconnects it first.
Session::~Session() = default;

// The old connection is only released, not closed. Work still waiting on it holds its own
// reference and notices the change by comparing that with the current pointer.
void Session::setConnection(std::shared_ptr<DatabaseConnection> connection)
{
    // A new connection always notifies, even when it replaces nothing with nothing.
    m_connection = std::move(connection);
    // Before the signal, so that listeners never run with the watch still in the state of the
    // previous connection.
    m_stallWatch->reset();
    Q_EMIT connectionChanged();
}

// Takes ownership of the object and deletes the one it replaces; passing null just deletes the
// current one.
void Session::setAssistantStorage(QObject *object)
{
    // Without this check, setting the same object again would delete it and then store the
    // dangling pointer.
    if (m_assistantStorage == object)
        return;
    delete m_assistantStorage.data();
    m_assistantStorage = object;
    if (object)
        object->setParent(this);
}

void Session::clearMessages()
{
    if (m_messages.isEmpty())
        return;
    m_messages.clear();
    Q_EMIT messagesChanged();
}

void Session::log(const QString &text, bool isError)
{
    m_messages.append(SessionMessage{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), text, isError});
    // Drops the oldest entries. With the log full, one more message pushes out exactly the first,
    // and listeners get a single signal for both changes.
    if (m_messages.size() > kMaxMessages)
        m_messages.remove(0, m_messages.size() - kMaxMessages);
    Q_EMIT messagesChanged();
}

// Like the other forwarding methods, this is not a coroutine itself: it returns the helper's task,
// and the caller awaits that directly.
QCoro::Task<void> Session::refreshSchema()
{
    return m_schemaCache->refresh();
}

// The arguments are taken by value and moved on, so the helper's coroutine owns them and the
// caller's originals need not outlive the wait.
QCoro::Task<QList<ColumnInfo>> Session::columns(TableRef table, CancelToken cancel)
{
    return m_schemaCache->columns(std::move(table), std::move(cancel));
}

QCoro::Task<QList<ForeignKeyInfo>> Session::foreignKeys(TableRef table, CancelToken cancel)
{
    return m_schemaCache->foreignKeys(std::move(table), std::move(cancel));
}

QCoro::Task<RowIdentifier> Session::rowIdentifier(TableRef table, CancelToken cancel)
{
    return m_schemaCache->rowIdentifier(std::move(table), std::move(cancel));
}

QCoro::Task<std::optional<QString>> Session::nonTransactionalEngine(TableRef table, CancelToken cancel)
{
    return m_schemaCache->nonTransactionalEngine(std::move(table), std::move(cancel));
}

QCoro::Task<QHash<QString, StoredType>> Session::storedTypes(TableRef table, QList<ColumnInfo> columns,
                                                            CancelToken cancel)
{
    return m_schemaCache->storedTypes(std::move(table), std::move(columns), std::move(cancel));
}

void Session::forgetTable(const TableRef &table)
{
    m_schemaCache->forgetTable(table);
}

QList<TableInfo> Session::allTables() const
{
    return m_schemaCache->allTables();
}

std::optional<QString> Session::defaultSchema() const
{
    return m_schemaCache->defaultSchema();
}

QList<SchemaInfo> Session::browsedSchemas() const
{
    return m_schemaCache->browsedSchemas();
}

QStringList Session::completionWords() const
{
    return m_schemaCache->completionWords();
}

QHash<QString, QStringList> Session::tableColumns() const
{
    return m_schemaCache->tableColumns();
}

// The list holds the selection; the session's own signal follows from the connection made in the
// constructor.
void Session::setSelectedTabID(const std::optional<QUuid> &id)
{
    m_tabList->setSelectedTabID(id);
}

TabModel *Session::activeTab() const
{
    return m_tabList->activeTab();
}

TabModel *Session::tab(const QUuid &id) const
{
    return m_tabList->tab(id);
}

TabModel *Session::newQueryTab(std::optional<QString> sql, std::optional<QString> title)
{
    return m_tabList->newQueryTab(std::move(sql), std::move(title));
}

TabModel *Session::openPad()
{
    return m_tabList->openPad();
}

TabModel *Session::openTable(TableRef table, std::optional<Filter> filter, bool forceNew)
{
    return m_tabList->openTable(std::move(table), std::move(filter), forceNew);
}

void Session::close(QUuid tab, bool force)
{
    m_tabList->close(tab, force);
}

void Session::closeOtherTabs(QUuid except)
{
    m_tabList->closeOtherTabs(except);
}

void Session::togglePin(QUuid tab)
{
    m_tabList->togglePin(tab);
}

void Session::persistWorkspace()
{
    m_tabList->persist();
}

void Session::schedulePersist()
{
    m_tabList->schedulePersist();
}

QCoro::Task<void> Session::refreshTablePages()
{
    return m_tabList->refreshTablePages();
}

bool Session::hasPendingTabEdits() const
{
    return m_tabList->hasPendingEdits();
}

QCoro::Task<std::optional<DatabaseError>> Session::applyReversibleRows(TabModel *tab)
{
    return m_rowChanges->apply(tab);
}

bool Session::canUndoRows() const
{
    return m_rowChanges->canUndo();
}

QCoro::Task<std::optional<DatabaseError>> Session::undoLastRowChange()
{
    return m_rowChanges->undoLast();
}

SQLDialect Session::dialect() const
{
    // An open connection knows its server's literal rules (MySQL's SQL mode).
    return m_connection ? m_connection->dialect() : SQLDialect::forKind(m_config.kind);
}

// Goes through dialect(), so it too follows the open connection when there is one and the
// configured kind otherwise.
SQLText::Flavour Session::flavour() const
{
    return dialect().textFlavour();
}

// Built from the connection's id rather than its name, so the remembered database survives a
// renaming. SchemaCache::chooseDatabase() reads the setting under this key.
QString Session::databaseSettingKey() const
{
    return QStringLiteral("database.") + uuidText(m_id);
}

} // namespace marlox
