// The transfer sheet through its widgets against the real engines: choosing a target,
// connecting it, copying with a created table, cancelling, failures that undo the
// created table, value conversion for MariaDB, and what the copy refuses.
#include "views/transfer/TransferSheet.h"

#include "session/SessionTestSupport.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "transfer/TableTransfer.h"
#include "views/ViewTestSupport.h"
#include "views/shared/ErrorBanner.h"
#include "views/shared/SystemColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace marlox;
using namespace marlox::test;
using marlox::viewtest::settle;

namespace {

// Everything a test copies between: the application harness, a directory for SQLite files and one
// direct engine per server. The engines are connections apart from the harness sessions, so tests
// use them to prepare tables and to check what a copy really left on the server. Tests declare
// this first and the sheets after it, so each sheet is gone before the sessions it refers to.
struct Ends {
    AppHarness harness;
    QTemporaryDir dir;
    // The engines can be null, which is why tests pass them to MARLOX_REQUIRE_SERVICE before the
    // first use and the destructor checks them again.
    std::unique_ptr<SqlEngine> pg = openPostgresEngine();
    std::unique_ptr<SqlEngine> maria = openMariaDBEngine();
    QStringList cleanup; // run on the engine named first: "pg:…" or "maria:…"

    // Runs on every way out of a test, an early return from a failed ASSERT included, so tables do
    // not pile up on the shared servers. The members are destroyed only after this body, so both
    // engines are still usable here. Outcomes are ignored: the steps are written with IF EXISTS
    // because the table may never have been created.
    ~Ends()
    {
        for (const QString &step : cleanup) {
            // The prefix picks the engine and is cut off before running: "pg:" is 3 characters,
            // "maria:" is 6. A step for an engine that is null is skipped.
            if (step.startsWith("pg:") && pg)
                pg->run(step.mid(3));
            if (step.startsWith("maria:") && maria)
                maria->run(step.mid(6));
        }
    }

    // Sessions on the test servers, saved and connected.
    Session *postgres()
    {
        // Dereferences the server settings unchecked, so a test must have required the PostgreSQL
        // service before it calls this.
        Session *session = harness.add(postgresConfig(*postgresServer()), postgresServer()->password);
        connectOrFail(session);
        return session;
    }
    Session *mariadb()
    {
        // The same precondition as postgres(): the MariaDB service must have been required first.
        // The session opens on the configured database, which the schema picker then preselects.
        const auto my = mysqlServer();
        Session *session = harness.add(mariaDBConfig(*my, my->database), my->password);
        connectOrFail(session);
        return session;
    }
};

// Answers null when no button has this name. Callers dereference the result at once, so a renamed
// widget crashes the test instead of failing an expectation.
QPushButton *button(QWidget &sheet, const char *name)
{
    return sheet.findChild<QPushButton *>(name);
}

// Picks the target connection in the sheet's picker by its saved id.
void chooseTarget(TransferSheet &sheet, const Session &target)
{
    auto *picker = sheet.findChild<QComboBox *>("target");
    const int index = picker->findData(target.id().toString());
    // Rejects -1 for a connection that is not listed, and entry 0 too, which no test accepts as a
    // target. A failed ASSERT leaves only this helper; the calling test runs on with the old
    // choice.
    ASSERT_GT(index, 0);
    picker->setFocus();
    picker->setCurrentIndex(index);
}

void setTargetName(TransferSheet &sheet, const QString &name)
{
    auto *field = sheet.findChild<QLineEdit *>("targetName");
    // The field comes filled with a suggested name, so it is selected first for the typed text to
    // replace it. Real key events also make the line edit report a user's edit, which setText()
    // would not.
    field->selectAll();
    QTest::keyClicks(field, name);
}

// Clicks Transfer and waits for the run to end; answers the banner's message or "".
QString transferAndWait(TransferSheet &sheet, int timeoutMs = 120000)
{
    QPushButton *run = button(sheet, "transfer");
    // These are EXPECT and not ASSERT because ASSERT cannot be used in a function that returns a
    // value. A click on a disabled button does nothing, so the wait below would then end at once.
    EXPECT_TRUE(run->isEnabled());
    QTest::mouseClick(run, Qt::LeftButton);
    // Relies on running() being true as soon as the click returns; otherwise the wait could end
    // before the copy began.
    EXPECT_TRUE(settle([&] { return !sheet.transfer()->running(); }, timeoutMs));
    auto *banner = sheet.findChild<ErrorBanner *>("error");
    // isVisible() is false while a parent is hidden, so the sheet must have been shown or an error
    // would read as "". An empty answer means only that no error is displayed; callers check the
    // result text or the copied rows as well.
    return banner->isVisible() ? banner->error().message : QString();
}

QString resultText(TransferSheet &sheet)
{
    return sheet.findChild<QLabel *>("result")->text();
}

// Runs SQL as the user's own statements; answers the first error or "".
QString runTaskResults(Session *session, const QString &sql)
{
    const QList<QueryResult> results = runTask(session->run(sql, std::nullopt, nullptr, true));
    for (const QueryResult &result : results) {
        if (result.error)
            return result.error->message;
    }
    return QString();
}

QString one(SqlEngine &engine, const QString &sql)
{
    const SqlOutcome outcome = engine.run(sql);
    EXPECT_EQ(outcome.error, QString()) << sql.toStdString();
    // value(0) on an empty list gives a default, so a query without rows reads "NULL" just like a
    // real NULL. A failed query does so too, after its error has been reported above.
    return outcome.rows.value(0).value(0).value_or("NULL");
}

} // namespace

