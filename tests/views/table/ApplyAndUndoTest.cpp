/*
 * Drives the apply and undo sheets of a table tab against live engines and checks the outcome
 * through a second connection, so that the database and not the view has the last word. A test
 * stages edits in the tab, by typing into a cell or through the tab's own calls, asks for the
 * sheet, clicks its buttons, and then reads the row back from outside. Sheets, error banners and
 * finished applies arrive through the event loop, so a step that depends on one first waits for it
 * with `settle`. Sheet texts, the clipboard and the History view are compared with the SQL that
 * the tab reports it will run.
 */
#include "views/shared/ExactTextArea.h"
#include "views/shared/ErrorRoom.h"
#include "views/table/ApplySheet.h"
#include "views/table/RowUndoSheet.h"
#include "views/table/TableTestSupport.h"
#include "views/table/TableToolbar.h"
#include "views/window/WindowHarness.h"

#include "model/RowUndoEntry.h"
#include "model/TextAreaBlocks.h"
#include "model/TextPreview.h"
#include "session/TabTestSupport.h"
#include "views/ViewTestSupport.h"
#include "layoutcheck/LayoutCheck.h"
#include "views/bottom/BottomTestSupport.h"
#include "views/bottom/HistoryTableModel.h"
#include "views/bottom/HistoryView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace marlox;
using namespace marlox::tabletest;
using marlox::viewtest::settle;

