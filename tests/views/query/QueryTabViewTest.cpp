/*
 * Drives a query tab through its toolbar, editor and dialogs and compares what the view shows with
 * what the tab model and the session hold. show() creates the tab on a connected session, builds
 * the view over it and gives the editor the focus; the helpers work only after that. Runs end
 * asynchronously, so tests wait on the model's state and read widgets afterwards. Clicks on Run
 * and Cancel are also spaced by the double-click interval, because the tab drops clicks that
 * belong to an earlier burst. Some tests need a PostgreSQL, MongoDB or SSH server, the rest use
 * SQLite.
 */
#include "views/query/QueryTabView.h"

#include "platform/SSHTunnel.h"
#include "support/RunTask.h"
#include "support/ServerSessionGuard.h"
#include "support/SqlEngines.h"
#include "views/ViewTestSupport.h"
#include "views/explain/ExplainView.h"
#include "views/explain/PlanTreeModel.h"
#include "views/query/ParameterSheet.h"
#include "views/query/QueryTestSupport.h"
#include "views/query/SQLEditor.h"
#include "views/results/DataGridView.h"
#include "views/results/GridTable.h"
#include "views/results/ResultFooter.h"
#include "views/results/ResultsView.h"
#include "support/EventWait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleHints>
#include <QStringListModel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

using namespace marlox;
using marlox::viewtest::QueryHarness;
using marlox::viewtest::settle;

namespace {

struct QueryTabFixture : ::testing::Test {
    QueryHarness harness;
    Session *session = nullptr;
    TabModel *tab = nullptr;
    std::unique_ptr<QueryTabView> view;

    // With `withResults`, the tab shows its results in the real results pane.
    void show(Session *connected, const QString &sql = QString(), bool withResults = false)
    {
        ASSERT_NE(connected, nullptr);
        session = connected;
        tab = session->newQueryTab(sql);
        // The empty function only fills the third parameter so that the fourth, which builds the
        // results pane, can be given. The pane made there gets its parent from the view.
        view = withResults ? std::make_unique<QueryTabView>(
                                 *harness.app, tab, std::function<void()>(),
                                 [](TabModel *shown, QWidget *parent) { return new ResultsView(shown, parent); })
                           : std::make_unique<QueryTabView>(*harness.app, tab);
        view->resize(900, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->editor()->setFocus();
    }

    // Looks a child up by object name and type, with QPushButton as the default so that
    // find("run") needs no type. A name that is absent or belongs to another type gives null.
    template <typename T = QPushButton>
    T *find(const char *name) const
    {
        return view->findChild<T *>(QString::fromLatin1(name));
    }
    SQLEditor *editor() const { return view->editor(); }

    // The offset counts UTF-16 units from the start of the whole text, not of a statement. Setting
    // the position without keeping the anchor also drops any selection, so a following run goes by
    // the caret.
    void placeCaret(qsizetype offset)
    {
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(int(offset));
        editor()->setTextCursor(cursor);
    }

    // Runs the statement at the caret with the Run button and waits for its end. The click
    // comes a double-click interval after the last run: one sooner would belong to the
    // clicks that ended that run, which the tab drops.
    void runAtCaret()
    {
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        // A run replaces the results, so their number may stay the same; the id of the first one
        // tells a new run from the old. Before the first run a null id stands in for it.
        const QUuid before = tab->results().isEmpty() ? QUuid() : tab->results().first().id;
        find("run")->click();
        // Ends only when a result arrives. A run that first opens a dialog for parameters or a
        // confirmation would time out here, so such tests click Run themselves.
        ASSERT_TRUE(settle([&] {
            return !tab->isRunning() && !tab->results().isEmpty() && tab->results().first().id != before;
        }));
    }

    // Asks the application, not the view, for its modal widget; null means that no modal dialog is
    // open, which tests use to wait for a sheet to close.
    QDialog *activeSheet() const { return qobject_cast<QDialog *>(QApplication::activeModalWidget()); }
};

TEST_F(QueryTabFixture, TheTabKeepsTheExactTextTyped)
{
    show(harness.sqlite(), QStringLiteral("SELECT 1;\r\nSELECT 2"));
    // The carriage return the editor cannot hold is written back once.
    EXPECT_EQ(tab->state().sql, QStringLiteral("SELECT 1;\nSELECT 2"));
    QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
    // Shift+Return puts a line separator, U+2028, into a QTextDocument, and the document's plain
    // text turns a no-break space into an ordinary one. The tab must nevertheless hold a line feed
    // and the no-break space as typed.
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor(), QStringLiteral("'a\u00A0b'"));
    QTest::keyClick(editor(), Qt::Key_Tab);
    // Tab adds a fixed four spaces. The last line has five characters before it, so filling up to
    // the next multiple of four would have added three.
    EXPECT_EQ(tab->state().sql, QStringLiteral("SELECT 1;\nSELECT 2\n'a\u00A0b'    "));
    EXPECT_EQ(tab->cursorUTF16(), tab->state().sql.size());

