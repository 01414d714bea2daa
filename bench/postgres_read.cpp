// A stored PostgreSQL table of 1,000,000 rows x 5 columns read whole over TLS by
// `psql -A -o /dev/null` and by the product's read process. Goal: no slower and no
// larger than psql.
#include "support/BenchSupport.h"

#include <cstdio>
#include <cstdlib>

using namespace marlox::bench;

int main()
{
    const auto server = serverFromEnvironment("PG");
    if (!server) {
        reportFailure("PostgreSQL read", "MARLOX_TEST_PG is not set (start the test services)");
        return 1;
    }
    setenv("PGPASSWORD", server->password.c_str(), 1);
    const std::string connection = "host=" + server->host + " port=" + server->port + " user=" + server->user
        + " dbname=" + server->database + " sslmode=verify-full sslrootcert=" + server->caFile;
    const std::string create =
        "DROP TABLE IF EXISTS bench_rows; "
        "CREATE TABLE bench_rows (id bigint PRIMARY KEY, name text, email text, city text, code text); "
        "INSERT INTO bench_rows SELECT g, 'name ' || g, 'user' || g || '@example.org', 'city ' || (g % 997), "
        "lpad(to_hex((g * 2654435761) % 4294967296), 8, '0') || '-' || lpad((g % 10000)::text, 4, '0') "
        "FROM generate_series(1, " + std::to_string(kTableRows) + ") g;";
    std::printf("creating the table...\n");
    // VACUUM runs outside a transaction block: a command of its own, not part of the script.
    if (!runQuietly({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", connection, "-c", create, "-c",
                     "VACUUM ANALYZE bench_rows"})) {
        reportFailure("PostgreSQL read", "could not create the table with psql");
        return 1;
    }
    compareReads("PostgreSQL", "psql -A", {"psql", "-X", "-A", "-o", "/dev/null", "-d", connection, "-c", kTableQuery},
                 {ownFolder() + "/marlox_read_table", "postgres", kTableQuery}, 1.0, 1.0);
    return 0;
}