namespace {

// The CHECK gives the tests a statement that the server itself refuses: a qty of -5 passes the
// cell editor and fails on apply. `@items` is a placeholder which `resolve` turns into the real
// table name for SQL run outside the screen.
const QString kItems = QStringLiteral("CREATE TABLE @items (id integer PRIMARY KEY, name varchar(20),"
                                      " qty integer CHECK (qty >= 0));"
                                      "INSERT INTO @items VALUES (1, 'ann', 1), (2, 'bob', 2)");

// Returns null when no screen could be opened, which OPEN_OR_SKIP hands on to the require check.
// The page must be loaded before a test types into a cell or reads `result()`. The wait is an
// EXPECT because a GoogleTest ASSERT returns void and cannot stand in a function that returns a
// value.
std::unique_ptr<TableScreen> openItems(Engine engine)
{
    std::unique_ptr<TableScreen> screen = TableScreen::open(engine, kItems);
    if (!screen)
        return nullptr;
    screen->show(QStringLiteral("items"));
    EXPECT_TRUE(screen->waitForPage());
    screen->hostSheets();
    return screen;
}

// A macro, so that `screen` is declared in the test's own body and the require check expands there
// too; a return made inside a helper function would leave only the helper. It expands to two
// statements, so it cannot be the unbraced body of an `if`.
#define OPEN_OR_SKIP(screen, engine)                                                           \
    std::unique_ptr<TableScreen> screen = openItems(engine);                                   \
    MARLOX_REQUIRE_TABLE_SCREEN(screen, engine)

// What the second connection reads of one row: its name and quantity.
QString outsideRow(TableScreen &screen, int id)
{
    // The row is read afresh on the second connection, so changes that the tab only staged, or
    // that were rolled back, do not show up here.
    const test::SqlOutcome outcome = screen.outside().run(
        QStringLiteral("SELECT name, qty FROM %1 WHERE id = %2").arg(screen.resolve(QStringLiteral("@items"))).arg(id));
    // A failed query returns its error text, so the comparison in the test fails with the cause
    // printed. A missing row without an error gives an empty string.
    if (!outcome.error.isEmpty() || outcome.rows.isEmpty())
        return outcome.error;
    // Row 1 as created reads "ann/1". A null reads as NULL, which cannot be told from a name that
    // holds those four letters.
    return outcome.rows.first().value(0).value_or(QStringLiteral("NULL")) + u'/'
        + outcome.rows.first().value(1).value_or(QStringLiteral("NULL"));
}

// Takes only the engines for which the sheet offers saved undo. MariaDB is left out because its
// sheet hides the undo box, as EngineNotesAndTheUndoChoice checks.
struct SavedUndo : ::testing::TestWithParam<Engine> {};

TEST_P(SavedUndo, ApplyTakesTheCellBeingTypedAndUndoRestoresTheRow)
{
    OPEN_OR_SKIP(screen, GetParam());
    screen->typeIntoCell(QStringLiteral("1"), QStringLiteral("name"), QStringLiteral("zed"));
    // Nothing is staged yet: the text is still in the editor, which keeps the focus.
    EXPECT_TRUE(screen->tab->pending().isEmpty());
    // The shortcut goes to the focused cell editor and not to the window, so this covers the case
    // where the apply has to collect unfinished text by itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    // `settle` reports only whether the condition came true, so the cast is done again afterwards
    // to get the pointer. The cast gives null for no sheet as well as for a sheet of another type.
    ASSERT_TRUE(settle([&] { return qobject_cast<ApplySheet *>(screen->sheet()); }));
    auto *apply = qobject_cast<ApplySheet *>(screen->sheet());
    // The pending list was empty before the shortcut, so finding "zed" here shows that the typed
    // text was staged before the statements were built.
    EXPECT_TRUE(apply->preview()->toPlainText().contains(QStringLiteral("zed")));
    // Its whole form shows, the one-statement preview without a scroll bar.
    QStringList problems;
    // Each poll overwrites `problems`, so a timeout prints what was still wrong at the last look
    // and not every passing state of the layout.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(apply)).isEmpty(); }, 5000))
        << problems.join(u'\n').toStdString();
    EXPECT_EQ(apply->findChild<QLabel *>(QStringLiteral("title"))->text(),
              ApplySheet::title(1, plainTableName(screen->ref(QStringLiteral("items")))));
    // Saved undo is offered, and on by default.
    EXPECT_TRUE(apply->keepUndo()->isVisible());
    EXPECT_TRUE(apply->keepUndo()->isChecked());
    EXPECT_EQ(apply->applyButton()->text(), QStringLiteral("Apply Changes"));
    // The box is clicked off and on again: the label has to follow it, and the second click puts
    // saved undo back for the apply below, without which there would be nothing to undo.
    apply->keepUndo()->click();
    EXPECT_EQ(apply->applyButton()->text(), QStringLiteral("Apply Without Undo"));
    apply->keepUndo()->click();

    apply->applyButton()->click();
    ASSERT_TRUE(settle([&] { return !screen->sheet(); }));
    EXPECT_EQ(outsideRow(*screen, 1), QStringLiteral("zed/1"));
    // The closed sheet does not yet mean that the undo step is ready. The tab's state and then the
    // button's are awaited separately, since a click on a disabled button does nothing.
    ASSERT_TRUE(settle([&] { return screen->tab->canUndo(); }));
    auto *undoButton = screen->find<QPushButton>(QStringLiteral("undo"));
    ASSERT_TRUE(settle([&] { return undoButton->isEnabled(); }));

    undoButton->click();
    ASSERT_TRUE(settle([&] { return qobject_cast<RowUndoSheet *>(screen->sheet()); }));
    auto *undo = qobject_cast<RowUndoSheet *>(screen->sheet());
    EXPECT_EQ(undo->headline()->text(),
              QStringLiteral("Undo changes to %1?").arg(plainTableName(screen->ref(QStringLiteral("items")))));
    // Only the start and the end of the summary are compared; the part between them is left open
    // because it is not a fixed text.
    EXPECT_TRUE(undo->summary()->text().startsWith(QStringLiteral("Restore 1 row change from ")));
    EXPECT_TRUE(undo->summary()->text().endsWith(QStringLiteral(". 1 saved action available.")));
    undo->undoButton()->click();
    ASSERT_TRUE(settle([&] { return !screen->sheet(); }));
    // The undo wrote the old name back to the database, and the step it used is gone from the
    // history, so the same step cannot be run twice.
    EXPECT_EQ(outsideRow(*screen, 1), QStringLiteral("ann/1"));
    EXPECT_TRUE(screen->session->rowUndoHistory().isEmpty());
}

// Row 2 starts as bob/2, the apply makes it bea/2 and the outside update bea/9. The undo must then
// leave the row at bea/9, because writing the old row back would wipe out the other connection's
// change.
TEST_P(SavedUndo, UndoRefusesAfterAnotherConnectionChangedTheRow)
{
    OPEN_OR_SKIP(screen, GetParam());
    screen->typeIntoCell(QStringLiteral("2"), QStringLiteral("name"), QStringLiteral("bea"));
    screen->view->toolbar()->requestApply();
    ASSERT_TRUE(settle([&] { return qobject_cast<ApplySheet *>(screen->sheet()); }));
    qobject_cast<ApplySheet *>(screen->sheet())->applyButton()->click();
    ASSERT_TRUE(settle([&] { return !screen->sheet(); }));

    // Changes qty, a column the edit never touched. An undo that compared only the edited name
    // would still find "bea" and go ahead.
    screen->outside().run(
        QStringLiteral("UPDATE %1 SET qty = 9 WHERE id = 2").arg(screen->resolve(QStringLiteral("@items"))));
    screen->tab->requestUndo();
    ASSERT_TRUE(settle([&] { return qobject_cast<RowUndoSheet *>(screen->sheet()); }));
    auto *undo = qobject_cast<RowUndoSheet *>(screen->sheet());
    undo->undoButton()->click();
    ASSERT_TRUE(settle([&] { return undo->error().has_value(); }));
    EXPECT_EQ(undo->error()->message, QStringLiteral("A row changed or was removed since this action. Nothing was "
                                                      "undone. Refresh the table and review the row."));
    // After the refusal the same sheet stays open with its button enabled and its usual label, so
    // the sheet is not stuck in a running state.
    EXPECT_EQ(screen->sheet(), undo);
    EXPECT_TRUE(undo->undoButton()->isEnabled());
    EXPECT_EQ(undo->undoButton()->text(), QStringLiteral("Undo Change"));
    EXPECT_EQ(outsideRow(*screen, 2), QStringLiteral("bea/9"));
    // A refused undo keeps its step in the history; only the undo that went through in the test
    // above removed it.
    EXPECT_EQ(screen->session->rowUndoHistory().size(), 1);
}

// The engine name becomes the last part of each test's name, so a failure tells which engine it
// came from. GoogleTest needs these names to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(, SavedUndo, ::testing::Values(Engine::postgres, Engine::sqlite),
                         [](const auto &info) { return std::string(engineName(info.param)); });

