// A CSV file of 1,000,000 rows x 5 columns imported into an existing table by the
// engines' own loaders (`psql \copy ... FROM`, `sqlite3 .import`) and by the product's
// import (the import sheet's run: the file read in batches of 500, one INSERT each, in
// one transaction). Goals: at most three times the loader's time, and a peak memory
// that does not grow with the file (at most 256 MiB; the file is about 75 MiB).
#include "support/BenchSupport.h"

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
    if (!runQuietly({"sqlite3", database, kCreate})) {
        reportFailure("SQLite import", "could not create the table with sqlite3");
        return 1;
    }
    const std::vector<std::string> sqliteProduct = {tool, "import", "sqlite", file, "bench_import", database};
    compareRuns("SQLite import 1M rows", "sqlite3 .import",
                {"sqlite3", database, "DELETE FROM bench_import", ".import --csv --skip 1 " + file + " bench_import"},
                "Tovarin import", sqliteProduct, 3.0, std::nullopt, 3);
    peakFigure("SQLite", sqliteProduct);

    const auto server = serverFromEnvironment("PG");
    if (!server) {
        reportFailure("PostgreSQL import", "MARLOX_TEST_PG is not set (start the test services)");
        return 1;
    }
    setenv("PGPASSWORD", server->password.c_str(), 1);
    const std::string connection = "host=" + server->host + " port=" + server->port + " user=" + server->user
        + " dbname=" + server->database + " sslmode=verify-full sslrootcert=" + server->caFile;
    if (!runQuietly({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", connection, "-c",
                     std::string("DROP TABLE IF EXISTS bench_import; ") + kCreate})) {
        reportFailure("PostgreSQL import", "could not create the table with psql");
        return 1;
    }
    const std::vector<std::string> pgProduct = {tool, "import", "postgres", file, "bench_import"};
    compareRuns("PostgreSQL import 1M rows", "psql \\copy FROM",
                {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", connection, "-c", "TRUNCATE bench_import", "-c",
                 "\\copy bench_import FROM '" + file + "' WITH (FORMAT csv, HEADER)"},
                "Tovarin import", pgProduct, 3.0, std::nullopt, 3);
    peakFigure("PostgreSQL", pgProduct);
    return 0;
}
