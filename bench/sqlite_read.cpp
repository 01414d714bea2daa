// A stored SQLite table of 1,000,000 rows x 5 columns read whole by the sqlite3 tool and
// by the product's read process (every row kept for the grid). Goal: at most 1.2 times
// the tool's whole-process time.
#include "support/BenchSupport.h"

#include <cstdio>
#include <filesystem>

using namespace marlox::bench;

int main()
{
    const std::string file = dataFolder() + "/bench_rows.sqlite";
    if (!std::filesystem::exists(file)) {
        std::printf("creating %s...\n", file.c_str());
        const std::string script =
            "CREATE TABLE bench_rows (id INTEGER PRIMARY KEY, name TEXT, email TEXT, city TEXT, code TEXT);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
            + std::to_string(kTableRows)
            + ") INSERT INTO bench_rows SELECT i, 'name ' || i, 'user' || i || '@example.org', 'city ' || (i % 997),"
              " printf('%08x-%04d', (i * 2654435761) % 4294967296, i % 10000) FROM n;";
        if (!runQuietly({"sqlite3", file + ".part", script}) || std::rename((file + ".part").c_str(), file.c_str()) != 0) {
            reportFailure("SQLite read", "could not create the table with sqlite3");
            return 1;
        }
    }
    compareReads("SQLite", "sqlite3", {"sqlite3", file, kTableQuery},
                 {ownFolder() + "/marlox_read_table", "sqlite", file, kTableQuery}, 1.2, std::nullopt);
    return 0;
}