// Covers what holds with and without saved undo, so MariaDB takes part here as well.
struct ApplyOnSQLEngines : ::testing::TestWithParam<Engine> {};

TEST_P(ApplyOnSQLEngines, AFailingStatementKeepsTheSheetAndTheEdits)
{
    OPEN_OR_SKIP(screen, GetParam());
    // -5 breaks the table's CHECK (qty >= 0), so staging succeeds and the error comes from the
    // server during the apply.
    screen->typeIntoCell(QStringLiteral("1"), QStringLiteral("qty"), QStringLiteral("-5"));
    screen->view->toolbar()->requestApply();
    ASSERT_TRUE(settle([&] { return qobject_cast<ApplySheet *>(screen->sheet()); }));
    auto *apply = qobject_cast<ApplySheet *>(screen->sheet());
    // Taken from the tab before the apply, so the same string can show afterwards that the failure
    // left the preview as it was.
    const QString preview = ApplySheet::previewText(screen->tab->applySQL());
    EXPECT_EQ(apply->preview()->toPlainText(), preview);
    apply->findChild<QPushButton *>(QStringLiteral("copySQL"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), preview);

    apply->applyButton()->click();
    // The banner goes into a shown layout, which shows it on a later pass of the event loop.
    ASSERT_TRUE(settle([&] {
        // The banner is looked up again on every poll because it may not exist until the apply
        // fails. `isVisibleTo(apply)` asks whether it would show within the sheet, whatever the
        // state of the window around it.
        const auto *banner = apply->findChild<QWidget *>(QStringLiteral("applyError"));
        return banner && banner->isVisibleTo(apply);
    }));
    EXPECT_TRUE(apply->error().has_value());
    EXPECT_EQ(screen->sheet(), apply);
    // The label is back to the wording used with saved undo on, and the staged edit is still
    // there, so the user can correct it or try again from the same sheet.
    EXPECT_EQ(apply->applyButton()->text(), QStringLiteral("Apply Changes"));
    EXPECT_FALSE(screen->tab->pending().isEmpty());
    EXPECT_EQ(apply->preview()->toPlainText(), preview);
    EXPECT_EQ(outsideRow(*screen, 1), QStringLiteral("ann/1"));
    // Cancel closes the sheet; the edits stay staged.
    QTest::keyClick(apply, Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return !screen->sheet(); }));
    EXPECT_FALSE(screen->tab->pending().isEmpty());
}

TEST_P(ApplyOnSQLEngines, EngineNotesAndTheUndoChoice)
{
    OPEN_OR_SKIP(screen, GetParam());
    // The 0 is the row's position in the page, not its id: here it means the row with id 1.
    screen->tab->deleteRows({0});
    screen->view->toolbar()->requestApply();
    ASSERT_TRUE(settle([&] { return qobject_cast<ApplySheet *>(screen->sheet()); }));
    auto *apply = qobject_cast<ApplySheet *>(screen->sheet());
    const bool savedUndo = GetParam() != Engine::mariadb;
    // The box and the note take each other's place: whichever way saved undo goes, exactly one of
    // the two is visible.
    EXPECT_EQ(apply->keepUndo()->isVisible(), savedUndo);
    EXPECT_EQ(apply->findChild<QLabel *>(QStringLiteral("savedUndoNote"))->isVisible(), !savedUndo);
    EXPECT_TRUE(apply->findChild<QLabel *>(QStringLiteral("engineNote"))->text().startsWith(
        QStringLiteral("Runs inside one transaction.")));
    // Rejecting closes the sheet but keeps the staged delete, so the second request below has
    // something to apply without staging it again.
    apply->reject();
    ASSERT_TRUE(settle([&] { return !screen->sheet(); }));

    // Inside the user's own transaction there is no saved undo.
    if (GetParam() != Engine::mariadb) {
        // With autocommit off, even an engine that has saved undo must show the note in place of
        // the box.
        screen->session->setAutoCommit(false);
        screen->view->toolbar()->requestApply();
        ASSERT_TRUE(settle([&] { return qobject_cast<ApplySheet *>(screen->sheet()); }));
        // The first sheet is closed, so `apply` has to be pointed at the new one before it is used
        // again.
        apply = qobject_cast<ApplySheet *>(screen->sheet());
        EXPECT_FALSE(apply->keepUndo()->isVisible());
        EXPECT_TRUE(apply->findChild<QLabel *>(QStringLiteral("savedUndoNote"))->isVisible());
        apply->reject();
    }
}

INSTANTIATE_TEST_SUITE_P(, ApplyOnSQLEngines, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         [](const auto &info) { return std::string(engineName(info.param)); });

