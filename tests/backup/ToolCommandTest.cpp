// The command lines of the dump and restore tools, built without running anything.
#include "backup/BackupTools.h"
#include "backup/ToolCommand.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marlox;

namespace {

// Compares the command lines built for the dump and restore tools with literal expected lists:
// arguments, environment, option file, and where input comes from and output goes. The fixtures
// endpoint() and files() give the tests one connection and one set of paths, and each ToolCommands
// call turns them into a ToolCommand whose fields are then compared, so no tool is started. The
// archive test and the lookup test need real files and make them in temporary folders. The last
// test looks at the folders of the machine it runs on.
ToolEndpoint endpoint(DatabaseKind kind, SSLMode ssl = SSLMode::prefer)
{
    ToolEndpoint e;
    e.kind = kind;
    e.host = QStringLiteral("db.example");
    e.port = QStringLiteral("5433");
    e.user = QStringLiteral("ann");
    e.database = QStringLiteral("shop");
    e.sslMode = ssl;
    // The Mongo commands take this URI instead of the host and port above. Its port, 27017,
    // differs from 5433, so an expected list shows which of the two sources was used.
    e.mongoURI = QStringLiteral("mongodb://ann@db.example:27017/shop?directConnection=true");
    return e;
}

// Five different paths, so that an argument tells which one a command picked: backups write the
// .partial-1 file, the Postgres and MySQL restores read restore.sql, and the Mongo restore reads
// shop.dump itself.
ToolFiles files(const QString &program)
{
    return {program, QStringLiteral("/home/ann/shop.dump"), QStringLiteral("/home/ann/.shop.dump.partial-1"),
            QStringLiteral("/tmp/private/options"), QStringLiteral("/tmp/private/restore.sql")};
}

} // namespace

TEST(ToolCommand, PostgresBackupWritesBesideTheChosenFileAndNamesTheDatabaseAsAValue)
{
    const ToolCommand c = ToolCommands::backup(endpoint(DatabaseKind::postgres, SSLMode::verifyFull), "s3cret",
                                               files("/usr/bin/pg_dump"));
    EXPECT_EQ(c.program, "/usr/bin/pg_dump");
    // The --dbname value is a connection string of its own, dbname='shop', in which the quotes
    // keep the name a value. The password appears nowhere in the list; it travels in PGPASSWORD.
    EXPECT_EQ(c.arguments, QStringList({"-h", "db.example", "-p", "5433", "-U", "ann", "--no-password",
                                        "--format=custom", "--file=/home/ann/.shop.dump.partial-1",
                                        "--dbname=dbname='shop'"}));
    EXPECT_EQ(c.environment.value("PGPASSWORD"), "s3cret");
    EXPECT_EQ(c.environment.value("PGSSLMODE"), "verify-full");
    // The endpoint has no root certificate here, and the variable is then left out altogether, not
    // set to an empty value.
    EXPECT_FALSE(c.environment.contains("PGSSLROOTCERT"));
    EXPECT_FALSE(c.optionFile);
    // pg_dump writes its file itself through --file, so no output needs to be redirected. The
    // MySQL dump is the opposite case.
    EXPECT_TRUE(c.outputFile.isEmpty());
}

TEST(ToolCommand, PostgresRootCertificateReachesTheTools)
{
    ToolEndpoint e = endpoint(DatabaseKind::postgres, SSLMode::verifyFull);
    e.sslRootCert = QStringLiteral("/etc/ca.pem");
    EXPECT_EQ(ToolCommands::backup(e, "", files("pg_dump")).environment.value("PGSSLROOTCERT"), "/etc/ca.pem");
    EXPECT_EQ(ToolCommands::restore(e, "", files("pg_restore"), false).environment.value("PGSSLROOTCERT"),
              "/etc/ca.pem");
}

TEST(ToolCommand, PostgresDatabaseNamesThatLookLikeOptionsStayNames)
{
    EXPECT_EQ(ToolCommands::postgresDatabaseArgument("--file=/tmp/x"), "--dbname=dbname='--file=/tmp/x'");
    // The name is it's\here. Inside the quotes the apostrophe becomes \' and the backslash becomes
    // \\, and the C++ literal doubles each backslash once more.
    EXPECT_EQ(ToolCommands::postgresDatabaseArgument("it's\\here"), "--dbname=dbname='it\\'s\\\\here'");
    // An empty name still gets its pair of quotes, which is how a connection string spells an
    // empty value.
    EXPECT_EQ(ToolCommands::postgresDatabaseArgument(""), "--dbname=dbname=''");
}

