// Values at the edges of their types (leading zeros in a code, the 64-bit integer limits,
// 30-digit exact numbers, doubles from 5e-324 to the largest, times of the day a clock
// jumps, dates at the ends of their range, instants given with offsets) leave a table and
// come back into one of the same definition: through a CSV file, through a file of SQL
// INSERT statements loaded by the engine's own client, and through a copy into each other
// engine and back. The process runs in time zones half an hour and three quarters of an
// hour off the hour, and in UTC. Each column of every row compares equal, by the engine itself.
#include "session/CSVImport.h"
#include "session/EngineClient.h"
#include "session/ExportRun.h"
#include "session/TabTestSupport.h"
#include "support/LocalTimeZone.h"
#include "support/RunTask.h"
#include "transfer/TableTransfer.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

const QStringList kColumns = {QStringLiteral("zip"),   QStringLiteral("big"), QStringLiteral("exact"),
                              QStringLiteral("whole"), QStringLiteral("dbl"), QStringLiteral("flt"),
                              QStringLiteral("ts"),    QStringLiteral("d"),   QStringLiteral("tm"),
                              QStringLiteral("tz")};

// The table's definition on each engine. SQLite keeps no number of 30 digits in a
// numeric column (it becomes a double), so there the exact numbers are texts.
QString definition(Engine engine, const QString &table)
{
    switch (engine) {
    case Engine::postgres:
        return QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, zip varchar(10), big bigint, exact numeric(30,15), "
                              "whole numeric(30,0), dbl double precision, flt real, ts timestamp(6), d date, tm time(6), tz timestamptz)")
            .arg(table);
    case Engine::mariadb:
        return QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, zip varchar(10), big bigint, exact decimal(30,15), "
                              "whole decimal(30,0), dbl double, flt float, ts datetime(6), d date, tm time(6), tz timestamp(6) NULL)")
            .arg(table);
    case Engine::sqlite:
        return QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, zip TEXT, big INTEGER, exact TEXT, whole TEXT, "
                              "dbl REAL, flt REAL, ts TEXT, d TEXT, tm TEXT, tz TEXT)")
            .arg(table);
    }
    return {};
}