// PostgreSQL promises no row order without ORDER BY, and concurrent sequential scans of a large
// table may start part way through it. A copy that pages without a fixed order could then skip
// some rows and repeat others, so the test checks the number of rows, their distinct ids and the
// sum.
TEST(TransferSheet, PostgresToSQLiteCreatesTheTableAndCopiesEveryRowOnceUnderAConcurrentScan)
{
    Ends e;
    MARLOX_REQUIRE_SERVICE(e.pg, "MARLOX_TEST_PG");
    const QString table = uniqueName("tr");
    e.cleanup << "pg:DROP TABLE IF EXISTS " + table;
    // QString::arg() does not turn "%%" into "%" as printf does, so the replace afterwards makes
    // it the SQL modulo operator. `flag` is true for even ids.
    ASSERT_EQ(e.pg->run(QString("CREATE TABLE %1 (id int PRIMARY KEY, flag boolean, at timestamptz, amount numeric(10,2), "
                                "note text); INSERT INTO %1 SELECT g, g %% 2 = 0, '2024-01-01 00:00:00+00'::timestamptz "
                                "+ g * interval '1 minute', g / 100.0, 'row ' || g FROM generate_series(1, 12345) g")
                            .arg(table)
                            .replace("%%", "%"))
                  .error,
              QString());
    Session *source = e.postgres();
    const QString file = makeSqliteFile(e.dir);
    // Left unconnected on purpose, so that this test goes through the sheet's Connect step; the
    // other tests connect their targets beforehand.
    Session *target = e.harness.add(sqliteConfig(file));

    TransferSheet sheet(*e.harness.app, *source, TableRef{QString("public"), table, false});
    sheet.show();
    EXPECT_EQ(sheet.findChild<QLabel *>("title")->text(), "Transfer public." + table + " to another connection");
    EXPECT_FALSE(button(sheet, "transfer")->isEnabled());
    // The source connection is offered as a target too, marked as the same one, since copying to
    // another table on it is allowed.
    EXPECT_TRUE(sheet.findChild<QComboBox *>("target")->itemText(
                    sheet.findChild<QComboBox *>("target")->findData(source->id().toString())).endsWith(" (same)"));

    chooseTarget(sheet, *target);
    // Not connected yet: the row with Connect, no fields.
    EXPECT_TRUE(button(sheet, "connect")->isVisible());
    EXPECT_FALSE(sheet.findChild<QLineEdit *>("targetName")->isVisible());
    EXPECT_FALSE(button(sheet, "transfer")->isEnabled());
    QTest::mouseClick(button(sheet, "connect"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return sheet.findChild<QLineEdit *>("targetName")->isVisible(); }));
    EXPECT_FALSE(sheet.findChild<QComboBox *>("schema")->isVisible());
    EXPECT_EQ(sheet.findChild<QCheckBox *>("createTable")->text(), "Create the table first (types mapped for SQLite)");
    EXPECT_EQ(sheet.findChild<QLineEdit *>("targetName")->text(), table);

    // Another session scans the table over and over while the copy pages through it.
    std::atomic<bool> stop{false};
    // The thread opens its own connection and shares only the stop flag and the constant table
    // name with the test.
    std::thread scanner([&] {
        auto engine = openPostgresEngine();
        while (!stop)
            engine->run("SELECT count(*) FROM " + table);
    });
    // The failure is kept and asserted only after the join. An ASSERT that returned while the
    // thread was still joinable would destroy the std::thread and terminate the whole test
    // program.
    const QString failure = transferAndWait(sheet);
    stop = true;
    scanner.join();
    ASSERT_EQ(failure, QString());
    EXPECT_EQ(resultText(sheet), "Copied " + QLocale().toString(12345) + " rows.");
    const QLabel *symbol = sheet.findChild<QLabel *>("symbol");
    const QPixmap check = symbol->pixmap();
    // The line's green, deepened just enough to be seen on the sheet.
    const QColor green = SystemColors::seenOn(SystemColors::green(), symbol->parentWidget()->palette().color(QPalette::Window));
    EXPECT_GE(viewtest::symbolInk(check.toImage(), green).share, 0.9) << "the check is green, as its line";
    EXPECT_EQ(button(sheet, "close")->text(), "Close");
    EXPECT_FALSE(button(sheet, "transfer")->isVisible());

    auto copy = openSqliteEngine(file);
    // The sum of 1 to 12345 is 12345 * 12346 / 2 = 76205685. A lost row lowers the count, and a
    // repeated one makes the count and the distinct count differ.
    EXPECT_EQ(one(*copy, QString("SELECT count(*) || '/' || count(DISTINCT id) || '/' || sum(id) FROM \"%1\"").arg(table)),
              "12345/12345/76205685");
    // The declared types in column order: int and boolean become INTEGER, timestamptz keeps its
    // name, and numeric(10,2) becomes TEXT, as does text.
    EXPECT_EQ(one(*copy, QString("SELECT group_concat(type, ',') FROM pragma_table_info('%1')").arg(table)),
              "INTEGER,INTEGER,TIMESTAMPTZ,TEXT,TEXT");
    EXPECT_EQ(one(*copy, QString("SELECT note FROM \"%1\" WHERE id = 12345").arg(table)), "row 12345");
}

