// The backup sheet through its widgets: choosing the file, the tool line, the restore
// confirmation, a real backup's log, Stop, and what closing leaves running.
#include "views/backup/BackupSheet.h"

#include "backup/BackupModel.h"
#include "session/SessionTestSupport.h"
#include "support/SqlEngines.h"
#include "views/ViewTestSupport.h"
#include "layoutcheck/LayoutCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;
using marlox::viewtest::settle;

namespace {

QPushButton *button(QWidget &sheet, const char *name)
{
    return sheet.findChild<QPushButton *>(name);
}

// The status line as shown: a line that left the sheet's layout counts as none.
QString statusText(QWidget &sheet)
{
    QWidget *status = sheet.findChild<QWidget *>("status");
    if (!status || !status->parentWidget()->layout() || status->parentWidget()->layout()->indexOf(status) < 0)
        return QString();
    QString text;
    for (QLabel *label : status->findChildren<QLabel *>())
        text += label->text();
    if (auto *label = qobject_cast<QLabel *>(status))
        text += label->text();
    return text;
}

// Clicks the file button and answers the panel with `path`.
void chooseFile(QWidget &sheet, const QString &path)
{
    // The previous panel deletes itself once the event loop runs.
    ASSERT_TRUE(settle([&] { return !sheet.findChild<QFileDialog *>("backupFilePanel"); }));
    QTest::mouseClick(button(sheet, "chooseFile"), Qt::LeftButton);
    QFileDialog *panel = nullptr;
    ASSERT_TRUE(settle([&] {
        panel = sheet.findChild<QFileDialog *>("backupFilePanel");
        return panel && panel->isVisible();
    }));
    panel->selectFile(path);
    static_cast<QDialog *>(panel)->accept();
}

void writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

TEST(BackupSheet, BacksUpMariaDBAndShowsTheLog)
{
    const auto my = mysqlServer();
    MARLOX_REQUIRE_SERVICE(my, "MARLOX_TEST_MYSQL");
    AppHarness harness;
    QTemporaryDir dir;
    // A database of its own: other tests drop tables in the shared one while the dump
    // lists and reads them.
    auto admin = openMariaDBEngine();
    ASSERT_TRUE(admin);
    const QString database = uniqueName("marlox_backup");
    ASSERT_EQ(admin->run("CREATE DATABASE " + database).error, QString());
    const auto cleanup = qScopeGuard([&] { admin->run("DROP DATABASE IF EXISTS " + database); });
    ASSERT_EQ(admin->run(QString("CREATE TABLE %1.t (id int)").arg(database)).error, QString());
    Session *session = harness.add(mariaDBConfig(*my, database), my->password);
    BackupSheet sheet(*session, false);
    sheet.show();

    EXPECT_TRUE(statusText(sheet).startsWith("Using /")) << statusText(sheet).toStdString();
    EXPECT_EQ(sheet.findChild<QLabel *>("headline")->text(), "Back up maria");
    QPushButton *action = button(sheet, "action");
    EXPECT_EQ(action->text(), "Back Up");
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(sheet.findChild<QPlainTextEdit *>("log")->placeholderText(), "Output appears here.");

    const QString file = dir.filePath("shop.sql");
    chooseFile(sheet, file);
    ASSERT_TRUE(settle([&] { return action->isEnabled(); }));
    EXPECT_EQ(sheet.findChild<QLabel *>("filePath")->toolTip(), file);
    QTest::mouseClick(action, Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return sheet.findChild<QWidget *>("done")->isVisible(); }, 60000));

    auto *logView = sheet.findChild<QPlainTextEdit *>("log");
    const QString log = logView->toPlainText();
    EXPECT_TRUE(log.startsWith("$ ")) << log.toStdString();
    // The command line reads as one line, its options whole; a long one scrolls sideways.
    const QTextBlock command = logView->document()->firstBlock();
    ASSERT_TRUE(command.layout());
    EXPECT_EQ(command.layout()->lineCount(), 1) << command.text().toStdString();
    if (logView->fontMetrics().horizontalAdvance(command.text()) > logView->viewport()->width()) {
        EXPECT_GT(logView->horizontalScrollBar()->maximum(), 0);
    }
    EXPECT_FALSE(log.contains(my->password));
    EXPECT_TRUE(log.endsWith("[exit 0]")) << log.toStdString();
    EXPECT_FALSE(action->isVisible());
    EXPECT_EQ(button(sheet, "cancel")->text(), "Close");
    EXPECT_FALSE(button(sheet, "stop")->isVisible());
    EXPECT_GT(QFileInfo(file).size(), 0);
}

