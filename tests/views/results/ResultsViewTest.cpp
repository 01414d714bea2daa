/*
 * Runs SQL through a tab and checks what the results view then shows: its screen, the chips for a
 * script's results, the footer, the grid, the chart and the statement label. The fixture opens an
 * SQLite connection, takes a query tab from it and shows a view on that tab. A test then changes
 * the tab or clicks in the view and reads both back, since each must follow the other. Screens are
 * built on a later turn of the event loop, so tests process events or wait before they look for
 * child widgets. The last test needs server engines and builds its own tab and view.
 */
#include "views/results/ResultsView.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/PlainText.h"

#include "model/TextPreview.h"

#include "session/SessionTestSupport.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "views/results/DataGridView.h"
#include "views/results/GridTable.h"
#include "views/results/ResultChartView.h"
#include "views/results/ResultFooter.h"
#include "views/ViewTestSupport.h"
#include "views/shared/ErrorBanner.h"
#include "layoutcheck/LayoutCheck.h"
#include "views/shared/SystemColors.h"
#include "support/EventWait.h"

#include <QAbstractAxis>
#include <QChart>
#include <QClipboard>
#include <QGuiApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace marlox;
using namespace marlox::test;

namespace {

// The members are declared in the order they depend on each other. They are destroyed in reverse,
// so the view goes before the tab it points to, and the tab before its connection.
class ResultsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests rely on these two rows, 1 and 2, for row counts, for "2 rows affected" and for
        // selections such as {0, 1}.
        tabs = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2);"));
        tab = tabs->queryTab(QString());
        view = std::make_unique<ResultsView>(tab.get());
        view->resize(800, 500);
        view->show();
        // A fatal failure here keeps the test's body from running, so no test goes on with a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Tests read the tab's results and the view's screen straight after this call, so it has to
    // return only once the statements have finished.
    void run(const QString &sql) { runTask(tab->run(sql, true)); }

    // Gives an empty list when the view has no chip bar, so a test can ask for the chips of a
    // single result without a null check. The position in the list is used as the index of the
    // result.
    QList<QToolButton *> chips() const
    {
        return view->chips() ? view->chips()->findChildren<QToolButton *>() : QList<QToolButton *>();
    }

    QStringList texts() const
    {
        QCoreApplication::processEvents(); // new screens show on the next turn
        QStringList all;
        for (QLabel *label : view->findChildren<QLabel *>()) {
            // Visibility is asked relative to the view, so a label on a hidden screen is left out,
            // whatever the state of the window itself.
            if (label->isVisibleTo(view.get()))
                all.append(label->text());
        }
        return all;
    }

    std::unique_ptr<ConnectedTabs> tabs;
    std::unique_ptr<TabModel> tab;
    std::unique_ptr<ResultsView> view;
};

} // namespace

TEST_F(ResultsViewTest, EmptyStateNamesTheRunShortcuts)
{
    // Nothing has been run yet in this tab, so the view is still on the screen it starts with.
    EXPECT_EQ(view->screen(), ResultsView::Screen::empty);
    EXPECT_TRUE(texts().contains(QStringLiteral("No results yet")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Ctrl+Return runs the current statement. Ctrl+R runs the selection or script.")));
}

// Beside an open inspector the pane is narrower than the hint's line: it wraps whole.
TEST_F(ResultsViewTest, TheEmptyStatesHintWrapsInANarrowPane)
{
    view->setFixedSize(380, 300);
    // The lambda stores each attempt's list outside itself, so a timeout prints the problems found
    // by the last attempt.
    QStringList problems;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(view.get())).isEmpty(); }, 5000))
        << problems.join(u'\n').toStdString();
}

