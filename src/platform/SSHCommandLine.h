#pragma once

#include "model/SSHConfig.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace marlox {

// Host names and user names reach ssh from pasted connection strings and imported
// files. A name that begins with "-" would be read as an option, and white space or a
// control character has no place in one, so such a name is refused (SSHTunnelError).
// A bracketed IPv6 address is accepted and comes back without its brackets.
QString checkedHostName(const QString &host, const QString &role);
QString checkedUserName(const QString &user);

// The host as the host part of a forward ("-L"), where an IPv6 address needs brackets.
QString forwardHostText(const QString &host);

// The options that choose how ssh logs in: connection sharing off, then by method.
QStringList sshAuthenticationArguments(const SSHConfig &config);

struct TunnelCommand {
    SSHConfig config;
    bool withSecret = false; // a password or key passphrase comes through askpass
    quint16 localPort = 0;
    QString targetHost;
    qint64 targetPort = 0;
    bool acceptNewHostKeys = false;
    std::optional<QString> knownHostsFile; // none: ssh's own default
};

// The whole ssh argument list of a forward from 127.0.0.1:localPort to the target as
// the SSH server reaches it, the destination last, behind "--". Throws SSHTunnelError
// for a refused host or user name.
QStringList sshTunnelArguments(const TunnelCommand &command);

// The program's own environment, plus, when there is a secret, what makes ssh ask the
// askpass script for it and the secret itself.
QProcessEnvironment sshTunnelEnvironment(QProcessEnvironment base, const QString &askpassPath,
                                         const std::optional<QString> &secret);

} // namespace marlox
