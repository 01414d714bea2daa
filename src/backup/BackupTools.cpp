/*
 * Finds the dump and restore programs that a database kind needs on this machine and words the
 * message for when one is absent. A table of program names per kind feeds both the lookup and the
 * message, while the folders to search are built separately and passed in by the caller. Nothing
 * is cached or shared between calls, and no program is started here.
 */
#include "backup/BackupTools.h"

#include <QDir>
#include <QFileInfo>
#include <QVersionNumber>

#include <algorithm>

namespace marlox::BackupTools {

namespace {

// The Debian PostgreSQL packages keep each major version's programs in a folder of its
// own; /usr/bin holds wrappers that pick one, which may be older than the newest.
std::optional<QString> newestPostgresBin(const QString &root)
{
    const QStringList versions = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::optional<QVersionNumber> newest;
    QString folder;
    for (const QString &name : versions) {
        // Comparing parsed numbers ranks 10 above 9.6, which a comparison of the names as text
        // would reverse. A name without a leading number parses to a null version and is skipped.
        const QVersionNumber version = QVersionNumber::fromString(name);
        if (version.isNull() || !QFileInfo(root + QLatin1Char('/') + name + QStringLiteral("/bin")).isDir())
            continue;
        // The strict comparison keeps the first folder when two names parse to the same version,
        // as "16" and "16-old" do.
        if (!newest || version > *newest) {
            newest = version;
            folder = root + QLatin1Char('/') + name + QStringLiteral("/bin");
        }
    }
    if (!newest)
        return std::nullopt;
    return folder;
}

} // namespace

std::optional<BackupToolNames> names(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::postgres:
        return BackupToolNames{QStringLiteral("pg_dump"), QStringLiteral("pg_restore"),
                               QStringLiteral("sudo apt install postgresql-client")};
    case DatabaseKind::mysql:
        return BackupToolNames{QStringLiteral("mariadb-dump"), QStringLiteral("mariadb"),
                               QStringLiteral("sudo apt install mariadb-client")};
    case DatabaseKind::mongo:
        // Unlike the shell commands above, this install text is a sentence, so missingText() must
        // word it differently.
        return BackupToolNames{QStringLiteral("mongodump"), QStringLiteral("mongorestore"),
                               QStringLiteral("Install the MongoDB Database Tools")};
    case DatabaseKind::sqlite:
        break;
    }
    return std::nullopt;
}

QStringList defaultFolders()
{
    // Order matters: find() stops at the first match, so a program here hides one of the same name
    // in a later folder.
    QStringList folders{QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")};
    if (const auto postgres = newestPostgresBin(QStringLiteral("/usr/lib/postgresql")))
        folders.append(*postgres);
    const QStringList path = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &folder : path) {
        // A relative PATH entry would make the tool depend on the working folder.
        if (QDir::isAbsolutePath(folder) && !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

std::optional<QString> find(const QString &name, const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QString path = folder + QLatin1Char('/') + name;
        // Folders can carry the executable bit too, hence the check for a file as well; a symbolic
        // link is judged by its target.
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return path;
    }
    return std::nullopt;
}

std::optional<QString> tool(DatabaseKind kind, bool restore, const QStringList &folders)
{
    const auto toolNames = names(kind);
    if (!toolNames)
        return std::nullopt;
    if (auto found = find(restore ? toolNames->restore : toolNames->backup, folders))
        return found;
    // Reached only after every folder lacked the MariaDB name, so mariadb-dump in the last folder
    // still beats mysqldump in the first.
    if (kind == DatabaseKind::mysql)
        return find(restore ? QStringLiteral("mysql") : QStringLiteral("mysqldump"), folders);
    return std::nullopt;
}

QString missingText(DatabaseKind kind, bool restore)
{
    const auto toolNames = names(kind);
    if (!toolNames)
        return QString();
    const QString name = restore ? toolNames->restore : toolNames->backup;
    // The MongoDB tools come from the vendor, not from a package of the distribution,
    // so there is no command to quote.
    if (kind == DatabaseKind::mongo)
        return name + QStringLiteral(" is not installed. ") + toolNames->install + QStringLiteral(" and try again.");
    return name + QStringLiteral(" is not installed. Install it with `") + toolNames->install
        + QStringLiteral("` and try again.");
}

} // namespace marlox::BackupTools
