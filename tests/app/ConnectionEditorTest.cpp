// The connection editor's model against the real servers: tests of every engine and of
// the test sshd's logins, the host-key question and its answer, late answers that must
// not show, and saving with and without a keyring.
#include "app/AppModel.h"
#include "app/ConnectionEditor.h"
#include "platform/Keychain.h"
#include "session/Session.h"
#include "session/SessionTestSupport.h"
#include "store/LocalStore.h"
#include "support/EventWait.h"
#include "support/HeldKeyring.h"
#include "support/RawKeyringItem.h"
#include "support/RunTask.h"
#include "support/TcpRelay.h"
#include "support/TestFiles.h"
#include "support/TestServices.h"
#include "support/WithoutKeyring.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

using Kind = ConnectionTestState::Kind;

// Holds one test's world: a temporary folder with its own database file and known_hosts path.
// Member order matters. The folder comes first, so it is removed last, after the store and the app
// that work on files in it. The store must exist before the app built on it. Editors made by
// edit() write into states, so a test declares its harness before its editors.
struct EditorHarness {
    EditorHarness()
        : store(folder.filePath(QStringLiteral("marlox.sqlite"))), app(store),
          knownHosts(folder.filePath(QStringLiteral("known_hosts")))
    {
    }
    // Clean-up runs while the app and the store still exist, since members are destroyed only
    // after this body. Sessions are told to disconnect first, and the pumping at the end gives
    // work that needs the event loop a short while to finish.
    ~EditorHarness()
    {
        for (Session *session : app.sessions())
            session->disconnect();
        // The keyring is the one thing here that outlives the temporary folder, so the items of
        // each connection left in the app are deleted by hand. Without a Secret Service there is
        // nothing to ask.
        if (secretServiceAvailable()) {
            for (const ConnectionConfig &config : app.configs())
                Keychain::deleteAll(config.id);
        }
        pumpEvents(50);
    }

