// Backup runs against stand-in tools and SQLite files: where secrets go, what a failed
// or stopped run leaves, the MongoDB tools, and VACUUM INTO.
#include "BackupTestSupport.h"

#include "session/SessionTestSupport.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "support/TestServices.h"
#include "support/WithoutKeyring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

struct StandInFixture {
    AppHarness harness;
    QTemporaryDir dir;
    QString tools = dir.filePath("tools");
    QString record = dir.filePath("record");
    StandInFixture()
    {
        QDir().mkpath(tools);
        QDir().mkpath(record);
    }
    Session *mysqlSession(const QString &password)
    {
        ConnectionConfig config(QStringLiteral("maria"), DatabaseKind::mysql);
        // MySQL clients take localhost to mean the Unix socket, so this host is the case in which
        // the --protocol=TCP checked below makes a difference.
        config.host = "localhost";
        config.port = 3306;
        config.user = "ann";
        config.database = "shop";
        return harness.add(config, password);
    }
    // One argument a line. Empty arguments are dropped, and one that contains a line break would
    // count as two.
    QStringList args() const { return readText(record + "/args").split('\n', Qt::SkipEmptyParts); }
};

// True when no partial file is left in the folder. Partial names begin with a dot, as in
// .shop.archive.partial-, so without QDir::Hidden they would not be listed and the result would be
// true whatever was left behind.
bool onlyPartialFilesGone(const QString &folder)
{
    return QDir(folder).entryList({"*.partial-*"}, QDir::Files | QDir::Hidden).isEmpty();
}

} // namespace

// A keyring that cannot be read is said before the command, which runs without the
// saved password; with the keyring there, the log is the command and its output.
TEST(BackupRun, AKeyringThatCannotBeReadIsSaidAheadOfTheCommand)
{
    // The body runs twice: first with the keyring, then, through rerunWithoutKeyring() at the end,
    // in a child process where this is true. Only the first pass needs the secret service.
    const bool withoutKeyring = inChildWithoutKeyring();
    if (!withoutKeyring)
        MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
    StandInFixture f;
    writeStandIn(f.tools + "/mariadb-dump", f.record, 0);
    Session *session = f.mysqlSession("pw");
    // The second argument picks the direction, false for a backup and true for a restore. The list
    // holds the folders searched for the tools.
    BackupModel backup(*session, false, {f.tools});
    backup.setFilePath(f.dir.filePath("shop.sql"));
    runToEnd(backup);
    EXPECT_TRUE(backup.finished()) << backup.log().toStdString();
    const QString command = "$ " + f.tools + "/mariadb-dump ";
    if (withoutKeyring) {
        EXPECT_TRUE(backup.log().startsWith("The keyring could not be read (Keychain error ")) << backup.log().toStdString();
        EXPECT_TRUE(backup.log().contains("), so the tool runs without the saved password.\n" + command))
            << backup.log().toStdString();
        // The password line is still written, with an empty value, so the tool gets the same kind
        // of option file in both passes.
        EXPECT_EQ(readText(f.record + "/optionfile"), "[client]\npassword=\"\"\n");
        // The child has to leave here, or it would reach rerunWithoutKeyring() and start another
        // child.
        return;
    }
    EXPECT_TRUE(backup.log().startsWith(command)) << backup.log().toStdString();
    EXPECT_EQ(readText(f.record + "/optionfile"), "[client]\npassword=\"pw\"\n");
    rerunWithoutKeyring();
}

