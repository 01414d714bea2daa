// A 1,000,000-row x 5-column SELECT read three ways against the test server, each in a
// process of its own so that wall time and peak memory are measured alike: the driver's
// execute(), `psql -o /dev/null` and a plain libpq loop. The goal: execute() takes at
// most 1.1 times psql's time and no more memory than psql.
#include "drivers/postgres/PostgresConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// Started without a flag, the program is the parent: it runs psql and its own binary with --libpq
// and --driver through best() and measure(), then compares the figures. Started with a flag, it
// connects, runs kQuery once and reports success by its exit code alone, which is what measure()
// looks at. Both roles read the server from the same environment variables, which the children
// inherit.
extern char **environ;

namespace {

// The server generates the rows itself, so no table has to be created or cleaned up.
const char *const kQuery =
    "SELECT g AS id, g * 2 AS twice, 'row-' || g AS label, g::float8 / 3 AS third, DATE '2024-01-01' + (g % 1000) AS day "
    "FROM generate_series(1, 1000000) g";
constexpr int kRounds = 3;

struct Server {
    std::string host, port, user, password, database;
};

std::optional<Server> serverFromEnvironment()
{
    const char *address = std::getenv("MARLOX_TEST_PG");
    if (!address)
        return std::nullopt;
    const std::string text = address;
    // The last colon separates the port, so a host may hold colons itself: "::1:5432" gives "::1"
    // and "5432". Text without a colon counts as no server at all.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto value = [](const char *name) {
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null.
        const char *v = std::getenv(name);
        return std::string(v ? v : "");
    };
    return Server{text.substr(0, colon), text.substr(colon + 1), value("MARLOX_TEST_PG_USER"),
                  value("MARLOX_TEST_PG_PASSWORD"), value("MARLOX_TEST_PG_DATABASE")};
}

QMap<QString, QString> keywords(const Server &server)
{
    return {{QStringLiteral("host"), QString::fromStdString(server.host)},
            {QStringLiteral("port"), QString::fromStdString(server.port)},
            {QStringLiteral("user"), QString::fromStdString(server.user)},
            {QStringLiteral("password"), QString::fromStdString(server.password)},
            {QStringLiteral("dbname"), QString::fromStdString(server.database)},
            {QStringLiteral("sslmode"), QStringLiteral("prefer")}};
}

// ---- the measured children

template <typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::optional<T> &value, bool &done)
{
    // An exception must end here: done has to be set on failure too, or wait() would loop forever.
    // The value then stays empty.
    try {
        value.emplace(co_await task);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
    }
    done = true;
}

template <typename T>
std::optional<T> wait(QCoro::Task<T> task)
{
    std::optional<T> value;
    bool done = false;
    // The coroutine refers to value and done, which stay valid because this function returns only
    // once done is set.
    auto collector = collect(std::move(task), value, done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return value;
}

int runDriver(int argc, char **argv, const Server &server)
{
    QCoreApplication app(argc, argv);
    const auto connection = wait(marlox::PostgresConnection::connect(keywords(server)));
    if (!connection)
        return 1;
    // Started after the connection is made, so this figure leaves out process start and login; the
    // parent's wall time includes both.
    QElapsedTimer clock;
    clock.start();
    const auto results = wait((*connection)->execute(QString::fromLatin1(kQuery), std::nullopt));
    const qint64 ms = clock.elapsed();
    (*connection)->close();
    if (!results || results->size() != 1 || results->first().error)
        return 1;
    std::printf("    execute() alone: %lld ms for %lld rows\n", (long long)ms, (long long)results->first().rows.size());
    return 0;
}

int runLibpq(const Server &server)
{
    const std::string conninfo = "host=" + server.host + " port=" + server.port + " user=" + server.user + " password="
        + server.password + " dbname=" + server.database + " sslmode=prefer";
    PGconn *conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK)
        return 1;
    // PQexec returns only when the whole result is in memory, so the peak covers all rows.
    PGresult *result = PQexec(conn, kQuery);
    long long bytes = 0;
    const int rows = PQntuples(result), columns = PQnfields(result);
    for (int row = 0; row < rows; ++row) {
        // Summing the lengths makes the loop visit each cell, and the exit code depends on the
        // sum. A failed query has no rows and so ends in 1.
        for (int column = 0; column < columns; ++column)
            bytes += PQgetisnull(result, row, column) ? 0 : PQgetlength(result, row, column);
    }
    PQclear(result);
    PQfinish(conn);
    return rows == 1'000'000 && bytes > 0 ? 0 : 1;
}

