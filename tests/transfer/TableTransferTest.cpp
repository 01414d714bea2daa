#include "concurrency/DrainEvents.h"
#include "drivers/sqlite/SQLiteDB.h"
#include "session/CSVImport.h"
#include "session/EngineClient.h"
#include "session/TabTestSupport.h"
#include "session/TestConnection.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "support/TestFiles.h"
#include "transfer/TableTransfer.h"

#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

#if defined(__SANITIZE_ADDRESS__)
// Qt is not built with the sanitizer: a deleted session read through Qt's own code (a
// guard taken of it) goes unseen unless freed memory is overwritten, which makes it crash.
extern "C" const char *__asan_default_options()
{
    return "max_free_fill_size=4096";
}
#endif

namespace {

// A SQLite file as the source of one transfer into a PostgreSQL schema or the MariaDB
// database of the test servers.
struct TransferEnds {
    std::unique_ptr<ConnectedTabs> source;
    std::unique_ptr<ConnectedTabs> target;
    QString targetTable = uniqueName(QStringLiteral("copy_"));

    ~TransferEnds()
    {
        if (target && target->session->dialect() == SQLDialect::mysql)
            target->exec(QStringLiteral("DROP TABLE IF EXISTS ") + targetTable);
    }

    QString targetSQL(const QString &sql) const
    {
        QString text = sql;
        const TableRef table{target->schema, targetTable, false};
        return text.replace(u'@', target->session->dialect().qualifiedName(table));
    }

    // Copies `table` of the source; answers the run's error message, or "".
    QString transfer(const QString &table, bool create = true)
    {
        TableTransfer transfer(*source->session, TableRef{source->schema, table, false});
        transfer.setTarget(target->session);
        if (target->schema)
            transfer.setTargetSchema(*target->schema);
        transfer.setTargetName(targetTable);
        transfer.setCreateTable(create);
        runTask(transfer.run());
        copied = transfer.copied();
        return transfer.error() ? transfer.error()->message : QString();
    }

    // The first column of a target query, NULL as "NULL".
    QStringList column(const QString &sql) const
    {
        QStringList values;
        const QueryResult result = target->exec(targetSQL(sql)).first();
        EXPECT_FALSE(result.error) << result.error->message.toStdString();
        for (qsizetype row = 0; row < result.rows.size(); ++row)
            values.append(result.rows.value(row, 0).value_or(QStringLiteral("NULL")));
        return values;
    }

    // Whether the target table is there, asked of the catalog.
    bool targetExists() const
    {
        const QString schema = target->schema ? QStringLiteral("'") + *target->schema + u'\'' : QStringLiteral("DATABASE()");
        const QueryResult result = target->exec(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                                               "WHERE table_schema = %1 AND table_name = '%2'")
                                                    .arg(schema, targetTable))
                                       .first();
        return result.rows.value(0, 0) != QStringLiteral("0");
    }

    qint64 copied = 0;
};

std::unique_ptr<ConnectedTabs> openTarget(Engine engine)
{
    return engine == Engine::postgres ? ConnectedTabs::postgres(QString()) : ConnectedTabs::mariadb();
}

class TransferFromSQLite : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        ends.target = openTarget(GetParam());
        MARLOX_REQUIRE_ENGINE(ends.target, GetParam());
    }

    TransferEnds ends;
};

} // namespace

// Into a created numeric column on PostgreSQL, into an existing DOUBLE on MariaDB: either
// way the value is the double SQLite stores, not its 15-digit text.
TEST_P(TransferFromSQLite, RealsArriveWithEveryDigit)
{
    ends.source = ConnectedTabs::sqlite(QStringLiteral(
        "CREATE TABLE reals (id INTEGER PRIMARY KEY, v REAL);"
        "INSERT INTO reals VALUES (1, 0.1e0 + 0.2e0), (2, 9007199254740993.0), (3, 123456.78901234567)"));
    const bool create = GetParam() == Engine::postgres;
    if (!create)
        ends.target->exec(ends.targetSQL(QStringLiteral("CREATE TABLE @ (id BIGINT PRIMARY KEY, v DOUBLE)")));
    ASSERT_EQ(ends.transfer(QStringLiteral("reals"), create), QString());
    EXPECT_EQ(ends.copied, 3);
    if (GetParam() == Engine::postgres) {
        // A created column is double precision: equal as doubles, whatever the spelling.
        EXPECT_EQ(ends.column(QStringLiteral("SELECT count(*) FROM @ WHERE v = CASE id WHEN 1 THEN float8 '0.30000000000000004' "
                                             "WHEN 2 THEN float8 '9007199254740992' WHEN 3 THEN float8 '123456.78901234567' END "
                                             "AND pg_typeof(v) = 'double precision'::regtype")),
                  QStringList{QStringLiteral("3")});
    } else {
        // Equal as doubles: MariaDB spells the second one 9.007199254740992e15.
        EXPECT_EQ(ends.column(QStringLiteral("SELECT count(*) FROM @ WHERE v = CASE id WHEN 1 THEN 0.1e0 + 0.2e0 "
                                             "WHEN 2 THEN 9007199254740992e0 WHEN 3 THEN 123456.78901234567e0 END")),
                  QStringList{QStringLiteral("3")});
    }
}