// By id from 1. A float column gets values a 32-bit float holds as they are written; the
// last column, an instant, is given with its offset (converted to the session's time zone
// for MariaDB, whose timestamp takes none, into the test server's UTC).
const QList<QStringList> kRows = {
    {QStringLiteral("'00501'"), QStringLiteral("-9223372036854775808"), QStringLiteral("'-123456789012345.678901234567890'"),
     QStringLiteral("'123456789012345678901234567890'"), QStringLiteral("0.1"), QStringLiteral("0.5"),
     QStringLiteral("'2026-03-29 02:30:00.123456'"), QStringLiteral("'1000-01-01'"), QStringLiteral("'23:59:59.999999'"),
     QStringLiteral("'2026-03-29 02:30:00.123456+05:45'")},
    {QStringLiteral("'007'"), QStringLiteral("9223372036854775807"), QStringLiteral("'0.000000000000001'"),
     QStringLiteral("'-999999999999999999999999999999'"), QStringLiteral("1e-300"), QStringLiteral("16777216"),
     QStringLiteral("'2026-11-01 01:30:00'"), QStringLiteral("'9999-12-31'"), QStringLiteral("'00:00:00'"),
     QStringLiteral("'1999-12-31 23:30:00-03:30'")},
    {QStringLiteral("'0012345'"), QStringLiteral("0"), QStringLiteral("'0.000000000000000'"), QStringLiteral("'0'"),
     QStringLiteral("-1.7976931348623157e308"), QStringLiteral("-0.25"), QStringLiteral("'1999-12-31 23:30:00'"),
     QStringLiteral("'2024-02-29'"), QStringLiteral("'12:00:00.5'"), QStringLiteral("'2026-11-01 01:30:00-04:00'")},
    {QStringLiteral("''"), QStringLiteral("-1"), QStringLiteral("'999999999999999.999999999999999'"), QStringLiteral("'1'"),
     QStringLiteral("0.30000000000000004"), QStringLiteral("1e-10"), QStringLiteral("'1970-01-01 00:00:00'"),
     QStringLiteral("'1970-01-01'"), QStringLiteral("'05:45:00'"), QStringLiteral("'1970-01-01 00:00:01+00:00'")},
    {QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL"),
     QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL")},
    {QStringLiteral("'0'"), QStringLiteral("1"), QStringLiteral("'1'"), QStringLiteral("'2'"), QStringLiteral("5e-324"),
     QStringLiteral("3.4028234663852886e38"), QStringLiteral("'2000-02-29 12:34:56.000001'"), QStringLiteral("'2000-02-29'"),
     QStringLiteral("'13:14:15'"), QStringLiteral("'2038-01-19 03:14:07.999999+00:00'")},
};

// A row of kRows as the engine takes it.
QString literals(Engine engine, QStringList row)
{
    if (engine == Engine::mariadb)
        row.last().replace(QRegularExpression(QStringLiteral("^'(.*)([+-]\\d\\d:\\d\\d)'$")),
                           QStringLiteral("CONVERT_TZ('\\1', '\\2', '+00:00')"));
    return row.join(u',');
}

std::unique_ptr<ConnectedTabs> open(Engine engine, const QString &setup)
{
    switch (engine) {
    case Engine::sqlite: return ConnectedTabs::sqlite(setup);
    case Engine::postgres: return ConnectedTabs::postgres(setup);
    case Engine::mariadb: return ConnectedTabs::mariadbOwnDatabase(setup);
    }
    return {};
}

// A connection on one engine holding `typed`, filled with kRows, and `back`, empty.
struct TypedTables {
    Engine engine;
    std::unique_ptr<ConnectedTabs> tabs;

    explicit TypedTables(Engine engine_) : engine(engine_)
    {
        const QString prefix = engine == Engine::postgres ? QStringLiteral("@.") : QString();
        QString setup = definition(engine, prefix + QStringLiteral("typed")) + u';' +
                        definition(engine, prefix + QStringLiteral("back")) + u';';
        for (qsizetype row = 0; row < kRows.size(); ++row)
            setup += QStringLiteral("INSERT INTO %1typed VALUES (%2, %3);").arg(prefix).arg(row + 1).arg(literals(engine, kRows[row]));
        tabs = open(engine, setup);
    }

    TableRef table(const QString &name) const { return TableRef{tabs->schema, name, false}; }
    QString name(const QString &table_) const { return tabs->session->dialect().qualifiedName(table(table_)); }

    // `typed` exported whole into `folder`; answers the file's path.
    QString exportTyped(const QTemporaryDir &folder, Exporters::Format format) const
    {
        const QString path = folder.filePath(QStringLiteral("typed.") + ExportRun::fileExtension(format));
        auto tab = tabs->tableTab(QStringLiteral("typed"));
        ExportRun run(tab.get(), format, std::nullopt);
        runTask(run.exportTo(path));
        EXPECT_EQ(run.done(), path) << run.error().value_or(QString()).toStdString();
        return path;
    }

    // Each column whose value in `back` is not the one in `typed`, by id, with both as
    // the engine spells them.
    void expectBackEqualsTyped() const
    {
        const QString distinct = engine == Engine::postgres ? QStringLiteral("%1 IS DISTINCT FROM %2")
                                 : engine == Engine::mariadb ? QStringLiteral("NOT (%1 <=> %2)")
                                                             : QStringLiteral("%1 IS NOT %2");
        ASSERT_EQ(tabs->exec(QStringLiteral("SELECT count(*) FROM ") + name(QStringLiteral("back"))).first().rows.value(0, 0),
                  QString::number(kRows.size()));
        for (const QString &column : kColumns) {
            const QString sql = QStringLiteral("SELECT a.id, a.%1, b.%1 FROM %2 a JOIN %3 b ON a.id = b.id WHERE %4 ORDER BY a.id")
                                    .arg(column, name(QStringLiteral("typed")), name(QStringLiteral("back")),
                                         distinct.arg(QStringLiteral("a.") + column, QStringLiteral("b.") + column));
            const ResultRows differ = tabs->exec(sql).first().rows;
            for (qsizetype row = 0; row < differ.size(); ++row)
                ADD_FAILURE() << "row " << differ.value(row, 0)->toStdString() << ", column " << column.toStdString()
                              << ": sent " << differ.value(row, 1).value_or(QStringLiteral("NULL")).toStdString() << ", read "
                              << differ.value(row, 2).value_or(QStringLiteral("NULL")).toStdString();
        }
    }
};

struct Case {
    Engine engine;
    const char *zone;
};

// By name: printed byte by byte, the padding after `engine` would be read uninitialised.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << engineName(c.engine) << " in " << c.zone;
}

std::string caseName(const testing::TestParamInfo<Case> &info)
{
    QByteArray zone(info.param.zone);
    zone.replace('/', "");
    return engineName(info.param.engine) + std::string("In") + zone.toStdString();
}

