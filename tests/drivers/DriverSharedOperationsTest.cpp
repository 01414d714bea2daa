/*
 * Exercises the batched inserts and storage sizes that a connection offers on top of a driver's
 * own methods. A fixture wraps a real SQLite connection in one that notes each script before
 * passing it on; because the wrapper leaves bulkInsert and storageInfo to the base class, the
 * statements they build come back through its execute and can be compared as text. The size
 * statements for the server engines are checked first as text, then run on live PostgreSQL and
 * MariaDB servers through the C client libraries, with tables these tests create and drop
 * themselves.
 */
#include "drivers/sqlite/SQLiteConnection.h"
#include "drivers/InsertBatches.h"
#include "drivers/StorageInfoSQL.h"
#include "support/RunTask.h"
#include "support/TestServices.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <mysql.h>

using namespace marlox;
using marlox::test::runTask;

namespace {

// A real SQLite driver that also notes every script it is given, so tests can see what
// the shared operations send.
class RecordingConnection final : public DatabaseConnection {
public:
    explicit RecordingConnection(std::shared_ptr<DatabaseConnection> inner) : m_inner(std::move(inner)) {}

    // In the order sent, with failing scripts included. Tests clear it after their own setup
    // statements so that only the operation under test remains.
    QStringList scripts;

    // Kind and dialect come from the wrapped driver, so statements built from them use SQLite's
    // quoting.
    DatabaseKind kind() const override { return m_inner->kind(); }
    SQLDialect dialect() const override { return m_inner->dialect(); }
    QString serverInfo() const override { return m_inner->serverInfo(); }
    using DatabaseConnection::execute;
    // The using-declaration keeps the base's other execute overloads visible, which this override
    // would otherwise hide; the tests call the one with just a script. This is a plain function,
    // not a coroutine, so the script is noted at the call itself, before the inner task has a
    // result or an error.
    QCoro::Task<QList<QueryResult>> execute(QString script, std::optional<qint64> rowLimit, CancelToken cancel) override
    {
        scripts.append(script);
        return m_inner->execute(script, rowLimit, cancel);
    }
    void cancel() override { m_inner->cancel(); }
    QCoro::Task<QList<SchemaInfo>> schemaTree(CancelToken cancel) override { return m_inner->schemaTree(cancel); }
    QCoro::Task<QList<ColumnInfo>> columns(TableRef t, CancelToken cancel) override { return m_inner->columns(t, cancel); }
    QCoro::Task<QList<IndexInfo>> indexes(TableRef t, CancelToken cancel) override { return m_inner->indexes(t, cancel); }
    QCoro::Task<QString> tableDDL(TableRef t, CancelToken cancel) override { return m_inner->tableDDL(t, cancel); }
    QCoro::Task<RowIdentifier> rowIdentifier(TableRef t, CancelToken cancel) override
    {
        return m_inner->rowIdentifier(t, cancel);
    }
    QCoro::Task<ExplainPlan> explain(QString s, bool analyze, CancelToken cancel) override
    {
        return m_inner->explain(s, analyze, cancel);
    }
    void close() override { m_inner->close(); }
    QCoro::Task<void> closeAsync() override { return m_inner->closeAsync(); }

private:
    // Shared with the fixture, which keeps its own pointer to reach the driver without going
    // through the recorder.
    std::shared_ptr<DatabaseConnection> m_inner;
};

// Without a schema the name stays unqualified in the generated SQL; with one, as in "main", both
// parts are quoted and joined by a dot.
TableRef table(const char *name, std::optional<QString> schema = std::nullopt)
{
    TableRef ref;
    ref.name = QString::fromUtf8(name);
    ref.schema = std::move(schema);
    return ref;
}

// Ids start at 1, so the row at index i has id i + 1: rows[700] carries id 701. The ids are
// unique, which the primary key of the items table requires.
QList<CellRow> numberedRows(int count)
{
    QList<CellRow> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({QString::number(i), QStringLiteral("row %1").arg(i)});
    return rows;
}

// Each test gets its own directory and database file, so row counts and ids start afresh.
class SharedOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("shared.sqlite"));
        // The temporary database object is gone at the end of this statement, so the table exists
        // and this handle is released before the connection under test opens the same file.
        SQLiteDB(path, false, true).exec(QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, label TEXT)"));
        sqlite = runTask(SQLiteConnection::open(path, false));
        connection = std::make_shared<RecordingConnection>(sqlite);
    }

    // Puts the table name into the SQL unquoted, so pass only plain names. The query runs through
    // the recording connection too, which is why tests look at the scripts before they call this.
    QString count(const QString &tableName = QStringLiteral("items"))
    {
        return runTask(connection->execute(QStringLiteral("SELECT count(*) FROM ") + tableName))[0].rows.value(0, 0).value_or(QString());
    }

    // Declared first and so destroyed last: both connection pointers are released before the
    // directory is removed.
    QTemporaryDir dir;
    std::shared_ptr<SQLiteConnection> sqlite;
    std::shared_ptr<RecordingConnection> connection;
};

