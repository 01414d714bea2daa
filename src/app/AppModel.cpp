/*
 * Holds the connection records, the settings and the state of the window's panes, and owns at most
 * one session per connection. The constructor reads the stored values and the setters here write
 * most changes straight back, then signal them. Sessions are created when first asked for and stay
 * in a map until their connection is deleted. Records are saved at once on the calling thread,
 * while secrets travel through coroutines to the keyring's queue. On quitting, everything is
 * written before the sessions are disconnected.
 */
#include "app/AppModel.h"

#include "concurrency/OnQueue.h"
#include "model/ConnectionString.h"
#include "model/UuidText.h"
#include "platform/Keychain.h"
#include "session/ConnectFailureText.h"
#include "session/Session.h"
#include "store/LocalStore.h"

#include <QCoreApplication>

namespace marlox {

namespace {

const QString kSettingsKey = QStringLiteral("settings");
const QString kSelectedConnectionKey = QStringLiteral("selectedConnection");
const QString kShowBottomKey = QStringLiteral("showBottom");
const QString kShowInspectorKey = QStringLiteral("showInspector");
const QString kShowRowNumbersKey = QStringLiteral("showRowNumbers");
const QString kTenRowDefaultKey = QStringLiteral("tenRowDefault");

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The keyring changes of one save, in order: each entry stores its secret, or removes the
// account's item when it has none.
struct SecretWrite {
    QString account;
    std::optional<QString> secret;
};

// A missing secret means "leave it as it is" and yields no entry, while an empty one means "remove
// it". With neither given the list is empty, and the caller need not touch the keyring.
QList<SecretWrite> secretWrites(const ConnectionConfig &config, const std::optional<QString> &dbPassword,
                                const std::optional<QString> &sshSecret)
{
    QList<SecretWrite> writes;
    if (dbPassword) {
        const QString account = keychainAccount(config.id, ConnectionSecret::dbPassword);
        writes.append({account, dbPassword->isEmpty() ? std::nullopt : dbPassword});
    }
    if (sshSecret) {
        const QString passwordAccount = keychainAccount(config.id, ConnectionSecret::sshPassword);
        const QString passphraseAccount = keychainAccount(config.id, ConnectionSecret::sshPassphrase);
        // Both SSH items are removed before one is stored, so a change from password to passphrase
        // leaves no old password behind. For password login with a new secret the order is: remove
        // password, remove passphrase, set password. The set must come last or it would be undone.
        writes.append({passwordAccount, std::nullopt});
        writes.append({passphraseAccount, std::nullopt});
        // Agent login has no secret to keep, so only the two removals remain.
        if (!sshSecret->isEmpty() && config.ssh && config.ssh->auth != SSHAuth::agent)
            writes.append({config.ssh->auth == SSHAuth::password ? passwordAccount : passphraseAccount, sshSecret});
    }
    return writes;
}

// Every write is tried, so that one refused secret does not leave the others stale; the
// first refusal is the answer.
std::optional<KeychainError> applySecretWrites(const QList<SecretWrite> &writes)
{
    std::optional<KeychainError> failure;
    for (const SecretWrite &write : writes) {
        if (!write.secret) {
            Keychain::remove(write.account);
            continue;
        }
        try {
            Keychain::set(*write.secret, write.account);
        } catch (const KeychainError &error) {
            if (!failure)
                failure = error;
        }
    }
    return failure;
}

} // namespace

AppModel::AppModel(LocalStore &store, QObject *parent)
    : SessionHost(parent),
      m_showConnections(true),
      m_showTables(true),
      m_showInspector(false),
      m_frontPane(SidePaneKind::inspector),
      m_tablesAside(false),
      m_inspectorAside(false),
      m_inspectorMode(InspectorMode::cell),
      m_showBottom(true),
      m_bottomMode(BottomMode::messages),
      m_showERDiagram(false),
      m_showTablePlusImport(false),
      m_showOpenConnection(false),
      m_saveQueryPrompt(false),
      m_savedQueriesVersion(0),
      m_store(store)
{
    m_configs = m_store.loadConnections();

    // Settings that are missing or cannot be read fall back to the defaults.
    if (const std::optional<QString> stored = m_store.setting(kSettingsKey))
        m_settings = AppSettings::fromJson(stored->toUtf8()).value_or(AppSettings());

    std::optional<QUuid> selected;
    if (const std::optional<QString> stored = m_store.setting(kSelectedConnectionKey))
        selected = uuidFromText(*stored);
    setSelectedConnectionID(selected); // writes back, so an unreadable stored text goes

    // The comparisons carry the defaults for a first start: with nothing stored, the bottom pane
    // and row numbers are on and the inspector is off.
    m_showBottom = m_store.setting(kShowBottomKey) != QStringLiteral("0");
    m_showInspector = m_store.setting(kShowInspectorKey) == QStringLiteral("1");
    setShowRowNumbers(m_store.setting(kShowRowNumbersKey) != QStringLiteral("0"));
    // Switching a pane on brings it to the front, and switching it off leaves the front pane as it
    // was.
    connect(this, &AppModel::showTablesChanged, this, [this] {
        if (m_showTables)
            setFrontPane(SidePaneKind::tables);
    });
    connect(this, &AppModel::showInspectorChanged, this, [this] {
        if (m_showInspector)
            setFrontPane(SidePaneKind::inspector);
    });

    // Page size 500 was once the default; it became 10, once for every user.
    if (!m_store.setting(kTenRowDefaultKey)) {
        if (m_settings.pageSize == 500) {
            // Changed in a copy, because setSettings compares with the current settings to decide
            // whether to signal.
            AppSettings settings = m_settings;
            settings.pageSize = 10;
            setSettings(settings);
        }
        persistSettings();
        // The mark is written last, so a run cut short before it does the step again. Once it is
        // there, a user who chooses 500 keeps it.
        m_store.setSetting(kTenRowDefaultKey, QStringLiteral("1"));
    }

    // Sessions are saved and closed on this signal, not in the destructor, which does no such work
    // of its own.
    if (QCoreApplication *application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, this, &AppModel::shutdown);
}

AppModel::~AppModel() = default;

// The pointer leads into the record list and does not outlive a change to it. Callers that go on
// to save must copy the record first. An unknown id gives null.
const ConnectionConfig *AppModel::config(const QUuid &connectionID) const
{
    for (const ConnectionConfig &config : m_configs) {
        if (config.id == connectionID)
            return &config;
    }
    return nullptr;
}

void AppModel::setConfigs(const QList<ConnectionConfig> &configs)
{
    if (m_configs == configs)
        return;
    m_configs = configs;
    Q_EMIT configsChanged();
}

// Returns the connection's session, creating it on the first request, or null when no record has
// this id.
Session *AppModel::session(const QUuid &connectionID)
{
    if (Session *existing = m_sessions.value(connectionID))
        return existing;
    const ConnectionConfig *record = config(connectionID);
    if (!record)
        return nullptr;
    auto *created = new Session(*record, m_store, this, this);
    // Entered before the signal, so that a handler asking for the same connection gets this
    // session and not a second one.
    m_sessions.insert(connectionID, created);
    Q_EMIT sessionsChanged();
    return created;
}

// The task starts running when called, so the store, the record list and any open session are up
// to date before the first wait, even if the caller drops the task. The arguments are taken by
// value because the coroutine can outlive the caller's own. The result is the first keyring
// refusal, or nothing.
QCoro::Task<std::optional<KeychainError>> AppModel::save(ConnectionConfig config,
                                                        std::optional<QString> dbPassword,
                                                        std::optional<QString> sshSecret)
{
    m_store.save(config);

    QList<ConnectionConfig> configs = m_configs;
    const auto existing =
        std::find_if(configs.begin(), configs.end(), [&](const ConnectionConfig &c) { return c.id == config.id; });
    // A known id is replaced in place and keeps its position, while a new one goes to the end.
    if (existing != configs.end())
        *existing = config;
    else
        configs.append(config);
    setConfigs(configs);

    if (Session *session = m_sessions.value(config.id)) {
        // Saving an unchanged record without new secrets must not disturb a connection attempt
        // that is under way.
        if (session->config() == config && !dbPassword && !sshSecret)
            co_return std::nullopt;
        session->setConfig(config);
        // An attempt made with the old details is given up: the session gets a new generation,
        // loses any host key question and returns to disconnected. A session in another state
        // keeps it and only receives the new record.
        if (session->state().is(SessionState::connecting) || session->state().is(SessionState::failed)) {
            session->setConnectionGeneration(QUuid::createUuid());
            session->setHostKeyPrompt(std::nullopt);
            session->setState(SessionState::makeDisconnected());
        }
    }

    const QList<SecretWrite> writes = secretWrites(config, dbPassword, sshSecret);
    if (writes.isEmpty())
        co_return std::nullopt;
    // The keyring answers over D-Bus and may wait for an unlock prompt: on its queue, in
    // order with every other keyring call. Nothing of this object is touched after the
    // wait, so it may be gone.
    auto body = [writes] { return applySecretWrites(writes); };
    auto writing = onQueue(Keychain::queue(), {}, {}, body);
    co_return co_await std::move(writing);
}

// Returns false, with nothing removed, only while the session is changing rows. Otherwise the
// session, the record, the stored data and the secrets go in that order.
bool AppModel::deleteConnection(const QUuid &connectionID)
{
    if (Session *session = m_sessions.value(connectionID)) {
        if (session->changingRows()) {
            session->disconnect(); // refuses, and tells the user why in the session's log
            return false;
        }
        session->disconnect();
        // Out of the map before the signal, so that handlers no longer find the session.
        m_sessions.remove(connectionID);
        // Not at once: the deletion may come from a handler of one of its own signals.
        session->deleteLater();
        Q_EMIT sessionsChanged();
    }

    QList<ConnectionConfig> configs = m_configs;
    configs.removeIf([&](const ConnectionConfig &config) { return config.id == connectionID; });
    setConfigs(configs);
    m_store.deleteConnection(connectionID);
    // The secrets are deleted later on the keyring's queue, so this returns without waiting for
    // it. The job holds only the id and does not need this object.
    Keychain::queue().submit([connectionID] { Keychain::deleteAll(connectionID); });
    if (m_selectedConnectionID == connectionID)
        setSelectedConnectionID(std::nullopt);
    return true;
}

// Copies the record under a new id, then its secrets. The result is a message for the user when a
// secret could not be read, and nothing on success or for an unknown id.
QCoro::Task<std::optional<QString>> AppModel::duplicate(QUuid connectionID)
{
    const ConnectionConfig *source = config(connectionID);
    if (!source)
        co_return std::nullopt;
    // Copied before saving, since save replaces the record list that the source pointer leads
    // into.
    ConnectionConfig copy = *source;
    copy.id = QUuid::createUuid();
    copy.name = source->displayName() + QStringLiteral(" copy");

    // No secrets are passed here, so this stores the record alone and leaves the keyring to the
    // step below.
    auto savingRecord = save(copy, std::nullopt, std::nullopt);
    co_await std::move(savingRecord);
    // The secrets go from record to record on the keyring queue, ahead of any connect of
    // the copy, which reads them there too.
    auto copySecrets = [source = connectionID, copy]() -> std::optional<QString> {
        // A secret that cannot be read is not copied; the copy starts without it.
        const KeychainRead dbPassword = Keychain::read(keychainAccount(source, ConnectionSecret::dbPassword));
        KeychainRead sshSecret = Keychain::read(keychainAccount(source, ConnectionSecret::sshPassword));
        // The passphrase is tried only when the password is absent, not when reading it failed.
        // Otherwise the second read would overwrite the failure that has to be reported.
        if (!sshSecret.secret && !sshSecret.failure)
            sshSecret = Keychain::read(keychainAccount(source, ConnectionSecret::sshPassphrase));
        // A secret that was not found yields no write. The SSH secret is filed under the item that
        // fits the copy's login method, whichever item it was read from.
        applySecretWrites(secretWrites(copy, dbPassword.secret, sshSecret.secret));
        return dbPassword.failure ? dbPassword.failure : sshSecret.failure;
    };
    auto copying = onQueue(Keychain::queue(), {}, {}, copySecrets);
    const std::optional<QString> failure = co_await std::move(copying);
    if (!failure)
        co_return std::nullopt;
    co_return keyringUnreadableText(*failure) + QStringLiteral(", so \u201c") + copy.displayName()
        + QStringLiteral("\u201d has no saved passwords. Enter them with Edit Connection\u2026");
}

// Nothing is returned both when no password is saved and when the keyring could not be read, so a
// caller cannot tell the two apart.
QCoro::Task<std::optional<QString>> AppModel::savedPassword(QUuid connectionID) const
{
    auto reading = [connectionID] {
        return Keychain::read(keychainAccount(connectionID, ConnectionSecret::dbPassword)).secret;
    };
    co_return co_await onQueue(Keychain::queue(), {}, {}, reading);
}

// Goes through save like any other edit, so an open session receives the changed record too. With
// no secrets passed, the keyring is left alone.
void AppModel::toggleFavorite(const QUuid &connectionID)
{
    const ConnectionConfig *source = config(connectionID);
    if (!source)
        return;
    ConnectionConfig changed = *source;
    changed.favorite = !changed.favorite;
    save(changed, std::nullopt, std::nullopt);
}

// Text that cannot be parsed returns false and leaves the drafts and the edited record untouched.
bool AppModel::newConnection(const QString &text)
{
    const std::optional<ParsedConnection> parsed = ConnectionString::parse(text);
    if (!parsed)
        return false;
    // The editor takes these when it opens, so they must be there first.
    setDraftPassword(parsed->password);
    setDraftUnreadPort(parsed->unreadPort);
    setEditingConfig(parsed->config);
    return true;
}

void AppModel::persistSettings()
{
    m_store.setSetting(kSettingsKey, QString::fromUtf8(m_settings.toJson()));
}

void AppModel::setFlagSetting(const QString &key, bool on)
{
    m_store.setSetting(key, flagText(on));
}

// Row numbers are not written here because their setter stores them on every call.
void AppModel::persistAll()
{
    for (Session *session : std::as_const(m_sessions))
        session->persistWorkspace();
    persistSettings();
    setFlagSetting(kShowBottomKey, m_showBottom);
    setFlagSetting(kShowInspectorKey, m_showInspector);
}

// Workspaces are written while the sessions are still as the user left them, and only then are
// they disconnected.
void AppModel::shutdown()
{
    m_diagnostics.stop();
    persistAll();
    for (Session *session : std::as_const(m_sessions))
        session->disconnect();
}

// Gives the reason a restart must wait, or nothing. Each check covers all sessions before the next
// begins, so a running operation in one connection is reported ahead of an open transaction in
// another, whatever their order.
std::optional<QString> AppModel::restartBlocker() const
{
    const QList<Session *> all = sessions();
    if (std::any_of(all.cbegin(), all.cend(),
                    [](const Session *s) { return s->changingRows() || !s->running().isEmpty() || s->bulkWriter(); }))
        return QStringLiteral("Wait for running database operations to finish, then try again.");
    if (std::any_of(all.cbegin(), all.cend(), [](const Session *s) { return s->inTransaction(); }))
        return QStringLiteral("Commit or roll back open transactions, then try again.");
    if (std::any_of(all.cbegin(), all.cend(), [](const Session *s) { return s->hasPendingTabEdits(); }))
        return QStringLiteral("Apply or discard pending row edits in your open connections, then try again.");
    return std::nullopt;
}

// ---- observable properties

void AppModel::setSelectedConnectionID(const std::optional<QUuid> &id)
{
    const bool changed = m_selectedConnectionID != id;
    m_selectedConnectionID = id;
    m_store.setSetting(kSelectedConnectionKey, id ? std::optional(uuidText(*id)) : std::nullopt);
    if (changed)
        Q_EMIT selectedConnectionIDChanged();
}

// A pane can be switched on and yet be set aside, and then it does not count as visible.
bool AppModel::sidePaneVisible(SidePaneKind pane) const
{
    return pane == SidePaneKind::tables ? m_showTables && !m_tablesAside : m_showInspector && !m_inspectorAside;
}

void AppModel::showSidePane(SidePaneKind pane)
{
    if (pane == SidePaneKind::tables)
        setShowTables(true);
    else
        setShowInspector(true);
    // Called here as well as on the change signals, so that a pane that was already switched on
    // still comes to the front.
    setFrontPane(pane);
}

// Judged by what is visible, not by the flag: a pane that is on but set aside is shown again, not
// switched off.
void AppModel::toggleSidePane(SidePaneKind pane)
{
    if (!sidePaneVisible(pane))
        showSidePane(pane);
    else if (pane == SidePaneKind::tables)
        setShowTables(false);
    else
        setShowInspector(false);
}

void AppModel::setShowRowNumbers(bool show)
{
    const bool changed = m_showRowNumbers != show;
    m_showRowNumbers = show;
    setFlagSetting(kShowRowNumbersKey, show);
    if (changed)
        Q_EMIT showRowNumbersChanged();
}

void AppModel::setSettings(const AppSettings &settings)
{
    // Compared before the assignment, which would otherwise hide the difference. The settings are
    // stored before the signal goes out.
    const bool changed = m_settings != settings;
    m_settings = settings;
    persistSettings();
    if (changed)
        Q_EMIT settingsChanged();
}

// Kept in memory only. Setting the same version again signals nothing.
void AppModel::setHistoryVersion(qint64 version)
{
    if (m_historyVersion == version)
        return;
    m_historyVersion = version;
    Q_EMIT historyVersionChanged();
}

} // namespace marlox
