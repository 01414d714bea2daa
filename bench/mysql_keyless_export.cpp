// A MariaDB table of 1,000,000 rows x 5 columns without a key (as "Import CSV as New
// Table…" makes one) exported to a file by `mariadb -B` and by the product's export to
// CSV (the export sheet's run: one statement whose rows stream in pages of 5,000, the
// next read while one is written, through a temporary file). Goals: at most twice the
// client's time and three times its peak memory, and a resident size that stays flat
// after the first page.
#include "support/BenchSupport.h"

#include <cstdio>

using namespace marlox::bench;

int main()
{
    const auto server = serverFromEnvironment("MYSQL");
    if (!server) {
        reportFailure("Keyless MariaDB export", "MARLOX_TEST_MYSQL is not set (start the test services)");
        return 1;
    }
    std::printf("creating the table...\n");
    if (!createMariaDBTable(*server, "bench_keyless", false)) {
        reportFailure("Keyless MariaDB export", "could not create the table with the mariadb client");
        return 1;
    }
    const std::string file = dataFolder() + "/bench_keyless.csv";
    std::vector<std::string> reading = mariadbClient(*server);
    reading.insert(reading.end(), {"-B", "-e", "SELECT * FROM bench_keyless"});
    const std::vector<std::string> product = {ownFolder() + "/marlox_transfer_file", "export", "mysql", "bench_keyless",
                                              file};
    compareRuns("Export 1M keyless MariaDB rows to CSV", "mariadb -B", reading, "Tovarin export", product, 2.0, 3.0);

    // The resident size after every page of one more export.
    if (!reportResidentGrowth("Keyless MariaDB export: resident growth after the first page", product, 32))
        return 1;
    return 0;
}
