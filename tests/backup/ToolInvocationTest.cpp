// A backup's or restore's whole invocation, decided from the connection, the tunnel and
// the files before anything runs: where the tools connect, what they get, and the line
// the log shows for it.
#include "backup/ToolInvocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marlox;

namespace {

// Builds whole invocations from a request and checks both halves of the result: the command that
// would run and the line shown for it. request() fills in a ToolRunRequest for one kind of
// database and one direction, plainSQL() marks it as SQL text, and ToolInvocations::invocation()
// turns it into a ToolInvocation without starting a tool. Two further functions are tested
// directly: runsPsql(), which needs real files because it goes by their content, and endpoint(),
// which resolves host, port and certificate.
ToolRunRequest request(DatabaseKind kind, bool restore, const QString &tool, const QString &chosen,
                       std::optional<quint16> tunnelPort = std::nullopt)
{
    ToolRunRequest r;
    r.config = ConnectionConfig(QStringLiteral("shop"), kind);
    r.config.host = QStringLiteral("db.example");
    r.config.port = 5433;
    r.config.user = QStringLiteral("ann");
    r.config.database = QStringLiteral("shop");
    r.tunnelPort = tunnelPort;
    r.restore = restore;
    // The tests search arguments and shown lines for this text. It has no character that needs
    // escaping, so a plain search is enough to find it.
    r.password = QStringLiteral("s3cret");
    r.files.program = QStringLiteral("/usr/bin/") + tool;
    r.files.chosenFile = QStringLiteral("/home/ann/") + chosen;
    // A backup has a file to write and no checked copy; a restore has the copy and no file to
    // write. For shop.dump the written file is /home/ann/.shop.dump.partial-1, in the same folder
    // as the chosen one.
    r.files.writtenFile = restore ? QString() : QStringLiteral("/home/ann/.") + chosen + QStringLiteral(".partial-1");
    r.files.optionFile = QStringLiteral("/tmp/private/options");
    r.files.checkedCopy = restore ? QStringLiteral("/tmp/private/restore.sql") : QString();
    return r;
}

// Works on its own copy and returns it, so that a request can be marked inside a braced list of
// cases.
ToolRunRequest plainSQL(ToolRunRequest r)
{
    r.plainSQL = true;
    return r;
}

} // namespace

