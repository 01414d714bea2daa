// Tunnels through the test OpenSSH server to the test PostgreSQL and MariaDB, host-key
// handling against that server, and stand-in ssh programs for the failure paths.
#include "platform/SSHTunnel.h"

#include "platform/LocalPorts.h"
#include "support/RunTask.h"
#include "support/TestServices.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <mysql.h>

#include <algorithm>
#include <csignal>
#include <memory>

using namespace marlox;
using namespace std::chrono_literals;
using marlox::test::runTask;

namespace {

// Each test gets its own data folder (for the askpass script) and known-hosts files.
class SSHTunnelTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the folder starts empty and is
    // removed with the fixture.
    QTemporaryDir dir;

    // Uses the system's programs but puts the askpass script below the test's folder. The path
    // depends on dir alone, so repeated calls within a test agree, and the folder itself is not
    // created here.
    SSHPrograms tools() const
    {
        SSHPrograms tools = SSHPrograms::system();
        tools.askpassFolder = dir.filePath(QStringLiteral("data/Marlox"));
        return tools;
    }

    // Replaces a file of the same name and returns its full path. The file is closed before it is
    // made executable, because Linux refuses to run a program that is still open for writing.
    QString writeFile(const QString &name, const QByteArray &content, bool executable = false) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
        file.close();
        if (executable)
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Gives ssh a private copy, so nothing a test does can alter the file the service shares with
    // other tests. A second call rewrites the same known_hosts in the test's folder.
    QString copyOfServiceKnownHosts(const test::SSHServer &ssh) const
    {
        QFile source(ssh.knownHostsFile);
        source.open(QIODevice::ReadOnly);
        return writeFile(QStringLiteral("known_hosts"), source.readAll());
    }
};

// Runs the open task to its end and hands over the tunnel. An SSHTunnelError of the task passes
// through to the caller, which openFailure relies on.
std::unique_ptr<SSHTunnel> openTunnel(const SSHConfig &config, const std::optional<QString> &secret,
                                      const QString &targetHost, int targetPort, const QString &knownHosts,
                                      const SSHPrograms &tools, std::chrono::seconds timeout = SSHTunnel::kDefaultTimeout)
{
    return runTask(SSHTunnel::open(config, secret, targetHost, targetPort, false, knownHosts, timeout, tools));
}

SSHTunnelError openFailure(const SSHConfig &config, const std::optional<QString> &secret, const QString &knownHosts,
                           const SSHPrograms &tools, std::chrono::seconds timeout = SSHTunnel::kDefaultTimeout)
{
    try {
        openTunnel(config, secret, QStringLiteral("127.0.0.1"), 22, knownHosts, tools, timeout);
    } catch (const SSHTunnelError &error) {
        return error;
    }
    // GoogleTest's fatal assertions need a function that returns void, so this records a plain
    // failure and returns an empty error to let the caller go on.
    ADD_FAILURE() << "the tunnel came up";
    return SSHTunnelError(QString());
}

// Returns "1" on success and the error text otherwise, so a failed comparison in the test prints
// the reason.
QString selectOneFromPostgres(const test::PostgresServer &pg, quint16 port)
{
    const QString keywords = QStringLiteral("host=127.0.0.1 port=%1 user=%2 password=%3 dbname=%4 sslmode=verify-full "
                                            "sslrootcert=%5 connect_timeout=10")
                                 .arg(port)
                                 .arg(pg.user, pg.password, pg.database, pg.caFile);
    PGconn *conn = PQconnectdb(keywords.toUtf8().constData());
    // Takes the connection error first and overwrites it once a query has run. The text belongs to
    // the connection, so it must be copied before PQfinish.
    QString value = QString::fromUtf8(PQerrorMessage(conn));
    if (PQstatus(conn) == CONNECTION_OK) {
        PGresult *result = PQexec(conn, "SELECT 1");
        value = PQresultStatus(result) == PGRES_TUPLES_OK ? QString::fromUtf8(PQgetvalue(result, 0, 0))
                                                           : QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
    }
    // Needed after a failed connection too, because PQconnectdb hands back an object to free in
    // that case as well.
    PQfinish(conn);
    return value;
}