TEST_F(SharedOperationsTest, ExecuteFailsWithTheFirstStatementError)
{
    try {
        // The second of three statements fails. The error replaces the whole result, even though
        // the first statement succeeded.
        runTask(connection->execute(QStringLiteral("SELECT 1; SELECT * FROM missing; SELECT 3")));
        FAIL() << "no error";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, QStringLiteral("no such table: missing"));
    }
    EXPECT_EQ(runTask(connection->execute(QStringLiteral("SELECT 1; SELECT 2; SELECT 3"))).size(), 3);
}

TEST_F(SharedOperationsTest, BulkInsertSendsBatchesOf500WithProgress)
{
    QList<qint64> progress;
    int asked = 0;
    // The comma expression counts the question and answers "not cancelled". 1001 rows split into
    // 500, 500 and 1, so there are three questions and three progress reports, the latter giving
    // running totals.
    runTask(connection->bulkInsert(table("items"), {"id", "label"}, numberedRows(1001),
                                   [&](qint64 done) { progress.append(done); }, [&] { return ++asked, false; }));
    EXPECT_EQ(progress, (QList<qint64>{500, 1000, 1001}));
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(connection->scripts.size(), 3);
    // Every row's tuple starts on a new line, so counting line breaks followed by a parenthesis
    // counts the rows.
    EXPECT_EQ(connection->scripts[0].count(QStringLiteral("\n(")), 500);
    EXPECT_EQ(connection->scripts[2], QStringLiteral("INSERT INTO \"items\" (\"id\", \"label\") VALUES\n('1001', 'row 1001')"));
    EXPECT_EQ(count(), QStringLiteral("1001"));
}

TEST_F(SharedOperationsTest, BulkInsertStopsAtACancelBetweenBatches)
{
    int asked = 0;
    QList<qint64> progress;
    try {
        // The third question comes after two batches, so the answer true stops the insert before
        // the last row is sent.
        runTask(connection->bulkInsert(table("items"), {"id", "label"}, numberedRows(1001),
                                       [&](qint64 done) { progress.append(done); }, [&] { return ++asked == 3; }));
        FAIL() << "not cancelled";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error, DatabaseError::cancelledError());
        EXPECT_EQ(error.message, QStringLiteral("Cancelled"));
        EXPECT_EQ(error.sqlState, QStringLiteral("57014"));
        EXPECT_TRUE(error.cancelled);
    }
    EXPECT_EQ(progress, (QList<qint64>{500, 1000}));
    EXPECT_EQ(connection->scripts.size(), 2);
    // Batches already sent stay in the table: a cancel does not undo them.
    EXPECT_EQ(count(), QStringLiteral("1000"));

    connection->scripts.clear();
    // The question is asked before the first batch as well, so a cancel at that point sends
    // nothing.
    EXPECT_THROW(runTask(connection->bulkInsert(table("items"), {"id"}, {{QStringLiteral("5000")}}, [](qint64) {},
                                                [] { return true; })),
                 DatabaseError);
    EXPECT_TRUE(connection->scripts.isEmpty());
}

TEST_F(SharedOperationsTest, BulkInsertOfNoRowsDoesNothing)
{
    bool called = false;
    // With no rows there is no batch, hence neither a progress report of 0 nor a question about
    // cancelling.
    runTask(connection->bulkInsert(table("items"), {"id"}, {}, [&](qint64) { called = true; }, [&] {
        called = true;
        return false;
    }));
    EXPECT_FALSE(called);
    EXPECT_TRUE(connection->scripts.isEmpty());
}