TEST_F(ResultsViewTest, ChipsSwitchBetweenResultsOfAScriptThatFails)
{
    // A script stops at its failing statement, which is then the shown, last result.
    run(QStringLiteral("SELECT a FROM t ORDER BY a; UPDATE t SET a = a; SELECT nope FROM missing; SELECT 3"));
    // Four statements give three results: the rows, the update and the error. "SELECT 3" comes
    // after the failure and leaves no result and no chip.
    ASSERT_EQ(tab->results().size(), 3);
    QList<QToolButton *> buttons = chips();
    ASSERT_EQ(buttons.size(), 3);
    // Chips count from 1 while the list counts from 0, so the chip at index 2 reads "3 · Error".
    EXPECT_TRUE(buttons.at(2)->text().startsWith(QStringLiteral("3 · Error")));
    EXPECT_FALSE(buttons.at(2)->icon().isNull());
    // The shown chip stands on the selection's tint; its mark is the red deepened to stand out there.
    const QColor chipGround = SystemColors::over(SystemColors::withAlpha(view->palette().color(QPalette::Highlight), 0.2),
                                                 view->palette().color(QPalette::Window));
    EXPECT_GE(viewtest::symbolInk(buttons.at(2)->icon().pixmap(16, 16).toImage(),
                                  SystemColors::seenOn(SystemColors::red(), chipGround))
                  .share,
              0.9)
        << "the failed statement's mark is red";
    // A statement that succeeded carries no mark, which makes the icon on the failed one mean
    // something.
    EXPECT_TRUE(buttons.at(1)->icon().isNull());
    EXPECT_TRUE(buttons.at(2)->property("current").toBool()) << "the run selects its last result";
    EXPECT_EQ(view->screen(), ResultsView::Screen::error);
    ASSERT_NE(view->findChild<ErrorBanner *>(), nullptr);
    EXPECT_TRUE(view->findChild<ErrorBanner *>()->error().message.contains(QStringLiteral("missing")));
    EXPECT_EQ(view->findChild<ResultFooter *>(), nullptr) << "no footer for a failed statement";

    // The click has to reach the tab as well as the view: the tab's index moves to 1 and the
    // screen follows it.
    QTest::mouseClick(buttons.at(1), Qt::LeftButton);
    EXPECT_EQ(tab->selectedResultIndex(), 1);
    EXPECT_EQ(view->screen(), ResultsView::Screen::done);

    // A row is selected first so that the later check for an empty selection proves something:
    // moving to another result has to clear it. Without this line the check would pass on a
    // selection that was never set.
    tab->setSelection({0});
    // The chips are looked up again instead of using the earlier list, whose pointers would dangle
    // if the click had rebuilt the bar.
    QTest::mouseClick(chips().at(0), Qt::LeftButton);
    EXPECT_EQ(view->screen(), ResultsView::Screen::rows);
    ASSERT_NE(view->grid(), nullptr);
    EXPECT_EQ(view->grid()->model()->rowCount(), 2);
    EXPECT_TRUE(tab->selection().isEmpty());
    EXPECT_TRUE(chips().at(0)->property("current").toBool());

    // An index past the end shows the last result.
    tab->setSelectedResultIndex(7);
    // Three results have the indexes 0 to 2, so 7 falls back to 2, the failed SELECT. Result 0 was
    // on show just before, so the error screen can't be a leftover.
    EXPECT_EQ(view->screen(), ResultsView::Screen::error);
}