// The file's first bytes decide, whatever its name says: a custom-format archive begins
// with "PGDMP", a tar archive carries "ustar" at byte 257; everything else is SQL text.
TEST(ToolCommand, PostgresArchivesAreKnownByTheirContentNotTheirName)
{
    QTemporaryDir dir;
    // Returns the path of the new file. The QFile closes when the lambda ends, so its bytes are on
    // disk before isPostgresArchive opens the path.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        // An ASSERT cannot stand here: it returns without a value, and this lambda returns the
        // file name.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // Each replacement is as long as what it replaces, so the block stays 1024 bytes and "ustar"
    // lies at bytes 257 to 261.
    QByteArray tar(1024, '\0');
    tar.replace(0, 7, "toc.dat");
    tar.replace(257, 5, "ustar");
    // The literals end at their first zero byte, so "PGDMP\x01\x0e\x00" writes 7 bytes. The last
    // case never calls write(): a file that cannot be found counts as not an archive and raises no
    // error.
    const struct {
        const char *name;
        QString path;
        bool archive;
    } cases[] = {
        {"custom format named .sql", write("pg_backup.sql", "PGDMP\x01\x0e\x00"), true},
        {"custom format named .dump", write("pg_backup.dump", "PGDMP\x01\x0e\x00"), true},
        {"custom format, upper-case name", write("PG.SQL", "PGDMP"), true},
        {"tar format", write("pg_backup.tar", tar), true},
        {"plain SQL named .dump", write("plain.dump", "--\n-- PostgreSQL database dump\n--\nSET x = 1;\n"), false},
        {"plain SQL named .sql", write("plain.sql", "SELECT 1;\n"), false},
        {"plain SQL mentioning PGDMP later", write("later.dump", "SELECT 'PGDMP';\n"), false},
        {"shorter than the header", write("short.dump", "PGD"), false},
        {"empty", write("empty.dump", ""), false},
        {"missing", dir.filePath("missing.dump"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ToolCommands::isPostgresArchive(c.path), c.archive) << c.name;
}

// Either client runs the private copy the restore checked.
TEST(ToolCommand, PostgresRestoreChoosesPsqlForPlainSQLOnly)
{
    // The last argument tells restore() that the file is plain SQL; the program path does not
    // decide it.
    const ToolCommand plain = ToolCommands::restore(endpoint(DatabaseKind::postgres), "pw", files("/usr/bin/psql"), true);
    // No file is named here, because the script reaches psql through its input. ON_ERROR_STOP
    // makes psql end at the first failing statement instead of running the rest.
    EXPECT_EQ(plain.arguments, QStringList({"-X", "-h", "db.example", "-p", "5433", "-U", "ann", "--no-password",
                                            "--dbname=dbname='shop'", "-v", "ON_ERROR_STOP=1"}));
    EXPECT_EQ(plain.input, ToolInput::restrictedPsql);
    EXPECT_EQ(plain.inputFile, "/tmp/private/restore.sql");

    const ToolCommand archive =
        ToolCommands::restore(endpoint(DatabaseKind::postgres), "pw", files("/usr/bin/pg_restore"), false);
    // pg_restore gets the checked copy as its last argument, so it needs no input.
    EXPECT_EQ(archive.arguments, QStringList({"--clean", "--if-exists", "--no-owner", "-h", "db.example", "-p", "5433",
                                              "-U", "ann", "--no-password", "--dbname=dbname='shop'",
                                              "/tmp/private/restore.sql"}));
    EXPECT_EQ(archive.input, ToolInput::none);
    // The check reads the script of what that restore runs, connecting nowhere.
    EXPECT_EQ(ToolCommands::postgresArchiveScript("/tmp/private/restore.dump"),
              QStringList({"--clean", "--if-exists", "--no-owner", "--verbose", "--file=-", "/tmp/private/restore.dump"}));
}

TEST(ToolCommand, MySQLPasswordGoesIntoTheOptionFileNeverOntoTheCommandLine)
{
    const ToolCommand backup = ToolCommands::backup(endpoint(DatabaseKind::mysql), "pa\"ss#;\\word",
                                                    files("/usr/bin/mariadb-dump"));
    // The MySQL clients accept --defaults-extra-file only as the first argument. --protocol=TCP
    // keeps a host called localhost from meaning the Unix socket, and "--" makes what follows a
    // database name even if it begins with a dash.
    EXPECT_EQ(backup.arguments,
              QStringList({"--defaults-extra-file=/tmp/private/options", "-h", "db.example", "-P", "5433",
                           "--protocol=TCP", "-u", "ann", "--single-transaction", "--routines", "--triggers",
                           "--events", "--", "shop"}));
    // The dump goes to standard output, so the command carries the file that output is written to.
    EXPECT_EQ(backup.outputFile, "/home/ann/.shop.dump.partial-1");
    ASSERT_TRUE(backup.optionFile);
    // The password pa"ss#;\word is put in quotes, where # and ; need no escape. Only the quote and
    // the backslash get a backslash before them.
    EXPECT_EQ(*backup.optionFile, QByteArray("[client]\npassword=\"pa\\\"ss#;\\\\word\"\n"));
    // "word" is the end of the password and holds nothing that would be escaped, so the search
    // finds it raw or quoted. It would also find a --password option.
    for (const QString &argument : backup.arguments)
        EXPECT_FALSE(argument.contains("word")) << argument.toStdString();
    // An account that may not read the events backs up the rest.
    EXPECT_FALSE(ToolCommands::backup(endpoint(DatabaseKind::mysql), "", files("mariadb-dump"), false)
                     .arguments.contains("--events"));
    // The echoed statement, the error number and the final line break are dropped; only the
    // server's sentence is left.
    EXPECT_EQ(ToolCommands::accessDenial("--------------\nSHOW EVENTS\n--------------\n\nERROR 1044 (42000) at line 1: "
                                         "Access denied for user 'ann'@'%' to database 'shop'\n"),
              "Access denied for user 'ann'@'%' to database 'shop'");
    EXPECT_EQ(ToolCommands::accessDenial("ERROR 2002 (HY000): Can't connect to server on 'db.example' (115)\n"),
              std::nullopt);
    // Error 1045 also says "Access denied", but it is a failed login and not a missing right, so
    // the words alone are not enough for a match.
    EXPECT_EQ(ToolCommands::accessDenial("ERROR 1045 (28000): Access denied for user 'ann'@'x' (using password: YES)"),
              std::nullopt);

    // The restore's client reads no option file of the user's, and runs the checked copy.
    const ToolCommand restore = ToolCommands::restore(endpoint(DatabaseKind::mysql), "pw", files("/usr/bin/mariadb"), false);
    EXPECT_EQ(restore.arguments,
              QStringList({"--defaults-file=/tmp/private/options", "-h", "db.example", "-P", "5433", "--protocol=TCP",
                           "-u", "ann", "--default-character-set=utf8mb4", "--local-infile=0", "--sandbox", "--",
                           "shop"}));
    EXPECT_EQ(restore.input, ToolInput::file);
    EXPECT_EQ(restore.inputFile, "/tmp/private/restore.sql");
    EXPECT_EQ(restore.optionFile, QByteArray("[client]\npassword=\"pw\"\n"));

    // Its question to the server goes over the same connection.
    const ToolCommand question = ToolCommands::mysqlQuestion(endpoint(DatabaseKind::mysql), "pw",
                                                             files("/usr/bin/mariadb"), "SELECT 'a', 1", "/tmp/a");
    // The first nine arguments run from --defaults-file to --default-character-set. After them the
    // two commands differ, since the question carries its SQL in --execute and needs no input.
    EXPECT_EQ(question.arguments.mid(0, 9), restore.arguments.mid(0, 9));
    EXPECT_EQ(question.arguments.mid(9),
              QStringList({"--batch", "--skip-column-names", "--execute=SELECT 'a', 1", "--", "shop"}));
    EXPECT_EQ(question.outputFile, "/tmp/a");
    EXPECT_EQ(question.optionFile, restore.optionFile);
    EXPECT_EQ(question.input, ToolInput::none);
}

TEST(ToolCommand, MySQLTLSOptionsFollowTheConnectionsMode)
{
    struct Case {
        SSLMode mode;
        QString ca;
        QStringList expected;
    };
    // With disable the certificate is ignored, and prefer adds no option at all. Only verifyFull
    // asks for the server's certificate to be verified.
    const QList<Case> cases{
        {SSLMode::disable, "/ca.pem", {"--skip-ssl"}},
        {SSLMode::prefer, "", {}},
        {SSLMode::require, "", {"--ssl"}},
        {SSLMode::require, "/ca.pem", {"--ssl", "--ssl-ca=/ca.pem"}},
        {SSLMode::verifyFull, "/ca.pem", {"--ssl", "--ssl-verify-server-cert", "--ssl-ca=/ca.pem"}},
    };
    for (const Case &c : cases) {
        ToolEndpoint e = endpoint(DatabaseKind::mysql, c.mode);
        e.sslRootCert = c.ca;
        const QStringList arguments = ToolCommands::backup(e, "", files("mariadb-dump")).arguments;
        // The TLS options stand between the user and --single-transaction. "ann" is at index 7, so
        // start is 8; for prefer end is 8 too and the slice is empty, while verifyFull with a
        // certificate gives end 11 and three options.
        const qsizetype start = arguments.indexOf("ann") + 1;
        const qsizetype end = arguments.indexOf("--single-transaction");
        EXPECT_EQ(arguments.mid(start, end - start), c.expected) << toString(c.mode).toStdString();
    }
}

TEST(ToolCommand, MongoPasswordGoesIntoTheConfigFile)
{
    const ToolCommand backup = ToolCommands::backup(endpoint(DatabaseKind::mongo), "p\"w:@/", files("/opt/mongodump"));
    EXPECT_EQ(backup.arguments,
              QStringList({"--config=/tmp/private/options",
                           "--uri=mongodb://ann@db.example:27017/shop?directConnection=true",
                           "--archive=/home/ann/.shop.dump.partial-1", "--gzip"}));
    ASSERT_TRUE(backup.optionFile);
    // In p"w:@/ only the quote is escaped. The value is a quoted string in the config file and not
    // part of the URI, so : @ and / stay as they are.
    EXPECT_EQ(*backup.optionFile, QByteArray("password: \"p\\\"w:@/\"\n"));

    const ToolCommand restore = ToolCommands::restore(endpoint(DatabaseKind::mongo), "pw", files("/opt/mongorestore"), false);
    // Skips --config and --uri. The archive is the chosen file here, not the checked copy the
    // other restores use.
    EXPECT_EQ(restore.arguments.mid(2), QStringList({"--archive=/home/ann/shop.dump", "--gzip", "--drop"}));
}

TEST(ToolCommand, ShownArgumentsMaskPasswords)
{
    // In a URI only the part between the user's colon and the @ is masked; user, host and database
    // stay readable.
    EXPECT_EQ(ToolCommands::shownArguments({"-u", "ann", "--password=secret", "--uri=mongodb://ann:pw@h:1/db"}),
              QStringList({"-u", "ann", "--password=***", "--uri=mongodb://ann:***@h:1/db"}));
    // Without a user the colon before the port must not be taken for the start of a password.
    EXPECT_EQ(ToolCommands::shownArguments({"--uri=mongodb://h:1/db"}), QStringList({"--uri=mongodb://h:1/db"}));
}

TEST(BackupToolsLookup, FindsTheFirstExecutableAndFallsBackToMySQLNames)
{
    QTemporaryDir first;
    QTemporaryDir second;
    // The file is closed before its mode changes. Without the execute bit it stays an ordinary
    // file, which the lookup has to pass over.
    const auto makeTool = [](const QTemporaryDir &folder, const QString &name, bool executable = true) {
        QFile file(folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
        file.close();
        if (executable)
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QStringList folders{first.path(), second.path()};
    EXPECT_FALSE(BackupTools::tool(DatabaseKind::mysql, false, folders));

    makeTool(second, "mysqldump");
    EXPECT_EQ(BackupTools::tool(DatabaseKind::mysql, false, folders), second.filePath("mysqldump"));
    // Both names now lie in the same folder, and the MariaDB one wins over the mysqldump found a
    // moment ago.
    makeTool(second, "mariadb-dump");
    EXPECT_EQ(BackupTools::tool(DatabaseKind::mysql, false, folders), second.filePath("mariadb-dump"));
    makeTool(first, "mariadb-dump", false); // not executable: skipped
    EXPECT_EQ(BackupTools::tool(DatabaseKind::mysql, false, folders), second.filePath("mariadb-dump"));

    // The folders hold tools by now, but none for these kinds, and a tool of another kind is not
    // offered instead.
    EXPECT_FALSE(BackupTools::tool(DatabaseKind::postgres, true, folders));
    EXPECT_FALSE(BackupTools::tool(DatabaseKind::sqlite, false, folders));
}

TEST(BackupToolsLookup, NotInstalledTextsNameThePackage)
{
    // The second argument asks for the restore client, mariadb; with false the text names the dump
    // tool, as in the two below.
    EXPECT_EQ(BackupTools::missingText(DatabaseKind::mysql, true),
              "mariadb is not installed. Install it with `sudo apt install mariadb-client` and try again.");
    EXPECT_EQ(BackupTools::missingText(DatabaseKind::postgres, false),
              "pg_dump is not installed. Install it with `sudo apt install postgresql-client` and try again.");
    EXPECT_EQ(BackupTools::missingText(DatabaseKind::mongo, false),
              "mongodump is not installed. Install the MongoDB Database Tools and try again.");
}

TEST(BackupToolsLookup, DefaultFoldersComeBeforePath)
{
    const QStringList folders = BackupTools::defaultFolders();
    // Stops the test here if the list is too short, since at() must not be called with an index
    // past the end.
    ASSERT_GE(folders.size(), 2);
    EXPECT_EQ(folders.at(0), "/usr/local/bin");
    EXPECT_EQ(folders.at(1), "/usr/bin");
    // The third folder depends on the machine, so it is checked only where this directory exists.
    if (QDir("/usr/lib/postgresql").exists()) {
        ASSERT_GE(folders.size(), 3);
        EXPECT_TRUE(folders.at(2).startsWith("/usr/lib/postgresql/"));
    }
}