TEST(BackupRun, PasswordStaysOffTheCommandLineAndItsFileIsPrivateAndRemoved)
{
    StandInFixture f;
    writeStandIn(f.tools + "/mariadb-dump", f.record, 0, 1);
    // The quote and the # both mean something in an option file: an unescaped quote would end the
    // value, and a # outside quotes starts a comment.
    Session *session = f.mysqlSession("pa\"ss#word");
    BackupModel model(*session, false, {f.tools});
    const QString target = f.dir.filePath("shop.sql");
    model.setFilePath(target);

    // Started but not waited for, because the command line can only be read from /proc while the
    // tool is alive.
    Started<void> run(model.run());
    ASSERT_TRUE(waitUntil([&] { return model.toolProcessId() > 0; }));
    const qint64 pid = model.toolProcessId();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(f.record + "/env"); }));
    QByteArray cmdline = [&] {
        QFile file(QString("/proc/%1/cmdline").arg(pid));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    // A process that has ended gives an empty command line, and the check for the password below
    // would then pass without having looked at anything.
    EXPECT_FALSE(cmdline.isEmpty());
    EXPECT_FALSE(cmdline.contains("pa\"ss")) << cmdline.toStdString();
    ASSERT_TRUE(waitUntil([&] { return run.done(); }, 10000));

    EXPECT_TRUE(model.finished()) << model.log().toStdString();
    const QStringList args = f.args();
    ASSERT_FALSE(args.isEmpty());
    // MySQL and MariaDB clients accept this option only as the first argument.
    EXPECT_TRUE(args.first().startsWith("--defaults-extra-file=")) << args.first().toStdString();
    EXPECT_TRUE(args.contains("--protocol=TCP"));
    // The -- ends the options, so a database name that starts with a dash is still taken as a
    // name.
    EXPECT_EQ(args.mid(args.size() - 2), QStringList({"--", "shop"}));
    // Without the C++ escapes the line reads password="pa\"ss#word": the quote gets a backslash,
    // the # needs none inside quotes.
    EXPECT_EQ(readText(f.record + "/optionfile"), "[client]\npassword=\"pa\\\"ss#word\"\n");
    EXPECT_EQ(readText(f.record + "/optionmode").trimmed(), "600");
    EXPECT_FALSE(QFile::exists(readText(f.record + "/optionpath")));
    // Standard output went into the backup, which replaced nothing.
    EXPECT_EQ(readText(target), "dump text\n");
    EXPECT_TRUE(onlyPartialFilesGone(f.dir.path()));
    EXPECT_TRUE(model.log().startsWith("$ " + f.tools + "/mariadb-dump --defaults-extra-file="));
    EXPECT_TRUE(model.log().contains("stand-in working"));
    EXPECT_TRUE(model.log().endsWith("\n[exit 0]")) << model.log().toStdString();
    EXPECT_EQ(logTexts(*session).last(), "Backed up to shop.sql");
}

TEST(BackupRun, AFailedOrStoppedBackupKeepsThePreviousFile)
{
    StandInFixture f;
    Session *session = f.mysqlSession("pw");
    const QString target = f.dir.filePath("shop.sql");
    writeFile(target, "previous backup");

    // Exit code 2 makes the run fail after the tool has started, so there is a partial file to
    // clean up and an old backup to keep.
    writeStandIn(f.tools + "/mariadb-dump", f.record, 2);
    BackupModel failing(*session, false, {f.tools});
    failing.setFilePath(target);
    runToEnd(failing);
    EXPECT_FALSE(failing.finished());
    EXPECT_TRUE(failing.log().endsWith("[exit 2]")) << failing.log().toStdString();
    EXPECT_EQ(readText(target), "previous backup");
    EXPECT_TRUE(onlyPartialFilesGone(f.dir.path()));

    writeStandIn(f.tools + "/mariadb-dump", f.record, 0, 30);
    BackupModel stopped(*session, false, {f.tools});
    stopped.setFilePath(target);
    Started<void> run(stopped.run());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(f.record + "/env") && stopped.toolRunning(); }));
    QFile::remove(f.record + "/env");
    stopped.stop();
    ASSERT_TRUE(waitUntil([&] { return run.done(); }, 10000));
    EXPECT_FALSE(stopped.finished());
    EXPECT_FALSE(stopped.running());
    EXPECT_EQ(readText(target), "previous backup");
    EXPECT_TRUE(onlyPartialFilesGone(f.dir.path()));
    // Looked up in the whole session log, so it covers the failed run as well as the stopped one.
    EXPECT_FALSE(logTexts(*session).contains("Backed up to shop.sql"));

    // Stopped while the server is asked whether the account may read the events, the
    // backup does not begin.
    writeStandIn(f.tools + "/mariadb-dump", f.record, 0);
    // The earlier runs left their arguments here. With the file gone, its absence at the end
    // proves that the dump was not started again.
    QFile::remove(f.record + "/args");
    // This client stands in for the question put to the server before the dump. It leaves the file
    // asked as a sign that it was started, then hangs for 30 seconds so that stop() arrives in the
    // middle.
    writeFile(f.tools + "/mariadb", QString("#!/bin/sh\ntouch '%1/asked'\nsleep 30\n").arg(f.record).toUtf8());
    QFile::setPermissions(f.tools + "/mariadb", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    BackupModel asking(*session, false, {f.tools});
    asking.setFilePath(target);
    Started<void> asked(asking.run());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(f.record + "/asked"); }));
    asking.stop();
    // The limit of 10 seconds is shorter than the script's sleep of 30, so the run can end in time
    // only if stop() cuts the question short.
    ASSERT_TRUE(waitUntil([&] { return asked.done(); }, 10000));
    EXPECT_FALSE(asking.finished());
    EXPECT_EQ(asking.log(), "Not backed up: stopped before the backup began.");
    EXPECT_FALSE(QFile::exists(f.record + "/args")) << "the dump never ran";
    EXPECT_EQ(readText(target), "previous backup");
}