TEST_F(ResultsViewTest, StatementScreensAndFooter)
{
    // The rows become 11 and 12. The query for a < 0 further down therefore matches nothing, and
    // the footer's summary is taken over these two values.
    run(QStringLiteral("UPDATE t SET a = a + 10"));
    EXPECT_EQ(view->screen(), ResultsView::Screen::done);
    // A single result has nothing to switch between, so it gets no chips.
    EXPECT_TRUE(chips().isEmpty());
    bool counted = false;
    // Only the start of the label is compared; what follows the dot is left open.
    for (const QString &text : texts())
        counted |= text.startsWith(QStringLiteral("2 rows affected · "));
    EXPECT_TRUE(counted) << texts().join(u'|').toStdString();
    // The label is found by its object name, so renaming it in the view breaks this lookup and not
    // the compiler.
    const QLabel *done = view->findChild<QLabel *>(QStringLiteral("doneSymbol"));
    ASSERT_NE(done, nullptr);
    // The green deepened just enough to be seen on the screen's ground.
    const QColor green = SystemColors::seenOn(SystemColors::green(), done->parentWidget()->palette().color(QPalette::Window));
    EXPECT_GE(viewtest::symbolInk(done->pixmap().toImage(), green).share, 0.9) << "a green check";

    run(QStringLiteral("SELECT a FROM t WHERE a < 0"));
    EXPECT_EQ(view->screen(), ResultsView::Screen::rows) << "zero rows are still a row set";
    ASSERT_NE(view->grid(), nullptr);
    // An empty result still gets a grid with a model, so code that reads the grid needs no special
    // case for zero rows.
    EXPECT_EQ(view->grid()->model()->rowCount(), 0);

    run(QStringLiteral("SELECT a FROM t ORDER BY a"));
    // The same footer is read before and after the selection changes, so it has to update in
    // place.
    auto *footer = view->findChild<ResultFooter *>();
    ASSERT_NE(footer, nullptr);
    // With no column chosen the footer can only count: one row gives "1 selected". Once column 0
    // is chosen as well, it shows the tab's own summary of the selected cells.
    tab->setSelection({0});
    EXPECT_EQ(footer->selectionText(), QStringLiteral("1 selected"));
    tab->setSelectedColumn(0);
    tab->setSelection({0, 1});
    // The expected text comes from the tab, so the test ties the footer to that summary without
    // fixing its wording. If the tab had no summary, value() would throw and the test would fail.
    EXPECT_EQ(footer->selectionText(), tab->selectionSummary(tab->results().last()).value());

    // The chart choice stays when another result is shown.
    view->setShowChart(true);
    EXPECT_NE(view->findChild<ResultChartView *>(), nullptr);
    // One text column and one number column give a bar chart. The new result also replaces the one
    // that was charted, so the chart found next has to belong to this run.
    run(QStringLiteral("SELECT 'x' AS label, 3 AS n"));
    EXPECT_TRUE(view->showsChart());
    ASSERT_NE(view->findChild<ResultChartView *>(), nullptr);
    EXPECT_EQ(view->findChild<ResultChartView *>()->kind(), ResultChart::Kind::bar);
}

// Each statement would change if a label read it as rich text: the first would lose its <b> tags,
// and in the second "&lt;" would turn into "<". The typed text has to appear exactly once,
// character for character.
TEST_F(ResultsViewTest, TheStatementShowsAsTypedNeverAsMarkup)
{
    for (const QString &sql : {QStringLiteral("UPDATE t SET a = a WHERE '<b>hi</b>' <> ''"),
                               QStringLiteral("UPDATE t SET a = a WHERE 'x &lt; y' <> ''")}) {
        SCOPED_TRACE(sql.toStdString());
        run(sql);
        ASSERT_EQ(view->screen(), ResultsView::Screen::done);
        QCoreApplication::processEvents();
        EXPECT_EQ(viewtest::literalTexts(view.get(), sql), QStringList{sql});
    }
}

