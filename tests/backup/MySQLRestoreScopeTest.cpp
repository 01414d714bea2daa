// Which lines of a MySQL/MariaDB restore file reach past the database the restore names,
// read as the server and the client would: strings and comments hide nothing, the
// comments the server runs do not hide it either.
#include "backup/MySQLRestoreScope.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marlox;

namespace {

std::optional<MySQLRestoreScope::Reach> reachOf(const QString &text, const QString &database = "shop")
{
    MySQLRestoreScope scope(database);
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        scope.pushLine(line);
        if (scope.reach())
            break;
    }
    return scope.reach();
}

} // namespace

TEST(MySQLRestoreScope, FindsEverySwitchToAndChangeOfAnotherDatabase)
{
    struct Case {
        const char *name;
        QString text;
        qint64 line;
        QString command;
        QString database;
    };
    const QList<Case> cases{
        {"a dump made with --databases",
         "-- MariaDB dump\n/*!40101 SET NAMES utf8mb4 */;\n\nCREATE DATABASE /*!32312 IF NOT EXISTS*/ `other` "
         "/*!40100 DEFAULT CHARACTER SET utf8mb4 */;\n\nUSE `other`;\n",
         4, "CREATE DATABASE", "other"},
        {"use", "SELECT 1;\nUSE other;\n", 2, "USE", "other"},
        {"use in lower case, no semicolon", "use other\nSELECT 1;\n", 1, "USE", "other"},
        {"use after another statement on the line", "SELECT 1; USE `ot``her`;\n", 1, "USE", "ot`her"},
        {"use inside a comment the server runs", "/*!40000 USE other */;\n", 1, "USE", "other"},
        {"use inside a MariaDB comment the server runs", "/*M!100100 USE other */;\n", 1, "USE", "other"},
        {"use inside a run comment over two lines", "/*!40000 SET x = 1,\n y = 2; USE other */;\n", 2, "USE", "other"},
        {"create schema", "CREATE SCHEMA IF NOT EXISTS other;\n", 1, "CREATE SCHEMA", "other"},
        {"create or replace database", "CREATE OR REPLACE DATABASE other;\n", 1, "CREATE DATABASE", "other"},
        {"drop database in a run comment", "/*!40000 DROP DATABASE IF EXISTS `other`*/;\n", 1, "DROP DATABASE", "other"},
        {"alter another database", "ALTER DATABASE other CHARACTER SET latin1;\n", 1, "ALTER DATABASE", "other"},
        {"the client's \\u", "SELECT 1;\n\\u other\n", 2, "\\u", "other"},
        {"the client's \\u without a space", "SELECT 1 \\uother\n", 1, "\\u", "other"},
        {"the client's \\r", "\\r other 127.0.0.1\n", 1, "\\r", "other"},
        {"the client's connect", "SELECT 1;\nconnect other\n", 2, "connect", "other"},
        {"the name differs in letter case", "USE SHOP;\n", 1, "USE", "SHOP"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MySQLRestoreScope::Reach> reach = reachOf(c.text);
        ASSERT_TRUE(reach);
        EXPECT_EQ(reach->line, c.line);
        EXPECT_EQ(reach->command, c.command);
        EXPECT_EQ(reach->database, c.database);
    }
}

TEST(MySQLRestoreScope, LeavesAloneWhatStaysInTheNamedDatabase)
{
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"a dump of one database", "/*M!999999\\- enable the sandbox mode */\n-- MariaDB dump\n"
                                   "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE */;\nDROP TABLE IF EXISTS `t`;\n"
                                   "CREATE TABLE `t` (`id` int) ENGINE=InnoDB;\nINSERT INTO `t` VALUES (1);\n"},
        {"a dump of the named database made with --databases",
         "CREATE DATABASE /*!32312 IF NOT EXISTS*/ `shop` /*!40100 DEFAULT CHARACTER SET utf8mb4 */;\nUSE `shop`;\n"},
        {"words inside strings", "INSERT INTO t VALUES ('USE other;'), ('\\nCREATE DATABASE x'), (\"connect other\");\n"},
        {"words inside comments", "-- USE other;\n# CREATE DATABASE other\n/* DROP DATABASE other */\n"},
        {"a string over two lines", "INSERT INTO t VALUES ('one\nUSE other;');\n"},
        {"index hints", "SELECT * FROM t USE INDEX (a) JOIN u USE KEY (b);\n"},
        {"the current database's options", "ALTER DATABASE CHARACTER SET utf8mb4;\nALTER DATABASE shop COLLATE x;\n"},
        {"a look at another database's definition", "SHOW CREATE DATABASE other;\n"},
        {"routines with their own delimiter", "DELIMITER ;;\nCREATE PROCEDURE p() BEGIN SELECT 1; END ;;\nDELIMITER ;\n"},
        {"a reconnect without a name", "\\r\nSELECT 1;\n"},
        {"connect inside a statement", "SELECT a,\nconnect FROM t;\n"},
        {"tables and columns named like the words", "CREATE TABLE `database` (`use` int, `schema` text);\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reachOf(c.text), std::nullopt) << c.name;
}

TEST(MySQLRestoreScope, TheRefusalNamesTheLineTheOtherDatabaseAndTheOneRestoredInto)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("dump.sql");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("SELECT 1;\n\nUSE `marlox_tgt`;\nINSERT INTO t VALUES (1);\n");
    file.close();
    EXPECT_EQ(MySQLRestoreScope::refusal(path, "marlox_test"),
              QString("Not restored: line 3 of the file switches to the database \u201cmarlox_tgt\u201d (USE), but this "
                      "restore may change only \u201cmarlox_test\u201d. Restore it on a connection to "
                      "\u201cmarlox_tgt\u201d, or use a dump made without --databases or --all-databases."));
    EXPECT_EQ(MySQLRestoreScope::refusal(path, "marlox_tgt"), std::nullopt);
    EXPECT_TRUE(MySQLRestoreScope::refusal(path, "")->contains("this connection names no database"));
    EXPECT_EQ(MySQLRestoreScope::refusal(dir.filePath("missing.sql"), "marlox_test"), std::nullopt)
        << "the client says why it cannot read the file";
}
