// Which lines of a MySQL/MariaDB restore file reach past the database the restore names,
// or cannot be read for certain, read as the mariadb client and then the server read
// them: strings and comments hide nothing, the comments the server runs do not hide it
// either, and the file's own sql_mode, character set and delimiter are followed.
#include "backup/MySQLRestoreScope.h"

#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// Runs short restore scripts through MySQLRestoreScope and compares what it finds with a literal
// line of text. In the table-driven tests, findingOf() reads a script for a restore into "shop" on
// the server that mariaDB() describes, and described() turns the result into text such as "2 USE
// other" or "none". Every script gets a scope of its own, so no session state passes from one case
// to the next. One test checks how MariaDBServer::fromAnswer() builds the server description from
// a text answer, and the last two run copyAndCheck() on real files in a temporary directory.
MariaDBServer mariaDB(quint32 version = 101119,
                      const char *sqlMode = "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION")
{
    MariaDBServer server;
    server.version = version;
    // The default mode holds neither NO_BACKSLASH_ESCAPES nor ANSI_QUOTES, so a script starts with
    // backslashes that escape and double quotes that hold strings, until it changes that itself.
    // The global mode is not filled in here; a test that needs one sets it on the returned server.
    server.sqlMode = SqlModeReading::parse(sqlMode);
    return server;
}

std::optional<MySQLRestoreScope::Finding> findingOf(QByteArrayView text, const MariaDBServer &server = mariaDB())
{
    MySQLRestoreScope scope(QStringLiteral("shop"), server);
    scope.push(text);
    // finish() tells the scope that no more text follows, and must come before finding() is asked
    // for the final result.
    scope.finish();
    return scope.finding();
}

// "line command database" for a reach, "line ? what" for what cannot be read.
QString described(const std::optional<MySQLRestoreScope::Finding> &finding)
{
    // "none" is the text the tests of accepted scripts expect, so a wrong refusal shows up in the
    // failure output with its line and reason.
    if (!finding)
        return QStringLiteral("none");
    // A finding with a reason for being unreadable is described by that alone; its command and
    // database are left out. The question mark keeps the two kinds apart, as in "1 ? replays
    // binary log events (BINLOG)".
    if (!finding->unreadable.isEmpty())
        return QStringLiteral("%1 ? %2").arg(finding->line).arg(finding->unreadable);
    // Command and database go into one arg() call, which fills both places in a single pass, so a
    // percent sign with a digit in the command is not taken for another placeholder.
    QString text = QStringLiteral("%1 %2 %3").arg(finding->line).arg(finding->command, QString::fromUtf8(finding->database));
    if (!finding->host.isEmpty())
        text += " @" + QString::fromUtf8(finding->host);
    return text;
}

} // namespace