// A statement longer than the sheet is wide stays on its one line: the preview scrolls
// sideways to its WHERE clause, and the sheet still shows its whole form.
TEST(ApplySheetText, ALongStatementScrollsSidewaysInThePreview)
{
    OPEN_OR_SKIP(screen, Engine::sqlite);
    screen->typeIntoCell(QStringLiteral("1"), QStringLiteral("name"),
                         QStringLiteral("a gift note long enough to run well past the width of the apply sheet"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(settle([&] { return qobject_cast<ApplySheet *>(screen->sheet()); }));
    auto *apply = qobject_cast<ApplySheet *>(screen->sheet());
    QPlainTextEdit *preview = apply->preview();
    preview->grab(); // lays the text out as the screen shows it
    EXPECT_EQ(preview->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_NE(preview->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // One statement is staged, so it is the document's first block. A block without a layout would
    // make the line checks below meaningless, hence the ASSERT.
    const QTextBlock statement = preview->document()->firstBlock();
    ASSERT_TRUE(statement.layout());
    // With wrapping on, the long name would spread the block over several lines; one line is what
    // makes sideways scrolling necessary.
    ASSERT_EQ(statement.layout()->lineCount(), 1) << "the statement wrapped";
    // Guards the test itself: were the statement narrower than the viewport, the checks above
    // would pass without any scrolling being needed.
    EXPECT_GT(statement.layout()->lineAt(0).naturalTextWidth(), preview->viewport()->width())
        << "the statement fits: nothing shows it runs on sideways";
    QStringList problems;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(apply)).isEmpty(); }, 5000))
        << problems.join(u'\n').toStdString();
    screen->tab->discard();
}

// Copy SQL copies the statements Apply runs, character for character: the text box shows
// a no-break space as a space and CR LF or U+2028 as line feeds, which would write
// another value.
TEST(ApplySheetText, CopySQLCopiesExactlyWhatApplyRuns)
{
    OPEN_OR_SKIP(screen, Engine::sqlite);
    const QueryResult &page = *screen->tab->result();
    // The column is found by name, so the test does not depend on the order in which the page
    // lists its columns.
    const auto name = std::find_if(page.columns.cbegin(), page.columns.cend(),
                                   [](const ColumnMeta &column) { return column.name == QStringLiteral("name"); });
    ASSERT_NE(name, page.columns.cend());
    // Mixes a no-break space, CR LF, U+2028 and U+2029 between plain letters. A copy taken from
    // the text box's plain text would lose these differences.
    const QString value = QStringLiteral("a\u00A0b\r\nc\u2028d\u2029e");
    // Staged directly on the tab and not typed, so no cell editor can change the special
    // characters on the way.
    screen->tab->edit(page.rows.at(0), *name, value);
    screen->view->toolbar()->requestApply();
    ASSERT_TRUE(settle([&] { return qobject_cast<ApplySheet *>(screen->sheet()); }));
    auto *apply = qobject_cast<ApplySheet *>(screen->sheet());
    const QString runs = ApplySheet::previewText(screen->tab->applySQL());
    // The SQL must hold the value unchanged first; otherwise the clipboard could equal `runs` with
    // both of them altered in the same way.
    ASSERT_TRUE(runs.contains(value));
    // A known text goes in first, so that a button which copies nothing cannot pass on what an
    // earlier copy left behind.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    apply->findChild<QPushButton *>(QStringLiteral("copySQL"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), runs);
    apply->reject();
    screen->tab->discard();
}

TEST(ApplySheetText, PreviewHeightAndTitle)
{
    struct Case {
        int lines;
        int height;
    };
    // The expected heights fit 18 per line plus 24, kept between 96 and 220: 5 lines give 114 and
    // 10 give 204, while 1 line (42) is raised to 96 and 11 lines (222) are cut to 220. The cases
    // sit on both sides of each limit.
    for (const Case &c : QList<Case>{{1, 96}, {4, 96}, {5, 114}, {10, 204}, {11, 220}, {40, 220}}) {
        QStringList pieces;
        for (int i = 0; i < c.lines; ++i)
            pieces.append(QStringLiteral("x"));
        EXPECT_EQ(ApplySheet::previewHeight(pieces.join(u'\n')), c.height) << c.lines << " lines";
    }
    // An empty list still ends in a semicolon: statements are parted by a semicolon and a line
    // feed, and a closing semicolon follows whatever came before.
    EXPECT_EQ(ApplySheet::previewText({}), QStringLiteral(";"));
    EXPECT_EQ(ApplySheet::previewText({QStringLiteral("A"), QStringLiteral("B")}), QStringLiteral("A;\nB;"));
    // Only a count of 1 takes the singular; 0 is plural, and an empty table name simply leaves the
    // title ending in a space.
    EXPECT_EQ(ApplySheet::title(1, QStringLiteral("orders")), QStringLiteral("Apply 1 change to orders"));
    EXPECT_EQ(ApplySheet::title(3, QStringLiteral("public.orders")), QStringLiteral("Apply 3 changes to public.orders"));
    EXPECT_EQ(ApplySheet::title(0, QString()), QStringLiteral("Apply 0 changes to "));
}

} // namespace