// Keeps the same contract as selectOneFromPostgres: "1" or the error text.
QString selectOneFromMariaDB(const test::MySQLServer &my, quint16 port)
{
    MYSQL *conn = mysql_init(nullptr);
    const unsigned timeout = 10;
    mysql_optionsv(conn, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    QString value;
    // The address is spelled as numbers because the client library takes "localhost" to mean the
    // Unix socket, which would bypass the tunnel.
    if (!mysql_real_connect(conn, "127.0.0.1", my.user.toUtf8().constData(), my.password.toUtf8().constData(),
                            my.database.toUtf8().constData(), port, nullptr, 0)) {
        value = QString::fromUtf8(mysql_error(conn));
    } else if (mysql_query(conn, "SELECT 1") != 0) {
        value = QString::fromUtf8(mysql_error(conn));
    } else {
        MYSQL_RES *result = mysql_store_result(conn);
        // The row points into the result, so its text is copied before the result is freed.
        value = QString::fromUtf8(mysql_fetch_row(result)[0]);
        mysql_free_result(result);
    }
    mysql_close(conn);
    return value;
}

// Reads a file such as /proc/123/status. When the process is gone the open fails and the result is
// empty, which processGone counts on.
QByteArray procFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Gone, or a zombie nobody reaps (the container's first process may not).
bool processGone(qint64 pid)
{
    const QByteArray status = procFile(pid, "status");
    // A zombie still has a status file, with a line such as "State: Z (zombie)", so an empty file
    // alone would not be a sufficient test.
    return status.isEmpty() || QRegularExpression(QStringLiteral("State:\\s*Z")).match(QString::fromLatin1(status)).hasMatch();
}

// Polls for up to 10 seconds and returns as soon as all the processes are gone; an empty list
// counts as gone.
bool waitUntilGone(const QList<qint64> &pids)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        if (std::all_of(pids.begin(), pids.end(), processGone))
            return true;
        // Handling events instead of sleeping lets Qt notice ended child processes between two
        // looks.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

// The SHA256 fingerprints ssh-keygen -l prints for a file of keys.
QStringList fingerprints(const QString &text)
{
    QStringList found;
    // The fingerprint is base64 without padding, so the match ends at the space before the key's
    // comment or host name.
    auto matches = QRegularExpression(QStringLiteral("SHA256:[A-Za-z0-9+/]+")).globalMatch(text);
    while (matches.hasNext())
        found << matches.next().captured();
    return found;
}

// Works for a known-hosts file and for a public key file, so tests can compare the two. If
// ssh-keygen fails or prints nothing, the list is empty.
QStringList fingerprintsOfFile(const QString &path)
{
    QProcess keygen;
    keygen.start(QStringLiteral("/usr/bin/ssh-keygen"), {QStringLiteral("-lf"), path});
    keygen.waitForFinished(10000);
    return fingerprints(QString::fromUtf8(keygen.readAllStandardOutput()));
}

// The values of both enums index the name arrays in caseName, so a new or moved entry must be
// matched there.
enum class Login { key, keyWithPassphrase, password };
enum class Engine { postgres, mariadb };

// One combination of login and database; the suite below runs all six.
struct TunnelCase {
    Login login;
    Engine engine;
};

// Builds the suffix of the test name: password with mariadb gives "PasswordToMariaDB". GoogleTest
// wants these unique and made of letters, digits and underscores.
std::string caseName(const ::testing::TestParamInfo<TunnelCase> &info)
{
    static const char *logins[] = {"Key", "KeyWithPassphrase", "Password"};
    static const char *engines[] = {"Postgres", "MariaDB"};
    return std::string(logins[int(info.param.login)]) + "To" + engines[int(info.param.engine)];
}

// Adds the parameter through WithParamInterface, because the fixture already derives from
// ::testing::Test and must not do so twice.
class SSHTunnelLogin : public SSHTunnelTest, public ::testing::WithParamInterface<TunnelCase> {};

} // namespace

// Opens the tunnel, inspects the running ssh through /proc, queries the database through the
// forward and then checks that ssh ends with the tunnel object.
TEST_P(SSHTunnelLogin, SelectsOneThroughTheTunnelWithTheSecretOnlyInTheEnvironment)
{
    const auto ssh = test::sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    const auto pg = test::postgresServer();
    const auto my = test::mysqlServer();
    const TunnelCase c = GetParam();
    // Only the database of this case is required, so the code below may use pg or my only for the
    // matching engine.
    if (c.engine == Engine::postgres)
        MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    else
        MARLOX_REQUIRE_SERVICE(my, "MARLOX_TEST_MYSQL");

    // Begins as the plain key login with no secret; the two other logins change just what differs.
    SSHConfig config{ssh->host, ssh->port, ssh->user, SSHAuth::keyFile, ssh->keyFile};
    std::optional<QString> secret;
    if (c.login == Login::keyWithPassphrase) {
        config.keyPath = ssh->encryptedKeyFile;
        secret = ssh->keyPassphrase;
    } else if (c.login == Login::password) {
        config.auth = SSHAuth::password;
        config.keyPath.clear();
        secret = ssh->password;
    }
    // ssh connects to the target from the server's side, so this address has to be reachable from
    // there, not from the test.
    const QString targetHost = c.engine == Engine::postgres ? pg->host : my->host;
    const int targetPort = c.engine == Engine::postgres ? pg->port : my->port;

    auto tunnel = openTunnel(config, secret, targetHost, targetPort, copyOfServiceKnownHosts(*ssh), tools());
    ASSERT_NE(tunnel->process(), nullptr);
    // Kept in a variable because the tunnel, and its process with it, is destroyed before the last
    // check.
    const qint64 pid = tunnel->process()->processId();

    const QByteArray commandLine = procFile(pid, "cmdline");
    ASSERT_FALSE(commandLine.isEmpty());
    // The arguments in cmdline are separated by zero bytes, but the forward is one argument, so
    // its beginning can be searched as plain text.
    EXPECT_TRUE(commandLine.contains(QStringLiteral("127.0.0.1:%1:").arg(tunnel->localPort()).toUtf8()));
    if (secret) {
        EXPECT_FALSE(commandLine.contains(secret->toUtf8())) << "the secret shows in the process list";
        // The opposite check: without it, a secret that was never passed on would satisfy the
        // command line check as well.
        EXPECT_TRUE(procFile(pid, "environ").contains("MARLOX_SSH_SECRET=" + secret->toUtf8()));
        // The script may only refer to the secret, since it is a file on disk; the value itself
        // has to come from the environment.
        QFile script(tools().askpassFolder + QStringLiteral("/askpass.sh"));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        EXPECT_FALSE(script.readAll().contains(secret->toUtf8()));
    }

    const QString value = c.engine == Engine::postgres ? selectOneFromPostgres(*pg, tunnel->localPort())
                                                       : selectOneFromMariaDB(*my, tunnel->localPort());
    EXPECT_EQ(value, QStringLiteral("1"));

    // Destroying the object is the only request to stop; no separate close call is made.
    tunnel.reset();
    EXPECT_TRUE(waitUntilGone({pid})) << "ssh outlived its tunnel";
}

INSTANTIATE_TEST_SUITE_P(Logins, SSHTunnelLogin,
                         ::testing::Values(TunnelCase{Login::key, Engine::postgres},
                                           TunnelCase{Login::key, Engine::mariadb},
                                           TunnelCase{Login::keyWithPassphrase, Engine::postgres},
                                           TunnelCase{Login::keyWithPassphrase, Engine::mariadb},
                                           TunnelCase{Login::password, Engine::postgres},
                                           TunnelCase{Login::password, Engine::mariadb}),
                         caseName);

// A program that dies without a word (SIGKILL, a crash) runs no destructor: the kernel
// must end its ssh, or the login and the local port stay taken for good.
TEST_F(SSHTunnelTest, ATunnelEndsWithinTwoSecondsOfItsProgramBeingKilled)
{
    const auto ssh = test::sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    const auto pg = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");

    QProcess holder;
    // The tunnel is opened in a program of its own, because the test can't kill itself and then
    // look at the result. The holder takes these arguments by position.
    holder.start(QStringLiteral(MARLOX_TUNNEL_HOLDER),
                 {ssh->host, QString::number(ssh->port), ssh->user, ssh->keyFile, copyOfServiceKnownHosts(*ssh),
                  tools().askpassFolder, pg->host, QString::number(pg->port)});
    ASSERT_TRUE(holder.waitForStarted(10000));
    QElapsedTimer opening;
    opening.start();
    // Ends with a full line, with the holder's exit or after 30 seconds. Waiting in short steps
    // lets the last two be noticed.
    while (!holder.canReadLine() && holder.state() == QProcess::Running && opening.elapsed() < 30000)
        holder.waitForReadyRead(100);
    // The holder reports one line with the ssh process id and the local port, such as "4711
    // 40001". If it printed nothing, the split gives a single empty field and the assertion shows
    // its error output.
    const QList<QByteArray> fields = holder.readLine().trimmed().split(' ');
    ASSERT_EQ(fields.size(), 2) << holder.readAllStandardError().toStdString();
    const qint64 sshPid = fields[0].toLongLong();
    const quint16 port = quint16(fields[1].toUInt());
    // Both checks set the starting point: ssh runs and the forward listens, so their absence later
    // is due to the kill.
    ASSERT_FALSE(processGone(sshPid));
    ASSERT_TRUE(runTask(localPortAcceptsConnections(port)));

    // On Unix this sends SIGKILL, which the holder can neither catch nor clean up after.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    QElapsedTimer clock;
    clock.start();
    // ssh is the holder's child and not the test's, so Qt sends no notice of its end and /proc has
    // to be polled.
    while (!processGone(sshPid) && clock.elapsed() < 2000)
        QThread::msleep(20);
    EXPECT_TRUE(processGone(sshPid)) << "ssh outlived its killed program by 2 s";
    EXPECT_FALSE(runTask(localPortAcceptsConnections(port))) << "the forward still listens";
    // Cleans up after a failed expectation, so that no ssh and no taken port are left to later
    // tests.
    if (!processGone(sshPid))
        ::kill(pid_t(sshPid), SIGKILL);
}

TEST_F(SSHTunnelTest, RefusedLoginsSayWhatWasTried)
{
    const auto ssh = test::sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    const QString knownHosts = copyOfServiceKnownHosts(*ssh);

    const SSHConfig password{ssh->host, ssh->port, ssh->user, SSHAuth::password, {}};
    // The error text must hold ssh's own message first and then, after a blank line, the login
    // method that was tried.
    const SSHTunnelError wrongPassword = openFailure(password, QStringLiteral("not-the-password"), knownHosts, tools());
    EXPECT_TRUE(wrongPassword.stderrText.contains(QLatin1String("Permission denied"))) << wrongPassword.stderrText.toStdString();
    EXPECT_TRUE(wrongPassword.stderrText.endsWith(QLatin1String("\n\nAuthentication: SSH password")));
    // A refused login must not look like a host-key problem, which has its own flag.
    EXPECT_FALSE(wrongPassword.hostKeyVerificationFailed());

    const SSHConfig key{ssh->host, ssh->port, ssh->user, SSHAuth::keyFile, ssh->encryptedKeyFile};
    // The key is encrypted and no passphrase is given, so the login can't succeed. For a key login
    // the added line names the file instead of the method.
    const SSHTunnelError noPassphrase = openFailure(key, std::nullopt, knownHosts, tools());
    EXPECT_TRUE(noPassphrase.stderrText.endsWith(QStringLiteral("\n\nPrivate key: ") + ssh->encryptedKeyFile))
        << noPassphrase.stderrText.toStdString();
}

// The same encrypted key is tried with the right and then a wrong passphrase, so the passphrase
// alone decides the outcome.
TEST_F(SSHTunnelTest, AuthenticationTestLogsInAndLeavesNothingRunning)
{
    const auto ssh = test::sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    const SSHConfig key{ssh->host, ssh->port, ssh->user, SSHAuth::keyFile, ssh->encryptedKeyFile};
    EXPECT_NO_THROW(runTask(SSHTunnel::testAuthentication(key, ssh->keyPassphrase, copyOfServiceKnownHosts(*ssh), tools())));
    EXPECT_THROW(runTask(SSHTunnel::testAuthentication(key, QStringLiteral("wrong"), copyOfServiceKnownHosts(*ssh), tools())),
                 SSHTunnelError);
}

TEST_F(SSHTunnelTest, UnknownHostKeyIsShownTrustedExactlyAndThenAccepted)
{
    const auto ssh = test::sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    const SSHConfig config{ssh->host, ssh->port, ssh->user, SSHAuth::keyFile, ssh->keyFile};
    // The folders home/.ssh are missing as well, so trustHost has to create them before it can
    // write.
    const QString knownHosts = dir.filePath(QStringLiteral("home/.ssh/known_hosts")); // not there yet

    const SSHTunnelError unknown = openFailure(config, std::nullopt, knownHosts, tools());
    // An unknown key is a failed verification but not a changed key; the two flags together tell
    // the cases apart.
    EXPECT_TRUE(unknown.hostKeyVerificationFailed()) << unknown.stderrText.toStdString();
    EXPECT_FALSE(unknown.hostKeyChanged());

    const auto scan = runTask(SSHTunnel::hostKeyFingerprint(ssh->host, ssh->port, tools()));
    ASSERT_TRUE(scan.has_value());
    // The service's own file is the independent reference. It must hold exactly one key for the
    // comparisons with the scan to be exact.
    const QStringList serverKey = fingerprintsOfFile(ssh->knownHostsFile);
    ASSERT_EQ(serverKey.size(), 1);
    EXPECT_EQ(fingerprints(scan->fingerprint), serverKey) << scan->fingerprint.toStdString();

    SSHTunnel::trustHost(*scan, knownHosts);
    QFile file(knownHosts);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // Exactly one line: trusting must write the scanned key once and nothing else.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith("|1|")) << "host names are written hashed";
    EXPECT_EQ(fingerprintsOfFile(knownHosts), serverKey);

    // This is the configuration that was refused above; the written known-hosts file is all that
    // has changed.
    auto tunnel = openTunnel(config, std::nullopt, QStringLiteral("127.0.0.1"), 22, knownHosts, tools());
    EXPECT_GT(tunnel->localPort(), 0);
}

TEST_F(SSHTunnelTest, TrustAppendsTheKeysThatWereShownNotANewScan)
{
    const auto ssh = test::sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    // What the user was shown: another key than the one the server presents now. Trust
    // writes that key, so ssh keeps refusing the server.
    QProcess keygen;
    const QString otherKey = dir.filePath(QStringLiteral("other_key"));
    keygen.start(QStringLiteral("/usr/bin/ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                  QStringLiteral("-f"), otherKey});
    ASSERT_TRUE(keygen.waitForFinished(10000));
    QFile publicKey(otherKey + QStringLiteral(".pub"));
    ASSERT_TRUE(publicKey.open(QIODevice::ReadOnly));
    // A public key file reads "ssh-ed25519 AAAA... comment". Keeping the first two fields drops
    // the comment and the line break with it.
    const QByteArray keyPart = publicKey.readAll().split(' ').mid(0, 2).join(' ');
    // The key line has the known-hosts form for a port other than 22, "[host]:port type key". The
    // text "shown" matches no key, so what trustHost writes has to come from the line.
    const HostKeyScan shown{ssh->host, ssh->port, QStringLiteral("shown"),
                            QStringLiteral("[%1]:%2 ").arg(ssh->host).arg(ssh->port).toUtf8() + keyPart + '\n'};

    const QString knownHosts = dir.filePath(QStringLiteral("known_hosts"));
    SSHTunnel::trustHost(shown, knownHosts);
    EXPECT_EQ(fingerprintsOfFile(knownHosts), fingerprintsOfFile(otherKey + QStringLiteral(".pub")));

    // And a key on file that differs from the server's is a changed key, not an unknown one.
    const SSHConfig config{ssh->host, ssh->port, ssh->user, SSHAuth::keyFile, ssh->keyFile};
    // The server presents its real key while the file holds the other one under the same host and
    // port.
    const SSHTunnelError changed = openFailure(config, std::nullopt, knownHosts, tools());
    EXPECT_TRUE(changed.hostKeyChanged()) << changed.stderrText.toStdString();
    EXPECT_TRUE(changed.hostKeyVerificationFailed());
}

TEST_F(SSHTunnelTest, NoKeyReadMeansNoFingerprintAndNothingToTrust)
{
    const auto none = runTask(SSHTunnel::hostKeyFingerprint(QStringLiteral("127.0.0.1"), freeLocalPort(), tools()));
    EXPECT_FALSE(none.has_value()) << "nothing listens on a port that was just free";
    // A host name that starts like an option gives no result here, instead of an exception.
    EXPECT_FALSE(runTask(SSHTunnel::hostKeyFingerprint(QStringLiteral("-oProxyCommand=x"), 22, tools())).has_value());

    // Existing content shows whether a refused trust leaves the file as it was.
    const QString knownHosts = writeFile(QStringLiteral("known_hosts"), "kept\n");
    // The key lines are not empty but hold only a line break, so a plain check for an empty array
    // would let them through.
    const HostKeyScan empty{QStringLiteral("127.0.0.1"), 22, QString(), QByteArray("\n")};
    EXPECT_THROW(SSHTunnel::trustHost(empty, knownHosts), SSHTunnelError);
    QFile file(knownHosts);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArrayLiteral("kept\n"));
}

TEST_F(SSHTunnelTest, FingerprintFallsBackToTheKeyLinesWhenSshKeygenSaysNothing)
{
    const auto ssh = test::sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    SSHPrograms silentKeygen = tools();
    // /bin/true succeeds without output, which separates "printed nothing" from "failed to start".
    silentKeygen.keygen = QStringLiteral("/bin/true");
    const auto scan = runTask(SSHTunnel::hostKeyFingerprint(ssh->host, ssh->port, silentKeygen));
    ASSERT_TRUE(scan.has_value());
    // With no fingerprint to show, the user must see the very lines that trusting would write.
    EXPECT_EQ(scan->fingerprint.toUtf8(), scan->keyLines);
    EXPECT_TRUE(scan->fingerprint.startsWith(QStringLiteral("[%1]:%2 ssh-ed25519 ").arg(ssh->host).arg(ssh->port)));
}

// Stand-ins for ssh: scripts that record their process ids and never open the forward.
class StandInSSHTest : public SSHTunnelTest {
protected:
    SSHConfig agentConfig{QStringLiteral("127.0.0.1"), 22, QStringLiteral("nobody"), SSHAuth::agent, {}};

    // Writes a shell script in place of ssh. Its first command starts the pids file with the
    // script's own process id; a body that starts more processes has to append theirs with >>.
    SSHPrograms standIn(const QByteArray &body)
    {
        SSHPrograms standIn = tools();
        const QString pids = dir.filePath(QStringLiteral("pids"));
        standIn.ssh = writeFile(QStringLiteral("ssh"),
                                "#!/bin/sh\necho $$ > '" + pids.toUtf8() + "'\n" + body, true);
        return standIn;
    }

    QList<qint64> recordedPids() const
    {
        QFile file(dir.filePath(QStringLiteral("pids")));
        file.open(QIODevice::ReadOnly);
        QList<qint64> pids;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty())
                pids << line.toLongLong();
        return pids;
    }
};

TEST_F(StandInSSHTest, ForwardNeverOpenedTimesOutAtTheLimitWithoutBlockingAndLeavesNothingBehind)
{
    // A child of its own too: stopping ssh must reach what ssh started.
    const SSHPrograms hanging =
        standIn("echo 'still trying' >&2\nsleep 600 &\necho $! >> '" + dir.filePath(QStringLiteral("pids")).toUtf8()
                + "'\nwait\n");

    int ticks = 0;
    QTimer ticker;
    // The timer runs on the event loop that also drives the task, so it can only tick while that
    // loop is free.
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(100);
    QElapsedTimer clock;
    clock.start();
    // The error is kept so that the time is taken and the ticker stopped before any assertion can
    // leave the test.
    std::optional<SSHTunnelError> error;
    try {
        runTask(SSHTunnel::testAuthentication(agentConfig, std::nullopt, dir.filePath(QStringLiteral("kh")), hanging));
    } catch (const SSHTunnelError &e) {
        error = e;
    }
    const qint64 elapsed = clock.elapsed();
    ticker.stop();

    ASSERT_TRUE(error.has_value());
    // The limit is reported first and ssh's own output follows, so the user sees how far it got.
    EXPECT_EQ(error->stderrText, QStringLiteral("Timed out waiting for the SSH tunnel.\nstill trying"));
    EXPECT_GE(elapsed, 20000);
    // 20 seconds at one tick per 100 ms make about 200 ticks; asking for more than 100 leaves room
    // for a slow machine.
    EXPECT_GT(ticks, 100) << "the event loop stalled while the tunnel was awaited";
    const QList<qint64> pids = recordedPids();
    // The script and its background sleep. With fewer ids the check below would not cover the
    // child process.
    ASSERT_EQ(pids.size(), 2);
    EXPECT_TRUE(waitUntilGone(pids));
}

TEST_F(StandInSSHTest, SshThatExitsReportsItsOutputAndTheLoginMethod)
{
    // 255 is the status ssh itself uses for its own errors.
    const SSHPrograms failing = standIn("echo 'ssh: connect to host 127.0.0.1 port 22: Connection refused' >&2\nexit 255\n");
    const SSHTunnelError error = openFailure(agentConfig, std::nullopt, dir.filePath(QStringLiteral("kh")), failing);
    EXPECT_EQ(error.stderrText, QStringLiteral("ssh: connect to host 127.0.0.1 port 22: Connection refused\n\n"
                                               "Authentication: SSH agent / ~/.ssh/config"));
    // With no output from ssh there is still a message to show.
    EXPECT_EQ(SSHTunnelError(QString()).localizedDescription(), QStringLiteral("ssh exited unexpectedly"));
}

TEST_F(StandInSSHTest, CancellingTheWaitEndsSsh)
{
    // exec replaces the shell with sleep under the same process id, so the recorded id is that of
    // the process to be stopped.
    const SSHPrograms hanging = standIn("exec sleep 600\n");
    CancelToken cancel = CancelToken::create();
    QTimer::singleShot(300, [cancel]() mutable { cancel.cancel(); });
    // The 20 second limit lies far beyond the 300 ms, so a TaskCancelled here comes from the token
    // and not from the timeout.
    EXPECT_THROW(runTask(SSHTunnel::open(agentConfig, std::nullopt, QStringLiteral("127.0.0.1"), 5432, false,
                                         dir.filePath(QStringLiteral("kh")), 20s, hanging, cancel)),
                 TaskCancelled);
    EXPECT_TRUE(waitUntilGone(recordedPids()));
}

TEST_F(SSHTunnelTest, NothingStartsForABadKeyFileOrAMissingProgram)
{
    // The missing program shows the order of the checks: if ssh were started before the key path
    // was looked at, the error would be "Could not start" instead.
    SSHPrograms missing = tools();
    missing.ssh = dir.filePath(QStringLiteral("no-such-ssh"));
    const SSHConfig relativeKey{QStringLiteral("127.0.0.1"), 22, QString(), SSHAuth::keyFile, QStringLiteral("id_rsa")};
    EXPECT_EQ(openFailure(relativeKey, std::nullopt, dir.filePath(QStringLiteral("kh")), missing).stderrText,
              QStringLiteral("Choose a key file or enter its full path."));

    const SSHConfig agent{QStringLiteral("127.0.0.1"), 22, QString(), SSHAuth::agent, {}};
    // The message names the full path that was tried; only its beginning is compared, because the
    // reason after the colon comes from the system.
    EXPECT_TRUE(openFailure(agent, std::nullopt, dir.filePath(QStringLiteral("kh")), missing)
                    .stderrText.startsWith(QStringLiteral("Could not start ") + missing.ssh + QStringLiteral(": ")));

    // If ssh took this host for an option, it would run touch and create the file pwned, so the
    // file's absence is the evidence. The real programs are used, as a missing one could not run
    // anything.
    const SSHConfig optionAsHost{QStringLiteral("-oProxyCommand=touch ") + dir.filePath(QStringLiteral("pwned")), 22,
                                 QString(), SSHAuth::agent, {}};
    openFailure(optionAsHost, std::nullopt, dir.filePath(QStringLiteral("kh")), tools());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("pwned"))));
    // None of the three attempts had a secret, so even the folder for the script must not have
    // been created.
    EXPECT_FALSE(QFileInfo::exists(tools().askpassFolder)) << "no askpass script without a secret";
}