class TypedCSVRoundTrip : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(TypedCSVRoundTrip, ATableExportedAsCSVImportsBackWithEveryValue)
{
    const LocalTimeZone zone(GetParam().zone);
    TypedTables tables(GetParam().engine);
    MARLOX_REQUIRE_ENGINE(tables.tabs, GetParam().engine);
    QTemporaryDir folder;
    const QString path = tables.exportTyped(folder, Exporters::Format::csv);
    CSVImport import(*tables.tabs->session, path, tables.table(QStringLiteral("back")));
    runTask(import.appear());
    runTask(import.run());
    ASSERT_FALSE(import.error()) << import.error()->message.toStdString();
    tables.expectBackEqualsTyped();
}

// The file of SQL INSERT statements, loaded by the engine's own client (`sqlite3`, `psql
// -f`, `mariadb`) into a table of the same definition.
TEST_P(TypedCSVRoundTrip, ATableExportedAsInsertsLoadsBackThroughTheEnginesClient)
{
    const LocalTimeZone zone(GetParam().zone);
    TypedTables tables(GetParam().engine);
    MARLOX_REQUIRE_ENGINE(tables.tabs, GetParam().engine);
    QTemporaryDir folder;
    const QString path = tables.exportTyped(folder, Exporters::Format::insert);
    // The file names `typed`: the empty table takes its name while the client loads it.
    const auto rename = [&](const QString &from, const QString &to) {
        tables.tabs->exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                              .arg(tables.name(from), tables.tabs->session->dialect().quoteIdentifier(to)));
    };
    rename(QStringLiteral("typed"), QStringLiteral("sent"));
    rename(QStringLiteral("back"), QStringLiteral("typed"));
    const std::optional<QString> complaint = loadWithEnginesClient(GetParam().engine, *tables.tabs, path);
    EXPECT_FALSE(complaint) << complaint->toStdString();
    rename(QStringLiteral("typed"), QStringLiteral("back"));
    rename(QStringLiteral("sent"), QStringLiteral("typed"));
    tables.expectBackEqualsTyped();
}

INSTANTIATE_TEST_SUITE_P(
    Engines, TypedCSVRoundTrip,
    ::testing::Values(Case{Engine::sqlite, "Asia/Kathmandu"}, Case{Engine::postgres, "Asia/Kathmandu"},
                      Case{Engine::mariadb, "Asia/Kathmandu"}, Case{Engine::sqlite, "America/St_Johns"},
                      Case{Engine::postgres, "America/St_Johns"}, Case{Engine::mariadb, "America/St_Johns"},
                      Case{Engine::postgres, "UTC"}, Case{Engine::mariadb, "UTC"}),
    caseName);

namespace {

struct Pair {
    Engine home;
    Engine away;
};

std::string pairName(const testing::TestParamInfo<Pair> &info)
{
    return std::string(engineName(info.param.home)) + "Through" + engineName(info.param.away);
}

class TypedTransferRoundTrip : public ::testing::TestWithParam<Pair> {};

} // namespace

// Copied into a table the copy creates on another engine and copied back into a table of
// the first definition, in Kathmandu time.
TEST_P(TypedTransferRoundTrip, ATableCopiedAwayAndBackHoldsEveryValue)
{
    const LocalTimeZone zone("Asia/Kathmandu");
    TypedTables home(GetParam().home);
    MARLOX_REQUIRE_ENGINE(home.tabs, GetParam().home);
    const std::unique_ptr<ConnectedTabs> away = open(GetParam().away, QString());
    MARLOX_REQUIRE_ENGINE(away, GetParam().away);

    TableTransfer there(*home.tabs->session, home.table(QStringLiteral("typed")));
    there.setTarget(away->session);
    there.setTargetSchema(away->schema.value_or(QString()));
    there.setTargetName(QStringLiteral("mid"));
    runTask(there.run());
    ASSERT_FALSE(there.error()) << there.error()->message.toStdString();

    TableTransfer back(*away->session, TableRef{away->schema, QStringLiteral("mid"), false});
    back.setTarget(home.tabs->session);
    back.setTargetSchema(home.tabs->schema.value_or(QString()));
    back.setTargetName(QStringLiteral("back"));
    back.setCreateTable(false);
    runTask(back.run());
    ASSERT_FALSE(back.error()) << back.error()->message.toStdString();
    home.expectBackEqualsTyped();
}

INSTANTIATE_TEST_SUITE_P(Engines, TypedTransferRoundTrip,
                         ::testing::Values(Pair{Engine::postgres, Engine::mariadb}, Pair{Engine::postgres, Engine::sqlite},
                                           Pair{Engine::mariadb, Engine::postgres}, Pair{Engine::mariadb, Engine::sqlite},
                                           Pair{Engine::sqlite, Engine::postgres}, Pair{Engine::sqlite, Engine::mariadb}),
                         pairName);