namespace {

// The apply sheet of `screen`'s tab with its staged edits, once it shows.
ApplySheet *openApplySheet(TableScreen &screen)
{
    // Returns null when the sheet does not show in time, so callers check the pointer before using
    // it.
    screen.view->toolbar()->requestApply();
    if (!settle([&] { return qobject_cast<ApplySheet *>(screen.sheet()); }))
        return nullptr;
    return qobject_cast<ApplySheet *>(screen.sheet());
}

} // namespace

// A row that a PostgreSQL trigger drops without an error fails the apply: the sheet says
// why, and History gives the same reason for the statements the apply rolled back, not a
// ROLLBACK nobody ran, and says once that they were rolled back.
TEST(ApplyOnPostgres, ARowATriggerDropsFailsTheApplyAndHistoryGivesTheSheetsReason)
{
    OPEN_OR_SKIP(screen, Engine::postgres);
    // A BEFORE ROW trigger that returns NULL makes PostgreSQL skip the row and report success with
    // no row inserted. The apply can therefore notice it only by counting the changed rows.
    const test::SqlOutcome made = screen->outside().run(screen->resolve(QStringLiteral(
        "CREATE FUNCTION @drop_rows() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$;"
        "CREATE TRIGGER drop_rows BEFORE INSERT ON @items FOR EACH ROW EXECUTE FUNCTION @drop_rows()")));
    ASSERT_EQ(made.error, QString());
    screen->typeIntoCell(QStringLiteral("1"), QStringLiteral("name"), QStringLiteral("zed"));
    // Return finishes the cell edit and stages it before the new row is added, so the apply holds
    // both an UPDATE and an INSERT.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::mouseClick(screen->find<QPushButton>(QStringLiteral("addRow")), Qt::LeftButton);
    const QueryResult &page = *screen->tab->result();
    // The added row has no place in the loaded page; it is addressed by the row number -1 with no
    // values. Columns 0 and 1 are id and name.
    screen->tab->edit(ResultRow{-1, {}}, page.columns.at(0), QStringLiteral("3"));
    screen->tab->edit(ResultRow{-1, {}}, page.columns.at(1), QStringLiteral("cy"));

    ApplySheet *apply = openApplySheet(*screen);
    ASSERT_NE(apply, nullptr);
    // Saved undo refuses a table with triggers before anything runs.
    apply->keepUndo()->click();
    ASSERT_EQ(apply->applyButton()->text(), QStringLiteral("Apply Without Undo"));
    apply->applyButton()->click();
    ASSERT_TRUE(settle([&] {
        const auto *banner = apply->findChild<QWidget *>(QStringLiteral("applyError"));
        return banner && banner->isVisibleTo(apply);
    }));
    const QString reason = QStringLiteral("Expected to change exactly one row. Your changes were rolled back.");
    EXPECT_EQ(viewtest::literalTexts(apply->findChild<QWidget *>(QStringLiteral("applyError")), reason),
              QStringList{reason});
    // The UPDATE had worked by itself, so an unchanged row shows that the failed INSERT took the
    // whole apply back with it.
    EXPECT_EQ(outsideRow(*screen, 1), QStringLiteral("ann/1")) << "the update before the insert was rolled back";

    HistoryView history(*screen->harness.app, *screen->session);
    history.show();
    QStringList edits;
    QStringList hovers;
    ASSERT_TRUE(settle([&] {
        // Both lists are emptied on every poll; otherwise rows from earlier passes would pile up
        // and the size could jump past 2 for good.
        edits.clear();
        hovers.clear();
        const HistoryTableModel &rows = *history.model();
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QString query = rows.index(row, HistoryTableModel::query).data().toString();
            // Other statements in the history are passed over, so exactly the apply's UPDATE and
            // INSERT are counted.
            if (query.startsWith(QStringLiteral("UPDATE")) || query.startsWith(QStringLiteral("INSERT"))) {
                edits.append(rows.index(row, HistoryTableModel::rows).data().toString());
                hovers.append(rows.index(row, HistoryTableModel::rows).data(Qt::ToolTipRole).toString());
            }
        }
        return edits.size() == 2;
    }));
    // The outcome once, then why.
    const QString undone = QStringLiteral("Rolled back: Expected to change exactly one row.");
    // The UPDATE that had succeeded and the INSERT that was dropped carry the same text, in the
    // cell and on hover, because one rollback ended both.
    EXPECT_EQ(edits, (QStringList{undone, undone}));
    EXPECT_EQ(hovers, (QStringList{undone, undone}));
}

