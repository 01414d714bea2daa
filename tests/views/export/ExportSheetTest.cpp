// The export sheet through its widgets over a table tab on real engines: the file panel,
// the progress count, the outcome, Cancel, failures, and what reached the file.
#include "views/export/ExportSheet.h"

#include "session/ExportRun.h"
#include "views/backup/BackupSheet.h"
#include "views/ViewTestSupport.h"
#include "support/TestFiles.h"
#include "views/table/TableTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::tabletest;
using marlox::test::contents;
using marlox::test::writeFile;
using marlox::viewtest::settle;

namespace {

// Writes the table's SQL for one engine, with "@nums" as the placeholder that the table screen
// resolves. With 12,000 rows an export takes several pages, so progress and Cancel can be seen
// between them.
QString exportRowsSetup(Engine engine)
{
    // id 1..12000, grp = id % 2, a value that is not a finite number at id 2, and a note.
    const QString table = QStringLiteral("CREATE TABLE @nums (id integer PRIMARY KEY, grp integer, r %1, note varchar(20));")
                              .arg(engine == Engine::postgres ? QStringLiteral("numeric") : QStringLiteral("real"));
    // PostgreSQL's numeric can hold NaN and a value of 29 digits exactly. The 29 digits are more
    // than a double can carry, so the row with id 4 shows whether an export keeps the number as
    // the server wrote it.
    if (engine == Engine::postgres)
        return table
            + QStringLiteral("INSERT INTO @nums SELECT g, g % 2, CASE WHEN g = 2 THEN 'NaN'::numeric "
                             "WHEN g = 4 THEN 12345678901234567890.123456789 ELSE g / 4.0 END, 'n/' || g "
                             "FROM generate_series(1, 12000) g");
    // SQLite has no NaN literal; 9e999 is too large for a double and becomes infinity, which
    // serves as the value that is not finite.
    return table
        + test::numberedRows(QStringLiteral("@nums"), 12000,
                       QStringLiteral("g, g % 2, CASE WHEN g = 2 THEN 9e999 ELSE g / 4.0 END, 'n/' || g"));
}

// Each test runs once per engine on a fresh table and a fresh temporary folder, which is removed
// together with its files when the test ends.
class ExportSheetScreen : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        screen = TableScreen::open(GetParam(), exportRowsSetup(GetParam()));
        // A PostgreSQL screen that does not open may just mean there is no server, so that is
        // asked first; the assertion after it catches the other causes.
        if (!screen && GetParam() == Engine::postgres)
            MARLOX_REQUIRE_SERVICE(test::postgresServer(), "MARLOX_TEST_PG");
        ASSERT_TRUE(screen);
        // The tab does not build the sheet itself: it calls this factory when an export is
        // requested, and the sheet becomes a child of the widget passed in, which is how
        // openSheet() finds it.
        screen->show(QStringLiteral("nums"), 10, [](TabModel &tab, Exporters::Format format, QWidget *parent) {
            return new ExportSheet(&tab, format, std::nullopt, parent);
        });
        ASSERT_TRUE(screen->waitForPage());
    }

    // Asks the table tab for an export, as its menu does, and waits for the sheet.
    ExportSheet *openSheet(Exporters::Format format)
    {
        screen->view->requestExport(format);
        ExportSheet *sheet = nullptr;
        // The sheet may appear in a later pass of the event loop, so it is looked up again until
        // it is visible. The result is null when no sheet came, which callers assert on.
        settle([&] {
            sheet = screen->view->findChild<ExportSheet *>();
            return sheet && sheet->isVisible();
        });
        return sheet;
    }

    // Clicks "Export…" and answers the save panel with `path`; answers the name it
    // proposed.
    static QString exportInto(ExportSheet &sheet, const QString &path)
    {
        QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("export")), Qt::LeftButton);
        QFileDialog *panel = nullptr;
        settle([&] {
            panel = sheet.findChild<QFileDialog *>(QStringLiteral("exportPanel"));
            return panel && panel->isVisible();
        });
        // Without a panel there is nothing to answer; the empty name then fails the checks of
        // callers that compare it.
        if (!panel)
            return QString();
        // Read before selectFile(), which replaces the proposed name with the caller's path.
        const QStringList proposed = panel->selectedFiles();
        panel->selectFile(path);
        // The panel asks before it replaces a file: the user says yes.
        QTimer confirm;
        // The question about replacing a file runs its own event loop inside accept(), which does
        // not return until it is answered. The timer therefore has to be running before accept(),
        // and its ticks do nothing while no message box is open.
        QObject::connect(&confirm, &QTimer::timeout, [] {
            if (auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                question->button(QMessageBox::Yes)->click();
        });
        confirm.start(20);
        // QFileDialog declares accept() as protected, while in QDialog it is public and virtual;
        // the cast reaches the same override.
        static_cast<QDialog *>(panel)->accept();
        return proposed.isEmpty() ? QString() : QFileInfo(proposed.first()).fileName();
    }

    // A missing label, a hidden one and an empty one all read as an empty string, so "no error
    // shown" needs no separate check for each.
    static QString shownText(const QWidget &sheet, const char *name)
    {
        const auto *label = sheet.findChild<QLabel *>(QString::fromLatin1(name));
        return label && label->isVisible() ? label->text() : QString();
    }

    std::unique_ptr<TableScreen> screen;
    QTemporaryDir folder;
};