// The done screen showed "UPDATE books SET" of a longer statement: a wrapped label took a
// narrow guessed width and three lines of it. A statement that fits 600 px reads whole on
// one line; a longer one fills the 600 px; one longer than three lines of it shows where
// it was shortened, where it ended "…FROM" as if the statement ended there.
TEST_F(ResultsViewTest, TheDoneScreenShowsTheStatementAcrossUpTo600Pixels)
{
    view->resize(900, 360);
    // Each statement extends the one before it, so the three cover the cases in turn: one line,
    // several lines, and too long for three lines.
    const QString shortOne = QStringLiteral("UPDATE t SET a = a + 10 WHERE a IN (SELECT a FROM t WHERE a > 0)");
    const QString longOne = shortOne + QStringLiteral(" AND a NOT IN (SELECT a + 100 FROM t WHERE a > 1000) AND a <> 7");
    const QString longest = longOne + QStringLiteral(" AND a NOT IN (SELECT a + 200 FROM t WHERE a > 2000) AND a <> 8")
        + QStringLiteral(" AND a NOT IN (SELECT a + 300 FROM t WHERE a > 3000) AND a <> 9")
        + QStringLiteral(" AND a NOT IN (SELECT a + 400 FROM t WHERE a > 4000) AND a <> 10 AND a <> 11");
    for (const QString &sql : {shortOne, longOne, longest}) {
        SCOPED_TRACE(sql.toStdString());
        run(sql);
        ASSERT_EQ(view->screen(), ResultsView::Screen::done);
        ElidedLabel *statement = nullptr;
        // The label is fetched again on every attempt and its full text compared, because the
        // label of the previous statement has the same object name and could still be there.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            statement = view->findChild<ElidedLabel *>(QStringLiteral("statement"));
            return statement && statement->isVisible() && statement->fullText() == sql;
        }));
        ASSERT_TRUE(waitForSettledLayout(view.get()));
        // The width of the statement on a single line in the font really used, so the limits below
        // hold whatever font the machine has.
        const int natural = statement->fontMetrics().horizontalAdvance(sql);
        // The lower limit leaves 10 px of slack under 600. A statement 400 px long needs at least
        // 400, and one of 1500 px at least 590.
        EXPECT_GE(statement->width(), std::min(natural, 590));
        EXPECT_LE(statement->width(), 600);
        if (natural < 590) {
            EXPECT_LT(statement->height(), 2 * statement->fontMetrics().lineSpacing()) << "one line";
        }
        // The label's text holds its line breaks, so two breaks mean three lines.
        EXPECT_LE(statement->text().count(u'\n'), 2) << "three lines at most";
        // U+2026 is the ellipsis. It has to be there for the longest statement and absent from the
        // other two, which fit.
        EXPECT_EQ(statement->text().contains(QChar(0x2026)), sql == longest) << statement->text().toStdString();
        EXPECT_EQ(statement->toolTip(), plainToolTip(sql));
    }
}

// The error screen shows the failed statement under the banner, padded 8, in the secondary
// colour: the padding was left out of the label's height, took all of it, and nothing
// was drawn.
TEST_F(ResultsViewTest, TheErrorScreenDrawsTheStatementUnderTheBanner)
{
    const QString sql = QStringLiteral("SELECT * FROM nope");
    // Two sizes, since the room left under the banner depends on the pane. The smaller one is
    // where a wrong height would show first.
    for (const QSize size : {QSize(1000, 500), QSize(560, 300)}) {
        SCOPED_TRACE(size.width());
        view->resize(size);
        run(sql);
        ASSERT_EQ(view->screen(), ResultsView::Screen::error);
        ElidedLabel *statement = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            statement = view->findChild<ElidedLabel *>(QStringLiteral("statement"));
            return statement && statement->isVisible();
        }));
        QCoreApplication::processEvents();
        const ErrorBanner *banner = view->findChild<ErrorBanner *>();
        ASSERT_NE(banner, nullptr);
        // Both positions are read relative to a parent. QRect's bottom() is top + height - 1, so a
        // banner at 0 with a height of 40 ends at 39, and a label directly below it starts at 40.
        EXPECT_GE(statement->y(), banner->geometry().bottom()) << "under the banner";
        EXPECT_EQ(statement->text(), sql);
        EXPECT_EQ(statement->contentsMargins(), QMargins(8, 8, 8, 8));
        // contentsRect() leaves out the margins. With 8 above and 8 below, a label 20 high would
        // have just 4 for its text.
        EXPECT_GE(statement->contentsRect().height(), statement->fontMetrics().height()) << "room for its line";
        // The grab is limited to the label's own area, mapped to the view's coordinates, so the
        // banner's ink can't count as the statement's.
        const QRect at(statement->mapTo(view.get(), QPoint(0, 0)), statement->size());
        const QImage shown = view->grab(at).toImage();
        const QColor ground = statement->parentWidget()->palette().color(QPalette::Window);
        const viewtest::SymbolInk ink = viewtest::symbolInk(shown, SystemColors::secondaryText(statement), ground);
        // Two checks are needed: the first shows that something was drawn at all, the second that
        // what was drawn has the right colour.
        EXPECT_GT(ink.inkShare, 0.01) << "the statement is drawn";
        EXPECT_GT(ink.share, 0.8) << "in the secondary colour";
    }
}