    // Makes an editor for a connection and appends its test state to states each time testChanged
    // fires, so a test can see a status that showed for a moment and was then replaced.
    std::unique_ptr<ConnectionEditor> edit(const ConnectionConfig &config)
    {
        auto editor = std::make_unique<ConnectionEditor>(app, config);
        // Points the editor at the harness's own file, so that trusting a key in a test writes
        // there and not to the known_hosts of whoever runs the tests.
        editor->setKnownHostsFile(knownHosts);
        // The editor is also the context object, so the connection ends with it and the raw
        // pointer in the lambda cannot outlive it. The captured harness has to outlive the editor.
        QObject::connect(editor.get(), &ConnectionEditor::testChanged, editor.get(),
                         [this, e = editor.get()] { states.append(e->test()); });
        return editor;
    }
    QString sqliteFile() const { return makeSqliteFile(folder); }
    // Replaces the whole file. Empty text still creates it, which the unknown-host tests use to
    // start from a file without keys. The method returns void because ASSERT_TRUE leaves with a
    // bare return.
    void writeKnownHosts(const QByteArray &text)
    {
        QFile file(knownHosts);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // Reads the file afresh on each call. A file that cannot be opened gives the same empty answer
    // as an empty one.
    QByteArray knownHostsText() const
    {
        QFile file(knownHosts);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    QTemporaryDir folder;
    LocalStore store;
    AppModel app;
    QString knownHosts;
    QList<ConnectionTestState> states;
};

// Starts a test and waits for its answer.
ConnectionTestState testAndWait(ConnectionEditor &editor, ConnectionEditor::TestKind kind, int timeoutMs = 30000)
{
    // This relies on startTest marking the test as running before it returns; otherwise the wait
    // would end at once with the old state. A timeout is not reported here: the state returned is
    // then whatever the editor still shows, and the caller's check on it fails.
    editor.startTest(kind);
    waitUntil([&] { return !editor.testRunning(); }, timeoutMs);
    return editor.test();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// An editor whose database test the relay holds before it reaches the server; null when
// the test never got as far as the relay.
std::unique_ptr<ConnectionEditor> startTestHeldAtConnect(EditorHarness &h, const PostgresServer &pg, TcpRelay &relay)
{
    // Only the port is redirected, so the test travels through the relay and on to the real
    // server. The relay must outlive the attempt, which is why callers create it before the
    // editor.
    ConnectionConfig config = postgresConfig(pg);
    config.sslMode = SSLMode::require; // the relay's address is not the certificate's
    config.port = relay.port();
    auto editor = h.edit(config);
    editor->setDbPassword(pg.password);
    // Holding comes before the start, or a quick connection could slip through before the relay is
    // told to keep it.
    relay.hold();
    editor->startTest(ConnectionEditor::TestKind::database);
    // One waiting connection proves that the attempt is really under way. ASSERT_TRUE cannot be
    // used in a function that returns a value, so the failure goes back as null and each caller
    // asserts on it.
    if (!waitUntil([&] { return relay.waitingConnections() == 1; }))
        return nullptr;
    return editor;
}

SSHConfig sshLogin(const SSHServer &ssh, SSHAuth auth, const QString &keyPath = QString())
{
    return SSHConfig{ssh.host, ssh.port, ssh.user, auth, keyPath};
}

// Turns SSH on with `login`, then picks `key`, as the user does in the form.
void useSSHKey(ConnectionEditor &editor, const SSHConfig &login, const QString &key)
{
    // The key is picked last because setSSH replaces the whole login, with its method and key
    // path. Some tests pass a password or agent login here and then rely on the chosen key.
    editor.setUseSSH(true);
    editor.setSSH(login);
    editor.chooseKey(key);
}

} // namespace

// ---- database tests on every engine

TEST(ConnectionEditorTest, DatabaseTestsConnectToEveryEngineAndReportTheServer)
{
    const auto pg = postgresServer();
    const auto maria = mysqlServer();
    const auto mongo = mongoUri();
    // These checks come before the first use of *pg, *maria and *mongo, which are empty when their
    // service is not set up.
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(maria, "MARLOX_TEST_MYSQL");
    MARLOX_REQUIRE_SERVICE(mongo, "MARLOX_TEST_MONGO");
    EditorHarness h;

    // Only the host and port of the URI are used, and a login in it would be ignored. The URI has
    // to name its port, since QUrl::port() gives -1 when there is none.
    const QUrl mongoURL(*mongo);
    ConnectionConfig mongoConfig(QStringLiteral("mongo"), DatabaseKind::mongo);
    mongoConfig.host = mongoURL.host();
    mongoConfig.port = mongoURL.port();

    const struct {
        const char *engine;
        ConnectionConfig config;
        QString password;
    } cases[] = {
        {"PostgreSQL verify-full", postgresConfig(*pg), pg->password},
        {"MariaDB verify-full", mariaDBConfig(*maria, maria->database), maria->password},
        {"SQLite", sqliteConfig(h.sqliteFile()), QString()},
        {"MongoDB", mongoConfig, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.engine);
        auto editor = h.edit(c.config);
        editor->setDbPassword(c.password);
        const ConnectionTestState state = testAndWait(*editor, ConnectionEditor::TestKind::database);
        EXPECT_EQ(state.kind, Kind::ok) << state.text.toStdString();
        EXPECT_TRUE(state.text.startsWith(QStringLiteral("Connected · "))) << state.text.toStdString();
        // The prefix alone is 12 characters, so a pass needs at least one more: the part that
        // describes the server.
        EXPECT_GT(state.text.size(), QStringLiteral("Connected · ").size());
    }
}

TEST(ConnectionEditorTest, AFailedTestShowsTheServersMessageWithoutThePassword)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    EditorHarness h;
    ConnectionConfig config = postgresConfig(*pg);
    // An unknown user makes the refusal come from the server itself. The password is the user name
    // plus \"-pw\", so a message that quotes the user name does not match the search for the
    // password below.
    config.user = QStringLiteral("nobody-by-this-name");
    auto editor = h.edit(config);
    editor->setDbPassword(QStringLiteral("nobody-by-this-name-pw"));

    const ConnectionTestState state = testAndWait(*editor, ConnectionEditor::TestKind::database);
    EXPECT_EQ(state.kind, Kind::failed);
    EXPECT_FALSE(state.text.isEmpty());
    EXPECT_FALSE(state.text.contains(QStringLiteral("nobody-by-this-name-pw"))) << state.text.toStdString();
}

TEST(ConnectionEditorTest, StopThenTestShowsOnlyTheSecondAnswer)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    EditorHarness h;
    TcpRelay relay(pg->host, pg->port);
    auto editor = startTestHeldAtConnect(h, *pg, relay);
    ASSERT_TRUE(editor);
    // The status goes idle at once, although the first connection is still held in the relay. That
    // leftover attempt is what the rest of the test is about.
    editor->invalidateTest(); // Stop Test
    EXPECT_EQ(editor->test(), ConnectionTestState::idle());
    editor->startTest(ConnectionEditor::TestKind::database);
    // A count of 2 means that both attempts wait side by side: the stopped one, which is the
    // oldest, and the new one. Dropping the oldest then hits the stopped test and not the new one.
    ASSERT_TRUE(waitUntil([&] { return relay.waitingConnections() == 2; }));
    // Forgets the states shown so far, so the loop at the end judges only what appears after the
    // first attempt is cut off.
    h.states.clear();

    // The first test's server hangs up on it; the second one gets through.
    relay.dropOldestWaiting();
    // Gives the first attempt's failure time to arrive while the second is still held. If it were
    // wrongly shown, it would be recorded before the good answer could cover it.
    pumpEvents(300);
    relay.release();
    ASSERT_TRUE(waitUntil([&] { return !editor->testRunning(); }, 30000));
    pumpEvents(500);

    EXPECT_EQ(editor->test().kind, Kind::ok) << editor->test().text.toStdString();
    // The final state alone is not enough: a failure shown briefly and then replaced by the second
    // answer would leave Kind::ok behind. The recorded states reveal it.
    for (const ConnectionTestState &state : std::as_const(h.states))
        EXPECT_NE(state.kind, Kind::failed) << "the stopped test's answer showed: " << state.text.toStdString();
}

TEST(ConnectionEditorTest, AnEditDuringATestClearsTheStatusAndDropsTheLateAnswer)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    EditorHarness h;
    TcpRelay relay(pg->host, pg->port);
    auto editor = startTestHeldAtConnect(h, *pg, relay);
    ASSERT_TRUE(editor);
    ConnectionConfig edited = editor->config();
    // The folder has no bearing on how the connection is made, and still the edit must end the
    // test: a status belongs to the exact config it was started with.
    edited.folder = QStringLiteral("moved");
    editor->setConfig(edited);
    EXPECT_EQ(editor->test(), ConnectionTestState::idle());

    relay.release();
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives the
    // released attempt time to be answered, and the status must still be idle afterwards.
    pumpEvents(1500);
    EXPECT_EQ(editor->test(), ConnectionTestState::idle());
}

