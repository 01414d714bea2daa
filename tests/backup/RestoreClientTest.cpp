// The client a restore runs must fence off the file's own commands: psql with \restrict,
// the MariaDB client with --sandbox. What the clients answer when asked, a restore that
// meets an older one, and the clients of this machine.
#include "BackupTestSupport.h"

#include "backup/BackupTools.h"
#include "backup/RestoreClient.h"
#include "session/SessionTestSupport.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// Both refusals are only the first half of the sentence. Each case adds the client's path and the
// ending, as in "/opt/old/client does not.", so a change of wording is made in one place.
const QString kPsqlRefusal = "A plain-SQL PostgreSQL restore needs a psql that knows \\restrict (13.22, 14.19, "
                             "15.14, 16.10, 17.6 or later); ";
const QString kMariaDBRefusal = "A MySQL/MariaDB restore needs MariaDB's client (--sandbox); ";

// psql --help=commands of a client from before \restrict (15.3), abridged.
const QString kOldPsqlCommands = R"(General
  \copyright             show PostgreSQL usage and distribution terms
  \g [(OPTIONS)] [FILE]  execute query (and send result to file or |pipe);
  \q                     quit psql

Input/Output
  \copy ...              perform SQL COPY with data stream to the client host
  \i FILE                execute commands from file

Operating System
  \cd [DIR]              change the current working directory
  \setenv NAME [VALUE]   set or unset environment variable
  \! [COMMAND]           execute command in shell or start interactive shell
)";

// The same list of a client that knows it (15.18), abridged.
const QString kPsqlCommands = R"(General
  \copyright             show PostgreSQL usage and distribution terms
  \q                     quit psql

Connection
  \c[onnect] {[DBNAME|- USER|- HOST|- PORT|-] | conninfo}
                         connect to new database (currently "shop")
  \restrict RESTRICT_KEY
                         enter restricted mode with provided key
  \unrestrict RESTRICT_KEY
                         exit restricted mode if key matches
)";

// mariadb --help of 10.11.19, abridged.
const QString kMariaDBHelp = R"(mariadb  Ver 15.1 Distrib 10.11.19-MariaDB, for debian-linux-gnu (x86_64) using  EditLine wrapper
Usage: mariadb [OPTIONS] [database]
  -?, --help          Display this help and exit.
  --sandbox           Disallow commands that access the file system (except \P
                      without an argument and \e).
  -s, --silent        Be more silent. Print results with a tab as separator,

Variables (--variable-name=value)
sandbox                           FALSE
)";

// mariadb --help of 11.4, whose first line reads differently.
const QString kMariaDB114Help = R"(mariadb from 11.4.2-MariaDB, client 15.2 for linux-systemd (x86_64) using readline 5.1
  --sandbox           Disallow commands that access the file system (except \P
                      without an argument and \e).
)";

// mariadb --help of 10.11.6, from before --sandbox: the word comes up, the option does not.
const QString kOldMariaDBHelp = R"(mariadb  Ver 15.1 Distrib 10.11.6-MariaDB, for debian-linux-gnu (x86_64) using  EditLine wrapper
Usage: mariadb [OPTIONS] [database]
  --disconnect-on-expired-password
                      Disconnect when connected to a server with expired
                      password. If disabled, the client puts itself in
                      expired password sandbox mode even if --batch was
                      specified.
  -s, --silent        Be more silent. Print results with a tab as separator,
)";

// mysql --help of MySQL's own client, which has no sandbox mode.
const QString kMySQLHelp = R"(mysql  Ver 8.0.36 for Linux on x86_64 (MySQL Community Server - GPL)
Usage: mysql [OPTIONS] [database]
  -?, --help          Display this help and exit.
  --commands          Enable or disable processing of local mysql commands.
  --system-command    Enable or disable (by default) the 'system' mysql
                      command.
)";

} // namespace