// The copy is the target's own news: its table list shows the new table without a refresh.
TEST_P(TransferFromSQLite, TheTargetListsTheCreatedTableOnceTheCopyEnds)
{
    ends.source = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY); INSERT INTO t VALUES (1)"));
    const auto listed = [&] {
        const QList<TableInfo> tables = ends.target->session->allTables();
        return std::any_of(tables.begin(), tables.end(),
                           [&](const TableInfo &table) { return table.ref.name == ends.targetTable; });
    };
    ASSERT_FALSE(listed());
    ASSERT_EQ(ends.transfer(QStringLiteral("t")), QString());
    EXPECT_TRUE(listed());
}

// "Müller" stored in Latin-1 would arrive as "M\uFFFDller": the run stops naming the row
// and column, and the created table goes with it.
TEST_P(TransferFromSQLite, TextThatIsNotUTF8IsRefusedNamingItsRowAndColumn)
{
    ends.source = ConnectedTabs::sqlite(QStringLiteral(
        "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT);"
        "INSERT INTO people VALUES (1, 'Ann'), (2, CAST(X'4DFC6C6C6572' AS TEXT))"));
    const QString error = ends.transfer(QStringLiteral("people"));
    EXPECT_TRUE(error.contains(QStringLiteral("Row 2, column \"name\""))) << error.toStdString();
    EXPECT_FALSE(ends.targetExists());
}

TEST_P(TransferFromSQLite, AWithoutRowidTableWithAnUntypedKeyArrivesWhole)
{
    ends.source = ConnectedTabs::sqlite(QStringLiteral(
        "CREATE TABLE loose (id PRIMARY KEY, note TEXT) WITHOUT ROWID;"
        "WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < 12000) "
        "INSERT INTO loose SELECT g, 'n' || g FROM s"));
    if (GetParam() == Engine::mariadb)
        ends.target->exec(ends.targetSQL(QStringLiteral("CREATE TABLE @ (id BIGINT PRIMARY KEY, note TEXT)")));
    ASSERT_EQ(ends.transfer(QStringLiteral("loose"), GetParam() == Engine::postgres), QString());
    EXPECT_EQ(ends.copied, 12000);
    EXPECT_EQ(ends.column(QStringLiteral("SELECT count(DISTINCT id) FROM @")), QStringList{QStringLiteral("12000")});
}

// An existing column rounds what has more digits than its real type keeps (a domain's
// base type, an array's elements, a negative scale, MariaDB's double(M,D) and
// float(M,D)): the copy stops at such a value naming its row and column, and nothing
// stays; the values the column holds as they are arrive.
TEST_P(TransferFromSQLite, ExactColumnsOfEveryKindRefuseWhatTheyWouldRound)
{
    struct Case {
        const char *type; // "%1" stands for the target schema, quoted
        const char *rounded;
        const char *held;
    };
    const bool postgres = GetParam() == Engine::postgres;
    const QList<Case> cases = postgres
        ? QList<Case>{{"numeric(5,-2)", "1234", "1200"},
                      {"%1.tenths", "26.49", "26.5"},
                      {"numeric(3,1)[]", "{26.49}", "{26.5}"},
                      {"%1.tenths[]", "{2.5,0.25}", "{2.5,0.2}"}}
        : QList<Case>{{"double(7,2)", "1.234", "1.23"}, {"float(7,2)", "-0.125", "-0.5"}};
    const QString schema = postgres ? ends.target->session->dialect().quoteIdentifier(*ends.target->schema) : QString();
    if (postgres)
        ends.target->exec(QStringLiteral("CREATE DOMAIN %1.tenths AS numeric(3,1)").arg(schema));
    for (const Case &c : cases) {
        const QString type = QString::fromLatin1(c.type).arg(schema);
        ends.source = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE m (id INTEGER PRIMARY KEY, v);"
                                                           "INSERT INTO m VALUES (1, '%1'), (2, '%2'), (3, NULL)")
                                                .arg(QLatin1String(c.held), QLatin1String(c.rounded)));
        ends.target->exec(ends.targetSQL(QStringLiteral("DROP TABLE IF EXISTS @")));
        ends.target->exec(ends.targetSQL(QStringLiteral("CREATE TABLE @ (id int, v %1)").arg(type)));
        const QString error = ends.transfer(QStringLiteral("m"), false);
        EXPECT_TRUE(error.startsWith(QStringLiteral("The row where \"id\" = '2', column \"v\": ")))
            << c.type << ": " << error.toStdString();
        EXPECT_EQ(ends.column(QStringLiteral("SELECT count(*) FROM @")), QStringList{QStringLiteral("0")}) << c.type;

        ends.source->exec(QStringLiteral("DELETE FROM m WHERE id = 2"));
        EXPECT_EQ(ends.transfer(QStringLiteral("m"), false), QString()) << c.type;
        EXPECT_EQ(ends.copied, 2) << c.type;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, TransferFromSQLite, testing::Values(Engine::postgres, Engine::mariadb),
                         [](const testing::TestParamInfo<Engine> &info) { return engineName(info.param); });

// PostgreSQL's timestamptz and MariaDB's datetime(6) keep six digits of a second: a
// seventh would be rounded away, so the run stops naming the row and column. A time with
// an offset, which MariaDB takes converted to UTC, as well.
TEST_P(TransferFromSQLite, TimesWithMoreDigitsOfASecondThanTheTargetKeepsAreRefused)
{
    for (const char *late : {"2024-05-01 12:00:00.1234567", "2024-05-01 12:00:00.1234567+02:00"}) {
        SCOPED_TRACE(late);
        ends.source = ConnectedTabs::sqlite(QStringLiteral(
            "CREATE TABLE events (id INTEGER PRIMARY KEY, at TIMESTAMP);"
            "INSERT INTO events VALUES (1, '2024-05-01 12:00:00.123456'), (2, '2024-05-01 12:00:00.5+01:00'),"
            "(3, '%1')").arg(QLatin1String(late)));
        const QString error = ends.transfer(QStringLiteral("events"));
        EXPECT_TRUE(error.contains(QStringLiteral("The row where \"id\" = '3', column \"at\""))) << error.toStdString();
        EXPECT_FALSE(ends.targetExists());
    }

    ends.source->exec(QStringLiteral("DELETE FROM events WHERE id = 3"));
    ASSERT_EQ(ends.transfer(QStringLiteral("events")), QString());
    EXPECT_EQ(ends.copied, 2);
}

