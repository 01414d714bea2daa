// Reading 1,000,000 rows of 5 columns from a SQLite file through the driver's execute,
// beside the same read by the sqlite3 command-line tool in the same run. The goal is at
// most 1.2 times the tool's wall time. Figures are printed; nothing is asserted.
#include "drivers/sqlite/SQLiteConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace marlox;

namespace {

constexpr int kRows = 1'000'000;
constexpr int kRuns = 5;
const char *const kQuery = "SELECT id, name, email, amount, created FROM people";

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double cpuSeconds(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

void createDatabase(const QString &path)
{
    SQLiteDB db(path, false, true);
    db.exec(QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, email TEXT, amount REAL, created TEXT)"));
    db.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO people SELECT i, 'person ' || i, 'person' || i || '@example.org', (i % 10000) / 100.0, "
        "date('2020-01-01', '+' || (i % 1500) || ' days') FROM n")
                .arg(kRows));
}

// The tool's wall time and peak memory, its output thrown away as a terminal would not be.
struct ToolRun {
    double seconds = 0;
    double cpu = 0;
    long peakKiB = 0;
    bool ok = false;
};

ToolRun runTool(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        const QByteArray file = path.toUtf8();
        execlp("sqlite3", "sqlite3", "-batch", file.constData(), kQuery, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return {clock.nsecsElapsed() / 1e9, cpuSeconds(usage), usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

QCoro::Task<void> readAll(std::shared_ptr<SQLiteConnection> connection, QList<QueryResult> &results, bool &done)
{
    results = co_await connection->execute(QString::fromLatin1(kQuery), std::nullopt);
    done = true;
}

QCoro::Task<void> openDatabase(QString path, std::shared_ptr<SQLiteConnection> &connection, bool &done)
{
    connection = co_await SQLiteConnection::open(path, true);
    done = true;
}

void spinUntil(const bool &done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    std::printf("creating %d rows x 5 columns...\n", kRows);
    createDatabase(path);

    if (!runTool(path).ok) { // also warms the page cache for both readers
        std::printf("the sqlite3 command-line tool is missing or failed\n");
        return 1;
    }
    double toolBest = 1e9;
    double toolCpu = 1e9;
    long toolPeak = 0;
    for (int run = 0; run < kRuns; ++run) {
        const ToolRun tool = runTool(path);
        toolBest = std::min(toolBest, tool.seconds);
        toolCpu = std::min(toolCpu, tool.cpu);
        toolPeak = std::max(toolPeak, tool.peakKiB);
    }

    std::shared_ptr<SQLiteConnection> connection;
    bool opened = false;
    auto opening = openDatabase(path, connection, opened);
    spinUntil(opened);

    const long before = peakRssKiB();
    double driverBest = 1e9;
    double driverCpu = 1e9;
    long driverGrowth = 0;
    qsizetype rows = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = processCpuSeconds();
        QList<QueryResult> results;
        bool done = false;
        auto reading = readAll(connection, results, done);
        spinUntil(done);
        // Until the rows are in hand; releasing them afterwards is not part of the read.
        driverBest = std::min(driverBest, clock.nsecsElapsed() / 1e9);
        driverCpu = std::min(driverCpu, processCpuSeconds() - cpuBefore);
        driverGrowth = std::max(driverGrowth, peakRssKiB() - before);
        rows = results.isEmpty() ? 0 : results.first().rows.size();
    }

    std::printf("rows read through execute: %lld\n", static_cast<long long>(rows));
    // CPU time is printed too: on a busy machine it says more than wall time.
    std::printf("%-38s wall %6.3f s  cpu %6.3f s  peak %7.1f MiB (whole tool process)\n",
                "sqlite3 command-line tool, best of 5", toolBest, toolCpu, toolPeak / 1024.0);
    std::printf("%-38s wall %6.3f s  cpu %6.3f s  peak %7.1f MiB (growth of this process)\n",
                "SQLiteConnection::execute, best of 5", driverBest, driverCpu, driverGrowth / 1024.0);
    std::printf("wall time ratio %.2f (goal: at most 1.20), cpu time ratio %.2f\n", driverBest / toolBest,
                driverCpu / toolCpu);
    return 0;
}
