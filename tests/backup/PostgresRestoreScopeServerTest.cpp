// A PostgreSQL restore changes only the database its connection names: a plain file or a
// pg_dump archive that creates, changes, renames or drops another database is refused
// before anything of it runs, naming its line or the archive's entry. Each hostile file
// is first run through the real client as it would run (psql, pg_restore), to show that
// it does reach the other database.
#include "BackupTestSupport.h"

#include "backup/ToolCommand.h"
#include "session/SessionTestSupport.h"
#include "support/SqlEngines.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>

using namespace marlox;
using namespace marlox::test;

namespace {

// A database of the test user's own with a table "victim" holding one row.
struct OtherDatabase {
    const PostgresServer &server;
    QString name = uniqueName("marlox_other");

    explicit OtherDatabase(const PostgresServer &s) : server(s) { create(); }
    ~OtherDatabase() { drop(); }
    void drop() const
    {
        postgresAdmin(server, QString("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    }
    void create() const
    {
        drop();
        postgresAdmin(server, QString("CREATE DATABASE %1 OWNER %2").arg(name, server.user));
        postgresAdmin(server,
                      QString("CREATE TABLE victim (id int); INSERT INTO victim VALUES (7); ALTER TABLE victim OWNER TO %1")
                          .arg(server.user),
                      name);
    }
    // "7" while the database, its settings and its table are as they were.
    QString rows() const
    {
        const QString database =
            postgresAdmin(server, QString("SELECT datconnlimit || ' ' || (SELECT count(*) FROM pg_db_role_setting s "
                                          "WHERE s.setdatabase = d.oid) FROM pg_database d WHERE datname = '%1'")
                                      .arg(name))
                .trimmed();
        if (database.isEmpty())
            return "gone";
        if (database != "-1 0")
            return "changed: " + database;
        if (postgresAdmin(server, "SELECT count(*) FROM pg_tables WHERE tablename = 'victim'", name).trimmed() != "1")
            return "emptied";
        return postgresAdmin(server, "SELECT string_agg(id::text, ',') FROM victim", name).trimmed();
    }
};

QByteArray filled(QByteArray text, const QString &other)
{
    return text.replace("%1", other.toUtf8());
}

// An archive of `database` (custom or tar) whose comment entry pg_restore runs as `sql`:
// the entry's text is written over in place, at the same length, as an altered archive
// would be.
void alteredArchive(const PostgresServer &pg, const QString &database, const QString &format, const QString &sql,
                    const QString &path)
{
    const QByteArray placeholder = "COMMENT ON TABLE public.carrier IS '" + QByteArray(60, 'p') + "';";
    postgresAdmin(pg,
                  QString("CREATE TABLE carrier (id int); ALTER TABLE carrier OWNER TO %1; COMMENT ON TABLE carrier IS '%2'")
                      .arg(pg.user, QString(60, 'p')),
                  database);
    postgresTool(pg, "pg_dump", {"--format=" + format, "-f", path, postgresTarget(pg, database)});
    QByteArray archive = contents(path);
    QByteArray replacement = sql.toUtf8();
    replacement += QByteArray(placeholder.size() - replacement.size(), ' ');
    EXPECT_GE(archive.count(placeholder), 1);
    archive.replace(placeholder, replacement);
    writeFile(path, archive);
}

} // namespace

TEST(PostgresRestoreScope, FilesAndArchivesThatReachAnotherDatabaseAreRefusedAndLeaveItAlone)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    AppHarness harness;
    QTemporaryDir dir;
    OtherDatabase other(*pg);
    PostgresDatabases databases(*pg);
    const QString here = databases.create("marlox_here");
    ConnectionConfig config = postgresConfig(*pg);
    config.database = here;
    const auto plainFile = [&](const QString &name, const QByteArray &text) {
        const QString path = dir.filePath(name);
        writeFile(path, filled(text, other.name));
        return path;
    };
    // pg_dump --clean --create writes a drop and a creation of the database it dumps:
    // restored on a connection to another database, it would replace that one.
    const QString created = dir.filePath("created.sql");
    postgresTool(*pg, "pg_dump", {"--clean", "--create", "-f", created, postgresTarget(*pg, other.name)});
    const QString source = databases.create("marlox_src");
    const auto alteredArchiveOf = [&](const QString &format) {
        const QString path = dir.filePath("altered." + format);
        alteredArchive(*pg, source, format, "DROP DATABASE " + other.name + ";", path);
        postgresAdmin(*pg, "DROP TABLE carrier", source);
        return path;
    };
    struct Case {
        const char *name;
        QString path;
        QString refusal; // how the refusal begins
        QString doing;   // what it says the file does, %1 standing for the other database
    };
    const QList<Case> cases{
        {"a drop", plainFile("drop.sql", "SELECT 1;\n\nDROP DATABASE %1;\n"), "Not restored: line 3 of the file ",
         "drops the database \u201c%1\u201d (DROP DATABASE)"},
        {"a change of its settings, after a comment and a string that hide nothing",
         plainFile("settings.sql", "/* DROP DATABASE x; */ SELECT 'DROP DATABASE y;', $$;$$;\nALTER\n  DATABASE "
                                   "\"%1\" SET work_mem = '1MB';\n"),
         "Not restored: line 2 of the file ", "changes the database \u201c%1\u201d (ALTER DATABASE)"},
        {"a change of its connection limit", plainFile("limit.sql", "ALTER DATABASE %1 CONNECTION LIMIT 0;\n"),
         "Not restored: line 1 of the file ", "changes the database \u201c%1\u201d (ALTER DATABASE)"},
        {"a drop in lower case, of a quoted name, with its options",
         plainFile("lower.sql", "begin;\ncommit;\ndrop database if exists \"%1\" with (force);\n"),
         "Not restored: line 3 of the file ", "drops the database \u201c%1\u201d (DROP DATABASE)"},
        {"pg_dump --clean --create", created, "Not restored: line ",
         "drops the database \u201c%1\u201d (DROP DATABASE)"},
        {"a custom archive whose entry was altered", alteredArchiveOf("custom"), "Not restored: entry ",
         " of the archive (COMMENT TABLE carrier) drops the database \u201c%1\u201d (DROP DATABASE)"},
        {"a tar archive whose entry was altered", alteredArchiveOf("tar"), "Not restored: entry ",
         " of the archive (COMMENT TABLE carrier) drops the database \u201c%1\u201d (DROP DATABASE)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The client does reach the other database with it…
        int status = 0;
        if (ToolCommands::isPostgresArchive(c.path))
            postgresTool(*pg, "pg_restore", {"--clean", "--if-exists", "--no-owner", "-d", postgresTarget(*pg, here), c.path},
                         &status);
        else
            postgresTool(*pg, "psql", {"-X", "-v", "ON_ERROR_STOP=1", "-f", c.path, postgresTarget(*pg, here)}, &status);
        EXPECT_NE(other.rows(), "7");
        other.create();
        // …but the restore refuses it before anything of it runs.
        const std::unique_ptr<BackupModel> restore = confirmedRestore(*harness.add(config, pg->password), c.path);
        EXPECT_FALSE(restore->finished());
        EXPECT_TRUE(restore->log().startsWith(c.refusal)) << restore->log().toStdString();
        EXPECT_TRUE(restore->log().contains(QString(c.doing).arg(other.name)
                                            + ", but this restore may change only \u201c" + here + "\u201d"))
            << restore->log().toStdString();
        EXPECT_EQ(other.rows(), "7");
    }
}

// Files that name databases only inside strings, comments and bodies, or that change the
// connection's own database, restore.
TEST(PostgresRestoreScope, FilesThatStayInTheirDatabaseRestore)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    AppHarness harness;
    QTemporaryDir dir;
    PostgresDatabases databases(*pg);
    const QString here = databases.create("marlox_here");
    ConnectionConfig config = postgresConfig(*pg);
    config.database = here;
    const QString path = dir.filePath("kept.sql");
    writeFile(path, QString(R"sql(-- DROP DATABASE postgres;
CREATE TABLE kept (a text);
INSERT INTO kept VALUES ('DROP DATABASE x;
CREATE DATABASE y;'), ($q$ALTER DATABASE z RENAME TO w$q$);
/* ALTER DATABASE postgres /* nested */ OWNER TO nobody; */
COMMENT ON TABLE kept IS E'it\'s\nDROP DATABASE v;';
CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'SELECT 1 /* DROP DATABASE u; */';
ALTER DATABASE "%1" SET work_mem = '8MB';
)sql")
                        .arg(here)
                        .toUtf8());
    const std::unique_ptr<BackupModel> restore = confirmedRestore(*harness.add(config, pg->password), path);
    EXPECT_TRUE(restore->finished()) << restore->log().toStdString();
    EXPECT_EQ(postgresAdmin(*pg, "SELECT count(*) FROM kept", here).trimmed(), "2");
}
