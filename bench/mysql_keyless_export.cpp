// A MariaDB table of 1,000,000 rows x 5 columns without a key (as "Import CSV as New
// Table…" makes one) exported to a file by `mariadb -B` and by the product's export to
// CSV (the export sheet's run: one statement whose rows stream in pages of 5,000, the
// next read while one is written, through a temporary file). Goals: at most twice the
// client's time and three times its peak memory, and a resident size that stays flat
// after the first page.
#include "support/BenchSupport.h"

#include <cstdio>
#include <cstdlib>

using namespace marlox::bench;

int main()
{
    const auto server = serverFromEnvironment("MYSQL");
    if (!server) {
        reportFailure("Keyless MariaDB export", "MARLOX_TEST_MYSQL is not set (start the test services)");
        return 1;
    }
    setenv("MYSQL_PWD", server->password.c_str(), 1);
    const std::vector<std::string> client = {"mariadb", "--no-defaults", "-h", server->host, "-P", server->port,
                                             "-u", server->user, "--ssl", "--ssl-ca=" + server->caFile,
                                             "--ssl-verify-server-cert", server->database};
    const std::string create =
        "DROP TABLE IF EXISTS bench_keyless; "
        "CREATE TABLE bench_keyless (id bigint, name varchar(40), email varchar(60), city varchar(20), "
        "code varchar(20)) ENGINE=InnoDB; "
        "INSERT INTO bench_keyless SELECT seq, CONCAT('name ', seq), CONCAT('user', seq, '@example.org'), "
        "CONCAT('city ', seq % 997), CONCAT(LPAD(LOWER(HEX((seq * 2654435761) % 4294967296)), 8, '0'), '-', "
        "LPAD(seq % 10000, 4, '0')) FROM seq_1_to_" + std::to_string(kTableRows) + ";";
    std::printf("creating the table...\n");
    std::vector<std::string> creating = client;
    creating.insert(creating.end(), {"-e", create});
    if (!runQuietly(creating)) {
        reportFailure("Keyless MariaDB export", "could not create the table with the mariadb client");
        return 1;
    }
    const std::string file = dataFolder() + "/bench_keyless.csv";
    std::vector<std::string> reading = client;
    reading.insert(reading.end(), {"-B", "-e", "SELECT * FROM bench_keyless"});
    const std::vector<std::string> product = {ownFolder() + "/marlox_transfer_file", "export", "mysql", "bench_keyless",
                                              file};
    compareRuns("Export 1M keyless MariaDB rows to CSV", "mariadb -B", reading, "Tovarin export", product, 2.0, 3.0);

    // The resident size after every page of one more export.
    if (!reportResidentGrowth("Keyless MariaDB export: resident growth after the first page", product, 32))
        return 1;
    return 0;
}