namespace {

// SQLite keeps a time's text as it was given, offset and all. Both columns hold the same
// texts, by id: three times with an offset, one without, NULL.
const QString kMoments = QStringLiteral(
    "CREATE TABLE moments (id INTEGER PRIMARY KEY, at TIMESTAMP, atz TIMESTAMP);"
    "INSERT INTO moments VALUES (1, '2024-03-07 23:30:00.25+01:00', '2024-03-07 23:30:00.25+01:00'),"
    "(2, '2024-03-07T23:30:00Z', '2024-03-07T23:30:00Z'), (3, '2024-03-07 20:00:00-05:30', '2024-03-07 20:00:00-05:30'),"
    "(4, '2024-03-08 00:30:00.25', '2024-03-08 00:30:00.25'), (5, NULL, NULL)");

// The instants above in UTC, as a zone-less target column must hold them.
const QStringList kMomentsInUTC{QStringLiteral("2024-03-07 22:30:00.25"), QStringLiteral("2024-03-07 23:30:00.00"),
                                QStringLiteral("2024-03-08 01:30:00.00"), QStringLiteral("2024-03-08 00:30:00.25"),
                                QStringLiteral("NULL")};

} // namespace

// A zone-less target column (PostgreSQL's timestamp, MariaDB's datetime and, read in a
// UTC session, its timestamp) would drop the offset and move the instant: it gets the
// time in UTC. A column with a zone (timestamptz) takes the offset as it is. Into a
// created table and into an existing one.
TEST_P(TransferFromSQLite, TimesWithAnOffsetArriveAsTheInstantTheyName)
{
    ends.source = ConnectedTabs::sqlite(kMoments);
    const bool postgres = GetParam() == Engine::postgres;
    // Each row's two columns to two digits of a second, the second read as an instant in UTC.
    const QString instants = postgres
        ? QStringLiteral("SELECT coalesce(to_char(at, 'YYYY-MM-DD HH24:MI:SS.FF2'), 'NULL') || ' / ' || "
                         "coalesce(to_char(atz AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.FF2'), 'NULL') FROM @ ORDER BY id")
        : QStringLiteral("SELECT concat(coalesce(left(date_format(at, '%Y-%m-%d %H:%i:%s.%f'), 22), 'NULL'), ' / ', "
                         "coalesce(left(date_format(timestamp '1970-01-01 00:00:00' + interval "
                         "cast(unix_timestamp(atz) * 1000000 AS signed) microsecond, '%Y-%m-%d %H:%i:%s.%f'), 22), 'NULL')) "
                         "FROM @ ORDER BY id");
    QStringList expected;
    for (const QString &instant : kMomentsInUTC)
        expected.append(instant + QStringLiteral(" / ") + instant);

    SCOPED_TRACE("a created table");
    ASSERT_EQ(ends.transfer(QStringLiteral("moments")), QString());
    EXPECT_EQ(ends.copied, 5);
    EXPECT_EQ(ends.column(instants), expected);

    SCOPED_TRACE("an existing table");
    ends.target->exec(ends.targetSQL(QStringLiteral("DROP TABLE @")));
    ends.target->exec(ends.targetSQL(
        postgres ? QStringLiteral("CREATE TABLE @ (id bigint PRIMARY KEY, at timestamp(2), atz timestamptz)")
                 : QStringLiteral("CREATE TABLE @ (id bigint PRIMARY KEY, at datetime(2), atz timestamp(2) NULL)")));
    ASSERT_EQ(ends.transfer(QStringLiteral("moments"), false), QString());
    EXPECT_EQ(ends.copied, 5);
    EXPECT_EQ(ends.column(instants), expected);
}

// MariaDB reads a timestamp column's text in the session's time zone: where that is not
// UTC, no text without an offset names the instant, so the copy stops, naming the row
// and column, and writes nothing.
TEST(TransferFromSQLiteToMariaDB, ATimeWithAnOffsetIsRefusedByATimestampReadInAnotherZone)
{
    TransferEnds ends;
    ends.target = ConnectedTabs::mariadb();
    MARLOX_REQUIRE_ENGINE(ends.target, Engine::mariadb);
    ends.source = ConnectedTabs::sqlite(kMoments);
    ends.target->exec(ends.targetSQL(QStringLiteral("CREATE TABLE @ (id bigint PRIMARY KEY, at datetime(2), atz timestamp(2) NULL)")));
    ends.target->exec(QStringLiteral("SET time_zone = '+05:00'"));
    const QString error = ends.transfer(QStringLiteral("moments"), false);
    EXPECT_TRUE(error.startsWith(QStringLiteral("The row where \"id\" = '1', column \"atz\""))) << error.toStdString();
    EXPECT_EQ(ends.column(QStringLiteral("SELECT count(*) FROM @")), QStringList{QStringLiteral("0")});
    ends.target->exec(QStringLiteral("SET time_zone = DEFAULT"));
}