    // Format is one state write the editor can undo.
    tab->setState([&] { TabState s = tab->state(); s.sql = QStringLiteral("select 1"); return s; }());
    find("format")->click();
    EXPECT_EQ(tab->state().sql, SQLText::format(QStringLiteral("select 1")));
    // One undo has to bring back the whole text from before the formatting, which fails if the
    // change reaches the editor in several undo steps or resets its history.
    QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(tab->state().sql, QStringLiteral("select 1"));
}

TEST_F(QueryTabFixture, FormatIsOfferedOnlyWhereTheTextIsSQL)
{
    // MongoDB shell text would come back with upper-cased keys and calls; the button
    // follows the menu item and the shortcut.
    const QString shell = QStringLiteral("db.orders.find({order: 1, limit: 2}).limit(5)");
    show(harness.add(ConnectionConfig(QStringLiteral("docs"), DatabaseKind::mongo)), shell);
    auto *format = find("format");
    EXPECT_FALSE(format->isEnabled());
    QTest::mouseClick(format, Qt::LeftButton);
    // The text is compared in the tab and in the editor, since a change in either one alone would
    // be a fault too.
    EXPECT_EQ(tab->state().sql, shell);
    EXPECT_EQ(editor()->sql(), shell);

    // The same connection edited into a SQL engine offers it again.
    ConnectionConfig sql = session->config();
    sql.kind = DatabaseKind::sqlite;
    session->setConfig(sql);
    // The button may follow the new configuration with a delay, so its state is polled instead of
    // read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return format->isEnabled(); }));
}

TEST_F(QueryTabFixture, RunShowsTheResultOfTheStatementAtTheCaret)
{
    show(harness.sqlite(QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1), (2);")),
         QStringLiteral("SELECT 0;\nSELECT a FROM t"));
    // The first statement and its line break take offsets 0 to 9, so 12 lies inside the word
    // SELECT of the second one.
    placeCaret(12);
    runAtCaret();
    ASSERT_EQ(tab->results().size(), 1);
    EXPECT_EQ(tab->results().first().statement, QStringLiteral("SELECT a FROM t"));
    EXPECT_EQ(tab->results().first().rows.size(), 2);
    // A results pane with something to show may grow.
    EXPECT_GE(view->resultsPane()->minimumHeight(), 120);
}

// The results pane says what a run gave: the footer its rows and time, the done screen
// what a statement changed, the banner its error. The toolbar does not say it again, and
// the editor stays where it stood before the first run, whatever the outcome.
TEST_F(QueryTabFixture, EachOutcomeIsToldOnceAndTheEditorStaysPut)
{
    show(harness.sqlite(QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1), (2);")), QString(), true);
    // Measured relative to the view, so any row that appears above the editor or grows there
    // shifts the number, however deeply the editor is nested.
    const auto editorTop = [&] { return editor()->mapTo(view.get(), QPoint(0, 0)).y(); };
    const int before = editorTop();
    // Counts visible labels that contain the text, even as part of a longer one. Hidden labels are
    // left out, because a widget may keep an old text while it is not shown.
    const auto timesShown = [&](const QString &text) {
        int shown = 0;
        for (const QLabel *label : view->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text().contains(text))
                ++shown;
        }
        return shown;
    };
    for (const QString &sql : {QStringLiteral("SELECT a FROM t"), QStringLiteral("SELECT nope FROM missing"),
                               QStringLiteral("UPDATE t SET a = a WHERE a = 1")}) {
        SCOPED_TRACE(sql.toStdString());
        editor()->selectAll();
        QTest::keyClicks(editor(), sql);
        runAtCaret();
        // Position and visibility are read only after the layout has come to rest; before that the
        // editor could still stand at an intermediate height.
        ASSERT_TRUE(test::waitForSettledLayout(view.get()));
        const QueryResult &result = tab->results().first();
        // A failed run is told by its error message, a successful one by its summary. Whichever
        // applies must be on screen exactly once.
        const QString told = result.error ? result.error->message : result.summary();
        EXPECT_EQ(timesShown(told), 1) << told.toStdString();
        EXPECT_TRUE(find<QLabel>("runNote")->isHidden());
        EXPECT_EQ(editorTop(), before);
    }
}

// Beside an open inspector a query tab may have no more than 320 px: the row-scope label
// then stands under the transaction status, inside the toolbar, above the editor; with
// room it is back on their line.
TEST_F(QueryTabFixture, InANarrowTabTheRowScopeStandsUnderTheTransactionStatus)
{
    show(harness.sqlite(), QStringLiteral("SELECT 1;"));
    const auto place = [&](const QWidget *widget) { return QRect(widget->mapTo(view.get(), QPoint(0, 0)), widget->size()); };
    auto *scope = find<QLabel>("rowScope");
    auto *autoCommit = find<QCheckBox>("autoCommit");
    ASSERT_TRUE(scope && autoCommit);
    // 320 comes twice so that the way back from the wide layout is covered as well as the way into
    // it.
    for (const auto &[width, stacked] : {std::pair{320, true}, std::pair{900, false}, std::pair{320, true}}) {
        SCOPED_TRACE(width);
        view->resize(width, 700);
        ASSERT_TRUE(settle([&] { return view->width() == width; }));
        ASSERT_TRUE(test::waitForSettledLayout(view.get()));
        const QRect label = place(scope);
        // A child is clipped by its parent, so a label that reaches beyond its parent's rectangle
        // would lose text even if it still lay inside the toolbar.
        EXPECT_TRUE(place(scope->parentWidget()).contains(label)) << "the label is cut";
        EXPECT_TRUE(place(find<QWidget>("queryToolbar")).contains(label)) << "the label leaves the toolbar";
        EXPECT_LE(label.bottom(), place(editor()).top());
        // The label counts as stacked when its top is below the bottom of the check box; on a
        // shared line the two overlap in height and this is false.
        EXPECT_EQ(label.top() > place(autoCommit).bottom(), stacked);
    }
}

TEST_F(QueryTabFixture, RunWholeScriptWhileABigScriptLoadsRunsAllOfIt)
{
    QString script = QStringLiteral("SELECT 'first';\n");
    for (int i = 0; i < 50'000; ++i)
        script += QStringLiteral("-- filler line %1\n").arg(i);
    script += QStringLiteral("SELECT 'last';");
    // The tab opens with a short text first, so the big script reaches an editor that already
    // exists and not one that is being built.
    show(harness.sqlite(), QStringLiteral("SELECT 0;"));
    tab->setState([&] { TabState s = tab->state(); s.sql = script; return s; }()); // a saved query opened

    QAction *runWhole = nullptr;
    for (QAction *action : find<QToolButton>("runOptions")->menu()->actions()) {
        if (action->text() == QStringLiteral("Run Whole Script"))
            runWhole = action;
    }
    ASSERT_NE(runWhole, nullptr);
    // Triggered with no wait after the state was set, so the run must take its text from the tab
    // and not from an editor that may hold only part of it.
    runWhole->trigger();
    // The filler lines are comments and give no results, so the 50,002 lines end in two results.
    // The limit is 60 seconds because of the size of the script.
    ASSERT_TRUE(settle([&] { return !tab->isRunning() && tab->results().size() == 2; }, 60'000));
    EXPECT_EQ(tab->results().last().rows.first().values.first(), QStringLiteral("last"));
    EXPECT_EQ(tab->state().sql, script) << "the editor never wrote a part of the script back";
    // One block per line: 50,000 fillers plus the first and the last statement. Only now is the
    // load complete, so the comparison of the tab's text is repeated after it.
    ASSERT_TRUE(settle([&] { return editor()->document()->blockCount() == 50'002; }, 60'000));
    EXPECT_EQ(editor()->document()->lastBlock().text(), QStringLiteral("SELECT 'last';"));
    EXPECT_EQ(tab->state().sql, script);
}

TEST_F(QueryTabFixture, CancelStopsAPostgresSleepAndTheToolbarFollowsTheRun)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    show(harness.postgres(*server), QStringLiteral("SELECT pg_sleep(30)"));
    find("run")->click();
    // Waits until the session lists the statement as running; checking the toolbar right after the
    // click could come before the run has begun.
    ASSERT_TRUE(settle([&] { return !tab->session()->running().isEmpty(); }));
    EXPECT_FALSE(find("cancel")->isHidden());
    EXPECT_TRUE(find("run")->isHidden());
    // Explain is blocked for the length of the run, while formatting the text and switching
    // auto-commit remain possible.
    EXPECT_FALSE(find("explain")->isEnabled());
    EXPECT_TRUE(find("format")->isEnabled());
    EXPECT_TRUE(find<QCheckBox>("autoCommit")->isEnabled());
    // A click on Cancel right after Run would be the rest of the click that ran it.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    find("cancel")->click();
    ASSERT_TRUE(settle([&] { return !tab->isRunning(); }));
    // A cancelled statement still leaves one result, whose error carries the cancelled flag, so it
    // can be told from a real failure.
    ASSERT_EQ(tab->results().size(), 1);
    ASSERT_TRUE(tab->results().first().error);
    EXPECT_TRUE(tab->results().first().error->cancelled);
    EXPECT_TRUE(find("cancel")->isHidden());
    EXPECT_FALSE(find("run")->isHidden());
    EXPECT_TRUE(find("explain")->isEnabled());
}

// Run takes Cancel's place under the pointer once the cancel lands: the rest of a quick
// burst of clicks aimed at Cancel must not start the statement again.
TEST_F(QueryTabFixture, ClicksThatLandOnRunRightAfterItReplacedCancelRunNothing)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    show(harness.postgres(*server), QStringLiteral("SELECT pg_sleep(30)"));
    find("run")->click();
    ASSERT_TRUE(settle([&] { return !tab->session()->running().isEmpty(); }));
    QPushButton *cancel = find("cancel");
    QPushButton *run = find("run");
    // Taken in the view's coordinates while Cancel is still laid out, because the same spot has to
    // be found again on Run after the two have changed places.
    const QPoint aim = cancel->mapTo(view.get(), cancel->rect().center());
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return !tab->isRunning(); }));
    ASSERT_TRUE(run->isVisible());
    // The clicks below prove something only if Run really covers the point where Cancel was
    // clicked.
    ASSERT_TRUE(run->geometry().contains(run->parentWidget()->mapFrom(view.get(), aim)));

    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    for (int click = 0; click < 4; ++click) {
        QTest::mouseClick(run, Qt::LeftButton, {}, run->mapFrom(view.get(), aim));
        // Each click follows the one before well within the interval: with 400 ms they are about
        // 133 ms apart. They therefore count as one burst that goes on from the click on Cancel.
        QTest::qWait(interval / 3);
        EXPECT_FALSE(tab->isRunning()) << "click " << click;
    }
    // The single result is that of the cancelled statement.
    EXPECT_EQ(tab->results().size(), 1);