// A statement of 10 MB: the done and the error screens measure and lay out its start, and
// a copy of the statement gives all of it.
TEST_F(ResultsViewTest, ATenMegabyteStatementIsLaidOutByItsStartAndCopiedWhole)
{
    // Five characters repeated 2,000,000 times make 10 million.
    const QString value = QStringLiteral("long ").repeated(2'000'000);
    const struct {
        const char *name;
        QString sql;
        ResultsView::Screen screen;
    } cases[] = {
        {"done", QStringLiteral("UPDATE t SET a = a WHERE '") + value + QStringLiteral("' = ''"), ResultsView::Screen::done},
        {"error", QStringLiteral("UPDATE nope SET a = 1 WHERE '") + value + QStringLiteral("' = ''"),
         ResultsView::Screen::error},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.sql);
        ASSERT_EQ(view->screen(), c.screen);
        ElidedLabel *statement = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            statement = view->findChild<ElidedLabel *>(QStringLiteral("statement"));
            // fullText() holds the whole statement even though text() holds only its start. The
            // copy checks below depend on that difference.
            return statement && statement->isVisible() && statement->fullText() == c.sql;
        }));
        QCoreApplication::processEvents();
        EXPECT_GT(statement->sizeHint().width(), 0);
        // The limit is the preview's length plus ten, measured in W, a wide letter, so it holds
        // for ordinary text in any usual font. A hint measured from the whole statement would be
        // far beyond it.
        EXPECT_LE(statement->sizeHint().width(),
                  statement->fontMetrics().horizontalAdvance(QString(TextPreview::kCharacters + 10, u'W')));
        // Four characters are allowed beyond the preview for what shortening adds to the text.
        EXPECT_LE(statement->text().size(), TextPreview::kCharacters + 4);
        EXPECT_LE(statement->toolTip().size(), 2 * (TextPreview::kCharacters + 1));

        // The clipboard is set to another text before each copy. Otherwise the second check could
        // pass on what the first copy had left there.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        statement->setFocus();
        QTest::keySequence(statement, QKeySequence::Copy);
        // The texts are compared inside EXPECT_TRUE because EXPECT_EQ would print both of them, 10
        // million characters each, on failure.
        EXPECT_TRUE(QGuiApplication::clipboard()->text() == c.sql) << "the Copy key gives the whole statement";
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        const QList<QAction *> menu = statement->actions();
        ASSERT_FALSE(menu.isEmpty()) << "the statement's menu copies it";
        // Triggers the action directly, without opening the menu. Copy therefore has to stay the
        // first of the label's actions.
        menu.first()->trigger();
        EXPECT_TRUE(QGuiApplication::clipboard()->text() == c.sql) << "Copy in its menu gives the whole statement";
    }
}

