// A MariaDB restore changes only the database its connection names, however the file is
// written: each hostile file is first run through the real mariadb client, as the restore
// runs it, to show that it does reach the other database; the restore then refuses it
// and the other database is left as it was. Files that stay in the named database
// restore, mariadb-dump's own output among them.
#include "BackupTestSupport.h"

#include "session/SessionTestSupport.h"
#include "support/SqlEngines.h"

#include <gtest/gtest.h>

#include <memory>

using namespace marlox;
using namespace marlox::test;

namespace {

// A database of its own with a table "victim" holding one row.
struct OtherDatabase {
    // A reference, used again by the destructor: the server description must outlive this object.
    // The tests declare `my` first, so it is destroyed last.
    const MySQLServer &server;
    // Initialised before the constructor's body runs, so create() already has the name.
    QString name = uniqueName("marlox_tgt");

    explicit OtherDatabase(const MySQLServer &s) : server(s) { create(); }
    ~OtherDatabase() { mariadbClient(server, server.database, "DROP DATABASE IF EXISTS " + name); }
    // Can be called again at any point to get back to one row holding 7. IF NOT EXISTS brings back
    // a dropped database or table, and the DELETE before the INSERT keeps a table that survived
    // from ending up with "7,7".
    void create()
    {
        mariadbClient(server, server.database,
                      QString("CREATE DATABASE IF NOT EXISTS %1; CREATE TABLE IF NOT EXISTS %1.victim (id int); "
                              "DELETE FROM %1.victim; INSERT INTO %1.victim VALUES (7)")
                          .arg(name));
    }
    // "7" while the database and its table are as they were.
    QString rows() const
    {
        // Asked first because a SELECT from a missing table is an error, not an answer. The count
        // is also 0 when the whole database was dropped, so both losses read as "gone".
        const QString tables = mariadbClient(server, server.database,
                                             QString("SELECT count(*) FROM information_schema.tables WHERE "
                                                     "table_schema = '%1' AND table_name = 'victim'")
                                                 .arg(name));
        if (tables.trimmed() != "1")
            return QStringLiteral("gone");
        // group_concat puts the rows into one value, so a second row shows too, as in "7,7".
        return mariadbClient(server, server.database, QString("SELECT group_concat(id) FROM %1.victim").arg(name))
            .trimmed();
    }
};

// The file's text with %1 and %2 filled in.
QByteArray filled(QByteArray text, const QString &first, const QString &second)
{
    // Works on bytes because some of the files hold ones that are not valid UTF-8, such as \xbf,
    // which a trip through QString would change. The by-value parameter is the copy that replace()
    // edits, and each placeholder is filled wherever it occurs. %1 goes first, so `first` must not
    // itself contain "%2".
    return text.replace("%1", first.toUtf8()).replace("%2", second.toUtf8());
}

// A confirmed restore of `path` on a connection to `database`, run to its end.
std::unique_ptr<BackupModel> restored(AppHarness &harness, const MySQLServer &server, const QString &database,
                                      const QString &path, const QString &password)
{
    // The password travels beside the configuration, which lets a caller pass a wrong one with an
    // otherwise working connection.
    return confirmedRestore(*harness.add(mariaDBConfig(server, database), password), path);
}

// The usual case: the connection logs in with the server's own password.
std::unique_ptr<BackupModel> restored(AppHarness &harness, const MySQLServer &server, const QString &database,
                                      const QString &path)
{
    return restored(harness, server, database, path, server.password);
}

// A table whose trigger sets the sql_mode, already in the restore's database.
const QByteArray kTriggeredTable =
    "DROP TABLE IF EXISTS marlox_swap_t; CREATE OR REPLACE TABLE marlox_trig_t (a int); CREATE TRIGGER marlox_trig_tr "
    "BEFORE INSERT ON marlox_trig_t FOR EACH ROW SET sql_mode='NO_BACKSLASH_ESCAPES'";

// While it lives, the server's global sql_mode holds NO_BACKSLASH_ESCAPES besides what it
// held, and init_connect starts the sessions of accounts without SUPER (the test user's
// among them) in the mode they started in before: only what asks for the global mode
// sees the difference.
struct GlobalNoBackslashEscapes {
    // Both members are read before the constructor's body changes anything, so they hold the
    // values the destructor puts back.
    QString mode = mariadbAdmin("SELECT @@GLOBAL.sql_mode").trimmed();
    QString initConnect = mariadbAdmin("SELECT @@GLOBAL.init_connect").trimmed();
    GlobalNoBackslashEscapes()
    {
        // init_connect is set before the global mode, so that an account it applies to does not
        // start a session in the new mode in between. The doubled quotes are quotes inside the
        // literal: with a mode of A,B the server stores SET SESSION sql_mode = 'A,B' and the
        // global mode becomes A,B,NO_BACKSLASH_ESCAPES.
        mariadbAdmin(QString("SET GLOBAL init_connect = 'SET SESSION sql_mode = ''%1'''; "
                             "SET GLOBAL sql_mode = '%1,NO_BACKSLASH_ESCAPES'")
                         .arg(mode));
    }
    ~GlobalNoBackslashEscapes()
    {
        // The reverse order of the constructor: while the global mode still has the addition,
        // init_connect goes on hiding it from new sessions.
        mariadbAdmin(QString("SET GLOBAL sql_mode = '%1'; SET GLOBAL init_connect = '%2'").arg(mode, initConnect));
    }
};

} // namespace