    // A deliberate click once the burst is over runs again.
    QTest::qWait(interval + 50);
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_TRUE(settle([&] { return tab->isRunning(); }));
    // Stops the second sleep, which would otherwise hold the connection for 30 seconds.
    tab->session()->cancel(tab);
    EXPECT_TRUE(settle([&] { return !tab->isRunning(); }));
}

// Rows picked in one result are not picked in the next: after each new run the grid
// shows no selected row and the footer counts none.
TEST_F(QueryTabFixture, ANewResultStartsWithNoSelectedRows)
{
    show(harness.sqlite(QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1), (2), (3), (4), (5);")),
         QStringLiteral("SELECT a FROM t"), true);
    auto *results = qobject_cast<ResultsView *>(view->resultsPane());
    ASSERT_NE(results, nullptr);
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // The next result once has the same column and once has others, so both a grid that could be
    // reused and one whose columns change are covered.
    for (const QString &next : {QStringLiteral("SELECT a FROM t"), QStringLiteral("SELECT a, a * 2 AS b, 'x' AS c FROM t")}) {
        SCOPED_TRACE(next.toStdString());
        editor()->selectAll();
        QTest::keyClicks(editor(), QStringLiteral("SELECT a FROM t"));
        runAtCaret();
        ASSERT_TRUE(settle([&] { return results->grid() && results->grid()->model()->rowCount() == 5; }));
        GridTable *table = results->grid()->table();
        const auto cell = [&](int row) { return table->visualRect(table->model()->index(row, 0)).center(); };
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell(1));
        // The delay exceeds the double-click interval, so this is a click of its own. With Shift
        // it extends the selection from row 1 to row 2, which gives the two rows expected below.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, cell(2), interval + 10);
        auto *footer = results->findChild<ResultFooter *>();
        ASSERT_NE(footer, nullptr);
        // The selection must exist and be told by the footer first, or its absence after the next
        // run would prove nothing.
        ASSERT_TRUE(settle([&] { return table->selectionModel()->selectedRows().size() == 2; }));
        ASSERT_FALSE(footer->selectionText().isEmpty()) << "the footer tells of the picked rows";

        editor()->selectAll();
        QTest::keyClicks(editor(), next);
        runAtCaret();
        // Both results have five rows, so this wait alone cannot tell them apart; it relies on
        // runAtCaret() having seen a result with a new id.
        ASSERT_TRUE(settle([&] { return results->grid() && results->grid()->model()->rowCount() == 5; }));
        // Lets queued selection updates arrive, so that one which restores the old rows late is
        // still caught.
        QCoreApplication::processEvents();
        EXPECT_TRUE(tab->selection().isEmpty());
        EXPECT_TRUE(results->grid()->table()->selectionModel()->selectedRows().isEmpty());
        // Looked up again because the run may have replaced the footer, which would leave the
        // earlier pointer dangling.
        footer = results->findChild<ResultFooter *>();
        ASSERT_NE(footer, nullptr);
        EXPECT_EQ(footer->selectionText(), QString());
    }
}

