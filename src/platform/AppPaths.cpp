#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace marlox::AppPaths {

namespace {

constexpr auto kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Marlox");
}

bool ensureDataFolder()
{
    const QString folder = dataFolder();
    const QString parent = QFileInfo(folder).path();
    if (!QDir().mkpath(parent))
        return false;
    // Created with its final mode, so the folder is never readable by others, not even
    // for a moment; an older, looser folder is tightened.
    if (!QFileInfo::exists(folder))
        QDir(parent).mkdir(QStringLiteral("Marlox"), kOwnerOnlyFolder);
    if (!QFileInfo(folder).isDir())
        return false;
    return QFile::setPermissions(folder, kOwnerOnlyFolder);
}

QString storeFile()
{
    return dataFolder() + QStringLiteral("/marlox.sqlite");
}

} // namespace marlox::AppPaths