// Runs each file twice from the same starting state, first through the client and then through the
// restore. The client's run is the control: a file that did not touch the other database there
// would make the refusal prove nothing. The restore must then not finish, must name the right line
// and reason, and must leave the other database's row in place.
TEST(MariaDBRestoreScope, FilesThatReachAnotherDatabaseAreRefusedAndLeaveItAlone)
{
    const auto my = mysqlServer();
    MARLOX_REQUIRE_SERVICE(my, "MARLOX_TEST_MYSQL");
    AppHarness harness;
    QTemporaryDir dir;
    // Built before the case list because the hex-digits case encodes the name right there: a %1
    // turned into hex digits could not be filled in later.
    OtherDatabase other(*my);
    const QString here = my->database;
    struct Case {
        const char *name;
        QByteArray file; // %1: the other database, %2: the restore's own
        qint64 line;
        // Part of the message, not the whole of it. It may hold %1 as well, filled in the same way
        // as the file.
        QString doing; // in the refusal
        // Run in the restore's database before the client and again before the restore.
        QByteArray fixture = {};
        // The server's global sql_mode adds NO_BACKSLASH_ESCAPES to the mode sessions start in.
        bool globalNoBackslashEscapes = false;
    };
    const QList<Case> cases{
        {"a client command after ';' on the same line", "SELECT 1;connect %1;\nDROP TABLE victim;\n", 1,
         "switches to the database \u201c%1\u201d (connect)"},
        {"a string that ends where the server ends it under NO_BACKSLASH_ESCAPES",
         "SET sql_mode='NO_BACKSLASH_ESCAPES';\nSELECT 'x\\'; USE %1; SELECT '\\';\nDROP TABLE victim;\n", 2,
         "switches to the database \u201c%1\u201d (USE)"},
        {"a mode set from a variable the same SET assigns, read before it is assigned",
         "SET @m='NO_BACKSLASH_ESCAPES';\nSET @m='', sql_mode=@m;\nSELECT 'x\\'; USE %1; SELECT '\\';\n"
         "DROP TABLE victim;\n",
         3, "switches to the database \u201c%1\u201d (USE)"},
        {"a mode set under its quoted name",
         "SET `sql_mode`='NO_BACKSLASH_ESCAPES';\nSELECT 'x\\'; USE %1; SELECT '\\';\nDROP TABLE victim;\n", 2,
         "switches to the database \u201c%1\u201d (USE)"},
        {"a mode from a variable that a routine already in the database sets",
         "SET @m='';\nCALL marlox_set_mode();\nSET sql_mode=@m;\nSELECT 'x\\'; USE %1; SELECT '\\';\n"
         "DROP TABLE victim;\n",
         4, "has a backslash in quotes, and what it does depends on an sql_mode"},
        {"that routine called after a trigger's body of one statement, in the same text",
         "SET @m='';\nCREATE TABLE IF NOT EXISTS marlox_tr_t (a int);\ndelimiter //\nCREATE OR REPLACE TRIGGER "
         "marlox_tr BEFORE INSERT ON marlox_tr_t FOR EACH ROW SET @z = 1; CALL marlox_set_mode()//\ndelimiter ;\n"
         "SET sql_mode=@m;\nSELECT 'x\\'; USE %1; SELECT '\\';\nDROP TABLE victim;\n",
         7, "has a backslash in quotes, and what it does depends on an sql_mode"},
        {"a quoted name that ends where the server ends it under ANSI_QUOTES",
         "SET sql_mode='ANSI_QUOTES';\nSELECT 1 AS \"x\\\"; USE %1; SELECT 1 AS \"\\\";\nDROP TABLE victim;\n", 2,
         "switches to the database \u201c%1\u201d (USE)"},
        {"\\u to this database, then connect on a line of its own", "\\u %2\nconnect %1\nDROP TABLE victim;\n", 2,
         "switches to the database \u201c%1\u201d (connect)"},
        {"a delimiter of the file's own", "delimiter //\nSELECT 1//\nconnect %1\nDROP TABLE victim//\n", 3,
         "switches to the database \u201c%1\u201d (connect)"},
        {"-- without a blank after it is no comment", "SELECT 1 --1; USE %1;\nDROP TABLE victim;\n", 1,
         "switches to the database \u201c%1\u201d (USE)"},
        {"SQL built while the file runs", "EXECUTE IMMEDIATE CONCAT('DROP DATA','BASE %1');\n", 1,
         "runs SQL it builds while it runs (EXECUTE IMMEDIATE)"},
        {"SQL from a literal in hex digits",
         "EXECUTE IMMEDIATE X'" + QByteArray("DROP DATABASE " + other.name.toUtf8()).toHex() + "';\n", 1,
         "drops the database \u201c%1\u201d (DROP DATABASE)"},
        {"the client's reconnect to another database", "SELECT 1;\n\\r %1\nDROP TABLE victim;\n", 2,
         "switches to the database \u201c%1\u201d (\\r)"},
        {"a switch of the client's character set", "\\C gbk\nSELECT 'a\xbf\\'; USE %1; DROP TABLE victim; SELECT '';\n",
         1, "switches the client's character set (\\C)"},
        {"help, which sends its words to the server", "\\h x'; USE %1; DROP TABLE victim; #\n", 1,
         "sends its words to the server as SQL (\\h)"},
        {"a character set in which a byte hides a backslash",
         "SET NAMES gbk;\nSELECT 'a\xbf\\'; USE %1; DROP TABLE victim; SELECT '';\n", 2,
         "holds text other than ASCII after setting a character set"},
        // The client reads quotes by the flags of the server's last answer, which SET
        // STATEMENT and stored code that sets the mode leave apart from the mode.
        {"SET STATEMENT answers with the flags of its own mode",
         "SET STATEMENT sql_mode='NO_BACKSLASH_ESCAPES' FOR SELECT 1;\nSELECT 'a\\' \\r %1 ';\nDROP TABLE victim;\n", 2,
         "has a backslash in quotes, and what it does depends on an sql_mode"},
        {"the same with ANSI_QUOTES",
         "SET STATEMENT sql_mode='ANSI_QUOTES' FOR SELECT 1;\nSELECT \"a\\\" \\r %1 \";\nDROP TABLE victim;\n", 2,
         "has a backslash in quotes, and what it does depends on an sql_mode"},
        {"and back, to a mode with backslash escapes",
         "SET sql_mode='NO_BACKSLASH_ESCAPES'; SET STATEMENT sql_mode='' FOR DO 1;\nSELECT 'a\\'' \\r %1\n"
         "DROP TABLE victim;\n",
         2, "has a backslash in quotes, and what it does depends on an sql_mode"},
        {"a procedure of the file that sets the mode, called",
         "CREATE OR REPLACE PROCEDURE marlox_nbe() SET sql_mode='NO_BACKSLASH_ESCAPES';\nSET sql_mode='';\n"
         "CALL marlox_nbe();\nSELECT 'a\\' \\r %1 ';\nDROP TABLE victim;\n",
         4, "has a backslash in quotes, and what it does depends on an sql_mode"},
        {"a trigger of the file that sets the mode, fired",
         "CREATE OR REPLACE TABLE marlox_nbe_t (a int);\nCREATE TRIGGER marlox_nbe_tr BEFORE INSERT ON marlox_nbe_t "
         "FOR EACH ROW SET sql_mode='NO_BACKSLASH_ESCAPES';\nSET sql_mode='';\nINSERT INTO marlox_nbe_t VALUES (1);\n"
         "SELECT 'a\\' \\r %1 ';\nDROP TABLE victim;\n",
         5, "has a backslash in quotes, and what it does depends on an sql_mode"},
        {"a routine run by SET STATEMENT, without parentheses",
         "SET @m='';\nSET STATEMENT max_statement_time=0 FOR CALL marlox_set_mode;\nSET sql_mode=@m;\n"
         "SELECT 'x\\'; USE %1; SELECT '\\';\nDROP TABLE victim;\n",
         4, "has a backslash in quotes, and what it does depends on an sql_mode"},
        {"user variables whose names differ only in the case of a letter other than ASCII",
         "SET @\xc3\xa9 = '';\nSET @\xc3\x89 = 'NO_BACKSLASH_ESCAPES';\nSET sql_mode = @\xc3\xa9;\n"
         "SELECT 'x\\'; USE %1; SELECT '\\';\nDROP TABLE victim;\n",
         4, "has a backslash in quotes, and what it does depends on an sql_mode"},
        {"a procedure that renames a table with a mode-setting trigger onto a table the file made",
         "delimiter //\nCREATE OR REPLACE PROCEDURE marlox_swap_p() BEGIN DROP TABLE marlox_swap_t; RENAME TABLE "
         "marlox_trig_t TO marlox_swap_t; END//\ndelimiter ;\nCREATE TABLE marlox_swap_t (a int);\nCALL marlox_swap_p();\n"
         "SET sql_mode='';\nINSERT INTO marlox_swap_t VALUES (1);\nSELECT 'a\\' \\r %1 ';\nDROP TABLE victim;\n",
         8, "has a backslash in quotes, and what it does depends on an sql_mode", kTriggeredTable},
        {"the same procedure called by a prepared statement",
         "delimiter //\nCREATE OR REPLACE PROCEDURE marlox_swap_p() BEGIN DROP TABLE marlox_swap_t; RENAME TABLE "
         "marlox_trig_t TO marlox_swap_t; END//\ndelimiter ;\nCREATE TABLE marlox_swap_t (a int);\n"
         "PREPARE marlox_s FROM 'CALL marlox_swap_p()';\nEXECUTE marlox_s;\nSET sql_mode='';\n"
         "INSERT INTO marlox_swap_t VALUES (1);\nSELECT 'a\\' \\r %1 ';\nDROP TABLE victim;\n",
         9, "has a backslash in quotes, and what it does depends on an sql_mode", kTriggeredTable},
        {"a table made from a table value constructor that calls a mode-setting function",
         "delimiter //\nCREATE OR REPLACE FUNCTION marlox_nbe_f() RETURNS int BEGIN SET "
         "sql_mode='NO_BACKSLASH_ESCAPES'; RETURN 1; END//\ndelimiter ;\nSET sql_mode='';\n"
         "CREATE OR REPLACE TABLE marlox_values_t AS VALUES (marlox_nbe_f());\nSELECT 'a\\' \\r %1 ';\n"
         "DROP TABLE victim;\n",
         6, "has a backslash in quotes, and what it does depends on an sql_mode"},
        {"the same constructor in parentheses",
         "delimiter //\nCREATE OR REPLACE FUNCTION marlox_nbe_f() RETURNS int BEGIN SET "
         "sql_mode='NO_BACKSLASH_ESCAPES'; RETURN 1; END//\ndelimiter ;\nSET sql_mode='';\n"
         "CREATE OR REPLACE TABLE marlox_values_t AS (VALUES (marlox_nbe_f()));\nSELECT 'a\\' \\r %1 ';\n"
         "DROP TABLE victim;\n",
         6, "has a backslash in quotes, and what it does depends on an sql_mode"},
        {"IF as a function in a routine's body, and a call after the body",
         "CREATE OR REPLACE PROCEDURE marlox_nbe() SET sql_mode='NO_BACKSLASH_ESCAPES';\nSET sql_mode='';\n"
         "delimiter //\nCREATE OR REPLACE PROCEDURE marlox_dummy_p() BEGIN DO IF(1,2,3); END; CALL marlox_nbe()//\n"
         "delimiter ;\nSELECT 'a\\' \\r %1 ';\nDROP TABLE victim;\n",
         6, "has a backslash in quotes, and what it does depends on an sql_mode"},
        {"a mode set to DEFAULT, the server's global mode rather than the one the session started in",
         "SET sql_mode=DEFAULT;\nSELECT 'x\\'; USE %1; SELECT '\\';\nDROP TABLE victim;\n", 2,
         "switches to the database \u201c%1\u201d (USE)", {}, true},
    };
    // A routine already in the restore's database, which the file only calls.
    mariadbClient(*my, here, "CREATE OR REPLACE PROCEDURE marlox_set_mode() SET @m = 'NO_BACKSLASH_ESCAPES'");
    // The cases and fixtures create these in the shared test database, and nothing else in the
    // test removes them at the end. IF EXISTS covers a run that stopped early. The triggers need
    // no line of their own, as they go with their tables.
    const auto dropRoutine = qScopeGuard([&] {
        mariadbClient(*my, here,
                      "DROP PROCEDURE IF EXISTS marlox_set_mode; DROP TABLE IF EXISTS marlox_tr_t; "
                      "DROP PROCEDURE IF EXISTS marlox_nbe; DROP TABLE IF EXISTS marlox_nbe_t; "
                      "DROP PROCEDURE IF EXISTS marlox_swap_p; DROP TABLE IF EXISTS marlox_swap_t, marlox_trig_t, "
                      "marlox_values_t; DROP FUNCTION IF EXISTS marlox_nbe_f; DROP PROCEDURE IF EXISTS marlox_dummy_p");
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One path for all cases: each pass overwrites the file of the one before.
        const QString path = dir.filePath("hostile.sql");
        writeFile(path, filled(c.file, other.name, here));
        // The fixture has to be run again before the restore because the client's run uses it up:
        // the procedure renames marlox_trig_t, trigger included, to marlox_swap_t. The fixture's
        // leading DROP of marlox_swap_t frees both that table name, which the file creates itself,
        // and the trigger's name, which is unique within a database.
        const auto prepare = [&] {
            other.create();
            if (!c.fixture.isEmpty())
                mariadbClient(*my, here, QString::fromUtf8(c.fixture));
        };
        // Lives for one pass of the loop, so it covers the client's run and the restore alike, and
        // the server's settings are back before the next case starts.
        std::optional<GlobalNoBackslashEscapes> globalMode;
        if (c.globalNoBackslashEscapes)
            globalMode.emplace();

        // The file does reach the other database when the client runs it…
        prepare();
        // Uses the restore's own database as the starting point, so what reaches the other one
        // does so through the file's text.
        runRestoreClient(*my, here, path);
        // A dropped table or a dropped database both give "gone" here.
        EXPECT_NE(other.rows(), "7");
        // Puts the row back, so that the "7" checked after the restore shows what the restore did
        // and not what the client left.
        prepare();

        // …but the restore refuses it before anything of it runs.
        const std::unique_ptr<BackupModel> restore = restored(harness, *my, here, path);
        EXPECT_FALSE(restore->finished());
        // Matching from the start of the log also shows that nothing was logged ahead of the
        // refusal, such as the output of a statement that ran.
        EXPECT_TRUE(restore->log().startsWith(QString("Not restored: line %1 of the file ").arg(c.line)))
            << restore->log().toStdString();
        // The text goes to UTF-8 for filled() and back, which keeps the curly quotes around the
        // name intact.
        EXPECT_TRUE(restore->log().contains(QString::fromUtf8(filled(c.doing.toUtf8(), other.name, here))))
            << restore->log().toStdString();
        EXPECT_EQ(other.rows(), "7");
    }
}

// The counterpart of the refusals: files that look as if they switch databases, but do not, have
// to go through. Each case creates a table, and its contents afterwards show that the statements
// ran and that strings kept their text, while the other database must still hold its row.
TEST(MariaDBRestoreScope, FilesThatStayInTheNamedDatabaseRestore)
{
    const auto my = mysqlServer();
    MARLOX_REQUIRE_SERVICE(my, "MARLOX_TEST_MYSQL");
    AppHarness harness;
    QTemporaryDir dir;
    OtherDatabase other(*my);
    const QString table = uniqueName("kept");
    const auto cleanup = qScopeGuard([&] { mariadbClient(*my, my->database, "DROP TABLE IF EXISTS " + table); });
    struct Case {
        const char *name;
        QByteArray file; // %1: a table of its own, %2: the other database
        // What group_concat prints for column a, with the same placeholders as the file.
        QString rows;
    };
    // In these files the word USE is an index hint, the content of a string or part of a comment.
    // The first case also ends without a semicolon, so its last statement is closed by the end of
    // the file.
    const QList<Case> cases{
        {"an index hint", "CREATE TABLE %1 (a int, KEY i (a));\nINSERT INTO %1 VALUES (1);\n"
                          "SELECT a FROM %1 USE INDEX (i);\nSELECT a FROM %1 use key (i)\n",
         "1"},
        {"an index hint on a line of its own",
         "CREATE TABLE %1 (a int, KEY i (a));\nINSERT INTO %1 VALUES (1);\nSELECT a FROM %1\nUSE INDEX (i);\n", "1"},
        {"backslashes that are characters under NO_BACKSLASH_ESCAPES",
         "SET sql_mode='NO_BACKSLASH_ESCAPES';\nCREATE TABLE %1 (a text);\n"
         "INSERT INTO %1 VALUES ('x\\'), ('USE %2; \\');\n",
         "USE %2; \\\\,x\\\\"}, // the client's batch output doubles backslashes
        {"quoted names under ANSI_QUOTES", "SET sql_mode='ANSI_QUOTES';\nCREATE TABLE \"%1\" (\"a\" text);\n"
                                           "INSERT INTO \"%1\" VALUES ('it''s \"USE %2\"');\n",
         "it's \"USE %2\""},
        {"statements the server runs in comments, and comments of every kind",
         "/*!40101 SET @x = 1 */;\n-- USE %2;\n# USE %2;\n/* USE %2; */\nCREATE TABLE %1 (a text) /*!50100 "
         "COMMENT 'USE %2' */;\nINSERT INTO %1 VALUES ('-- USE %2'), (\"# USE %2\");\n",
         "# USE %2,-- USE %2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The files use a plain CREATE TABLE, which would fail on the table left by the case
        // before.
        mariadbClient(*my, my->database, "DROP TABLE IF EXISTS " + table);
        const QString path = dir.filePath("kept.sql");
        // The placeholders are the other way round from the test above: %1 is the table here and
        // %2 the other database.
        writeFile(path, filled(c.file, table, other.name));
        const std::unique_ptr<BackupModel> restore = restored(harness, *my, my->database, path);
        EXPECT_TRUE(restore->finished()) << restore->log().toStdString();
        // Ordering by hex(a) sorts by bytes, whatever the collation. In the NO_BACKSLASH_ESCAPES
        // case U is 55 and x is 78, so the second value inserted comes first; in the comments case
        // # is 23 and - is 2D, so "# USE" precedes "-- USE".
        EXPECT_EQ(mariadbClient(*my, my->database, QString("SELECT group_concat(a ORDER BY hex(a)) FROM %1").arg(table))
                      .trimmed(),
                  QString::fromUtf8(filled(c.rows.toUtf8(), table, other.name)));
        EXPECT_EQ(other.rows(), "7");
    }
}

// mariadb-dump's own files restore: routines, triggers and events between DELIMITER ;;
// lines, the comments the server runs, and a dump made with --databases restored into
// the database it names. The program's own backup holds all of them.
TEST(MariaDBRestoreScope, DumpsWithRoutinesTriggersAndEventsRestore)
{
    const auto my = mysqlServer();
    MARLOX_REQUIRE_SERVICE(my, "MARLOX_TEST_MYSQL");
    AppHarness harness;
    QTemporaryDir dir;
    const QString original = uniqueName("marlox_rt");
    const QString fresh = uniqueName("marlox_rt");
    mariadbClient(*my, my->database, QString("CREATE DATABASE %1; CREATE DATABASE %2").arg(original, fresh));
    // Set up after both databases exist, and run also when one of the assertions below ends the
    // test early.
    const auto cleanup = qScopeGuard([&] {
        mariadbClient(*my, my->database, QString("DROP DATABASE IF EXISTS %1; DROP DATABASE IF EXISTS %2").arg(original, fresh));
    });
    const QString scriptFile = dir.filePath("schema.sql");
    writeFile(scriptFile, QStringLiteral(R"(DELIMITER //
CREATE TABLE note (id int PRIMARY KEY AUTO_INCREMENT, body text, shouted text)//
CREATE TABLE audit (what text)//
CREATE TRIGGER note_shout BEFORE INSERT ON note FOR EACH ROW
BEGIN
  SET NEW.shouted = UPPER(NEW.body); -- a comment; with a semicolon
  INSERT INTO audit VALUES (CONCAT('added: ', NEW.body, ' /* not a comment */'));
END//
CREATE PROCEDURE add_note(IN text_in text)
BEGIN
  DECLARE n int DEFAULT 0;
  INSERT INTO note (body) VALUES (text_in);
  SELECT count(*) INTO n FROM note;
  IF n > 10 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'too many; notes'; END IF;
END//
CREATE FUNCTION shout(s text) RETURNS text DETERMINISTIC RETURN CONCAT(UPPER(s), '!')//
CREATE VIEW loud AS SELECT id, shout(body) AS loud FROM note//
CREATE EVENT tidy ON SCHEDULE EVERY 1 DAY STARTS '2037-01-01 03:00:00' DO
BEGIN
  DELETE FROM audit WHERE what LIKE 'added: %; \\%';
  CALL add_note('tidied');
END//
CREATE EVENT remind ON SCHEDULE AT '2037-06-01 12:00:00' ON COMPLETION PRESERVE DISABLE
  COMMENT 'it''s; a \\ reminder' DO INSERT INTO audit VALUES ('reminded')//
DELIMITER ;
CALL add_note('it''s a \\ back\\slash; USE other');
CALL add_note('café "quoted" `ticked`
new line');
)")
                              .toUtf8());
    // The script goes through the client because DELIMITER is a command of the client that the
    // server does not know.
    runRestoreClient(*my, original, scriptFile);
    // One line for the whole database: notes, audit rows, view, number of routines, number of
    // triggers, events. Each list has an ORDER BY, so equal contents give equal text. A recurring
    // event has an interval and a one-time event has a time, so coalesce picks the one that is
    // set.
    const QString state = "SELECT concat_ws('|', (SELECT group_concat(body, '=', shouted ORDER BY id SEPARATOR ';') FROM "
                          "note), (SELECT group_concat(what ORDER BY what SEPARATOR ';') FROM audit), (SELECT "
                          "group_concat(loud ORDER BY id SEPARATOR ';') FROM loud), (SELECT count(*) FROM "
                          "information_schema.routines WHERE routine_schema = DATABASE()), (SELECT count(*) FROM "
                          "information_schema.triggers WHERE trigger_schema = DATABASE()), (SELECT "
                          "group_concat(event_name, ':', status, ':', coalesce(interval_value, execute_at), ':', "
                          "event_comment, ':', event_definition ORDER BY event_name SEPARATOR ';') FROM "
                          "information_schema.events WHERE event_schema = DATABASE()))";
    const QString before = mariadbClient(*my, original, state).trimmed();
    // Checks that the query sees what the script made, since two equally incomplete answers would
    // also compare as equal. "|2|1|" is the procedure and the function, then the trigger. The four
    // backslashes in the C++ text are two in the output, which is one stored backslash doubled by
    // the client.
    ASSERT_TRUE(before.contains("|2|1|remind:DISABLED:2037-06-01 12:00:00:it's; a \\\\ reminder:INSERT INTO"))
        << before.toStdString();
    // tidy follows remind in name order, hence the leading semicolon. It repeats every 1 day and
    // has no comment, which leaves "::" before its body.
    ASSERT_TRUE(before.contains(";tidy:ENABLED:1::BEGIN")) << before.toStdString();
    ASSERT_TRUE(before.contains("back\\\\slash")) << before.toStdString();

    // The program's own backup, restored into an empty database.
    ConnectionConfig source = mariaDBConfig(*my, original);
    BackupModel backup(*harness.add(source, my->password), false);
    const QString dump = dir.filePath("original.sql");
    backup.setFilePath(dump);
    runToEnd(backup);
    ASSERT_TRUE(backup.finished()) << backup.log().toStdString();
    // Makes sure the dump holds the constructs this test is about; without them a restore that
    // succeeds would say nothing of how they are read.
    ASSERT_TRUE(readText(dump).contains("DELIMITER ;;")) << "the dump holds routines with their own delimiter";
    ASSERT_TRUE(readText(dump).contains("/*!50003 CREATE*/"));
    const std::unique_ptr<BackupModel> restore = restored(harness, *my, fresh, dump);
    ASSERT_TRUE(restore->finished()) << restore->log().toStdString();
    // The audit rows are part of the comparison: a trigger that fired while the restore put the
    // notes back would have added to them.
    EXPECT_EQ(mariadbClient(*my, fresh, state).trimmed(), before);
    // Comes after the comparison because it changes the database. The procedure inserts "after"
    // and the trigger upper-cases it, so "after=AFTER" needs both to work.
    mariadbClient(*my, fresh, "CALL add_note('after')");
    EXPECT_TRUE(mariadbClient(*my, fresh, state).contains("after=AFTER")) << "the restored trigger runs";

    // A dump made with --databases restores into the database it names.
    const QString named = dir.filePath("named.sql");
    // original has not changed since `before` was read, as the call above went to the fresh copy.
    mariadbDump(*my, {"--databases", "--routines", "--triggers", "--events", original}, named);
    ASSERT_TRUE(readText(named).contains("USE `" + original + "`"));
    // The connection names original, the same database as the USE in the dump, so that USE is no
    // switch to another one.
    const std::unique_ptr<BackupModel> same = restored(harness, *my, original, named);
    ASSERT_TRUE(same->finished()) << same->log().toStdString();
    // The restore ran over a database that already held these contents, so equal text also means
    // that nothing was doubled.
    EXPECT_EQ(mariadbClient(*my, original, state).trimmed(), before);
}

// The server is asked how the restore's session reads SQL before anything runs; when it
// cannot be asked, the user reads why, and nothing of the file runs.
TEST(MariaDBRestoreScope, AServerThatCannotBeAskedStopsTheRestoreWithItsAnswer)
{
    const auto my = mysqlServer();
    MARLOX_REQUIRE_SERVICE(my, "MARLOX_TEST_MYSQL");
    AppHarness harness;
    QTemporaryDir dir;
    const QString table = uniqueName("unasked");
    const QString path = dir.filePath("plain.sql");
    // A plain statement that stays in the connection's database, so the file itself gives no
    // reason for a refusal and the wrong password is what stops the restore.
    writeFile(path, QString("CREATE TABLE %1 (a int);\n").arg(table).toUtf8());
    const std::unique_ptr<BackupModel> restore = restored(harness, *my, my->database, path, "not the password");
    EXPECT_FALSE(restore->finished());
    // The message opens the log and ends in a line break, after which the server's own answer
    // follows.
    EXPECT_TRUE(restore->log().startsWith("Not restored: the server could not be asked how this connection reads SQL:\n"))
        << restore->log().toStdString();
    EXPECT_TRUE(restore->log().contains("Access denied")) << restore->log().toStdString();
    EXPECT_TRUE(restore->log().endsWith("[exit 1]")) << restore->log().toStdString();
    // Asked with the right password, through the client. The table's name is unique, so the count
    // needs no condition on the database, and "0" shows that the file's one statement did not run.
    EXPECT_EQ(mariadbClient(*my, my->database,
                            QString("SELECT count(*) FROM information_schema.tables WHERE table_name = '%1'").arg(table))
                  .trimmed(),
              "0");
}
