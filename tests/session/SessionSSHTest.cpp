// Sessions through the test sshd: a tunnel to the real PostgreSQL, the question about an
// unknown host key and its answer, and a changed key that is never offered for trust.
#include "platform/SSHTunnel.h"
#include "session/SessionTestSupport.h"
#include "support/RunTask.h"
#include "support/ServerSessionGuard.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>

using namespace marlox;
using namespace marlox::test;

namespace {

struct Tunnelled {
    AppHarness harness;
    QTemporaryDir folder;
    Session *session = nullptr;
    QString knownHosts;
};

// A PostgreSQL connection through the test sshd with the plain key, checking host keys
// against `knownHostsText`.
std::unique_ptr<Tunnelled> tunnelledPostgres(const PostgresServer &pg, const SSHServer &ssh,
                                             const QByteArray &knownHostsText)
{
    auto t = std::make_unique<Tunnelled>();
    t->knownHosts = t->folder.filePath(QStringLiteral("known_hosts"));
    QFile file(t->knownHosts);
    file.open(QIODevice::WriteOnly);
    file.write(knownHostsText);
    file.close();
    ConnectionConfig config = postgresConfig(pg);
    config.ssh = SSHConfig{ssh.host, ssh.port, ssh.user, SSHAuth::keyFile, ssh.keyFile};
    t->session = t->harness.add(config, pg.password);
    t->session->setKnownHostsFile(t->knownHosts);
    return t;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

bool processAlive(qint64 pid)
{
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid))
        && !readAll(QStringLiteral("/proc/%1/status").arg(pid)).contains("State:\tZ");
}

// Disconnects and waits until ssh has gone and its process object has been released,
// which happens on the event loop once ssh has exited.
void disconnectAndLetSshEnd(Session *session)
{
    const qint64 sshPid = session->tunnel() ? session->tunnel()->process()->processId() : 0;
    session->disconnect();
    EXPECT_FALSE(session->tunnel());
    if (sshPid > 0) {
        EXPECT_TRUE(waitUntil([&] { return !processAlive(sshPid); }));
    }
    pumpEvents(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every case needs the test PostgreSQL and sshd.
class TunnelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
        MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    }

    // A tunnelled session to PostgreSQL that trusts the server's own host key, connected;
    // `sshPid` is its ssh. Call through ASSERT_NO_FATAL_FAILURE.
    void connectTrusted(std::unique_ptr<Tunnelled> &t, qint64 &sshPid)
    {
        t = tunnelledPostgres(*pg, *ssh, readAll(ssh->knownHostsFile));
        connectOrFail(t->session);
        ASSERT_TRUE(t->session->tunnel());
        sshPid = t->session->tunnel()->process()->processId();
    }

    const std::optional<PostgresServer> pg = postgresServer();
    const std::optional<SSHServer> ssh = sshServer();
};

using SessionSSH = TunnelTest;

} // namespace

TEST_F(SessionSSH, ConnectsThroughTheTunnelAndEndsSshOnDisconnect)
{
    std::unique_ptr<Tunnelled> t;
    qint64 sshPid = 0;
    ASSERT_NO_FATAL_FAILURE(connectTrusted(t, sshPid));
    EXPECT_TRUE(processAlive(sshPid));
    const auto tab = queryTab(t->session);
    const QList<QueryResult> results = runTask(t->session->run(QStringLiteral("SELECT inet_server_port()"), std::nullopt,
                                                               tab.get(), false));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].rows.value(0, 0), QString::number(pg->port)) << "the server sees the forwarded connection";

    disconnectAndLetSshEnd(t->session);
    EXPECT_FALSE(processAlive(sshPid));
}

TEST_F(SessionSSH, AnUnknownHostKeyIsAskedAboutAndTrustingItConnects)
{
    auto t = tunnelledPostgres(*pg, *ssh, QByteArray());

    runTask(t->session->connect());
    EXPECT_EQ(t->session->state().kind(), SessionState::failed);
    ASSERT_TRUE(t->session->hostKeyPrompt());
    const HostKeyPrompt prompt = *t->session->hostKeyPrompt();
    EXPECT_EQ(prompt.id(), ssh->host + u':' + QString::number(ssh->port));
    const auto scan = runTask(SSHTunnel::hostKeyFingerprint(ssh->host, ssh->port));
    ASSERT_TRUE(scan);
    EXPECT_EQ(prompt.fingerprint, scan->fingerprint);
    EXPECT_TRUE(readAll(t->knownHosts).isEmpty()) << "nothing is trusted before the user answers";

    runTask(t->session->trustHostAndConnect());
    EXPECT_FALSE(t->session->hostKeyPrompt());
    EXPECT_EQ(t->session->state().kind(), SessionState::connected) << t->session->state().message().toStdString();
    EXPECT_FALSE(readAll(t->knownHosts).isEmpty());
    disconnectAndLetSshEnd(t->session);
}

TEST_F(SessionSSH, AChangedHostKeyIsRefusedWithoutAnOfferToTrustIt)
{
    // A key of the right type for this host and port, but not the server's.
    QTemporaryDir keys;
    const QString other = keys.filePath(QStringLiteral("other"));
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                               QStringLiteral("-N"), QString(), QStringLiteral("-f"), other});
    ASSERT_TRUE(keygen.waitForFinished(10000));
    const QByteArray publicKey = readAll(other + QStringLiteral(".pub")).split(' ').mid(0, 2).join(' ');
    const QByteArray line = QStringLiteral("[%1]:%2 ").arg(ssh->host).arg(ssh->port).toUtf8() + publicKey + '\n';
    auto t = tunnelledPostgres(*pg, *ssh, line);

    runTask(t->session->connect());
    EXPECT_EQ(t->session->state().kind(), SessionState::failed);
    EXPECT_TRUE(t->session->state().message().contains(QStringLiteral("REMOTE HOST IDENTIFICATION HAS CHANGED")))
        << t->session->state().message().toStdString();
    pumpEvents(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(t->session->hostKeyPrompt());
    EXPECT_EQ(readAll(t->knownHosts), line);
}