// Coordinates imported into SQLite are the doubles their six decimals name, so a copy
// into PostgreSQL's numeric(9,6) takes every one of them as it stands.
TEST(TransferFromSQLiteToPostgres, ImportedCoordinatesFitTheExactColumnTheirDigitsFit)
{
    TransferEnds ends;
    ends.source = ConnectedTabs::sqlite(QString());
    ends.target = ConnectedTabs::postgres(QString());
    MARLOX_REQUIRE_ENGINE(ends.target, Engine::postgres);
    QByteArray file = "zip,lat,lon\n00001,40.191357,-78.299709\n00002,37.839893,-122.4194\n";
    for (int i = 0; i < 3000; ++i)
        file += QByteArray::number(10000 + i) + ",4" + QByteArray::number(i % 10) + '.' + QByteArray::number(100000 + i * 277)
            + ",-7" + QByteArray::number(i % 10) + '.' + QByteArray::number(900000 - i * 131) + '\n';
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("zips.csv"));
    writeFile(path, file);
    CSVImport imported(*ends.source->session, path, std::nullopt);
    runTask(imported.appear());
    imported.setTableName(QStringLiteral("zips"));
    runTask(imported.run());
    ASSERT_FALSE(imported.error()) << imported.error()->message.toStdString();

    ends.target->exec(ends.targetSQL(QStringLiteral("CREATE TABLE @ (zip text, lat numeric(9,6), lon numeric(9,6))")));
    ASSERT_EQ(ends.transfer(QStringLiteral("zips"), false), QString());
    EXPECT_EQ(ends.copied, 3002);
    EXPECT_EQ(ends.column(QStringLiteral("SELECT lat || ' ' || lon FROM @ WHERE zip IN ('00001', '00002') ORDER BY zip")),
              (QStringList{QStringLiteral("40.191357 -78.299709"), QStringLiteral("37.839893 -122.419400")}));
}

// ---- between the server engines and SQLite

namespace {

std::unique_ptr<ConnectedTabs> openAny(Engine engine)
{
    return engine == Engine::sqlite ? ConnectedTabs::sqlite(QString()) : openTarget(engine);
}

class TransferFromPostgres : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        ends.source = ConnectedTabs::postgres(QString());
        MARLOX_REQUIRE_ENGINE(ends.source, Engine::postgres);
        ends.target = openAny(GetParam());
        MARLOX_REQUIRE_ENGINE(ends.target, GetParam());
    }

    TransferEnds ends;
};

} // namespace

// PostgreSQL pads a char(4) value with spaces, and drops them again when it casts the
// value to text: so does the copy, which finds the row by its code in every target.
TEST_P(TransferFromPostgres, ACharValueArrivesWithoutItsPadding)
{
    ends.source->exec(QStringLiteral("CREATE TABLE \"%1\".airports (id int PRIMARY KEY, icao char(4));"
                                     "INSERT INTO \"%1\".airports VALUES (1, 'Q51'), (2, ' Q5'), (3, 'EDDF'), (4, NULL)")
                          .arg(*ends.source->schema));
    ASSERT_EQ(ends.transfer(QStringLiteral("airports")), QString());
    EXPECT_EQ(ends.copied, 4);
    EXPECT_EQ(ends.column(QStringLiteral("SELECT id FROM @ WHERE icao = 'Q51'")), QStringList{QStringLiteral("1")});
    // Only the padding goes: leading spaces are the value's own.
    const QString bracketed = GetParam() == Engine::sqlite ? QStringLiteral("'[' || icao || ']'")
                                                           : QStringLiteral("concat('[', icao, ']')");
    EXPECT_EQ(ends.column(QStringLiteral("SELECT %1 FROM @ WHERE icao IS NOT NULL ORDER BY id").arg(bracketed)),
              (QStringList{QStringLiteral("[Q51]"), QStringLiteral("[ Q5]"), QStringLiteral("[EDDF]")}));
}

// A double copied into an existing exact column that keeps one decimal would be rounded
// there: the copy stops, naming the row and column, and nothing stays. SQLite's DECIMAL
// holds the double as it is.
TEST_P(TransferFromPostgres, AValueAnExactColumnWouldRoundIsRefused)
{
    ends.source->exec(QStringLiteral("CREATE TABLE \"%1\".quakes (id int PRIMARY KEY, mag double precision);"
                                     "INSERT INTO \"%1\".quakes VALUES (1, 2.5), (2, 26.49), (3, NULL)")
                          .arg(*ends.source->schema));
    ends.target->exec(ends.targetSQL(QStringLiteral("CREATE TABLE @ (id int, mag decimal(3,1))")));
    const QString error = ends.transfer(QStringLiteral("quakes"), false);
    if (GetParam() == Engine::sqlite) {
        ASSERT_EQ(error, QString());
        EXPECT_EQ(ends.column(QStringLiteral("SELECT count(*) FROM @ WHERE mag IN (2.5, 26.49)")), QStringList{QStringLiteral("2")});
        return;
    }
    EXPECT_TRUE(error.startsWith(QStringLiteral("The row where \"id\" = '2', column \"mag\""))) << error.toStdString();
    EXPECT_EQ(ends.column(QStringLiteral("SELECT count(*) FROM @")), QStringList{QStringLiteral("0")});
}

INSTANTIATE_TEST_SUITE_P(Targets, TransferFromPostgres, testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         [](const testing::TestParamInfo<Engine> &info) { return engineName(info.param); });