// ---- the parent

struct Measurement {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

Measurement measure(std::vector<std::string> arguments)
{
    // The pointers lead into the strings of arguments, a copy owned by this function, and the list
    // must end with a null pointer.
    std::vector<char *> argv;
    for (auto &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(stdout); // the child writes to the same stream
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // psql is looked up in PATH, while a name with a slash is used as a path.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child; RUSAGE_CHILDREN would give the largest peak of all
    // children so far.
    wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// The best time and the largest peak of several rounds.
Measurement best(const std::vector<std::string> &arguments)
{
    // The time starts huge so that the first round replaces it; one failed round makes the whole
    // result failed.
    Measurement result{1e9, 0, true};
    for (int round = 0; round < kRounds; ++round) {
        const Measurement one = measure(arguments);
        result.ok = result.ok && one.ok;
        result.seconds = std::min(result.seconds, one.seconds);
        result.peakKiB = std::max(result.peakKiB, one.peakKiB);
    }
    return result;
}

void print(const char *name, const Measurement &m)
{
    std::printf("%-22s %7.3f s  %8.1f MiB%s\n", name, m.seconds, m.peakKiB / 1024.0, m.ok ? "" : "  (FAILED)");
}

} // namespace

int main(int argc, char **argv)
{
    const auto server = serverFromEnvironment();
    if (!server) {
        std::printf("postgres_execute: MARLOX_TEST_PG (host:port) and MARLOX_TEST_PG_USER, _PASSWORD, _DATABASE are not "
                    "set; start the test services (scripts/test-services.sh start) and source their env file.\n");
        // Without a server the benchmark is skipped, not failed.
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--driver")
        return runDriver(argc, argv, *server);
    if (argc > 1 && std::string(argv[1]) == "--libpq")
        return runLibpq(*server);

    // psql takes the password from the environment, which keeps it off the command line, and the
    // same TLS mode as the other two readers.
    setenv("PGPASSWORD", server->password.c_str(), 1);
    setenv("PGSSLMODE", "prefer", 1);
    std::printf("1,000,000 rows x 5 columns, best wall time of %d runs, peak resident memory of the process\n", kRounds);
    const Measurement psql = best({"psql", "-X", "-q", "-h", server->host, "-p", server->port, "-U", server->user, "-d",
                                   server->database, "-o", "/dev/null", "-c", kQuery});
    print("psql -o /dev/null", psql);
    const Measurement libpq = best({argv[0], "--libpq"});
    print("libpq PQexec loop", libpq);
    const Measurement driver = best({argv[0], "--driver"});
    print("driver execute()", driver);

    // For example, 0.54 s against 0.50 s for psql is 1.08x and within the goal. The libpq figures
    // are printed for comparison and do not affect the verdict.
    const double timeRatio = driver.seconds / psql.seconds;
    const double memoryRatio = double(driver.peakKiB) / double(psql.peakKiB);
    std::printf("driver / psql: time %.2fx (goal <= 1.10), memory %.2fx (goal <= 1.00) -> %s\n", timeRatio, memoryRatio,
                timeRatio <= 1.1 && memoryRatio <= 1.0 && driver.ok && psql.ok ? "goal met" : "GOAL MISSED");
    return 0;
}