TEST(BackupRun, MongoToolsGetTheURIWithoutPasswordAndTheirConfigFile)
{
    StandInFixture f;
    ConnectionConfig config(QStringLiteral("mongo"), DatabaseKind::mongo);
    config.host = "mongo.example";
    config.port = 27017;
    config.user = "ann";
    config.database = "shop";
    // The password has the characters : @ and /, which separate the parts of a URI. It must turn
    // up only in the config file, quoted as it is.
    Session *session = f.harness.add(config, QString("sec:ret@/"));
    const QString archive = f.dir.filePath("shop.archive");

    // The tools folder is still empty, so no tool is found, and setting a file path isn't enough
    // to make the backup runnable.
    BackupModel missing(*session, false, {f.tools});
    EXPECT_FALSE(missing.tool());
    missing.setFilePath(archive);
    EXPECT_FALSE(missing.canRun());

    writeStandIn(f.tools + "/mongodump", f.record, 0);
    BackupModel backup(*session, false, {f.tools});
    backup.setFilePath(archive);
    ASSERT_TRUE(backup.canRun()) << QFileInfo(f.tools + "/mongodump").exists() << QFileInfo(f.tools + "/mongodump").isExecutable() << f.tools.toStdString();
    runToEnd(backup);
    EXPECT_TRUE(backup.finished()) << backup.log().toStdString();
    const QStringList args = f.args();
    // The exact count shows that nothing else, such as a password option, is passed along.
    ASSERT_EQ(args.size(), 4);
    EXPECT_TRUE(args[0].startsWith("--config="));
    EXPECT_EQ(args[1], "--uri=mongodb://ann@mongo.example:27017/shop?directConnection=true");
    // The tool writes to a hidden file in the same folder as the target, and only a run that
    // succeeds puts it in the target's place. That is how the old backup outlives a failure.
    EXPECT_TRUE(args[2].startsWith("--archive=" + f.dir.path() + "/.shop.archive.partial-"));
    EXPECT_EQ(args[3], "--gzip");
    EXPECT_EQ(readText(f.record + "/optionfile"), "password: \"sec:ret@/\"\n");
    EXPECT_EQ(readText(f.record + "/optionmode").trimmed(), "600");
    EXPECT_EQ(readText(archive), "archive");

    writeStandIn(f.tools + "/mongorestore", f.record, 3);
    BackupModel restore(*session, true, {f.tools});
    restore.setFilePath(archive);
    EXPECT_FALSE(restore.canRun()); // not confirmed yet
    restore.setConfirmed(true);
    runToEnd(restore);
    EXPECT_FALSE(restore.finished());
    EXPECT_TRUE(restore.log().endsWith("[exit 3]")) << restore.log().toStdString();
    // The first argument is skipped because the path of its config file isn't fixed. Unlike a
    // backup, the restore names the chosen archive directly, and --drop makes mongorestore drop
    // each collection before it restores it.
    EXPECT_EQ(f.args().mid(1), QStringList({"--uri=mongodb://ann@mongo.example:27017/shop?directConnection=true",
                                            "--archive=" + archive, "--gzip", "--drop"}));
}