TEST_P(ExportSheetScreen, ExportsEveryFilteredRowInSortOrderWithProgressAndOutcome)
{
    TabState state = screen->tab->state();
    // Keeps the even ids, 6,000 of the 12,000, and the sort puts them in descending order, so the
    // file must run from 12000 down to 2.
    state.rawWhere = QStringLiteral("grp = 0");
    state.sort = {SortKey{QStringLiteral("id"), false}};
    screen->tab->setState(state);

    ExportSheet *sheet = openSheet(Exporters::Format::csv);
    ASSERT_TRUE(sheet);
    const TableRef table = screen->ref(QStringLiteral("nums"));
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("title"))->text(),
              QStringLiteral("Export %1 as CSV").arg(table.schema ? *table.schema + u'.' + table.name : table.name));
    EXPECT_TRUE(sheet->findChild<QLabel *>(QStringLiteral("note"))->isVisible());
    EXPECT_TRUE(sheet->findChild<QCheckBox *>(QStringLiteral("header"))->isChecked());
    EXPECT_EQ(sheet->findChild<QPushButton *>(QStringLiteral("cancel"))->text(), QStringLiteral("Cancel"));

    // The progress row as it reads after every page.
    QStringList progress;
    // The label is read inside the signal, so the sheet must have updated it by then. A count of 0
    // is no page yet and is left out.
    QObject::connect(&sheet->run(), &ExportRun::exportedRowsChanged, sheet, [&] {
        if (sheet->run().exportedRows() > 0)
            progress.append(shownText(*sheet, "progress"));
    });
    const QString path = folder.filePath(QStringLiteral("nums.csv"));
    EXPECT_EQ(exportInto(*sheet, path), QStringLiteral("nums.csv"));
    // The done row is added to a shown layout, which shows it on a later pass of the event loop.
    ASSERT_TRUE(settle([&] {
        const auto *done = sheet->findChild<QWidget *>(QStringLiteral("done"));
        return done && done->isVisible();
    }));

    const QLocale locale;
    // The 6,000 rows come in pages of 5,000: one full page, then the remaining 1,000. The counts
    // are grouped as the default locale does it, in the expected text too.
    EXPECT_EQ(progress, (QStringList{locale.toString(5000) + QStringLiteral(" rows…"),
                                     locale.toString(6000) + QStringLiteral(" rows…")}));
    const QWidget *done = sheet->findChild<QWidget *>(QStringLiteral("done"));
    EXPECT_TRUE(done->isVisible());
    EXPECT_EQ(done->findChild<QLabel *>(QStringLiteral("text"))->text(),
              QStringLiteral("Exported ") + locale.toString(6000) + QStringLiteral(" rows to nums.csv"));
    EXPECT_TRUE(sheet->findChild<QPushButton *>(QStringLiteral("showInFolder"))->isVisible());
    // The same button serves both purposes: it keeps its object name "cancel" and changes its text
    // once the export is done.
    EXPECT_EQ(sheet->findChild<QPushButton *>(QStringLiteral("cancel"))->text(), QStringLiteral("Close"));
    EXPECT_FALSE(sheet->findChild<QPushButton *>(QStringLiteral("export"))->isVisible());

    const QList<QByteArray> lines = contents(path).split('\n');
    ASSERT_EQ(lines.size(), 6002); // the header, 6,000 rows and the final line end
    EXPECT_EQ(lines[0], QByteArray("id,grp,r,note"));
    // The first row is id 12000, whose r is 12000 / 4.0 = 3000. The comparison stops there because
    // engines may write a different number of decimals.
    EXPECT_TRUE(lines[1].startsWith("12000,0,3000")) << lines[1].toStdString();
    // The last row is id 2, whose value is not finite and differs between the engines, so the
    // check ends before it.
    EXPECT_TRUE(lines[6000].startsWith("2,0,")) << lines[6000].toStdString();
    // A second match would mean that the header was written again with the second page.
    EXPECT_EQ(lines.count(QByteArray("id,grp,r,note")), 1);

    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
    // A closed sheet may already be deleted, so its visibility is asked only while the view still
    // has a sheet.
    EXPECT_TRUE(settle([&] { return !screen->view->findChild<ExportSheet *>() || !sheet->isVisible(); }));
}

