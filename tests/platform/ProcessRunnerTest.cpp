/*
 * Runs small system programs through the process runner to check input, both outputs, the exit
 * status and a failed start.
 */
#include "platform/ProcessRunner.h"

#include "support/RunTask.h"

#include <gtest/gtest.h>

using namespace marlox;
using marlox::test::runTask;

TEST(ProcessRunner, FeedsInputAndCollectsBothOutputsAndTheStatus)
{
    // cat writes while it is still reading, so a runner that sent all 200000 bytes before draining
    // the output would block for good, with both pipes full.
    const QByteArray input = QByteArray(200000, 'x') + "\nünï\n"; // more than a pipe holds
    const ProcessResult copied = runTask(runProcess(QStringLiteral("/bin/cat"), {}, input));
    EXPECT_EQ(copied.status, 0);
    EXPECT_EQ(copied.out, QString::fromUtf8(input));

    const ProcessResult failed =
        runTask(runProcess(QStringLiteral("/bin/ls"), {QStringLiteral("--"), QStringLiteral("/no/such/path")}));
    EXPECT_NE(failed.status, 0);
    EXPECT_TRUE(failed.out.isEmpty());
    EXPECT_TRUE(failed.err.contains(QLatin1String("/no/such/path"))) << failed.err.toStdString();

    const ProcessResult noInput = runTask(runProcess(QStringLiteral("/bin/cat"), {}));
    EXPECT_EQ(noInput.status, 0) << "without input, standard input is empty rather than left open";
    EXPECT_TRUE(noInput.out.isEmpty());
}

TEST(ProcessRunner, AProgramThatCannotStartGivesMinusOneAndTheReason)
{
    const ProcessResult missing = runTask(runProcess(QStringLiteral("/no/such/program"), {}));
    // An exit status on Unix lies between 0 and 255, so -1 cannot be mistaken for one.
    EXPECT_EQ(missing.status, -1);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_FALSE(missing.err.isEmpty());
}