TEST(BackupRun, RestoreIsRefusedOnReadOnlyConnections)
{
    StandInFixture f;
    writeStandIn(f.tools + "/mariadb", f.record, 0);
    ConnectionConfig config(QStringLiteral("maria"), DatabaseKind::mysql);
    config.readOnly = true;
    Session *session = f.harness.add(config);
    BackupModel restore(*session, true, {f.tools});
    restore.setFilePath(f.dir.filePath("x.sql"));
    // With the tool, the file and the confirmation all in place, the read-only connection is the
    // one thing left to refuse.
    restore.setConfirmed(true);
    EXPECT_TRUE(restore.restoreRefusal());
    EXPECT_FALSE(restore.canRun());
    // Runs it although canRun() is false: run() must hold to the refusal by itself, and the
    // missing args file shows that no client was started.
    runToEnd(restore);
    EXPECT_FALSE(QFile::exists(f.record + "/args"));

    // The refusal depends on the direction: a backup on the same read-only connection has none.
    BackupModel backup(*session, false, {f.tools + "/none"});
    EXPECT_FALSE(backup.restoreRefusal());
}

TEST(BackupRun, ProposedNamesFollowTheDatabaseOrTheFile)
{
    StandInFixture f;
    ConnectionConfig pg(QStringLiteral("pg"), DatabaseKind::postgres);
    pg.database = "shop";
    ConnectionConfig file = sqliteConfig("/tmp/app.db");
    // Without a database name the SQLite proposal falls back to the file's name and keeps its
    // extension, so /tmp/app.db gives app.db-2025-03-07.sqlite.
    file.database.clear();
    ConnectionConfig none(QStringLiteral("m"), DatabaseKind::mongo);
    const QDate day(2025, 3, 7);
    EXPECT_EQ(BackupModel(*f.harness.add(pg), false).proposedFileName(day), "shop-2025-03-07.dump");
    EXPECT_EQ(BackupModel(*f.harness.add(file), false).proposedFileName(day), "app.db-2025-03-07.sqlite");
    EXPECT_EQ(BackupModel(*f.harness.add(none), false).proposedFileName(day), "-2025-03-07.archive");
}

TEST(BackupRun, SQLiteBackupReplacesAnExistingFileAndWorksWithAutoCommitOff)
{
    AppHarness harness;
    QTemporaryDir dir;
    const QString source = makeSqliteFile(dir, "CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('one'), ('two');");
    Session *session = harness.add(sqliteConfig(source));
    connectOrFail(session);
    // SQLite refuses VACUUM inside a transaction, so the backup must not open one even with
    // auto-commit off, nor leave one behind.
    session->setAutoCommit(false);
    // The apostrophe would end the SQL string in VACUUM INTO if it weren't escaped.
    const QString target = dir.filePath("it's a copy.sqlite");
    // VACUUM INTO fails when its target exists and isn't empty, so replacing this file takes a new
    // file first and a swap afterwards.
    writeFile(target, "old file");

    BackupModel model(*session, false);
    model.setFilePath(target);
    ASSERT_TRUE(model.canRun());
    runToEnd(model);
    EXPECT_TRUE(model.finished()) << model.log().toStdString();
    EXPECT_EQ(model.log(), "Backup written to " + target);
    EXPECT_FALSE(session->inTransaction());
    // The statement is the user's own work, and the history shows it.
    const QList<HistoryEntry> history = harness.history(*session);
    ASSERT_FALSE(history.isEmpty());
    EXPECT_TRUE(history.last().sql.startsWith("VACUUM INTO ")) << history.last().sql.toStdString();
    EXPECT_TRUE(history.last().ok);
    EXPECT_TRUE(onlyPartialFilesGone(dir.path()));

    // Opens the result with an engine of its own, which shows that the target is a complete
    // database with both rows and not the old text.
    auto copy = openSqliteEngine(target);
    EXPECT_EQ(copy->run("SELECT group_concat(a) FROM t").rows.value(0).value(0), QString("one,two"));

    // A failure shows the session's error and leaves the file.
    session->disconnect();
    BackupModel failing(*session, false);
    failing.setFilePath(target);
    runToEnd(failing);
    EXPECT_FALSE(failing.finished());
    EXPECT_EQ(failing.log(), "Failed: Not connected");
}