TEST(BackupSheet, AMissingToolNamesThePackageAndDisablesTheAction)
{
    AppHarness harness;
    QTemporaryDir dir;
    ConnectionConfig config(QStringLiteral("pg"), DatabaseKind::postgres);
    Session *session = harness.add(config);
    BackupSheet sheet(*session, false, QStringList{dir.path()});
    sheet.show();
    EXPECT_EQ(statusText(sheet),
              "pg_dump is not installed. Install it with `sudo apt install postgresql-client` and try again.");
    chooseFile(sheet, dir.filePath("x.dump"));
    ASSERT_TRUE(settle([&] { return !sheet.findChild<QLabel *>("filePath")->toolTip().isEmpty(); }));
    EXPECT_FALSE(button(sheet, "action")->isEnabled());
}

// The chosen file's path has the width of the sheet: the button no longer takes the room
// a path needs (the tour's path was cut beside it with a quarter of its row to spare), and
// a path longer than the sheet gives up the middle of its folders, never the file's name.
TEST(BackupSheet, TheChosenPathShowsWholeWhereTheSheetHoldsItAndKeepsItsFileName)
{
    AppHarness harness;
    QTemporaryDir dir;
    Session *session = harness.add(ConnectionConfig(QStringLiteral("pg"), DatabaseKind::postgres));
    for (const bool restore : {false, true}) {
        BackupSheet sheet(*session, restore, QStringList{dir.path()});
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const auto *shownPath = sheet.findChild<QLabel *>("filePath");
        const int room = sheet.findChild<QPlainTextEdit *>("log")->width();
        // A folder that brings the path to `name` to a given share of the sheet's width.
        const auto pathOfWidth = [&](double share, const QString &name) {
            QString folder = dir.path() + QStringLiteral("/backup-with-tool");
            while (shownPath->fontMetrics().horizontalAdvance(folder + u'/' + name) < share * room)
                folder += QStringLiteral("-x");
            QDir().mkpath(folder);
            return folder + u'/' + name;
        };
        const struct {
            const char *what;
            QString fileName;
            double share;
            bool whole;
        } cases[] = {
            {"four fifths of the sheet", QStringLiteral("marlox_test-2026-12-17.dump"), 0.8, true},
            // Longer than half the sheet: a cut in the path's middle falls into it.
            {"twice the sheet", QStringLiteral("orders-nightly-before-the-price-change-2026-12-17.dump"), 2, false},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(restore ? "restore, " : "backup, ") + c.what);
            const QString path = pathOfWidth(c.share, c.fileName);
            if (restore) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
            chooseFile(sheet, path);
            ASSERT_TRUE(settle([&] { return shownPath->toolTip() == path; }));
            QCoreApplication::processEvents();
            if (c.whole) {
                EXPECT_EQ(shownPath->text(), path);
            } else {
                EXPECT_TRUE(shownPath->text().contains(QChar(0x2026))) << shownPath->text().toStdString();
                EXPECT_TRUE(shownPath->text().endsWith(u'/' + c.fileName)) << shownPath->text().toStdString();
                EXPECT_TRUE(shownPath->text().startsWith(QStringLiteral("/tmp"))) << shownPath->text().toStdString();
            }
            QStringList problems = layoutProblems(&sheet);
            problems.removeIf([](const QString &problem) { return !problem.contains(QStringLiteral("filePath")); });
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        }
    }
}

