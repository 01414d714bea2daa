#include "session/Session.h"

#include "model/UuidText.h"
#include "session/ObservableField.h"
#include "store/LocalStore.h"

namespace marlox {

Session::Session(ConnectionConfig config, LocalStore &store, SessionHost *app, QObject *parent)
    : QObject(parent),
      m_id(config.id),
      m_config(std::move(config)),
      m_app(app),
      m_store(store),
      m_opener(&Session::open),
      m_autoConnectAttempt(QUuid::createUuid()),
      m_schemaRequest(QUuid::createUuid()),
      m_connectionGeneration(QUuid::createUuid())
{
    restoreWorkspace();
}

// Releasing a session closes nothing: its owner disconnects it first.
Session::~Session() = default;

void Session::setConfig(const ConnectionConfig &config)
{
    if (assignIfChanged(m_config, config))
        Q_EMIT configChanged();
}

void Session::setState(const SessionState &state)
{
    if (assignIfChanged(m_state, state))
        Q_EMIT stateChanged();
}

void Session::setConnectionGeneration(const QUuid &generation)
{
    if (assignIfChanged(m_connectionGeneration, generation))
        Q_EMIT connectionGenerationChanged();
}

void Session::setHostKeyPrompt(const std::optional<HostKeyPrompt> &prompt)
{
    if (assignIfChanged(m_hostKeyPrompt, prompt))
        Q_EMIT hostKeyPromptChanged();
}

void Session::setConnection(std::shared_ptr<DatabaseConnection> connection)
{
    // A new connection always notifies, even when it replaces nothing with nothing.
    m_connection = std::move(connection);
    Q_EMIT connectionChanged();
}

void Session::setAutoConnectCountdown(std::optional<int> seconds)
{
    if (assignIfChanged(m_autoConnectCountdown, seconds))
        Q_EMIT autoConnectCountdownChanged();
}

void Session::setSchemas(const QList<SchemaInfo> &schemas)
{
    if (assignIfChanged(m_schemas, schemas))
        Q_EMIT schemasChanged();
}

void Session::setSelectedDatabase(const std::optional<QString> &name)
{
    if (assignIfChanged(m_selectedDatabase, name))
        Q_EMIT selectedDatabaseChanged();
}

void Session::setShowDatabasePicker(bool show)
{
    if (assignIfChanged(m_showDatabasePicker, show))
        Q_EMIT showDatabasePickerChanged();
}

void Session::setSwitchingDatabase(bool switching)
{
    if (assignIfChanged(m_switchingDatabase, switching))
        Q_EMIT switchingDatabaseChanged();
}

void Session::setObjects(const QList<DBObject> &objects)
{
    if (assignIfChanged(m_objects, objects))
        Q_EMIT objectsChanged();
}

void Session::setTableSizes(const TableSizes &sizes)
{
    if (assignIfChanged(m_tableSizes, sizes))
        Q_EMIT tableSizesChanged();
}

void Session::setSchemaLoading(bool loading)
{
    if (assignIfChanged(m_schemaLoading, loading))
        Q_EMIT schemaLoadingChanged();
}

void Session::setColumnsCache(const QHash<TableRef, QList<ColumnInfo>> &cache)
{
    if (assignIfChanged(m_columnsCache, cache))
        Q_EMIT columnsCacheChanged();
}

void Session::setIdentifierCache(const QHash<TableRef, RowIdentifier> &cache)
{
    if (assignIfChanged(m_identifierCache, cache))
        Q_EMIT identifierCacheChanged();
}

void Session::setFkCache(const QHash<TableRef, QList<ForeignKeyInfo>> &cache)
{
    if (assignIfChanged(m_fkCache, cache))
        Q_EMIT fkCacheChanged();
}

void Session::setRunning(const QList<RunningStatement> &running)
{
    if (assignIfChanged(m_running, running))
        Q_EMIT runningChanged();
}

void Session::setAutoCommit(bool on)
{
    if (assignIfChanged(m_autoCommit, on))
        Q_EMIT autoCommitChanged();
}

void Session::setInTransaction(bool open)
{
    if (assignIfChanged(m_inTransaction, open))
        Q_EMIT inTransactionChanged();
}

void Session::setChangingRows(bool changing)
{
    if (assignIfChanged(m_changingRows, changing))
        Q_EMIT changingRowsChanged();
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
    if (m_messages.size() > kMaxMessages)
        m_messages.remove(0, m_messages.size() - kMaxMessages);
    Q_EMIT messagesChanged();
}

void Session::clearTableCaches()
{
    setColumnsCache({});
    setIdentifierCache({});
    setFkCache({});
}

SQLText::Flavour Session::flavour() const
{
    return m_config.kind == DatabaseKind::mysql ? SQLText::Flavour::mySQL : SQLText::Flavour::standard;
}

QString Session::databaseSettingKey() const
{
    return QStringLiteral("database.") + uuidText(m_id);
}

} // namespace marlox
