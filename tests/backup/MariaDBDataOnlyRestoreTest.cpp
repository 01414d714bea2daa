// Data-only files restore into the tables a database already has: every data-only flag
// set of mariadb-dump, and the program's own SQL INSERT export, over rows whose text
// mariadb-dump writes with backslash escapes (apostrophes, JSON, backslashes, NUL, CR LF).
// What the restore wrote is compared with the original by CHECKSUM TABLE. Only a write
// into a table that has a trigger stops the restore, before anything of the file runs.
#include "BackupTestSupport.h"

#include "session/ExportRun.h"
#include "session/SessionTestSupport.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

const QString kTables = "CREATE TABLE @.people (id int PRIMARY KEY, name varchar(100), note text, doc json, raw blob); "
                        "CREATE TABLE @.second (id int PRIMARY KEY, v text)";

QString text(const QByteArray &utf8)
{
    return "_utf8mb4 X'" + QString::fromLatin1(utf8.toHex()) + "'";
}

QString bytes(const QByteArray &value)
{
    return "X'" + QString::fromLatin1(value.toHex()) + "'";
}

// The rows, "@" standing for the database. `second` holds enough of them that
// mariadb-dump splits its INSERT at a small net buffer length.
QString rows()
{
    QStringList people{
        QString("(1, %1, %2, %3, %4)")
            .arg(text("O'Brien"), text("say \"hi\""), text("{\"k\":2}"), bytes(QByteArray(1, '\0'))),
        QString("(2, %1, %2, %3, %4)")
            .arg(text("back\\slash"), text("C:\\dir\\"), text("{\"s\":\"a\\\"b\\\\c\"}"), bytes(QByteArray("a\0b", 3))),
        QString("(3, %1, %2, %3, NULL)")
            .arg(text("cr\r\nlf"), text(QByteArray("nul\0in text", 11)), text("[\"\\u00e9\",1]")),
        QString("(4, %1, %2, %3, %4)")
            .arg(text("caf\xc3\xa9 \xf0\x9f\x98\x80"), text("tab\there 'it''s' \\' \\n"), text("{\"q\":\"it's\"}"),
                 bytes("'\\\"\r\n")),
    };
    QStringList second;
    for (int i = 1; i <= 400; ++i)
        second.append(QString("(%1, %2)")
                          .arg(i)
                          .arg(text(QString("row %1: it's a \\ and \"quoted\"\r\n").arg(i).toUtf8() + QByteArray(80, 'x'))));
    return "INSERT INTO @.people VALUES " + people.join(", ") + "; INSERT INTO @.second VALUES " + second.join(", ");
}

// The checksums of both tables, without the database's name.
QString checksums(const MySQLServer &server, const QString &database)
{
    QStringList sums;
    for (const QString &line :
         mariadbClient(server, database, "CHECKSUM TABLE people, second EXTENDED").split('\n', Qt::SkipEmptyParts))
        sums.append(line.section('\t', 1));
    return sums.join(' ');
}

std::unique_ptr<BackupModel> restored(AppHarness &harness, const MySQLServer &server, const QString &database,
                                      const QString &path)
{
    return confirmedRestore(*harness.add(mariaDBConfig(server, database), server.password), path);
}

} // namespace

TEST(MariaDBDataOnlyRestore, EveryDataOnlyDumpAndTheProgramsInsertExportRestoreWhatTheyHold)
{
    const auto my = mysqlServer();
    MARLOX_REQUIRE_SERVICE(my, "MARLOX_TEST_MYSQL");
    auto source = ConnectedTabs::mariadbOwnDatabase(kTables + "; " + rows());
    ASSERT_TRUE(source);
    AppHarness harness;
    QTemporaryDir dir;
    const QString target = uniqueName("marlox_data");
    mariadbClient(*my, my->database, "CREATE DATABASE " + target);
    const auto cleanup = qScopeGuard([&] { mariadbClient(*my, my->database, "DROP DATABASE IF EXISTS " + target); });
    mariadbClient(*my, target, QString(kTables).replace("@.", QString()));
    const QString original = checksums(*my, *source->schema);
    const QString empty = checksums(*my, target);
    ASSERT_NE(original, empty);

    const QList<QStringList> flagSets{
        {"--no-create-info"},
        {"--no-create-info", "--skip-extended-insert"},
        {"--no-create-info", "--compact"},
        {"--no-create-info", "--complete-insert"},
        {"--no-create-info", "--net-buffer-length=16384"},
    };
    for (const QStringList &flags : flagSets) {
        SCOPED_TRACE(flags.join(' ').toStdString());
        const QString file = dir.filePath("data.sql");
        mariadbDump(*my, flags + QStringList{"--", *source->schema}, file);
        ASSERT_TRUE(readText(file).contains("O\\'Brien")) << "mariadb-dump escapes the apostrophe";
        mariadbClient(*my, target, "TRUNCATE people; TRUNCATE second");
        const std::unique_ptr<BackupModel> restore = restored(harness, *my, target, file);
        EXPECT_TRUE(restore->finished()) << restore->log().toStdString();
        EXPECT_EQ(checksums(*my, target), original);
    }
    ASSERT_GT(readText(dir.filePath("data.sql")).count("INSERT INTO `second`"), 1) << "the INSERT was split";

    // The program's own SQL INSERT export of each table, which names the table with its
    // database, restored there.
    QStringList exports;
    for (const QString &table : {"people", "second"}) {
        const QString file = dir.filePath(table + ".sql");
        auto tab = source->tableTab(table);
        ExportRun run(tab.get(), Exporters::Format::insert, std::nullopt);
        runTask(run.exportTo(file));
        ASSERT_EQ(run.done(), file) << run.error().value_or(QString()).toStdString();
        exports.append(file);
    }
    ASSERT_TRUE(readText(exports.first()).contains("'O''Brien'"));
    // On a connection to another database it would write into the one it names.
    const std::unique_ptr<BackupModel> elsewhere = restored(harness, *my, target, exports.first());
    EXPECT_FALSE(elsewhere->finished());
    EXPECT_TRUE(elsewhere->log().startsWith("Not restored: line 2 of the file writes into a table of the database \u201c"
                                            + *source->schema + "\u201d (INSERT INTO)"))
        << elsewhere->log().toStdString();
    mariadbClient(*my, *source->schema, "TRUNCATE people; TRUNCATE second");
    for (const QString &file : std::as_const(exports)) {
        SCOPED_TRACE(file.toStdString());
        const std::unique_ptr<BackupModel> restore = restored(harness, *my, *source->schema, file);
        EXPECT_TRUE(restore->finished()) << restore->log().toStdString();
    }
    EXPECT_EQ(checksums(*my, *source->schema), original);

    // A trigger of the database's own may change how the client reads what follows a
    // write into its table: the restore stops before anything of the file runs.
    mariadbClient(*my, target, "TRUNCATE people; TRUNCATE second; "
                               "CREATE TRIGGER people_count BEFORE INSERT ON people FOR EACH ROW SET @n = 1");
    const QString file = dir.filePath("refused.sql");
    mariadbDump(*my, {"--no-create-info", "--", *source->schema}, file);
    const std::unique_ptr<BackupModel> restore = restored(harness, *my, target, file);
    EXPECT_FALSE(restore->finished());
    EXPECT_TRUE(restore->log().startsWith("Not restored: line ")) << restore->log().toStdString();
    EXPECT_TRUE(restore->log().contains("has a backslash in quotes")) << restore->log().toStdString();
    EXPECT_EQ(checksums(*my, target), empty);
}