TEST_F(ResultsViewTest, PlanScreenClosesBackToTheRows)
{
    run(QStringLiteral("SELECT a FROM t"));
    // The plan is handed to the tab directly, so the test needs no EXPLAIN run.
    ExplainPlan plan;
    plan.text = QStringLiteral("SCAN t");
    tab->setExplainPlan(plan);
    tab->setShowExplain(true);
    EXPECT_EQ(view->screen(), ResultsView::Screen::plan);
    QCoreApplication::processEvents();
    auto *close = view->findChild<QToolButton *>(QStringLiteral("closePlan"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    // Closing only turns the tab's flag off. The plan itself stays in the tab, as the last check
    // shows, so it can be shown again.
    EXPECT_FALSE(tab->showExplain());
    EXPECT_EQ(view->screen(), ResultsView::Screen::rows);
    EXPECT_TRUE(tab->explainPlan().has_value());
}

TEST_F(ResultsViewTest, TheGridShowsTheTabsSelectionAfterTheChartAndBack)
{
    // Copy acts on the tab's selection, so the rebuilt grid must show that one.
    run(QStringLiteral("WITH v(a, b) AS (VALUES (1, 'one'), (2, 'two'), (3, 'three')) SELECT a, b FROM v"));
    ASSERT_NE(view->grid(), nullptr);
    // Asks for the grid on every call, because the switch to the chart and back rebuilds it and an
    // old pointer would be stale. The rows are sorted since the selection model promises no order.
    const auto visibleRows = [this] {
        QList<int> rows;
        for (const QModelIndex &index : view->grid()->table()->selectionModel()->selectedRows())
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    // Both cases select through the grid with real input, so the selection has to travel from the
    // grid to the tab before it can come back.
    const struct {
        const char *name;
        std::function<void(GridTable *)> select;
        QList<int> rows;
    } cases[] = {
        {"one row clicked",
         [](GridTable *table) {
             // visualRect() is in the viewport's coordinates, so the click goes to the viewport
             // and not to the table around it.
             QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 0)).center());
         },
         {1}},
        {"every row by Ctrl+A",
         [](GridTable *table) {
             table->setFocus();
             QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
         },
         {0, 1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.select(view->grid()->table());
        ASSERT_TRUE(QTest::qWaitFor([&] { return visibleRows() == c.rows; }));
        // Taken before the switch, so the check below can tell a lost tab selection from a grid
        // that merely fails to show it.
        const RowSelection selected = tab->selection();
        view->setShowChart(true);
        ASSERT_NE(view->findChild<ResultChartView *>(), nullptr);
        view->setShowChart(false);
        // The grid must exist again as soon as the chart is turned off, while its selection may
        // follow a little later, hence the wait below.
        ASSERT_NE(view->grid(), nullptr);
        EXPECT_EQ(tab->selection(), selected);
        EXPECT_TRUE(QTest::qWaitFor([&] { return visibleRows() == c.rows; }))
            << "shown: " << ::testing::PrintToString(visibleRows());
    }
}

// In the results pane of a window at its default size, the names under the bars stood on
// end and every one was cut to a few letters and dots. Each name shown is now whole or
// shortened in its middle, so that its start and its end stay readable.
TEST_F(ResultsViewTest, AChartAtTheDefaultPaneSizeShowsReadableNames)
{
    QStringList names;
    QStringList rows;
    const QStringList people = {"Ada Lindqvist", "Tomás Ferreira", "Mei Tanaka", "Oskar Brandt", "Nia Okafor",
                                "Lucía Romero", "Henrik Aalto", "Priya Raman", "Jonas Weber", "Sara Conti",
                                "Kofi Mensah", "Elena Petrova", "Yuki Sato", "Marta Nowak", "Omar Haddad",
                                "Ines Duarte", "Liam O'Brien", "Zara Khan", "Pavel Novak", "Aiko Mori"};
    for (qsizetype at = 0; at < people.size(); ++at) {
        // The shared ending makes every name long enough to need shortening, while the differing
        // starts let a shortened label be matched to a name.
        const QString name = people.at(at) + QStringLiteral(" (Northwind Traders)");
        names.append(name);
        // Quotes are doubled for SQL, so O'Brien becomes O''Brien. The numbers go from 5 for the
        // first name to 19 * 3 + 5 = 62 for the last.
        rows.append(QStringLiteral("('%1', %2)").arg(QString(name).replace(u'\'', QStringLiteral("''"))).arg(at * 3 + 5));
    }
    run(QStringLiteral("WITH v(customer, orders) AS (VALUES ") + rows.join(QStringLiteral(", "))
        + QStringLiteral(") SELECT customer, orders FROM v"));
    view->resize(960, 280); // the results pane's starting height in the default window
    QToolButton *chartButton = nullptr;
    // The button is found by its accessible name and clicked, so the test takes the user's way to
    // the chart instead of calling setShowChart().
    for (QToolButton *button : view->findChildren<QToolButton *>()) {
        if (button->accessibleName() == QStringLiteral("Chart"))
            chartButton = button;
    }
    ASSERT_NE(chartButton, nullptr);
    QTest::mouseClick(chartButton, Qt::LeftButton);
    ResultChartView *chartView = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (chartView = view->findChild<ResultChartView *>()) && chartView->chart(); }));

    // Accepts a whole name, or one with an ellipsis and at least three characters on each side of
    // it. "Ada Li…aders)" passes: the cut is at 6, and one name starts with "Ada Li" and ends with
    // "aders)". "Ad…" fails with its cut at 2, and a text with no ellipsis gives -1 and fails too.
    const auto readable = [&](const QString &shown) {
        if (names.contains(shown))
            return true;
        const qsizetype cut = shown.indexOf(QChar(0x2026));
        if (cut < 3 || shown.size() - cut - 1 < 3)
            return false; // cut at an end, or to a stub
        const QString head = shown.left(cut);
        const QString tail = shown.mid(cut + 1);
        return std::any_of(names.cbegin(), names.cend(),
                           [&](const QString &name) { return name.startsWith(head) && name.endsWith(tail); });
    };
    QStringList labels;
    // Collects the names under the bars from the chart's scene. The scene holds the other axis's
    // texts and the titles as well, so numbers, "customer" and "X" are left out. The list lives
    // outside the lambda so that a failure can print the last one.
    const auto xLabels = [&] {
        QCoreApplication::processEvents();
        labels.clear();
        for (QGraphicsItem *item : chartView->chart()->scene()->items()) {
            const auto *text = dynamic_cast<QGraphicsTextItem *>(item);
            if (!text || !text->isVisible() || text->toPlainText().isEmpty())
                continue;
            bool number = false;
            text->toPlainText().toDouble(&number);
            if (!number && text->toPlainText() != QStringLiteral("customer") && text->toPlainText() != QStringLiteral("X"))
                labels.append(text->toPlainText());
        }
        return labels;
    };
    QTest::qWait(0);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QStringList shown = xLabels();
        // At least five labels are required, because all_of() is true for an empty list and a
        // chart that dropped its names would pass.
        return shown.size() >= 5 && std::all_of(shown.cbegin(), shown.cend(), readable);
    }, 5000)) << labels.join(u'|').toStdString();
    // Asks the axis itself too: names shortened by the view are fine, but Qt Charts must not have
    // cut them further.
    for (QAbstractAxis *axis : chartView->chart()->axes(Qt::Horizontal))
        EXPECT_FALSE(axis->labelsTruncated());
}

