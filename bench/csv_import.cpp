// A CSV file of 1,000,000 rows x 5 columns imported into an existing table by the
// product's import (the import sheet's run: the file scanned for its preview and count,
// then read again in batches of 500 rows, one INSERT each, in one transaction), against:
// - the engine's client running the very statements the import sends (built by the
//   import's own builder): the import may take at most 1.5 times as long;
// - the engine's loader (`sqlite3 .import`, `psql \copy FROM`). SQLite's client runs the
//   import's statements about as fast as its loader, so the import may take at most three
//   times the loader's time there. PostgreSQL parses the INSERT text several times
//   slower than COPY's stream, whoever sends it: that ratio is printed for reference.
// And a peak memory that does not grow with the file (at most 256 MiB; the file is
// about 75 MiB).
#include "support/BenchSupport.h"

#include "model/CSVFileReader.h"
#include "session/PreparedInsert.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace marlox::bench;

namespace {

const char *const kCreate = "CREATE TABLE bench_import (id bigint PRIMARY KEY, name text, email text, city text, code text)";

std::string writeFile()
{
    const std::string path = dataFolder() + "/bench_import.csv";
    std::ofstream out(path, std::ios::trunc);
    out << "id,name,email,city,code\n";
    char line[160];
    for (long g = 1; g <= kTableRows; ++g) {
        std::snprintf(line, sizeof line, "%ld,name %ld,user%ld@example.org,\"city %ld, north\",%08lx-%04ld\n", g, g, g,
                      g % 997, (g * 2654435761L) % 4294967296L, g % 10000);
        out << line;
    }
    return path;
}

// The import's statements for the file, after `empty` and inside one transaction.
std::string writeStatements(const std::string &file, marlox::SQLDialect dialect, marlox::TableRef table,
                            const std::string &empty, const std::string &name)
{
    using namespace marlox;
    const std::string path = dataFolder() + "/" + name;
    QFile out(QString::fromStdString(path));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    out.write("BEGIN;\n");
    out.write(empty.c_str());
    out.write(";\n");
    CSVFileReader reader(QString::fromStdString(file), u',');
    reader.read(1);
    const InsertBuilder builder(dialect, table, {"id", "name", "email", "city", "code"});
    qint64 before = 0;
    while (!reader.atEnd()) {
        QList<CellRow> rows;
        for (const QStringList &record : reader.read(500)) {
            CellRow row;
            for (const QString &cell : record)
                row.append(cell.isEmpty() ? Cell() : Cell(cell));
            rows.append(row);
        }
        for (const SQLScript &statement : builder.build(rows, before).statements) {
            out.write(statement.text.toUtf8());
            out.write(";\n");
        }
        before += rows.size();
    }
    out.write("COMMIT;\n");
    return out.error() == QFileDevice::NoError ? path : std::string();
}

void peakFigure(const std::string &engine, const std::vector<std::string> &product)
{
    const ProcessFigures one = runProcess(product);
    if (!one.ok) {
        reportFailure(engine + " import: peak memory", "the import failed");
        return;
    }
    reportFigure(engine + " import: peak memory", one.peakMiB, "MiB", "<= 256 MiB", one.peakMiB <= 256);
}

} // namespace

int main()
{
    std::printf("writing the file...\n");
    const std::string file = writeFile();
    const std::string tool = ownFolder() + "/marlox_transfer_file";

    const std::string database = dataFolder() + "/bench_import.sqlite";
    std::remove(database.c_str());
    const std::string sqliteStatements = writeStatements(file, marlox::SQLDialect::sqlite,
                                                         marlox::TableRef{std::nullopt, "bench_import", false},
                                                         "DELETE FROM bench_import", "bench_import_sqlite.sql");
    if (!runQuietly({"sqlite3", database, kCreate}) || sqliteStatements.empty()) {
        reportFailure("SQLite import", "could not create the table with sqlite3");
        return 1;
    }
    const std::vector<std::string> sqliteProduct = {tool, "import", "sqlite", file, "bench_import", database};
    compareRuns("SQLite import 1M rows",
                {Reference{"sqlite3 .import",
                           {"sqlite3", database, "DELETE FROM bench_import",
                            ".import --csv --skip 1 " + file + " bench_import"},
                           3.0},
                 Reference{"sqlite3, the same INSERTs", {"sqlite3", "-bail", database, ".read " + sqliteStatements}, 1.5}},
                "Tovarin import", sqliteProduct, std::nullopt);
    peakFigure("SQLite", sqliteProduct);

    const auto server = serverFromEnvironment("PG");
    if (!server) {
        reportFailure("PostgreSQL import", "MARLOX_TEST_PG is not set (start the test services)");
        return 1;
    }
    setenv("PGPASSWORD", server->password.c_str(), 1);
    const std::string connection = "host=" + server->host + " port=" + server->port + " user=" + server->user
        + " dbname=" + server->database + " sslmode=verify-full sslrootcert=" + server->caFile;
    const std::string pgStatements = writeStatements(file, marlox::SQLDialect::postgres,
                                                     marlox::TableRef{"public", "bench_import", false},
                                                     "TRUNCATE bench_import", "bench_import_postgres.sql");
    if (!runQuietly({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", connection, "-c",
                     std::string("DROP TABLE IF EXISTS bench_import; ") + kCreate})
        || pgStatements.empty()) {
        reportFailure("PostgreSQL import", "could not create the table with psql");
        return 1;
    }
    const std::vector<std::string> pgProduct = {tool, "import", "postgres", file, "bench_import"};
    compareRuns("PostgreSQL import 1M rows",
                {Reference{"psql \\copy FROM",
                           {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", connection, "-c", "TRUNCATE bench_import",
                            "-c", "\\copy bench_import FROM '" + file + "' WITH (FORMAT csv, HEADER)"},
                           std::nullopt},
                 Reference{"psql, the same INSERTs",
                           {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", connection, "-f", pgStatements}, 1.5}},
                "Tovarin import", pgProduct, std::nullopt);
    peakFigure("PostgreSQL", pgProduct);
    return 0;
}
