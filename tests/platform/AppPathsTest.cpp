/*
 * Checks where AppPaths puts the data folder and the store file, and that the folder is created
 * with access for its owner only. The tests steer the paths through XDG_DATA_HOME, so a DataHome
 * guard must exist before a path is asked for and live until the last check on it.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// Points XDG_DATA_HOME somewhere else for one test, or unsets it.
class DataHome {
public:
    // The old value is read in the initialiser list, before the body overwrites it.
    explicit DataHome(const std::optional<QString> &path) : m_previous(qgetenv("XDG_DATA_HOME"))
    {
        if (path)
            qputenv("XDG_DATA_HOME", path->toUtf8());
        else
            qunsetenv("XDG_DATA_HOME");
    }
    ~DataHome() { qputenv("XDG_DATA_HOME", m_previous); }

private:
    QByteArray m_previous;
};

// Used as a mask: a folder passes when none of these bits remain, whatever the owner's own bits
// are.
constexpr auto kGroupAndOthers =
    QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

TEST(AppPaths, TheStoreLivesInTheMarloxFolderOfTheDataHome)
{
    QTemporaryDir root;
    {
        DataHome home(root.path());
        EXPECT_EQ(AppPaths::dataFolder(), root.path() + QStringLiteral("/Marlox"));
        EXPECT_EQ(AppPaths::storeFile(), root.path() + QStringLiteral("/Marlox/marlox.sqlite"));
    }
    DataHome unset(std::nullopt);
    EXPECT_EQ(AppPaths::dataFolder(), QDir::homePath() + QStringLiteral("/.local/share/Marlox"));
}

TEST(AppPaths, TheFolderIsCreatedOwnerOnlyWithItsParentsAndAnOlderOneIsTightened)
{
    QTemporaryDir root;
    // Neither "deeper" nor "share" exists yet, so the call has to create the parents as well.
    DataHome home(root.path() + QStringLiteral("/deeper/share"));
    ASSERT_TRUE(AppPaths::ensureDataFolder());
    const QString folder = AppPaths::dataFolder();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QFile::permissions(folder) & kGroupAndOthers, QFile::Permissions());

    // Stands in for a folder made earlier with wider access: finding that it exists is not enough,
    // the second call must also take these bits away.
    QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther | QFile::ExeOther);
    ASSERT_TRUE(AppPaths::ensureDataFolder());
    EXPECT_EQ(QFile::permissions(folder) & kGroupAndOthers, QFile::Permissions());
}

TEST(AppPaths, AFolderThatCannotBeMadeIsReported)
{
    QTemporaryDir root;
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The data home is a regular file, so no folder can be created beneath it, whatever rights the
    // test runs with.
    DataHome home(blocker.fileName());
    EXPECT_FALSE(AppPaths::ensureDataFolder());
}

} // namespace
