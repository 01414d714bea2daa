/*
 * Checks the label that explainSummary() builds from the database kind, the server's version text,
 * the user's wish to analyse and the measured time. One table of cases is run through one loop.
 * MariaDB and MySQL share the kind `mysql` and are told apart by the version text alone.
 */
#include "session/ExplainSummary.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// The summary names what ran: MySQL and SQLite are only asked for their plan whatever
// the user chose, MariaDB and PostgreSQL run the statement when asked to analyse it.
TEST(ExplainSummary, NamesWhatTheEngineRan)
{
    // A time is given just where the statement ran, and it is shown with two decimals: 1.234 gives
    // "1.23 ms" and 0.5 gives "0.50 ms".
    const struct {
        DatabaseKind kind;
        QString serverInfo;
        bool analyze;
        std::optional<double> executionMs;
        QString summary;
    } cases[] = {
        {DatabaseKind::postgres, QStringLiteral("PostgreSQL 16.4"), true, 1.234,
         QStringLiteral("EXPLAIN ANALYZE · execution 1.23 ms")},
        {DatabaseKind::postgres, QStringLiteral("PostgreSQL 16.4"), false, std::nullopt, QStringLiteral("EXPLAIN")},
        {DatabaseKind::mysql, QStringLiteral("MariaDB 10.11.6-MariaDB-0+deb12u1"), true, 0.5,
         QStringLiteral("EXPLAIN ANALYZE · execution 0.50 ms")},
        {DatabaseKind::mysql, QStringLiteral("MariaDB 10.11.6-MariaDB-0+deb12u1"), false, std::nullopt,
         QStringLiteral("EXPLAIN")},
        {DatabaseKind::mysql, QStringLiteral("MySQL 8.0.36"), true, std::nullopt, QStringLiteral("EXPLAIN")},
        {DatabaseKind::mysql, QStringLiteral("MySQL 8.0.36"), false, std::nullopt, QStringLiteral("EXPLAIN")},
        {DatabaseKind::sqlite, QStringLiteral("SQLite 3.40.1"), true, std::nullopt, QStringLiteral("EXPLAIN")},
        {DatabaseKind::mongo, QStringLiteral("MongoDB 7.0.0"), true, 2.0,
         QStringLiteral("EXPLAIN ANALYZE · execution 2.00 ms")},
    };
    // The message adds server and choice, as several cases expect the same text.
    for (const auto &c : cases)
        EXPECT_EQ(explainSummary(c.kind, c.serverInfo, c.analyze, c.executionMs), c.summary)
            << c.serverInfo.toStdString() << " analyze " << c.analyze;
}

} // namespace