TEST_F(SharedOperationsTest, BulkInsertWritesEveryValueAsAQuotedLiteral)
{
    // Doubled quotes stand for one, so the table is odd"name and its first column we"ird; the
    // insert must double them again.
    runTask(connection->execute(QStringLiteral("CREATE TABLE \"odd\"\"name\" (\"we\"\"ird\" INTEGER, b TEXT)")));
    connection->scripts.clear();
    const QList<CellRow> rows{{QStringLiteral("42"), std::nullopt}, {std::nullopt, QStringLiteral("it's")}};
    runTask(connection->bulkInsert(table("odd\"name", QStringLiteral("main")), {"we\"ird", "b"}, rows, [](qint64) {},
                                   [] { return false; }));
    EXPECT_EQ(connection->scripts, (QStringList{"INSERT INTO \"main\".\"odd\"\"name\" (\"we\"\"ird\", \"b\") VALUES\n"
                                                "('42', NULL),\n(NULL, 'it''s')"}));
    const auto stored = runTask(connection->execute(QStringLiteral("SELECT typeof(\"we\"\"ird\"), b FROM \"odd\"\"name\"")));
    EXPECT_EQ(stored[0].rows.value(0, 0), QStringLiteral("integer")); // the column's affinity still applies
    EXPECT_EQ(stored[0].rows.value(1, 1), QStringLiteral("it's"));
}

TEST_F(SharedOperationsTest, BulkInsertStopsAtTheFirstFailingBatch)
{
    QList<CellRow> rows = numberedRows(1200);
    // Index 700 falls in the second batch (500 to 999) and repeats the id of the very first row,
    // which the first batch has already stored.
    rows[700][0] = QStringLiteral("1"); // a duplicate key in the second batch
    QList<qint64> progress;
    try {
        runTask(connection->bulkInsert(table("items"), {"id", "label"}, rows,
                                       [&](qint64 done) { progress.append(done); }, [] { return false; }));
        FAIL() << "no error";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, QStringLiteral("UNIQUE constraint failed: items.id"));
    }
    EXPECT_EQ(progress, (QList<qint64>{500}));
    // The failing script is noted as well; the third batch is never sent.
    EXPECT_EQ(connection->scripts.size(), 2);
    // SQLite undoes the whole failing statement, so rows 501 to 700, which precede the duplicate,
    // are not kept either.
    EXPECT_EQ(count(), QStringLiteral("500"));
}

TEST_F(SharedOperationsTest, WideRowsCloseABatchBeforeTheStatementGrowsTooLarge)
{
    // 60 rows of 100 kB: far fewer than 500 rows already make a statement of several MB.
    QList<CellRow> rows;
    // 102,400 one-byte characters; 60 such rows come to about 6.1 MB, although by row count alone
    // they would fit in one batch.
    const QString wide(100 * 1024, u'x');
    for (int i = 1; i <= 60; ++i)
        rows.append({QString::number(i), wide});
    QList<qint64> progress;
    runTask(connection->bulkInsert(table("items"), {"id", "label"}, rows, [&](qint64 done) { progress.append(done); },
                                   [] { return false; }));
    ASSERT_GT(connection->scripts.size(), 2);
    for (const QString &script : connection->scripts)
        EXPECT_LE(script.toUtf8().size(), InsertBatches::kInsertBatchBytes);
    EXPECT_EQ(progress.last(), 60);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(count(), QStringLiteral("60"));
}

TEST(InsertBatches, CountsMultiByteTextAtItsEncodedSize)
{
    // Each row holds about 1 MB of UTF-8 but only a third as many UTF-16 units.
    const QList<CellRow> rows(5, CellRow{QString(350 * 1024, QChar(0x20AC))});
    InsertBatches batches(SQLDialect::sqlite, table("t"), {"euro"}, rows);
    QList<qsizetype> sizes;
    while (!batches.atEnd()) {
        batches.next();
        // rowsDone() is a running total, so single-row batches show up as 1, 2, 3, 4, 5 rather
        // than as five ones.
        sizes.append(batches.rowsDone());
    }
    // Two rows pass the budget in bytes, so each goes alone; counted in UTF-16 units all
    // five would fit in one statement.
    EXPECT_EQ(sizes, (QList<qsizetype>{1, 2, 3, 4, 5}));
}

