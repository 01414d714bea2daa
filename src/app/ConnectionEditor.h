#pragma once

#include "model/ConnectionConfig.h"
#include "model/DatabaseError.h"
#include "platform/Keychain.h"
#include "platform/SSHTunnel.h"
#include "session/Observable.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <optional>

namespace marlox {

class AppModel;

// What the last connection test found, as the editor's status line shows it.
struct ConnectionTestState {
    enum class Kind {
        ok,             // text: what the server said it is
        failed,         // text: the error's own description
        unknownHost,    // text: the fingerprint of the key ssh did not know
        hostKeyChanged, // text: ssh's warning; never offered for trust
        idle,
        testing,
    };
    Kind kind = Kind::idle;
    QString text;

    static ConnectionTestState idle() { return {}; }
    static ConnectionTestState testing() { return {Kind::testing, {}}; }
    static ConnectionTestState ok(QString text) { return {Kind::ok, std::move(text)}; }
    static ConnectionTestState failed(QString text) { return {Kind::failed, std::move(text)}; }
    static ConnectionTestState unknownHost(QString fingerprint) { return {Kind::unknownHost, std::move(fingerprint)}; }
    static ConnectionTestState hostKeyChanged(QString text) { return {Kind::hostKeyChanged, std::move(text)}; }

    bool is(Kind k) const { return kind == k; }
    friend bool operator==(const ConnectionTestState &, const ConnectionTestState &) = default;
};

// What the user is told after a save that kept the connection but not its password,
// the keyring having refused it: what happened, what is missing and what to do, and the
// keyring's own words.
struct PasswordNotSaved {
    QString text;
    QString informative;
    QString detail;

    static PasswordNotSaved of(const QString &connectionName, const KeychainError &refusal);
};

// The working state of the connection editor: a copy of one saved connection, the two
// secrets that belong to it, the SSH settings kept apart while the tunnel switch is off,
// the connection and SSH tests and the saving. The sheet is a thin view over it.
//
// Every change of the record handed on (effectiveConfig) or of a secret stops the
// running test and clears its result, so what the status line shows always belongs to
// what the form shows. A stopped test, or one whose editor went, ends its SSH at once
// and closes a database connection as soon as its connect returns.
class ConnectionEditor : public QObject {
    Q_OBJECT

public:
    enum class TestKind { database, ssh };

    // Starts reading the record's secrets from the keyring (off the GUI thread), each on
    // its own: until one arrives its field is empty, and a change of it meanwhile (typed,
    // pasted, or a new SSH method or key for the SSH secret) wins.
    ConnectionEditor(AppModel &app, ConnectionConfig original, QObject *parent = nullptr);
    // Overwrites the typed secrets before letting go of them.
    ~ConnectionEditor() override;

    static SSHConfig defaultSSH() { return SSHConfig{QString(), 22, QString(), SSHAuth::agent, QString()}; }

    AppModel &app() const { return m_app; }
    bool isNew() const { return m_isNew; }
    const ConnectionConfig &config() const { return m_config; }
    const QString &dbPassword() const { return m_dbPassword; }
    const QString &sshSecret() const { return m_sshSecret; }
    bool useSSH() const { return m_useSSH; }
    const SSHConfig &ssh() const { return m_ssh; }
    // Whether the form changed the secret (typed, pasted, a draft, or for the SSH secret
    // a new method or key), so that saving sends it.
    bool dbPasswordChanged() const { return m_dbPasswordChanged; }
    bool sshSecretChanged() const { return m_sshSecretChanged; }
    const QString &pasted() const { return m_pasted; }
    // Why the form cannot show the saved secrets: the keyring failed to read one of them.
    // Only for a record already saved; the form shows it as a note.
    std::optional<QString> keyringNote() const;

    // The record as it is validated, tested and saved: SSH settings only while the
    // tunnel is on for a server engine, a name of blanks only made empty.
    ConnectionConfig effectiveConfig() const;

    // ---- the form

    // Any edit of the record that has no rule of its own.
    void setConfig(const ConnectionConfig &config);
    template <typename Change>
    void editConfig(Change change)
    {
        ConnectionConfig config = m_config;
        change(config);
        setConfig(config);
    }
    // The Type picker: the engine and, by the engine-change rule, host and port.
    void chooseKind(DatabaseKind kind);
    // The hosted-PostgreSQL toggle and its fields; each change recomputes host, port,
    // user, database and TLS.
    void setSupabaseEnabled(bool on);
    void setSupabaseProjectRef(const QString &projectRef);
    void setSupabaseRegion(const QString &region);
    void setSupabaseMode(SupabaseMode mode);
    bool mongoSRV() const;
    void setMongoSRV(bool on);
    QString mongoAuthSource() const;
    void setMongoAuthSource(const QString &authSource);
    bool mongoTLS() const;
    void setMongoTLS(bool on);
    // The SQLite file picked in the open panel; an empty name takes the file's base name.
    void chooseFile(const QString &path);