// A MySQL Boolean (tinyint(1)) becomes an INTEGER column on SQLite, holding 1 and 0.
TEST(TransferFromMariaDBToSQLite, ABooleanBecomesAnIntegerColumn)
{
    TransferEnds ends;
    ends.source = ConnectedTabs::mariadb();
    MARLOX_REQUIRE_ENGINE(ends.source, Engine::mariadb);
    ends.target = ConnectedTabs::sqlite(QString());
    const QString flags = uniqueName(QStringLiteral("flags_"));
    ends.source->exec(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, flag tinyint(1));"
                                     "INSERT INTO %1 VALUES (1, 1), (2, 0), (3, NULL)").arg(flags));
    const QString error = ends.transfer(flags);
    ends.source->exec(QStringLiteral("DROP TABLE ") + flags);
    ASSERT_EQ(error, QString());
    EXPECT_EQ(ends.column(QStringLiteral("SELECT type FROM pragma_table_info('") + ends.targetTable
                          + QStringLiteral("') WHERE name = 'flag'")),
              QStringList{QStringLiteral("INTEGER")});
    EXPECT_EQ(ends.column(QStringLiteral("SELECT typeof(flag) || ' ' || coalesce(flag, 'NULL') FROM @ ORDER BY id")),
              (QStringList{QStringLiteral("integer 1"), QStringLiteral("integer 0"), QStringLiteral("null NULL")}));
}

// A text that a MyISAM int column would store as 0 stops the copy: the rows before it
// stay, and the error says which.
TEST(TransferFromPostgresToMariaDB, AValueAMyISAMTableWouldAdjustIsRefused)
{
    TransferEnds ends;
    ends.source = ConnectedTabs::postgres(QString());
    MARLOX_REQUIRE_ENGINE(ends.source, Engine::postgres);
    ends.target = ConnectedTabs::mariadb();
    MARLOX_REQUIRE_ENGINE(ends.target, Engine::mariadb);
    ends.source->exec(QStringLiteral("CREATE TABLE \"%1\".readings (id int PRIMARY KEY, v text);"
                                     "INSERT INTO \"%1\".readings SELECT g, CASE WHEN g = 320 THEN 'oops' ELSE g::text END "
                                     "FROM generate_series(1, 400) g")
                          .arg(*ends.source->schema));
    ends.target->exec(ends.targetSQL(QStringLiteral("CREATE TABLE @ (id int, v int) ENGINE=MyISAM")));
    const QString error = ends.transfer(QStringLiteral("readings"), false);
    EXPECT_TRUE(error.startsWith(QStringLiteral("The row where \"id\" = '320', column \"v\""))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Rows 1 to 319, written before the failure, stay in ")))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(ends.targetTable + QStringLiteral(": they could not be rolled back."))) << error.toStdString();
    EXPECT_EQ(ends.column(QStringLiteral("SELECT concat(count(*), ' ', max(id)) FROM @")), QStringList{QStringLiteral("319 319")});
}

// ---- sessions that go away while a copy waits on them

namespace {

// Two SQLite connections of one application model, as the rail lists them: the source
// with a few rows, the target with answers a test can hold back.
struct TwoConnections {
    TwoConnections()
    {
        source = harness.add(sqliteConfig(makeSqliteFile(
            harness.folder, QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);"
                                           "INSERT INTO items VALUES (1, 'a'), (2, 'b'), (3, 'c')"))));
        connectOrFail(source);
        target = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
        target->setOpener(testOpener({}, opened));
        connectOrFail(target);
    }

    TestConnection &targetConnection() const { return *opened->last(); }

    // Whether the target file holds the copied table, asked of a connection of its own.
    bool targetHasTable() const
    {
        SQLiteDB db(target->config().filePath, true, false);
        return !db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'items'")).first().rows.isEmpty();
    }

    AppHarness harness;
    OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
    QPointer<Session> source;
    QPointer<Session> target;
};

bool drained(const std::function<bool()> &done)
{
    // Deletions the rail asks for happen on the way, as in the window's event loop.
    return drainEventsUntil(done, std::chrono::seconds(30));
}

} // namespace

// The user cancels a copy whose BEGIN waits behind a long statement of the target, then
// deletes the source connection: when the target answers, the run ends cancelled without
// reading the deleted source, and the target keeps nothing of it.
TEST(TransferLifetime, ACancelledCopyWhoseSourceIsDeletedMeanwhileEndsWithoutReadingIt)
{
    TwoConnections ends;
    TableTransfer transfer(*ends.source, TableRef{std::nullopt, QStringLiteral("items"), false});
    transfer.setTarget(ends.target);
    Gate held;
    ends.targetConnection().setExecuteGate(&held);
    Started<void> run(transfer.run());
    ASSERT_TRUE(drained([&] { return ends.targetConnection().scripts.contains(QStringLiteral("BEGIN")); }));

    transfer.cancel();
    ASSERT_TRUE(ends.harness.app->deleteConnection(ends.source->id()));
    ASSERT_TRUE(drained([&] { return !ends.source; }));
    held.open();
    ASSERT_TRUE(drained([&] { return run.done(); }));

    ASSERT_TRUE(transfer.error());
    EXPECT_EQ(transfer.error()->message, QStringLiteral("Cancelled"));
    EXPECT_FALSE(transfer.running());
    EXPECT_FALSE(transfer.finished());
    EXPECT_FALSE(ends.target->inTransaction());
    EXPECT_FALSE(ends.target->bulkWriter());
    EXPECT_FALSE(ends.targetHasTable());
}

