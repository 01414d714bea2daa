/*
 * Puts a small shell script on disk that prints a secret from its environment, and returns its
 * path. The folder comes first, then the script if its content differs, then its mode. A step that
 * fails throws, so a path is returned only after all of them succeeded.
 */
#include "platform/AskpassScript.h"

#include "model/DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace marlox {

// The %s format prints the secret as it is, even with a percent sign or backslash in it, and the
// quotes keep its spaces.
const QByteArray kAskpassScriptContent = QByteArrayLiteral("#!/bin/sh\nprintf '%s' \"$MARLOX_SSH_SECRET\"\n");

namespace {

[[noreturn]] void fail(const QString &what, const QString &path, const QString &reason)
{
    throw DatabaseError(what + QLatin1Char(' ') + path + QStringLiteral(": ") + reason);
}

bool holdsScript(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == kAskpassScriptContent;
}

} // namespace

QString prepareAskpassScript(const QString &folder)
{
    // Made owner-only from the start: the askpass script may open a tunnel before the
    // store has created (and tightened) the data folder.
    const QFileInfo info(folder);
    if (!info.isDir()
        && (!QDir().mkpath(info.path())
            || !QDir(info.path()).mkdir(info.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)))
        fail(QStringLiteral("Could not create the folder"), folder, QStringLiteral("mkdir failed"));

    const QString path = QDir(folder).filePath(QStringLiteral("askpass.sh"));
    if (!holdsScript(path)) {
        // QSaveFile writes a temporary file and renames it on commit, so an ssh starting meanwhile
        // does not find a half-written script.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(kAskpassScriptContent) != kAskpassScriptContent.size()
            || !file.commit())
            fail(QStringLiteral("Could not write"), path, file.errorString());
    }
    // Done on every call, since a script with the right content may have lost its execute bit.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        fail(QStringLiteral("Could not set the permissions of"), path, QStringLiteral("chmod failed"));
    return path;
}

} // namespace marlox
