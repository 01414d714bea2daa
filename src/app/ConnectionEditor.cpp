/*
 * Holds the form for one connection: the record, the SSH settings, the two secrets and the state
 * of a connection test. Changes to the record or the secrets pass through editForm, which compares
 * what would be saved before and after and drops a test whose input has changed. Stored secrets
 * arrive later from the keyring, and separate "read" and "changed" flags decide whether saving
 * sends them back. Tests run as detached coroutines tagged with a request id, so a late answer
 * cannot overwrite a newer state. Saving hands a snapshot to AppModel and copes with the editor
 * closing before the answer comes.
 */
#include "app/ConnectionEditor.h"

#include "app/AppModel.h"
#include "app/ConnectionNavigation.h"
#include "concurrency/CancelToken.h"
#include "concurrency/OnQueue.h"
#include "model/ConnectionString.h"
#include "model/SecretRedaction.h"
#include "platform/Keychain.h"
#include "session/ConnectFailureText.h"
#include "session/Session.h"

#include <QFileInfo>
#include <QPointer>

namespace marlox {

namespace {

const QString kSRVKey = QStringLiteral("srv");
const QString kAuthSourceKey = QStringLiteral("authSource");
const QString kNoFingerprint = QStringLiteral("(could not fetch fingerprint)");

// The starting point when Supabase is switched on, and when a Supabase field is edited on a record
// that has no such settings yet.
SupabaseConfig defaultSupabase()
{
    return SupabaseConfig{QString(), QString(), SupabaseMode::session, QString()};
}

// Lets a test receive a blank SSH secret as absent instead of as an empty string.
std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// The later initialisers read m_config, so it must stay declared before them. m_isNew looks at the
// contents (name, database and file path all blank), m_stored at whether the id is in the saved
// list. They can differ: a prefilled record that was never saved is neither new nor stored.
ConnectionEditor::ConnectionEditor(AppModel &app, ConnectionConfig original, QObject *parent)
    : QObject(parent),
      m_app(app),
      m_config(std::move(original)),
      m_useSSH(m_config.ssh.has_value()),
      m_ssh(m_config.ssh.value_or(defaultSSH())),
      m_isNew(m_config.name.isEmpty() && m_config.database.isEmpty() && m_config.filePath.isEmpty()),
      m_stored(std::any_of(app.configs().cbegin(), app.configs().cend(),
                           [this](const ConnectionConfig &saved) { return saved.id == m_config.id; }))
{
    loadSecrets();
}

// Coroutines still waiting on the keyring or the network outlive the editor; they hold a QPointer
// and find it null after this.
ConnectionEditor::~ConnectionEditor()
{
    m_testCancel.cancel();
    wipe(m_dbPassword);
    wipe(m_sshSecret);
}

// Goes by the record's own SSH settings, which decide which keyring item holds the secret. Where
// there is no item to wait for, the SSH secret counts as read at once.
void ConnectionEditor::loadSecrets()
{
    readSecret(ConnectionSecret::dbPassword);
    if (m_config.ssh && m_config.ssh->auth == SSHAuth::password)
        readSecret(ConnectionSecret::sshPassword);
    else if (m_config.ssh && m_config.ssh->auth == SSHAuth::keyFile)
        readSecret(ConnectionSecret::sshPassphrase);
    else
        m_sshSecretRead = true; // the agent keeps its own secrets
}

void ConnectionEditor::readSecret(ConnectionSecret secret)
{
    // The lambda captures nothing and takes its values as parameters: parameters are copied into
    // the coroutine frame, while captures would die with the temporary lambda at the first
    // suspension. The task is not awaited, so the constructor returns before the answer is there.
    [](QPointer<ConnectionEditor> self, QString account, ConnectionSecret secret) -> QCoro::Task<void> {
        // The keyring answers over D-Bus and may wait for an unlock prompt.
        auto reading = onQueue(Keychain::queue(), {}, {}, [account] { return Keychain::read(account); });
        KeychainRead read = co_await std::move(reading);
        if (self)
            self->takeStoredSecret(secret, read);
        // Wiped even when the editor closed during the wait and nobody took the secret.
        if (read.secret)
            wipe(*read.secret);
    }(this, keychainAccount(m_config.id, secret), secret);
}

void ConnectionEditor::takeStoredSecret(ConnectionSecret secret, const KeychainRead &read)
{
    // A read that failed says nothing about what is stored: the secret stays unread, so
    // saving leaves its item alone unless the user changes the field.
    if (read.failure) {
        // The database and the SSH read can both fail; the first reason is kept and announced
        // once.
        if (!m_keyringFailure) {
            m_keyringFailure = read.failure;
            Q_EMIT formChanged();
        }
        return;
    }
    const std::optional<QString> &stored = read.secret;
    // An answer of "nothing stored" also counts as read, which is why the flag is set before
    // looking at the value.
    const bool database = secret == ConnectionSecret::dbPassword;
    (database ? m_dbPasswordRead : m_sshSecretRead) = true;
    // Whatever the user typed, pasted or changed meanwhile is newer than the keyring.
    if (!stored || (database ? m_dbPasswordChanged : m_sshSecretChanged))
        return;
    // Filling in the stored secret does not set its "changed" flag, so saving a stored record
    // leaves the keyring item alone. It goes through editForm because a test started with the
    // field still blank no longer fits the form.
    editForm([&] { (database ? m_dbPassword : m_sshSecret) = *stored; });
}

// The record as it is tested and saved. SSH comes from m_useSSH and m_ssh, not from m_config.ssh,
// so switching SSH off or choosing SQLite hides the settings without losing them. A name of only
// spaces and tabs becomes empty; other names keep their outer spaces.
ConnectionConfig ConnectionEditor::effectiveConfig() const
{
    ConnectionConfig config = m_config;
    config.ssh = (config.kind != DatabaseKind::sqlite && m_useSSH) ? std::optional<SSHConfig>(m_ssh) : std::nullopt;
    if (!config.name.isEmpty()
        && std::all_of(config.name.begin(), config.name.end(), [](QChar c) { return c == u' ' || c == u'\t'; }))
        config.name.clear();
    return config;
}

// Announces every edit, but drops the test only when the effective record or a secret differs.
// Changing the SSH host while SSH is off, for example, leaves the effective record equal and the
// test result standing.
template <typename Edit>
void ConnectionEditor::editForm(Edit edit)
{
    const ConnectionConfig before = effectiveConfig();
    const QString password = m_dbPassword;
    const QString secret = m_sshSecret;
    edit();
    Q_EMIT formChanged();
    if (effectiveConfig() != before || m_dbPassword != password || m_sshSecret != secret)
        invalidateTest();
}

void ConnectionEditor::setConfig(const ConnectionConfig &config)
{
    if (config == m_config)
        return;
    editForm([&] { m_config = config; });
}

// From PostgreSQL on 5432 to MySQL the port becomes 3306; a port of 5433 stays, and the edit ends
// there with the host untouched. SQLite sets port 0 and clears the host, so leaving it again
// brings the new engine's default port and localhost.
void ConnectionEditor::chooseKind(DatabaseKind kind)
{
    if (kind == m_config.kind)
        return;
    editForm([&] {
        const DatabaseKind previous = m_config.kind;
        m_config.kind = kind;
        if (kind == DatabaseKind::sqlite) {
            m_config.host.clear();
            m_config.port = 0;
            return;
        }
        // A port the user chose is kept; only the previous engine's default follows.
        if (m_config.port != 0 && m_config.port != defaultPort(previous))
            return;
        m_config.port = defaultPort(kind);
        if (m_config.host.isEmpty())
            m_config.host = QStringLiteral("localhost");
    });
}

// The record and its Supabase settings change within one edit, so listeners never see one without
// the other.
void ConnectionEditor::setSupabase(const SupabaseConfig &settings)
{
    editForm([&] {
        settings.apply(m_config);
        m_config.supabase = settings;
    });
}

void ConnectionEditor::setSupabaseEnabled(bool on)
{
    if (on == m_config.supabase.has_value())
        return;
    // Only the settings are dropped; what they wrote into the record stays.
    if (!on) {
        editForm([&] { m_config.supabase.reset(); });
        return;
    }
    editForm([&] {
        const SupabaseConfig settings = defaultSupabase();
        settings.apply(m_config);
        m_config.supabase = settings;
        if (m_config.name.isEmpty())
            m_config.name = QStringLiteral("Supabase");
    });
}

// Works on a copy and writes it back whole. With no settings present it starts from the defaults,
// so changing a single field also switches Supabase on.
void ConnectionEditor::updateSupabase(const std::function<void(SupabaseConfig &)> &change)
{
    SupabaseConfig settings = m_config.supabase.value_or(defaultSupabase());
    change(settings);
    setSupabase(settings);
}

void ConnectionEditor::setSupabaseProjectRef(const QString &projectRef)
{
    updateSupabase([&](SupabaseConfig &settings) { settings.projectRef = projectRef; });
}

void ConnectionEditor::setSupabaseRegion(const QString &region)
{
    updateSupabase([&](SupabaseConfig &settings) {
        settings.region = region;
        // A pooler host that came from a pasted string belongs to the old region.
        settings.poolerHost.clear();
    });
}

void ConnectionEditor::setSupabaseMode(SupabaseMode mode)
{
    updateSupabase([&](SupabaseConfig &settings) { settings.mode = mode; });
}

// Only the exact text "true" counts as on; a missing key or another value is off.
bool ConnectionEditor::mongoSRV() const
{
    return m_config.extra.value(kSRVKey) == QStringLiteral("true");
}

void ConnectionEditor::setMongoSRV(bool on)
{
    if (on == mongoSRV())
        return;
    // Off removes the key instead of storing "false", so a record switched on and off again equals
    // the one before.
    editForm([&] {
        if (on)
            m_config.extra.insert(kSRVKey, QStringLiteral("true"));
        else
            m_config.extra.remove(kSRVKey);
    });
}

QString ConnectionEditor::mongoAuthSource() const
{
    return m_config.extra.value(kAuthSourceKey);
}

void ConnectionEditor::setMongoAuthSource(const QString &authSource)
{
    editForm([&] {
        if (authSource.isEmpty())
            m_config.extra.remove(kAuthSourceKey);
        else
            m_config.extra.insert(kAuthSourceKey, authSource);
    });
}

bool ConnectionEditor::mongoTLS() const
{
    return m_config.sslMode == SSLMode::require || m_config.sslMode == SSLMode::verifyFull;
}

void ConnectionEditor::setMongoTLS(bool on)
{
    // verifyFull already counts as on, so switching TLS on again returns here and does not lower
    // it to require.
    if (on == mongoTLS())
        return;
    editForm([&] { m_config.sslMode = on ? SSLMode::require : SSLMode::prefer; });
}

// An empty name is taken from the file without its last suffix: "shop.v2.sqlite" gives "shop.v2".
void ConnectionEditor::chooseFile(const QString &path)
{
    editForm([&] {
        m_config.filePath = path;
        if (m_config.name.isEmpty())
            m_config.name = QFileInfo(path).completeBaseName();
    });
}

void ConnectionEditor::setDbPassword(const QString &password)
{
    // Setting the text already shown must not mark it as changed, or saving would write an
    // untouched password to the keyring.
    if (password == m_dbPassword)
        return;
    editForm([&] {
        m_dbPassword = password;
        m_dbPasswordChanged = true;
    });
}

void ConnectionEditor::setSSHSecret(const QString &secret)
{
    if (secret == m_sshSecret)
        return;
    editForm([&] {
        m_sshSecret = secret;
        m_sshSecretChanged = true;
    });
}

void ConnectionEditor::setUseSSH(bool on)
{
    if (on == m_useSSH)
        return;
    editForm([&] { m_useSSH = on; });
}

// The authentication method is left out on purpose: it changes through setSSHAuth, chooseKey and
// removeKey, which also clear the secret that belonged to the old method.
void ConnectionEditor::setSSH(const SSHConfig &ssh)
{
    if (ssh == m_ssh)
        return;
    editForm([&] {
        m_ssh.host = ssh.host;
        m_ssh.port = ssh.port;
        m_ssh.user = ssh.user;
        m_ssh.keyPath = ssh.keyPath;
    });
}

void ConnectionEditor::setSSHAuth(SSHAuth auth)
{
    if (auth == m_ssh.auth)
        return;
    // A password is no passphrase for a key, so the secret goes with the method. Marking it
    // changed keeps a late keyring answer from filling the field, and makes saving send an empty
    // secret, which removes the stored item.
    editForm([&] {
        m_ssh.auth = auth;
        wipe(m_sshSecret);
        m_sshSecretChanged = true;
    });
    // With SSH off and no secret entered, editForm sees no difference, so the shown result is
    // reset here.
    setTest(ConnectionTestState::idle());
}

// Has no early return: choosing the same file again still clears the passphrase, as the key in it
// may be another one.
void ConnectionEditor::chooseKey(const QString &path)
{
    editForm([&] {
        m_ssh.keyPath = path;
        m_ssh.auth = SSHAuth::keyFile;
        wipe(m_sshSecret);
        m_sshSecretChanged = true;
    });
    setTest(ConnectionTestState::idle());
}

void ConnectionEditor::removeKey()
{
    editForm([&] {
        m_ssh.keyPath.clear();
        m_ssh.auth = SSHAuth::agent;
        wipe(m_sshSecret);
        m_sshSecretChanged = true;
    });
    setTest(ConnectionTestState::idle());
}

// The pasted text is not part of the record, so it bypasses editForm and leaves a test alone.
void ConnectionEditor::setPasted(const QString &text)
{
    if (text == m_pasted)
        return;
    m_pasted = text;
    Q_EMIT formChanged();
}

void ConnectionEditor::fillFromPasted()
{
    const std::optional<ParsedConnection> parsed = ConnectionString::parse(m_pasted);
    if (!parsed) {
        setTest(ConnectionTestState::failed(QStringLiteral("That doesn't look like a connection string.")));
        return;
    }
    // The parsed record replaces the form whole, its port included: the engine-change
    // rule is the Type picker's, and would turn an explicit 5432 in a MySQL string into
    // 3306 when the form was PostgreSQL before.
    editForm([&] {
        // The name is carried across the replacement, so filling from a string does not rename the
        // connection.
        const QString name = m_config.name;
        m_config = parsed->config;
        m_config.name = name;
        // The password is read once: the box then shows the string with a mask in its
        // place, and filling again from that masked text keeps the password read.
        if (parsed->password && m_pasted != m_maskedPaste) {
            m_dbPassword = *parsed->password;
            m_dbPasswordChanged = true;
            m_maskedPaste = ConnectionString::withPasswordMasked(m_pasted);
            m_pasted = m_maskedPaste;
        }
        m_useSSH = false;
    });
    // Must follow editForm, whose reset to idle would wipe out the message about the port.
    tellUnreadPort(parsed->unreadPort);
}

void ConnectionEditor::tellUnreadPort(const std::optional<QString> &port)
{
    // Failed, not idle: the default port the form shows must not pass for the string's.
    if (port)
        setTest(ConnectionTestState::failed(
            QStringLiteral("The port \"%1\" was not understood: check Host and Port.").arg(*port)));
    else
        setTest(ConnectionTestState::idle());
}

void ConnectionEditor::takeDraft()
{
    const std::optional<QString> password = m_app.draftPassword();
    const std::optional<QString> unreadPort = m_app.draftUnreadPort();
    // Cleared before use, so the draft is taken only once.
    m_app.setDraftPassword(std::nullopt);
    m_app.setDraftUnreadPort(std::nullopt);
    if (password) {
        editForm([&] {
            m_dbPassword = *password;
            m_dbPasswordChanged = true;
        });
    }
    // Comes after the password edit, which would otherwise reset this message to idle.
    if (unreadPort)
        tellUnreadPort(unreadPort);
}

// ---- tests

void ConnectionEditor::setTest(ConnectionTestState test)
{
    if (test == m_test)
        return;
    m_test = std::move(test);
    // A scanned key is kept only while the unknown-host state is shown; in any other state there
    // is nothing left to trust.
    if (!m_test.is(ConnectionTestState::Kind::unknownHost))
        m_shownHostKey.reset();
    Q_EMIT testChanged();
}

bool ConnectionEditor::canTestSSH() const
{
    return !testRunning() && !m_ssh.host.trimmed().isEmpty() && !m_ssh.keyFileIssue();
}

// The new id makes a running test's answer outdated even if it arrives despite the cancel. The
// member token is replaced before the old one is cancelled.
void ConnectionEditor::invalidateTest()
{
    m_testRequest = QUuid::createUuid();
    std::exchange(m_testCancel, CancelToken()).cancel();
    setTest(ConnectionTestState::idle());
}

// The order matters: invalidateTest issues the request id that this test carries and resets the
// state, then testing is shown. The test gets copies of the record and secrets, so later edits do
// not reach it.
void ConnectionEditor::startTest(TestKind kind)
{
    invalidateTest();
    const QUuid request = m_testRequest;
    m_testKind = kind;
    setTest(ConnectionTestState::testing());
    m_testCancel = CancelToken::create();
    runTest(kind, effectiveConfig(), m_dbPassword, m_sshSecret, request, m_testCancel);
}

QCoro::Task<void> ConnectionEditor::runTest(TestKind kind, ConnectionConfig config, QString password,
                                            QString secret, QUuid request, CancelToken cancel)
{
    // The editor may close while the test waits on the network: it is only looked at
    // through this pointer after each wait.
    QPointer<ConnectionEditor> self(this);
    const std::optional<QString> sshSecret = nonEmpty(secret);
    const std::optional<QString> knownHosts = m_knownHostsFile;
    const auto stillWanted = [&] { return self && self->testIsCurrent(request); };

    // Left empty only for a host key that is not known yet. That case needs a scan, and co_await
    // is not allowed inside a catch handler, so it is dealt with after the try block.
    std::optional<ConnectionTestState> outcome;
    std::optional<SSHTunnelError> hostKeyRefusal;
    try {
        if (kind == TestKind::ssh && config.ssh) {
            auto authenticating =
                SSHTunnel::testAuthentication(*config.ssh, sshSecret, knownHosts, SSHPrograms::system(), cancel);
            co_await std::move(authenticating);
            outcome = ConnectionTestState::ok(QStringLiteral("SSH authenticated · ") + config.ssh->authenticationSummary());
        } else {
            auto opening = Session::testOpen(config, password, sshSecret, knownHosts, cancel);
            const QString serverInfo = co_await std::move(opening);
            outcome = ConnectionTestState::ok(QStringLiteral("Connected · ") + serverInfo);
        }
    } catch (const TaskCancelled &) {
        // Whoever cancelled the test has already taken care of the state, so nothing is reported.
        co_return;
    } catch (const SSHTunnelError &error) {
        // Only an unknown key leads to the offer to trust it; a changed key is reported as its own
        // state and never scanned here.
        if (error.hostKeyVerificationFailed() && config.ssh && !error.hostKeyChanged())
            hostKeyRefusal = error;
        else if (error.hostKeyChanged())
            outcome = ConnectionTestState::hostKeyChanged(withoutSecrets(error.localizedDescription(), {&sshSecret}));
        else
            outcome = ConnectionTestState::failed(withoutSecrets(error.localizedDescription(), {&sshSecret}));
    } catch (const DatabaseError &error) {
        const std::optional<QString> dbPassword = password;
        outcome = ConnectionTestState::failed(withoutSecrets(error.message, {&dbPassword, &sshSecret}));
    } catch (const std::exception &error) {
        outcome = ConnectionTestState::failed(QString::fromUtf8(error.what()));
    }

    if (!stillWanted())
        co_return;
    if (outcome) {
        self->setTest(*outcome);
        co_return;
    }

    auto scanning = SSHTunnel::hostKeyFingerprint(config.ssh->host, config.ssh->port);
    const std::optional<HostKeyScan> scan = co_await std::move(scanning);
    // The scan was another wait, so the editor may have closed or the form changed since the check
    // above.
    if (!stillWanted())
        co_return;
    // The scan is kept before the state changes, so whoever listens can offer to trust it.
    self->m_shownHostKey = scan;
    self->setTest(ConnectionTestState::unknownHost(scan ? scan->fingerprint : kNoFingerprint));
}

void ConnectionEditor::trustShownHostKeyAndTestAgain()
{
    if (!canTrustShownHostKey())
        return;
    const QUuid request = m_testRequest;
    const TestKind kind = m_testKind;
    const ConnectionConfig config = effectiveConfig();
    try {
        // Exactly the keys whose fingerprint the user read: a second scan could return
        // a key they never saw.
        SSHTunnel::trustHost(*m_shownHostKey, m_knownHostsFile);
    } catch (const SSHTunnelError &error) {
        setTest(ConnectionTestState::failed(error.localizedDescription()));
        return;
    } catch (const DatabaseError &error) {
        setTest(ConnectionTestState::failed(error.message));
        return;
    }
    // Tests again, with the same kind as before, only if the request and the effective record are
    // still those the key was shown for.
    if (testIsCurrent(request) && effectiveConfig() == config)
        startTest(kind);
}

// Told only for a record that is already saved: one that is not has no saved passwords to miss.
std::optional<QString> ConnectionEditor::keyringNote() const
{
    if (!m_keyringFailure || !m_stored)
        return std::nullopt;
    return keyringUnreadableText(*m_keyringFailure)
        + QStringLiteral(", so the saved passwords are not shown; they are kept unless you change them.");
}

// ---- saving

bool ConnectionEditor::canSave() const
{
    return !effectiveConfig().validationMessage() && !m_saving;
}

// Tells a keyring that is not running from one that refused, since the user must act differently;
// the keyring's own message goes into the detail.
PasswordNotSaved PasswordNotSaved::of(const QString &connectionName, const KeychainError &refusal)
{
    PasswordNotSaved told;
    told.text = QStringLiteral("\u201c") + connectionName + QStringLiteral("\u201d was saved without its password.");
    told.informative = refusal.serviceMissing
        ? QStringLiteral("No system keyring is running, and Tovarin keeps passwords nowhere else. Start a Secret "
                         "Service keyring, such as GNOME Keyring or KWallet, then enter the password again with "
                         "Edit Connection. Until then the connection is tried without it.")
        : QStringLiteral("The system keyring did not take it. Unlock the keyring or allow Tovarin to use it, then "
                         "enter the password again with Edit Connection.");
    told.detail = refusal.message;
    return told;
}

QCoro::Task<std::optional<PasswordNotSaved>> ConnectionEditor::save()
{
    if (!canSave())
        co_return std::nullopt;
    QPointer<ConnectionEditor> self(this);
    // Taken before the wait, because the form may change or disappear while the keyring works.
    const ConnectionConfig config = effectiveConfig();
    const bool isNew = m_isNew;
    // A secret the record already has in the keyring goes only when the user changed it;
    // a new record's also once the keyring answered for it.
    const auto outgoing = [this](const QString &secret, bool changed, bool read) {
        // For a stored record, an untouched password gives nothing and its item stays, while one
        // changed to blank gives an empty string and its item is removed.
        return changed || (m_isNew && !m_stored && read) ? std::optional<QString>(secret) : std::nullopt;
    };
    std::optional<QString> dbPassword = outgoing(m_dbPassword, m_dbPasswordChanged, m_dbPasswordRead);
    std::optional<QString> sshSecret = outgoing(m_sshSecret, m_sshSecretChanged, m_sshSecretRead);
    // Set before the first suspension, so canSave refuses a second save while this one runs.
    m_saving = true;
    Q_EMIT savingChanged();

    // A local reference, because the editor and its members may be gone after the wait, while the
    // model lives as long as the process.
    AppModel &app = m_app;
    auto saving = app.save(config, dbPassword, sshSecret);
    const std::optional<KeychainError> refusal = co_await std::move(saving);
    if (dbPassword)
        wipe(*dbPassword);
    if (sshSecret)
        wipe(*sshSecret);
    if (self) {
        self->m_saving = false;
        Q_EMIT self->savingChanged();
    }
    // A new connection is opened even when the keyring refused, as the record itself was saved,
    // and even when the editor has closed.
    if (isNew)
        selectAndConnect(app, config.id);
    if (!refusal)
        co_return std::nullopt;
    co_return PasswordNotSaved::of(config.displayName(), *refusal);
}

} // namespace marlox