TEST(BackupRun, MongoToolsAreFoundOnThePath)
{
    StandInFixture f;
    ConnectionConfig config(QStringLiteral("mongo"), DatabaseKind::mongo);
    config.host = "127.0.0.1";
    config.port = 27017;
    Session *session = f.harness.add(config);
    const QByteArray path = qgetenv("PATH");
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });

    qputenv("PATH", f.tools.toUtf8() + ":" + path);
    EXPECT_FALSE(BackupModel(*session, false).tool()) << "a MongoDB tool is installed on this machine";
    writeStandIn(f.tools + "/mongodump", f.record, 0);
    BackupModel backup(*session, false);
    EXPECT_EQ(backup.tool(), f.tools + "/mongodump");
    backup.setFilePath(f.dir.filePath("events.archive"));
    runToEnd(backup);
    EXPECT_TRUE(backup.finished()) << backup.log().toStdString();
    // With no user and no database set, the URI has neither an @ part nor a name after the slash.
    EXPECT_EQ(f.args().value(1), "--uri=mongodb://127.0.0.1:27017/?directConnection=true");
    EXPECT_EQ(readText(f.record + "/optionfile"), "password: \"\"\n");
}

// What the sheet names is what runs: psql for a plain SQL restore, and the file the
// user chose rather than the hidden one the tool writes first.
TEST(BackupRun, TheShownCommandAndProgramAreTheOnesThatRun)
{
    StandInFixture f;
    ConnectionConfig config(QStringLiteral("pg"), DatabaseKind::postgres);
    config.host = "db.example";
    config.user = "ann";
    config.database = "shop";
    Session *session = f.harness.add(config, QString("pw"));
    writeStandIn(f.tools + "/pg_dump", f.record, 0);
    writeStandIn(f.tools + "/pg_restore", f.record, 0);

    const QString target = f.dir.filePath("shop.dump");
    BackupModel backup(*session, false, {f.tools});
    backup.setFilePath(target);
    runToEnd(backup);
    EXPECT_TRUE(backup.finished()) << backup.log().toStdString();
    // The log names the chosen file, while the arguments checked below hold the partial one. No
    // port was set, so 5432 is the default. libpq reads a --dbname value containing = as a
    // connection string, hence the quoted name inside it.
    EXPECT_TRUE(backup.log().startsWith("$ " + f.tools + "/pg_dump -h db.example -p 5432 -U ann --no-password "
                                        "--format=custom --file=" + target + " --dbname=dbname='shop'\n"))
        << backup.log().toStdString();
    EXPECT_FALSE(backup.log().contains(".partial-"));
    const QStringList fileArguments = f.args().filter("--file=");
    ASSERT_EQ(fileArguments.size(), 1);
    EXPECT_TRUE(fileArguments.first().startsWith("--file=" + f.dir.path() + "/.shop.dump.partial-"));
    EXPECT_EQ(readText(target), "dump");

    // The file's content decides, whatever its name says.
    struct Case {
        QString file;
        QByteArray content;
        bool psqlInstalled;
        // Empty when the program the content calls for isn't installed.
        std::optional<QString> program;
    };
    // The order matters: psql stays in the tools folder once a case has written it, so the case
    // that needs it missing comes before the one that installs it. A file starting with PGDMP goes
    // to pg_restore even when it is named .sql, and plain SQL goes to psql even when it is named
    // .dump.
    const QList<Case> cases{
        {"shop.sql", "PGDMP\x01\x0e", false, f.tools + "/pg_restore"},
        {"shop.dump", "SELECT 1;\n", false, std::nullopt},
        {"plain.dump", "SELECT 1;\n", true, f.tools + "/psql"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        if (c.psqlInstalled)
            writeStandIn(f.tools + "/psql", f.record, 0);
        writeFile(f.dir.filePath(c.file), c.content);
        BackupModel restore(*session, true, {f.tools});
        restore.setFilePath(f.dir.filePath(c.file));
        restore.setConfirmed(true);
        EXPECT_EQ(restore.program(), c.program);
        // True even when psql is missing: the run itself then reports it, and its log is just psql
        // not found.
        EXPECT_TRUE(restore.canRun());
        runToEnd(restore);
        if (c.program)
            EXPECT_TRUE(restore.log().startsWith("$ " + *c.program + " ")) << restore.log().toStdString();
        else
            EXPECT_EQ(restore.log(), "psql not found");
    }
}

// A restore file's client commands must not reach a terminal or start an editor.
TEST(BackupRun, ToolsRunWithoutATerminalAndRestoresWithAFailingEditor)
{
    StandInFixture f;
    writeStandIn(f.tools + "/mariadb", f.record, 0);
    writeStandIn(f.tools + "/mariadb-dump", f.record, 0);
    Session *session = f.mysqlSession("pw");
    const QString file = f.dir.filePath("shop.sql");
    writeFile(file, "SELECT 1;\n");

    BackupModel restore(*session, true, {f.tools});
    restore.setFilePath(file);
    restore.setConfirmed(true);
    runToEnd(restore);
    ASSERT_TRUE(restore.finished()) << restore.log().toStdString();
    // A session of its own, which has no controlling terminal.
    EXPECT_EQ(readText(f.record + "/session").trimmed(), readText(f.record + "/pid").trimmed());
    const QStringList environment = readText(f.record + "/env").split('\n');
    // The program false exits with an error at once, so a client command that opens an editor
    // fails instead of waiting for input.
    EXPECT_TRUE(environment.contains("EDITOR=false"));
    EXPECT_TRUE(environment.contains("VISUAL=false"));
    // Keeps LOAD DATA LOCAL in a restore file from reading files on this machine.
    EXPECT_TRUE(f.args().contains("--local-infile=0"));

    BackupModel backup(*session, false, {f.tools});
    backup.setFilePath(f.dir.filePath("out.sql"));
    runToEnd(backup);
    ASSERT_TRUE(backup.finished()) << backup.log().toStdString();
    EXPECT_EQ(readText(f.record + "/session").trimmed(), readText(f.record + "/pid").trimmed());
}

// A MySQL/MariaDB restore runs the copy its check read: the file changing afterwards
// changes nothing, and the copy is private and gone once the run ends.
TEST(BackupRun, AMariaDBRestoreRunsThePrivateCopyItChecked)
{
    StandInFixture f;
    Session *session = f.mysqlSession("pw");
    const QString chosen = f.dir.filePath("shop.sql");
    const QByteArray checked = "CREATE TABLE t (a int);\nINSERT INTO t VALUES (1);\n";
    writeFile(chosen, checked);
    // Calls with --help or --execute are answered and exit early, so only the real restore gets to
    // the recording part. That part overwrites the chosen file before it reads its input; a client
    // fed from the chosen file would therefore record USE elsewhere. QString::arg replaces only %
    // followed by a digit, so %a and %s reach the shell unchanged.
    const QString script = QString(R"(#!/bin/sh
for a in "$@"; do
  case "$a" in
    --help) printf '  --sandbox           Disallow commands that access the file system\n'; exit 0;;
    --execute=*) printf '10.11.19-MariaDB\tSTRICT_TRANS_TABLES\tutf8mb4\tSTRICT_TRANS_TABLES\n'; exit 0;;
  esac
done
printf 'USE elsewhere;\n' > '%1'
input=$(readlink /proc/$$/fd/0)
printf '%s' "$input" > '%2/input'
stat -c %a "$input" > '%2/mode'
stat -c %a "${input%/*}" > '%2/folder'
cat > '%2/ran'
)")
                               .arg(chosen, f.record);
    writeFile(f.tools + "/mariadb", script.toUtf8());
    // writeFile only writes the content; the script needs the owner's execute bit before it can be
    // started.
    QFile::setPermissions(f.tools + "/mariadb", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    BackupModel restore(*session, true, {f.tools});
    restore.setFilePath(chosen);
    restore.setConfirmed(true);
    runToEnd(restore);
    ASSERT_TRUE(restore.finished()) << restore.log().toStdString();
    // The statements that ran are byte for byte those the file held before the run, although the
    // chosen file had been replaced by the time cat read the input.
    EXPECT_EQ(readText(f.record + "/ran").toUtf8(), checked);
    EXPECT_EQ(readText(chosen), "USE elsewhere;\n") << "the file did change while the client ran";
    // The path behind the client's standard input, taken from /proc. The script prints it without
    // a line break, so it can be compared and looked up as it is.
    const QString input = readText(f.record + "/input");
    EXPECT_NE(input, chosen);
    EXPECT_EQ(readText(f.record + "/mode").trimmed(), "600");
    // The copy's folder is closed to other users as well, so they can't reach the copy by its
    // path.
    EXPECT_EQ(readText(f.record + "/folder").trimmed(), "700");
    EXPECT_FALSE(QFile::exists(input));
}