// A second explain while the plan is shown replaces the plan on screen, not only the
// timing line above the editor.
TEST_F(QueryTabFixture, ExplainingAgainWhileThePlanShowsShowsTheNewPlan)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    session = harness.postgres(*server);
    ASSERT_NE(session, nullptr);
    tab = session->newQueryTab(QStringLiteral("SELECT 1"));
    view = std::make_unique<QueryTabView>(*harness.app, tab, std::function<void()>(),
                                          [](TabModel *shown, QWidget *parent) { return new ResultsView(shown, parent); });
    view->resize(900, 700);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // Searches all plan views below the tab and returns the first one that would be visible with
    // it, so a hidden older plan is passed over. Null when no plan is shown.
    auto shownPlan = [&]() -> ExplainView * {
        for (ExplainView *plan : view->findChildren<ExplainView *>()) {
            if (plan->isVisibleTo(view.get()))
                return plan;
        }
        return nullptr;
    };
    find("explain")->click();
    ASSERT_TRUE(settle([&] { return !tab->isRunning() && shownPlan() && tab->explainPlan(); }));
    EXPECT_EQ(shownPlan()->rawText()->toPlainText(), tab->explainPlan()->text);
    // The first plan must not contain the word by which the second is recognised further down.
    EXPECT_FALSE(shownPlan()->rawText()->toPlainText().contains(QStringLiteral("generate_series")));

    editor()->selectAll();
    QTest::keyClicks(editor(), QStringLiteral("SELECT g FROM generate_series(1, 500) AS g WHERE g % 7 = 0"));
    find("explain")->click();
    // The first plan is still set when the second explain starts, so waiting for any plan would
    // succeed at once. The text of the new one has to be awaited.
    ASSERT_TRUE(settle([&] {
        return !tab->isRunning() && tab->explainPlan()
            && tab->explainPlan()->text.contains(QStringLiteral("generate_series"));
    }));
    ASSERT_TRUE(settle([&] { return shownPlan() != nullptr; }));
    EXPECT_EQ(shownPlan()->rawText()->toPlainText(), tab->explainPlan()->text)
        << "the plan on screen is the second statement's";
    QStringList titles;
    // Only the top-level rows are read. That is enough here, because PostgreSQL filters inside the
    // scan of the function and the scan is thus the root of the plan.
    for (int row = 0; row < shownPlan()->model()->rowCount(); ++row)
        titles.append(shownPlan()->model()->index(row, 0).data().toString());
    EXPECT_TRUE(titles.join(u'|').contains(QStringLiteral("Function Scan"))) << titles.join(u'|').toStdString();
}

