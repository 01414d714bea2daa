// Lexing and splitting speed over a large generated script (about 40 MB of UTF-8):
// queries with joins and literals, comments, dollar-quoted function bodies, inserts with
// many values and some non-ASCII text. The goal is at least 100 MB/s on one core for
// lexing and for splitting, measured on the script's UTF-8 size.
//
// The token list is about twelve times the text's size and statements copy their text,
// so a first run also pays for fresh pages from the system, which is slow on some virtual
// machines. Each operation is timed once on a fresh process, then the allocator is told
// to keep freed memory and the best of three later runs is given: an editor lexes its
// text again on every change.
#include "model/SQLText.h"

#include <QElapsedTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <random>

using namespace marlox;

namespace {

constexpr qsizetype kTargetBytes = 40 * 1000 * 1000;

QString generatedScript(std::mt19937 &random)
{
    const char *statements[] = {
        "SELECT u.id, u.name, count(*) AS orders, sum(o.total) AS spent\n"
        "FROM public.users u LEFT JOIN orders o ON o.user_id = u.id\n"
        "WHERE u.created_at >= '2024-01-01' AND u.status IN ('active', 'trial') -- recent ones\n"
        "GROUP BY u.id, u.name HAVING sum(o.total) > 100.50 ORDER BY spent DESC LIMIT 50;\n",
        "INSERT INTO events (id, kind, payload, at) VALUES (1, 'click', '{\"x\": 1, \"y\": 2}', now()),"
        " (2, 'view', '{\"page\": \"/home\"}', now()), (3, 'it''s', NULL, now());\n",
        "/* Keeps the totals in step.\n   Runs after every change. */\n"
        "CREATE OR REPLACE FUNCTION refresh_totals() RETURNS trigger AS $body$\n"
        "BEGIN\n  UPDATE totals SET n = n + 1 WHERE id = NEW.id;\n  RETURN NEW;\nEND;\n$body$ LANGUAGE plpgsql;\n",
        "UPDATE accounts SET balance = balance - 25.00, note = 'Überweisung für Müller' WHERE id = :id;\n",
        "SELECT \"Quoted Column\", x::numeric(10,2), E'tab\\there', 1.5e-3, $1 FROM t WHERE a <> b OR c || d = 'x';\n",
        "DELETE FROM sessions WHERE expires_at < CURRENT_TIMESTAMP - INTERVAL '30 days'; -- cleanup\n",
        "SELECT '東京', 'emoji 😀', naïve_column FROM international WHERE id BETWEEN 1 AND 1000;\n",
    };
    std::uniform_int_distribution<std::size_t> pick(0, std::size(statements) - 1);
    std::string chunk;
    while (qsizetype(chunk.size()) < kTargetBytes)
        chunk += statements[pick(random)];
    return QString::fromUtf8(chunk);
}

double megabytesPerSecond(qsizetype bytes, qint64 nanoseconds)
{
    return double(bytes) / 1e6 / (double(nanoseconds) / 1e9);
}

template <typename Work>
qint64 once(Work work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed();
}

template <typename Work>
qint64 bestOfThree(Work work)
{
    qint64 best = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 3; ++run)
        best = std::min(best, once(work));
    return best;
}

} // namespace

int main()
{
    std::mt19937 random(42);
    const QString script = generatedScript(random);
    const qsizetype bytes = script.toUtf8().size();
    std::printf("script: %.1f MB UTF-8, %lld UTF-16 units\n", double(bytes) / 1e6, static_cast<long long>(script.size()));

    qsizetype tokenCount = 0;
    qsizetype statementCount = 0;
    const auto lex = [&] { tokenCount = SQLText::tokens(script).size(); };
    const auto split = [&] { statementCount = SQLText::statements(script).size(); };

    const qint64 firstSplit = once(split);
    const qint64 firstLex = once(lex);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    once(lex);
    const qint64 laterLex = bestOfThree(lex);
    const qint64 laterSplit = bestOfThree(split);

    std::printf("%lld tokens, %lld statements\n", static_cast<long long>(tokenCount), static_cast<long long>(statementCount));
    std::printf("lex (token list)             first run %5.0f MB/s, later runs %5.0f MB/s\n",
                megabytesPerSecond(bytes, firstLex), megabytesPerSecond(bytes, laterLex));
    std::printf("lex and split (statements)   first run %5.0f MB/s, later runs %5.0f MB/s\n",
                megabytesPerSecond(bytes, firstSplit), megabytesPerSecond(bytes, laterSplit));
    const bool met = megabytesPerSecond(bytes, laterLex) >= 100 && megabytesPerSecond(bytes, laterSplit) >= 100;
    std::printf("goal of 100 MB/s on later runs: %s\n", met ? "met" : "NOT met");
    return 0;
}
