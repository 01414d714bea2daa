#include "WindowHarness.h"

#include "app/AppModel.h"
#include "concurrency/SerialQueue.h"
#include "views/shared/Spinner.h"
#include "screenshots/program/ReadinessReport.h"

#include <QFile>
#include <QProgressBar>
#include <QThread>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace marlox;
using namespace marlox::test;

namespace {

class ReadinessReportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get())); }

    QString reportPath() const { return h.folder.filePath(QStringLiteral("ready")); }
    bool reported() const { return QFile::exists(reportPath()); }

    WindowHarness h;
};

} // namespace

// The tour pictures the window as soon as the report is there: work still on a queue
// must hold it back, and the report must follow once the work is done.
TEST_F(ReadinessReportTest, ReportsOnlyAfterTheQueuedWorkHasFinished)
{
    ReadinessReport report(*h.app, reportPath());
    SerialQueue queue(QStringLiteral("marlox.busy"));
    std::atomic<bool> release = false;
    queue.submit([&] {
        while (!release)
            QThread::msleep(5);
    });

    report.request();
    QTest::qWait(3 * ReadinessReport::kQuiet.count());
    EXPECT_FALSE(reported());

    release = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return reported(); }, 10000));
    QFile file(reportPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("ready\n"));

    // One answer per question: the next report needs the next request.
    ASSERT_TRUE(QFile::remove(reportPath()));
    QTest::qWait(2 * ReadinessReport::kQuiet.count());
    EXPECT_FALSE(reported());
    report.request();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reported(); }, 10000));
}

// A selected connection counts down, then connects: the report comes when it is
// connected, not during the countdown's pauses.
TEST_F(ReadinessReportTest, WaitsThroughTheAutomaticConnect)
{
    const QString file = makeSqliteFile(h.folder, QStringLiteral("CREATE TABLE t (id INTEGER)"));
    Session *session = h.select(sqliteConfig(file));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->autoConnectCountdown().has_value(); }, 5000));

    ReadinessReport report(*h.app, reportPath());
    report.request();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported(); }, 15000));
    EXPECT_TRUE(session->state().is(SessionState::connected));
}

// What on screen says that the window is still at work.
TEST_F(ReadinessReportTest, BusyIndicatorsOnScreenKeepTheWindowUnsettled)
{
    EXPECT_TRUE(ReadinessReport::windowsSettled());

    auto *spinner = new Spinner(Spinner::Size::small, h.window.get());
    spinner->show();
    EXPECT_FALSE(ReadinessReport::windowsSettled());
    spinner->hide();
    EXPECT_TRUE(ReadinessReport::windowsSettled());

    auto *bar = new QProgressBar(h.window.get());
    bar->setRange(0, 0);
    bar->show();
    EXPECT_FALSE(ReadinessReport::windowsSettled());
    bar->setRange(0, 100); // measured progress is shown, not waited for
    EXPECT_TRUE(ReadinessReport::windowsSettled());
}
