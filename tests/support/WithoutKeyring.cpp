/*
 * Starts the test binary again for the current test alone, with an altered environment, and judges
 * the child by its exit and output. The mark set for the child makes the same test take its other
 * branch there instead of starting a further child.
 */
#include "support/WithoutKeyring.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace marlox::test {

namespace {

constexpr const char *kChildMark = "MARLOX_NO_KEYRING_CHILD";

} // namespace

bool inChildWithoutKeyring()
{
    return qEnvironmentVariableIsSet(kChildMark);
}

void rerunWithoutKeyring(const QHash<QString, QString> &extra)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        environment.insert(it.key(), it.value());
    // Set after the caller's entries, so those cannot override the mark or the dead bus address.
    environment.insert(QString::fromLatin1(kChildMark), QStringLiteral("1"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/marlox-bus"));
    environment.remove(QStringLiteral("DISPLAY"));
    // With this gone, secretServiceAvailable() is false in the child.
    environment.remove(QStringLiteral("MARLOX_TEST_SECRETS"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                                           QString::fromLatin1(info->name()))});
    // Also false when the child could not start.
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not proof enough: a skipped test gives it too, but then counts 0
    // passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace marlox::test
