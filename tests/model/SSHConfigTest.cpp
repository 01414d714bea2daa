/*
 * Checks how an SSH configuration describes its authentication, expands a leading tilde and
 * reports a problem with its key file. The tests build configurations through one helper, then
 * compare the resulting text with exact strings, so a change of wording in the model fails here
 * too. The key file tests touch the real file system, under the home folder and in a temporary
 * folder, and the last one may briefly change the user identity of the whole process.
 */
#include "model/SSHConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using namespace marlox;

namespace {

// Host, port and user are fixed, so differences between results come from the authentication kind
// and key path alone.
SSHConfig withKey(SSHAuth auth, const QString &keyPath)
{
    return SSHConfig{QStringLiteral("bastion"), 22, QStringLiteral("ops"), auth, keyPath};
}

const QString kChoose = QStringLiteral("Choose the SSH private key file for this connection.");
const QString kFullPath = QStringLiteral("Choose a key file or enter its full path.");
const QString kMissing = QStringLiteral("The SSH key file is missing or unreadable. Choose it again using Change….");

} // namespace

TEST(SSHConfigText, AuthenticationSummary)
{
    // The key path is set but must not show, since only the key file kind uses it.
    EXPECT_EQ(withKey(SSHAuth::agent, QStringLiteral("~/k")).authenticationSummary(),
              QStringLiteral("Authentication: SSH agent / ~/.ssh/config"));
    EXPECT_EQ(withKey(SSHAuth::password, QString()).authenticationSummary(),
              QStringLiteral("Authentication: SSH password"));
    EXPECT_EQ(withKey(SSHAuth::keyFile, QStringLiteral("~/.ssh/id_rsa")).authenticationSummary(),
              QStringLiteral("Private key: ") + QDir::homePath() + QStringLiteral("/.ssh/id_rsa"));
    EXPECT_EQ(withKey(SSHAuth::keyFile, QStringLiteral("/keys/a b")).authenticationSummary(),
              QStringLiteral("Private key: /keys/a b"));
}

TEST(SSHConfigText, TildeExpansion)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(expandTilde(QStringLiteral("~")), home);
    EXPECT_EQ(expandTilde(QStringLiteral("~/x/y")), home + QStringLiteral("/x/y"));
    EXPECT_EQ(expandTilde(QStringLiteral("/a/~/b")), QStringLiteral("/a/~/b"));
    // An unknown user leaves the text as it was, still starting with "~", which is why the key
    // check below reports such a path as not being a full one.
    EXPECT_EQ(expandTilde(QStringLiteral("~no-such-user-here/k")), QStringLiteral("~no-such-user-here/k"));
    // The expected folder comes from the user database, not from HOME; without an entry for uid 0
    // this check is skipped.
    if (const passwd *root = getpwuid(0)) {
        EXPECT_EQ(expandTilde(QStringLiteral("~") + QString::fromLocal8Bit(root->pw_name) + QStringLiteral("/k")),
                  QString::fromLocal8Bit(root->pw_dir) + QStringLiteral("/k"));
    }
}

TEST(SSHConfigKeyFile, Issues)
{
    // HOME is a fresh folder for the test run; put a key and a folder there.
    const QString home = QDir::homePath();
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral(".ssh")));
    QFile key(home + QStringLiteral("/.ssh/id_test"));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write("not really a key\n");
    key.close();

    struct Case {
        SSHAuth auth;
        QString path;
        std::optional<QString> expected;
    };
    // Only the key file kind looks at the path. A folder such as "~/.ssh" counts as missing
    // although it exists, while a file with any content passes.
    const Case cases[] = {
        {SSHAuth::agent, QString(), std::nullopt},
        {SSHAuth::password, QStringLiteral("relative"), std::nullopt},
        {SSHAuth::keyFile, QString(), kChoose},
        {SSHAuth::keyFile, QStringLiteral(" "), kFullPath}, // not trimmed, and not absolute
        {SSHAuth::keyFile, QStringLiteral("id_rsa"), kFullPath},
        {SSHAuth::keyFile, QStringLiteral("~no-such-user-here/id_rsa"), kFullPath},
        {SSHAuth::keyFile, QStringLiteral("~/.ssh"), kMissing},
        {SSHAuth::keyFile, QStringLiteral("~/.ssh/absent"), kMissing},
        {SSHAuth::keyFile, QStringLiteral("~/.ssh/id_test"), std::nullopt},
        {SSHAuth::keyFile, home + QStringLiteral("/.ssh/id_test"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withKey(c.auth, c.path).keyFileIssue(), c.expected) << c.path.toStdString();
}

TEST(SSHConfigKeyFile, UnreadableFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Others need the execute bit to reach the file inside; without it the lookup as nobody would
    // fail at the folder, not at the file's own permissions.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                                         | QFileDevice::ExeOther));
    const QString path = folder.filePath(QStringLiteral("key"));
    QFile key(path);
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.close();
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    ASSERT_TRUE(QFileInfo::exists(path));

    // Root reads every file; read permission is checked against the real user, so
    // under root the check runs as nobody while the effective user stays root.
    const uid_t realUser = getuid();
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(setreuid(65534, 0), 0);
    }
    const std::optional<QString> issue = withKey(SSHAuth::keyFile, path).keyFileIssue();
    if (asRoot) {
        // The identity is process-wide, so it is put back before the result is compared and before
        // later tests run.
        ASSERT_EQ(setreuid(realUser, 0), 0);
    }
    EXPECT_EQ(issue, kMissing);
}