TEST_P(ExportSheetScreen, JSONWithoutHeaderToggleParsesBackWithExactNumbers)
{
    ExportSheet *sheet = openSheet(Exporters::Format::json);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QCheckBox *>(QStringLiteral("header")), nullptr);
    const QString path = folder.filePath(QStringLiteral("nums.json"));
    EXPECT_EQ(exportInto(*sheet, path), QStringLiteral("nums.json"));
    // Waits up to 30 seconds, as this export writes the whole table without a filter.
    ASSERT_TRUE(settle([&] { return sheet->run().done().has_value(); }, 30000));

    QJsonParseError error;
    const QJsonArray rows = QJsonDocument::fromJson(contents(path), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_EQ(rows.size(), 12000);
    // Keyed by id because no sort was set, so the order of the rows in the file is not relied on.
    QHash<int, QJsonValue> r;
    for (const QJsonValue &row : rows)
        r.insert(row.toObject().value(QStringLiteral("id")).toInt(), row.toObject().value(QStringLiteral("r")));
    // Not a finite number: a string, never an empty document.
    EXPECT_TRUE(r.value(2).isString()) << r.value(2).toVariant().toString().toStdString();
    // 8 / 4.0 is 2, an ordinary value, which must stay a JSON number and not turn into a string.
    EXPECT_EQ(r.value(8), QJsonValue(2.0));
    if (GetParam() == Engine::postgres) {
        // As a JSON number this would be read back as a double and lose its last digits; as a
        // string all 29 survive.
        EXPECT_EQ(r.value(4), QJsonValue(QStringLiteral("12345678901234567890.123456789")));
    }
}

TEST_P(ExportSheetScreen, CancelClosesTheSheetAndKeepsThePreviousFile)
{
    const QString path = folder.filePath(QStringLiteral("kept.csv"));
    // The file exists beforehand, so the panel asks about replacing it and there are old contents
    // to lose.
    writeFile(path, "previous\n");
    ExportSheet *sheet = openSheet(Exporters::Format::csv);
    ASSERT_TRUE(sheet);
    // Closing the sheet can destroy the run, so it is held through a pointer that turns null with
    // it.
    const QPointer<ExportRun> run(&sheet->run());
    bool clicked = false;
    QObject::connect(run, &ExportRun::exportedRowsChanged, sheet, [&] {
        // Acts once, after the first full page: at 5,000 of 12,000 rows the export is under way
        // and has more to write.
        if (run->exportedRows() < 5000 || clicked)
            return;
        clicked = true;
        EXPECT_TRUE(sheet->findChild<QLabel *>(QStringLiteral("progress"))->isVisible());
        // The run reads the header choice as it writes: it cannot change under it.
        EXPECT_FALSE(sheet->findChild<QCheckBox *>(QStringLiteral("header"))->isEnabled());
        // The user's click comes from the event loop, after the page was written.
        QTimer::singleShot(0, sheet, [sheet] {
            QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
        });
    });
    exportInto(*sheet, path);
    ASSERT_TRUE(settle([&] { return clicked && (!screen->view->findChild<ExportSheet *>() || !sheet->isVisible()); }));
    // The sheet can be gone before the run has stopped, and the file is read only after both.
    ASSERT_TRUE(settle([&] { return !run || !run->running(); }));
    // A run that has been destroyed has no count left and is taken as 0; one that is still there
    // must have stopped short of the last row.
    EXPECT_LT(run ? run->exportedRows() : 0, 12000) << "the export went on to the end";
    // The first page had been written when Cancel was clicked, yet the old contents are whole, so
    // a cancelled export must leave nothing of itself under the chosen name.
    EXPECT_EQ(contents(path), QByteArray("previous\n"));
}