    void setDbPassword(const QString &password);
    void setSSHSecret(const QString &secret);
    void setUseSSH(bool on);
    // Host, port, user and a typed key path; the method and a chosen or removed key
    // have their own rules.
    void setSSH(const SSHConfig &ssh);
    // Any change of method empties the secret, so it never carries over.
    void setSSHAuth(SSHAuth auth);
    // A key chosen in the key panel: key-file authentication with an empty passphrase.
    void chooseKey(const QString &path);
    // Back to the agent, without key or secret.
    void removeKey();

    void setPasted(const QString &text);
    // Fills the form from the paste box; the typed name stays, the parsed port too. A
    // password read from the box is masked there.
    void fillFromPasted();
    // Takes the password that came with a connection string read from the clipboard, and
    // tells a port of it that was no number, once.
    void takeDraft();

    // ---- tests

    const ConnectionTestState &test() const { return m_test; }
    bool testRunning() const { return m_test.is(ConnectionTestState::Kind::testing); }
    // Whether "Test SSH" may start: no test runs, an SSH host is given, the key is usable.
    bool canTestSSH() const;
    // Whether the unknown key on screen can be trusted: its keys were read.
    bool canTrustShownHostKey() const { return m_test.is(ConnectionTestState::Kind::unknownHost) && m_shownHostKey; }
    void startTest(TestKind kind);
    // Stops the running test, closing what it opened, and clears the result.
    void invalidateTest();
    // Appends exactly the keys whose fingerprint is shown to the known-hosts file and
    // runs the same test again, unless the form changed meanwhile.
    void trustShownHostKeyAndTestAgain();
    // The known-hosts file tests check and trusting writes; ssh's own when unset.
    void setKnownHostsFile(std::optional<QString> file) { m_knownHostsFile = std::move(file); }

    // ---- saving

    // Whether the record may be saved: effectiveConfig has no validation message.
    bool canSave() const;
    bool saving() const { return m_saving; }
    // Saves effectiveConfig with each secret that changed, or for a new connection not yet
    // saved each secret the keyring has answered for; a secret still being read, or whose
    // read failed, is never sent, as its empty field would delete it. A new connection is
    // then selected and connected. The record is saved whatever the keyring says; when it
    // refuses a secret, the answer is what the user must be told of it.
    QCoro::Task<std::optional<PasswordNotSaved>> save();

Q_SIGNALS:
    // Something the form shows changed: the record, the SSH settings, the switch, the
    // secrets or the paste box.
    void formChanged();
    void testChanged();
    void savingChanged();

private:
    void loadSecrets();
    void readSecret(ConnectionSecret secret);
    // Fills the secret's field from the keyring, unless it changed meanwhile; a test run
    // with the empty field is cleared with it. A failed read only keeps its reason.
    void takeStoredSecret(ConnectionSecret secret, const KeychainRead &read);
    // Applies `edit` to the working record, or to the SSH settings, then tells the form
    // and drops a test result that no longer matches.
    template <typename Edit>
    void editForm(Edit edit);
    void setTest(ConnectionTestState test);
    // A string's port that was no number is told as a failed check until the next edit.
    void tellUnreadPort(const std::optional<QString> &port);
    void setSupabase(const SupabaseConfig &settings);
    void updateSupabase(const std::function<void(SupabaseConfig &)> &change);
    bool testIsCurrent(const QUuid &request) const { return m_testRequest == request; }
    QCoro::Task<void> runTest(TestKind kind, ConnectionConfig config, QString password, QString secret,
                              QUuid request, CancelToken cancel);

    AppModel &m_app;
    ConnectionConfig m_config;
    QString m_dbPassword;
    QString m_sshSecret;
    bool m_useSSH = false;
    SSHConfig m_ssh;
    bool m_dbPasswordChanged = false;
    bool m_sshSecretChanged = false;
    // The keyring has answered for the secret.
    bool m_dbPasswordRead = false;
    bool m_sshSecretRead = false;
    ConnectionTestState m_test;
    QString m_pasted;
    QString m_maskedPaste; // what the box shows after its password was read
    QUuid m_testRequest = QUuid::createUuid();
    CancelToken m_testCancel;
    TestKind m_testKind = TestKind::database;
    const bool m_isNew;
    // The record was in the store when the editor opened, so its secrets may be too.
    const bool m_stored;
    // The first failed read's reason.
    std::optional<QString> m_keyringFailure;
    std::optional<HostKeyScan> m_shownHostKey;
    std::optional<QString> m_knownHostsFile;
    bool m_saving = false;
};

} // namespace marlox
