/*
 * Checks what the session reports about a table: its row count, its size and the database's size,
 * with each failed read described by a line in `errors`. The parameterised tests run the same
 * checks on three engines against a table of three rows, covering a normal read, a missing table
 * and the states in which the session refuses to read. The last test is for PostgreSQL alone and
 * reads in the middle of an open transaction.
 */
#include "session/EditFixture.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

const QString kColumns = QStringLiteral("id INTEGER PRIMARY KEY, v TEXT");
const QString kRows = QStringLiteral("(1, 'one'), (2, 'two'), (3, 'three')");

// Each test gets its own table. When the engine's server is not there, SetUp ends early and
// GoogleTest does not run the test body, so the bodies may use `fixture` without checking it.
class TableInformationRead : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        fixture = EditFixture::open(GetParam(), kColumns, kRows);
        MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_PG / MARLOX_TEST_MYSQL");
    }
    std::unique_ptr<EditFixture> fixture;
};

TEST_P(TableInformationRead, CountsAndSizesWithoutTouchingHistoryOrTheLog)
{
    Session *session = fixture->session;
    // Taken after the fixture has done its own work, so any difference later comes from the read
    // alone.
    const qsizetype logLines = session->messages().size();
    const qsizetype historyRows = fixture->harness.history(*session).size();
    const TableInformation info = runTask(session->readTableInformation(fixture->table));
    EXPECT_EQ(info.rows, 3);
    EXPECT_TRUE(info.tableBytes.has_value());
    EXPECT_TRUE(info.databaseBytes.has_value());
    EXPECT_TRUE(info.errors.isEmpty()) << info.errors.join(u'\n').toStdString();
    EXPECT_EQ(session->messages().size(), logLines);
    EXPECT_EQ(fixture->harness.history(*session).size(), historyRows);
}

TEST_P(TableInformationRead, MissingTableGivesOneLinePerFailedRead)
{
    // Only the table name is wrong; the schema is the existing one, so the failure is about the
    // table.
    const TableRef missing{fixture->table.schema, fixture->table.name + QStringLiteral("_gone"), false};
    const TableInformation info = runTask(fixture->session->readTableInformation(missing));
    EXPECT_FALSE(info.rows);
    // PostgreSQL's size query fails on the name too; the other engines' find no sizes.
    ASSERT_EQ(info.errors.size(), GetParam() == Engine::postgres ? 2 : 1) << info.errors.join(u'\n').toStdString();
    if (GetParam() == Engine::postgres) {
        EXPECT_TRUE(info.errors.first().startsWith(QStringLiteral("Size unavailable: ")));
    }
    // The row count's line comes last on every engine. Where it is the only line, it is the first
    // as well.
    EXPECT_TRUE(info.errors.last().startsWith(QStringLiteral("Row count unavailable: ")));
}

TEST_P(TableInformationRead, RefusedWhileBusyOrDisconnected)
{
    Session *session = fixture->session;
    const QString busy = QStringLiteral("Wait for the current operation to finish, then click Refresh.");
    // `set` brings the session into a state that refuses the read, and `reset` undoes it, so that
    // the next case starts from an idle session. The disconnected case has to stay last, because
    // its `reset` does not connect again.
    struct Case {
        const char *name;
        std::function<void()> set;
        std::function<void()> reset;
        QString line;
    };
    const QList<Case> cases{
        {"row change", [&] { session->setChangingRows(true); }, [&] { session->setChangingRows(false); }, busy},
        {"apply holds the connection", [&] { session->setApplyingTab(QUuid::createUuid()); },
         [&] { session->setApplyingTab(std::nullopt); }, busy},
        {"disconnected", [&] { session->disconnect(); }, [] {},
         QStringLiteral("Connect to the database to view table information.")},
    };
    for (const Case &c : cases) {
        c.set();
        const TableInformation info = runTask(session->readTableInformation(fixture->table));
        c.reset();
        EXPECT_EQ(info.errors, QStringList{c.line}) << c.name;
        // A refusal leaves all three values empty, so no partial result stands beside the line.
        EXPECT_FALSE(info.rows || info.tableBytes || info.databaseBytes) << c.name;
    }
}

// The engine's name becomes the end of the test's name, which GoogleTest limits to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(, TableInformationRead, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         [](const auto &info) { return std::string(engineName(info.param)); });

// A failed read inside the user's open PostgreSQL transaction would abort it, and the
// user's COMMIT would then roll their work back without a word.
TEST(TableInformationInTransaction, AFailedReadLeavesTheUsersWorkCommittable)
{
    std::unique_ptr<EditFixture> fixture = EditFixture::open(Engine::postgres, kColumns, kRows);
    MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_PG");
    Session *session = fixture->session;
    const QString table = session->dialect().qualifiedName(fixture->table);
    runTask(session->run(QStringLiteral("BEGIN"), std::nullopt, nullptr, true));
    ASSERT_TRUE(session->inTransaction());
    runTask(session->run(QStringLiteral("INSERT INTO %1 VALUES (4, 'four')").arg(table), std::nullopt, nullptr, true));

    const TableRef missing{fixture->table.schema, fixture->table.name + QStringLiteral("_gone"), false};
    const TableInformation failed = runTask(session->readTableInformation(missing));
    // Both the size and the count fail on the missing name, and neither failure may leave the
    // transaction aborted.
    ASSERT_EQ(failed.errors.size(), 2);
    EXPECT_TRUE(failed.errors.last().startsWith(QStringLiteral("Row count unavailable: ")));
    // The transaction still works: the count sees the user's own insert.
    EXPECT_EQ(runTask(session->readTableInformation(fixture->table)).rows, 4);

    const QList<QueryResult> commit = runTask(session->run(QStringLiteral("COMMIT"), std::nullopt, nullptr, true));
    ASSERT_FALSE(commit.first().error);
    // The decisive check: PostgreSQL answers a COMMIT in an aborted transaction with a rollback
    // and no error, so only the stored rows show that the insert was kept.
    EXPECT_EQ(fixture->dump().size(), 4);
}

} // namespace
