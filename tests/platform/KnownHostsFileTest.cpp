/*
 * Checks the known_hosts helpers, leaving the verdict to the OpenSSH programs where it can: ssh
 * names the file it would read, and ssh-keygen looks up names in a hashed file. The append tests
 * work in temporary folders and compare exact bytes and permission bits.
 */
#include "platform/KnownHostsFile.h"

#include "PosixMode.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marlox;
using marlox::test::contents;
using marlox::test::writeFile;

namespace {

const QByteArray kKeyLine =
    QByteArrayLiteral("[10.0.0.5]:2222 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIPjfUYmj5W9NTlpEqH/4YR4vF4jNP1+s2gfBVnxHY07r");

int keygenStatus(const QStringList &arguments)
{
    QProcess keygen;
    keygen.start(QStringLiteral("/usr/bin/ssh-keygen"), arguments);
    keygen.waitForFinished(10000);
    return keygen.exitCode();
}

} // namespace

TEST(KnownHostsFile, DefaultIsTheOneSshItselfReads)
{
    // The tests run with HOME pointing elsewhere; ssh still reads the account's folder.
    QProcess ssh;
    // With -G ssh prints its resolved settings and exits without connecting, and -F /dev/null
    // keeps configuration files from changing the default.
    ssh.start(QStringLiteral("/usr/bin/ssh"),
              {QStringLiteral("-G"), QStringLiteral("-F"), QStringLiteral("/dev/null"), QStringLiteral("--"),
               QStringLiteral("example.invalid")});
    ASSERT_TRUE(ssh.waitForFinished(10000));
    QString sshsFile;
    for (const QString &line : QString::fromUtf8(ssh.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // The line can list several files separated by spaces; field 0 is the keyword and field 1
        // the first file.
        if (line.startsWith(QLatin1String("userknownhostsfile ")))
            sshsFile = line.section(QLatin1Char(' '), 1, 1);
    }
    ASSERT_FALSE(sshsFile.isEmpty());
    // If both paths were equal, a default built from HOME would pass the next check unnoticed.
    EXPECT_NE(QDir::homePath() + QStringLiteral("/.ssh/known_hosts"), sshsFile) << "HOME is not what ssh reads";
    EXPECT_EQ(defaultKnownHostsFile(), sshsFile);
}

TEST(KnownHostsFile, HashedNamesAreFoundBySsh)
{
    const QByteArray hashed = hashKnownHostsNames("# comment\n\n" + kKeyLine + "\n");
    // Three lines go in, and only the key entry comes out; the comment and the blank line are
    // dropped.
    ASSERT_EQ(hashed.count('\n'), 1);
    EXPECT_TRUE(hashed.startsWith("|1|"));
    EXPECT_FALSE(hashed.contains("10.0.0.5"));
    // Only the host name is hashed. From the first space on, the key type and key stay as they
    // were.
    EXPECT_TRUE(hashed.endsWith(kKeyLine.mid(kKeyLine.indexOf(' ')) + '\n'));
    EXPECT_NE(hashKnownHostsNames(kKeyLine), hashed) << "every entry gets a fresh salt";

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("known_hosts"));
    writeFile(file, hashed);
    EXPECT_EQ(keygenStatus({QStringLiteral("-F"), QStringLiteral("[10.0.0.5]:2222"), QStringLiteral("-f"), file}), 0);
    EXPECT_NE(keygenStatus({QStringLiteral("-F"), QStringLiteral("[10.0.0.6]:2222"), QStringLiteral("-f"), file}), 0);
}

TEST(KnownHostsFile, AppendCreatesAPrivateFolderAndFile)
{
    QTemporaryDir dir;
    // Neither "home" nor ".ssh" exists yet, so the append has to create the whole path.
    const QString file = dir.filePath(QStringLiteral("home/.ssh/known_hosts"));
    appendToKnownHosts(file, kKeyLine + '\n');
    EXPECT_EQ(contents(file), kKeyLine + '\n');
    EXPECT_EQ(test::posixMode(QFileInfo(file).path()), 0700);
    EXPECT_EQ(test::posixMode(file), 0600);
}

TEST(KnownHostsFile, AppendKeepsExistingLinesAndStartsOnANewLine)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("known_hosts"));
    // There is no newline at the end, so a plain append would glue the new key to this entry.
    const QByteArray existing = QByteArrayLiteral("other.example ssh-ed25519 AAAAexisting");
    writeFile(file, existing);
    ::chmod(QFile::encodeName(file).constData(), 0644);

    appendToKnownHosts(file, kKeyLine + '\n');
    EXPECT_EQ(contents(file), existing + '\n' + kKeyLine + '\n');
    // Now the file does end in a newline, and no blank line may appear between the entries.
    appendToKnownHosts(file, "second\n");
    EXPECT_EQ(contents(file), existing + '\n' + kKeyLine + "\nsecond\n");
    EXPECT_EQ(test::posixMode(file), 0644) << "an existing file keeps its mode";
}
