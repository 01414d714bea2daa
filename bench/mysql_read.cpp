// Reading a large result from MariaDB: 1,000,000 rows of 5 columns through the driver's
// execute(), beside the mariadb command-line client in batch mode (output to /dev/null)
// reading the same rows over the same TLS settings in the same run. The goal is at most
// 1.1 times the client's time. Reads the server from the MARLOX_TEST_MYSQL* variables
// (scripts/test-services.sh start).
#include "drivers/mysql/MySQLConnection.h"
#include "drivers/mysql/MySQLSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace marlox;

namespace {

constexpr int kRows = 1'000'000;
constexpr int kRounds = 3;

struct Figures {
    double seconds = 0;
    double peakMiB = 0;
};

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto collect = [&](QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            value.emplace(co_await t);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto collector = collect(std::move(task));
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

// The client's time and peak memory, from its own resource usage.
Figures runClient(const MySQLParams &params, const QString &query)
{
    const QByteArray port = QByteArray::number(params.port);
    const QByteArray host = params.host.toUtf8(), user = params.user.toUtf8(), database = params.database.toUtf8();
    const QByteArray ca = "--ssl-ca=" + params.sslRootCert.toUtf8(), sql = query.toUtf8();
    std::vector<const char *> argv = {"mariadb", "--no-defaults", "--batch", "-h", host.constData(), "-P",
                                      port.constData(), "-u", user.constData(), "--ssl", ca.constData(),
                                      "--ssl-verify-server-cert", database.constData(), "-e", sql.constData(), nullptr};
    const QByteArray password = "MYSQL_PWD=" + params.password.toUtf8();
    std::vector<char *> env;
    for (char **e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(const_cast<char *>(password.constData()));
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "mariadb", &actions, nullptr, const_cast<char **>(argv.data()), env.data()) != 0) {
        std::fprintf(stderr, "cannot start the mariadb client\n");
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the mariadb client failed\n");
        std::exit(1);
    }
    return {seconds, double(usage.ru_maxrss) / 1024.0};
}

Figures runDriver(MySQLConnection &connection, const QString &query, long rssBefore)
{
    QElapsedTimer clock;
    clock.start();
    const QList<QueryResult> results = await(connection.execute(query, std::nullopt));
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (results.size() != 1 || results[0].error || results[0].rows.size() != kRows) {
        std::fprintf(stderr, "the driver did not read %d rows\n", kRows);
        std::exit(1);
    }
    return {seconds, double(peakRssKiB() - rssBefore) / 1024.0};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString address = qEnvironmentVariable("MARLOX_TEST_MYSQL");
    if (address.isEmpty()) {
        std::printf("skipped: MARLOX_TEST_MYSQL is not set (source the env file of scripts/test-services.sh start)\n");
        return 0;
    }
    ConnectionConfig config(QStringLiteral("bench"), DatabaseKind::mysql);
    config.host = address.section(QLatin1Char(':'), 0, -2);
    config.port = address.section(QLatin1Char(':'), -1).toInt();
    config.user = qEnvironmentVariable("MARLOX_TEST_MYSQL_USER");
    config.sslMode = SSLMode::verifyFull;
    config.sslRootCert = qEnvironmentVariable("MARLOX_TEST_TLS_CA");
    const QString password = qEnvironmentVariable("MARLOX_TEST_MYSQL_PASSWORD");
    const QString database = QStringLiteral("marlox_bench_") + QUuid::createUuid().toString(QUuid::Id128).left(8);

    MySQLSession admin(MySQLConnection::params(config, password, std::nullopt));
    admin.connect();
    admin.rawRows(QStringLiteral("CREATE DATABASE `%1`").arg(database));
    config.database = database;
    int exitCode = 0;
    try {
        admin.rawRows(QStringLiteral(
            "CREATE TABLE `%1`.rows5 (id int PRIMARY KEY, name varchar(40), amount decimal(12,2), created datetime, "
            "note varchar(80)) ENGINE=InnoDB").arg(database));
        admin.rawRows(QStringLiteral(
            "INSERT INTO `%1`.rows5 SELECT seq, CONCAT('name-', seq), seq * 1.25, "
            "'2024-01-01 00:00:00' + INTERVAL seq SECOND, IF(seq MOD 7 = 0, NULL, REPEAT('n', 10 + seq MOD 30)) "
            "FROM `%1`.seq_1_to_%2").arg(database).arg(kRows));
        const QString query = QStringLiteral("SELECT id, name, amount, created, note FROM rows5");

        auto connection = await(MySQLConnection::open(config, password, std::nullopt));
        const MySQLParams params = MySQLConnection::params(config, password, std::nullopt);
        std::vector<double> driverTimes, clientTimes;
        double driverPeak = 0, clientPeak = 0;
        for (int round = 0; round < kRounds; ++round) {
            const Figures client = runClient(params, query);
            const Figures driver = runDriver(*connection, query, round == 0 ? peakRssKiB() : 0);
            clientTimes.push_back(client.seconds);
            driverTimes.push_back(driver.seconds);
            clientPeak = std::max(clientPeak, client.peakMiB);
            if (round == 0)
                driverPeak = driver.peakMiB;
            std::printf("round %d: execute %.3f s, mariadb --batch %.3f s\n", round + 1, driver.seconds, client.seconds);
        }
        connection->close();

        const double driverTime = median(driverTimes), clientTime = median(clientTimes);
        const double ratio = driverTime / clientTime;
        std::printf("%d rows x 5 columns over TLS, median of %d rounds\n", kRows, kRounds);
        std::printf("execute():       %.3f s, peak memory growth %.1f MiB (rows kept in the result)\n", driverTime, driverPeak);
        std::printf("mariadb --batch: %.3f s, peak memory %.1f MiB (whole process, output to /dev/null)\n", clientTime,
                    clientPeak);
        std::printf("time ratio %.2fx, goal at most 1.10x -> %s\n", ratio, ratio <= 1.10 ? "met" : "NOT MET");
    } catch (const DatabaseError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message));
        exitCode = 1;
    }
    admin.rawRows(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database));
    return exitCode;
}
