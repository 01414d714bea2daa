// Plain SQL files read as psql reads them: the restore drops only the \restrict and
// \unrestrict lines that are meta-commands, and finds the statements that create,
// change or drop another database, whatever strings, names, bodies, comments and COPY
// data hold, and under either standard_conforming_strings the server may start with.
#include "backup/PostgresRestoreScope.h"
#include "backup/PsqlRestoreFilter.h"

#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cctype>

using namespace marlox;
using namespace marlox::test;

namespace {

// Feeds the file to the filter in pieces of `chunk` bytes, the last one shorter when the size does
// not divide evenly, and joins everything that comes back. `chunk` must be above zero, or the loop
// would not move on.
QByteArray filtered(const QByteArray &file, qsizetype chunk)
{
    // A fixed key keeps the runs repeatable. It does not show up in the result, because the line
    // that carries it comes from header(), which is not called here.
    PsqlRestoreFilter filter("KEY");
    QByteArray out;
    for (qsizetype i = 0; i < file.size(); i += chunk)
        out += filter.push(QByteArrayView(file).sliced(i, std::min(chunk, file.size() - i)));
    // finish() has to come after the last push(): it hands over what the filter has not given out
    // yet, so leaving it out could lose the end of the file.
    return out + filter.finish();
}

// "line command database" for a finding, "line ? what" for what cannot be read.
QString described(const QByteArray &file, const QString &database = "shop")
{
    // Unlike filtered(), this gives the whole file in one push. The finding is read only after
    // finish(), and the reference to it points into `scope`, so the text is built before `scope`
    // goes away.
    PostgresRestoreScope scope(database, false);
    scope.push(file);
    scope.finish();
    const std::optional<PostgresRestoreScope::Finding> &finding = scope.finding();
    if (!finding)
        return QStringLiteral("none");
    // This case is tested first because such a finding has no database name to print. The question
    // mark keeps it apart from a normal finding, as in "1 ? names the database with the psql
    // variable :"USER"".
    if (!finding->unreadable.isEmpty())
        return QStringLiteral("%1 ? %2").arg(finding->line).arg(finding->unreadable);
    // The line number fills %1, then one call fills %2 and %3 in a single pass, so a percent sign
    // in a database name is not taken for a place to fill. A drop on the second line gives "2 DROP
    // DATABASE other".
    return QStringLiteral("%1 %2 %3").arg(finding->line).arg(finding->command, QString::fromUtf8(finding->database));
}

} // namespace

TEST(PsqlRestoreFilter, DropsOnlyTheRestrictLinesPsqlTakesForMetaCommandsWhateverTheChunks)
{
    const QByteArray kept = "SET standard_conforming_strings = on;\n"
                            "CREATE TABLE t (id int, \"a\n\\restrict in a name\" text);\n"
                            "COMMENT ON TABLE t IS 'c\n\\unrestrict in a string\nd';\n"
                            "INSERT INTO t VALUES (1, 'ends in a backslash\\'), (2, E'it\\'s\n\\restrict x\n');\n"
                            "CREATE FUNCTION f() RETURNS text LANGUAGE sql AS $f$SELECT $$\n\\unrestrict in a body\n$$$f$;\n"
                            "/* a comment /* nested\n\\restrict in a comment\n*/ still\n\\restrict in a comment */\n"
                            "COPY t (id, \"a\n\\restrict in a name\") FROM stdin;\n"
                            "1\t\\restrict kept as data\n"
                            "\\.\n"
                            "SELECT 'a'\n-- a quote goes on after a line end and comments after it\n"
                            "'\n\\restrict in a string that goes on\n';\n";
    // Only the two outer lines stand where psql reads commands, so exactly `kept` must be left.
    // Their key is abc and the filter's is KEY: the lines are dropped whatever key they carry.
    const QByteArray file = "\\restrict abc\n" + kept + "\\unrestrict abc\n";
    for (qsizetype chunk : {1, 3, 7, 1000})
        EXPECT_EQ(filtered(file, chunk), kept) << chunk;
    // The filter's own line comes separately from the filtered text and ends with a line feed, so
    // the file's first line stays a line of its own.
    EXPECT_EQ(PsqlRestoreFilter("KEY").header(), "\\restrict KEY\n");

    // A file that turns standard_conforming_strings off: a backslash escapes the quote.
    EXPECT_EQ(filtered("SET standard_conforming_strings = off;\nSELECT 'a\\'\n\\restrict kept\n';\n\\unrestrict k\n", 5),
              "SET standard_conforming_strings = off;\nSELECT 'a\\'\n\\restrict kept\n';\n");
    // Without such a line, the server's own setting decides: a line that is a
    // meta-command only under one of them stays.
    EXPECT_EQ(filtered("SELECT 'a\\';\n\\restrict kept\n", 4), "SELECT 'a\\';\n\\restrict kept\n");
    // A string in E'…' goes on with its backslash escapes after a line end.
    EXPECT_EQ(filtered("SELECT E'a'\n'b\\'\n\\restrict kept\n';\n", 6), "SELECT E'a'\n'b\\'\n\\restrict kept\n';\n");
    // Other meta-commands stay, for psql to refuse.
    EXPECT_EQ(filtered("SELECT 1;\n\\! touch /tmp/x\n\\restrictx\n", 8), "SELECT 1;\n\\! touch /tmp/x\n\\restrictx\n");
}