TEST(RestoreClient, OnlyRestoresThatRunAClientOnTheFileAskIt)
{
    // The flag tells a plain SQL file from an archive: with true the restore runs psql, which
    // lists its backslash commands under --help=commands, and with false it runs pg_restore, which
    // is asked nothing.
    EXPECT_EQ(RestoreClient::probeArguments(DatabaseKind::postgres, true), QStringList{"--help=commands"});
    EXPECT_EQ(RestoreClient::probeArguments(DatabaseKind::postgres, false), std::nullopt) << "pg_restore";
    // MySQL and MariaDB clients accept --no-defaults only as the first argument, so the order of
    // this list matters. It keeps the machine's option files from changing the answer or making
    // the client stop on an option it does not know.
    EXPECT_EQ(RestoreClient::probeArguments(DatabaseKind::mysql, false), (QStringList{"--no-defaults", "--help"}));
    EXPECT_EQ(RestoreClient::probeArguments(DatabaseKind::mongo, false), std::nullopt);
    EXPECT_EQ(RestoreClient::probeArguments(DatabaseKind::sqlite, false), std::nullopt);
}

TEST(RestoreClient, ClientsThatCannotFenceOffTheFileAreNamedWithWhatIsNeeded)
{
    // No refusal means the client may be used. An empty answer is refused just like one that lacks
    // the option, so a client that cannot be started or says nothing does not pass. The two
    // MariaDB texts that pass begin with differently worded version lines, so the decision has to
    // rest on the option being listed.
    const struct {
        const char *name;
        DatabaseKind kind;
        QString answer;
        std::optional<QString> refusal;
    } cases[] = {
        {"psql with \\restrict", DatabaseKind::postgres, kPsqlCommands, std::nullopt},
        {"psql from before \\restrict", DatabaseKind::postgres, kOldPsqlCommands, kPsqlRefusal + "/opt/old/client does not."},
        {"psql that did not answer", DatabaseKind::postgres, QString(), kPsqlRefusal + "/opt/old/client does not."},
        {"MariaDB 10.11.19", DatabaseKind::mysql, kMariaDBHelp, std::nullopt},
        {"MariaDB 11.4", DatabaseKind::mysql, kMariaDB114Help, std::nullopt},
        {"MariaDB from before --sandbox", DatabaseKind::mysql, kOldMariaDBHelp,
         kMariaDBRefusal + "/opt/old/client does not have it."},
        {"MySQL's own client", DatabaseKind::mysql, kMySQLHelp, kMariaDBRefusal + "/opt/old/client does not have it."},
        {"a client that did not answer", DatabaseKind::mysql, QString(),
         kMariaDBRefusal + "/opt/old/client does not have it."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The path is only put into the message; the answer is passed in as text, so nothing has
        // to exist at /opt/old/client.
        EXPECT_EQ(RestoreClient::refusal(c.kind, "/opt/old/client", c.answer), c.refusal);
    }
}

// An older client would meet the restore's first line and fail there, or run a file's
// commands unfenced: the restore stops before the client reads the file, and says why.
TEST(RestoreClient, ARestoreThatMeetsAnOlderClientStopsWithWhatItNeeds)
{
    // `help` is what the client answers when asked, and `runError` is what it would say if it were
    // run on the file after all. The %1 in `refusal` stands for the client's full path, which is
    // known only once the case has its temporary folder.
    const struct {
        const char *name;
        DatabaseKind kind;
        QString client;
        QString help;
        QString runError;
        QString refusal;
    } cases[] = {
        {"psql 15.3", DatabaseKind::postgres, "psql", kOldPsqlCommands, "psql:<stdin>:1: invalid command \\restrict",
         kPsqlRefusal + "%1 does not."},
        {"MySQL's own client", DatabaseKind::mysql, "mysql", kMySQLHelp, "mysql: [ERROR] unknown option '--sandbox'.",
         kMariaDBRefusal + "%1 does not have it."},
        {"MariaDB 10.11.6", DatabaseKind::mysql, "mariadb", kOldMariaDBHelp, "mariadb: unknown option '--sandbox'",
         kMariaDBRefusal + "%1 does not have it."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own harness and folder, so a "ran" record or a client left by one
        // case cannot be seen by the next.
        AppHarness harness;
        QTemporaryDir dir;
        const QString tools = dir.filePath("tools");
        const QString record = dir.filePath("record");
        // Both folders must exist before the clients are written, as one holds the programs and
        // the other what they record.
        QDir().mkpath(tools);
        QDir().mkpath(record);
        const QString client = tools + "/" + c.client;
        writeOldClient(client, record, c.help, c.runError);
        // A plain SQL file must go to psql even with a pg_restore beside it; the check of
        // program() below would show a wrong choice.
        if (c.kind == DatabaseKind::postgres)
            writeStandIn(tools + "/pg_restore", record, 0);

        ConnectionConfig config(QStringLiteral("old client"), c.kind);
        // Names under .example are reserved and lead to no server, so the case depends on none:
        // the refusal has to come without a connection.
        config.host = "db.example";
        config.user = "ann";
        config.database = "shop";
        Session *session = harness.add(config, QString("pw"));
        const QString file = dir.filePath("shop.sql");
        // The file holds no client command at all, so it is the client that causes the refusal and
        // not what the file says.
        writeFile(file, "CREATE TABLE t (a int);\n");
        // The list of folders holds only the one made above, so a newer client installed on the
        // machine is not picked up instead.
        BackupModel restore(*session, true, {tools});
        restore.setFilePath(file);
        restore.setConfirmed(true);
        // These two checks stop the case early if its setup is wrong. With the path set and the
        // restore confirmed it can run, so the refusal below comes from the run itself and not
        // from a restore that was not ready.
        ASSERT_EQ(restore.program(), client);
        ASSERT_TRUE(restore.canRun());

        runToEnd(restore);
        // The log must equal the refusal exactly, for example ending in "tools/psql does not." for
        // the first case. If the client had been run, its own error, such as the invalid command
        // one, would stand there instead.
        EXPECT_EQ(restore.log(), c.refusal.arg(client));
        EXPECT_FALSE(restore.finished());
        EXPECT_FALSE(restore.running());
        // The log alone would not prove that the client stayed away from the file, so this looks
        // for the record of a run and prints it if there is one.
        EXPECT_FALSE(QFile::exists(record + "/ran")) << "the old client read the file: " << readText(record + "/ran").toStdString();
    }
}

// The clients this machine restores with: Debian's psql and MariaDB client.
TEST(RestoreClient, TheClientsOfThisMachineRestore)
{
    // This test uses the real programs in the default folders and does not skip itself: a machine
    // without psql or a MariaDB client fails it.
    const QStringList folders = BackupTools::defaultFolders();
    const std::optional<QString> psql = BackupTools::find("psql", folders);
    const std::optional<QString> mariadb = BackupTools::tool(DatabaseKind::mysql, true, folders);
    // Both are asserted before they are dereferenced below, since reading an empty optional is
    // undefined.
    ASSERT_TRUE(psql);
    ASSERT_TRUE(mariadb);
    // No value from check() means no refusal, so each client has really been asked and has shown
    // the option it needs.
    EXPECT_EQ(runTask(RestoreClient::check(DatabaseKind::postgres, true, *psql)), std::nullopt);
    EXPECT_EQ(runTask(RestoreClient::check(DatabaseKind::mysql, false, *mariadb)), std::nullopt);
    // No such program exists, so a check that tried to ask it would get no answer. The result
    // without a refusal shows that an archive restore skips the question, in line with
    // probeArguments() giving no arguments for it.
    EXPECT_EQ(runTask(RestoreClient::check(DatabaseKind::postgres, false, "/no/such/pg_restore")), std::nullopt)
        << "pg_restore reads no client commands from the file";
}
