// A PostgreSQL table of 1,000,000 rows x 5 columns exported to a CSV file by
// `psql \copy ... TO` and by the product's export (the export sheet's run: key pages of
// 5,000 rows, the next read while one is written, through a temporary file). Goals: at
// most twice psql's time and three times its peak memory (the product's libraries start
// larger), and a resident size that stays flat after the first page (at most two pages
// in memory at a time).
#include "support/BenchSupport.h"

#include <cstdio>
#include <cstdlib>

using namespace marlox::bench;

int main()
{
    const auto server = serverFromEnvironment("PG");
    if (!server) {
        reportFailure("Table export", "MARLOX_TEST_PG is not set (start the test services)");
        return 1;
    }
    setenv("PGPASSWORD", server->password.c_str(), 1);
    const std::string connection = "host=" + server->host + " port=" + server->port + " user=" + server->user
        + " dbname=" + server->database + " sslmode=verify-full sslrootcert=" + server->caFile;
    const std::string create =
        "DROP TABLE IF EXISTS bench_export; "
        "CREATE TABLE bench_export (id bigint PRIMARY KEY, name text, email text, city text, code text); "
        "INSERT INTO bench_export SELECT g, 'name ' || g, 'user' || g || '@example.org', 'city ' || (g % 997), "
        "lpad(to_hex((g * 2654435761) % 4294967296), 8, '0') || '-' || lpad((g % 10000)::text, 4, '0') "
        "FROM generate_series(1, " + std::to_string(kTableRows) + ") g";
    std::printf("creating the table...\n");
    if (!runQuietly({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", connection, "-c", create, "-c",
                     "VACUUM ANALYZE bench_export"})) {
        reportFailure("Table export", "could not create the table with psql");
        return 1;
    }
    const std::string file = dataFolder() + "/bench_export.csv";
    const std::vector<std::string> product = {ownFolder() + "/marlox_transfer_file", "export", "postgres", "bench_export", file};
    compareRuns("Export 1M rows to CSV", "psql \\copy TO", 
                {"psql", "-X", "-q", "-d", connection, "-c",
                 "\\copy bench_export TO '" + file + "' WITH (FORMAT csv, HEADER)"},
                "Tovarin export", product, 2.0, 3.0);

    // The resident size after every page of one more export.
    if (!reportResidentGrowth("Export: resident growth after the first page", product, 32))
        return 1;
    return 0;
}