TEST_F(QueryTabFixture, APostgresScriptShowsItsTimeOnceAndNoneMadeUpPerStatement)
{
    // The server answers a script as a whole: the first answer carries the whole wait,
    // the later ones none, so only the script's total is a true figure.
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    show(harness.postgres(*server), QStringLiteral("CREATE TEMP TABLE timed (n int);\n"
                                                   "INSERT INTO timed SELECT generate_series(1, 50000);\n"
                                                   "SELECT count(*) FROM timed"));
    // With the whole text selected, Run takes all three statements and not just the one at the
    // caret.
    QTest::keyClick(editor(), Qt::Key_A, Qt::ControlModifier);
    find("run")->click();
    ASSERT_TRUE(settle([&] { return !tab->isRunning() && tab->results().size() == 3; }));

    // Matches a digit, a space and a unit that ends there: "12 ms" and "3 s" do, "50000 rows
    // affected" and "1 row" do not. It can therefore count the times in a text.
    const QRegularExpression time(QStringLiteral("\\d (ms|s)\\b"));
    QStringList summaries;
    for (const QueryResult &result : tab->results())
        summaries.append(result.summary());
    EXPECT_EQ(summaries, (QStringList{QStringLiteral("OK"), QStringLiteral("50000 rows affected"), QStringLiteral("1 row")}));
    // The statements' times are the script's as a whole: the toolbar's note tells it.
    auto *note = find<QLabel>("runNote");
    EXPECT_TRUE(note->isVisible());
    const QString summary = note->toolTip();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^OK · 50000 rows affected · 1 row · [\\d.]+ (ms|s) in all$"))
                    .match(summary)
                    .hasMatch())
        << summary.toStdString();
    // The pattern above allows a time at the end; this count makes sure that no part before it
    // carries one too.
    EXPECT_EQ(summary.count(time), 1) << summary.toStdString();

    QList<HistoryEntry> history = harness.history(*session);
    ASSERT_GE(history.size(), 3);
    // Takes the last three entries, since the history may hold earlier ones: of five, those from
    // index 2 on. The duration has to be absent, as a zero would read as a measured time.
    for (const HistoryEntry &entry : history.mid(history.size() - 3))
        EXPECT_EQ(entry.durationMs, std::nullopt) << entry.sql.toStdString();

    // A single statement is timed on its own.
    tab->setState([&] { TabState s = tab->state(); s.sql = QStringLiteral("SELECT 1"); return s; }());
    runAtCaret();
    EXPECT_TRUE(tab->results().first().summary().contains(time));
    history = harness.history(*session);
    EXPECT_NE(history.last().durationMs, std::nullopt);
}

TEST_F(QueryTabFixture, APostgresSyntaxErrorMarksItsToken)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    const QString text = QStringLiteral("SELECT 1;\nSELECT 1, FROM pg_class");
    show(harness.postgres(*server), text);
    // The caret stands behind the last character, which still counts as being in the second
    // statement.
    placeCaret(text.size());
    runAtCaret();
    const qsizetype from = text.indexOf(QStringLiteral("FROM"));
    // The range counts from the start of the whole text. FROM is at offset 10 of its statement,
    // which itself starts at 10, so the mark covers 20 to 24. A position left relative to the
    // statement would mark 10 to 14.
    EXPECT_EQ(editor()->errorRange(), (TextRange{from, from + 4}));
    // A single extra selection means that the error mark is the only highlight drawn over the
    // text.
    EXPECT_EQ(editor()->extraSelections().size(), 1);
}

