// The product's side of the file benchmarks: a process that connects a session and
// exports a whole table to a file as the export sheet does (SQL INSERT statements for a
// FILE ending in .sql, else CSV), imports a CSV file into an existing table as the import
// sheet does, or runs an SQL file as a query tab runs a script, then exits.
//   marlox_transfer_file export sqlite|postgres|mysql TABLE FILE [DATABASE_FILE]
//   marlox_transfer_file import sqlite|postgres FILE TABLE [DATABASE_FILE]
//   marlox_transfer_file run sqlite|postgres FILE TABLE [DATABASE_FILE]
// PostgreSQL and MariaDB come from the MARLOX_TEST_PG and MARLOX_TEST_MYSQL variables. An
// import or run empties the table first, as the loaders' runs do.
// An export prints "rss KiB" and the resident size after every page, for the memory
// figure. Exits 0 on success.
#include "session/CSVImport.h"
#include "session/ExportRun.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "store/LocalStore.h"
#include "support/BenchConnection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <fstream>

#include <unistd.h>

using namespace marlox;

namespace {

QCoro::Task<void> flagged(QCoro::Task<void> task, bool &done)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
    }
    done = true;
}

void wait(QCoro::Task<void> task)
{
    bool done = false;
    auto waiting = flagged(std::move(task), done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::optional<ConnectionConfig> configFor(const char *engine, const char *databaseFile, std::optional<QString> &password)
{
    if (std::strcmp(engine, "sqlite") == 0) {
        ConnectionConfig config(QStringLiteral("bench"), DatabaseKind::sqlite);
        config.filePath = QString::fromLocal8Bit(databaseFile ? databaseFile : "");
        return config;
    }
    const bool mysql = std::strcmp(engine, "mysql") == 0;
    const auto server = bench::serverFromEnvironment(mysql ? "MYSQL" : "PG");
    if (!server)
        return std::nullopt;
    password = QString::fromStdString(server->password);
    return bench::serverConfig(mysql ? DatabaseKind::mysql : DatabaseKind::postgres, *server);
}

TableRef tableRef(const Session &session, const char *name)
{
    std::optional<QString> schema;
    if (session.config().kind == DatabaseKind::postgres)
        schema = QStringLiteral("public");
    else if (session.config().kind == DatabaseKind::mysql)
        schema = session.config().database;
    return TableRef{schema, QString::fromUtf8(name), false};
}

int exportTable(Session &session, const char *table, const char *file)
{
    TabState state;
    state.kind = TabKind::forTable(tableRef(session, table));
    state.title = QString::fromUtf8(table);
    TabModel tab(state, &session);
    const bool insert = QString::fromLocal8Bit(file).endsWith(QStringLiteral(".sql"));
    ExportRun run(&tab, insert ? Exporters::Format::insert : Exporters::Format::csv, std::nullopt);
    QObject::connect(&run, &ExportRun::exportedRowsChanged, [&] {
        std::printf("rss KiB %lld %ld\n", static_cast<long long>(run.exportedRows()), residentKiB());
    });
    wait(run.exportTo(QString::fromLocal8Bit(file)));
    if (!run.done()) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(run.error().value_or(QStringLiteral("?"))));
        return 1;
    }
    std::fprintf(stderr, "%lld rows\n", static_cast<long long>(run.exportedRows()));
    return 0;
}

// Emptied the way the loaders' runs empty it (SQLite has no TRUNCATE; its DELETE without
// a condition drops the pages the same way).
void empty(Session &session, const TableRef &target)
{
    wait([](Session &s, TableRef t) -> QCoro::Task<void> {
        const QString empty = s.config().kind == DatabaseKind::sqlite ? QStringLiteral("DELETE FROM ") : QStringLiteral("TRUNCATE ");
        co_await s.run(empty + s.dialect().qualifiedName(t), std::nullopt, nullptr, false);
    }(session, target));
}

// The text of a script file, as a query tab holds it. Decoded from the mapped file: a
// whole copy of its bytes first would charge the run with a copy the program never makes.
std::optional<QString> scriptText(const char *file)
{
    QFile script(QString::fromLocal8Bit(file));
    if (!script.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (script.size() == 0)
        return QString();
    if (const uchar *bytes = script.map(0, script.size()))
        return QString::fromUtf8(QByteArrayView(bytes, script.size()));
    return QString::fromUtf8(script.readAll());
}

int runFile(Session &session, const char *file, const char *table)
{
    empty(session, tableRef(session, table));
    std::optional<QString> text = scriptText(file);
    if (!text) {
        std::fprintf(stderr, "cannot read %s\n", file);
        return 1;
    }
    QString failure = QStringLiteral("the script did not run");
    wait([](Session &s, QString sql, QString &error) -> QCoro::Task<void> {
        error.clear();
        for (const QueryResult &result : co_await s.run(std::move(sql), std::nullopt, nullptr, false)) {
            if (result.error && error.isEmpty())
                error = result.error->message;
        }
    }(session, std::move(*text), failure));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "run failed: %s\n", qPrintable(failure.left(300)));
        return 1;
    }
    return 0;
}

int importFile(Session &session, const char *file, const char *table)
{
    const TableRef target = tableRef(session, table);
    empty(session, target);
    CSVImport import(session, QString::fromLocal8Bit(file), target);
    wait(import.appear());
    wait(import.run());
    if (!import.finished()) {
        std::fprintf(stderr, "import failed: %s\n",
                     qPrintable(import.error() ? import.error()->message : QStringLiteral("not finished")));
        return 1;
    }
    std::fprintf(stderr, "%lld rows\n", static_cast<long long>(import.imported()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const bool known = argc >= 5
        && (std::strcmp(argv[1], "export") == 0 || std::strcmp(argv[1], "import") == 0 || std::strcmp(argv[1], "run") == 0);
    if (!known) {
        std::fprintf(stderr, "usage: %s export|import|run sqlite|postgres|mysql TABLE|FILE FILE|TABLE [DATABASE_FILE]\n",
                     argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    // The program's own store, kept from run to run as a user's is: made anew, it would
    // charge every run with the writes of a first start.
    LocalStore store(QString::fromStdString(bench::dataFolder() + "/transfer_file_store.sqlite"));
    std::optional<QString> password;
    const std::optional<ConnectionConfig> config = configFor(argv[2], argc > 5 ? argv[5] : nullptr, password);
    if (!config)
        return 1;
    Session session(*config, store, nullptr);
    session.setOpener([password](ConnectionConfig c, std::optional<QString>, std::optional<QString> ssh) {
        return Session::open(std::move(c), password, std::move(ssh));
    });
    wait(session.connect());
    if (!session.connection()) {
        std::fprintf(stderr, "could not connect\n");
        return 1;
    }
    const int status = std::strcmp(argv[1], "export") == 0 ? exportTable(session, argv[3], argv[4])
        : std::strcmp(argv[1], "import") == 0             ? importFile(session, argv[3], argv[4])
                                                           : runFile(session, argv[3], argv[4]);
    session.disconnect();
    return status;
}