// A SQLite table whose constraints carry their own conflict clause: the apply overrides
// it with OR ABORT, and the sheet shows and copies exactly that. Run by hand, the copied
// text refuses the conflict too, instead of dropping the new row or replacing another.
TEST(ApplySheetText, ASQLiteConflictClauseIsOverriddenInWhatIsShownAndCopied)
{
    std::unique_ptr<TableScreen> screen = TableScreen::open(
        Engine::sqlite, QStringLiteral("CREATE TABLE @ign (id INTEGER PRIMARY KEY, u TEXT UNIQUE ON CONFLICT IGNORE);"
                                       "INSERT INTO @ign VALUES (1, 'a');"
                                       "CREATE TABLE @rep (u TEXT UNIQUE ON CONFLICT REPLACE);"
                                       "INSERT INTO @rep VALUES ('a'), ('b')"));
    MARLOX_REQUIRE_TABLE_SCREEN(screen, Engine::sqlite);
    // One entry per table: `stage` makes edits that run into the table's UNIQUE column, and `runs`
    // is the exact SQL expected for them.
    struct Case {
        const char *table;
        std::function<void(TabModel &)> stage;
        QString runs;
    };
    const QList<Case> cases = {
        {"ign",
         [](TabModel &tab) {
             // The new row (2, 'a') collides with row 1 on `u`. Under the table's own IGNORE
             // clause it would vanish without an error.
             tab.addRow();
             const QueryResult &page = *tab.result();
             tab.edit(ResultRow{-1, {}}, page.columns.at(0), QStringLiteral("2"));
             tab.edit(ResultRow{-1, {}}, page.columns.at(1), QStringLiteral("a"));
         },
         QStringLiteral("INSERT OR ABORT INTO \"ign\" (\"id\", \"u\") VALUES (2, 'a');")},
        {"rep",
         [](TabModel &tab) {
             // Row 1 of the page is 'b'; turning it into 'a' collides with the first row, which
             // REPLACE would delete. The table has no primary key, so the statement finds its row
             // by rowid 2.
             const QueryResult &page = *tab.result();
             tab.edit(page.rows.at(1), page.columns.at(0), QStringLiteral("a"));
         },
         QStringLiteral("UPDATE OR ABORT \"rep\" SET \"u\" = 'a' WHERE rowid = '2';")},
    };
    // Both cases share one screen, so each pass ends by closing its sheet and discarding its edits
    // before the next table is shown.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        screen->show(QString::fromLatin1(c.table));
        ASSERT_TRUE(screen->waitForPage());
        screen->hostSheets();
        c.stage(*screen->tab);
        ApplySheet *apply = openApplySheet(*screen);
        ASSERT_NE(apply, nullptr);
        EXPECT_EQ(apply->preview()->toPlainText(), c.runs);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        apply->findChild<QPushButton *>(QStringLiteral("copySQL"))->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.runs);

        const QString count = QStringLiteral("SELECT count(*) FROM ") + screen->resolve(u'@' + QString::fromLatin1(c.table));
        const QList<test::TextRow> before = screen->outside().run(count).rows;
        // The error check and the row count work together: a clause left at IGNORE would keep the
        // count but give no error, and one left at REPLACE would bring `rep` down from 2 rows to
        // 1. Since the statement fails, the apply below meets the same conflict.
        const test::SqlOutcome byHand = screen->outside().run(QGuiApplication::clipboard()->text());
        EXPECT_TRUE(byHand.error.contains(QStringLiteral("UNIQUE constraint failed"))) << byHand.error.toStdString();
        EXPECT_EQ(screen->outside().run(count).rows, before) << "the copied text dropped or replaced a row";

        // What the apply ran is what the history keeps.
        apply->applyButton()->click();
        ASSERT_TRUE(settle([&] { return apply->error().has_value(); }));
        EXPECT_TRUE(apply->error()->message.contains(QStringLiteral("UNIQUE constraint failed")))
            << apply->error()->message.toStdString();
        apply->reject();
        ASSERT_TRUE(settle([&] { return !screen->sheet(); }));
        screen->tab->discard();
    }
}

// A MariaDB table without transactions is told how its changes run, not promised a
// transaction that it cannot keep.
TEST(ApplySheetText, ATableWithoutTransactionsIsPromisedNoTransaction)
{
    // MyISAM cannot roll back, so neither a single transaction nor "nothing is changed" on failure
    // can be promised; the sheet shows a warning instead.
    std::unique_ptr<TableScreen> screen = TableScreen::open(
        Engine::mariadb, QStringLiteral("CREATE TABLE @plain (id integer PRIMARY KEY, name varchar(20)) ENGINE=MyISAM;"
                                        "INSERT INTO @plain VALUES (1, 'ann')"));
    MARLOX_REQUIRE_TABLE_SCREEN(screen, Engine::mariadb);
    screen->show(QStringLiteral("plain"));
    ASSERT_TRUE(screen->waitForPage());
    screen->hostSheets();
    screen->tab->deleteRows({0});
    ApplySheet *apply = openApplySheet(*screen);
    ASSERT_NE(apply, nullptr);
    const QString note = apply->findChild<QLabel *>(QStringLiteral("engineNote"))->text();
    EXPECT_FALSE(note.contains(QStringLiteral("transaction"))) << note.toStdString();
    EXPECT_FALSE(note.contains(QStringLiteral("nothing is changed"))) << note.toStdString();
    EXPECT_TRUE(apply->findChild<QLabel *>(QStringLiteral("applyWarning"))->isVisible());
    apply->reject();
    screen->tab->discard();
}