TEST(ConnectionEditorTest, ATestThatOutlivesTheEditorStillClosesItsConnection)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    EditorHarness h;
    TcpRelay relay(pg->host, pg->port);
    auto editor = startTestHeldAtConnect(h, *pg, relay);
    ASSERT_TRUE(editor);
    // Destroys the editor while its attempt is still held at the relay, so the attempt has to
    // finish and clean up without it.
    editor.reset();
    relay.release();

    // The test's connection reaches the server, and goes again once the driver closed.
    EXPECT_TRUE(waitUntil([&] { return relay.forwardedSoFar() == 1 && relay.forwardedConnections() == 0; }, 20000));
}

// A stopped test must not keep its attempt going: ssh waiting on a server that does not
// answer would otherwise hold its login until its own 20-second limit.
TEST(ConnectionEditorTest, AStoppedTestEndsTheSshItStarted)
{
    const auto ssh = sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    EditorHarness h;
    h.writeKnownHosts(readFile(ssh->knownHostsFile));

    const struct {
        const char *name;
        ConnectionEditor::TestKind kind;
        // Takes the owning pointer by reference, because one case ends the test by destroying the
        // editor. After that case the pointer is null.
        std::function<void(std::unique_ptr<ConnectionEditor> &)> stop;
    } cases[] = {
        {"Stop during the SSH test", ConnectionEditor::TestKind::ssh, [](auto &e) { e->invalidateTest(); }},
        {"an edit during the database test through SSH", ConnectionEditor::TestKind::database,
         [](auto &e) {
             ConnectionConfig edited = e->config();
             edited.database = QStringLiteral("other");
             e->setConfig(edited);
         }},
        {"a second click", ConnectionEditor::TestKind::ssh,
         [](auto &e) { e->startTest(ConnectionEditor::TestKind::database); }},
        {"the editor closing", ConnectionEditor::TestKind::ssh, [](auto &e) { e.reset(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new relay for each case starts its counts at zero, so the numbers below belong to this
        // case alone. It is held for the whole case, so no login gets through.
        TcpRelay relay(ssh->host, ssh->port);
        relay.hold();
        ConnectionConfig config(QStringLiteral("tunnelled"), DatabaseKind::postgres);
        config.host = QStringLiteral("127.0.0.1");
        config.port = 5432;
        auto editor = h.edit(config);
        SSHConfig login = sshLogin(*ssh, SSHAuth::keyFile);
        login.port = relay.port();
        useSSHKey(*editor, login, ssh->keyFile);

        editor->startTest(c.kind);
        ASSERT_TRUE(waitUntil([&] { return relay.waitingConnections() == 1; }));
        c.stop(editor);
        // A second click's own attempt reaches the relay in its turn: ssh starting may take
        // a while on a busy machine.
        const int attemptsLeft = editor && editor->testRunning() ? 1 : 0;
        if (attemptsLeft) {
            // Without this wait the next check could pass too early: the first ssh alone already
            // makes a waiting count of 1. Once two connections have been accepted, a count of 1
            // means that one of them has gone.
            ASSERT_TRUE(waitUntil([&] { return relay.acceptedSoFar() == 2; }));
        }
        // Three seconds is well below ssh's own 20-second limit, so a pass means that the attempt
        // was ended and did not just run out of time.
        EXPECT_TRUE(waitUntil([&] { return relay.waitingConnections() == attemptsLeft; }, 3000))
            << "the stopped attempt's ssh still waits for the server";
        if (attemptsLeft) {
            // ...and it is the only one: the first is gone, not merely counted over.
            pumpEvents(500);
            EXPECT_EQ(relay.waitingConnections(), 1);
            // Stops the second attempt too, which checks the same rule for a test that itself
            // replaced another.
            editor->invalidateTest();
            EXPECT_TRUE(waitUntil([&] { return relay.waitingConnections() == 0; }, 3000));
        }
    }
}

// ---- SSH tests and host keys

TEST(ConnectionEditorTest, SSHTestsAuthenticateWithEveryMethod)
{
    const auto ssh = sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    EditorHarness h;
    // With the server's keys on file, no host-key question comes up and each case gets as far as
    // its login.
    h.writeKnownHosts(readFile(ssh->knownHostsFile));

    const struct {
        const char *method;
        SSHAuth auth;
        QString keyPath;
        QString secret;
        QString summary;
    } cases[] = {
        {"key", SSHAuth::keyFile, ssh->keyFile, QString(), QStringLiteral("Private key: ") + ssh->keyFile},
        {"encrypted key", SSHAuth::keyFile, ssh->encryptedKeyFile, ssh->keyPassphrase,
         QStringLiteral("Private key: ") + ssh->encryptedKeyFile},
        {"password", SSHAuth::password, QString(), ssh->password, QStringLiteral("Authentication: SSH password")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        ConnectionConfig config(QStringLiteral("tunnelled"), DatabaseKind::postgres);
        auto editor = h.edit(config);
        editor->setUseSSH(true);
        editor->setSSH(sshLogin(*ssh, c.auth));
        // The key cases take the path a user takes, through chooseKey, while the password case has
        // no file to pick and sets the method directly.
        if (c.auth == SSHAuth::keyFile)
            editor->chooseKey(c.keyPath);
        else
            editor->setSSHAuth(c.auth);
        // One setter serves both kinds of secret: a passphrase for a key, a password for a
        // password login. The method is therefore settled before the secret goes in. The plain key
        // gets an empty one.
        editor->setSSHSecret(c.secret);
        // The config has no database host, user or database name, so this also shows that an SSH
        // test needs only the SSH part of the form.
        ASSERT_TRUE(editor->canTestSSH());
        const ConnectionTestState state = testAndWait(*editor, ConnectionEditor::TestKind::ssh);
        EXPECT_EQ(state, ConnectionTestState::ok(QStringLiteral("SSH authenticated · ") + c.summary))
            << state.text.toStdString();
    }
}

TEST(ConnectionEditorTest, AWrongPassphraseFailsWithoutShowingIt)
{
    const auto ssh = sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    EditorHarness h;
    // The host is already known, so the failure comes from the login and not from a host-key
    // question.
    h.writeKnownHosts(readFile(ssh->knownHostsFile));
    auto editor = h.edit(ConnectionConfig(QStringLiteral("t"), DatabaseKind::postgres));
    useSSHKey(*editor, sshLogin(*ssh, SSHAuth::password), ssh->encryptedKeyFile);
    editor->setSSHSecret(QStringLiteral("not-the-passphrase"));

    const ConnectionTestState state = testAndWait(*editor, ConnectionEditor::TestKind::ssh);
    EXPECT_EQ(state.kind, Kind::failed);
    EXPECT_FALSE(state.text.contains(QStringLiteral("not-the-passphrase")));
}

TEST(ConnectionEditorTest, AnUnknownHostKeyShowsItsFingerprintAndTrustingAppendsExactlyThoseKeys)
{
    const auto pg = postgresServer();
    const auto ssh = sshServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    EditorHarness h;
    h.writeKnownHosts(QByteArray());

    ConnectionConfig config = postgresConfig(*pg);
    // Seen through the tunnel, the database is on the SSH server's own loopback address. That name
    // would not match the certificate, so the mode is lowered to require, which encrypts without
    // checking the name.
    config.host = QStringLiteral("127.0.0.1");
    config.sslMode = SSLMode::require;
    auto editor = h.edit(config);
    editor->setDbPassword(pg->password);
    useSSHKey(*editor, sshLogin(*ssh, SSHAuth::keyFile), ssh->keyFile);

    // A database test is used although the question is about SSH: it has to go through the tunnel,
    // so it meets the unknown host first. It also lets the retry below end with a real database
    // connection.
    const ConnectionTestState asked = testAndWait(*editor, ConnectionEditor::TestKind::database);
    ASSERT_EQ(asked.kind, Kind::unknownHost) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains(QStringLiteral("SHA256:"))) << asked.text.toStdString();
    EXPECT_TRUE(editor->canTrustShownHostKey());
    // Asking alone must not change the file; only the user's consent may.
    EXPECT_TRUE(h.knownHostsText().isEmpty());

    editor->trustShownHostKeyAndTestAgain();
    EXPECT_EQ(editor->test(), ConnectionTestState::testing()) << "the same kind of test runs again";
    waitUntil([&] { return !editor->testRunning(); }, 30000);
    EXPECT_EQ(editor->test().kind, Kind::ok) << editor->test().text.toStdString();

    // Every line added is a hashed entry for the key the fingerprint was shown for.
    const QList<QByteArray> lines = h.knownHostsText().trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    for (const QByteArray &line : lines)
        EXPECT_TRUE(line.startsWith("|1|")) << line.toStdString();
    QProcess keygen;
    // Lists the fingerprint of each key in the file. A separate tool computes them, so the
    // editor's own text is not compared with itself.
    keygen.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-lf"), h.knownHosts});
    ASSERT_TRUE(keygen.waitForFinished(10000));
    const QString listed = QString::fromUtf8(keygen.readAllStandardOutput());
    const QStringList shownKeys = asked.text.split(u'\n', Qt::SkipEmptyParts);
    // Equal counts rule out extra entries, and the loop then finds each shown fingerprint in the
    // file. With two keys shown, exactly two lines must have been added.
    EXPECT_EQ(lines.size(), shownKeys.size());
    for (const QString &shown : shownKeys) {
        // Takes the second space-separated field of a shown line: from \"ED25519 SHA256:abc\" it
        // picks \"SHA256:abc\".
        const QString fingerprint = shown.section(u' ', 1, 1);
        EXPECT_TRUE(listed.contains(fingerprint)) << fingerprint.toStdString();
    }
}

TEST(ConnectionEditorTest, TrustingAfterAnEditDoesNotTestAgain)
{
    const auto ssh = sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    EditorHarness h;
    h.writeKnownHosts(QByteArray());
    auto editor = h.edit(ConnectionConfig(QStringLiteral("t"), DatabaseKind::postgres));
    useSSHKey(*editor, sshLogin(*ssh, SSHAuth::agent), ssh->keyFile);
    ASSERT_EQ(testAndWait(*editor, ConnectionEditor::TestKind::ssh).kind, Kind::unknownHost);

    ConnectionConfig edited = editor->config();
    // A new name does not touch the host, but the question goes with the status all the same, as
    // after any other edit.
    edited.name = QStringLiteral("renamed");
    editor->setConfig(edited);
    EXPECT_FALSE(editor->canTrustShownHostKey()) << "the key shown is gone with the status";
    // Called although nothing can be trusted now. It must neither start a test nor write a key,
    // which the next two checks show.
    editor->trustShownHostKeyAndTestAgain();
    EXPECT_EQ(editor->test(), ConnectionTestState::idle());
    EXPECT_TRUE(h.knownHostsText().isEmpty());
}

TEST(ConnectionEditorTest, AChangedHostKeyWarnsWithoutTrustAndLeavesTheFileAlone)
{
    const auto ssh = sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    EditorHarness h;
    // The server's name on file with another key: what an impostor would look like.
    QTemporaryDir keys;
    const QString otherKey = keys.filePath(QStringLiteral("other"));
    QProcess keygen;
    // The empty argument after -N gives the key no passphrase. Without it ssh-keygen would ask for
    // one and the wait below would time out.
    keygen.start(QStringLiteral("ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                  QString(), QStringLiteral("-f"), otherKey});
    ASSERT_TRUE(keygen.waitForFinished(10000));
    // A .pub file holds the type, the key and a comment. A known_hosts entry needs only the first
    // two, so \"ssh-ed25519 AAAA me@box\" becomes \"ssh-ed25519 AAAA\".
    const QByteArray publicKey = readFile(otherKey + QStringLiteral(".pub")).trimmed().split(' ').mid(0, 2).join(' ');
    const QByteArray line = QStringLiteral("[%1]:%2 ").arg(ssh->host).arg(ssh->port).toUtf8() + publicKey + '\n';
    h.writeKnownHosts(line);

    auto editor = h.edit(ConnectionConfig(QStringLiteral("t"), DatabaseKind::postgres));
    useSSHKey(*editor, sshLogin(*ssh, SSHAuth::agent), ssh->keyFile);
    const ConnectionTestState state = testAndWait(*editor, ConnectionEditor::TestKind::ssh);
    EXPECT_EQ(state.kind, Kind::hostKeyChanged) << state.text.toStdString();
    EXPECT_TRUE(state.text.contains(QStringLiteral("REMOTE HOST IDENTIFICATION HAS CHANGED")));
    EXPECT_FALSE(editor->canTrustShownHostKey());
    // Trusting is tried anyway: the warning must stay and the file must keep its one line byte for
    // byte, so a changed key cannot be accepted from here.
    editor->trustShownHostKeyAndTestAgain();
    EXPECT_EQ(editor->test().kind, Kind::hostKeyChanged);
    EXPECT_EQ(h.knownHostsText(), line);
}

// ---- saving

TEST(ConnectionEditorTest, SecretsReachTheKeyringOnlyWhenChangedOrNew)
{
    MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
    EditorHarness h;
    const ConnectionConfig config = sqliteConfig(h.sqliteFile());
    const QString dbAccount = keychainAccount(config.id, ConnectionSecret::dbPassword);

    // New: both secrets go, even unchanged.
    auto created = h.edit(ConnectionConfig(QString(), DatabaseKind::sqlite));
    ASSERT_TRUE(created->isNew());
    // Replaces the whole config, id included, so the record and its keyring items go under
    // config.id. The editor still counts as new, because it was opened with a connection the app
    // did not have.
    created->setConfig(config);
    created->setDbPassword(QStringLiteral("first"));
    EXPECT_EQ(runTask(created->save()), std::nullopt);
    EXPECT_EQ(Keychain::get(dbAccount), QStringLiteral("first"));
    EXPECT_EQ(h.app.selectedConnectionID(), config.id) << "a new connection is selected";

    // Existing, secrets untouched: the keyring keeps its item even though the field
    // would be empty had the keyring been slow.
    Keychain::set(QStringLiteral("changed elsewhere"), dbAccount);
    auto edited = h.edit(config);
    ASSERT_FALSE(edited->isNew());
    // The saved password is read in the background and fills the field later. Waiting for it makes
    // this the case of a loaded but untouched secret.
    ASSERT_TRUE(waitUntil([&] { return edited->dbPassword() == QStringLiteral("changed elsewhere"); }));
    ConnectionConfig renamed = config;
    renamed.name = QStringLiteral("renamed");
    edited->setConfig(renamed);
    EXPECT_EQ(runTask(edited->save()), std::nullopt);
    EXPECT_EQ(Keychain::get(dbAccount), QStringLiteral("changed elsewhere"));
    EXPECT_EQ(h.app.configs().constLast().name, QStringLiteral("renamed"));

    // Existing, password emptied: the item goes.
    auto cleared = h.edit(renamed);
    // The saved password must be in the field before it is emptied. Otherwise the edit would set
    // an empty field to empty, which is a different case.
    ASSERT_TRUE(waitUntil([&] { return !cleared->dbPassword().isEmpty(); }));
    cleared->setDbPassword(QString());
    EXPECT_EQ(runTask(cleared->save()), std::nullopt);
    // The item itself has to be gone, and not left behind with an empty value.
    EXPECT_EQ(Keychain::get(dbAccount), std::nullopt);
}


// ---- secrets that arrive after the user acted

namespace {

// A saved connection whose database password and SSH secret are in the keyring.
ConnectionConfig savedWithSecrets(EditorHarness &h, SSHAuth auth, const QString &keyFile = QString())
{
    ConnectionConfig config(QStringLiteral("tunnelled"), DatabaseKind::postgres);
    config.host = QStringLiteral("db.internal");
    config.port = 5432;
    config.user = QStringLiteral("ann");
    config.database = QStringLiteral("shop");
    config.ssh = SSHConfig{QStringLiteral("bastion"), 22, QStringLiteral("ann"), auth, keyFile};
    // The SSH secret is filed by login method: as sshPassword for a password login and as
    // sshPassphrase for a key file. The expected values in the tests below depend on this.
    runTask(h.app.save(config, QStringLiteral("db-secret"), QStringLiteral("ssh-secret")));
    return config;
}

std::optional<QString> stored(const ConnectionConfig &config, ConnectionSecret which)
{
    std::optional<QString> value;
    // The read runs on the keyring's own queue. The call waits for it, so capturing the local
    // variable by reference holds.
    Keychain::queue().runAndWait([&] { value = Keychain::get(keychainAccount(config.id, which)); });
    return value;
}

} // namespace

// The keyring sits on an unlock prompt while the user changes one secret, or the SSH
// method or key, and saves: the secret they did not touch keeps its item, and fills its
// field once it arrives, whatever happened to the other one.
TEST(ConnectionEditorTest, ASlowKeyringNeverCostsASecretTheUserDidNotTouch)
{
    MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
    EditorHarness h;
    QTemporaryDir keys;
    const QString keyFile = keys.filePath(QStringLiteral("id_test"));
    writeFile(keyFile, "not read by these tests\n");

    const struct {
        const char *name;
        SSHAuth savedAuth;
        std::function<void(ConnectionEditor &)> edit;
        // The fields once the keyring answered.
        QString dbField;
        // Empty when the edit made the saved SSH secret pointless. After a switch from password to
        // agent, the late \"ssh-secret\" must not fill the field, and neither SSH item may remain.
        QString sshField;
        // The keyring after the save.
        std::optional<QString> dbPassword;
        std::optional<QString> sshPassword;
        std::optional<QString> sshPassphrase;
    } cases[] = {
        {"SSH method changed", SSHAuth::password, [](ConnectionEditor &e) { e.setSSHAuth(SSHAuth::agent); },
         QStringLiteral("db-secret"), QString(), QStringLiteral("db-secret"), std::nullopt, std::nullopt},
        {"key chosen", SSHAuth::password, [&](ConnectionEditor &e) { e.chooseKey(keyFile); },
         QStringLiteral("db-secret"), QString(), QStringLiteral("db-secret"), std::nullopt, std::nullopt},
        {"key removed", SSHAuth::keyFile, [](ConnectionEditor &e) { e.removeKey(); }, QStringLiteral("db-secret"),
         QString(), QStringLiteral("db-secret"), std::nullopt, std::nullopt},
        {"passphrase typed", SSHAuth::keyFile, [](ConnectionEditor &e) { e.setSSHSecret(QStringLiteral("typed")); },
         QStringLiteral("db-secret"), QStringLiteral("typed"), QStringLiteral("db-secret"), std::nullopt,
         QStringLiteral("typed")},
        {"database password typed", SSHAuth::password,
         [](ConnectionEditor &e) { e.setDbPassword(QStringLiteral("typed")); }, QStringLiteral("typed"),
         QStringLiteral("ssh-secret"), QStringLiteral("typed"), QStringLiteral("ssh-secret"), std::nullopt},
        {"only the host changed", SSHAuth::password,
         [](ConnectionEditor &e) {
             ConnectionConfig moved = e.config();
             moved.host = QStringLiteral("db2.internal");
             e.setConfig(moved);
         },
         QStringLiteral("db-secret"), QStringLiteral("ssh-secret"), QStringLiteral("db-secret"),
         QStringLiteral("ssh-secret"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Saved before the keyring is held, because this save writes to the keyring and has to
        // finish first.
        const ConnectionConfig config = savedWithSecrets(h, c.savedAuth, c.savedAuth == SSHAuth::keyFile ? keyFile : QString());
        HeldKeyring keyring;
        auto editor = h.edit(config);
        ASSERT_FALSE(editor->isNew());
        c.edit(*editor);
        // The save is only started here, not waited for: it needs the held keyring, which is
        // released further down on this same thread.
        Started<std::optional<PasswordNotSaved>> saving(editor->save());
        // Lets the save go as far as it can while the keyring is silent, so it meets secrets that
        // have not been read yet.
        pumpEvents(200);
        keyring.release();
        ASSERT_TRUE(waitUntil([&] { return saving.done(); }));
        EXPECT_EQ(saving.result(), std::nullopt);
        // The fields are waited for separately, since their values may arrive after the save has
        // ended.
        EXPECT_TRUE(waitUntil([&] { return editor->dbPassword() == c.dbField && editor->sshSecret() == c.sshField; }))
            << "fields: " << editor->dbPassword().toStdString() << " / " << editor->sshSecret().toStdString();
        EXPECT_EQ(stored(config, ConnectionSecret::dbPassword), c.dbPassword);
        EXPECT_EQ(stored(config, ConnectionSecret::sshPassword), c.sshPassword);
        EXPECT_EQ(stored(config, ConnectionSecret::sshPassphrase), c.sshPassphrase);
    }
}

// A test run with the empty fields of a keyring that had not answered yet says nothing
// about the connection once the saved password fills in.
TEST(ConnectionEditorTest, ATestResultIsClearedWhenTheSavedSecretsArriveAfterIt)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
    EditorHarness h;

    // Covers both orders: secrets that arrive after a finished test must clear its result, and
    // secrets that arrive during a test must make its answer void.
    for (const bool finishedFirst : {true, false}) {
        SCOPED_TRACE(finishedFirst ? "the test ended before the secrets came" : "the test still ran");
        TcpRelay relay(pg->host, pg->port);
        ConnectionConfig config = postgresConfig(*pg);
        config.sslMode = SSLMode::require; // the relay's address is not the certificate's
        config.port = relay.port();
        runTask(h.app.save(config, pg->password, std::nullopt));

        HeldKeyring keyring;
        auto editor = h.edit(config);
        if (!finishedFirst)
            relay.hold();
        editor->startTest(ConnectionEditor::TestKind::database);
        if (finishedFirst) {
            ASSERT_TRUE(waitUntil([&] { return !editor->testRunning(); }, 30000));
            // This needs a server that asks for a password. The test ran with the empty field
            // because the saved one was still held back.
            ASSERT_EQ(editor->test().kind, Kind::failed) << "an empty password is refused";
        } else {
            ASSERT_TRUE(waitUntil([&] { return relay.waitingConnections() == 1; }));
        }
        // Drops the failure that was rightly shown before the secrets came, so the final loop sees
        // only what appears from now on.
        h.states.clear();

        keyring.release();
        ASSERT_TRUE(waitUntil([&] { return editor->dbPassword() == pg->password; }));
        EXPECT_EQ(editor->test(), ConnectionTestState::idle());
        // In the second round this sends the held attempt on to the server with its empty
        // password. The refusal comes back late and must not show. In the first round nothing is
        // held.
        relay.release();
        pumpEvents(1000);
        EXPECT_EQ(editor->test(), ConnectionTestState::idle());
        for (const ConnectionTestState &state : std::as_const(h.states))
            EXPECT_NE(state.kind, Kind::failed) << "a stale result showed: " << state.text.toStdString();
    }
}

// ---- a keyring that cannot be read

namespace {

// A saved MySQL-family record without a name or database, which the editor opens as it
// opens a new one, with its secrets behind an SSH password login.
ConnectionConfig unnamedMariaDB(const QUuid &id = QUuid::createUuid())
{
    ConnectionConfig config(QString(), DatabaseKind::mysql);
    config.id = id;
    config.host = QStringLiteral("db.internal");
    config.port = 3306;
    config.user = QStringLiteral("ann");
    config.ssh = SSHConfig{QStringLiteral("bastion"), 22, QStringLiteral("ann"), SSHAuth::password, QString()};
    return config;
}

// The port of the saved record with `id`.
std::optional<qint64> savedPort(const AppModel &app, const QUuid &id)
{
    // An empty result means that the record is missing, which the tests can tell from a port that
    // stayed at 3306 instead of moving to 3307.
    for (const ConnectionConfig &config : app.configs()) {
        if (config.id == id)
            return config.port;
    }
    return std::nullopt;
}

// Moves the record to another port, so that saving has something to write.
void movePort(ConnectionEditor &editor)
{
    ConnectionConfig moved = editor.config();
    moved.port = 3307;
    editor.setConfig(moved);
}

} // namespace

// The database password's bytes are not text, so the keyring answers the read with a
// failure: the field stays empty, the form says why, and only what the user does to the
// field reaches the keyring.
TEST(ConnectionEditorTest, ASecretThatCouldNotBeReadIsKeptUnlessTheUserChangesIt)
{
    MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
    EditorHarness h;
    // The byte 0xff does not occur in UTF-8, so these bytes cannot be read as text.
    const QByteArray unreadable = QByteArrayLiteral("s\xe9same\xff");

    const struct {
        const char *name;
        std::function<void(ConnectionEditor &)> edit;
        std::optional<QByteArray> dbPassword;
    } cases[] = {
        {"untouched", [](ConnectionEditor &) {}, unreadable},
        {"typed anew", [](ConnectionEditor &e) { e.setDbPassword(QStringLiteral("new")); }, QByteArrayLiteral("new")},
        {"typed and cleared",
         [](ConnectionEditor &e) {
             // The field ends as empty as it began, yet the item must go. What counts is that the
             // user touched the field, not how its value compares with the start.
             e.setDbPassword(QStringLiteral("x"));
             e.setDbPassword(QString());
         },
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionConfig config = unnamedMariaDB();
        runTask(h.app.save(config, QStringLiteral("db-secret"), QStringLiteral("ssh-secret")));
        const QString dbAccount = keychainAccount(config.id, ConnectionSecret::dbPassword);
        // Overwrites the password that the normal save stored, since a QString could not carry
        // these bytes.
        storeRawSecret(dbAccount, unreadable);

        auto editor = h.edit(config);
        EXPECT_TRUE(editor->isNew()) << "no name and no database: the title and paste row of a new one";
        // Waits for both outcomes: one unreadable secret raises the note, while the other still
        // loads into its field.
        ASSERT_TRUE(waitUntil([&] { return editor->keyringNote() && editor->sshSecret() == QStringLiteral("ssh-secret"); }));
        EXPECT_TRUE(editor->dbPassword().isEmpty());
        EXPECT_TRUE(editor->keyringNote()->startsWith(QStringLiteral("The keyring could not be read")))
            << editor->keyringNote()->toStdString();
        // Without this the untouched case would have nothing to save and would not show that a
        // real write leaves the unreadable item alone.
        movePort(*editor);
        c.edit(*editor);
        EXPECT_EQ(runTask(editor->save()), std::nullopt);

        EXPECT_EQ(savedPort(h.app, config.id), 3307);
        EXPECT_EQ(rawSecret(dbAccount), c.dbPassword);
        EXPECT_EQ(stored(config, ConnectionSecret::sshPassword), QStringLiteral("ssh-secret"));
    }
}

// No Secret Service answers while the editor reads; one does by the time the user
// saves. The secrets it could not read are still the record's.
TEST(ConnectionEditorTest, AKeyringOutOfReachWhileEditingLeavesTheSavedSecretsAlone)
{
    const char *idVariable = "MARLOX_TEST_SAVED_CONNECTION";
    const char *busVariable = "MARLOX_TEST_REACHABLE_BUS";
    // This test runs twice: the parent stores the secrets and starts the same test again in a
    // child process, which takes this branch.
    if (inChildWithoutKeyring()) {
        EditorHarness h;
        const ConnectionConfig config = unnamedMariaDB(QUuid::fromString(qEnvironmentVariable(idVariable)));
        // The child has its own folder and an empty store, so it saves the record again under the
        // parent's id. Passing no secrets leaves the keyring items of that id to the parent.
        runTask(h.app.save(config, std::nullopt, std::nullopt));
        auto editor = h.edit(config);
        ASSERT_TRUE(waitUntil([&] { return editor->keyringNote().has_value(); }));
        EXPECT_TRUE(editor->dbPassword().isEmpty());
        EXPECT_TRUE(editor->sshSecret().isEmpty());

        // Puts the real bus address back between the failed read and the save. The keyring can now
        // be written, so a save that took the empty fields at face value would wipe the parent's
        // items.
        qputenv("DBUS_SESSION_BUS_ADDRESS", qgetenv(busVariable));
        movePort(*editor);
        EXPECT_EQ(runTask(editor->save()), std::nullopt);
        EXPECT_EQ(savedPort(h.app, config.id), 3307);
        // Returns before the parent's part, so the child does not start a child of its own.
        return;
    }

    MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
    EditorHarness h;
    const ConnectionConfig config = unnamedMariaDB();
    runTask(h.app.save(config, QStringLiteral("db-secret"), QStringLiteral("ssh-secret")));
    // The id tells the child which record to use. The bus address has to be handed over
    // separately, because the child starts without a keyring to reach.
    rerunWithoutKeyring({{QString::fromLatin1(idVariable), config.id.toString()},
                         {QString::fromLatin1(busVariable), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")}});
    EXPECT_EQ(stored(config, ConnectionSecret::dbPassword), QStringLiteral("db-secret"));
    EXPECT_EQ(stored(config, ConnectionSecret::sshPassword), QStringLiteral("ssh-secret"));
}

TEST(ConnectionEditorTest, WithoutAKeyringTheRecordIsSavedAndTheEditorSaysSo)
{
    if (inChildWithoutKeyring()) {
        EditorHarness h;
        auto editor = h.edit(ConnectionConfig(QString(), DatabaseKind::sqlite));
        // Starts from the editor's own config to keep the id it was opened with, which the checks
        // on the saved record compare against.
        ConnectionConfig config = editor->config();
        config.filePath = h.sqliteFile();
        editor->setConfig(config);
        editor->setDbPassword(QStringLiteral("kept-nowhere"));
        const std::optional<PasswordNotSaved> notSaved = runTask(editor->save());
        ASSERT_TRUE(notSaved);
        // The keyring's own words keep their form; the user reads first what is missing.
        EXPECT_TRUE(notSaved->detail.startsWith(QStringLiteral("Keychain error "))) << notSaved->detail.toStdString();
        EXPECT_TRUE(notSaved->informative.startsWith(QStringLiteral("No system keyring is running")))
            << notSaved->informative.toStdString();
        // The password must not leak through any of the three texts, the keyring's own message
        // included.
        for (const QString &told : {notSaved->text, notSaved->informative, notSaved->detail})
            EXPECT_FALSE(told.contains(QStringLiteral("kept-nowhere")));
        ASSERT_EQ(h.app.configs().size(), 1);
        EXPECT_EQ(h.app.configs().constFirst().id, config.id);
        // Reads the store as well as the app's list, so the record is known to be on disk and not
        // just in memory.
        EXPECT_EQ(h.store.loadConnections().size(), 1);
        EXPECT_EQ(h.app.selectedConnectionID(), config.id) << "a new connection is selected and opened";
        return;
    }

    rerunWithoutKeyring();
}

// What the box says when the keyring did not keep a password: each reason ends its
// sentences once, the command named in it included, and leaves the keyring's own words
// to the detail.
TEST(ConnectionEditorTest, APasswordNotSavedIsToldInWholeSentences)
{
    const struct {
        const char *reason;
        bool serviceMissing;
        const char *opening;
    } cases[] = {{"no Secret Service", true, "No system keyring is running"},
                 {"the keyring refused", false, "The system keyring did not take it"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        // The flag serviceMissing picks the opening sentence. The keyring's message is the same in
        // both cases, so the wording cannot be coming from it.
        const PasswordNotSaved told =
            PasswordNotSaved::of(QStringLiteral("Local PG"), KeychainError(QStringLiteral("Keychain error 8: no bus"), c.serviceMissing));
        EXPECT_EQ(told.text, QStringLiteral("\u201cLocal PG\u201d was saved without its password."));
        EXPECT_TRUE(told.informative.startsWith(QLatin1String(c.opening))) << told.informative.toStdString();
        EXPECT_TRUE(told.informative.contains(QStringLiteral("with Edit Connection."))) << told.informative.toStdString();
        EXPECT_FALSE(told.informative.contains(QStringLiteral("\u2026."))) << told.informative.toStdString();
        EXPECT_EQ(told.detail, QStringLiteral("Keychain error 8: no bus"));
    }
}
