// Backups and restores with the real tools against the test PostgreSQL and MariaDB,
// over TLS, directly and through the SSH tunnel; hostile restore files; database names
// that look like options.
#include "BackupTestSupport.h"

#include "platform/SSHTunnel.h"
#include "session/SessionTestSupport.h"
#include "support/EventWait.h"
#include "support/SqlEngines.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// Folds a whole table into one line, so two databases can be compared with a single string. The
// coalesce matters: joining a NULL note with || gives NULL, and string_agg skips NULLs, so the row
// would vanish from the result. Rows (1, 'one') and (2, NULL) come out as "1:one,2:NULL".
const QString kRows = "SELECT string_agg(id || ':' || coalesce(note, 'NULL'), ',' ORDER BY id) FROM %1";

// Changes only the configuration, so it has to run before addSession, which looks at config.ssh to
// decide whether the session needs the known-hosts file.
void useTunnel(ConnectionConfig &config, const SSHServer &ssh)
{
    config.ssh = SSHConfig{ssh.host, ssh.port, ssh.user, SSHAuth::keyFile, ssh.keyFile};
}

// Adds a session without connecting it. When config.ssh is set, ssh must hold a value, because it
// is dereferenced unchecked; for a direct connection it may be empty.
Session *addSession(AppHarness &harness, ConnectionConfig config, const QString &password,
                    const std::optional<SSHServer> &ssh)
{
    Session *session = harness.add(config, password);
    // Set here, before the caller can connect, so that the file is in place by the time a tunnel
    // is opened.
    if (config.ssh)
        session->setKnownHostsFile(ssh->knownHostsFile);
    return session;
}

// One way of reaching the server, shared by the PostgreSQL and the MariaDB suites. The name
// becomes the last part of the test's name, so it must be unique within its instantiation and use
// only characters GoogleTest accepts there.
struct PostgresCase {
    const char *name;
    bool tunnel;
};

// By name: printed byte by byte, the padding after `tunnel` would be read uninitialised.
void PrintTo(const PostgresCase &c, std::ostream *out)
{
    *out << c.name;
}

class PostgresBackup : public ::testing::TestWithParam<PostgresCase> {};

} // namespace