// The status line names the program that will run for the chosen file: pg_restore for
// pg_dump's archives, psql for anything else, whatever the file's name.
TEST(BackupSheet, TheStatusNamesTheProgramThatRunsForTheChosenFile)
{
    AppHarness harness;
    QTemporaryDir dir;
    writeScript(dir.filePath("pg_restore"), "exit 0\n");
    ConnectionConfig config(QStringLiteral("pg"), DatabaseKind::postgres);
    config.database = "shop";
    Session *session = harness.add(config);
    for (const auto &[name, content] : {std::pair{"plain.sql", ""}, std::pair{"other.dump", "SELECT 1;\n"},
                                        std::pair{"archive.sql", "PGDMP\x01"}}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    BackupSheet sheet(*session, true, QStringList{dir.path()});
    sheet.show();
    EXPECT_EQ(statusText(sheet), "Using " + dir.filePath("pg_restore"));

    chooseFile(sheet, dir.filePath("plain.sql"));
    ASSERT_TRUE(settle([&] { return statusText(sheet) == "psql not found"; })) << statusText(sheet).toStdString();
    writeScript(dir.filePath("psql"), "exit 0\n");
    chooseFile(sheet, dir.filePath("other.dump"));
    ASSERT_TRUE(settle([&] { return statusText(sheet) == "Using " + dir.filePath("psql"); }))
        << statusText(sheet).toStdString();
    chooseFile(sheet, dir.filePath("archive.sql"));
    ASSERT_TRUE(settle([&] { return statusText(sheet) == "Using " + dir.filePath("pg_restore"); }))
        << statusText(sheet).toStdString();
}

TEST(BackupSheet, RestoreNeedsTheConfirmationAndIsOffForReadOnlyConnections)
{
    AppHarness harness;
    QTemporaryDir dir;
    // A current client: asked for its options, it names --sandbox; asked about the
    // session, it answers as a MariaDB server's does.
    writeScript(dir.filePath("mariadb"), "case \"$*\" in *--help*) echo '  --sandbox  Disallow file commands'; exit 0;;\n"
                                         "  *--execute=*) printf '10.11.19-MariaDB\\t\\tutf8mb4\\t\\n'; exit 0;; esac\n"
                                         "cat > /dev/null\necho restored\n");
    const QString file = dir.filePath("in.sql");
    QFile(file).open(QIODevice::WriteOnly);
    ConnectionConfig config(QStringLiteral("maria"), DatabaseKind::mysql);
    config.database = "shop";
    Session *session = harness.add(config);
    BackupSheet sheet(*session, true, QStringList{dir.path()});
    sheet.show();

    EXPECT_EQ(button(sheet, "action")->text(), "Restore");
    auto *confirm = sheet.findChild<QCheckBox *>("confirm");
    EXPECT_EQ(confirm->text(), "I understand this overwrites objects in shop");
    chooseFile(sheet, file);
    ASSERT_TRUE(settle([&] { return !sheet.findChild<QLabel *>("filePath")->toolTip().isEmpty(); }));
    EXPECT_FALSE(button(sheet, "action")->isEnabled());
    QTest::mouseClick(confirm, Qt::LeftButton, {}, QPoint(4, confirm->height() / 2));
    EXPECT_TRUE(button(sheet, "action")->isEnabled());
    // Even confirmed, Return is the safe answer: it restores nothing.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(sheet.findChild<QWidget *>("done")->isVisible());
    sheet.show();
    QTest::mouseClick(button(sheet, "action"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return sheet.findChild<QWidget *>("done")->isVisible(); }));
    EXPECT_TRUE(sheet.findChild<QPlainTextEdit *>("log")->toPlainText().contains("restored\n\n[exit 0]"));
    EXPECT_EQ(logTexts(*session).last(), "Restored from in.sql");

    config.id = QUuid::createUuid();
    config.readOnly = true;
    BackupSheet readOnly(*harness.add(config), true, QStringList{dir.path()});
    readOnly.show();
    EXPECT_TRUE(statusText(readOnly).contains("read-only")) << statusText(readOnly).toStdString();
    chooseFile(readOnly, file);
    readOnly.findChild<QCheckBox *>("confirm")->setChecked(true);
    ASSERT_TRUE(settle([&] { return !readOnly.findChild<QLabel *>("filePath")->toolTip().isEmpty(); }));
    EXPECT_FALSE(button(readOnly, "action")->isEnabled());
}

TEST(BackupSheet, StopEndsTheToolAndClosingLetsTheRunEndInTheBackground)
{
    AppHarness harness;
    QTemporaryDir dir;
    writeScript(dir.filePath("mariadb-dump"), "echo started >&2\nsleep 30\n");
    ConnectionConfig config(QStringLiteral("maria"), DatabaseKind::mysql);
    Session *session = harness.add(config);
    const QString file = dir.filePath("shop.sql");

    auto *sheet = new BackupSheet(*session, false, QStringList{dir.path()});
    sheet->show();
    chooseFile(*sheet, file);
    ASSERT_TRUE(settle([&] { return button(*sheet, "action")->isEnabled(); }));
    QTest::mouseClick(button(*sheet, "action"), Qt::LeftButton);
    auto *log = sheet->findChild<QPlainTextEdit *>("log");
    ASSERT_TRUE(settle([&] { return log->toPlainText().contains("started"); }));
    EXPECT_TRUE(button(*sheet, "stop")->isVisible());
    EXPECT_FALSE(button(*sheet, "action")->isEnabled());
    QTest::mouseClick(button(*sheet, "stop"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return log->toPlainText().contains("[exit 15]"); })) << log->toPlainText().toStdString();
    EXPECT_EQ(button(*sheet, "cancel")->text(), "Cancel");
    EXPECT_TRUE(button(*sheet, "action")->isEnabled());
    EXPECT_FALSE(QFile::exists(file));

    // A second run, then Escape closes the sheet; the tool is stopped and the model
    // goes once the run has ended.
    QTest::mouseClick(button(*sheet, "action"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return sheet->model()->toolProcessId() > 0; }));
    const qint64 pid = sheet->model()->toolProcessId();
    QPointer<BackupModel> model = sheet->model();
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    delete sheet;
    ASSERT_TRUE(settle([&] { return !model; }));
    EXPECT_FALSE(QFileInfo::exists(QString("/proc/%1").arg(pid)));
    EXPECT_FALSE(QFile::exists(file));
}