TEST_F(SharedOperationsTest, StorageInfoOfSQLiteCountsTheTableAndItsIndexes)
{
    runTask(connection->execute(QStringLiteral("CREATE INDEX items_label ON items (label)")));
    runTask(connection->bulkInsert(table("items"), {"id", "label"}, numberedRows(3000), [](qint64) {},
                                   [] { return false; }));
    // The schema has no effect on the SQLite answer, as the sums below show.
    const StorageInfo info = runTask(connection->storageInfo(table("items", QStringLiteral("ignored"))));
    ASSERT_TRUE(info.database);
    EXPECT_EQ(*info.database, QFileInfo(dir.filePath(QStringLiteral("shared.sqlite"))).size());
    ASSERT_TRUE(info.table);
    const TableSizes pages = runTask(sqlite->tableSizes());
    // Makes sure the index has a size of its own; with 0 here the sum below would hold even if
    // indexes were left out.
    EXPECT_GT(pages.value(table("items_label")), 0);
    EXPECT_EQ(*info.table, pages.value(table("items")) + pages.value(table("items_label")));
}

// ---- the server engines' statements

TEST(StorageInfoSQL, PostgresCountsInheritanceChildrenAndPartitions)
{
    const SQLDialect postgres(SQLDialect::postgres);
    // The name is quoted twice: as an identifier in double quotes, then as a string literal for
    // regclass, which doubles the apostrophe. UNION without ALL drops repeated oids, so a table
    // inheriting along two paths is counted once.
    EXPECT_EQ(storageInfoSQL(postgres, table("o'rders", QStringLiteral("sales"))),
              QStringLiteral("WITH RECURSIVE relations(oid) AS (\n"
                             "    SELECT '\"sales\".\"o''rders\"'::regclass::oid\n"
                             "    UNION\n"
                             "    SELECT i.inhrelid FROM pg_inherits i JOIN relations r ON i.inhparent = r.oid\n"
                             ")\n"
                             "SELECT (SELECT sum(pg_total_relation_size(c.oid)) FROM relations r JOIN pg_class c ON "
                             "c.oid = r.oid WHERE c.relkind IN ('r','m','p')),\n"
                             "       pg_database_size(current_database())"));
}

TEST(StorageInfoSQL, MySQLUsesTheCurrentDatabaseWithoutSchema)
{
    const SQLDialect mysql(SQLDialect::mysql);
    EXPECT_EQ(storageInfoSQL(mysql, table("t")),
              QStringLiteral("SELECT (SELECT data_length + index_length FROM information_schema.tables WHERE "
                             "table_schema = DATABASE() AND table_name = 't'),\n"
                             "       (SELECT sum(data_length + index_length) FROM information_schema.tables WHERE "
                             "table_schema = DATABASE())"));
    // A given schema takes the place of DATABASE() as a string literal.
    EXPECT_TRUE(storageInfoSQL(mysql, table("t", QStringLiteral("shop")))->contains(QStringLiteral("table_schema = 'shop' AND")));
    // No statement exists for these two dialects, which is reported as an empty optional; callers
    // must check before dereferencing.
    EXPECT_EQ(storageInfoSQL(SQLDialect::mongo, table("t")), std::nullopt);
    EXPECT_EQ(storageInfoSQL(SQLDialect::sqlite, table("t")), std::nullopt);
}

// The statements run on the test servers through their client libraries directly: they
// must be valid SQL there and answer two sizes.

struct PGResultCloser {
    // Lets each result be an owned value, cleared even when a failed assertion leaves the test
    // early.
    void operator()(PGresult *result) const { PQclear(result); }
};
using PGResultPtr = std::unique_ptr<PGresult, PGResultCloser>;

