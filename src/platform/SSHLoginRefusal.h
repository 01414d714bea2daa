#pragma once

#include "model/SSHConfig.h"
#include "platform/SSHPrograms.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace marlox {

// ssh reports a refused login in the same words whatever was wrong on this side: a key
// whose passphrase is wrong, an agent that is not running and an agent without keys all
// read "Permission denied (publickey,password)." These tell them apart.

// Whether ssh's standard error reports that the server refused the login.
bool sshLoginRefused(const QString &sshStderr);

// Why the login was refused, as a sentence for the user, from what ssh-keygen makes of
// the key file with `secret` as its passphrase or what ssh-add says the agent holds;
// nothing when that does not tell. The secret reaches ssh-keygen as it reaches ssh,
// through the askpass script and the child's environment.
QCoro::Task<std::optional<QString>> sshLoginRefusalCause(SSHConfig config, std::optional<QString> secret,
                                                         SSHPrograms tools);

} // namespace marlox