// A chain of two copies: the table the first creates in MariaDB is the source of the second, so
// MariaDB is tried both as target and as source. The final values must still match the SQLite
// rows.
TEST(TransferSheet, SQLiteToMariaDBAndMariaDBToPostgres)
{
    Ends e;
    MARLOX_REQUIRE_SERVICE(e.pg, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(e.maria, "MARLOX_TEST_MYSQL");
    const QString table = uniqueName("tr");
    // Rows 1 to 1234, each name holding an apostrophe, so a value that is quoted wrongly on the
    // way breaks the copy or shows up in max(name).
    const QString file = makeSqliteFile(e.dir, QString("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name TEXT, price REAL);"
                                                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                                       "WHERE i < 1234) INSERT INTO %1 SELECT i, 'it''s ' || i, i * 1.5 "
                                                       "FROM n;")
                                                   .arg(table));
    e.cleanup << "maria:DROP TABLE IF EXISTS " + table;
    // The PostgreSQL copy goes to a schema of its own, listed because it holds a table:
    // other tests create and drop schemas and tables in the shared database meanwhile.
    const QString targetSchema = uniqueName("trs");
    e.cleanup << QString("pg:DROP SCHEMA IF EXISTS %1 CASCADE").arg(targetSchema);
    ASSERT_EQ(e.pg->run(QString("CREATE SCHEMA %1; CREATE TABLE %1.listed (id int)").arg(targetSchema)).error, QString());
    Session *sqlite = e.harness.add(sqliteConfig(file));
    Session *maria = e.mariadb();
    Session *pg = e.postgres();
    connectOrFail(sqlite);

    {
        TransferSheet sheet(*e.harness.app, *sqlite, TableRef{std::nullopt, table, false});
        sheet.show();
        chooseTarget(sheet, *maria);
        // The target is already connected, so its fields must be there right after the choice,
        // without waiting.
        ASSERT_TRUE(sheet.findChild<QComboBox *>("schema")->isVisible());
        EXPECT_EQ(sheet.findChild<QComboBox *>("schema")->currentText(), mysqlServer()->database);
        EXPECT_EQ(sheet.findChild<QCheckBox *>("createTable")->text(),
                  "Create the table first (types mapped for MySQL / MariaDB)");
        ASSERT_EQ(transferAndWait(sheet), QString());
        EXPECT_EQ(resultText(sheet), "Copied " + QLocale().toString(1234) + " rows.");
    }
    // The ids sum to 1234 * 1235 / 2 = 761995. max(name) compares text, so "it's 999" ranks above
    // "it's 1234" because 9 sorts after 1.
    EXPECT_EQ(one(*e.maria, QString("SELECT concat(count(*), '/', sum(id), '/', max(name)) FROM %1").arg(table)),
              "1234/761995/it's 999");

    {
        TransferSheet sheet(*e.harness.app, *maria, TableRef{mysqlServer()->database, table, false});
        sheet.show();
        chooseTarget(sheet, *pg);
        auto *schemas = sheet.findChild<QComboBox *>("schema");
        ASSERT_TRUE(schemas->isVisible());
        const int index = schemas->findText(targetSchema);
        ASSERT_GE(index, 0);
        schemas->setCurrentIndex(index);
        setTargetName(sheet, table + "_pg");
        ASSERT_EQ(transferAndWait(sheet), QString());
    }
    EXPECT_EQ(one(*e.pg, QString("SELECT count(*) || '/' || sum(id) || '/' || max(name) FROM \"%1\".%2_pg")
                             .arg(targetSchema, table)),
              "1234/761995/it's 999");
    // The types after both copies, in the order id, name, price: SQLite's INTEGER arrives as
    // bigint and REAL as double precision.
    EXPECT_EQ(one(*e.pg, QString("SELECT string_agg(data_type, ',' ORDER BY ordinal_position) FROM "
                                 "information_schema.columns WHERE table_schema = '%1' AND table_name = '%2_pg'")
                             .arg(targetSchema, table)),
              "bigint,text,double precision");
}

TEST(TransferSheet, PostgresBooleansAndTimestampsReachMariaDBConverted)
{
    Ends e;
    MARLOX_REQUIRE_SERVICE(e.pg, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(e.maria, "MARLOX_TEST_MYSQL");
    const QString table = uniqueName("tr");
    e.cleanup << "pg:DROP TABLE IF EXISTS " + table << "maria:DROP TABLE IF EXISTS " + table;
    ASSERT_EQ(e.pg->run(QString("CREATE TABLE %1 (id int, ok boolean, at timestamptz); INSERT INTO %1 VALUES "
                                "(1, true, '2024-03-07 23:30:00.25+01'), (2, false, NULL)")
                            .arg(table))
                  .error,
              QString());
    Session *pg = e.postgres();
    Session *maria = e.mariadb();
    TransferSheet sheet(*e.harness.app, *pg, TableRef{QString("public"), table, false});
    sheet.show();
    chooseTarget(sheet, *maria);
    ASSERT_EQ(transferAndWait(sheet), QString());
    // 23:30:00.25 at +01 is 22:30:00.25 in UTC, printed with six decimals; true and false arrive
    // as 1 and 0. Without coalesce the NULL timestamp would make group_concat drop the whole
    // second row.
    EXPECT_EQ(one(*e.maria, QString("SELECT group_concat(id, ':', ok, ':', coalesce(at, 'NULL') ORDER BY id) FROM %1")
                                .arg(table)),
              "1:1:2024-03-07 22:30:00.250000,2:0:NULL");
}

// The two halves need different undoing. MariaDB commits implicitly at CREATE TABLE, so a rollback
// cannot remove the new table and it has to be dropped; in PostgreSQL CREATE TABLE is part of the
// transaction. The 60000 rows keep the second copy running long enough to be cancelled.
TEST(TransferSheet, AMariaDBFailureDropsTheCreatedTableAndCancelRollsBack)
{
    Ends e;
    MARLOX_REQUIRE_SERVICE(e.pg, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(e.maria, "MARLOX_TEST_MYSQL");
    const QString table = uniqueName("tr");
    e.cleanup << "pg:DROP TABLE IF EXISTS " + table << "pg:DROP TABLE IF EXISTS " + table + "_copy"
              << "maria:DROP TABLE IF EXISTS " + table;
    // Row 3000 holds a timestamp MariaDB cannot store: the copy fails in its first batch
    // after the CREATE TABLE.
    ASSERT_EQ(e.pg->run(QString("CREATE TABLE %1 (id int PRIMARY KEY, at timestamp); INSERT INTO %1 SELECT g, "
                                "CASE WHEN g = 3000 THEN 'infinity'::timestamp ELSE now()::timestamp END FROM "
                                "generate_series(1, 60000) g")
                            .arg(table))
                  .error,
              QString());
    Session *pg = e.postgres();
    Session *maria = e.mariadb();
    {
        TransferSheet sheet(*e.harness.app, *pg, TableRef{QString("public"), table, false});
        sheet.show();
        chooseTarget(sheet, *maria);
        EXPECT_NE(transferAndWait(sheet), QString());
        EXPECT_FALSE(sheet.findChild<QWidget *>("result")->isVisible());
        // After a failure the sheet stays usable, so the user can change something and try again.
        EXPECT_TRUE(button(sheet, "transfer")->isEnabled());
    }
    EXPECT_EQ(one(*e.maria, QString("SELECT count(*) FROM information_schema.tables WHERE table_schema = DATABASE() "
                                    "AND table_name = '%1'")
                                .arg(table)),
              "0");

    // Cancel during a copy into PostgreSQL: the banner says so and the new table is gone.
    TransferSheet sheet(*e.harness.app, *pg, TableRef{QString("public"), table, false});
    sheet.show();
    // The target is the source's own connection; the different table name set next is what keeps
    // this from being a copy into itself.
    chooseTarget(sheet, *pg);
    setTargetName(sheet, table + "_copy");
    QTest::mouseClick(button(sheet, "transfer"), Qt::LeftButton);
    // Waiting for the first copied rows makes sure the cancel arrives when the table has been
    // created and there is something to undo.
    ASSERT_TRUE(settle([&] { return sheet.transfer()->copied() > 0; }, 60000));
    EXPECT_TRUE(sheet.findChild<QLabel *>("progressText")->text().startsWith("Copied "));
    QTest::mouseClick(button(sheet, "cancelRun"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return !sheet.transfer()->running(); }, 60000));
    auto *banner = sheet.findChild<ErrorBanner *>("error");
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->error().message, "Cancelled");
    // 57014 is PostgreSQL's SQLSTATE for a cancelled query.
    EXPECT_EQ(banner->error().sqlState, QString("57014"));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(one(*e.pg, QString("SELECT count(*) FROM pg_tables WHERE tablename = '%1_copy'").arg(table)), "0");
}

TEST(TransferSheet, RefusesACopyIntoItselfUnreadableSourcesAndAnOpenTargetTransaction)
{
    Ends e;
    MARLOX_REQUIRE_SERVICE(e.pg, "MARLOX_TEST_PG");
    const QString table = uniqueName("tr");
    e.cleanup << "pg:DROP TABLE IF EXISTS " + table << "pg:DROP TABLE IF EXISTS " + table + "_t";
    ASSERT_EQ(e.pg->run(QString("CREATE TABLE %1 (id int); INSERT INTO %1 VALUES (1), (2)").arg(table)).error, QString());
    Session *pg = e.postgres();
    const QString file = makeSqliteFile(e.dir, "CREATE TABLE src (id INTEGER); INSERT INTO src VALUES (7);");
    Session *sqlite = e.harness.add(sqliteConfig(file));
    connectOrFail(sqlite);

    {
        TransferSheet sheet(*e.harness.app, *pg, TableRef{QString("public"), table, false});
        sheet.show();
        chooseTarget(sheet, *pg);
        // With creation off, the target is the existing table of the suggested name, which on this
        // connection is the source itself.
        sheet.findChild<QCheckBox *>("createTable")->setChecked(false);
        EXPECT_EQ(transferAndWait(sheet, 10000), "A table cannot be copied into itself. Choose another target table.");
    }
    // Still the two original rows; a copy that had run would have doubled them to 4.
    EXPECT_EQ(one(*e.pg, "SELECT count(*) FROM " + table), "2");
    {
        TransferSheet sheet(*e.harness.app, *pg, TableRef{QString("public"), table + "_missing", false});
        sheet.show();
        chooseTarget(sheet, *sqlite);
        EXPECT_NE(transferAndWait(sheet, 10000), QString());
        // The one entry is `src`, so the unreadable source left no empty table behind in the
        // target.
        EXPECT_EQ(one(*openSqliteEngine(file), "SELECT count(*) FROM sqlite_master"), "1");
    }

    // The user's own transaction on the target is left as it is.
    ASSERT_EQ(runTaskResults(pg, "BEGIN; CREATE TABLE " + table + "_t (id int)"), QString());
    ASSERT_TRUE(pg->inTransaction());
    TransferSheet sheet(*e.harness.app, *sqlite, TableRef{std::nullopt, QString("src"), false});
    sheet.show();
    chooseTarget(sheet, *pg);
    setTargetName(sheet, table + "_x");
    EXPECT_NE(transferAndWait(sheet, 10000), QString());
    EXPECT_TRUE(pg->inTransaction());
    // Together these show that the transaction was neither ended nor broken. The session can still
    // read its table, which a rollback or an aborted transaction would prevent, and the separate
    // connection does not see it, which a commit would have changed.
    EXPECT_EQ(runTaskResults(pg, "SELECT count(*) FROM " + table + "_t"), QString());
    EXPECT_EQ(one(*e.pg, QString("SELECT count(*) FROM pg_tables WHERE tablename = '%1_t'").arg(table)), "0");
}

// The outcome belongs to the inputs it was reached with: changing one clears it and
// offers Transfer again. While the copy runs, the inputs cannot change under it.
TEST(TransferSheet, AnOutcomeClearsWhenAnInputChangesAndTheInputsWaitForTheRun)
{
    Ends e;
    const QString source = makeSqliteFile(e.dir, "CREATE TABLE src (id INTEGER); INSERT INTO src VALUES (7);");
    Session *from = e.harness.add(sqliteConfig(source));
    connectOrFail(from);
    Session *first = e.harness.add(sqliteConfig(makeSqliteFile(e.dir, "CREATE TABLE other (id INTEGER);")));
    connectOrFail(first);
    Session *second = e.harness.add(sqliteConfig(makeSqliteFile(e.dir, "CREATE TABLE more (id INTEGER);")));
    connectOrFail(second);

    TransferSheet sheet(*e.harness.app, *from, TableRef{std::nullopt, QString("src"), false});
    sheet.show();
    chooseTarget(sheet, *first);
    ASSERT_TRUE(settle([&] { return button(sheet, "transfer")->isEnabled(); }));
    auto *target = sheet.findChild<QComboBox *>("target");
    QWidget *inputs[] = {target, sheet.findChild<QLineEdit *>("targetName"), sheet.findChild<QCheckBox *>("createTable")};
    QTest::mouseClick(button(sheet, "transfer"), Qt::LeftButton);
    // There is no wait between the click and these checks: the run must have started and the
    // inputs must be locked by the time the click returns, or a one-row copy could end before they
    // are looked at.
    ASSERT_TRUE(sheet.transfer()->running());
    for (QWidget *input : inputs)
        EXPECT_FALSE(input->isEnabled()) << input->objectName().toStdString() << " while the copy runs";
    ASSERT_TRUE(settle([&] { return !sheet.transfer()->running(); }));
    for (QWidget *input : inputs)
        EXPECT_TRUE(input->isEnabled()) << input->objectName().toStdString() << " after the copy";
    EXPECT_EQ(resultText(sheet), "Copied 1 row.");
    EXPECT_TRUE(sheet.findChild<QLabel *>("result")->isVisible());

    // Changing the target is the input change under test. The result has to go, Transfer has to
    // come back, and the close button has to read "Cancel" again in place of the "Close" of a
    // finished copy.
    chooseTarget(sheet, *second);
    EXPECT_FALSE(sheet.findChild<QLabel *>("result")->isVisible()) << "a copy into the first target is no outcome of the second";
    EXPECT_TRUE(button(sheet, "transfer")->isVisible());
    EXPECT_EQ(button(sheet, "close")->text(), "Cancel");
}