// Nothing runs, so no statement would notice: the session learns of a dead tunnel from
// its ssh ending, says why at once, and connects again.
TEST_F(SessionSSH, ATunnelThatDiesWhileIdleFailsTheSessionAtOnceWithTheReason)
{
    std::unique_ptr<Tunnelled> t;
    qint64 sshPid = 0;
    ASSERT_NO_FATAL_FAILURE(connectTrusted(t, sshPid));

    ASSERT_EQ(::kill(pid_t(sshPid), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return t->session->state().is(SessionState::failed); }, 5000))
        << "the session still says " << t->session->state().message().toStdString();
    const QString reason = QStringLiteral("Connection lost: The SSH tunnel closed: ssh exited unexpectedly");
    EXPECT_EQ(t->session->state(), SessionState::failedWith(reason + QStringLiteral(". Reconnect to continue.")));
    EXPECT_FALSE(t->session->connection());
    EXPECT_FALSE(t->session->tunnel());

    connectOrFail(t->session);
    const auto tab = queryTab(t->session);
    const QList<QueryResult> after = runTask(t->session->run(QStringLiteral("SELECT 1"), std::nullopt, tab.get(), false));
    ASSERT_EQ(after.size(), 1);
    EXPECT_FALSE(after.first().error);
    disconnectAndLetSshEnd(t->session);
}

// A statement that was running hears of the dead tunnel first, from the engine's TLS or
// socket layer; the user hears that the tunnel closed.
TEST_F(SessionSSH, ATunnelThatDiesUnderARunningStatementIsNamedAsTheCause)
{
    std::unique_ptr<Tunnelled> t;
    qint64 sshPid = 0;
    ASSERT_NO_FATAL_FAILURE(connectTrusted(t, sshPid));
    const ServerSessionGuard orphan(*t->session);
    const auto tab = queryTab(t->session);
    Started<QList<QueryResult>> sleeping(
        t->session->run(QStringLiteral("SELECT pg_sleep(600)"), std::nullopt, tab.get(), true));
    pumpEvents(500);
    ASSERT_FALSE(sleeping.done());

    ASSERT_EQ(::kill(pid_t(sshPid), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return sleeping.done(); }, 20000));
    EXPECT_EQ(t->session->state(),
              SessionState::failedWith(QStringLiteral("Connection lost: The SSH tunnel closed: ssh exited unexpectedly. "
                                                      "Reconnect to continue.")))
        << t->session->state().message().toStdString();
    for (const SessionMessage &message : t->session->messages()) {
        if (message.isError) {
            EXPECT_TRUE(message.text.contains(QStringLiteral("The SSH tunnel closed"))) << message.text.toStdString();
        }
    }
    EXPECT_FALSE(t->session->tunnel());
    connectOrFail(t->session);
    disconnectAndLetSshEnd(t->session);
}

namespace {

// A tunnel whose ssh stops running (as behind a dead route, or a suspended process)
// keeps its local socket open and passes nothing: a statement through it must still
// end, with or without the user's Cancel, and the session must be able to reconnect.
class StalledTunnel : public TunnelTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StalledTunnel, FailsTheSessionWithinABoundedTimeAndReconnects)
{
    const bool userCancels = GetParam();
    std::unique_ptr<Tunnelled> t;
    qint64 sshPid = 0;
    ASSERT_NO_FATAL_FAILURE(connectTrusted(t, sshPid));
    const ServerSessionGuard orphan(*t->session);
    const auto tab = queryTab(t->session);

    Started<QList<QueryResult>> sleeping(
        t->session->run(QStringLiteral("SELECT pg_sleep(600)"), std::nullopt, tab.get(), true));
    // The tunnel stops under a statement the server runs, not under one still on its way:
    // a fixed pause was too short on a loaded machine.
    ASSERT_TRUE(waitUntil([&] { return orphan.runs(QStringLiteral("SELECT pg_sleep(600)")); }));
    ASSERT_FALSE(sleeping.done());
    ASSERT_EQ(::kill(pid_t(sshPid), SIGSTOP), 0);
    if (userCancels)
        t->session->cancel(tab.get());

    const int boundMs = userCancels ? 25000 : 60000;
    ASSERT_TRUE(waitUntil([&] { return t->session->state().is(SessionState::failed); }, boundMs));
    const QString reason = userCancels ? QStringLiteral("The server did not answer the cancel request")
                                       : QStringLiteral("The SSH tunnel stopped passing data to the server");
    EXPECT_EQ(t->session->state(),
              SessionState::failedWith(QStringLiteral("Connection lost: ") + reason + QStringLiteral(". Reconnect to continue.")));
    EXPECT_TRUE(t->session->running().isEmpty()) << "the stalled run no longer holds the session";
    EXPECT_TRUE(waitUntil([&] { return !processAlive(sshPid); })) << "the stopped ssh is ended";
    EXPECT_TRUE(waitUntil([&] { return sleeping.done(); })) << "the waiting call ends with its tunnel";

    connectOrFail(t->session);
    const QList<QueryResult> after =
        runTask(t->session->run(QStringLiteral("SELECT 1"), std::nullopt, tab.get(), false));
    ASSERT_EQ(after.size(), 1);
    EXPECT_FALSE(after.first().error);
    disconnectAndLetSshEnd(t->session);
}

INSTANTIATE_TEST_SUITE_P(Cancel, StalledTunnel, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "UserCancels" : "NobodyCancels"; });

} // namespace