namespace {

// The most a view lays out of one text: its start and the mark that it goes on.
constexpr qsizetype kLaidOut = TextPreview::kCharacters + 1;

// Applies what `screen`'s tab stages through the apply sheet, keeping the undo step.
void applyThroughTheSheet(TableScreen &screen)
{
    // An ASSERT here returns only from this helper, not from the test, so callers go on to check
    // the result in the database or the undo history.
    ApplySheet *apply = openApplySheet(screen);
    ASSERT_NE(apply, nullptr);
    apply->applyButton()->click();
    // The long limit leaves room for statements of many megabytes; `settle` returns as soon as the
    // sheet is gone.
    ASSERT_TRUE(settle([&] { return !screen.sheet(); }, 120'000));
}

} // namespace

// After a 10 MB edit was applied, History lays out the start of its statement in the row
// and on hover, and Copy SQL gives the whole statement.
TEST(LongValueViews, HistoryShowsTheStartOfA10MBEditAndCopiesItWhole)
{
    OPEN_OR_SKIP(screen, Engine::sqlite);
    const QueryResult &page = *screen->tab->result();
    // Five characters times 2,000,000 makes 10,000,000. SQLite does not enforce the length in
    // varchar(20), so the value fits the column.
    const QString value = QStringLiteral("long ").repeated(2'000'000);
    screen->tab->edit(page.rows.at(0), page.columns.at(1), value);
    applyThroughTheSheet(*screen);
    // Asks the database for the length only, which proves that the whole value arrived without
    // reading it back.
    ASSERT_EQ(screen->outside().run(QStringLiteral("SELECT length(name) FROM ") + screen->resolve(QStringLiteral("@items"))
                                    + QStringLiteral(" WHERE id = 1")).rows.value(0).value(0),
              QString::number(value.size()));

    HistoryView history(*screen->harness.app, *screen->session);
    history.resize(900, 300);
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    ASSERT_TRUE(settle([&] { return !history.isLoading(); }));
    const HistoryTableModel &rows = *history.model();
    int edit = -1;
    for (int row = 0; row < rows.rowCount() && edit < 0; ++row) {
        // `entry` gives the full statement, while the model's cells give only its start. The
        // search has to use the entry, since the value never appears whole in a cell.
        if (rows.entry(row)->sql.contains(value))
            edit = row;
    }
    ASSERT_GE(edit, 0) << "History keeps the statement that wrote the value";
    const QString statement = rows.entry(edit)->sql;
    const QModelIndex query = rows.index(edit, HistoryTableModel::query);
    EXPECT_LE(query.data().toString().size(), kLaidOut);
    EXPECT_TRUE(query.data().toString().endsWith(QStringLiteral("…")));
    EXPECT_LE(query.data(Qt::ToolTipRole).toString().size(), 2 * kLaidOut) << "the hover holds the statement";
    // Each width fits the columns again, on the starts of the texts.
    history.resize(600, 300);
    history.resize(1200, 300);
    QCoreApplication::processEvents();

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    viewtest::chooseFromRowMenu(*history.table(), edit, [] {}, QStringLiteral("Copy SQL"));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both statements of 10 MB on a
    // failure.
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == statement) << "Copy SQL gives the whole statement";
}

// The undo sheet of a deleted row holds the row's old value in its INSERT: a cell of
// 1,000,001 characters is shown whole, a block at a time, and copied whole.
TEST(LongValueViews, TheUndoSheetShowsAndCopiesADeletedMillionCharacterCellWhole)
{
    // 500,000 zero bytes become 1,000,000 hex digits, each "00" turns into "ab", and the added 'c'
    // brings the cell to 1,000,001 characters. The odd last letter shows whether the end was cut
    // off.
    std::unique_ptr<TableScreen> screen = TableScreen::open(
        Engine::sqlite, QStringLiteral("CREATE TABLE @big (id INTEGER PRIMARY KEY, big TEXT);"
                                       "INSERT INTO @big VALUES (1, replace(hex(zeroblob(500000)), '00', 'ab') || 'c')"));
    MARLOX_REQUIRE_TABLE_SCREEN(screen, Engine::sqlite);
    screen->show(QStringLiteral("big"));
    ASSERT_TRUE(screen->waitForPage());
    screen->hostSheets();
    screen->tab->deleteRows({0});
    applyThroughTheSheet(*screen);
    ASSERT_EQ(screen->session->rowUndoHistory().size(), 1);
    const QString statement = screen->session->rowUndoHistory().last().sql(SQLDialect::forKind(DatabaseKind::sqlite));
    // Makes sure that the saved statement itself is complete before the text box is compared with
    // it.
    ASSERT_TRUE(statement.contains(QStringLiteral("ab").repeated(500'000) + u'c'));

    auto *undoButton = screen->find<QPushButton>(QStringLiteral("undo"));
    ASSERT_TRUE(settle([&] { return undoButton->isEnabled(); }));
    undoButton->click();
    ASSERT_TRUE(settle([&] { return qobject_cast<RowUndoSheet *>(screen->sheet()); }));
    auto *undo = qobject_cast<RowUndoSheet *>(screen->sheet());
    // Gives null for a missing box as well as for a plain QPlainTextEdit, so the test fails here
    // before any text is compared.
    auto *area = qobject_cast<ExactTextArea *>(undo->findChild<QPlainTextEdit *>(QStringLiteral("undoSQL")));
    ASSERT_NE(area, nullptr) << "a text box that lays out the whole statement at once";
    // The text is filled in over time, so value and blocks are read only once loading has ended.
    ASSERT_TRUE(settle([&] { return !area->isLoading(); }, 120'000));
    EXPECT_TRUE(area->value() == statement);
    qsizetype longest = 0;
    // `QTextBlock::length` counts the block's closing separator as well, which is why the limit
    // below is one above kBlockLength.
    for (QTextBlock block = area->document()->begin(); block.isValid(); block = block.next())
        longest = std::max<qsizetype>(longest, block.length());
    EXPECT_LE(longest, TextAreaBlocks::kBlockLength + 1) << "one line is laid out whole";
    area->grab();

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    area->selectAll();
    area->copy();
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == statement) << "a copy gives the whole statement";
    undo->reject();
}

// With "Keep undo history" ticked on a table with a trigger, the apply is refused and its
// error shows under the preview; unticking the box takes the error away. The box and the
// apply button stay where they stood as the error comes and goes, so clicks where the user
// aimed land: the button, now "Apply Without Undo", jumped 76 px up as the error went and
// the click at its old place missed.
TEST(ApplyOnPostgres, TheUndoBoxAndTheApplyButtonStayPutAsAnErrorComesAndGoes)
{
    OPEN_OR_SKIP(screen, Engine::postgres);
    // This trigger passes each row on unchanged, so the update itself works. Only an apply with
    // saved undo is refused, and the same sheet can fail first and then succeed.
    const test::SqlOutcome made = screen->outside().run(screen->resolve(QStringLiteral(
        "CREATE FUNCTION @touch() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;"
        "CREATE TRIGGER touch BEFORE UPDATE ON @items FOR EACH ROW EXECUTE FUNCTION @touch()")));
    ASSERT_EQ(made.error, QString());
    screen->typeIntoCell(QStringLiteral("1"), QStringLiteral("name"), QStringLiteral("zed"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ApplySheet *apply = openApplySheet(*screen);
    ASSERT_NE(apply, nullptr);
    ASSERT_TRUE(apply->keepUndo()->isChecked());
    // The positions below are measured once and used to the end, so the layout must have come to
    // rest before they are taken.
    ASSERT_TRUE(test::waitForSettledLayout(apply));

    // The box is aimed at where its mark is drawn, the button at its middle.
    const QPoint boxAim = apply->keepUndo()->mapToGlobal(QPoint(8, apply->keepUndo()->height() / 2));
    const QPoint applyAim = apply->applyButton()->mapToGlobal(apply->applyButton()->rect().center());
    // Clicks whatever widget lies at the screen position, as a mouse would, so a control that
    // moved away is really missed. Calling `click()` on the button would work wherever it stood.
    const auto clickAt = [](QPoint aim) {
        QWidget *under = QApplication::widgetAt(aim);
        ASSERT_NE(under, nullptr);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(aim));
    };
    // `widgetAt` returns the innermost widget at the point, so a child of the control counts as
    // the control.
    const auto standsUnder = [](const QWidget *widget, QPoint aim) {
        const QWidget *under = QApplication::widgetAt(aim);
        return under == widget || (under && widget->isAncestorOf(under));
    };

    clickAt(applyAim);
    ASSERT_TRUE(settle([&] {
        const auto *banner = apply->findChild<QWidget *>(QStringLiteral("applyError"));
        return banner && banner->isVisibleTo(apply);
    }));
    ASSERT_TRUE(test::waitForSettledLayout(apply));
    EXPECT_TRUE(standsUnder(apply->applyButton(), applyAim)) << "the error pushed the button away";
    EXPECT_TRUE(standsUnder(apply->keepUndo(), boxAim)) << "the error moved the box";

    clickAt(boxAim);
    ASSERT_FALSE(apply->keepUndo()->isChecked());
    // The banner has to be gone from the sheet and not just hidden, since `findChild` would still
    // find a hidden one.
    ASSERT_TRUE(settle([&] { return !apply->findChild<QWidget *>(QStringLiteral("applyError")); }));
    ASSERT_TRUE(test::waitForSettledLayout(apply));
    EXPECT_EQ(apply->applyButton()->text(), QStringLiteral("Apply Without Undo"));
    EXPECT_TRUE(standsUnder(apply->applyButton(), applyAim)) << "the button moved as the error went";
    EXPECT_TRUE(standsUnder(apply->keepUndo(), boxAim));
    const QStringList problems = layoutProblems(apply);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();

    clickAt(applyAim);
    // This click uses the position measured before the first error. The sheet closes only if the
    // button is still there and now applies without undo.
    ASSERT_TRUE(settle([&] { return !screen->sheet(); }));
    EXPECT_EQ(outsideRow(*screen, 1), QStringLiteral("zed/1"));
}
