#include "platform/SSHTunnel.h"

#include "platform/AskpassScript.h"
#include "platform/LocalPorts.h"
#include "platform/ProcessRunner.h"
#include "platform/SSHCommandLine.h"
#include "platform/SSHLoginRefusal.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <QCoroTimer>

#include <csignal>
#include <utility>

#include <sys/prctl.h>
#include <unistd.h>

namespace marlox {

namespace {

using namespace std::chrono_literals;

constexpr auto kProbeInterval = 100ms;

} // namespace

SSHTunnel::SSHTunnel(SSHConfig config, quint16 localPort) : m_config(std::move(config)), m_localPort(localPort) {}

SSHTunnel::~SSHTunnel()
{
    stop();
}

QCoro::Task<std::unique_ptr<SSHTunnel>> SSHTunnel::open(SSHConfig config, std::optional<QString> secret,
                                                        QString targetHost, qint64 targetPort,
                                                        bool acceptNewHostKeys,
                                                        std::optional<QString> knownHostsFile,
                                                        std::chrono::seconds timeout, SSHPrograms tools,
                                                        CancelToken cancel)
{
    if (const auto issue = config.keyFileIssue())
        throw Error(*issue);

    TunnelCommand command{config, secret && !secret->isEmpty(), freeLocalPort(), targetHost, targetPort,
                          acceptNewHostKeys, knownHostsFile};
    const QStringList arguments = sshTunnelArguments(command);
    const QString askpass = command.withSecret ? prepareAskpassScript(tools.askpassFolder) : QString();

    std::unique_ptr<SSHTunnel> tunnel(new SSHTunnel(config, command.localPort));
    auto *process = new QProcess(tunnel.get());
    tunnel->m_process = process;
    process->setProgram(tools.ssh);
    process->setArguments(arguments);
    process->setProcessEnvironment(
        sshTunnelEnvironment(QProcessEnvironment::systemEnvironment(), askpass, secret));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // A group of its own, so that stopping ssh also reaches anything it started, and a
    // Ctrl+C in the terminal that started the program does not. Whatever way the program
    // ends, a crash or SIGKILL included, the kernel then ends ssh: nothing else would,
    // and a forgotten ssh keeps its login and local port. The signal follows the thread
    // that started ssh, which is the GUI thread for every tunnel. A parent that died
    // before the signal was asked for is caught by its changed pid.
    process->setChildProcessModifier([parent = ::getpid()] {
        ::setpgid(0, 0);
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
            ::_exit(127);
    });
    connect(process, &QProcess::readyReadStandardError, tunnel.get(), &SSHTunnel::collectStderr);

    if (!co_await startProcess(*process))
        throw Error(QStringLiteral("Could not start ") + tools.ssh + QStringLiteral(": ") + process->errorString());

    // Leaving by an exception destroys the tunnel, which ends ssh.
    std::optional<Error> refused;
    try {
        co_await tunnel->waitUntilReady(timeout, cancel);
    } catch (const Error &error) {
        if (!sshLoginRefused(error.stderrText))
            throw;
        refused = error;
    }
    if (refused) {
        // The cause first: ssh's own line reads the same for each of them.
        if (const std::optional<QString> cause = co_await sshLoginRefusalCause(config, secret, tools))
            throw Error(*cause + QStringLiteral("\n\n") + refused->stderrText);
        throw *refused;
    }
    connect(process, &QProcess::finished, tunnel.get(), &SSHTunnel::processEnded);
    co_return tunnel;
}

QCoro::Task<void> SSHTunnel::waitUntilReady(std::chrono::seconds timeout, CancelToken cancel)
{
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        if (deadline.hasExpired())
            throw Error(QStringLiteral("Timed out waiting for the SSH tunnel.\n") + stderrText());
        cancel.throwIfCancelled();
        if (m_process->state() == QProcess::NotRunning) {
            collectStderr();
            throw Error(stderrText() + QStringLiteral("\n\n") + m_config.authenticationSummary());
        }
        if (co_await localPortAcceptsConnections(m_localPort))
            co_return;
        co_await QCoro::sleepFor(kProbeInterval);
    }
}

void SSHTunnel::collectStderr()
{
    if (m_process)
        m_stderr += m_process->readAllStandardError();
}

void SSHTunnel::processEnded()
{
    Q_EMIT ended(endReason());
}

QString SSHTunnel::endReason()
{
    collectStderr();
    const QStringList lines = stderrText().split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? Error(QString()).localizedDescription() : lines.last().trimmed();
}

bool SSHTunnel::hasExited(std::chrono::milliseconds grace)
{
    if (!m_process)
        return false;
    return m_process->state() == QProcess::NotRunning || m_process->waitForFinished(int(grace.count()));
}

QString SSHTunnel::stderrText() const
{
    return QString::fromUtf8(m_stderr).trimmed();
}

namespace {
int g_stopping = 0; // GUI thread only, like every tunnel
} // namespace

int SSHTunnel::stoppingCount()
{
    return g_stopping;
}

void SSHTunnel::stop()
{
    QProcess *process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        delete process;
        return;
    }
    // Nobody waits for ssh to go: the process object lives on until it has, and then
    // reaps it.
    process->setParent(nullptr);
    ++g_stopping;
    connect(process, &QProcess::finished, process, [process] {
        --g_stopping;
        process->deleteLater();
    });
    const qint64 pid = process->processId();
    if (pid <= 0 || ::kill(pid_t(-pid), SIGTERM) != 0) {
        process->terminate();
        return;
    }
    // A stopped ssh (a suspended job, a debugger) would hold the signal until it runs
    // again, and the tunnel's connections with it.
    ::kill(pid_t(-pid), SIGCONT);
}

QCoro::Task<void> SSHTunnel::testAuthentication(SSHConfig config, std::optional<QString> secret,
                                                std::optional<QString> knownHostsFile, SSHPrograms tools,
                                                CancelToken cancel)
{
    auto tunnel = co_await open(std::move(config), std::move(secret), QStringLiteral("127.0.0.1"), 22, false,
                                std::move(knownHostsFile), kDefaultTimeout, std::move(tools), std::move(cancel));
    tunnel->stop();
}

} // namespace marlox
