// Lexing and splitting speed on real dump files: the first pass in a fresh process, where
// the memory for tokens and statements comes fresh from the system, timed by the pass's
// processor time. The dumps are made here from the test servers: `pg_dump --inserts` and
// `mariadb-dump` of a table of a bigint and four short texts. Goals: at least 100 MB/s
// (of UTF-8) for the token list, at least 150 MB/s for the statement split (it keeps no
// token and copies no text, so it must not be slower than the lexing it rests on), and a
// token list of at most twice the script's UTF-8 size.
//   bench_sql_text_lexing                    makes the dumps and measures
//   bench_sql_text_lexing tokens|split FILE  one first pass; prints MB/s and token bytes
#include "model/SQLText.h"
#include "support/BenchSupport.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

using namespace marlox;
using namespace marlox::bench;

namespace {

constexpr int kDumpRows = 400'000;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

int firstPass(const char *operation, const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray utf8 = file.readAll();
    const QString script = QString::fromUtf8(utf8);
    const SQLText::Flavour flavour = std::strstr(path, "mariadb") ? SQLText::Flavour::mySQL : SQLText::Flavour::standard;
    // The pass's own processor time: on a busy machine its wall time would also count the
    // time it waited for a core, which says nothing of the lexer.
    const double started = threadSeconds();
    qsizetype tokenBytes = 0, count = 0;
    if (std::strcmp(operation, "tokens") == 0) {
        const SQLTokenList tokens = SQLText::tokens(script, flavour);
        tokenBytes = tokens.memoryBytes();
        count = tokens.size();
    } else {
        count = SQLText::statements(script, flavour).size();
    }
    const double seconds = threadSeconds() - started;
    std::printf("%f %lld %lld %lld\n", double(utf8.size()) / 1e6 / seconds, static_cast<long long>(tokenBytes),
                static_cast<long long>(utf8.size()), static_cast<long long>(count));
    return count > 0 ? 0 : 1;
}

struct PassFigures {
    double megabytesPerSecond = 0;
    double tokenBytesPerByte = 0;
    bool ok = false;
};

// Best speed of five fresh processes after a warm-up: what else the machine runs can only
// slow a pass down, so the best one is the steadiest figure of the lexer's own speed.
PassFigures measure(const std::string &operation, const std::string &dump)
{
    const std::string out = dump + "." + operation + ".out";
    std::vector<double> speeds;
    PassFigures figures;
    for (int run = 0; run <= 5; ++run) {
        if (!runProcess({ownFolder() + "/bench_sql_text_lexing", operation, dump}, out).ok)
            return {};
        std::ifstream in(out);
        double speed = 0, tokenBytes = 0, bytes = 1;
        in >> speed >> tokenBytes >> bytes;
        if (run > 0)
            speeds.push_back(speed);
        figures.tokenBytesPerByte = tokenBytes / bytes;
    }
    std::remove(out.c_str());
    figures.megabytesPerSecond = *std::max_element(speeds.begin(), speeds.end());
    figures.ok = true;
    return figures;
}

std::string makePostgresDump(const std::string &folder)
{
    const auto server = serverFromEnvironment("PG");
    if (!server)
        return {};
    setenv("PGPASSWORD", server->password.c_str(), 1);
    const std::string connection = "host=" + server->host + " port=" + server->port + " user=" + server->user
        + " dbname=" + server->database + " sslmode=verify-full sslrootcert=" + server->caFile;
    const std::string create =
        "DROP TABLE IF EXISTS bench_dump; "
        "CREATE TABLE bench_dump (id bigint PRIMARY KEY, name text, email text, city text, note text); "
        "INSERT INTO bench_dump SELECT g, 'name ' || g, 'user' || g || '@example.org', 'city ' || (g % 997), "
        "CASE WHEN g % 5 = 0 THEN 'it''s row ' || g || E'\\nnext line' ELSE 'Zürich ' || g END "
        "FROM generate_series(1, " + std::to_string(kDumpRows) + ") g;";
    const std::string path = folder + "/postgres-inserts.sql";
    if (!runQuietly({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", connection, "-c", create})
        || !runQuietly({"pg_dump", "--inserts", "-t", "bench_dump", "-f", path, "-d", connection}))
        return {};
    return path;
}

std::string makeMariaDBDump(const std::string &folder)
{
    const auto server = serverFromEnvironment("MYSQL");
    if (!server)
        return {};
    setenv("MYSQL_PWD", server->password.c_str(), 1);
    const std::vector<std::string> login = {"-h", server->host, "-P", server->port, "-u", server->user, "--ssl",
                                            "--ssl-ca=" + server->caFile, "--ssl-verify-server-cert"};
    const std::string create =
        "DROP TABLE IF EXISTS bench_dump; "
        "CREATE TABLE bench_dump (id bigint PRIMARY KEY, name varchar(40), email varchar(60), city varchar(20), "
        "note varchar(60)) ENGINE=InnoDB; "
        "INSERT INTO bench_dump SELECT seq, CONCAT('name ', seq), CONCAT('user', seq, '@example.org'), "
        "CONCAT('city ', seq % 997), IF(seq % 5 = 0, CONCAT('it''s row ', seq, '\\nnext line'), "
        "CONCAT('Zürich ', seq)) FROM seq_1_to_" + std::to_string(kDumpRows) + ";";
    std::vector<std::string> creating = {"mariadb", "--no-defaults"};
    creating.insert(creating.end(), login.begin(), login.end());
    creating.insert(creating.end(), {server->database, "-e", create});
    std::vector<std::string> dumping = {"mariadb-dump", "--no-defaults"};
    dumping.insert(dumping.end(), login.begin(), login.end());
    dumping.insert(dumping.end(), {server->database, "bench_dump"});
    const std::string path = folder + "/mariadb-dump.sql";
    if (!runQuietly(creating) || !runProcess(dumping, path).ok)
        return {};
    return path;
}

void report(const std::string &name, const std::string &dump)
{
    if (dump.empty()) {
        reportFailure("SQL lexer on " + name, "could not make the dump (are the test services started?)");
        return;
    }
    const PassFigures tokens = measure("tokens", dump);
    const PassFigures split = measure("split", dump);
    if (!tokens.ok || !split.ok) {
        reportFailure("SQL lexer on " + name, "the first-pass process failed");
        return;
    }
    reportFigure("SQL tokens, first pass, " + name, tokens.megabytesPerSecond, "MB/s", ">= 100", tokens.megabytesPerSecond >= 100);
    reportFigure("SQL statement split, first pass, " + name, split.megabytesPerSecond, "MB/s", ">= 150",
                 split.megabytesPerSecond >= 150);
    reportFigure("SQL token memory / script size, " + name, tokens.tokenBytesPerByte, "x", "<= 2.00x",
                 tokens.tokenBytesPerByte <= 2.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3)
        return firstPass(argv[1], argv[2]);
    const std::string folder = dataFolder();
    std::printf("making the dumps (%d rows each)...\n", kDumpRows);
    report("pg_dump --inserts", makePostgresDump(folder));
    report("mariadb-dump", makeMariaDBDump(folder));
    return 0;
}
