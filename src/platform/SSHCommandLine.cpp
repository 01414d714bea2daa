/*
 * Turns a tunnel's settings into the argument list and the environment of an ssh child.
 * sshTunnelArguments checks both hosts and the user first, so a refused name throws before any
 * list is built, and takes the login options from sshAuthenticationArguments. The secret travels
 * apart from the arguments, through sshTunnelEnvironment; the command only says whether there is
 * one, and that flag must agree with the secret given to the environment.
 */
#include "platform/SSHCommandLine.h"

#include "platform/SSHTunnelError.h"

namespace marlox {

namespace {

// An empty name passes, since the loop then has nothing to look at; sshTunnelArguments relies on
// this for a user that is left out.
bool isSafeName(const QString &name)
{
    if (name.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : name) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString withoutBrackets(const QString &host)
{
    // The colon tells an address from a bracketed word: "[::1]" becomes "::1", while "[db]" stays
    // as it is and is then refused by checkedHostName.
    if (host.size() > 2 && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))
        && host.contains(QLatin1Char(':')))
        return host.mid(1, host.size() - 2);
    return host;
}

QStringList option(const QString &setting)
{
    return {QStringLiteral("-o"), setting};
}

} // namespace

QString checkedHostName(const QString &host, const QString &role)
{
    const QString name = withoutBrackets(host);
    // The outer pair is gone by now, so a bracket still present is a stray one, as in "[::1".
    if (!isSafeName(name) || name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']')))
        throw SSHTunnelError(QStringLiteral("The %1 \"%2\" is not a valid host name: it may not begin with \"-\" "
                                            "or contain spaces, brackets or control characters.")
                                 .arg(role, host.simplified()));
    return name;
}

QString checkedUserName(const QString &user)
{
    if (!isSafeName(user))
        throw SSHTunnelError(QStringLiteral("The SSH user \"%1\" is not a valid user name: it may not begin with "
                                            "\"-\" or contain spaces or control characters.")
                                 .arg(user.simplified()));
    return user;
}

QString forwardHostText(const QString &host)
{
    // Without brackets the colons of "::1" would be read as separators of the -L value. Expects a
    // host without brackets, as checkedHostName returns it.
    return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

QStringList sshAuthenticationArguments(const SSHConfig &config)
{
    // With sharing on, another ssh process could end up carrying the forward, and stopping this
    // child would not close it.
    QStringList arguments = option(QStringLiteral("ControlMaster=no")) + option(QStringLiteral("ControlPath=none"));
    switch (config.auth) {
    case SSHAuth::agent:
        break;
    case SSHAuth::keyFile:
        // The user's own ssh configuration is ignored: the chosen key alone is offered.
        arguments << QStringLiteral("-F") << QStringLiteral("/dev/null") << QStringLiteral("-i")
                  << expandTilde(config.keyPath);
        arguments += option(QStringLiteral("IdentitiesOnly=yes"));
        // Keeps ssh from an agent it would otherwise find through the inherited SSH_AUTH_SOCK.
        arguments += option(QStringLiteral("IdentityAgent=none"));
        arguments += option(QStringLiteral("PreferredAuthentications=publickey"));
        break;
    case SSHAuth::password:
        arguments += option(QStringLiteral("PreferredAuthentications=password,keyboard-interactive"));
        arguments += option(QStringLiteral("PubkeyAuthentication=no"));
        break;
    }
    return arguments;
}

QStringList sshTunnelArguments(const TunnelCommand &command)
{
    const QString sshHost = checkedHostName(command.config.host, QStringLiteral("SSH host"));
    const QString user = checkedUserName(command.config.user);
    const QString target = checkedHostName(command.targetHost, QStringLiteral("database host"));

    QStringList arguments{QStringLiteral("-N"), QStringLiteral("-L"),
                          QStringLiteral("127.0.0.1:%1:%2:%3")
                              .arg(command.localPort)
                              .arg(forwardHostText(target))
                              .arg(command.targetPort)};
    // Otherwise ssh would stay connected even when it could not listen on the local port.
    arguments += option(QStringLiteral("ExitOnForwardFailure=yes"));
    arguments += option(QStringLiteral("ServerAliveInterval=15"));
    // Three unanswered probes 15 seconds apart end ssh after about 45 seconds of silence.
    arguments += option(QStringLiteral("ServerAliveCountMax=3"));
    arguments += option(QStringLiteral("ConnectTimeout=10"));
    // A second prompt would only get the same secret again.
    arguments += option(QStringLiteral("NumberOfPasswordPrompts=1"));
    // "accept-new" records an unknown host's key but still refuses a changed one; "yes" refuses
    // both.
    arguments += option(QStringLiteral("StrictHostKeyChecking=")
                        + (command.acceptNewHostKeys ? QStringLiteral("accept-new") : QStringLiteral("yes")));
    arguments << QStringLiteral("-p") << QString::number(command.config.port);
    if (command.knownHostsFile)
        arguments += option(QStringLiteral("UserKnownHostsFile=") + *command.knownHostsFile);
    arguments += sshAuthenticationArguments(command.config);
    // With nothing to answer a prompt, ssh must fail at once instead of waiting for input.
    if (!command.withSecret)
        arguments += option(QStringLiteral("BatchMode=yes"));
    arguments << QStringLiteral("--") << (user.isEmpty() ? sshHost : user + QLatin1Char('@') + sshHost);
    return arguments;
}

QProcessEnvironment sshTunnelEnvironment(QProcessEnvironment base, const QString &askpassPath,
                                         const std::optional<QString> &secret)
{
    // An empty secret counts as none, so no askpass is set up for it.
    if (!secret || secret->isEmpty())
        return base;
    base.insert(QStringLiteral("SSH_ASKPASS"), askpassPath);
    base.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    // Versions of ssh that do not know SSH_ASKPASS_REQUIRE use askpass only when DISPLAY is set. A
    // value already there is kept.
    if (!base.contains(QStringLiteral("DISPLAY")))
        base.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    base.insert(QStringLiteral("MARLOX_SSH_SECRET"), *secret);
    return base;
}

} // namespace marlox