TEST(ToolInvocation, ShownLineNamesTheChosenFileTheTunnelAndNoSecret)
{
    struct Case {
        const char *name;
        ToolRunRequest request;
        QString shown;
    };
    const QString mysqlConnect = "--defaults-extra-file=/tmp/private/options -h db.example -P 5433 --protocol=TCP -u ann";
    const QList<Case> cases{
        {"postgres backup", request(DatabaseKind::postgres, false, "pg_dump", "shop.dump"),
         "$ /usr/bin/pg_dump -h db.example -p 5433 -U ann --no-password --format=custom --file=/home/ann/shop.dump "
         "--dbname=dbname='shop'\n"},
        {"postgres backup through a tunnel", request(DatabaseKind::postgres, false, "pg_dump", "shop.dump", 40001),
         "$ /usr/bin/pg_dump -h 127.0.0.1 -p 40001 -U ann --no-password --format=custom --file=/home/ann/shop.dump "
         "--dbname=dbname='shop'\n"},
        {"postgres restore of plain SQL", plainSQL(request(DatabaseKind::postgres, true, "psql", "shop.SQL")),
         "$ /usr/bin/psql -X -h db.example -p 5433 -U ann --no-password --dbname=dbname='shop' -v ON_ERROR_STOP=1\n"},
        {"postgres restore of an archive", request(DatabaseKind::postgres, true, "pg_restore", "shop.backup"),
         "$ /usr/bin/pg_restore --clean --if-exists --no-owner -h db.example -p 5433 -U ann --no-password "
         "--dbname=dbname='shop' /home/ann/shop.backup\n"},
        {"mysql backup", request(DatabaseKind::mysql, false, "mariadb-dump", "shop.sql"),
         "$ /usr/bin/mariadb-dump " + mysqlConnect + " --single-transaction --routines --triggers --events -- shop\n"},
        {"mysql restore through a tunnel", request(DatabaseKind::mysql, true, "mariadb", "shop.sql", 40001),
         "$ /usr/bin/mariadb --defaults-file=/tmp/private/options -h 127.0.0.1 -P 40001 --protocol=TCP -u ann "
         "--default-character-set=utf8mb4 --local-infile=0 --sandbox -- shop\n"},
        {"mongo backup through a tunnel", request(DatabaseKind::mongo, false, "mongodump", "shop.archive", 40001),
         "$ /usr/bin/mongodump --config=/tmp/private/options "
         "--uri=mongodb://ann@127.0.0.1:40001/shop?directConnection=true --archive=/home/ann/shop.archive --gzip\n"},
        {"mongo restore", request(DatabaseKind::mongo, true, "mongorestore", "shop.archive"),
         "$ /usr/bin/mongorestore --config=/tmp/private/options "
         "--uri=mongodb://ann@db.example:5433/shop?directConnection=true --archive=/home/ann/shop.archive --gzip "
         "--drop\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolInvocation invocation = ToolInvocations::invocation(c.request);
        EXPECT_EQ(invocation.shownLine, c.shown);
        EXPECT_EQ(invocation.command.program, c.request.files.program);
        EXPECT_FALSE(invocation.shownLine.contains("s3cret"));
        // The real arguments are searched as well, since they are built with other paths than the
        // shown line and a masked line would not prove them free of the password.
        for (const QString &argument : invocation.command.arguments)
            EXPECT_FALSE(argument.contains("s3cret")) << argument.toStdString();
        // The tool itself writes the hidden file, which replaces the chosen one only on success.
        if (!c.request.restore && c.request.config.kind != DatabaseKind::mysql) {
            // MySQL is left out above because its dump is redirected: the file is in outputFile
            // and not among the arguments.
            EXPECT_TRUE(invocation.command.arguments.join(' ').contains(c.request.files.writtenFile));
        }
    }
}

TEST(ToolInvocation, RestoreClientsCanStartNoEditorAndReadNoLocalFiles)
{
    struct Case {
        const char *name;
        ToolRunRequest request;
    };
    const QList<Case> restores{
        {"psql", plainSQL(request(DatabaseKind::postgres, true, "psql", "shop.sql"))},
        {"pg_restore", request(DatabaseKind::postgres, true, "pg_restore", "shop.dump")},
        {"mariadb", request(DatabaseKind::mysql, true, "mariadb", "shop.sql")},
        {"mongorestore", request(DatabaseKind::mongo, true, "mongorestore", "shop.archive")},
    };
    for (const Case &c : restores) {
        SCOPED_TRACE(c.name);
        const ToolCommand command = ToolInvocations::invocation(c.request).command;
        // "false" is the standard command that does nothing and reports failure, so a client that
        // tries to open an editor gets a failed one.
        for (const char *editor : {"EDITOR", "VISUAL", "PSQL_EDITOR"})
            EXPECT_EQ(command.environment.value(editor), "false") << editor;
    }
    // Index 2 is the mariadb entry of the list above, so the order of that list matters here.
    const QStringList mariadb = ToolInvocations::invocation(restores[2].request).command.arguments;
    // The option counts only before "--"; after it, it would be read as a name. The check for >= 0
    // is needed because indexOf gives -1 for a missing option, which would pass the comparison on
    // its own.
    EXPECT_TRUE(mariadb.indexOf("--local-infile=0") >= 0 && mariadb.indexOf("--local-infile=0") < mariadb.indexOf("--"));

    // A backup reads no file of the user's, so it runs in the plain environment.
    const ToolCommand backup = ToolInvocations::invocation(request(DatabaseKind::mysql, false, "mariadb-dump", "a.sql")).command;
    EXPECT_FALSE(backup.environment.contains("EDITOR"));
}

TEST(ToolInvocation, PlainSQLFilesRestoreThroughPsqlOnPostgresOnly)
{
    QTemporaryDir dir;
    // The names are crossed on purpose: the archive ends in .sql and the SQL text in .dump, so a
    // choice made by file name would fail both ways.
    const QString archive = dir.filePath("dump.sql");
    const QString plain = dir.filePath("plain.dump");
    for (const auto &[path, bytes] : {std::pair{archive, QByteArray("PGDMP\x01\x0e")},
                                      std::pair{plain, QByteArray("SELECT 1;\n")}}) {
        // The file closes at the end of each turn of the loop, so both are complete before
        // runsPsql reads them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    struct Case {
        DatabaseKind kind;
        bool restore;
        QString file;
        bool psql;
    };
    // Only the first case meets all three conditions: Postgres, a restore, and a file that is
    // plain SQL. Each of the others breaks exactly one of them.
    const QList<Case> cases{
        {DatabaseKind::postgres, true, plain, true},
        {DatabaseKind::postgres, true, archive, false},
        {DatabaseKind::postgres, false, plain, false},
        {DatabaseKind::mysql, true, plain, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToolInvocations::runsPsql(c.kind, c.restore, c.file), c.psql) << c.file.toStdString();

    ToolRunRequest plainRequest = request(DatabaseKind::postgres, true, "psql", "shop.dump");
    // invocation() goes by this flag. The chosen file is called shop.dump and is never created, so
    // neither its name nor its content could lead to psql.
    plainRequest.plainSQL = true;
    const ToolCommand command = ToolInvocations::invocation(plainRequest).command;
    EXPECT_EQ(command.input, ToolInput::restrictedPsql);
    EXPECT_EQ(command.inputFile, "/tmp/private/restore.sql");
    ToolRunRequest archiveRequest = request(DatabaseKind::postgres, true, "pg_restore", "shop.sql");
    // The archive is called shop.sql and still goes to pg_restore, which reads the checked copy
    // and not the chosen path.
    EXPECT_EQ(ToolInvocations::invocation(archiveRequest).command.arguments.last(), "/tmp/private/restore.sql");
}

TEST(ToolInvocation, EndpointFollowsTheTunnelAndExpandsTheRootCertificate)
{
    ConnectionConfig config(QStringLiteral("pg"), DatabaseKind::postgres);
    config.host = QStringLiteral("db.example");
    config.port = 5432;
    config.sslMode = SSLMode::verifyFull;
    config.sslRootCert = QStringLiteral("~/ca.pem");
    // Without a tunnel port the host and port are the connection's own, the port turned from a
    // number into text.
    const ToolEndpoint direct = ToolInvocations::endpoint(config, std::nullopt);
    EXPECT_EQ(direct.host, "db.example");
    EXPECT_EQ(direct.port, "5432");
    EXPECT_EQ(direct.sslMode, SSLMode::verifyFull);
    // The leading ~ is replaced by the home folder here, because no shell stands between the
    // program and the tool to expand it.
    EXPECT_EQ(direct.sslRootCert, QDir::homePath() + "/ca.pem");
    // A tunnel replaces host and port together: the tools connect to its local end, and 5432 is no
    // longer used.
    const ToolEndpoint tunnelled = ToolInvocations::endpoint(config, 61000);
    EXPECT_EQ(tunnelled.host, "127.0.0.1");
    EXPECT_EQ(tunnelled.port, "61000");
}