// PostgreSQL undid the INSERT with the failing statement after it: its screen and chip
// say so, with no green check, where MariaDB's kept INSERT shows its check.
TEST(ResultsViewUndone, AStatementTheEngineUndidShowsNoGreenCheck)
{
    for (const Engine engine : {Engine::postgres, Engine::mariadb}) {
        SCOPED_TRACE(engineName(engine));
        const std::unique_ptr<ConnectedTabs> tabs = ConnectedTabs::open(engine);
        MARLOX_REQUIRE_SERVICE(tabs, "MARLOX_TEST_PG / MARLOX_TEST_MYSQL");
        // PostgreSQL's table lives in the connection's own schema, so a plain t is enough there,
        // as in "s".t. MariaDB's gets a unique name instead, and the schema isn't read for it.
        const QString table = engine == Engine::postgres ? u'"' + *tabs->schema + QStringLiteral("\".t")
                                                         : uniqueName(QStringLiteral("undone_"));
        tabs->exec(QStringLiteral("CREATE TABLE %1 (x int)").arg(table));
        // Drops the table even when an ASSERT leaves the test early. Locals go in reverse order,
        // so the view and tab are gone by then and the connection is still open.
        const auto dropTable = qScopeGuard([&] { tabs->exec(QStringLiteral("DROP TABLE %1").arg(table)); });
        const std::unique_ptr<TabModel> tab = tabs->queryTab(QString());
        ResultsView view(tab.get());
        view.resize(800, 500);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

        runTask(tab->run(QStringLiteral("INSERT INTO %1 VALUES (1); SELECT nope FROM %1").arg(table), true));
        // The INSERT succeeds and the SELECT fails on a column that doesn't exist, which gives one
        // result each.
        ASSERT_EQ(tab->results().size(), 2);
        const QList<QToolButton *> chips = view.chips()->findChildren<QToolButton *>();
        ASSERT_EQ(chips.size(), 2);
        // The run leaves its last result on show, the failed SELECT, so the INSERT's chip has to
        // be clicked to see its screen.
        QTest::mouseClick(chips.at(0), Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_EQ(view.screen(), ResultsView::Screen::done);
        const QLabel *symbol = view.findChild<QLabel *>(QStringLiteral("doneSymbol"));
        ASSERT_NE(symbol, nullptr);
        // The marks are deepened to stand out on their ground, as the window draws them.
        const QColor ground = symbol->parentWidget()->palette().color(QPalette::Window);
        // Measured once for both engines: the share has to be near zero where the row was undone
        // and high where it was kept.
        const double green =
            viewtest::symbolInk(symbol->pixmap().toImage(), SystemColors::seenOn(SystemColors::green(), ground)).share;
        QStringList shown;
        // Gathers the visible labels as the fixture's texts() does, which a plain TEST can't
        // reach.
        for (QLabel *label : view.findChildren<QLabel *>()) {
            if (label->isVisibleTo(&view))
                shown.append(label->text());
        }
        // Looked up again after the click, since the earlier list may point to chips that were
        // replaced.
        const QToolButton *chip = view.chips()->findChildren<QToolButton *>().at(0);
        if (engine == Engine::postgres) {
            EXPECT_LT(green, 0.1) << "no green check for an undone statement";
            EXPECT_GE(viewtest::symbolInk(symbol->pixmap().toImage(), SystemColors::seenOn(SystemColors::orange(), ground))
                          .share,
                      0.9);
            EXPECT_TRUE(shown.contains(
                QStringLiteral("1 row affected, then rolled back: a later statement of the script failed")))
                << shown.join(u'|').toStdString();
            // The chip puts the result's number first and then the same outcome as the screen, so
            // the undone row shows without opening the result.
            EXPECT_TRUE(chip->text().startsWith(QStringLiteral("1 · 1 row affected, then rolled back")));
            EXPECT_FALSE(chip->icon().isNull()) << "the undone statement's chip carries a mark";
        } else {
            EXPECT_GE(green, 0.9) << "MariaDB kept the row";
            // The start of the text alone wouldn't tell the engines apart, since both say "1 row
            // affected". The second condition does.
            EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [](const QString &text) {
                return text.startsWith(QStringLiteral("1 row affected")) && !text.contains(QStringLiteral("rolled back"));
            })) << shown.join(u'|').toStdString();
            EXPECT_TRUE(chip->icon().isNull());
        }
    }
}