// The source goes without a cancel: the run stops and says why instead of reading it.
TEST(TransferLifetime, ACopyWhoseSourceIsDeletedWhileTheTargetBeginsStopsAndSaysSo)
{
    TwoConnections ends;
    TableTransfer transfer(*ends.source, TableRef{std::nullopt, QStringLiteral("items"), false});
    transfer.setTarget(ends.target);
    Gate held;
    ends.targetConnection().setExecuteGate(&held);
    Started<void> run(transfer.run());
    ASSERT_TRUE(drained([&] { return ends.targetConnection().scripts.contains(QStringLiteral("BEGIN")); }));

    ASSERT_TRUE(ends.harness.app->deleteConnection(ends.source->id()));
    ASSERT_TRUE(drained([&] { return !ends.source; }));
    held.open();
    ASSERT_TRUE(drained([&] { return run.done(); }));

    ASSERT_TRUE(transfer.error());
    EXPECT_EQ(transfer.error()->message, QStringLiteral("The source connection was deleted."));
    EXPECT_FALSE(transfer.finished());
    EXPECT_FALSE(ends.target->inTransaction());
    EXPECT_FALSE(ends.targetHasTable());
}

// The target connection is deleted while the final COMMIT is on its way: the copy is
// complete and says so, and the deleted target's schema is not refreshed.
TEST(TransferLifetime, ATargetDeletedWhileItsCommitRunsIsNotRefreshedAfterwards)
{
    TwoConnections ends;
    TableTransfer transfer(*ends.source, TableRef{std::nullopt, QStringLiteral("items"), false});
    transfer.setTarget(ends.target);
    Gate held;
    // Every row is written once the count reaches three: what the target is sent next is
    // the COMMIT, whose answer is held.
    QObject::connect(&transfer, &TableTransfer::copiedChanged, [&] {
        if (transfer.copied() == 3)
            ends.targetConnection().setExecuteGate(&held);
    });
    Started<void> run(transfer.run());
    ASSERT_TRUE(drained([&] { return ends.targetConnection().scripts.contains(QStringLiteral("COMMIT")); }));

    ASSERT_TRUE(ends.harness.app->deleteConnection(ends.target->id()));
    ASSERT_TRUE(drained([&] { return !ends.target; }));
    held.open();
    ASSERT_TRUE(drained([&] { return run.done(); }));

    EXPECT_FALSE(transfer.error()) << transfer.error()->message.toStdString();
    EXPECT_TRUE(transfer.finished());
    EXPECT_FALSE(transfer.running());
    EXPECT_EQ(transfer.copied(), 3);
}

// A MariaDB BIT value travels as its number: a bit(1) flag into a boolean, a wider one
// into an integer that holds all of its bits.
TEST(TransferFromMariaDB, BitsArriveAsTheirNumbers)
{
    auto source = ConnectedTabs::mariadbOwnDatabase(QStringLiteral(
        "CREATE TABLE bits (id INT PRIMARY KEY, f BIT(1), b BIT(8), w BIT(64));"
        "INSERT INTO bits VALUES (1, 1, 0xA5, 0xFFFFFFFFFFFFFFFF), (2, 0, 0, 1), (3, NULL, NULL, NULL)"));
    MARLOX_REQUIRE_ENGINE(source, Engine::mariadb);
    for (const Engine engine : {Engine::sqlite, Engine::postgres}) {
        auto target = engine == Engine::sqlite ? ConnectedTabs::sqlite(QString()) : ConnectedTabs::postgres(QString());
        MARLOX_REQUIRE_ENGINE(target, engine);
        TableTransfer transfer(*source->session, TableRef{source->schema, QStringLiteral("bits"), false});
        transfer.setTarget(target->session);
        if (target->schema)
            transfer.setTargetSchema(*target->schema);
        transfer.setTargetName(QStringLiteral("bits"));
        transfer.setCreateTable(true);
        runTask(transfer.run());
        ASSERT_FALSE(transfer.error()) << transfer.error()->message.toStdString();
        const QString table = target->session->dialect().qualifiedName(TableRef{target->schema, QStringLiteral("bits"), false});
        const QString flag = engine == Engine::sqlite ? QStringLiteral("1") : QStringLiteral("t");
        const QString off = engine == Engine::sqlite ? QStringLiteral("0") : QStringLiteral("f");
        EXPECT_EQ(target->exec(QStringLiteral("SELECT f, b, w FROM %1 ORDER BY id").arg(table)).first().rows,
                  (ResultRows{{0, {flag, QStringLiteral("165"), QStringLiteral("18446744073709551615")}},
                              {1, {off, QStringLiteral("0"), QStringLiteral("1")}},
                              {2, {std::nullopt, std::nullopt, std::nullopt}}}))
            << engineName(engine);
    }
}

