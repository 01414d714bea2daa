#pragma once

#include <QByteArray>
#include <QString>

namespace marlox {

// The known-hosts file ssh reads when it is given none: .ssh/known_hosts in the home
// folder of the user's account. ssh takes that folder from the account, not from $HOME,
// so neither do we; a key trusted here is a key ssh will find.
QString defaultKnownHostsFile();

// Key lines as ssh-keyscan prints them ("host keytype key"), with each host name
// replaced by its salted hash, as ssh writes names when HashKnownHosts is on. Blank
// lines and comments are dropped.
QByteArray hashKnownHostsNames(const QByteArray &keyLines);

// Appends `lines` to the known-hosts file at `path`, creating its folder (0700) and the
// file (0600) when missing and starting on a new line when the file does not end with
// one. Existing lines are never rewritten. Throws DatabaseError with the reason.
void appendToKnownHosts(const QString &path, const QByteArray &lines);

} // namespace marlox
