// A plain-SQL PostgreSQL restore drops only the \restrict and \unrestrict lines pg_dump
// writes itself: a line of data that reads like one, inside a string, a quoted name, a
// dollar-quoted body or COPY data, reaches the server as it stands. Dumps of pg_dump in
// each plain form are restored by the program and read back with psql.
#include "BackupTestSupport.h"

#include "session/SessionTestSupport.h"
#include "support/SqlEngines.h"

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

TEST(PostgresRestoreLines, LinesThatReadLikeRestrictInsideStringsNamesAndBodiesComeBackUnchanged)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    AppHarness harness;
    QTemporaryDir dir;
    PostgresDatabases databases(*pg);
    const QString original = databases.create("marlox_lines");
    const QString setup = R"sql(
CREATE TABLE lines (id int PRIMARY KEY, "note
\restrict in a name" text);
INSERT INTO lines VALUES
  (1, E'first\n\\restrict zz\nlast'),
  (2, E'a\n\\unrestrict k\nb'),
  (3, E'cr lf\r\n\\restrict q\r\nend\\'),
  (4, E'\\restrict at the start');
COMMENT ON TABLE lines IS E'c\n\\unrestrict w\nd';
CREATE FUNCTION said() RETURNS text LANGUAGE plpgsql AS $f$
BEGIN
  RETURN 'x
\unrestrict in a body
y';
END $f$;
)sql";
    postgresTool(*pg, "psql", {"-X", "-v", "ON_ERROR_STOP=1", "-c", setup, postgresTarget(*pg, original)});
    const QString summary =
        R"(SELECT md5(string_agg(id || ':' || "note
\restrict in a name", '|' ORDER BY id)) || ' ' || md5(obj_description('lines'::regclass)) || ' ' || md5(said()) FROM lines)";
    const QString expected =
        postgresTool(*pg, "psql", {"-X", "-At", "-c", summary, postgresTarget(*pg, original)}).trimmed();
    ASSERT_EQ(expected.split(' ').size(), 3) << expected.toStdString();

    ConnectionConfig target = postgresConfig(*pg);
    for (const QStringList &flags : QList<QStringList>{{}, {"--inserts"}, {"--column-inserts"}}) {
        SCOPED_TRACE(flags.join(' ').toStdString());
        const QString file = dir.filePath("lines.sql");
        postgresTool(*pg, "pg_dump", QStringList{"--no-owner", "-f", file} + flags + QStringList{postgresTarget(*pg, original)});
        ASSERT_TRUE(readText(file).contains("\n\\restrict ")) << "pg_dump writes its own \\restrict line";
        if (!flags.isEmpty())
            ASSERT_TRUE(readText(file).contains("first\n\\restrict zz\nlast"));

        const QString fresh = databases.create("marlox_lines");
        target.id = QUuid::createUuid();
        target.database = fresh;
        const std::unique_ptr<BackupModel> restore = confirmedRestore(*harness.add(target, pg->password), file);
        EXPECT_TRUE(restore->finished()) << restore->log().toStdString();
        int status = 0;
        EXPECT_EQ(postgresTool(*pg, "psql", {"-X", "-At", "-c", summary, postgresTarget(*pg, fresh)}, &status).trimmed(),
                  expected);
    }
}