TEST(PsqlRestoreFilter, KeysAreRandomAndAlphanumeric)
{
    // Without a key given, each filter makes its own, so two built one after the other must
    // differ.
    const PsqlRestoreFilter a;
    const PsqlRestoreFilter b;
    EXPECT_NE(a.key(), b.key());
    EXPECT_EQ(a.key().size(), 32);
    // The key stands unquoted on the \restrict line, where a space, quote or backslash could be
    // read as something other than part of it. The cast is needed because isalnum() is undefined
    // for negative char values.
    for (char c : a.key())
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
}

TEST(PostgresRestoreScope, FindsEveryCreationChangeAndDropOfAnotherDatabase)
{
    const struct {
        const char *name;
        QByteArray file;
        QString finding;
    } cases[] = {
        {"a drop", "SELECT 1;\nDROP DATABASE other;\n", "2 DROP DATABASE other"},
        {"a drop of a quoted name, with its options", "drop database if exists \"Other\" with (force);\n",
         "1 DROP DATABASE Other"},
        {"a creation", "CREATE DATABASE other TEMPLATE template0;\n", "1 CREATE DATABASE other"},
        {"a rename", "ALTER DATABASE other RENAME TO shop_old;\n", "1 ALTER DATABASE other"},
        {"an unquoted name in upper case, over lines", "ALTER\n  DATABASE Other\n  OWNER TO ann;\n",
         "1 ALTER DATABASE other"},
        {"a statement after \\; on one line", "SELECT 1 \\; DROP DATABASE other;\n", "1 DROP DATABASE other"},
        {"pg_dump --clean --create", "\\restrict k\nSET client_encoding = 'UTF8';\nDROP DATABASE shop_src;\n"
                                     "CREATE DATABASE shop_src WITH TEMPLATE = template0;\n\\connect shop_src\n",
         "3 DROP DATABASE shop_src"},
        {"a string that ends before the drop under standard_conforming_strings",
         "SELECT 'a\\'; DROP DATABASE other; --';\n", "1 DROP DATABASE other"},
        {"a name psql takes from a variable", "DROP DATABASE :\"USER\";\n",
         "1 ? names the database with the psql variable :\"USER\""},
        {"a name with Unicode escapes", "DROP DATABASE U&\"\\0073hop\";\n",
         "1 ? names the database with Unicode escapes (U&\"\u2026\")"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(described(c.file), c.finding) << c.name;

    // These must give no finding. The parenthesis case is one statement that begins with SELECT,
    // since the semicolon inside does not end it. SHOP folds to shop, the connection's own
    // database. With standard_conforming_strings off, 'a\'; DROP DATABASE other; --' is a single
    // string; the same text without the SET line is a finding in the table above.
    const struct {
        const char *name;
        QByteArray file;
    } kept[] = {
        {"strings, names, bodies and comments",
         "-- DROP DATABASE a;\nSELECT 'DROP DATABASE b;', \"DROP DATABASE c\", $x$\nDROP DATABASE d;\n$x$;\n"
         "/* DROP DATABASE e; /* nested */ DROP DATABASE f; */\nSELECT E'it\\'s; DROP DATABASE g;';\n"},
        {"COPY data, after a header over two lines", "COPY t (\"a\nb\") FROM stdin;\nDROP DATABASE other;\n\\.\n"},
        {"a function's body", "CREATE FUNCTION f() RETURNS void LANGUAGE sql AS 'DROP DATABASE other';\n"},
        {"inside parentheses, where psql sends nothing", "SELECT (1; DROP DATABASE other);\n"},
        {"the connection's own database", "ALTER DATABASE shop SET work_mem = '8MB';\nALTER DATABASE \"shop\" "
                                          "RESET ALL;\nALTER DATABASE SHOP CONNECTION LIMIT 5;\n"},
        {"a string that goes on after standard_conforming_strings is off",
         "SET standard_conforming_strings = off;\nSELECT 'a\\'; DROP DATABASE other; --';\n"},
        {"what the server refuses", "DROP DATABASE;\nDROP DATABASE 'other';\n"},
    };
    for (const auto &c : kept)
        EXPECT_EQ(described(c.file), "none") << c.name;

    // The server cuts a name at 63 bytes.
    const QByteArray longName(63, 'a');
    // The name written has 66 bytes. Its first 63 equal the connection's database, so the drop
    // stays at home; comparing the uncut name would refuse it.
    EXPECT_EQ(described("DROP DATABASE " + longName + "bbb;\n", QString::fromLatin1(longName)), "none");
    // Against "shop" the same statement is a finding, and it reports the cut name, which is the
    // database the server would drop.
    EXPECT_EQ(described("DROP DATABASE " + longName + "bbb;\n"), "1 DROP DATABASE " + QString::fromLatin1(longName));
}

TEST(PostgresRestoreScope, TheRefusalNamesTheLineAndTheCopyHoldsWhatWasRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("dump.sql");
    const QByteArray dump = "SELECT 1;\n\nDROP DATABASE marlox_other;\n";
    writeFile(path, dump);
    EXPECT_EQ(PostgresRestoreScope::copyAndCheck(path, dir.filePath("copy1"), "marlox_test"),
              "Not restored: line 3 of the file drops the database \u201cmarlox_other\u201d (DROP DATABASE), but this "
              "restore may change only \u201cmarlox_test\u201d.");
    // The same file passes once the connection names the database it drops: no value means no
    // refusal, and the copy then holds the file byte for byte.
    EXPECT_EQ(PostgresRestoreScope::copyAndCheck(path, dir.filePath("copy2"), "marlox_other"), std::nullopt);
    EXPECT_EQ(contents(dir.filePath("copy2")), dump);
    // psql fills in :DBNAME only when it runs, so the text gives no name to compare and the file
    // is refused even though the name might turn out to be the connection's own.
    writeFile(path, "DROP DATABASE :DBNAME;\n");
    EXPECT_EQ(PostgresRestoreScope::copyAndCheck(path, dir.filePath("copy3"), "marlox_test"),
              "Not restored: line 1 of the file names the database with the psql variable :DBNAME (DROP DATABASE), "
              "so the restore cannot tell before it runs which database it changes.");
    // The finding is built by hand, as no archive is read here. Passing true makes the text speak
    // of pg_restore's script instead of the file, and the empty database name changes how the
    // sentence ends.
    PostgresRestoreScope::Finding inArchive{12, "DROP DATABASE", "other", {}, {}};
    EXPECT_EQ(PostgresRestoreScope::refusalText(inArchive, "", true),
              "Not restored: line 12 of the script pg_restore makes of the archive drops the database \u201cother\u201d "
              "(DROP DATABASE), but this connection names no database to restore into.");
}