TEST_P(ExportSheetScreen, AFailureShowsItsTextKeepsTheFileAndTheNextExportClearsIt)
{
    ExportSheet *sheet = openSheet(Exporters::Format::markdown);
    ASSERT_TRUE(sheet);
    // A folder that does not exist cannot take the file.
    exportInto(*sheet, folder.filePath(QStringLiteral("missing/nums.md")));
    ASSERT_TRUE(settle([&] { return !shownText(*sheet, "error").isEmpty(); }));
    EXPECT_FALSE(sheet->run().running());
    // The done row is not hidden but absent, as it is added when an export succeeds.
    EXPECT_EQ(sheet->findChild<QWidget *>(QStringLiteral("done")), nullptr);
    auto *exportButton = sheet->findChild<QPushButton *>(QStringLiteral("export"));
    EXPECT_TRUE(exportButton->isVisible() && exportButton->isEnabled());

    // The table goes away behind the tab: the page query fails and the old file stays.
    const QString path = folder.filePath(QStringLiteral("nums.md"));
    writeFile(path, "previous\n");
    screen->exec(screen->resolve(QStringLiteral("DROP TABLE @nums")));
    exportInto(*sheet, path);
    ASSERT_TRUE(settle([&] { return !sheet->run().running() && !shownText(*sheet, "error").isEmpty(); }));
    // The failing query's message has to reach the user with the table's name in it, whatever the
    // wording of the engine.
    EXPECT_TRUE(shownText(*sheet, "error").contains(QStringLiteral("nums"))) << shownText(*sheet, "error").toStdString();
    EXPECT_EQ(contents(path), QByteArray("previous\n"));

    // The table comes back under the same name with a single row, so the same sheet can export
    // again. That row holds a NULL and a note with a "|", the character that separates cells in
    // Markdown.
    screen->exec(screen->resolve(QStringLiteral("CREATE TABLE @nums (id integer PRIMARY KEY, grp integer, r real, "
                                                "note varchar(20)); INSERT INTO @nums VALUES (1, 1, NULL, 'a|b')")));
    exportInto(*sheet, path);
    ASSERT_TRUE(settle([&] { return sheet->run().done().has_value(); }));
    EXPECT_EQ(shownText(*sheet, "error"), QString());
    // The "|" in the note is written as "\|" so that the row keeps its four cells, and NULL is
    // spelled out.
    EXPECT_EQ(contents(path), QByteArray("| id | grp | r | note |\n| --- | --- | --- | --- |\n| 1 | 1 | NULL | a\\|b |\n"));
}

TEST_P(ExportSheetScreen, AfterTheSavePanelTheSheetHasTheKeyboardAgain)
{
    ExportSheet *sheet = openSheet(Exporters::Format::tsv);
    ASSERT_TRUE(sheet);
    sheet->activateWindow();
    // The sheet must have been the active window before the panel opened; otherwise the check
    // below could not show that it became active again.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    const QString path = folder.filePath(QStringLiteral("nums.tsv"));
    exportInto(*sheet, path);
    ASSERT_TRUE(settle([&] { return sheet->run().done().has_value(); }));
    // 12,000 rows and one header, each ended by a line feed, make 12,001.
    EXPECT_EQ(contents(path).count('\n'), 12001) << "every row and the header reached the file";

    ASSERT_TRUE(settle([&] { return QApplication::activeWindow() == sheet; })) << "the sheet is the active window again";
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && (focus == sheet || sheet->isAncestorOf(focus)));
    // The key goes to the widget that has the focus, as a real key press would, and has to find
    // its way from there to the sheet.
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_TRUE(settle([&] { return !sheet->isVisible(); })) << "Escape closes it without a click first";
}