// Into an existing BIT column each value goes as its number: a bit(16) 10 stays 10 (a
// quoted '10' would set the bits of the characters "1" and "0", 12592).
TEST(TransferFromMariaDB, BitsArriveInAnExistingBitColumnAsTheSameBits)
{
    auto source = ConnectedTabs::mariadbOwnDatabase(QStringLiteral(
        "CREATE TABLE bits (id INT PRIMARY KEY, f BIT(1), b BIT(16), w BIT(64));"
        "INSERT INTO bits VALUES (1, 1, 10, 0xFFFFFFFFFFFFFFFF), (2, 0, 0xFFFF, 10), (3, NULL, NULL, NULL)"));
    MARLOX_REQUIRE_ENGINE(source, Engine::mariadb);
    auto target = ConnectedTabs::mariadbOwnDatabase(QStringLiteral("CREATE TABLE bits (id INT, f BIT(1), b BIT(16), w BIT(64))"));
    MARLOX_REQUIRE_ENGINE(target, Engine::mariadb);
    TableTransfer transfer(*source->session, TableRef{source->schema, QStringLiteral("bits"), false});
    transfer.setTarget(target->session);
    transfer.setTargetSchema(*target->schema);
    transfer.setTargetName(QStringLiteral("bits"));
    transfer.setCreateTable(false);
    runTask(transfer.run());
    ASSERT_FALSE(transfer.error()) << transfer.error()->message.toStdString();
    const QString read = QStringLiteral("SELECT id, bin(f), bin(b), bin(w) FROM bits ORDER BY id");
    EXPECT_EQ(target->exec(read).first().rows, source->exec(read).first().rows);
}

// A MariaDB FLOAT travels as the float it is, not as the six digits of the server's text:
// a double column on MariaDB and a REAL on SQLite receive 16777216, which finds the row.
TEST(TransferFromMariaDB, FloatsArriveAsTheStoredFloat)
{
    auto source = ConnectedTabs::mariadbOwnDatabase(QStringLiteral(
        "CREATE TABLE fl (id INT PRIMARY KEY, f FLOAT);"
        "INSERT INTO fl VALUES (1, 16777216), (2, 0.1), (3, 3.4028234663852886e38), (4, -1.5e-45), (5, NULL)"));
    MARLOX_REQUIRE_ENGINE(source, Engine::mariadb);
    for (const Engine engine : {Engine::mariadb, Engine::sqlite}) {
        auto target = engine == Engine::sqlite ? ConnectedTabs::sqlite(QString())
                                               : ConnectedTabs::mariadbOwnDatabase(QStringLiteral(
                                                     "CREATE TABLE fl (id INT PRIMARY KEY, f DOUBLE)"));
        MARLOX_REQUIRE_ENGINE(target, engine);
        TableTransfer transfer(*source->session, TableRef{source->schema, QStringLiteral("fl"), false});
        transfer.setTarget(target->session);
        if (target->schema)
            transfer.setTargetSchema(*target->schema);
        transfer.setTargetName(QStringLiteral("fl"));
        transfer.setCreateTable(engine == Engine::sqlite);
        runTask(transfer.run());
        ASSERT_FALSE(transfer.error()) << transfer.error()->message.toStdString();
        const QString table = target->session->dialect().qualifiedName(TableRef{target->schema, QStringLiteral("fl"), false});
        EXPECT_EQ(target->exec(QStringLiteral("SELECT id FROM %1 WHERE f = 16777216").arg(table)).first().rows,
                  (ResultRows{{0, {QStringLiteral("1")}}}))
            << engineName(engine);
        EXPECT_EQ(target->exec(QStringLiteral("SELECT id FROM %1 WHERE f = 0.1 OR f = -1e-45 OR f = 3.4028234663852886e38 "
                                              "OR f IS NULL ORDER BY id").arg(table)).first().rows,
                  (ResultRows{{0, {QStringLiteral("2")}}, {1, {QStringLiteral("3")}}, {2, {QStringLiteral("4")}},
                              {3, {QStringLiteral("5")}}}))
            << engineName(engine);
    }
}

// A MariaDB table without a key (as an imported CSV file makes it) is read by one
// statement whose rows stream into another connection's table; copied within its own
// connection, where the write needs that connection between pages, it is paged. Either
// way every row arrives, twins included.
TEST(TransferFromMariaDB, ATableWithoutAKeyArrivesWhole)
{
    auto source = ConnectedTabs::mariadbOwnDatabase(QStringLiteral(
        "CREATE TABLE cities (name VARCHAR(40), population INT);"
        "INSERT INTO cities SELECT CONCAT('city ', seq % 6000), seq FROM seq_1_to_12345;"
        "INSERT INTO cities SELECT name, population FROM cities WHERE population <= 100"));
    MARLOX_REQUIRE_ENGINE(source, Engine::mariadb);
    auto postgres = ConnectedTabs::postgres(QString());
    MARLOX_REQUIRE_ENGINE(postgres, Engine::postgres);
    const TableRef cities{source->schema, QStringLiteral("cities"), false};
    runTask(source->session->columns(cities));
    runTask(source->session->rowIdentifier(cities));
    const auto selectsRun = [&] {
        return source->exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_select'")).first().rows.value(0, 1)->toLongLong();
    };
    for (ConnectedTabs *target : {postgres.get(), source.get()}) {
        const bool sameSession = target == source.get();
        SCOPED_TRACE(sameSession ? "within its own connection" : "into PostgreSQL");
        const qint64 before = selectsRun();
        TableTransfer transfer(*source->session, cities);
        transfer.setTarget(target->session);
        transfer.setTargetSchema(*target->schema);
        transfer.setTargetName(QStringLiteral("cities_copy"));
        transfer.setCreateTable(true);
        runTask(transfer.run());
        ASSERT_FALSE(transfer.error()) << transfer.error()->message.toStdString();
        EXPECT_EQ(transfer.copied(), 12445);
        if (!sameSession) {
            EXPECT_EQ(selectsRun() - before, 1) << "statements that read the source";
        }
        const QString copy = target->session->dialect().qualifiedName(
            TableRef{target->schema, QStringLiteral("cities_copy"), false});
        EXPECT_EQ(target->exec(QStringLiteral("SELECT count(*), count(DISTINCT population), sum(population) FROM %1")
                                   .arg(copy))
                      .first()
                      .rows,
                  (ResultRows{{0, {QStringLiteral("12445"), QStringLiteral("12345"), QStringLiteral("76210735")}}}));
    }
}

