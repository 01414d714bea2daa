#pragma once

// What the benchmarks share: whole-process measurements (wall time and peak memory of
// a child, as a user meets them), medians, the test servers' addresses, and the table
// of figures that `make bench` prints at the end.
#include <optional>
#include <string>
#include <vector>

namespace marlox::bench {

struct ProcessFigures {
    double seconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Runs argv (argv[0] looked up on PATH) with its output thrown away, or written to
// `output` when one is given, and measures it from start to exit.
ProcessFigures runProcess(const std::vector<std::string> &argv, const std::string &output = "/dev/null");

// One warm-up run, then the medians of `runs` runs.
ProcessFigures medianRun(const std::vector<std::string> &argv, int runs = 5);

double median(std::vector<double> values);

// Prints a figure and adds it to the file named by MARLOX_BENCH_RESULTS, the table
// `make bench` prints at the end.
void reportFigure(const std::string &figure, double value, const std::string &unit, const std::string &goal, bool met);
void reportFailure(const std::string &figure, const std::string &why);
// A figure with no goal, printed in the table for comparison.
void reportReference(const std::string &figure, double value, const std::string &unit);

struct Server {
    std::string host, port, user, password, database, caFile;
};
// A test server from MARLOX_TEST_<prefix> (host:port) and its _USER, _PASSWORD and
// _DATABASE variables; nothing when the services are not started.
std::optional<Server> serverFromEnvironment(const std::string &prefix);

// The folder where benchmarks keep what they build once (a temporary one by default).
std::string dataFolder();
// The folder of the running benchmark, where its helper programs are.
std::string ownFolder();

// Runs a command with its output thrown away; false when it failed.
bool runQuietly(const std::vector<std::string> &argv);

constexpr int kTableRows = 1'000'000;

} // namespace marlox::bench

namespace marlox::bench {

// "<= 1.50x": the goal of a ratio, as the table prints it.
std::string ratioGoal(double goal);

// A reference client's run of the job, with the most the product may take against it
// (nothing: the ratio is printed for reference only).
struct Reference {
    std::string name;
    std::vector<std::string> command;
    std::optional<double> timeGoal;
};

// The cores the machine left idle over `milliseconds`, from /proc/stat.
double idleCores(int milliseconds);

// The idle cores a round asks for: a product's import or export keeps up to three
// threads (and a server) busy at once, so a machine whose other work leaves fewer idle
// lengthens the product's run and not a single-threaded client's. Such a round measures
// the other work, not the product: it is not counted.
double idleCoresNeeded();

// The rounds interleavedRuns() made: each command's figures, and how many rounds ran on
// a machine quiet enough to count.
struct Rounds {
    std::vector<ProcessFigures> figures;
    int counted = 0;
    int attempted = 0;
    double leastIdleCores = 0; // the fewest idle cores a round that was not counted had
};

// Runs every command once to warm up, then up to `rounds` rounds in which each runs once,
// side by side, the order turning each round so that none always follows the same
// neighbour. A round counts only when the machine had idleCoresNeeded() idle just before
// and just after it; other rounds are run again, up to twice as many rounds in all. Each command's
// figures: its best (least) time of the counted rounds, which what else the machine does
// can only lengthen, and its median peak memory. A pair measured so keeps its ratio on a
// slower machine, where separate medians drift apart; on a machine that stays busy no
// round counts and the pair decides nothing.
Rounds interleavedRuns(const std::vector<std::vector<std::string>> &commands, int rounds);

// One job done by reference clients and by the product, as whole processes, measured
// side by side by interleavedRuns(); reports the time ratio to every reference, and the
// peak memory ratio to the first when it has a goal. When no round counted, every figure
// is reported as not decided.
void compareRuns(const std::string &figure, const std::vector<Reference> &references, const std::string &productName,
                 const std::vector<std::string> &product, std::optional<double> memoryGoal, int rounds = 5);
void compareRuns(const std::string &figure, const std::string &clientName, const std::vector<std::string> &client,
                 const std::string &productName, const std::vector<std::string> &product, double timeGoal,
                 std::optional<double> memoryGoal, int rounds = 5);

// Reads of one stored table by the engine's own client and by the product's read
// process, compared as compareRuns() does: reports the time and memory
// ratios against their goals.
void compareReads(const std::string &engine, const std::string &clientName, const std::vector<std::string> &client,
                  const std::vector<std::string> &product, double timeGoal, std::optional<double> memoryGoal);

// Runs the product's export once more, which prints "rss KiB", the rows so far and its
// resident size in KiB after every page, and reports how far that size grew after the
// first page against `goalMiB`. False when the export failed or printed no sizes.
bool reportResidentGrowth(const std::string &figure, const std::vector<std::string> &product, double goalMiB);

// The columns and rows every driver benchmark reads: a bigint and four short texts.
inline const char *const kTableQuery = "SELECT id, name, email, city, code FROM bench_rows";

// The mariadb client's command line for the test server's database over TLS checked
// against its authority; the password goes through MYSQL_PWD, which this sets.
std::vector<std::string> mariadbClient(const Server &server);
// Makes `table` anew with the mariadb client: kTableRows rows of kTableQuery's columns,
// with `id` as its primary key or without any key. False when the client failed.
bool createMariaDBTable(const Server &server, const std::string &table, bool primaryKey);

} // namespace marlox::bench
