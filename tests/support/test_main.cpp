#include "concurrency/DrainEvents.h"
#include "concurrency/QueueAwaits.h"
#include "session/Session.h"
#include "views/shared/Icons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The offscreen screen of a common desktop (the tour's too), so that the default window
// of 1280 by 820 and the sheets over it fit on it as they do on a user's screen; the
// plugin's own is 800 by 800.
bool writeScreen(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1440, "height": 900}]})") > 0;
}

// What a test started in the background ends before the process does, as it would in
// the running program: connections closing (their ssh ended and reaped) and coroutines
// waiting on a queue job. Left behind, they outlive the test or are reported as leaks.
void finishBackgroundWork()
{
    const bool finished = marlox::drainEventsUntil(
        [] { return !marlox::Session::backgroundClosesPending() && marlox::queueAwaitsPending() == 0; },
        std::chrono::seconds(10));
    if (!finished)
        std::fputs("Background work of the test did not finish within 10 s.\n", stderr);
}

} // namespace

// Tests own the application object: widget tests need one, and discovery runs the
// binaries where no display exists, hence the offscreen default.
int main(int argc, char **argv)
{
    // Nothing a test does may reach the user's real files or settings.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/marlox-test-home-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QString root = home.path();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString screen = root + QStringLiteral("/screen.json");
        if (!writeScreen(screen))
            return 2;
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).toUtf8());
    }
    QDir(root).mkpath(QStringLiteral("data"));
    QDir(root).mkpath(QStringLiteral("config"));
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());

    QApplication app(argc, argv);
    // As the program does at start: the windows of every test find their symbols there.
    marlox::Icons::install();
    ::testing::InitGoogleTest(&argc, argv);
    const int outcome = RUN_ALL_TESTS();
    finishBackgroundWork();
    return outcome;
}