// A statement the dying tunnel cut off is named in the tab's results as the session,
// Messages and History name the loss, not by the engine's socket error.
TEST_F(QueryTabFixture, AStatementLostWithTheTunnelIsNamedAsTheSessionNamesTheLoss)
{
    const auto pg = test::postgresServer();
    const auto ssh = test::sshServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    Session *tunnelled = test::connectedThroughTunnel(harness, *pg, *ssh);
    ASSERT_TRUE(tunnelled->tunnel());
    const test::ServerSessionGuard orphan(*tunnelled);
    // The sleep lasts far longer than the 20 seconds allowed below, so the run can end in time
    // only through the loss of the tunnel.
    show(tunnelled, QStringLiteral("SELECT pg_sleep(600)"), true);
    find("run")->click();
    ASSERT_TRUE(settle([&] { return !session->running().isEmpty(); }));
    QTest::qWait(500); // the server sleeps
    // SIGKILL cannot be caught, so the tunnel's process ends without closing anything in an
    // orderly way. A return of 0 says that the signal was sent, and the wait below covers its
    // effect.
    ASSERT_EQ(::kill(pid_t(session->tunnel()->process()->processId()), SIGKILL), 0);
    ASSERT_TRUE(settle([&] { return !tab->isRunning(); }, 20000));

    ASSERT_TRUE(session->state().is(SessionState::failed));
    // The session's own message is the reference, and banner, history and log are each compared
    // with this one string.
    const QString told = session->state().message();
    ASSERT_TRUE(told.contains(QStringLiteral("The SSH tunnel closed"))) << told.toStdString();
    // The results screen is built again once the run has ended.
    QLabel *banner = nullptr;
    // Labels are searched anew at each attempt, and only a visible one is taken, because a label
    // from the earlier screen could still be among the children.
    ASSERT_TRUE(settle([&] {
        for (QLabel *shown : view->findChildren<QLabel *>(QStringLiteral("message")))
            if (shown->isVisible())
                banner = shown;
        return banner != nullptr;
    }));
    EXPECT_EQ(banner->text(), told);
    EXPECT_EQ(harness.history(*session).last().error, told);
    EXPECT_TRUE(test::logTexts(*session).contains(told));
}

// The banner names the code by what it is: a SQLSTATE from the SQL engines, MongoDB's
// own numeric error code as a code, never as a SQLSTATE.
TEST_F(QueryTabFixture, TheErrorBannerLabelsEachEnginesCodeForWhatItIs)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(test::mongoUri(), "MARLOX_TEST_MONGO");
    const struct {
        const char *engine;
        // A function and not a session, so that each connection is opened only when its turn in
        // the loop comes.
        std::function<Session *()> connect;
        QString sql;
        QString label;
    } cases[] = {
        {"postgres", [&] { return harness.postgres(*server); }, QStringLiteral("SELECT * FROM no_such_table"),
         QStringLiteral("SQLSTATE ")},
        {"mongo", [&] { return harness.mongo(); }, QStringLiteral("db.runCommand({noSuchCommand: 1})"),
         QStringLiteral("Code ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.engine);
        // Replaces the view and the tab of the case before. The new tab has no results yet, so
        // runAtCaret() starts from a null id again.
        show(c.connect(), c.sql, true);
        runAtCaret();
        ASSERT_TRUE(tab->results().last().error);
        // The field holds the code of either engine, in spite of its name, so the label in front
        // is what tells the two kinds apart.
        const std::optional<QString> code = tab->results().last().error->sqlState;
        ASSERT_TRUE(code);
        // The results screen is built again once the run has ended.
        QLabel *label = nullptr;
        ASSERT_TRUE(settle([&] {
            for (QLabel *shown : view->findChildren<QLabel *>(QStringLiteral("sqlState")))
                if (shown->isVisible())
                    label = shown;
            return label != nullptr;
        }));
        EXPECT_EQ(label->text(), c.label + *code);
    }
}

// An edit clears the mark; the tab still reports the position, so the next update marks
// it again in the edited text.
TEST_F(QueryTabFixture, TheErrorMarkComesBackAfterEachKeystroke)
{
    // The table exists in every SQLite database, so the stray comma is the only fault. FROM starts
    // at offset 10, which makes the expected mark 10 to 14.
    const QString text = QStringLiteral("SELECT 1, FROM sqlite_master");
    show(harness.sqlite(), text);
    runAtCaret();
    const qsizetype from = text.indexOf(QStringLiteral("FROM"));
    ASSERT_EQ(editor()->errorRange(), (TextRange{from, from + 4}));

    // The edits come behind the marked word, so its offsets stay valid and the same range is
    // expected after each key.
    placeCaret(text.size());
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_X, Qt::Key_Backspace}) {
        QTest::keyClick(editor(), key);
        EXPECT_EQ(editor()->errorRange(), (TextRange{from, from + 4})) << "after key " << key;
        EXPECT_EQ(editor()->extraSelections().size(), 1) << "after key " << key;
    }
    // Of the three keys, the backspace removes the x and the space remains.
    EXPECT_EQ(tab->state().sql, text + u' ');
}

