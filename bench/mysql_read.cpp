// A stored MariaDB table of 1,000,000 rows x 5 columns read whole over TLS by
// `mariadb -B > /dev/null` and by the product's read process. Goal: no slower and no
// larger than the client.
#include "support/BenchSupport.h"

#include <cstdio>

using namespace marlox::bench;

int main()
{
    const auto server = serverFromEnvironment("MYSQL");
    if (!server) {
        reportFailure("MariaDB read", "MARLOX_TEST_MYSQL is not set (start the test services)");
        return 1;
    }
    std::printf("creating the table...\n");
    if (!createMariaDBTable(*server, "bench_rows", true)) {
        reportFailure("MariaDB read", "could not create the table with the mariadb client");
        return 1;
    }
    std::vector<std::string> reading = mariadbClient(*server);
    reading.insert(reading.end(), {"-B", "-e", kTableQuery});
    compareReads("MariaDB", "mariadb -B", reading, {ownFolder() + "/marlox_read_table", "mysql", kTableQuery}, 1.0, 1.0);
    return 0;
}
