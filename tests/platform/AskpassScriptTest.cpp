/*
 * Checks the small shell script that prepareAskpassScript() writes into a folder and whose path it
 * returns. The script prints an environment variable, so the secret is not part of the file. The
 * tests run it as a child process, call the function again after changing the script's mode and
 * then its content, and expect a DatabaseError when the folder cannot be made.
 */
#include "platform/AskpassScript.h"

#include "PosixMode.h"
#include "model/DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace marlox;

namespace {

// Changing the mode keeps a file's inode number, while a new file renamed over the old one brings
// its own, which shows whether the script was replaced.
ino_t inodeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

} // namespace

TEST(AskpassScript, PrintsTheSecretVerbatimWithoutALineBreak)
{
    QTemporaryDir dir;
    const QString path = prepareAskpassScript(dir.filePath(QStringLiteral("nested/Marlox")));
    EXPECT_EQ(path, dir.filePath(QStringLiteral("nested/Marlox/askpass.sh")));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The secret is an argument to printf and not its format, so a "%s" inside it is printed as it
    // stands. The double quotes keep the shell from splitting it at spaces.
    EXPECT_EQ(file.readAll(), QByteArrayLiteral("#!/bin/sh\nprintf '%s' \"$MARLOX_SSH_SECRET\"\n"));
    // The lines take 10 and 33 bytes, line breaks included.
    EXPECT_EQ(kAskpassScriptContent.size(), 43);
    EXPECT_EQ(test::posixMode(path), 0700);
    EXPECT_EQ(test::posixMode(dir.filePath(QStringLiteral("nested/Marlox"))), 0700) << "no moment readable by others";

    // What ssh would read: shell-special characters, a percent sign and non-ASCII text
    // come back exactly, with no line break added.
    const QString secret = QStringLiteral("p%s 'q' \"r\" $HOME `id` \\n ünï");
    QProcess askpass;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MARLOX_SSH_SECRET"), secret);
    askpass.setProcessEnvironment(environment);
    // The prompt is passed as an argument, which the script ignores.
    askpass.start(path, {QStringLiteral("Enter passphrase:")});
    ASSERT_TRUE(askpass.waitForFinished(10000));
    EXPECT_EQ(askpass.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(askpass.readAllStandardOutput()), secret);
}

TEST(AskpassScript, RewritesOnlyAChangedScriptAndAlwaysRestoresItsMode)
{
    QTemporaryDir dir;
    const QString path = prepareAskpassScript(dir.path());
    const ino_t original = inodeOf(path);

    ::chmod(QFile::encodeName(path).constData(), 0666);
    EXPECT_EQ(prepareAskpassScript(dir.path()), path);
    EXPECT_EQ(inodeOf(path), original) << "an intact script is left in place";
    // The mode is put back even though the content needed no rewrite.
    EXPECT_EQ(test::posixMode(path), 0700);

    {
        // The inner scope closes the file, so the buffered write is on disk before the script is
        // prepared again.
        QFile tampered(path);
        ASSERT_TRUE(tampered.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tampered.write("#!/bin/sh\necho stolen\n");
    }
    prepareAskpassScript(dir.path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kAskpassScriptContent);
    EXPECT_EQ(test::posixMode(path), 0700);
}

TEST(AskpassScript, AFolderThatCannotBeCreatedIsAnError)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QFile(blocker).open(QIODevice::WriteOnly);
    // A regular file stands where the parent folder should be, so creating the folder must fail.
    EXPECT_THROW(prepareAskpassScript(blocker + QStringLiteral("/Marlox")), DatabaseError);
}
