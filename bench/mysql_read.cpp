// A stored MariaDB table of 1,000,000 rows x 5 columns read whole over TLS by
// `mariadb -B > /dev/null` and by the product's read process. Goal: no slower and no
// larger than the client.
#include "support/BenchSupport.h"

#include <cstdio>
#include <cstdlib>

using namespace marlox::bench;

int main()
{
    const auto server = serverFromEnvironment("MYSQL");
    if (!server) {
        reportFailure("MariaDB read", "MARLOX_TEST_MYSQL is not set (start the test services)");
        return 1;
    }
    setenv("MYSQL_PWD", server->password.c_str(), 1);
    const std::vector<std::string> client = {"mariadb", "--no-defaults", "-h", server->host, "-P", server->port,
                                             "-u", server->user, "--ssl", "--ssl-ca=" + server->caFile,
                                             "--ssl-verify-server-cert", server->database};
    const std::string create =
        "DROP TABLE IF EXISTS bench_rows; "
        "CREATE TABLE bench_rows (id bigint PRIMARY KEY, name varchar(40), email varchar(60), city varchar(20), "
        "code varchar(20)) ENGINE=InnoDB; "
        "INSERT INTO bench_rows SELECT seq, CONCAT('name ', seq), CONCAT('user', seq, '@example.org'), "
        "CONCAT('city ', seq % 997), CONCAT(LPAD(LOWER(HEX((seq * 2654435761) % 4294967296)), 8, '0'), '-', "
        "LPAD(seq % 10000, 4, '0')) FROM seq_1_to_" + std::to_string(kTableRows) + ";";
    std::printf("creating the table...\n");
    std::vector<std::string> creating = client;
    creating.insert(creating.end(), {"-e", create});
    if (!runQuietly(creating)) {
        reportFailure("MariaDB read", "could not create the table with the mariadb client");
        return 1;
    }
    std::vector<std::string> reading = client;
    reading.insert(reading.end(), {"-B", "-e", kTableQuery});
    compareReads("MariaDB", "mariadb -B", reading, {ownFolder() + "/marlox_read_table", "mysql", kTableQuery}, 1.0, 1.0);
    return 0;
}