// ---- into a twin whose generated columns the engine computes

namespace {

// A table with a generated column amid the others and one at its end, in each engine's
// own spelling (MariaDB's virtual and persistent ones); "@" stands for its name.
QString generatedTableSQL(Engine engine)
{
    switch (engine) {
    case Engine::postgres:
        return QStringLiteral("CREATE TABLE @ (id int PRIMARY KEY, price int, qty int, "
                              "total int GENERATED ALWAYS AS (price * qty) STORED, label text, "
                              "shout text GENERATED ALWAYS AS (upper(label)) STORED)");
    case Engine::mariadb:
        return QStringLiteral("CREATE TABLE @ (id int PRIMARY KEY, price int, qty int, total int AS (price * qty) VIRTUAL, "
                              "label varchar(40), shout varchar(40) AS (upper(label)) PERSISTENT)");
    case Engine::sqlite:
        return QStringLiteral("CREATE TABLE @ (id INTEGER PRIMARY KEY, price INTEGER, qty INTEGER, "
                              "total INTEGER AS (price * qty) VIRTUAL, label TEXT, shout TEXT AS (upper(label)) STORED)");
    }
    return QString();
}

struct TwinCase {
    Engine source;
    Engine target;
};

void PrintTo(const TwinCase &engines, std::ostream *out)
{
    *out << engineName(engines.source) << " to " << engineName(engines.target);
}

class TransferIntoGeneratedTwin : public ::testing::TestWithParam<TwinCase> {
protected:
    // MariaDB in a database of its own, which its client is pointed at.
    static std::unique_ptr<ConnectedTabs> openOwn(Engine engine)
    {
        return engine == Engine::mariadb ? ConnectedTabs::mariadbOwnDatabase(QString()) : ConnectedTabs::open(engine);
    }

    static QString qualified(const ConnectedTabs &tabs, const QString &name)
    {
        return tabs.session->dialect().qualifiedName(TableRef{tabs.schema, name, false});
    }
};

} // namespace

// The copy leaves the target's generated columns to the engine, which refuses or ignores
// a value given for one, and says so in the target's log; every other value arrives as
// it was, read back with the engine's own client. Within one engine the twin is in the
// source's own database; across engines the target alone decides what is left out.
TEST_P(TransferIntoGeneratedTwin, TheTargetsGeneratedColumnsAreLeftOutAndComputed)
{
    const TwinCase engines = GetParam();
    const std::unique_ptr<ConnectedTabs> source = openOwn(engines.source);
    MARLOX_REQUIRE_ENGINE(source, engines.source);
    const std::unique_ptr<ConnectedTabs> otherTarget =
        engines.source == engines.target ? nullptr : openOwn(engines.target);
    if (engines.source != engines.target) {
        MARLOX_REQUIRE_ENGINE(otherTarget, engines.target);
    }
    const ConnectedTabs &target = otherTarget ? *otherTarget : *source;

    source->exec(generatedTableSQL(engines.source).replace(u'@', qualified(*source, QStringLiteral("orders"))));
    source->exec(QStringLiteral("INSERT INTO ") + qualified(*source, QStringLiteral("orders"))
                 + QStringLiteral(" (id, price, qty, label) VALUES (1, 250, 4, 'tea'), (2, 10, 3, 'it''s'), (3, NULL, 7, NULL)"));
    target.exec(generatedTableSQL(engines.target).replace(u'@', qualified(target, QStringLiteral("orders_twin"))));

    TableTransfer transfer(*source->session, TableRef{source->schema, QStringLiteral("orders"), false});
    transfer.setTarget(target.session);
    if (target.schema)
        transfer.setTargetSchema(*target.schema);
    transfer.setTargetName(QStringLiteral("orders_twin"));
    transfer.setCreateTable(false);
    runTask(transfer.run());
    ASSERT_FALSE(transfer.error()) << transfer.error()->message.toStdString();
    EXPECT_EQ(transfer.copied(), 3);
    EXPECT_EQ(rowsFromEnginesClient(engines.target, target,
                                    QStringLiteral("SELECT id, price, qty, total, label, shout FROM ")
                                        + qualified(target, QStringLiteral("orders_twin")) + QStringLiteral(" ORDER BY id")),
              (QStringList{QStringLiteral("1|250|4|1000|tea|TEA"), QStringLiteral("2|10|3|30|it's|IT'S"),
                           QStringLiteral("3|NULL|7|NULL|NULL|NULL")}));
    QStringList logged;
    for (const SessionMessage &message : target.session->messages())
        logged.append(message.text);
    EXPECT_TRUE(logged.contains(QStringLiteral("Copying orders into orders_twin leaves out the generated columns "
                                               "\"total\", \"shout\", which the database computes.")))
        << logged.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, TransferIntoGeneratedTwin,
                         ::testing::Values(TwinCase{Engine::postgres, Engine::postgres},
                                           TwinCase{Engine::mariadb, Engine::mariadb},
                                           TwinCase{Engine::sqlite, Engine::sqlite},
                                           TwinCase{Engine::sqlite, Engine::postgres},
                                           TwinCase{Engine::postgres, Engine::mariadb}),
                         [](const testing::TestParamInfo<TwinCase> &info) {
                             return std::string(engineName(info.param.source)) + "To" + engineName(info.param.target);
                         });