// The busy mark beside Cancel is an arc in the text colour on light and dark windows,
// not a filled box.
TEST_F(QueryTabFixture, TheBusyMarkIsAnArcNotABox)
{
    show(harness.sqlite(), QStringLiteral("SELECT 1"));
    auto *busy = find<QWidget>("spinner");
    ASSERT_NE(busy, nullptr);
    for (const auto &[appearance, palette] : viewtest::lightAndDarkPalettes()) {
        SCOPED_TRACE(appearance);
        // Set on the view and inherited by the mark, whose own palette is then read for the
        // expected colour.
        view->setPalette(palette);
        const QColor ground = palette.color(QPalette::Window);
        QImage image(busy->size(), QImage::Format_ARGB32);
        image.fill(ground);
        // With DrawChildren alone the widget's window background is not painted, so the ground
        // filled in above stays and the mark is measured against a known colour.
        busy->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const viewtest::SymbolInk ink =
            viewtest::symbolInk(image, busy->palette().color(QPalette::WindowText), ground);
        EXPECT_GE(ink.share, 0.9);
        EXPECT_GE(ink.inkShare, 0.05);
        EXPECT_TRUE(ink.cornersClear);
    }
}

TEST_F(QueryTabFixture, WithAutoCommitOffCommitAndRollbackActOnTheData)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    // A second connection sees only what the tab's session has committed, so its counts show the
    // state of the data apart from the tab's transaction.
    auto engine = test::openPostgresEngine();
    ASSERT_TRUE(engine);
    // The server may hold tables from other runs, so a fixed name could collide with one of them.
    const QString table = test::uniqueName(QStringLiteral("qtab"));
    ASSERT_TRUE(engine->run(QStringLiteral("CREATE TABLE %1(v int)").arg(table)).error.isEmpty());
    show(harness.postgres(*server), QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table));

    find<QCheckBox>("autoCommit")->click();
    EXPECT_FALSE(session->autoCommit());
    // Switching auto-commit off opens no transaction by itself; the two buttons appear only after
    // a statement has run in one.
    EXPECT_TRUE(!find("commit")->isVisibleTo(view.get()));
    runAtCaret();
    ASSERT_TRUE(session->inTransaction());
    EXPECT_FALSE(!find("commit")->isVisibleTo(view.get()));
    EXPECT_FALSE(!find("rollback")->isVisibleTo(view.get()));
    const QString count = QStringLiteral("SELECT count(*) FROM %1").arg(table);

    find("rollback")->click();
    // The count has to wait for the end of the transaction: from the second connection an open
    // insert would read as 0 as well.
    ASSERT_TRUE(settle([&] { return !session->inTransaction(); }));
    EXPECT_EQ(engine->run(count).rows.value(0).value(0), QStringLiteral("0"));
    EXPECT_TRUE(!find("commit")->isVisibleTo(view.get()));

    runAtCaret();
    ASSERT_TRUE(session->inTransaction());
    find("commit")->click();
    ASSERT_TRUE(settle([&] { return !session->inTransaction(); }));
    // Reads 1 and not 2, which also shows that the row rolled back earlier did not come back with
    // this commit.
    EXPECT_EQ(engine->run(count).rows.value(0).value(0), QStringLiteral("1"));
    engine->run(QStringLiteral("DROP TABLE %1").arg(table));
}

TEST_F(QueryTabFixture, ParameterValuesSurviveCancelAndReturnRunsWithThem)
{
    show(harness.sqlite(), QStringLiteral("SELECT :first AS a, :second AS b"));
    find("run")->click();
    ASSERT_TRUE(settle([&] { return activeSheet() != nullptr; }));
    auto *sheet = qobject_cast<ParameterSheet *>(activeSheet());
    ASSERT_NE(sheet, nullptr);
    // Asks the sheet for its focus child, which is set even if the window system has not made the
    // sheet the active window.
    EXPECT_EQ(sheet->focusWidget(), sheet->field(QStringLiteral("first")));
    // The apostrophe would end a SQL literal if the value were pasted in unquoted, so the run
    // below also checks that it is passed on intact.
    QTest::keyClicks(sheet->field(QStringLiteral("first")), QStringLiteral("x'y"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return activeSheet() == nullptr; }));
    // Escape must withdraw the request in the tab too, or the prompt would still be pending with
    // no sheet to answer it.
    EXPECT_FALSE(tab->parameterPrompt());
    EXPECT_TRUE(tab->results().isEmpty());

    find("run")->click();
    ASSERT_TRUE(settle([&] { return activeSheet() != nullptr; }));
    sheet = qobject_cast<ParameterSheet *>(activeSheet());
    EXPECT_EQ(sheet->field(QStringLiteral("first"))->text(), QStringLiteral("x'y"));
    // Marks the second value as SQL to be evaluated, so "40 + 2" gives 42; the first stays plain
    // text and comes back as typed.
    sheet->findChild<QCheckBox *>(QStringLiteral("raw:second"))->click();
    QTest::keyClicks(sheet->field(QStringLiteral("second")), QStringLiteral("40 + 2"));
    QTest::keyClick(sheet->field(QStringLiteral("second")), Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return !tab->isRunning() && !tab->results().isEmpty(); }));
    EXPECT_EQ(activeSheet(), nullptr);
    const QueryResult &result = tab->results().first();
    // The message is evaluated only when the assertion fails, so the error is read only if there
    // is one.
    ASSERT_FALSE(result.error) << result.error->message.toStdString();
    EXPECT_EQ(result.rows.first().values, (QList<std::optional<QString>>{QStringLiteral("x'y"), QStringLiteral("42")}));
}

