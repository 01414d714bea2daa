// A backup by an account with the usual grants for one (SELECT, LOCK TABLES, SHOW VIEW,
// TRIGGER), which may not read the database's events: everything else is backed up, and
// the log and the finished sheet say that the events were left out and why.
#include "BackupTestSupport.h"

#include "session/SessionTestSupport.h"
#include "support/SqlEngines.h"
#include "views/backup/BackupSheet.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

// Sets up two databases and an account with limited grants, fills the first database and backs it
// up through a BackupSheet as that account. It then checks the log, the sheet's note and the dump,
// restores the dump into the second, empty database with the server's own user, and compares the
// two with one query. The steps build on each other: the restore reads the file the first backup
// wrote, so a backup that did not finish ends the test there. A second backup with the server's
// own user serves as the counterpart in which the events are read.
TEST(MariaDBEventsBackup, AnAccountThatMayNotReadEventsBacksUpTheRestAndSaysWhy)
{
    const auto my = mysqlServer();
    MARLOX_REQUIRE_SERVICE(my, "MARLOX_TEST_MYSQL");
    AppHarness harness;
    QTemporaryDir dir;
    const QString database = uniqueName("marlox_events");
    const QString fresh = uniqueName("marlox_events");
    const QString account = uniqueName("marlox_reader");
    const QString password = "it's a \"pass\"";
    mariadbClient(*my, my->database, QString("CREATE DATABASE %1; CREATE DATABASE %2").arg(database, fresh));
    // The SQL literal doubles the single quote, so the account's password is the same text as
    // `password` above. QString::arg leaves the host '%' alone, because no digit follows it.
    mariadbAdmin(QString("CREATE USER '%1'@'%' IDENTIFIED BY 'it''s a \"pass\"'; "
                         "GRANT SELECT, LOCK TABLES, SHOW VIEW, TRIGGER ON `%2`.* TO '%1'@'%'")
                     .arg(account, database));
    // Runs on leaving the test, also when an ASSERT returns early. Being declared before the
    // sheets and the restore, it drops the databases after those are destroyed.
    const auto cleanup = qScopeGuard([&] {
        mariadbAdmin(QString("DROP USER IF EXISTS '%1'@'%'").arg(account));
        mariadbClient(*my, my->database,
                      QString("DROP DATABASE IF EXISTS %1; DROP DATABASE IF EXISTS %2").arg(database, fresh));
    });
    // The trigger comes after the INSERT, so filling note leaves audit empty. The start in 2037
    // keeps the event from deleting anything while the test runs.
    mariadbClient(*my, database,
                  "CREATE TABLE note (id int PRIMARY KEY, body text); CREATE TABLE audit (what text); "
                  "INSERT INTO note VALUES (1, 'it''s'), (2, 'back\\\\slash'); "
                  "CREATE TRIGGER note_audit AFTER INSERT ON note FOR EACH ROW INSERT INTO audit VALUES (NEW.body); "
                  "CREATE VIEW loud AS SELECT id, UPPER(body) AS body FROM note; "
                  "CREATE EVENT tidy ON SCHEDULE EVERY 1 DAY STARTS '2037-01-01' DO DELETE FROM audit");

    ConnectionConfig config = mariaDBConfig(*my, database);
    config.user = account;
    BackupSheet sheet(*harness.add(config, password), false);
    BackupModel &backup = *sheet.model();
    const QString file = dir.filePath("events.sql");
    backup.setFilePath(file);
    runToEnd(backup);

    ASSERT_TRUE(backup.finished()) << backup.log().toStdString();
    EXPECT_TRUE(backup.log().startsWith("The events of \u201c" + database + "\u201d are left out of this backup: "
                                        "this account may not read them"))
        << backup.log().toStdString();
    EXPECT_TRUE(backup.log().contains("Access denied for user '" + account + "'")) << backup.log().toStdString();
    EXPECT_TRUE(backup.log().endsWith("[exit 0]")) << backup.log().toStdString();
    // isHidden() asks about the label itself; isVisible() would also be false while its window is
    // not shown.
    const auto *note = sheet.findChild<QLabel *>("doneNote");
    ASSERT_TRUE(note);
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), "Events left out: this account may not read them.");

    const QString dump = readText(file);
    EXPECT_TRUE(dump.contains("TRIGGER note_audit")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("VIEW `loud`")) << dump.toStdString();
    EXPECT_FALSE(dump.contains("CREATE DEFINER=`" + my->user + "`@`%` EVENT")) << dump.toStdString();

    // What was backed up comes back.
    const std::unique_ptr<BackupModel> restore = confirmedRestore(*harness.add(mariaDBConfig(*my, fresh), my->password), file);
    ASSERT_TRUE(restore->finished()) << restore->log().toStdString();
    // Read through the view, so the rows and the view are checked together: ids and upper-cased
    // bodies in id order, then "|1" for the one trigger. DATABASE() makes the same text fit both
    // databases.
    const QString state = "SELECT concat_ws('|', (SELECT group_concat(id, ':', body ORDER BY id) FROM loud), "
                          "(SELECT count(*) FROM information_schema.triggers WHERE trigger_schema = DATABASE()))";
    EXPECT_EQ(mariadbClient(*my, fresh, state), mariadbClient(*my, database, state));

    // An account that may read the events backs them up, and nothing is said of them.
    BackupSheet full(*harness.add(mariaDBConfig(*my, database), my->password), false);
    full.model()->setFilePath(dir.filePath("full.sql"));
    runToEnd(*full.model());
    ASSERT_TRUE(full.model()->finished()) << full.model()->log().toStdString();
    // The log opens with "$ " at once, where the limited account's log opened with the notice.
    EXPECT_TRUE(full.model()->log().startsWith("$ ")) << full.model()->log().toStdString();
    EXPECT_TRUE(readText(dir.filePath("full.sql")).contains(" EVENT `tidy`"));
    const auto *none = full.findChild<QLabel *>("doneNote");
    EXPECT_TRUE(!none || none->isHidden());
}
