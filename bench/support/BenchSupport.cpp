/*
 * Measures commands as whole processes and turns their wall times and peak memory into printed
 * figures with goals. All runs pass through runProcess(): medianRun() repeats one command, while
 * interleavedRuns() takes several in turn and drops rounds in which the machine was busy.
 * compareRuns() builds on the latter, dividing the product's figures by those of each reference
 * client, and the report functions print a line and append it to a shared results file. Failure
 * travels as ok = false in the figures rather than as an exception. The rest finds test servers
 * and folders from the environment and builds the table that the read benchmarks use.
 */
#include "support/BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn as it stands at the time of the call, so a variable set with setenv before
// a run, such as MYSQL_PWD, reaches the child.
extern char **environ;

namespace marlox::bench {

ProcessFigures runProcess(const std::vector<std::string> &argv, const std::string &output)
{
    // Started through the measuring program, which reports the command's own figures
    // on the pipe (see bench/tools/measure_run.cpp for why not straight from here).
    const std::string measurer = ownFolder() + "/marlox_measure_run";
    // These pointers borrow from `measurer` and `argv`, which both outlive the spawn. The
    // measurer's full path comes first because posix_spawn, unlike posix_spawnp, does not search
    // PATH.
    std::vector<char *> args{const_cast<char *>(measurer.c_str())};
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    // Both ends close on exec, so the child keeps only the copy made on descriptor 3 below.
    int figures[2];
    if (pipe2(figures, O_CLOEXEC) != 0)
        return {};
    // Descriptor 3 can be the write end when the lower ones are free. The copy takes the lowest
    // free number from 4 up and closes on exec too.
    if (figures[1] == 3) {
        // Moving it onto descriptor 3 would then not clear its close-on-exec flag.
        figures[1] = fcntl(3, F_DUPFD_CLOEXEC, 4);
        close(3);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, figures[1], 3);
    // Shows what was printed so far before a run that may be long and whose error output is not
    // redirected.
    std::fflush(stdout);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy has to go before the read loop, or the pipe would never reach its end and
    // the loop would wait for ever.
    close(figures[1]);
    if (spawned != 0) {
        close(figures[0]);
        return {};
    }
    char text[64] = {};
    std::size_t length = 0;
    // A read may return only part of the line, so it repeats until the pipe ends, fails or 63
    // bytes are in. The last byte of the zeroed array stays as the terminator that sscanf needs.
    for (ssize_t n; length + 1 < sizeof text && (n = read(figures[0], text + length, sizeof text - 1 - length)) > 0;)
        length += std::size_t(n);
    close(figures[0]);
    int status = 0;
    // Also reaps the child when the figures turn out unreadable, so no zombie is left by a failed
    // run.
    waitpid(pid, &status, 0);
    double seconds = 0;
    long peakKiB = 0;
    if (std::sscanf(text, "%lf %ld", &seconds, &peakKiB) != 2)
        return {};
    // A child ended by a signal or with a nonzero status still returns its figures, but with ok =
    // false, so callers must check ok before using them.
    return {seconds, double(peakKiB) / 1024.0, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// Takes a copy because it sorts. {5, 1, 3} gives 3; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5. An empty
// list gives 0, which medianRun() relies on when its warm-up fails.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The warm-up's times are overwritten, but its ok decides whether the loop starts at all. The
// first failed run ends the loop and leaves ok false.
ProcessFigures medianRun(const std::vector<std::string> &argv, int runs)
{
    ProcessFigures result = runProcess(argv); // warm-up: page cache, server buffers
    std::vector<double> seconds, peaks;
    for (int run = 0; run < runs && result.ok; ++run) {
        const ProcessFigures one = runProcess(argv);
        result.ok = one.ok;
        seconds.push_back(one.seconds);
        peaks.push_back(one.peakMiB);
    }
    result.seconds = median(seconds);
    result.peakMiB = median(peaks);
    return result;
}

namespace {

// Adds one line of four tab-separated fields: figure, value, goal and verdict. Opening in append
// mode and closing at once lets several benchmark programs add to one file in turn. Does nothing
// when the variable is unset or empty.
void appendResult(const std::string &line)
{
    const char *path = std::getenv("MARLOX_BENCH_RESULTS");
    if (!path || !*path)
        return;
    if (FILE *file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

} // namespace

void reportFigure(const std::string &figure, double value, const std::string &unit, const std::string &goal, bool met)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %s", value, unit.c_str());
    std::printf("%-52s %14s  goal %-10s %s\n", figure.c_str(), text, goal.c_str(), met ? "met" : "NOT MET");
    appendResult(figure + '\t' + text + '\t' + goal + '\t' + (met ? "met" : "NOT MET"));
}

void reportReference(const std::string &figure, double value, const std::string &unit)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %s", value, unit.c_str());
    std::printf("%-52s %14s  (for reference, no goal)\n", figure.c_str(), text);
    appendResult(figure + '\t' + text + "\t-\tfor reference");
}

// Keeps the four fields of a normal line: "failed" stands in for the value, "-" for the goal, and
// the reason for the verdict.
void reportFailure(const std::string &figure, const std::string &why)
{
    std::printf("%-52s failed: %s\n", figure.c_str(), why.c_str());
    appendResult(figure + "\tfailed\t-\t" + why);
}

// For the prefix "PG" this reads MARLOX_TEST_PG, MARLOX_TEST_PG_USER and so on; the authority file
// is shared by all prefixes. Only an address without a colon gives nothing: other unset variables
// come back as empty strings.
std::optional<Server> serverFromEnvironment(const std::string &prefix)
{
    const auto value = [&](const std::string &suffix) {
        const char *v = std::getenv(("MARLOX_TEST_" + prefix + suffix).c_str());
        return std::string(v ? v : "");
    };
    const std::string address = value("");
    // The last colon splits the address, so colons inside the host survive: "[::1]:5432" gives
    // "[::1]" and "5432".
    const auto colon = address.rfind(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const char *ca = std::getenv("MARLOX_TEST_TLS_CA");
    return Server{address.substr(0, colon), address.substr(colon + 1), value("_USER"), value("_PASSWORD"),
                  value("_DATABASE"), ca ? ca : ""};
}

// Creates the folder when needed and accepts one that is already there; a folder that cannot be
// made throws.
std::string dataFolder()
{
    const char *configured = std::getenv("MARLOX_BENCH_DATA");
    const std::filesystem::path folder = configured && *configured
        ? std::filesystem::path(configured)
        : std::filesystem::temp_directory_path() / "marlox-bench";
    std::filesystem::create_directories(folder);
    return folder.string();
}

// Follows the kernel's link to the running program, so helpers are found whatever the working
// directory is.
std::string ownFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

bool runQuietly(const std::vector<std::string> &argv)
{
    return runProcess(argv).ok;
}

} // namespace marlox::bench

namespace marlox::bench {

std::string ratioGoal(double goal)
{
    char text[32];
    std::snprintf(text, sizeof text, "<= %.2fx", goal);
    return text;
}

namespace {

// Running totals since boot; only the difference between two readings means anything.
struct CPUTimes {
    unsigned long long idle = 0;
    unsigned long long total = 0;
};

// The "cpu" line of /proc/stat: time spent by all cores, in clock ticks.
CPUTimes cpuTimes()
{
    CPUTimes times;
    std::ifstream stat("/proc/stat");
    std::string label;
    stat >> label;
    // user nice system idle iowait irq softirq steal
    for (int field = 0; field < 8; ++field) {
        // Stays 0 when the field cannot be read, so a missing /proc/stat yields equal totals and
        // idleCores() reports 0.
        unsigned long long value = 0;
        stat >> value;
        times.total += value;
        // Time spent waiting for the disk counts as idle, since the core was free for other work.
        if (field == 3 || field == 4)
            times.idle += value;
    }
    return times;
}

} // namespace

// Blocks the caller for the whole interval. On 8 cores, 600 idle ticks out of 800 give 8 * 600 /
// 800 = 6 idle cores.
double idleCores(int milliseconds)
{
    const CPUTimes before = cpuTimes();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    const CPUTimes after = cpuTimes();
    const unsigned long long total = after.total - before.total;
    if (total == 0)
        return 0;
    return double(std::thread::hardware_concurrency()) * double(after.idle - before.idle) / double(total);
}

// 8 cores ask for 3 idle ones, 2 cores for 1.5.
double idleCoresNeeded()
{
    // On a machine of fewer cores, all but half of one.
    return std::min(3.0, double(std::thread::hardware_concurrency()) - 0.5);
}

Rounds interleavedRuns(const std::vector<std::vector<std::string>> &commands, int rounds)
{
    const std::size_t count = commands.size();
    Rounds made;
    made.figures.resize(count);
    // Starts at the core count so that the first rejected round can lower it; it keeps that value
    // when no round is rejected.
    made.leastIdleCores = double(std::thread::hardware_concurrency());
    std::vector<std::vector<double>> seconds(count), peaks(count);
    for (std::size_t i = 0; i < count; ++i)
        made.figures[i] = runProcess(commands[i]); // warm-up: page cache, server buffers
    // With 5 rounds wanted, at most 10 are tried, so a busy machine cannot keep this going without
    // end.
    while (made.counted < rounds && made.attempted < 2 * rounds) {
        const int round = made.attempted++;
        const double idleBefore = idleCores(1000);
        std::vector<ProcessFigures> runs(count);
        for (std::size_t step = 0; step < count; ++step) {
            // The starting command moves on by one each round: with three commands the orders are
            // 0 1 2, then 1 2 0, then 2 0 1.
            const std::size_t i = (step + std::size_t(round)) % count;
            if (made.figures[i].ok)
                runs[i] = runProcess(commands[i]);
        }
        const double idle = std::min(idleBefore, idleCores(1000));
        // Done before the idle check, so a failure in a round that is not counted still marks the
        // command as failed. A failed command is not run again, and its default figures keep it
        // failed.
        for (std::size_t i = 0; i < count; ++i)
            made.figures[i].ok = made.figures[i].ok && runs[i].ok;
        if (idle < idleCoresNeeded()) {
            made.leastIdleCores = std::min(made.leastIdleCores, idle);
            std::printf("(round %d not counted: %.2f of %u cores idle)\n", made.attempted, idle,
                        std::thread::hardware_concurrency());
            continue;
        }
        ++made.counted;
        for (std::size_t i = 0; i < count; ++i) {
            if (!runs[i].ok)
                continue;
            seconds[i].push_back(runs[i].seconds);
            peaks[i].push_back(runs[i].peakMiB);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Without a counted run the warm-up's figures stay, so callers must look at `counted`
        // before taking them as a result.
        if (seconds[i].empty())
            continue;
        made.figures[i].seconds = *std::min_element(seconds[i].begin(), seconds[i].end());
        made.figures[i].peakMiB = median(peaks[i]);
    }
    return made;
}

void compareRuns(const std::string &figure, const std::vector<Reference> &references, const std::string &productName,
                 const std::vector<std::string> &product, std::optional<double> memoryGoal, int rounds)
{
    std::vector<std::vector<std::string>> commands;
    for (const Reference &reference : references)
        commands.push_back(reference.command);
    // The product goes last, so the figures at index i belong to reference i and the last entry is
    // the product's.
    commands.push_back(product);
    const Rounds made = interleavedRuns(commands, rounds);
    std::vector<ProcessFigures> tools = made.figures;
    const ProcessFigures ours = tools.back();
    tools.pop_back();
    if (made.counted == 0) {
        char why[160];
        std::snprintf(why, sizeof why,
                      "not decided: the machine stayed busy (%.2f of %u cores idle, %.2f needed) in all %d rounds",
                      made.leastIdleCores, std::thread::hardware_concurrency(), idleCoresNeeded(), made.attempted);
        // Each ratio still gets a line in the results. A failed product is named first, then a
        // failed reference, and only otherwise the busy machine.
        for (std::size_t i = 0; i < references.size(); ++i) {
            const std::string failed = !ours.ok ? productName + " failed"
                : !tools[i].ok                ? references[i].name + " failed"
                                              : std::string(why);
            reportFailure(figure + ": time / " + references[i].name, failed);
        }
        return;
    }
    std::printf("%d of %d rounds counted\n", made.counted, made.attempted);
    const auto print = [](const std::string &name, const ProcessFigures &run) {
        std::printf("%-34s best wall %6.3f s  peak %7.1f MiB%s\n", name.c_str(), run.seconds, run.peakMiB,
                    run.ok ? "" : "  (failed)");
    };
    for (std::size_t i = 0; i < references.size(); ++i)
        print(references[i].name, tools[i]);
    print(productName, ours);
    if (!ours.ok) {
        reportFailure(figure, productName + " failed");
        return;
    }
    for (std::size_t i = 0; i < references.size(); ++i) {
        const Reference &reference = references[i];
        const std::string name = figure + ": time / " + reference.name;
        if (!tools[i].ok) {
            reportFailure(name, reference.name + " failed");
            continue;
        }
        // The unrounded ratio is judged: 1.204 prints as 1.20 but misses a goal of 1.20. A failed
        // reference loses only its own line, as the others are still compared.
        const double timeRatio = ours.seconds / tools[i].seconds;
        if (reference.timeGoal)
            reportFigure(name, timeRatio, "x", ratioGoal(*reference.timeGoal), timeRatio <= *reference.timeGoal);
        else
            reportReference(name, timeRatio, "x");
    }
    // Memory is set against the first reference alone, so the order of the list matters.
    if (references.empty() || !tools.front().ok)
        return;
    const double memoryRatio = ours.peakMiB / tools.front().peakMiB;
    if (memoryGoal)
        reportFigure(figure + ": memory / " + references.front().name, memoryRatio, "x", ratioGoal(*memoryGoal),
                     memoryRatio <= *memoryGoal);
    else
        std::printf("memory ratio %.2fx (no goal)\n", memoryRatio);
}

void compareRuns(const std::string &figure, const std::string &clientName, const std::vector<std::string> &client,
                 const std::string &productName, const std::vector<std::string> &product, double timeGoal,
                 std::optional<double> memoryGoal, int rounds)
{
    compareRuns(figure, {Reference{clientName, client, timeGoal}}, productName, product, memoryGoal, rounds);
}

bool reportResidentGrowth(const std::string &figure, const std::vector<std::string> &product, double goalMiB)
{
    const std::string samples = dataFolder() + "/resident_sizes.txt";
    if (!runProcess(product, samples).ok) {
        reportFailure(figure, "the export failed");
        return false;
    }
    std::ifstream lines(samples);
    std::string line;
    std::vector<long> kib;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string rss, unit;
        long long rows = 0;
        long value = 0;
        // Picks out lines such as "rss KiB 5000 20480", keeping the last number; other output of
        // the export is skipped.
        if (words >> rss >> unit >> rows >> value && rss == "rss")
            kib.push_back(value);
    }
    // Growth is counted from the first sample, so a single one says nothing.
    if (kib.size() < 2) {
        reportFailure(figure, "no page samples");
        return false;
    }
    const long largest = *std::max_element(kib.begin(), kib.end());
    // Samples of 20480, 22528 and 21504 KiB give (22528 - 20480) / 1024 = 2 MiB. The first sample
    // is among those searched for the largest, so growth is never negative.
    const double growthMiB = double(largest - kib.front()) / 1024.0;
    std::printf("resident size after the first page %.1f MiB, largest %.1f MiB over %zu pages\n", kib.front() / 1024.0,
                largest / 1024.0, kib.size());
    char goal[32];
    std::snprintf(goal, sizeof goal, "<= %.0f MiB", goalMiB);
    reportFigure(figure, growthMiB, "MiB", goal, growthMiB <= goalMiB);
    // True means that the figure was measured, even if it missed the goal.
    return true;
}

std::vector<std::string> mariadbClient(const Server &server)
{
    // Changes this process's own environment, replacing an earlier value, and stays set for later
    // children. The password thus keeps out of the argument list, which other users of the machine
    // may see.
    setenv("MYSQL_PWD", server.password.c_str(), 1);
    // The client accepts --no-defaults only as its first option. Callers may append more options
    // after the database name.
    return {"mariadb", "--no-defaults", "-h", server.host, "-P", server.port, "-u", server.user, "--ssl",
            "--ssl-ca=" + server.caFile, "--ssl-verify-server-cert", server.database};
}

bool createMariaDBTable(const Server &server, const std::string &table, bool primaryKey)
{
    // The table name goes into the SQL as it stands, so it must be a valid identifier. Rows come
    // from MariaDB's sequence tables. `code` is derived from seq: row 1 gets "9e3779b1-0001", with
    // LPAD keeping both parts at a fixed width.
    const std::string create =
        "DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table + " (id bigint" + (primaryKey ? " PRIMARY KEY" : "")
        + ", name varchar(40), email varchar(60), city varchar(20), code varchar(20)) ENGINE=InnoDB; "
          "INSERT INTO " + table + " SELECT seq, CONCAT('name ', seq), CONCAT('user', seq, '@example.org'), "
        "CONCAT('city ', seq % 997), CONCAT(LPAD(LOWER(HEX((seq * 2654435761) % 4294967296)), 8, '0'), '-', "
        "LPAD(seq % 10000, 4, '0')) FROM seq_1_to_" + std::to_string(kTableRows) + ";";
    std::vector<std::string> creating = mariadbClient(server);
    creating.insert(creating.end(), {"-e", create});
    return runQuietly(creating);
}

void compareReads(const std::string &engine, const std::string &clientName, const std::vector<std::string> &client,
                  const std::vector<std::string> &product, double timeGoal, std::optional<double> memoryGoal)
{
    compareRuns(engine + " read", clientName, client, "Tovarin driver, rows kept", product, timeGoal, memoryGoal);
    if (!memoryGoal)
        std::printf("(the tool streams, the product keeps every row)\n");
}

} // namespace marlox::bench
