/*
 * Sizes statements from the byte limit that the MariaDB connection itself reports, then sends them
 * three ways: as a direct query, as a staged cell edit and as a CSV import. The fixture opens a
 * table holding the single row (1, 'one') and reads the limit before each test. Each test takes
 * the connection pointer first, provokes a refusal, checks its text and ends by probing the
 * session against that pointer. The edit and import tests also read the table back to see that
 * this row alone is there.
 */
#include "session/CSVImport.h"
#include "session/EditFixture.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

// MariaDB drops the connection ("Server has gone away") on a statement longer than its
// max_allowed_packet. Writes that would send one are refused unsent, naming the value,
// and the session stays connected.
namespace {

class PacketLimit : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture = EditFixture::open(Engine::mariadb, QStringLiteral("id INTEGER PRIMARY KEY, v LONGTEXT"),
                                    QStringLiteral("(1, 'one')"));
        MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_MYSQL");
        const std::optional<qint64> read = fixture->session->connection()->statementByteLimit();
        ASSERT_TRUE(read);
        limit = *read;
        // Leaves room for the fixed text around the literal, so the lengths computed by
        // subtraction stay positive.
        ASSERT_GT(limit, 1024);
    }

    // The session still answers, on the connection it had.
    void expectSessionKept(const std::shared_ptr<DatabaseConnection> &before)
    {
        EXPECT_TRUE(fixture->session->state().is(SessionState::connected));
        // Compares pointers, so a session that had quietly reconnected with a new connection
        // object would fail here even though the probe below succeeds.
        EXPECT_EQ(fixture->session->connection(), before);
        const QList<QueryResult> probe =
            runTask(fixture->session->run(QStringLiteral("SELECT 1"), std::nullopt, nullptr, false));
        ASSERT_EQ(probe.size(), 1);
        EXPECT_FALSE(probe.first().error);
    }

    // How every refusal ends.
    QString tail() const
    {
        // Starts after the statement's size, since that number differs by test: with a limit of
        // 2000, the text before it ends in 2001 for a statement one byte over.
        return QStringLiteral(" bytes, more than the ") + QString::number(limit)
            + QStringLiteral(" bytes the server takes in one statement (its max_allowed_packet). It was not sent; "
                             "nothing was changed by it.");
    }

    std::unique_ptr<EditFixture> fixture;
    qint64 limit = 0;
};

} // namespace

TEST_F(PacketLimit, AStatementAtTheLimitRunsAndOneByteMoreIsRefusedUnsent)
{
    const auto connection = fixture->session->connection();
    // SELECT '<x…>' with the literal sized so that the statement is exactly the limit.
    const QString head = QStringLiteral("SELECT LENGTH('");
    const QString end = QStringLiteral("')");
    // The fixed parts take 15 + 2 characters, so a limit of 2000 gives 1983 x's. All of it is
    // ASCII, so the count of characters is also the count of bytes.
    const QString fits = head + QString(limit - head.size() - end.size(), u'x') + end;
    const QList<QueryResult> sent = runTask(fixture->session->run(fits, std::nullopt, nullptr, false));
    ASSERT_EQ(sent.size(), 1);
    ASSERT_FALSE(sent.first().error) << sent.first().error->message.toStdString() << " limit " << limit;
    EXPECT_EQ(sent.first().rows.value(0, 0), QString::number(limit - head.size() - end.size()));

    const QString over = head + QString(limit - head.size() - end.size() + 1, u'x') + end;
    const QList<QueryResult> refused = runTask(fixture->session->run(over, std::nullopt, nullptr, false));
    ASSERT_EQ(refused.size(), 1);
    ASSERT_TRUE(refused.first().error);
    EXPECT_EQ(refused.first().error->message,
              QStringLiteral("The statement is ") + QString::number(limit + 1) + tail());
    EXPECT_FALSE(refused.first().error->connectionLost);
    expectSessionKept(connection);
}

TEST_F(PacketLimit, AnEditTooLongToSendIsRefusedNamingItsRowAndColumn)
{
    const auto connection = fixture->session->connection();
    TabModel &tab = *fixture->tab;
    // The value alone fills the limit, so any SQL around it goes over. The exact size depends on
    // that SQL, which is why the message is checked only before and after the number.
    tab.edit(fixture->row(QStringLiteral("1")), fixture->column(QStringLiteral("v")), QString(limit, u'x'));
    const std::optional<DatabaseError> error = runTask(tab.apply(false));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message.startsWith(QStringLiteral("The row where `id` = '1', column \"v\": the value makes a "
                                                         "statement of ")))
        << error->message.toStdString();
    EXPECT_TRUE(error->message.endsWith(tail())) << error->message.toStdString();
    EXPECT_FALSE(tab.pending().isEmpty()) << "the edit stays staged";
    EXPECT_EQ(fixture->dump(), (QList<TextRow>{{QStringLiteral("1"), QStringLiteral("one")}}));
    expectSessionKept(connection);
}

TEST_F(PacketLimit, AnImportedValueTooLongToSendStopsTheRunNamingItsRowAndColumn)
{
    const auto connection = fixture->session->connection();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("long.csv"));
    // The long value belongs to id 3 but is reported as row 2, because rows are counted from the
    // first line after the header.
    writeFile(path, "id,v\n2,two\n3," + QByteArray(limit, 'x') + "\n4,four\n");
    CSVImport import(*fixture->session, path, fixture->table);
    runTask(import.appear());
    ASSERT_EQ(import.mapping().size(), 2);
    runTask(import.run());
    ASSERT_TRUE(import.error());
    EXPECT_TRUE(import.error()->message.startsWith(QStringLiteral("Row 2, column \"v\": the value makes a statement of ")))
        << import.error()->message.toStdString();
    // The row with id 2 would fit by itself, yet it is neither counted nor left in the table.
    EXPECT_EQ(import.imported(), 0);
    EXPECT_EQ(fixture->dump(), (QList<TextRow>{{QStringLiteral("1"), QStringLiteral("one")}}));
    expectSessionKept(connection);
}
