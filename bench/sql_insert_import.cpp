// A SQLite table of one 20 MB text that holds 5,242,880 line ends ('a"b,', a tab, CR, LF
// and 'c', over and over), exported by the product as an SQL INSERT file (written for the
// `sqlite3` shell, so its line ends are spelled out), and that file run by the product
// as a query tab runs a script, after emptying the table. Against:
// - `sqlite3 .import` of the CSV file the product exports from the same table, the same
//   value in another file: the run may take at most 3.5 times as long. Most of any run of
//   the SQL file is SQLite copying the one long literal and undoing its escapes, which
//   .import never does: the shell alone takes two to three times as long as .import;
// - the `sqlite3` shell reading the very SQL file: at most 1.5 times as long.
// Both fail where the file's spelling makes SQLite parse an expression per line end.
#include "support/BenchSupport.h"

#include <cstdio>

using namespace marlox::bench;

namespace {

const char *const kCreate = "CREATE TABLE bench_lines (v TEXT)";
const char *const kFill = "INSERT INTO bench_lines VALUES "
                          "(replace(hex(zeroblob(2621440)), '00', 'a\"b,' || char(9, 13, 10) || 'c'))";

} // namespace

int main()
{
    const std::string tool = ownFolder() + "/marlox_transfer_file";
    const std::string source = dataFolder() + "/bench_lines_source.sqlite";
    const std::string target = dataFolder() + "/bench_lines.sqlite";
    const std::string sqlFile = dataFolder() + "/bench_lines.sql";
    const std::string csvFile = dataFolder() + "/bench_lines.csv";
    for (const std::string &file : {source, target, sqlFile, csvFile})
        std::remove(file.c_str());

    std::printf("writing the table and exporting it...\n");
    if (!runQuietly({"sqlite3", source, kCreate, kFill}) || !runQuietly({"sqlite3", target, kCreate})) {
        reportFailure("SQLite SQL INSERT file run", "could not create the tables with sqlite3");
        return 1;
    }
    if (!runQuietly({tool, "export", "sqlite", "bench_lines", sqlFile, source})
        || !runQuietly({tool, "export", "sqlite", "bench_lines", csvFile, source})) {
        reportFailure("SQLite SQL INSERT file run", "the product's export failed");
        return 1;
    }
    compareRuns("SQLite SQL INSERT file, 20 MB text of 5M line ends",
                {Reference{"sqlite3 .import of its CSV",
                           {"sqlite3", target, "DELETE FROM bench_lines", ".import --csv --skip 1 " + csvFile + " bench_lines"},
                           3.5},
                 Reference{"sqlite3, the same file", {"sqlite3", "-bail", target, "DELETE FROM bench_lines", ".read " + sqlFile},
                           1.5}},
                "Tovarin run", {tool, "run", "sqlite", sqlFile, "bench_lines", target}, std::nullopt);
    return 0;
}
