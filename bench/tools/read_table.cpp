// The product's side of the driver benchmarks: a process that connects through a driver,
// reads every row of a query into its result (as the grid keeps them) and exits.
//   marlox_read_table sqlite FILE QUERY
//   marlox_read_table postgres|mysql QUERY     (server from the MARLOX_TEST_* variables)
// Exits 0 when the rows arrived; prints how many to standard error.
#include "drivers/sqlite/SQLiteConnection.h"
#include "drivers/mysql/MySQLConnection.h"
#include "drivers/postgres/PostgresConnection.h"
#include "support/BenchConnection.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <cstring>

using namespace marlox;

namespace {

// Awaits the task and hands its outcome back through references, so the caller's variables must
// outlive this coroutine; wait() sees to that by not returning before done is set.
template <typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::optional<T> &value, bool &done)
{
    try {
        value.emplace(co_await task);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
    }
    // Reached after a failure too: without it the loop in wait() would never end. An empty value
    // is then what tells the caller that the task threw.
    done = true;
}

// Blocks on a task by turning the event loop on this thread, so a QCoreApplication must already
// exist.
template <typename T>
std::optional<T> wait(QCoro::Task<T> task)
{
    std::optional<T> value;
    bool done = false;
    // QCoro starts a task at once, so one that never suspends has set done by here and the loop
    // below is skipped.
    auto collector = collect(std::move(task), value, done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return value;
}

// Empty when the server is not configured or when connecting threw. The file is used for sqlite
// alone and may be null for the other engines.
std::optional<std::shared_ptr<DatabaseConnection>> open(const char *engine, const char *file)
{
    if (std::strcmp(engine, "sqlite") == 0)
        return wait(SQLiteConnection::open(QString::fromLocal8Bit(file), true));
    const auto server = bench::serverFromEnvironment(std::strcmp(engine, "postgres") == 0 ? "PG" : "MYSQL");
    if (!server)
        return std::nullopt;
    const auto text = [](const std::string &value) { return QString::fromStdString(value); };
    if (std::strcmp(engine, "postgres") == 0) {
        const QMap<QString, QString> keywords = {
            {QStringLiteral("host"), text(server->host)},         {QStringLiteral("port"), text(server->port)},
            {QStringLiteral("user"), text(server->user)},         {QStringLiteral("password"), text(server->password)},
            {QStringLiteral("dbname"), text(server->database)},   {QStringLiteral("sslmode"), QStringLiteral("verify-full")},
            {QStringLiteral("sslrootcert"), text(server->caFile)}};
        return wait(PostgresConnection::connect(keywords));
    }
    return wait(MySQLConnection::open(bench::serverConfig(DatabaseKind::mysql, *server), text(server->password),
                                      std::nullopt));
}

} // namespace

int main(int argc, char **argv)
{
    const bool sqlite = argc == 4 && std::strcmp(argv[1], "sqlite") == 0;
    if (!sqlite && argc != 3) {
        std::fprintf(stderr, "usage: %s sqlite FILE QUERY | postgres QUERY | mysql QUERY\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const auto connection = open(argv[1], sqlite ? argv[2] : nullptr);
    // The outer check covers a failed open, the inner one a null pointer.
    if (!connection || !*connection)
        return 1;
    // The query is the last argument in both forms: argv[3] after a SQLite file, argv[2] for a
    // server.
    const auto results = wait((*connection)->execute(QString::fromUtf8(argv[argc - 1]), std::nullopt));
    (*connection)->close();
    if (!results || results->size() != 1 || results->first().error)
        return 1;
    std::fprintf(stderr, "%lld rows\n", static_cast<long long>(results->first().rows.size()));
    // A query that yields no rows exits 1, even though it ran without an error.
    return results->first().rows.isEmpty() ? 1 : 0;
}