// The panel that shows on screen once `click` runs, under `host`.
QFileDialog *panelAfter(QWidget &host, const char *name, const std::function<void()> &click)
{
    // The panel is looked up by name after the click, so an earlier panel of that name must be
    // gone before this is called again; the test below waits for that each time it accepts one.
    // The result is null if none appeared.
    click();
    QFileDialog *panel = nullptr;
    settle([&] {
        panel = host.findChild<QFileDialog *>(QString::fromLatin1(name));
        return panel && panel->isVisible();
    });
    return panel;
}

// Every file panel starts in the folder of the file last chosen in any of them: the
// export's in the backup's last folder and the other way round.
TEST(FilePanels, EachOpensInTheFolderOfTheLastFileChosen)
{
    const std::unique_ptr<TableScreen> screen =
        TableScreen::open(Engine::sqlite, QStringLiteral("CREATE TABLE @t (id integer PRIMARY KEY);"));
    ASSERT_TRUE(screen);
    screen->show(QStringLiteral("t"), 10, [](TabModel &tab, Exporters::Format format, QWidget *parent) {
        return new ExportSheet(&tab, format, std::nullopt, parent);
    });
    ASSERT_TRUE(screen->waitForPage());
    QTemporaryDir folder;
    const QString exports = folder.filePath(QStringLiteral("exports"));
    const QString backups = folder.filePath(QStringLiteral("backups"));
    // Both folders must exist beforehand, since a panel can start only in a directory that is
    // there.
    ASSERT_TRUE(QDir().mkpath(exports) && QDir().mkpath(backups));

    screen->view->requestExport(Exporters::Format::csv);
    ExportSheet *exportSheet = nullptr;
    // The assignment inside the condition is intended: it keeps the sheet that was found for the
    // steps after the wait.
    ASSERT_TRUE(settle([&] { return (exportSheet = screen->view->findChild<ExportSheet *>()) && exportSheet->isVisible(); }));
    const auto exportPanel = [&] {
        return panelAfter(*exportSheet, "exportPanel", [&] {
            QTest::mouseClick(exportSheet->findChild<QPushButton *>(QStringLiteral("export")), Qt::LeftButton);
        });
    };
    QFileDialog *panel = exportPanel();
    ASSERT_TRUE(panel);
    panel->selectFile(exports + QStringLiteral("/t.csv"));
    static_cast<QDialog *>(panel)->accept();
    ASSERT_TRUE(settle([&] { return exportSheet->run().done().has_value(); }));
    // An accepted panel is deleted later by the event loop; until then the next lookup by name
    // could find it instead of the new one.
    ASSERT_TRUE(settle([&] { return !exportSheet->findChild<QFileDialog *>(QStringLiteral("exportPanel")); }));

    // The backup sheet needs only a PostgreSQL session to show its panel, so the session is added
    // from a bare configuration and the test runs without a server.
    ConnectionConfig config(QStringLiteral("pg"), DatabaseKind::postgres);
    Session *offline = screen->harness.add(config);
    BackupSheet backup(*offline, false, QStringList{folder.path()});
    backup.show();
    const auto backupPanel = [&] {
        return panelAfter(backup, "backupFilePanel",
                          [&] { QTest::mouseClick(backup.findChild<QPushButton *>(QStringLiteral("chooseFile")), Qt::LeftButton); });
    };
    panel = backupPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->directory().absolutePath(), exports) << "the backup's panel starts where the export went";
    // Moves the remembered folder from exports to backups, which the export's panel must pick up
    // next.
    panel->selectFile(backups + QStringLiteral("/shop.dump"));
    static_cast<QDialog *>(panel)->accept();
    ASSERT_TRUE(settle([&] { return !backup.findChild<QFileDialog *>(QStringLiteral("backupFilePanel")); }));

    panel = exportPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->directory().absolutePath(), backups) << "the export's panel starts where the backup went";
    // Cancelled without choosing a file, so the backup's panel opened next has to start in the
    // same folder still.
    panel->reject();
    panel = backupPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->directory().absolutePath(), backups) << "a cancelled panel changes nothing";
    panel->reject();
}

// Names each instance after its engine, so a failure tells which one it was without counting
// parameters.
INSTANTIATE_TEST_SUITE_P(Engines, ExportSheetScreen, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto &info) { return std::string(engineName(info.param)); });

} // namespace
