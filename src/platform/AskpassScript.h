#pragma once

#include <QByteArray>
#include <QString>

namespace marlox {

// ssh asks this script for a password or key passphrase. It prints the variable
// MARLOX_SSH_SECRET, which only the ssh child's environment holds: the secret itself is
// never written to disk or passed as an argument.
extern const QByteArray kAskpassScriptContent;

// Writes "askpass.sh" into `folder` (created when missing) unless it already holds
// exactly the script, makes it 0700 and returns its path. Throws DatabaseError with the
// file system's reason when any of that fails.
QString prepareAskpassScript(const QString &folder);

} // namespace marlox