// A line field keeps 32,767 characters unless told otherwise: a longer value pasted as a
// parameter reaches the statement whole.
TEST_F(QueryTabFixture, AParameterValueOfAnyLengthRunsWhole)
{
    show(harness.sqlite(), QStringLiteral("SELECT length(:doc) AS n, substr(:doc, -3) AS tail"));
    find("run")->click();
    ASSERT_TRUE(settle([&] { return activeSheet() != nullptr; }));
    auto *sheet = qobject_cast<ParameterSheet *>(activeSheet());
    ASSERT_NE(sheet, nullptr);
    // 100,003 characters, well past the field's default limit. The three different ones at the end
    // show whether the tail survived.
    const QString value = QString(100000, u'a') + QStringLiteral("xyz");
    QGuiApplication::clipboard()->setText(value);
    // A paste inserts the text in one step, and a QLineEdit cuts it at its maximum length without
    // an error, so only the result can reveal a loss.
    QTest::keySequence(sheet->field(QStringLiteral("doc")), QKeySequence::Paste);
    QTest::keyClick(sheet->field(QStringLiteral("doc")), Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return !tab->isRunning() && !tab->results().isEmpty(); }));
    const QueryResult &result = tab->results().first();
    ASSERT_FALSE(result.error) << result.error->message.toStdString();
    // The length shows that nothing was dropped, and the tail that the end is the right one:
    // 100003 and "xyz". The parameter occurs twice in the statement but is asked for once.
    EXPECT_EQ(result.rows.first().values,
              (QList<std::optional<QString>>{QString::number(value.size()), QStringLiteral("xyz")}));
}

TEST_F(QueryTabFixture, TheDestructiveDialogRunsOnlyOnItsButtonNeverOnReturnOrEscape)
{
    show(harness.sqlite(QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1), (2);")),
         QStringLiteral("DELETE FROM t"));
    // Counts through the session and not through the tab, so the tab's text stays as it is for the
    // next click on Run.
    const auto rowsLeft = [&] {
        const QList<QueryResult> results =
            test::runTask(session->run(QStringLiteral("SELECT count(*) FROM t"), std::nullopt, nullptr, false));
        return results.first().rows.first().values.first().value_or(QString());
    };
    // Return matters as much as Escape: a dialog's default button would react to it, and the
    // DELETE would then run on a key pressed out of habit.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Return");
        find("run")->click();
        ASSERT_TRUE(settle([&] { return activeSheet() != nullptr; }));
        // The dialog shows the statement closed with a semicolon, although the text in the editor
        // has none.
        EXPECT_EQ(activeSheet()->findChild<QPlainTextEdit *>(QStringLiteral("statements"))->toPlainText(),
                  QStringLiteral("DELETE FROM t;"));
        QTest::keyClick(activeSheet(), key);
        ASSERT_TRUE(settle([&] { return activeSheet() == nullptr; }));
        // The pending confirmation has to be cleared along with the dialog, so that the next click
        // on Run asks again.
        EXPECT_FALSE(tab->unsafeConfirmation());
        EXPECT_EQ(rowsLeft(), QStringLiteral("2"));
    }

    find("run")->click();
    ASSERT_TRUE(settle([&] { return activeSheet() != nullptr; }));
    QTest::mouseClick(activeSheet()->findChild<QPushButton *>(QStringLiteral("runAnyway")), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return !tab->isRunning() && !tab->results().isEmpty(); }));
    EXPECT_EQ(rowsLeft(), QStringLiteral("0"));
}

TEST_F(QueryTabFixture, CompletionOffersAnAliasesColumnsInOrder)
{
    show(harness.sqlite(QStringLiteral("CREATE TABLE users(id, name, email);")),
         QStringLiteral("SELECT  FROM users u"));
    // Completes before any typing, so the columns are already loaded when the completion asks for
    // them.
    test::runTask(session->columns(TableRef{std::nullopt, QStringLiteral("users"), false}));
    // Offset 7 is between the two spaces after SELECT, so one of them still separates the
    // completed name from FROM.
    placeCaret(7);
    QTest::keyClicks(editor(), QStringLiteral("u."));
    QAbstractItemView *popup = editor()->completer()->popup();
    ASSERT_TRUE(settle([&] { return popup->isVisible(); }));
    auto *model = static_cast<QStringListModel *>(editor()->completer()->model());
    // The columns keep the order of the table; sorted by name, email would come first.
    EXPECT_EQ(model->stringList(), (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("email")}));
    // The keys go to the popup, which is a widget of its own. One step down reaches the second
    // entry, name, and Return puts it behind the "u." already typed.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(tab->state().sql, QStringLiteral("SELECT u.name FROM users u"));
}

TEST_F(QueryTabFixture, TypingSchedulesAWorkspaceWrite)
{
    show(harness.sqlite());
    QTest::keyClicks(editor(), QStringLiteral("SELECT 42"));
    // The write follows the typing with a delay, so the store is polled until the single tab of
    // this session appears there with the text.
    ASSERT_TRUE(settle([&] {
        const QStringList tabs = harness.store->workspaceJSON(session->id());
        return tabs.size() == 1 && tabs.first().contains(QStringLiteral("SELECT 42"));
    }));
}

} // namespace