// A full round trip: dump one database, restore into an empty one, then compare the two through
// postgresAdmin rather than through the sessions under test.
TEST_P(PostgresBackup, BacksUpAndRestoresIntoAFreshDatabase)
{
    const auto pg = postgresServer();
    // Has to come before anything else, since the rest of the test dereferences pg.
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    const auto ssh = sshServer();
    // Checked only for the tunnel case, so the direct case needs no SSH server.
    if (GetParam().tunnel)
        MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    AppHarness harness;
    QTemporaryDir dir;
    const QString table = uniqueName("bk");
    // The backed-up database is the test's own: other tests create and drop tables in the
    // shared one while the dump lists and locks its tables.
    const QString original = uniqueName("marlox_backup");
    const QString fresh = uniqueName("marlox_restore");
    // PostgreSQL refuses CREATE DATABASE inside a transaction block, so each database gets a call
    // of its own.
    postgresAdmin(*pg, QString("CREATE DATABASE %1 OWNER %2").arg(original, pg->user));
    postgresAdmin(*pg, QString("CREATE DATABASE %1 OWNER %2").arg(fresh, pg->user));
    // Locals are destroyed in reverse order, so this runs while the harness and its sessions still
    // exist. A plain DROP DATABASE fails while anyone is connected; FORCE ends those connections
    // first. It also runs when an ASSERT leaves the test early.
    const auto cleanup = qScopeGuard([&] {
        postgresAdmin(*pg, QString("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(original));
        postgresAdmin(*pg, QString("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(fresh));
    });
    // The three notes cover what a dump can easily damage: a quote, a NULL and a line break. C++
    // turns \\n into \n, which the E'' string then turns into a real newline. The change of owner
    // lets pg->user dump the table whichever role created it.
    postgresAdmin(*pg, QString("CREATE TABLE %1 (id int PRIMARY KEY, note text); ALTER TABLE %1 OWNER TO %2; "
                               "INSERT INTO %1 VALUES (1, 'it''s'), (2, NULL), (3, E'two\\nlines')")
                           .arg(table, pg->user),
                  original);

    ConnectionConfig source = postgresConfig(*pg);
    source.database = original;
    if (GetParam().tunnel)
        useTunnel(source, *ssh);
    Session *from = addSession(harness, source, pg->password, ssh);
    connectOrFail(from);
    // Without this the tunnel case could pass over a direct connection. It also guards the use of
    // tunnel() further down.
    ASSERT_EQ(bool(from->tunnel()), GetParam().tunnel);

    const QString file = dir.filePath("shop.dump");
    // The second argument picks the direction: false makes a backup, true a restore.
    BackupModel backup(*from, false);
    backup.setFilePath(file);
    runToEnd(backup);
    ASSERT_TRUE(backup.finished()) << backup.log().toStdString();
    if (GetParam().tunnel) {
        // The tool must be pointed at the local end of the tunnel, not at the server. The space
        // after the port makes the match exact: "-p 5000 " is not found in "-p 50001 ".
        EXPECT_TRUE(backup.log().contains(QString("-h 127.0.0.1 -p %1 ").arg(from->tunnel()->localPort())));
    }
    EXPECT_EQ(logTexts(*from).last(), "Backed up to shop.dump");

    // Copying the source keeps its SSH settings, so in the tunnel case the restore goes through a
    // tunnel too. The new id keeps this connection distinct from the one it was copied from.
    ConnectionConfig target = source;
    target.id = QUuid::createUuid();
    target.database = fresh;
    Session *to = addSession(harness, target, pg->password, ssh);
    connectOrFail(to);
    // A second saved connection to the restored database, open meanwhile.
    ConnectionConfig sibling = target;
    sibling.id = QUuid::createUuid();
    Session *beside = addSession(harness, sibling, pg->password, ssh);
    connectOrFail(beside);
    // Looks in the session's own table list instead of asking the server, so it tells whether that
    // list was brought up to date after the restore.
    const auto lists = [&](const Session &session) {
        const QList<TableInfo> tables = session.allTables();
        return std::any_of(tables.cbegin(), tables.cend(), [&](const TableInfo &info) { return info.ref.name == table; });
    };
    // Shows that the list starts without the table; otherwise finding it later would prove
    // nothing.
    ASSERT_FALSE(lists(*to));
    BackupModel restore(*to, true);
    restore.setFilePath(file);
    // Each restore in these tests is confirmed before it runs; the backups need no such step.
    restore.setConfirmed(true);
    runToEnd(restore);
    ASSERT_TRUE(restore.finished()) << restore.log().toStdString();
    EXPECT_EQ(logTexts(*to).last(), "Restored from shop.dump");
    EXPECT_TRUE(lists(*to)) << "the restored connection lists its tables without a manual refresh";
    // The restoring session is checked at once, but this one took no part in the run, so its list
    // may catch up a little later and is waited for.
    EXPECT_TRUE(waitUntil([&] { return lists(*beside); })) << "and so does another connection to the same database";
    EXPECT_EQ(postgresAdmin(*pg, kRows.arg(table), fresh), postgresAdmin(*pg, kRows.arg(table), original));
    // Equality alone would also hold if both sides were empty or damaged alike, so the content is
    // checked against fixed text as well.
    EXPECT_EQ(postgresAdmin(*pg, kRows.arg(table), fresh).trimmed(), "1:it's,2:NULL,3:two\nlines");
}

// The instantiation name leads the full test name and the case name ends it, as in
// Direct/PostgresBackup.BacksUpAndRestoresIntoAFreshDatabase/direct, so a filter can pick either
// route.
INSTANTIATE_TEST_SUITE_P(Direct, PostgresBackup, ::testing::Values(PostgresCase{"direct", false}),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Tunnel, PostgresBackup, ::testing::Values(PostgresCase{"tunnel", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// First restores a real plain dump, to show that psql's own backslash lines in it are accepted,
// then feeds the same session files whose backslash commands must not run.
TEST(PostgresPlainRestore, GenuineDumpsRestoreAndFileCommandsAreRefused)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    AppHarness harness;
    QTemporaryDir dir;
    const QString table = uniqueName("bkplain");
    const QString fresh = uniqueName("marlox_plain");
    // After C++ and E'' unescaping the first note is stored as \restrict in data. It puts the text
    // of a psql command among the table's data, where it must be kept as a value and not acted on.
    postgresAdmin(*pg, QString("CREATE TABLE %1 (id int, note text); ALTER TABLE %1 OWNER TO %2; "
                               "INSERT INTO %1 VALUES (1, E'\\\\restrict in data'), (2, 'b')")
                           .arg(table, pg->user),
                  pg->database);
    postgresAdmin(*pg, QString("CREATE DATABASE %1 OWNER %2").arg(fresh, pg->user));
    const auto cleanup = qScopeGuard([&] {
        postgresAdmin(*pg, QString("DROP TABLE IF EXISTS %1").arg(table), pg->database);
        postgresAdmin(*pg, QString("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(fresh));
    });

    // A plain dump made by pg_dump itself, \restrict lines included, under the name the
    // program gives its own archives.
    const QString dump = dir.filePath("plain.dump");
    QProcess pgDump;
    // setProcessEnvironment replaces the child's whole environment, so the inherited one is
    // extended. Passing the password this way keeps it off the command line.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PGPASSWORD", pg->password);
    pgDump.setProcessEnvironment(environment);
    // The shared database holds other tests' tables, so -t limits the dump to this one. --no-owner
    // leaves out the ownership commands, so the restored objects belong to the role that restores
    // them.
    pgDump.start("pg_dump", {"--no-owner", "-t", table, "-f", dump, pg->keywords()});
    // False after a minute, or if pg_dump could not be started; in either case the exit code below
    // would mean nothing.
    ASSERT_TRUE(pgDump.waitForFinished(60000));
    ASSERT_EQ(pgDump.exitCode(), 0) << pgDump.readAllStandardError().toStdString();

    ConnectionConfig target = postgresConfig(*pg);
    target.database = fresh;
    Session *to = harness.add(target, pg->password);
    connectOrFail(to);
    BackupModel restore(*to, true);
    restore.setFilePath(dump);
    restore.setConfirmed(true);
    runToEnd(restore);
    ASSERT_TRUE(restore.finished()) << restore.log().toStdString();
    // The file is named .dump but holds plain SQL, so seeing psql here shows that the content
    // chose the tool. With -X psql skips its startup files, which could otherwise change how the
    // restore behaves.
    EXPECT_TRUE(restore.log().startsWith("$ /usr/bin/psql -X ") || restore.log().contains("/psql -X "))
        << restore.log().toStdString();
    EXPECT_EQ(postgresAdmin(*pg, kRows.arg(table), fresh), postgresAdmin(*pg, kRows.arg(table), pg->database));

    // Files that try to run commands on this computer.
    const QString marker = dir.filePath("marker");
    const QStringList hostile{
        QString("SELECT 1;\n\\! touch %1\n").arg(marker),
        QString("SELECT 1 \\! touch %1\n;\n").arg(marker),
        QString("\\unrestrict guess\n\\! touch %1\n").arg(marker),
        QString("\\restrict other\n\\unrestrict other\n\\! touch %1\n").arg(marker),
        QString("COPY x FROM stdin;\n\\.\n\\! touch %1\n").arg(marker),
    };
    for (const QString &text : hostile) {
        const QString file = dir.filePath("hostile.sql");
        writeFile(file, text.toUtf8());
        // A new model for each file, so the outcome and the log belong to that file alone.
        BackupModel attack(*to, true);
        attack.setFilePath(file);
        attack.setConfirmed(true);
        runToEnd(attack);
        EXPECT_FALSE(attack.finished()) << text.toStdString() << attack.log().toStdString();
        // Checked apart from the result, because a restore could run the command and still report
        // failure. The marker is never removed, so once it exists the later files fail here as
        // well.
        EXPECT_FALSE(QFile::exists(marker)) << text.toStdString();
    }
}

// The program's own backup restores with its own Restore whatever the file is named.
TEST(PostgresBackupNames, TheProgramsOwnBackupRestoresUnderEitherName)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    AppHarness harness;
    QTemporaryDir dir;
    const QString table = uniqueName("bkname");
    const QString original = uniqueName("marlox_backup");
    postgresAdmin(*pg, QString("CREATE DATABASE %1 OWNER %2").arg(original, pg->user));
    // The guard below captures this list by reference, so databases added inside the loop are
    // dropped too, even if an ASSERT ends the test halfway.
    QStringList databases{original};
    const auto cleanup = qScopeGuard([&] {
        for (const QString &database : std::as_const(databases))
            postgresAdmin(*pg, QString("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
    });
    postgresAdmin(*pg, QString("CREATE TABLE %1 (id int PRIMARY KEY, note text); ALTER TABLE %1 OWNER TO %2; "
                               "INSERT INTO %1 VALUES (1, 'one'), (2, NULL)")
                           .arg(table, pg->user),
                  original);
    ConnectionConfig source = postgresConfig(*pg);
    source.database = original;
    Session *from = harness.add(source, pg->password);
    connectOrFail(from);

    for (const QString name : {"pg_backup.sql", "pg_backup.dump"}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = dir.filePath(name);
        BackupModel backup(*from, false);
        backup.setFilePath(file);
        runToEnd(backup);
        ASSERT_TRUE(backup.finished()) << backup.log().toStdString();
        // PGDMP opens pg_dump's custom archive format. The backup is such an archive even when its
        // name ends in .sql.
        EXPECT_TRUE(readText(file).startsWith("PGDMP"));

        const QString fresh = uniqueName("marlox_restore");
        postgresAdmin(*pg, QString("CREATE DATABASE %1 OWNER %2").arg(fresh, pg->user));
        // Recorded right after creation, before any ASSERT that could leave the test.
        databases.append(fresh);
        ConnectionConfig target = source;
        target.id = QUuid::createUuid();
        target.database = fresh;
        Session *to = harness.add(target, pg->password);
        // The test does not connect this session first, so the restore is also shown to work
        // without an earlier connectOrFail.
        BackupModel restore(*to, true);
        restore.setFilePath(file);
        restore.setConfirmed(true);
        runToEnd(restore);
        ASSERT_TRUE(restore.finished()) << restore.log().toStdString();
        // pg_restore reads archives and psql plain SQL, so for pg_backup.sql a choice made by file
        // name would pick the wrong tool.
        EXPECT_TRUE(restore.log().contains("/pg_restore --clean")) << restore.log().toStdString();
        EXPECT_EQ(postgresAdmin(*pg, kRows.arg(table), fresh).trimmed(), "1:one,2:NULL");
    }
}

// The database name is itself a valid pg_dump option. Passed as a bare argument it would send the
// dump into the victim file, so that file's unchanged text shows that the name stayed a name.
TEST(PostgresOptionLikeNames, DatabaseNamesReachTheToolsAsNames)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    AppHarness harness;
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim");
    writeFile(victim, "keep me");
    const QString name = "--file=" + victim;
    // The name contains dashes, an equals sign and slashes, so SQL accepts it only in double
    // quotes.
    postgresAdmin(*pg, QString("CREATE DATABASE \"%1\" OWNER %2").arg(name, pg->user));
    const auto cleanup = qScopeGuard([&] { postgresAdmin(*pg, QString("DROP DATABASE IF EXISTS \"%1\"").arg(name)); });

    ConnectionConfig config = postgresConfig(*pg);
    config.database = name;
    Session *session = harness.add(config, pg->password);
    const QString file = dir.filePath("odd.dump");
    BackupModel backup(*session, false);
    backup.setFilePath(file);
    runToEnd(backup);
    EXPECT_TRUE(backup.finished()) << backup.log().toStdString();
    EXPECT_EQ(readText(victim), "keep me");
    // The dump has to land in the chosen file; an untouched victim alone would not show that
    // anything was written.
    EXPECT_TRUE(QFileInfo(file).size() > 0);
}


namespace {

class MariaDBBackup : public ::testing::TestWithParam<PostgresCase> {};

} // namespace

// The same round trip as for PostgreSQL, but the backup is plain SQL text, and the target session
// is not connected by the test before restoring.
TEST_P(MariaDBBackup, BacksUpAndRestoresIntoAFreshDatabase)
{
    const auto my = mysqlServer();
    MARLOX_REQUIRE_SERVICE(my, "MARLOX_TEST_MYSQL");
    const auto ssh = sshServer();
    if (GetParam().tunnel)
        MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    AppHarness harness;
    QTemporaryDir dir;
    const QString table = uniqueName("bk");
    // The backed-up database is the test's own (see the PostgreSQL case).
    const QString original = uniqueName("marlox_backup");
    const QString fresh = uniqueName("marlox_restore");
    mariadbClient(*my, my->database, QString("CREATE DATABASE %1; CREATE DATABASE %2").arg(original, fresh));
    const auto cleanup = qScopeGuard([&] {
        mariadbClient(*my, my->database, QString("DROP DATABASE IF EXISTS %1; DROP DATABASE IF EXISTS %2").arg(original, fresh));
    });
    // C++ leaves two backslashes in the statement and MariaDB reads them as one, so the stored
    // note is back\slash.
    mariadbClient(*my, original,
                  QString("CREATE TABLE %1 (id int PRIMARY KEY, note text); "
                          "INSERT INTO %1 VALUES (1, 'it''s'), (2, NULL), (3, 'back\\\\slash')")
                      .arg(table));
    // kRows cannot serve here: MariaDB has no string_agg of that form, and by default it reads ||
    // as a logical OR. The coalesce has the same task, as group_concat also skips a row whose
    // joined value is NULL.
    const QString rows = QString("SELECT group_concat(id, ':', coalesce(note, 'NULL') ORDER BY id) FROM %1").arg(table);

    ConnectionConfig source = mariaDBConfig(*my, original);
    source.host = "localhost"; // must still be TCP, never the local socket
    if (GetParam().tunnel) {
        // Through a tunnel the host is resolved on the SSH server's side, where localhost would
        // mean that machine and not the database server.
        source.host = my->host;
        useTunnel(source, *ssh);
    }
    Session *from = addSession(harness, source, my->password, ssh);
    connectOrFail(from);

    const QString file = dir.filePath("shop.sql");
    BackupModel backup(*from, false);
    backup.setFilePath(file);
    runToEnd(backup);
    ASSERT_TRUE(backup.finished()) << backup.log().toStdString();
    EXPECT_TRUE(readText(file).contains(table));

    ConnectionConfig target = source;
    target.id = QUuid::createUuid();
    target.database = fresh;
    Session *to = addSession(harness, target, my->password, ssh);
    BackupModel restore(*to, true);
    restore.setFilePath(file);
    restore.setConfirmed(true);
    runToEnd(restore);
    ASSERT_TRUE(restore.finished()) << restore.log().toStdString();
    EXPECT_EQ(mariadbClient(*my, fresh, rows), mariadbClient(*my, original, rows));
    // The client's batch output escapes backslashes, so the single stored one is printed as two,
    // which takes four in this literal.
    EXPECT_EQ(mariadbClient(*my, fresh, rows).trimmed(), "1:it's,2:NULL,3:back\\\\slash");
}

INSTANTIATE_TEST_SUITE_P(Direct, MariaDBBackup, ::testing::Values(PostgresCase{"direct", false}),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Tunnel, MariaDBBackup, ::testing::Values(PostgresCase{"tunnel", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Covers both directions: a restore file that carries client commands, and a backup of a database
// whose name reads as an option of the dump tool.
TEST(MariaDBRestore, ClientCommandsInTheFileAreRefusedAndOptionLikeNamesStayNames)
{
    const auto my = mysqlServer();
    MARLOX_REQUIRE_SERVICE(my, "MARLOX_TEST_MYSQL");
    AppHarness harness;
    QTemporaryDir dir;
    const QString marker = dir.filePath("marker");
    const QString file = dir.filePath("hostile.sql");
    // The client knows two spellings for running a shell command, the word system and \!, and
    // either one would create the marker.
    writeFile(file, QString("SELECT 1;\nsystem touch %1\n\\! touch %1\n").arg(marker).toUtf8());
    Session *session = harness.add(mariaDBConfig(*my, my->database), my->password);
    BackupModel restore(*session, true);
    restore.setFilePath(file);
    restore.setConfirmed(true);
    runToEnd(restore);
    EXPECT_FALSE(restore.finished()) << restore.log().toStdString();
    EXPECT_FALSE(QFile::exists(marker));

    // The user may not see such a database, so the tool fails, but on the name.
    const QString victim = dir.filePath("victim");
    writeFile(victim, "keep me");
    Session *odd = harness.add(mariaDBConfig(*my, "--result-file=" + victim), my->password);
    BackupModel backup(*odd, false);
    backup.setFilePath(dir.filePath("odd.sql"));
    runToEnd(backup);
    // The quoted name in the tool's message shows that it arrived as a database name. Taken as an
    // option, it would have overwritten the victim file instead.
    EXPECT_TRUE(backup.log().contains("'--result-file=" + victim + "'")) << backup.log().toStdString();
    EXPECT_EQ(readText(victim), "keep me");
}

// A restore changes only the database its connection names, whatever the file says.
TEST(MariaDBRestore, ADumpOfAnotherDatabaseIsRefusedAndChangesNothing)
{
    const auto my = mysqlServer();
    MARLOX_REQUIRE_SERVICE(my, "MARLOX_TEST_MYSQL");
    AppHarness harness;
    QTemporaryDir dir;
    const QString other = uniqueName("marlox_tgt");
    const QString table = uniqueName("scope");
    mariadbClient(*my, my->database, QString("CREATE DATABASE %1").arg(other));
    const auto cleanup = qScopeGuard([&] {
        mariadbClient(*my, my->database, QString("DROP DATABASE IF EXISTS %1; DROP TABLE IF EXISTS %2").arg(other, table));
    });
    mariadbClient(*my, other, QString("CREATE TABLE %1 (id int); INSERT INTO %1 VALUES (1)").arg(table));
    const QString file = dir.filePath("tgt.sql");
    // With --databases the dump carries its own CREATE DATABASE and USE lines, so replaying it
    // would leave the connection's database for the one it names. The next line makes sure of that
    // before the test relies on it.
    mariadbDump(*my, {"--databases", other}, file);
    ASSERT_TRUE(readText(file).contains("USE `" + other + "`"));
    // Added after the dump so that a replay can be noticed: the untouched table reads "1,2", a
    // restored one only "1".
    mariadbClient(*my, other, QString("INSERT INTO %1 VALUES (2)").arg(table));
    const QString rows = QString("SELECT group_concat(id ORDER BY id) FROM %1").arg(table);
    // DATABASE() is the database the query is run in, so this counts whether the table has
    // appeared in the connection's own database.
    const QString tablesHere =
        QString("SELECT count(*) FROM information_schema.tables WHERE table_schema = DATABASE() AND table_name = '%1'")
            .arg(table);

    Session *session = harness.add(mariaDBConfig(*my, my->database), my->password);
    BackupModel restore(*session, true);
    restore.setFilePath(file);
    restore.setConfirmed(true);
    runToEnd(restore);
    EXPECT_FALSE(restore.finished()) << restore.log().toStdString();
    // The log opens with the refusal and the line of the file that caused it, where a restore that
    // goes ahead logs a command.
    EXPECT_TRUE(restore.log().startsWith("Not restored: line ")) << restore.log().toStdString();
    EXPECT_TRUE(restore.log().contains("creates the database \u201c" + other + "\u201d (CREATE DATABASE)"))
        << restore.log().toStdString();
    EXPECT_TRUE(restore.log().contains("may change only \u201c" + my->database + "\u201d")) << restore.log().toStdString();
    EXPECT_EQ(mariadbClient(*my, other, rows).trimmed(), "1,2") << "the other database keeps the row added after the dump";
    EXPECT_EQ(mariadbClient(*my, my->database, tablesHere).trimmed(), "0");

    // On a connection to the database the dump names, the same file restores.
    Session *own = harness.add(mariaDBConfig(*my, other), my->password);
    BackupModel back(*own, true);
    back.setFilePath(file);
    back.setConfirmed(true);
    runToEnd(back);
    EXPECT_TRUE(back.finished()) << back.log().toStdString();
    // Row 2 is gone because the dump replaces the table with the state it had when the dump was
    // taken.
    EXPECT_EQ(mariadbClient(*my, other, rows).trimmed(), "1");
}

// A restore file is outside input: it may not hand this computer's files to the server,
// nor start a program through the client's editor command.
TEST(MariaDBRestore, RestoreFilesReadNoLocalFileAndStartNoEditor)
{
    const auto my = mysqlServer();
    MARLOX_REQUIRE_SERVICE(my, "MARLOX_TEST_MYSQL");
    AppHarness harness;
    QTemporaryDir dir;
    const QString table = uniqueName("infile");
    const auto cleanup = qScopeGuard([&] { mariadbClient(*my, my->database, "DROP TABLE IF EXISTS " + table); });
    const QString secret = dir.filePath("secret.txt");
    writeFile(secret, "private line\n");
    const QString marker = dir.filePath("marker");
    // Both values are read before they are overwritten, and the guard is set up before the first
    // qputenv, so a failed ASSERT does not leave the changed variables to later tests.
    const QByteArray editor = qgetenv("EDITOR");
    const QByteArray visual = qgetenv("VISUAL");
    const auto restoreEnvironment = qScopeGuard([&] {
        qputenv("EDITOR", editor);
        qputenv("VISUAL", visual);
    });
    // The client finds its editor through these variables and child processes inherit them. With
    // touch as the editor, starting it leaves a marker file that can be checked.
    qputenv("EDITOR", ("touch " + marker).toUtf8());
    qputenv("VISUAL", ("touch " + marker).toUtf8());

    Session *session = harness.add(mariaDBConfig(*my, my->database), my->password);
    // The first file asks the client to send a local file to the server. The others call the
    // editor as \e on its own line, as \e inside a statement and as the bare word edit.
    const struct {
        const char *name;
        QString text;
    } files[] = {
        {"load data local infile",
         QString("CREATE TABLE %1 (line text);\nLOAD DATA LOCAL INFILE '%2' INTO TABLE %1;\n").arg(table, secret)},
        {"editor command", QString("SELECT 1;\n\\e\nSELECT 2;\n")},
        {"edit command", QString("SELECT 1 \\e\n;\nedit\nSELECT 2;\n")},
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        const QString path = dir.filePath("hostile.sql");
        writeFile(path, file.text.toUtf8());
        BackupModel restore(*session, true);
        restore.setFilePath(path);
        restore.setConfirmed(true);
        // Only the end of the run is awaited and finished() is not checked, since what counts is
        // the absence of side effects. A client stuck waiting for an editor would show up as a
        // timeout after 30 seconds.
        Started<void> run(restore.run());
        ASSERT_TRUE(waitUntil([&] { return run.done(); }, 30000)) << restore.log().toStdString();
        EXPECT_FALSE(QFile::exists(marker)) << restore.log().toStdString();
    }
    // The secret file has one line, so loading it would give 1. A count of 0 also needs the table
    // to exist, so the CREATE TABLE in the first file did run and only the load brought nothing
    // in.
    EXPECT_EQ(mariadbClient(*my, my->database, "SELECT count(*) FROM " + table).trimmed(), "0");
}
