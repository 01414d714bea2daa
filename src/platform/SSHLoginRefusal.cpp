/*
 * Looks for the local reason behind a login that ssh reported as refused. sshLoginRefusalCause
 * chooses by login method: a password is judged from the secret alone, a key file is tried with
 * ssh-keygen, and the agent is asked for its list. None of this contacts the server again. An
 * empty result means the cause stays unknown, and SSHTunnel::open then reports ssh's own text
 * alone.
 */
#include "platform/SSHLoginRefusal.h"

#include "model/CountedNoun.h"
#include "model/DatabaseError.h"
#include "platform/AskpassScript.h"
#include "platform/ProcessRunner.h"
#include "platform/SSHCommandLine.h"

#include <QFileInfo>

namespace marlox {

namespace {

// ssh-add -l's exit codes.
constexpr int kAgentHoldsKeys = 0;
constexpr int kAgentHoldsNone = 1;

const QString kOnlyOwnKeys = QStringLiteral(", so ssh offered only the keys in ~/.ssh.");

// Has ssh-keygen derive the public key, which works only if the private key can be read and
// unlocked. Success therefore clears the file and passphrase and leaves the server's refusal as
// the cause. The parameters are taken by value so that they outlive each suspension.
QCoro::Task<std::optional<QString>> keyFileCause(SSHConfig config, std::optional<QString> secret, SSHPrograms tools)
{
    const QString path = expandTilde(config.keyPath);
    const QString name = QFileInfo(path).fileName();
    const bool withSecret = secret && !secret->isEmpty();
    // Without a saved passphrase ssh ran in batch mode: it could only try the key as if
    // it had none.
    QStringList arguments{QStringLiteral("-y")};
    std::optional<QProcessEnvironment> environment;
    if (withSecret) {
        try {
            environment = sshTunnelEnvironment(QProcessEnvironment::systemEnvironment(),
                                               prepareAskpassScript(tools.askpassFolder), secret);
        } catch (const DatabaseError &) {
            // Without the script the passphrase cannot be handed over, so the key cannot be
            // tested.
            co_return std::nullopt;
        }
    } else {
        // Giving the passphrase as an argument keeps ssh-keygen from stopping to ask for one.
        arguments << QStringLiteral("-P") << QString();
    }
    arguments << QStringLiteral("-f") << path;
    const ProcessResult read = co_await runProcess(tools.keygen, arguments, std::nullopt, environment);
    if (read.status == 0)
        co_return QStringLiteral("The SSH server did not accept the key in ") + name + u'.';
    // Other failures, such as a missing file, say nothing about the passphrase, so no cause is
    // claimed.
    if (!read.err.contains(QLatin1String("incorrect passphrase")))
        co_return std::nullopt;
    // ssh-keygen reports a wrong and a missing passphrase alike; only withSecret tells them apart.
    if (withSecret)
        co_return QStringLiteral("The passphrase does not unlock the key file ") + name + u'.';
    co_return QStringLiteral("The key file ") + name + QStringLiteral(" needs a passphrase, and none is saved for this connection.");
}

QCoro::Task<std::optional<QString>> agentCause(SSHPrograms tools)
{
    const QString socket = qEnvironmentVariable("SSH_AUTH_SOCK");
    // An unset variable and an empty one both end here, before ssh-add is run.
    if (socket.isEmpty())
        co_return QStringLiteral("No SSH agent is running (SSH_AUTH_SOCK is not set)") + kOnlyOwnKeys;
    const QStringList arguments{QStringLiteral("-l")};
    const ProcessResult listed = co_await runProcess(tools.agentList, arguments);
    switch (listed.status) {
    case kAgentHoldsKeys:
        // ssh-add lists one key a line, so three non-empty lines count as 3.
        co_return QStringLiteral("The SSH server accepted none of the ")
            + counted(listed.out.trimmed().split(u'\n', Qt::SkipEmptyParts).size(), QStringLiteral("key"),
                      QStringLiteral("keys"))
            + QStringLiteral(" the SSH agent holds, nor those in ~/.ssh.");
    case kAgentHoldsNone:
        co_return QStringLiteral("The SSH agent holds no keys (add one with ssh-add)") + kOnlyOwnKeys;
    // Any other status is taken to mean that the agent could not be reached through the socket.
    default:
        co_return QStringLiteral("The SSH agent at ") + socket + QStringLiteral(" does not answer") + kOnlyOwnKeys;
    }
}

} // namespace

bool sshLoginRefused(const QString &sshStderr)
{
    return sshStderr.contains(QLatin1String("Permission denied"));
}

QCoro::Task<std::optional<QString>> sshLoginRefusalCause(SSHConfig config, std::optional<QString> secret,
                                                         SSHPrograms tools)
{
    switch (config.auth) {
    case SSHAuth::password:
        // An empty secret counts as missing, just as sshTunnelEnvironment treats it.
        if (!secret || secret->isEmpty())
            co_return QStringLiteral("No SSH password is saved for this connection.");
        co_return QStringLiteral("The SSH server did not accept the password.");
    case SSHAuth::keyFile:
        co_return co_await keyFileCause(config, secret, tools);
    case SSHAuth::agent:
        co_return co_await agentCause(tools);
    }
    co_return std::nullopt;
}

} // namespace marlox