// The line reported is that of the command's keyword, not of the statement's start or the name: in
// "SELECT 1, 2 FROM t", "USE", "other;" on three lines it is 2. The command keeps the file's
// letter case but drops modifiers, so REPLACE LOW_PRIORITY INTO becomes REPLACE INTO and CREATE OR
// REPLACE DATABASE becomes CREATE DATABASE. Names lose their quoting, so `ot``her` is reported as
// ot`her, and they are compared with letter case, so SHOP is not shop.
TEST(MySQLRestoreScope, FindsEverySwitchToAndChangeOfAnotherDatabase)
{
    // Many scripts turn on where 'x\' ends. With NO_BACKSLASH_ESCAPES the backslash is a plain
    // character, the string ends at the next quote, and "; USE other;" after it is a statement.
    // Read with escapes, the string would run on to the quote after the second SELECT and hide the
    // USE. In "--1" no blank follows the dashes, so they are two minus signs and the rest of the
    // line still counts.
    const struct {
        const char *name;
        // The texts are C++ literals, so each doubled backslash below is a single one in the
        // script: "SELECT 'x\\'" stands for SELECT 'x\'. Count them that way before changing a
        // case, since one backslash more or less moves the end of the string.
        QByteArray text;
        QString finding;
    } cases[] = {
        {"a dump made with --databases",
         "-- MariaDB dump\n/*!40101 SET NAMES utf8mb4 */;\n\nCREATE DATABASE /*!32312 IF NOT EXISTS*/ `other` "
         "/*!40100 DEFAULT CHARACTER SET utf8mb4 */;\n\nUSE `other`;\n",
         "4 CREATE DATABASE other"},
        {"USE as a statement of its own is the client's", "SELECT 1;\nUSE other;\n", "2 USE other"},
        {"use without a delimiter on a line of its own", "use other\nSELECT 1;\n", "1 use other"},
        {"use after another statement on the line", "SELECT 1; USE `ot``her`;\n", "1 USE ot`her"},
        {"USE inside a statement the server reads", "SELECT 1, 2 FROM t\nUSE\nother;\n", "2 USE other"},
        {"USE inside a comment the server runs", "/*!40000 USE other */;\n", "1 USE other"},
        {"USE inside a MariaDB comment the server runs", "/*M!100100 USE other */;\n", "1 USE other"},
        {"create schema", "CREATE SCHEMA IF NOT EXISTS other;\n", "1 CREATE SCHEMA other"},
        {"create or replace database", "CREATE OR REPLACE DATABASE other;\n", "1 CREATE DATABASE other"},
        {"drop database in a comment the server runs", "/*!40000 DROP DATABASE IF EXISTS `other`*/;\n",
         "1 DROP DATABASE other"},
        {"alter another database", "ALTER DATABASE other CHARACTER SET latin1;\n", "1 ALTER DATABASE other"},
        {"alter a database named like an option", "ALTER DATABASE comment COMMENT 'x';\n",
         "1 ALTER DATABASE comment"},
        {"the client's \\u", "SELECT 1;\n\\u other\n", "2 \\u other"},
        {"the client's \\u without a space", "SELECT 1 \\uother\n", "1 \\u other"},
        {"the client's \\r to another server", "\\r shop 127.0.0.1\n", "1 \\r shop @127.0.0.1"},
        {"the client's connect", "SELECT 1;\nconnect other\n", "2 connect other"},
        {"the name differs in letter case", "USE SHOP;\n", "1 USE SHOP"},
        {"rows into a table named with another database, as the program's own export names it",
         "SET NAMES utf8mb4;\nINSERT INTO `other`.`t` (`a`) VALUES ('x');\n", "2 INSERT INTO other"},
        {"the same with REPLACE and its modifiers", "REPLACE LOW_PRIORITY INTO other.t VALUES (1);\n",
         "1 REPLACE INTO other"},
        // The cases a user found: the client's reading is not the server's.
        {"a client command after ';' on the same line", "SELECT 1;connect other;\nDROP TABLE victim;\n",
         "1 connect other"},
        {"a string that ends where the server ends it",
         "SET sql_mode='NO_BACKSLASH_ESCAPES';\nSELECT 'x\\'; USE other; SELECT '\\';\n", "2 USE other"},
        {"a quoted name that ends where the server ends it",
         "SET sql_mode = 'ANSI';\nSELECT 1 AS \"x\\\"; USE other; SELECT 1 AS \"\\\";\n", "2 USE other"},
        {"\\u to this database, then connect on a line of its own", "\\u shop\nconnect other\n", "2 connect other"},
        {"a delimiter of the file's own", "delimiter //\nSELECT 1//\nconnect other\n", "3 connect other"},
        {"-- without a blank", "SELECT 1 --1; USE other;\n", "1 USE other"},
        {"a mode in hex digits", "SET sql_mode = X'4e4f5f4241434b534c4153485f45534341504553';\n"
                                 "SELECT 'x\\'; USE other; SELECT '\\';\n",
         "2 USE other"},
        // The server reads every value of a SET before it assigns any of them.
        {"a mode set from a variable the same SET assigns",
         "SET @m = 'NO_BACKSLASH_ESCAPES';\nSET @m = '', sql_mode = @m;\nSELECT 'x\\'; USE other; SELECT '\\';\n",
         "3 USE other"},
        {"a variable set from the mode the same SET assigns",
         "SET sql_mode = 'NO_BACKSLASH_ESCAPES';\nSET sql_mode = '', @m = @@sql_mode;\nSET sql_mode = @m;\n"
         "SELECT 'x\\'; USE other; SELECT '\\';\n",
         "4 USE other"},
        {"a mode set under its quoted name",
         "SET `sql_mode` = 'NO_BACKSLASH_ESCAPES';\nSELECT 'x\\'; USE other; SELECT '\\';\n", "2 USE other"},
        {"a mode set under its quoted name with a scope",
         "SET @@SESSION.`sql_mode` = 'NO_BACKSLASH_ESCAPES';\nSELECT 'x\\'; USE other; SELECT '\\';\n",
         "2 USE other"},
        {"the mode changes within one text the client sends",
         "delimiter //\nSET sql_mode='NO_BACKSLASH_ESCAPES'; SELECT 'a\\'; USE other; SELECT '\\'//\n", "2 USE other"},
        {"SQL from a literal", "EXECUTE IMMEDIATE 'USE other';\nPREPARE s FROM 'DROP DATA' 'BASE other';\n",
         "1 USE other"},
        {"SQL from a literal, prepared", "PREPARE s FROM 'DROP DATA' 'BASE other';\n", "1 DROP DATABASE other"},
        {"SQL from an escaped literal", "EXECUTE IMMEDIATE 'USE \\'other\\'';\n", "1 USE other"},
        {"SQL from a literal in hex digits", "EXECUTE IMMEDIATE X'44524f50204441544142415345206f74686572';\n",
         "1 DROP DATABASE other"},
        {"SQL from a literal in bits, prepared",
         "PREPARE s FROM b'010101010101001101000101001000000110111101110100011010000110010101110010';\n",
         "1 USE other"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every failing case, each
    // with its name.
    for (const auto &c : cases)
        EXPECT_EQ(described(findingOf(c.text)), c.finding) << c.name;
}

TEST(MySQLRestoreScope, RefusesWhatItCannotReadForCertain)
{
    // A template: arg() returns a filled copy and leaves the original as it is, so each case can
    // put its own command in the parentheses. The reasons open with a verb because copyAndCheck()
    // places them after "line N of the file".
    const QString dynamic = QStringLiteral("runs SQL it builds while it runs (%1)");
    // This must match the scope's reason word for word. The same text stands in two further tests
    // of this file, so a change of the wording has to be made in all three places.
    const QString backslash = QStringLiteral("has a backslash in quotes, and what it does depends on an sql_mode the "
                                             "restore cannot know there (set from a value it cannot know, or changed "
                                             "for the client by SET STATEMENT or by stored code the file runs)");
    const QString nonAscii = QStringLiteral("holds text other than ASCII after setting a character set in which it "
                                            "may read as quotes or backslashes");
    const struct {
        const char *name;
        // Bytes, not QString, since the gbk case needs a raw 0xBF before a backslash. In gbk the
        // two form one character, so the quote after them closes the string, while a reader that
        // goes byte by byte would see an escaped quote.
        QByteArray text;
        QString finding;
    } cases[] = {
        {"SQL built while it runs", "SELECT 1;\nEXECUTE IMMEDIATE CONCAT('DROP DATA','BASE other');\n",
         "2 ? " + dynamic.arg("EXECUTE IMMEDIATE")},
        {"SQL prepared from a variable", "SET @s = 'SELECT 1';\nPREPARE s FROM @s;\n", "2 ? " + dynamic.arg("PREPARE")},
        {"SQL built in a routine's body", "delimiter ;;\nCREATE PROCEDURE p() BEGIN\n  PREPARE s FROM @sql;\nEND;;\n",
         "3 ? " + dynamic.arg("PREPARE")},
        {"a switch of the client's character set", "\\C latin1\n", "1 ? switches the client's character set (\\C)"},
        {"the same by name", "charset latin1\n", "1 ? switches the client's character set (charset)"},
        {"help sends its words to the server", "\\h x'; USE other; #\n",
         "1 ? sends its words to the server as SQL (\\h)"},
        {"a character set in which a byte hides a backslash", "SET NAMES gbk;\nSELECT 'a\xbf\\'; USE other;\n",
         "2 ? " + nonAscii},
        {"a character set set from an expression", "SET character_set_client = CONCAT('g', 'bk');\nSELECT '\xc3\xa9';\n",
         "2 ? " + nonAscii},
        {"an sql_mode set from an expression", "SET sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES');\n"
                                                "SELECT 'plain';\nSELECT 'a\\'; USE other; SELECT '\\';\n",
         "3 ? " + backslash},
        {"a mode saved in a variable a trigger of the file sets",
         "SET @saved = @@sql_mode;\nDELIMITER ;;\nCREATE TRIGGER t BEFORE INSERT ON t FOR EACH ROW SET @saved = "
         "'NO_BACKSLASH_ESCAPES';;\nDELIMITER ;\nINSERT INTO t VALUES (1);\nSET sql_mode = @saved;\n"
         "SELECT 'a\\'; USE other; SELECT '\\';\n",
         "7 ? " + backslash},
        {"a variable named in letters the server takes for those of another (the Kelvin sign a k)",
         "SET @k = '';\nSET @\xe2\x84\xaa = 'NO_BACKSLASH_ESCAPES';\nSET sql_mode = @k;\n"
         "SELECT 'a\\'; USE other; SELECT '\\';\n",
         "4 ? " + backslash},
        {"the same the other way round", "SET @\xc3\xa9 = '';\nSET @\xc3\x89 = 'NO_BACKSLASH_ESCAPES';\n"
                                         "SET sql_mode = @\xc3\xa9;\nSELECT 'a\\'; USE other; SELECT '\\';\n",
         "4 ? " + backslash},
        {"a mode saved in a variable a routine already in the database may set",
         "SET @m = '';\nCALL p();\nSET sql_mode = @m;\nSELECT 'a\\'; USE other; SELECT '\\';\n", "4 ? " + backslash},
        {"a mode saved in a variable a trigger already in the database may set",
         "SET @m = '';\nINSERT INTO t VALUES (1);\nSET sql_mode = @m;\nSELECT 'a\\'; USE other; SELECT '\\';\n",
         "4 ? " + backslash},
        {"a routine already in the database, called after a trigger's body of one statement",
         "SET @m = '';\ndelimiter //\nCREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET @z = 1; CALL p()//\n"
         "delimiter ;\nSET sql_mode = @m;\nSELECT 'a\\'; USE other; SELECT '\\';\n",
         "6 ? " + backslash},
        {"the same on a table named like a routine's characteristic",
         "SET @m = '';\ndelimiter //\nCREATE TRIGGER tr BEFORE INSERT ON data FOR EACH ROW SET @z = 1; CALL p()//\n"
         "delimiter ;\nSET sql_mode = @m;\nSELECT 'a\\'; USE other; SELECT '\\';\n",
         "6 ? " + backslash},
        {"a routine already in the database, called after a procedure's block",
         "SET @m = '';\ndelimiter //\nCREATE PROCEDURE q() BEGIN IF 1 THEN SELECT 1; END IF; END; CALL p()//\n"
         "delimiter ;\nSET sql_mode = @m;\nSELECT 'a\\'; USE other; SELECT '\\';\n",
         "6 ? " + backslash},
        {"a routine already in the database, called after a body with IF as a function",
         "SET @m = '';\ndelimiter //\nCREATE PROCEDURE q() BEGIN DO IF(1, 2, 3); END; CALL p()//\n"
         "delimiter ;\nSET sql_mode = @m;\nSELECT 'a\\'; USE other; SELECT '\\';\n",
         "6 ? " + backslash},
        {"the same with REPEAT as a function after THEN",
         "SET @m = '';\ndelimiter //\nCREATE PROCEDURE q() BEGIN SELECT CASE WHEN 1 THEN REPEAT('a', 2) END; END; "
         "CALL p()//\ndelimiter ;\nSET sql_mode = @m;\nSELECT 'a\\'; USE other; SELECT '\\';\n",
         "6 ? " + backslash},
        {"a new session after a global change", "SET GLOBAL sql_mode = 'NO_BACKSLASH_ESCAPES';\nconnect\n"
                                                "SELECT 'a\\';\n",
         "3 ? " + backslash},
        {"a mode under which the server reads differently", "SET sql_mode = 'ORACLE';\n",
         "1 ? sets an sql_mode (ORACLE or MSSQL) under which the server reads statements in a way the restore does "
         "not follow"},
        {"a prepared statement that changes the mode later", "PREPARE s FROM 'SET sql_mode = ''ANSI''';\n",
         "1 ? prepares a statement that changes how the server reads what follows it"},
        {"binary log events", "BINLOG 'AAAA';\n", "1 ? replays binary log events (BINLOG)"},
        {"a comment closed where a statement perhaps ended",
         "delimiter //\nCREATE PROCEDURE p() SELECT 1 /*!40101 ; */*!40101 , 2 */ USE other//\n",
         "2 ? closes a comment where the statement before it perhaps ended"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(described(findingOf(c.text)), c.finding) << c.name;

    // MySQL reads a comment with a six-digit version in a way of its own.
    MariaDBServer mysql = mariaDB(80036);
    // The helper leaves this flag at its default, so it is cleared by hand to make the server
    // MySQL. 80036 stands for 8.0.36.
    mysql.mariaDB = false;
    EXPECT_EQ(described(findingOf("SELECT 1 /*!100100 , 2 */;\n", mysql)),
              "1 ? has a comment with a six-digit version, which MySQL reads in a way the restore does not follow");
    // A session that starts under ORACLE is not read at all.
    EXPECT_EQ(described(findingOf("SELECT 1;\n", mariaDB(101119, "ORACLE"))), "0 ? ORACLE or MSSQL");
}

// The client reads a backslash in quotes by the flags of the server's last answer, not
// by the session's mode: stored code that sets the mode, and SET STATEMENT, leave them
// apart. After a statement that may run stored code, a backslash in quotes is refused
// until a SET of sql_mode makes the flags known again; rows of constants into a table
// the file made, with no trigger since, run none.
TEST(MySQLRestoreScope, FollowsTheFlagsByWhichTheClientReadsQuotes)
{
    // The finding's line is that of the quoted backslash, so it lies after the statement that made
    // the mode uncertain.
    const QString backslash = QStringLiteral("has a backslash in quotes, and what it does depends on an sql_mode the "
                                             "restore cannot know there (set from a value it cannot know, or changed "
                                             "for the client by SET STATEMENT or by stored code the file runs)");
    // With backslash escapes, 'a\' \r other ' is one harmless string. Without them the string ends
    // after the backslash, the client obeys \r and reconnects to other, and the DROP TABLE on the
    // next line runs there. Appended to a script of n lines, the doubtful quote stands on line n +
    // 1, which is the line each case expects.
    const QByteArray payload = "SELECT 'a\\' \\r other ';\nDROP TABLE victim;\n";
    const struct {
        const char *name;
        QByteArray text;
        QString finding;
    } cases[] = {
        {"SET STATEMENT answers with the flags of its mode",
         "SET STATEMENT sql_mode='NO_BACKSLASH_ESCAPES' FOR SELECT 1;\n" + payload, "2 ? " + backslash},
        {"the same with ANSI_QUOTES",
         "SET STATEMENT sql_mode='ANSI_QUOTES' FOR SELECT 1;\nSELECT \"a\\\" \\r other \";\nDROP TABLE victim;\n",
         "2 ? " + backslash},
        {"and back", "SET sql_mode='NO_BACKSLASH_ESCAPES'; SET STATEMENT sql_mode='' FOR DO 1;\n"
                     "SELECT 'a\\'' \\r other\nDROP TABLE victim;\n",
         "2 ? " + backslash},
        {"a routine of the file that sets the mode",
         "CREATE PROCEDURE p() SET sql_mode='NO_BACKSLASH_ESCAPES';\nSET sql_mode='';\nCALL p;\n" + payload,
         "4 ? " + backslash},
        {"a routine run by SET STATEMENT, which sets a variable the mode is set from",
         "SET @m = '';\nSET STATEMENT max_statement_time = 0 FOR CALL p;\nSET sql_mode = @m;\n"
         "SELECT 'a\\'; USE other; SELECT '\\';\n",
         "4 ? " + backslash},
        {"a trigger of the file that sets the mode, fired by rows of constants",
         "CREATE TABLE t (a int);\nCREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET sql_mode='NO_BACKSLASH_ESCAPES';"
         "\nSET sql_mode='';\nINSERT INTO t VALUES (1);\n" + payload,
         "5 ? " + backslash},
        {"the trigger's table named in another letter case, with its database",
         "CREATE TABLE t (a int);\nCREATE TRIGGER tr BEFORE INSERT ON `shop`.T FOR EACH ROW SET @x = 1;\n"
         "INSERT INTO t VALUES (1);\n" + payload,
         "4 ? " + backslash},
        {"rows into a table the file did not make, which may have triggers", "INSERT INTO t VALUES (1);\n" + payload,
         "2 ? " + backslash},
        {"rows into a table made only if there was none",
         "CREATE TABLE IF NOT EXISTS t (a int);\nINSERT INTO t VALUES (1);\n" + payload, "3 ? " + backslash},
        {"rows into a table that another took the name of",
         "CREATE TABLE t (a int);\nRENAME TABLE t TO x, u TO t;\nINSERT INTO t VALUES (1);\n" + payload,
         "4 ? " + backslash},
        {"a new session after a routine, which may have changed the global mode",
         "CALL p();\nconnect\n" + payload, "3 ? " + backslash},
        {"a new session after an event was scheduled, which may change the global mode whenever it runs",
         "CREATE EVENT e ON SCHEDULE EVERY 1 SECOND DO CALL p();\n\\r\n" + payload, "3 ? " + backslash},
        {"rows into a table the file made, after a routine that may have renamed another onto it",
         "CREATE TABLE t (a int);\nCALL p();\nSET sql_mode = '';\nINSERT INTO t VALUES (1);\n" + payload,
         "5 ? " + backslash},
        {"the same after a prepared statement",
         "CREATE TABLE t (a int);\nEXECUTE s;\nSET sql_mode = '';\nINSERT INTO t VALUES (1);\n" + payload,
         "5 ? " + backslash},
        {"rows into a table the file made after it made an event, which may rename tables whenever it runs",
         "CREATE EVENT e ON SCHEDULE EVERY 1 SECOND DO SELECT 1;\nCREATE TABLE t (a int);\nINSERT INTO t VALUES (1);\n"
             + payload,
         "4 ? " + backslash},
    };
    for (const auto &c : cases)
        EXPECT_EQ(described(findingOf(c.text)), c.finding) << c.name;

    // Statements that may call a stored function, rows into a table the file made among them.
    for (const char *insert : {"SELECT * FROM v", "DO f()", "INSERT INTO t VALUES (1f())", "INSERT INTO t VALUES (_f(1))",
                               "INSERT INTO t VALUES (`f`(1))", "REPLACE t VALUES ((SELECT a FROM v))",
                               "INSERT INTO t VALUES (1) ON DUPLICATE KEY UPDATE a = f(1)",
                               "INSERT INTO t SELECT * FROM v", "INSERT INTO t VALUES (@a := 1)",
                               "CREATE TABLE u AS VALUES (f())", "CREATE TABLE u AS (VALUES (f()))"}) {
        EXPECT_EQ(described(findingOf("CREATE TABLE t (a int);\n" + QByteArray(insert) + ";\n" + payload)),
                  "3 ? " + backslash)
            << insert;
    }

    // The counterpart of the cases above: ordinary dumps must get through although they hold
    // backslashes in quotes. Signed and decimal numbers, NULL, DEFAULT, hex values and _binary
    // strings count as constants, and SETVAL is not taken for a stored function. CREATE OR REPLACE
    // TABLE drops the old table with its trigger, so rows into the new one are harmless again. IF
    // (1 > 0) THEN does open a block, which END IF closes, so the CALL after it still belongs to
    // the body and does not run.
    const struct {
        const char *name;
        QByteArray text;
    } kept[] = {
        {"a dump's rows, sequences and transactions, into tables it made",
         "DROP TABLE IF EXISTS `t`;\nCREATE TABLE `t` (`a` int, `b` text, `c` blob, `d` double);\n"
         "LOCK TABLES `t` WRITE;\n/*!40000 ALTER TABLE `t` DISABLE KEYS */;\n"
         "INSERT INTO `t` VALUES (1,'it\\'s','x',-1.5e-3),(2,NULL,_binary 'a\\0',.5);\n"
         "INSERT IGNORE INTO `t` (`a`, `b`) VALUES (3,'back\\\\slash');\n"
         "REPLACE INTO `t` VALUES (4,'\\\"q\\\"',0x00FF,DEFAULT);\n/*!40000 ALTER TABLE `t` ENABLE KEYS */;\n"
         "UNLOCK TABLES;\ncommit;\nCREATE SEQUENCE `s` start with 1;\nDO SETVAL(`s`, 1001, 0);\n"
         "SELECT SETVAL(`shop`.`s`, 1, 1);\nINSERT INTO `t` VALUES (5,'last \\' \\\\r other');\n"},
        {"a table made again after its trigger went with it",
         "CREATE TABLE t (a int);\nCREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET sql_mode = '';\n"
         "CREATE OR REPLACE TABLE t (a int);\nINSERT INTO t VALUES (1);\nSELECT 'a\\' \\r other ';\n"},
        {"an event, whose body runs in a session of its own",
         "DELIMITER ;;\n/*!50106 CREATE*/ /*!50117 DEFINER=`root`@`%`*/ /*!50106 EVENT `e` ON SCHEDULE EVERY 1 DAY "
         "DO BEGIN CALL p(); INSERT INTO t VALUES ('x;\\'y'); END */ ;;\nDELIMITER ;\nSELECT 'a\\' \\r other ';\n"},
        {"a SET of sql_mode after SET STATEMENT",
         "SET STATEMENT sql_mode='NO_BACKSLASH_ESCAPES' FOR SELECT 1;\nSET sql_mode = '';\nSELECT 'a\\' \\r other ';\n"},
        {"a SET of sql_mode after a routine",
         "CALL p();\nSET @@SESSION.sql_mode = 'NO_BACKSLASH_ESCAPES';\nSELECT 'a\\' ;\n"},
        {"rows into a table named with the restore's own database",
         "CREATE TABLE t (a int);\nINSERT INTO `shop`.`t` (`a`) VALUES (1);\nSELECT 'a\\' \\r other ';\n"},
        {"partitioned tables, whose bounds are no table value constructor",
         "CREATE TABLE r (id int) PARTITION BY RANGE (id) (PARTITION p0 VALUES LESS THAN (10), PARTITION p1 VALUES "
         "LESS THAN MAXVALUE);\nCREATE TABLE l (id int) PARTITION BY LIST (id) (PARTITION p0 VALUES IN (1, 2));\n"
         "INSERT INTO r VALUES (1);\nINSERT INTO l VALUES (1);\nSELECT 'a\\' \\r other ';\n"},
        {"a body whose IF has its condition in parentheses, with a call inside it",
         "delimiter //\nCREATE PROCEDURE q() BEGIN IF (1 > 0) THEN DO 1; END IF; CALL p(); END//\ndelimiter ;\n"
         "SELECT 'a\\' \\r other ';\n"},
    };
    for (const auto &c : kept)
        EXPECT_EQ(described(findingOf(c.text)), "none") << c.name;
}

// Rows of constants into a table the server lists without a trigger run no stored code,
// as long as nothing may have moved another table onto its name; into any other table
// they may.
TEST(MySQLRestoreScope, KnowsTheTablesTheServerListsWithoutTriggers)
{
    MariaDBServer server = mariaDB();
    // Being listed here is not enough. The cases accept a name only when it is spelled as listed,
    // is plain ASCII and has no twin that differs in letter case alone: PLAIN, twin and the
    // accented name are all refused, because the row might go to a table other than the one
    // listed.
    server.tablesWithoutTriggers = {"plain", "Twin", "twin", "\xc3\xa9t\xc3\xa9"};
    // Tables into which rows may run stored code: one with a trigger and one that is a view.
    // fromAnswer() fills this list with the names the server marks 0.
    server.otherTables = {"triggered", "shown", "Plain2", "plain2"};
    const QByteArray payload = "SELECT 'a\\' \\r other ';\nDROP TABLE victim;\n";
    const QString backslash = QStringLiteral("has a backslash in quotes, and what it does depends on an sql_mode the "
                                             "restore cannot know there (set from a value it cannot know, or changed "
                                             "for the client by SET STATEMENT or by stored code the file runs)");
    const struct {
        const char *name;
        QByteArray text;
        QString finding;
    } cases[] = {
        {"a data-only dump's rows", "LOCK TABLES `plain` WRITE;\nINSERT INTO `plain` VALUES (1,'it\\'s');\n"
                                    "UNLOCK TABLES;\n" + payload, "none"},
        {"the same named with the database", "INSERT INTO `shop`.`plain` VALUES (1);\n" + payload, "none"},
        {"a table with a trigger", "INSERT INTO triggered VALUES (1);\n" + payload, "2 ? " + backslash},
        {"a view", "INSERT INTO shown VALUES (1);\n" + payload, "2 ? " + backslash},
        {"the name in another letter case", "INSERT INTO PLAIN VALUES (1);\n" + payload, "2 ? " + backslash},
        {"two tables whose names differ in letter case only", "INSERT INTO twin VALUES (1);\n" + payload,
         "2 ? " + backslash},
        {"a name with letters other than ASCII", "INSERT INTO `\xc3\xa9t\xc3\xa9` VALUES (1);\n" + payload,
         "2 ? " + backslash},
        {"a table the file gives a trigger",
         "CREATE TRIGGER tr BEFORE INSERT ON plain FOR EACH ROW SET @x = 1;\nINSERT INTO plain VALUES (1);\n" + payload,
         "3 ? " + backslash},
        {"after a routine, which may have renamed a table with a trigger onto the name",
         "CALL p();\nSET sql_mode = '';\nINSERT INTO plain VALUES (1);\n" + payload, "4 ? " + backslash},
        {"after a rename onto the name", "RENAME TABLE triggered TO plain;\nINSERT INTO plain VALUES (1);\n" + payload,
         "3 ? " + backslash},
        {"after a prepared statement", "EXECUTE s;\nSET sql_mode = '';\nINSERT INTO plain VALUES (1);\n" + payload,
         "4 ? " + backslash},
        {"after SET STATEMENT, which may run either",
         "SET STATEMENT max_statement_time = 1 FOR CALL p;\nSET sql_mode = '';\nINSERT INTO plain VALUES (1);\n" + payload,
         "4 ? " + backslash},
        {"after a trigger, which renames no table, and a SET of the mode",
         "INSERT INTO triggered VALUES (1);\nSET sql_mode = '';\nINSERT INTO plain VALUES (1);\n" + payload, "none"},
        {"after a function, the same", "SELECT f();\nSET sql_mode = '';\nINSERT INTO plain VALUES (1);\n" + payload,
         "none"},
        {"after an event was made", "CREATE EVENT e ON SCHEDULE EVERY 1 SECOND DO SELECT 1;\n"
                                    "INSERT INTO plain VALUES (1);\n" + payload,
         "3 ? " + backslash},
    };
    // The server with the table lists has to be passed here; with the default one no table would
    // be known and even the plain data-only dump would be refused.
    for (const auto &c : cases)
        EXPECT_EQ(described(findingOf(c.text, server)), c.finding) << c.name;
}

// Guards against refusing too much, which would make ordinary dumps impossible to restore. A
// change that makes the scope stricter can satisfy the tests of findings and refusals and still
// fail here.
TEST(MySQLRestoreScope, LeavesAloneWhatStaysInTheNamedDatabase)
{
    const struct {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"a dump of one database", "/*M!999999\\- enable the sandbox mode */\n-- MariaDB dump\n"
                                   "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n"
                                   "/*!40101 SET @saved_cs_client = @@character_set_client */;\n"
                                   "/*!40101 SET character_set_client = utf8mb4 */;\nDROP TABLE IF EXISTS `t`;\n"
                                   "CREATE TABLE `t` (`id` int, `s` text) ENGINE=InnoDB;\n"
                                   "/*!40101 SET character_set_client = @saved_cs_client */;\n"
                                   "INSERT INTO `t` VALUES (1,'it\\'s \\\\ caf\xc3\xa9; USE other');\n"
                                   "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n-- Dump completed\n"},
        {"a dump of the named database made with --databases",
         "CREATE DATABASE /*!32312 IF NOT EXISTS*/ `shop` /*!40100 DEFAULT CHARACTER SET utf8mb4 */;\nUSE `shop`;\n"},
        {"triggers and routines between DELIMITER ;; lines",
         "/*!50003 SET @saved_sql_mode = @@sql_mode */ ;\n/*!50003 SET sql_mode = 'STRICT_TRANS_TABLES' */ ;\n"
         "DELIMITER ;;\n/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER `t_bi` BEFORE INSERT "
         "ON `t` FOR EACH ROW BEGIN\n  SET @n = 1; SET NEW.s = 'x\\'y'; INSERT INTO log VALUES (@n);\nEND */;;\n"
         "DELIMITER ;\n/*!50003 SET sql_mode = @saved_sql_mode */ ;\nINSERT INTO t VALUES (2,'a\\'b');\n"
         "DELIMITER ;;\nCREATE PROCEDURE p() BEGIN SELECT 1; END ;;\nDELIMITER ;\n"},
        {"a view's definition, which runs nothing while it is made",
         "SET @saved_cs_client = @@character_set_client;\nSET character_set_client = utf8mb4;\n"
         "/*!50001 CREATE ALGORITHM=UNDEFINED */\n/*!50013 DEFINER=`root`@`localhost` SQL SECURITY DEFINER */\n"
         "/*!50001 VIEW `v` AS select `f`(`t`.`a`) AS `a` from `t` */;\nSET character_set_client = @saved_cs_client;\n"
         "INSERT INTO t VALUES ('caf\xc3\xa9');\n"},
        {"a trigger's blocks, whose statements run only with it",
         "SET @saved_sql_mode = @@sql_mode;\ndelimiter ;;\nCREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN\n"
         "  IF (NEW.a > 1) THEN INSERT INTO log VALUES (CASE WHEN NEW.a > 2 THEN 'x' ELSE 'y' END); END IF;\n"
         "  lbl: LOOP CALL p(); LEAVE lbl; END LOOP lbl;\n  SET NEW.b = IF(NEW.a, 1, 2);\nEND;;\ndelimiter ;\n"
         "SET sql_mode = @saved_sql_mode;\nINSERT INTO t VALUES (2,'a\\'b');\n"},
        {"words inside strings", "INSERT INTO t VALUES ('USE other;'), ('\\nCREATE DATABASE x'), (\"connect other\");\n"},
        {"words inside comments", "-- USE other;\n# CREATE DATABASE other\n/* DROP DATABASE other */\n"},
        {"comments the server skips", "/*!99999 USE other */;\n/*M!999999 DROP DATABASE other */;\n"},
        {"a string over two lines", "INSERT INTO t VALUES ('one\nUSE other;');\n"},
        {"index hints", "SELECT * FROM t USE INDEX (a) JOIN u USE KEY (b);\nSELECT * FROM t\nUSE INDEX (a);\n"},
        {"the current database's options", "ALTER DATABASE CHARACTER SET utf8mb4;\nALTER DATABASE shop COLLATE x;\n"
                                           "ALTER DATABASE CHARSET = utf8mb4;\n"},
        {"a look at another database's definition", "SHOW CREATE DATABASE other;\n"},
        {"a reconnect without a name", "\\r\nSELECT 1;\nconnect shop\n"},
        {"connect inside a statement", "SELECT a,\nconnect FROM t;\n"},
        {"tables and columns named like the words", "CREATE TABLE `database` (`use` int, `schema` text);\n"},
        {"backslashes that are characters", "SET sql_mode='NO_BACKSLASH_ESCAPES';\nSELECT 'x\\'; SELECT '\\';\n"},
        {"quoted names under ANSI_QUOTES", "SET sql_mode='ANSI_QUOTES';\nSELECT \"a\\\" FROM \"USE other;\";\n"},
        {"SQL from a literal that stays", "EXECUTE IMMEDIATE 'SELECT 1';\nPREPARE s FROM 'USE shop';\n"},
        {"SQL from a literal in hex digits that stays", "EXECUTE IMMEDIATE x'53454C4543542031';\n"},
        {"an sql_mode nobody can know, without backslashes after it",
         "SET sql_mode = CONCAT(@@sql_mode, ',ANSI');\nSELECT 'a;b', \"c\";\n"},
        {"a character set nobody can know, with ASCII after it", "SET NAMES DEFAULT;\nSELECT 'a';\n"},
    };
    // No server is passed, so these scripts start with backslash escapes and with no table known
    // to be free of triggers.
    for (const auto &c : cases)
        EXPECT_EQ(described(findingOf(c.text)), "none") << c.name;
}

TEST(MySQLRestoreScope, ReadsTheSessionAsTheServerAnswersForIt)
{
    const std::optional<MariaDBServer> maria =
        MariaDBServer::fromAnswer("10.11.19-MariaDB-0+deb12u1\tSTRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES\tutf8mb4\t"
                                  "ANSI\nplain\t1\ntriggered\t0\nodd\\tname\\\\\t1\n");
    // ASSERT, not EXPECT: the lines below dereference the optional, which must not happen when it
    // is empty.
    ASSERT_TRUE(maria);
    EXPECT_TRUE(maria->mariaDB);
    // 10 * 10000 + 11 * 100 + 19. The text after the first hyphen adds nothing to the number.
    EXPECT_EQ(maria->version, 101119u);
    // The first value is for NO_BACKSLASH_ESCAPES and the second for ANSI_QUOTES. The session's
    // mode names only the first of them; the global mode on the next line is ANSI, which includes
    // ANSI_QUOTES, so there the two are the other way round.
    EXPECT_EQ(maria->sqlMode, (SqlModeReading{Knowledge::yes, Knowledge::no, false}));
    EXPECT_EQ(maria->globalSqlMode, (SqlModeReading{Knowledge::no, Knowledge::yes, false}));
    // In utf8mb4 every byte of a character outside ASCII is 0x80 or above, so none can pass for a
    // quote or a backslash. In gbk, checked further down, the second byte may be 0x5C, the
    // backslash itself.
    EXPECT_EQ(maria->asciiSafeCharacterSet, Knowledge::yes);
    EXPECT_EQ(maria->tablesWithoutTriggers, (QList<QByteArray>{"plain", "odd\tname\\"}));
    EXPECT_EQ(maria->otherTables, QList<QByteArray>{"triggered"});
    // MySQL lists a table's triggers only to an account with TRIGGER on it.
    const std::optional<MariaDBServer> mysql = MariaDBServer::fromAnswer("8.0.36\tANSI_QUOTES\tgbk\t\nplain\t1\n");
    ASSERT_TRUE(mysql);
    EXPECT_FALSE(mysql->mariaDB);
    EXPECT_EQ(mysql->version, 80036u);
    EXPECT_EQ(mysql->sqlMode, (SqlModeReading{Knowledge::no, Knowledge::yes, false}));
    EXPECT_EQ(mysql->asciiSafeCharacterSet, Knowledge::no);
    // The answer marks plain with 1, but from MySQL that mark may only mean that the account
    // cannot see the triggers. The table therefore goes into the other list, and rows into it
    // count as possibly running stored code.
    EXPECT_TRUE(mysql->tablesWithoutTriggers.isEmpty());
    EXPECT_EQ(mysql->otherTables, QList<QByteArray>{"plain"});
    // Three answers that must give no server at all: an error text without fields, a version that
    // is not made of numbers, and a first line that ends after three fields. An empty field is not
    // an error in itself, as the MySQL answer above has an empty global mode and is accepted.
    EXPECT_EQ(MariaDBServer::fromAnswer("ERROR 1045 (28000): Access denied"), std::nullopt);
    EXPECT_EQ(MariaDBServer::fromAnswer("x.y.z\t\tutf8mb4\t"), std::nullopt);
    EXPECT_EQ(MariaDBServer::fromAnswer("10.11.19-MariaDB\t\tutf8mb4\n"), std::nullopt);

    // SET sql_mode = DEFAULT takes the server's global mode, whatever the session started in.
    MariaDBServer started = mariaDB();
    // The session starts with escapes and the global mode is without them, so the two readings
    // differ. Taking the session's starting mode for DEFAULT would hide the USE in a string, and
    // the two checks below would fail.
    started.globalSqlMode = SqlModeReading::parse("NO_BACKSLASH_ESCAPES");
    EXPECT_EQ(described(findingOf("SET sql_mode = DEFAULT;\nSELECT 'x\\'; USE other; SELECT '\\';\n", started)),
              "2 USE other");
    EXPECT_EQ(described(findingOf("SET sql_mode = @@GLOBAL.sql_mode;\nSELECT 'x\\'; USE other; SELECT '\\';\n",
                                  started)),
              "2 USE other");

    // A server that starts its sessions without backslash escapes.
    EXPECT_EQ(described(findingOf("SELECT 'x\\'; USE other; SELECT '\\';\n", *maria)), "1 USE other");
    // ANSI_QUOTES on MySQL: the client does not hear of it and sends the quotes as one
    // string, in which the server reads a name, a ';' and a USE.
    EXPECT_EQ(described(findingOf("SELECT 1 AS \"a\\\"; USE other; SELECT 1 AS \"\\\";\n", *mysql)), "1 USE other");
}

// Checks the whole path from a file on disk to the sentence the user sees. copyAndCheck() returns
// nullopt when the restore may go ahead and the full refusal text when it may not.
TEST(MySQLRestoreScope, TheRefusalNamesTheLineTheOtherDatabaseAndTheOneRestoredInto)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("dump.sql");
    writeFile(path, "SELECT 1;\n\nUSE `marlox_tgt`;\nINSERT INTO t VALUES (1);\n");
    // Each call gets a copy name of its own, because a copy that already exists is itself a reason
    // to refuse and would hide the message under test.
    EXPECT_EQ(MySQLRestoreScope::copyAndCheck(path, dir.filePath("copy1"), "marlox_test", mariaDB()),
              QString("Not restored: line 3 of the file switches to the database \u201cmarlox_tgt\u201d (USE), but this "
                      "restore may change only \u201cmarlox_test\u201d. Restore it on a connection to "
                      "\u201cmarlox_tgt\u201d, or use a dump made without --databases or --all-databases."));
    // The same file passes once the restore names the database that the USE switches to, so the
    // refusal depends on the pair of names and not on the USE itself.
    EXPECT_EQ(MySQLRestoreScope::copyAndCheck(path, dir.filePath("copy2"), "marlox_tgt", mariaDB()), std::nullopt);
    // Without a database name there is nothing to compare the file's names with, so the restore is
    // refused with a message about the connection.
    EXPECT_TRUE(MySQLRestoreScope::copyAndCheck(path, dir.filePath("copy3"), "", mariaDB())
                    ->contains("this connection names no database"));

    writeFile(path, "SELECT 1;\nEXECUTE IMMEDIATE @sql;\n");
    // The reason from the finding is set into a fixed sentence, after the line number and before
    // "so the restore cannot tell". A new reason has to read well in that place.
    EXPECT_EQ(MySQLRestoreScope::copyAndCheck(path, dir.filePath("copy4"), "marlox_test", mariaDB()),
              "Not restored: line 2 of the file runs SQL it builds while it runs (EXECUTE IMMEDIATE), so the restore "
              "cannot tell before it runs which databases it changes.");
    // The database is the permitted one and only the host differs, so the message must name the
    // server. It leaves out the advice about another connection or another dump that the message
    // for a foreign database gives.
    writeFile(path, "connect marlox_test db.example\n");
    EXPECT_EQ(MySQLRestoreScope::copyAndCheck(path, dir.filePath("copy5"), "marlox_test", mariaDB()),
              "Not restored: line 1 of the file connects to the server \u201cdb.example\u201d (connect), but this "
              "restore may change only \u201cmarlox_test\u201d.");
    // A file that cannot be read has to give a refusal too, since an empty result would mean that
    // the restore may run.
    EXPECT_TRUE(MySQLRestoreScope::copyAndCheck(dir.filePath("missing.sql"), dir.filePath("copy6"), "marlox_test",
                                                mariaDB())
                    ->startsWith("Not restored: " + dir.filePath("missing.sql") + " could not be read"));
}

// The restore runs the copy the check read: the same bytes, readable by no one else.
TEST(MySQLRestoreScope, TheCopyHoldsTheBytesReadAndIsPrivate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("dump.sql");
    // Carriage returns are included because the copy has to keep them: the comparison below is
    // byte for byte.
    QByteArray dump = "CREATE TABLE t (id int, s text);\r\n";
    // 50000 rows of about 49 bytes make some 2.4 MB. If the file is read in pieces, a cut can fall
    // between the backslash and its quote or inside the two-byte letter, and neither may change
    // the result. Each row also holds "; --" after an escaped quote, which would end the statement
    // if the escape were missed. The rows go into a table the file made, so their backslashes stay
    // readable to the end.
    for (int i = 0; i < 50000; ++i)
        dump += "INSERT INTO t VALUES (" + QByteArray::number(i) + ", 'caf\xc3\xa9 \\' ; -- ');\r\n";
    // The last line has no line feed and no delimiter, which checks that a statement still open at
    // the end is accepted and that its bytes reach the copy.
    dump += "SELECT 'no line feed at the end'";
    writeFile(path, dump);
    const QString copy = dir.filePath("copy.sql");
    // ASSERT, because without an accepted copy the checks of its bytes and permissions would mean
    // nothing.
    ASSERT_EQ(MySQLRestoreScope::copyAndCheck(path, copy, "shop", mariaDB()), std::nullopt);
    EXPECT_EQ(contents(copy), dump);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries. 0600 leaves reading and writing
    // to the owner alone, so a dump's data is not opened to other accounts through the copy.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A copy that is already there is not written over.
    EXPECT_TRUE(MySQLRestoreScope::copyAndCheck(path, copy, "shop", mariaDB())
                    ->startsWith("Not restored: the file could not be copied for the restore"));
    // Stop ends the reading.
    const std::atomic<bool> stop{true};
    // The flag is set before the call, so the result does not depend on timing. Stopping gives a
    // refusal and not nullopt, so a caller cannot take an unfinished check for a passed one.
    EXPECT_EQ(MySQLRestoreScope::copyAndCheck(path, dir.filePath("stopped.sql"), "shop", mariaDB(), &stop),
              "Not restored: stopped while the file was checked.");
}