TEST(StorageInfoSQL, RunsOnPostgres)
{
    const auto pg = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(pg->keywords().toUtf8().constData()), &PQfinish);
    // PQconnectdb hands back a connection object even when connecting fails, so the status has to
    // be asked for, and the same object holds the message.
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    const auto exec = [&](const QString &sql) { return PGResultPtr(PQexec(conn.get(), sql.toUtf8().constData())); };
    // Clears tables left by a run that stopped before its own cleanup.
    exec(QStringLiteral("DROP TABLE IF EXISTS storage_child, storage_parent"));
    ASSERT_EQ(PQresultStatus(exec(QStringLiteral("CREATE TABLE storage_parent (id int, body text)")).get()), PGRES_COMMAND_OK);
    ASSERT_EQ(PQresultStatus(exec(QStringLiteral("CREATE TABLE storage_child () INHERITS (storage_parent)")).get()),
              PGRES_COMMAND_OK);
    exec(QStringLiteral("INSERT INTO storage_child SELECT g, repeat('x', 200) FROM generate_series(1, 5000) g"));

    // Uses EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
    // lambda that returns one. Column 0 is the table's size, column 1 the database's.
    const auto sizeOf = [&](const char *name) {
        const auto result = exec(*storageInfoSQL(SQLDialect::postgres, table(name, QStringLiteral("public"))));
        EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(result.get());
        EXPECT_EQ(PQnfields(result.get()), 2);
        EXPECT_FALSE(PQgetisnull(result.get(), 0, 1));
        return QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong();
    };
    const qint64 child = sizeOf("storage_child");
    // 5000 rows of 200 characters are already 1,000,000 bytes of text, and row overhead comes on
    // top.
    EXPECT_GT(child, 1'000'000);
    // The parent has no rows of its own, so this holds only if the child's storage is included.
    EXPECT_GE(sizeOf("storage_parent"), child); // the parent counts its descendants

    // The regclass cast fails for an unknown name, so a missing table gives an error and not a
    // null size.
    const auto missing = exec(*storageInfoSQL(SQLDialect::postgres, table("no_such_table")));
    EXPECT_EQ(PQresultStatus(missing.get()), PGRES_FATAL_ERROR);
    exec(QStringLiteral("DROP TABLE storage_child, storage_parent"));
}

TEST(StorageInfoSQL, RunsOnMariaDB)
{
    const auto my = test::mysqlServer();
    MARLOX_REQUIRE_SERVICE(my, "MARLOX_TEST_MYSQL");
    std::unique_ptr<MYSQL, decltype(&mysql_close)> conn(mysql_init(nullptr), &mysql_close);
    const QByteArray ca = my->caFile.toUtf8();
    mysql_optionsv(conn.get(), MYSQL_OPT_SSL_CA, ca.constData());
    ASSERT_TRUE(mysql_real_connect(conn.get(), my->host.toUtf8().constData(), my->user.toUtf8().constData(),
                                   my->password.toUtf8().constData(), my->database.toUtf8().constData(),
                                   unsigned(my->port), nullptr, 0))
        << mysql_error(conn.get());
    const auto run = [&](const QString &sql) { return mysql_query(conn.get(), sql.toUtf8().constData()); };
    ASSERT_EQ(run(QStringLiteral("CREATE OR REPLACE TABLE storage_probe (id int PRIMARY KEY, body text)")), 0);
    // seq_1_to_2000 is a virtual table of MariaDB's Sequence engine, so this setup does not run on
    // a MySQL server.
    ASSERT_EQ(run(QStringLiteral("INSERT INTO storage_probe SELECT seq, repeat('x', 200) FROM seq_1_to_2000")), 0);

    // Both forms must find the same table: without a schema through DATABASE(), the one chosen
    // when connecting, and with that database named explicitly.
    for (const auto &probe : {table("storage_probe"), table("storage_probe", my->database)}) {
        ASSERT_EQ(run(*storageInfoSQL(SQLDialect::mysql, probe)), 0) << mysql_error(conn.get());
        // The result must be fetched in full and freed before the next round's query, or the
        // client library reports commands out of sync.
        std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> result(mysql_store_result(conn.get()), &mysql_free_result);
        ASSERT_TRUE(result);
        ASSERT_EQ(mysql_num_fields(result.get()), 2u);
        MYSQL_ROW row = mysql_fetch_row(result.get());
        // The size subquery gives NULL when no table matches, so both columns are checked before
        // they are converted.
        ASSERT_TRUE(row && row[0] && row[1]);
        EXPECT_GT(QByteArray(row[0]).toLongLong(), 0);
        EXPECT_GE(QByteArray(row[1]).toLongLong(), QByteArray(row[0]).toLongLong());
    }
    run(QStringLiteral("DROP TABLE storage_probe"));
}

} // namespace
