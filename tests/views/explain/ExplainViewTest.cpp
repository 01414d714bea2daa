/*
 * Checks how an execution plan is turned into rows of figures and shown, from the arithmetic of
 * one row up to the query tab's results pane. Plans come from fixture files, from nodes built by
 * hand, or from explaining a query on a real engine; the view turns the plan's tree into a flat
 * list of rows in a model. Tests read figures through that model's roles and reach the rest
 * through clicks, keys and child widgets. Layout and row text settle in later passes of the event
 * loop, so geometry checks wait before they measure.
 */
#include "views/explain/ExplainView.h"

#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "views/explain/PlanRowDelegate.h"
#include "views/explain/PlanTreeModel.h"
#include "views/results/ResultsView.h"
#include "views/ViewTestSupport.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/Fonts.h"
#include "layoutcheck/LayoutCheck.h"
#include "support/EventWait.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace marlox;
using namespace marlox::test;

namespace {

// The source directory is a string literal joined at compile time. EXPECT is used because a fatal
// assertion cannot return from a function with a result; a file that does not open is reported by
// name and reads as empty text.
QString fixture(const char *name)
{
    QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/model/fixtures/plans/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

// Reads the figures through the model's role and does not compute them here, so the checks include
// the slowest time the model chose to scale the bars by.
PlanRowFigures figuresAt(const ExplainView &view, int row)
{
    return view.model()->data(view.model()->index(row), PlanTreeModel::FiguresRole).value<PlanRowFigures>();
}

QList<PlanRowFigures> allFigures(const ExplainView &view)
{
    QList<PlanRowFigures> all;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        all.append(figuresAt(view, row));
    return all;
}

// isVisibleTo() asks whether a label is hidden anywhere between itself and the view, so the answer
// does not depend on the window being on screen.
QStringList visibleLabels(const QWidget &view)
{
    QStringList texts;
    for (const QLabel *label : view.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&view) && !label->text().isEmpty())
            texts.append(label->text());
    }
    return texts;
}

// The figures are written with the default locale's digit grouping, so it is pinned to US English
// for texts such as "1,101 rows" and put back to the system's afterwards. Without that the
// expected texts would depend on the machine.
class ExplainViewTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Takes the plan by value, so a caller that passes its own keeps a copy to compare with. The
    // view's close callback counts in this fixture, so the view must not outlive the test.
    std::unique_ptr<ExplainView> show(ExplainPlan plan)
    {
        auto view = std::make_unique<ExplainView>(std::move(plan), [this] { ++closes; });
        view->resize(700, 400);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // How often a view made by show() has asked to be closed.
    int closes = 0;
};

// A missing value means the engine reported none, which is not the same as 0: a time of 0 still
// gets a bar and a text, a missing one gets neither.
PlanNode node(std::optional<double> planRows, std::optional<double> actualRows, std::optional<double> timeMs = {},
              QList<PlanNode> children = {})
{
    PlanNode made;
    made.title = QStringLiteral("Node");
    made.planRows = planRows;
    made.actualRows = actualRows;
    made.actualTimeMs = timeMs;
    made.children = std::move(children);
    return made;
}

} // namespace

// The thresholds of one row: the mis-estimate flag, the bar's width and colour, and the
// integer guards, each for a one-node plan whose slowest self time is given.
TEST_F(ExplainViewTest, RowFiguresFollowTheThresholds)
{
    using Style = PlanRowFigures::RowsStyle;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The flag is not a plain ratio of ten: with 100 planned, 1,001 rows read are just over ten
    // times as many and stay unflagged, while 1,101 are flagged. With 0 planned, where no ratio
    // exists, the edge lies between 10 and 11.
    const struct {
        const char *what;
        PlanNode node;
        // The slowest self time in the plan, which the bar is measured against. It can be 0 when
        // each node took no time, and the bar must then come out narrow and not as the result of 0
        // divided by 0.
        double maxTime;
        Style style;
        // Counts lose their fraction before they are written, so 12345.9 reads 12,345, and 1.6
        // reads 1 and takes the singular "row". 1e20 is more than a 64-bit integer holds, about
        // 1.8e19 unsigned, and still has to show its digits; infinity and NaN, which have no
        // integer value, read "∞" and "?".
        QString rows;
        // A percentage of the slowest time: 4 of 8 ms is 50. A node with a time never falls below
        // 2, so 0.001 of 8 ms, which is 0.0125 percent, is drawn as 2; a node without a time has
        // 0.
        double barWidth;
        // Takes more than half of the slowest time: 4 of 8 ms is exactly half and stays cool.
        bool hot;
    } cases[] = {
        {"0 planned, 11 actual is flagged", node(0, 11), 0, Style::flagged, "11 rows (est. 0)", 0, false},
        {"0 planned, 10 actual is not", node(0, 10), 0, Style::actual, "10 rows (est. 0)", 0, false},
        {"100 planned, 1,101 actual is flagged", node(100, 1101), 0, Style::flagged, "1,101 rows (est. 100)", 0, false},
        {"100 planned, 1,001 actual is not", node(100, 1001), 0, Style::actual, "1,001 rows (est. 100)", 0, false},
        {"estimate only", node(12345.9, std::nullopt), 0, Style::estimateOnly, "est. 12,345 rows", 0, false},
        {"no counts at all", node(std::nullopt, std::nullopt), 0, Style::none, "", 0, false},
        {"the slowest node gets the full red bar", node(1, 1, 8), 8, Style::actual, "1 row (est. 1)", 100, true},
        {"exactly half the slowest is not red", node(1, 1, 4), 8, Style::actual, "1 row (est. 1)", 50, false},
        {"a tiny time keeps a visible bar", node(1, 1, 0.001), 8, Style::actual, "1 row (est. 1)", 2, false},
        {"all times 0: narrow, never red", node(1, 1, 0), 0, Style::actual, "1 row (est. 1)", 2, false},
        {"one row counts as one, estimated or read", node(1.6, 1.2), 0, Style::actual, "1 row (est. 1)", 0, false},
        {"one estimated row", node(1, std::nullopt), 0, Style::estimateOnly, "est. 1 row", 0, false},
        {"none read", node(3, 0), 0, Style::actual, "0 rows (est. 3)", 0, false},
        {"counts no engine reports still read", node(inf, std::nan("")), 0, Style::actual, "? rows (est. ∞)", 0, false},
        {"beyond 64 bits", node(std::nullopt, 1e20), 0, Style::actual, "100,000,000,000,000,000,000 rows", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const PlanRowFigures figures = PlanRowFigures::of(c.node, c.maxTime);
        EXPECT_EQ(figures.rowsStyle, c.style);
        EXPECT_EQ(figures.rowsText, c.rows);
        EXPECT_DOUBLE_EQ(figures.barWidth, c.barWidth);
        EXPECT_EQ(figures.barIsHot, c.hot);
        // The time text depends on whether a time was reported, not on its size, so a node that
        // took 0 ms has one too.
        EXPECT_EQ(figures.timeText.isEmpty(), !c.node.actualTimeMs.has_value());
    }
}

TEST_F(ExplainViewTest, PlainPostgresPlanShowsEstimatesOnly)
{
    // Kept as a named copy because show() consumes its argument and the root's title is compared
    // below.
    const ExplainPlan plan = ExplainPlan::parsePostgresJSON(fixture("postgres-join.json"));
    auto view = show(plan);
    EXPECT_FALSE(view->showsRawText());
    EXPECT_TRUE(view->tree()->isVisible());
    ASSERT_GT(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->index(0).data().toString(), plan.root->title);
    for (const PlanRowFigures &figures : allFigures(*view)) {
        EXPECT_EQ(figures.rowsStyle, PlanRowFigures::RowsStyle::estimateOnly);
        EXPECT_TRUE(figures.timeText.isEmpty()) << "no time line without ANALYZE";
        EXPECT_TRUE(figures.costText.startsWith(QStringLiteral("cost ")));
    }
    const QStringList labels = visibleLabels(*view);
    EXPECT_TRUE(labels.contains(QStringLiteral("Query plan")));
    EXPECT_FALSE(std::any_of(labels.cbegin(), labels.cend(),
                             [](const QString &text) { return text.startsWith(QStringLiteral("execution")); }));
}

TEST_F(ExplainViewTest, AnalyzedPlansScaleBarsAgainstTheSlowestNode)
{
    for (const auto &[name, plan] : {
             std::pair{"postgres", ExplainPlan::parsePostgresJSON(fixture("postgres-join-analyze.json"))},
             std::pair{"mariadb", ExplainPlan::parseMySQLJSON(fixture("mariadb-join-analyze.json"))},
         }) {
        SCOPED_TRACE(name);
        auto view = show(plan);
        const QList<PlanRowFigures> figures = allFigures(*view);
        const auto widest = std::max_element(figures.cbegin(), figures.cend(), [](const auto &a, const auto &b) {
            return a.barWidth < b.barWidth;
        });
        // An empty list would give the end iterator, which must not be read in the checks that
        // follow.
        ASSERT_NE(widest, figures.cend());
        EXPECT_DOUBLE_EQ(widest->barWidth, 100);
        EXPECT_TRUE(widest->barIsHot);
        // Compares exactly, where EXPECT_DOUBLE_EQ allows a few units of rounding, and wants a
        // single full bar: a fixture in which two nodes tie for the slowest would fail here.
        EXPECT_EQ(std::count_if(figures.cbegin(), figures.cend(), [](const auto &f) { return f.barWidth == 100; }), 1);
        // The total is optional in a plan, so the header is checked for it only where the parser
        // found one.
        if (plan.executionMs) {
            EXPECT_TRUE(visibleLabels(*view).contains(QString::asprintf("execution %.2f ms", *plan.executionMs)));
        }
    }
}

TEST_F(ExplainViewTest, RowsAreIndentedByDepth)
{
    ExplainPlan plan;
    // The root has two children, and the first of them starts a chain two levels deeper. Rows come
    // parent first and then each child with its whole subtree, so the depths run 0, 1, 2, 3 and
    // drop back to 1 for the second child.
    plan.root = node(1, std::nullopt, {}, {node(1, std::nullopt, {}, {node(1, std::nullopt, {}, {node(1, std::nullopt)})}),
                                            node(1, std::nullopt)});
    auto view = show(plan);
    QList<int> depths;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        depths.append(view->model()->index(row).data(PlanTreeModel::DepthRole).toInt());
    EXPECT_EQ(depths, (QList<int>{0, 1, 2, 3, 1}));
    // Depth 3 gives 54 pixels, so one level is 18.
    EXPECT_EQ(depths.at(3) * PlanRowDelegate::kIndentPerLevel, 54);
}

TEST_F(ExplainViewTest, RawSwitchCopyAndClose)
{
    const ExplainPlan plan = ExplainPlan::parsePostgresJSON(fixture("postgres-join.json"));
    auto view = show(plan);
    // A known text goes in first, so a copy that does nothing leaves "before" and cannot pass on
    // what an earlier test left behind.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Looked up by type alone, so this relies on Copy being the first push button in the view; the
    // close button is a QToolButton and does not match.
    auto *copy = view->findChild<QPushButton *>();
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), plan.text) << "Copy takes the raw text while the tree shows";

    auto *raw = view->findChild<QCheckBox *>();
    // A check box answers clicks on its indicator and its text, not on spare width beside them.
    // The point is therefore near the left edge and not at the widget's centre.
    QTest::mouseClick(raw, Qt::LeftButton, {}, QPoint(4, raw->height() / 2));
    EXPECT_TRUE(view->showsRawText());
    EXPECT_TRUE(view->rawText()->isVisible());
    EXPECT_EQ(view->rawText()->toPlainText(), plan.text);
    QTest::mouseClick(raw, Qt::LeftButton, {}, QPoint(4, raw->height() / 2));
    EXPECT_TRUE(view->tree()->isVisible());

    QTest::mouseClick(view->findChild<QToolButton *>(QStringLiteral("closePlan")), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

// A node's lines are cut with "…" in a narrow pane; hovering a row shows them whole, and
// Ctrl+C or the row's menu copies them.
TEST_F(ExplainViewTest, ARowsWholeTextShowsOnHoverAndCopies)
{
    PlanNode scan = node(1200, std::nullopt);
    scan.title = QStringLiteral("Index Scan using orders_customer_placed_idx on orders o");
    scan.detail = QStringLiteral("Index Cond: ((o.customer_id = c.id) AND (o.placed_at >= '2024-01-01 00:00:00+00'::timestamp with time zone))\n"
                                 "Filter: ((o.total > 100.00) AND (o.status <> ALL ('{cancelled,refunded}'::text[])))");
    ExplainPlan plan;
    plan.root = node(1, std::nullopt, std::nullopt, {scan});
    plan.text = QStringLiteral("raw plan text");
    auto view = show(plan);
    view->resize(420, 300);
    const QModelIndex row = view->model()->index(1);
    const QString whole = scan.title + u'\n' + scan.detail;

    EXPECT_EQ(view->model()->data(row, Qt::ToolTipRole).toString(), whole);

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    view->tree()->setFocus();
    // Ctrl+C goes to the focused list and copies the current row, so both focus and current row
    // are set before the key.
    view->tree()->setCurrentIndex(row);
    QTest::keyClick(view->tree(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), whole);

    // The clipboard already holds the same text from Ctrl+C; without this reset the menu's copy
    // would pass without doing anything.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Under Qt::ActionsContextMenu, Qt builds the context menu from the widget's own actions.
    // Triggering the action and checking the policy therefore covers the menu without opening a
    // popup that would block the test.
    const QList<QAction *> menu = view->tree()->actions();
    const auto copyLine = std::find_if(menu.cbegin(), menu.cend(), [](QAction *a) { return a->text() == QStringLiteral("Copy Line"); });
    ASSERT_NE(copyLine, menu.cend());
    EXPECT_EQ(view->tree()->contextMenuPolicy(), Qt::ActionsContextMenu);
    (*copyLine)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), whole);
}

// A long Filter or Index Cond line is read in its row: nothing is cut with "…" and
// nothing hides to the right of a narrow pane; the row grows to hold its wrapped lines,
// and a clicked row's text can be selected and copied.
TEST_F(ExplainViewTest, ARowShowsItsWholeTextWrappedAndSelectable)
{
    PlanNode scan = node(1200, std::nullopt);
    scan.title = QStringLiteral("Index Scan using orders_customer_placed_idx on orders o");
    scan.detail = QStringLiteral("Index Cond: ((o.customer_id = c.id) AND (o.placed_at >= '2024-01-01 00:00:00+00'::timestamp with time zone))\n"
                                 "Filter: ((o.total > 100.00) AND (o.status <> ALL ('{cancelled,refunded}'::text[])))");
    ExplainPlan plan;
    plan.root = node(1, std::nullopt, std::nullopt, {scan});
    plan.text = QStringLiteral("raw plan text");
    auto view = show(plan);
    QListView *tree = view->tree();
    const QModelIndex row = view->model()->index(1);
    view->resize(420, 400);
    // Unwrapped, the row holds a title and two detail lines; wrapped, at least two more.
    const int unwrappedLines = QFontMetrics(Fonts::callout()).height() + 2 * QFontMetrics(Fonts::caption()).lineSpacing();
    const int twoMoreLines = 2 * QFontMetrics(Fonts::caption()).lineSpacing();
    // The resize and the new row heights arrive in later passes of the event loop. The viewport's
    // width is part of the condition so that the height is not taken from the layout at 700
    // pixels.
    ASSERT_TRUE(viewtest::settle([&] {
        return tree->viewport()->width() <= 420 && tree->visualRect(row).height() >= unwrappedLines + twoMoreLines;
    })) << "the lines wrap in a narrow pane";
    EXPECT_LE(tree->visualRect(row).right(), tree->viewport()->width()) << "nothing to the right of the pane";

    // The clicked row's text is the whole text, laid out inside the row.
    const QPoint titleAt = tree->visualRect(row).topLeft() + QPoint(PlanRowDelegate::kIndentPerLevel + 20, 6);
    // The row has depth 1, so the point lies one indent plus 20 pixels in and 6 below the row's
    // top, on the title. The click is what brings up the text widget that is looked for next.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, titleAt);
    QTextEdit *text = nullptr;
    ASSERT_TRUE(viewtest::settle([&] {
        // childAt() answers the innermost widget, which for a text edit can be its viewport, so
        // the search climbs through the parents until it meets the QTextEdit.
        for (QWidget *under = tree->viewport()->childAt(titleAt); under && !text; under = under->parentWidget())
            text = qobject_cast<QTextEdit *>(under);
        return text != nullptr;
    }));
    EXPECT_EQ(text->toPlainText(), scan.title + u'\n' + scan.detail);
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(tree->visualRect(row).contains(text->geometry())) << "inside its row";
    // The document's size is fractional and the viewport's is whole pixels, so one pixel of
    // rounding is allowed here and for the width.
    EXPECT_LE(text->document()->size().height(), text->viewport()->height() + 1) << "nothing cut at the bottom";
    EXPECT_LE(text->document()->size().width(), text->viewport()->width() + 1) << "nothing cut at the side";

    // A double click selects a word of a detail line, which copies as it reads.
    const QTextBlock filter = text->document()->findBlockByNumber(2);
    // Blocks are paragraphs, not wrapped lines: 0 is the title, 1 the Index Cond and 2 the Filter,
    // however often each one wraps.
    ASSERT_TRUE(filter.text().startsWith(QStringLiteral("Filter")));
    QTextCursor onFilter(filter);
    // Two characters in, the click lands inside the word "Filter" and not on its edge.
    // cursorRect() is in viewport coordinates, which is why the double click goes to the text's
    // viewport.
    onFilter.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
    const QPoint wordAt = text->cursorRect(onFilter).center();
    QTest::mouseDClick(text->viewport(), Qt::LeftButton, {}, wordAt);
    EXPECT_EQ(text->textCursor().selectedText(), QStringLiteral("Filter"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Filter"));
}

TEST_F(ExplainViewTest, PlanWithoutTreeShowsItsTextWhateverTheSwitchSays)
{
    ExplainPlan plan;
    plan.text = QStringLiteral("only text");
    auto view = show(plan);
    EXPECT_TRUE(view->showsRawText());
    // The switch stays off: the raw text shows because the plan has no root, not because it was
    // asked for.
    EXPECT_FALSE(view->findChild<QCheckBox *>()->isChecked());
    EXPECT_TRUE(view->rawText()->isVisible());
}

// A SQLite plan read from a real file, shown by the query tab's results pane and closed
// from there.
TEST_F(ExplainViewTest, ResultsPaneShowsTheTabsPlanAndClosesIt)
{
    auto tabs = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT);"
                                                     "CREATE TABLE u (a INTEGER, t_a INTEGER REFERENCES t);"));
    auto tab = tabs->queryTab(QStringLiteral("SELECT * FROM t JOIN u ON u.t_a = t.a WHERE t.b = 'x'"));
    // Declared after the tab it shows, so it is destroyed before it.
    ResultsView results(tab.get());
    results.resize(800, 400);
    results.show();
    runTask(tab->explainCurrent(false));
    ASSERT_TRUE(tab->explainPlan().has_value()) << tab->lastRunSummary().value_or(QString()).toStdString();
    ASSERT_EQ(results.screen(), ResultsView::Screen::plan);
    auto *view = results.findChild<ExplainView *>();
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->index(0).data().toString(), QStringLiteral("QUERY PLAN"));
    // Row 0 is the "QUERY PLAN" heading and is skipped. Which table is scanned and which is
    // searched is up to SQLite's planner, so either word is accepted for each step.
    for (int row = 1; row < view->model()->rowCount(); ++row) {
        const QString title = view->model()->index(row).data().toString();
        EXPECT_TRUE(title.startsWith(QStringLiteral("SCAN")) || title.startsWith(QStringLiteral("SEARCH"))) << title.toStdString();
    }
    // SQLite's plan carries no row counts, neither estimated nor read, so the row has no count to
    // style.
    EXPECT_EQ(figuresAt(*view, 1).rowsStyle, PlanRowFigures::RowsStyle::none);

    QTest::mouseClick(view->findChild<QToolButton *>(QStringLiteral("closePlan")), Qt::LeftButton);
    EXPECT_FALSE(tab->showExplain());
    EXPECT_TRUE(tab->explainPlan().has_value()) << "closing keeps the plan on the tab";
}

// At 900×600 the results pane is narrower than the plan's header, which was cut mid-word:
// "Query p", "planning 0.0", "execution 40". Short of room the figures go whole, the
// planning time first, and the title gives way with an ellipsis. An analysed plan from the
// real server, in the query tab's results pane, at the pane's widths down to the least
// that holds the header's controls.
TEST_F(ExplainViewTest, ThePlansHeaderGivesWayInWholeWords)
{
    auto tabs = ConnectedTabs::postgres(QString());
    MARLOX_REQUIRE_PG_TABS(tabs);
    auto tab = tabs->queryTab(QStringLiteral("SELECT count(*) FROM generate_series(1, 1000)"));
    // The results pane is a child of this window, so its width can be set exactly while the window
    // stays at 900 pixels and no window manager has a say. The window owns the pane and is
    // destroyed before the tab.
    QWidget pane;
    pane.resize(900, 400);
    auto *results = new ResultsView(tab.get(), &pane);
    pane.show();
    runTask(tab->explainCurrent(true));
    ASSERT_EQ(results->screen(), ResultsView::Screen::plan);
    auto *view = results->findChild<ExplainView *>();
    ASSERT_NE(view, nullptr);
    // A label that does not exist counts as not shown, so the header may either hide a time or
    // leave it out.
    const auto shown = [&](const char *name) {
        const auto *label = view->findChild<QLabel *>(QLatin1String(name));
        return label && label->isVisible();
    };
    // The title gives way to "Plan" before the execution time goes, and is shortened only
    // once both times have gone.
    const struct {
        int width;
        bool planning;
        bool execution;
        // The whole title returns at 310 because dropping the execution time makes room for it,
        // and shrinks to an ellipsis at 250. The last case repeats the first width, to show that
        // what gave way comes back when the pane widens again.
        const char *title;
    } cases[] = {
        {700, true, true, "Query plan"},
        {440, false, true, "Query plan"},
        {390, false, true, "Plan"},
        {310, false, false, "Query plan"},
        {250, false, false, "Pl\u2026"},
        {700, true, true, "Query plan"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        results->setGeometry(0, 0, c.width, 400);
        ASSERT_TRUE(waitForSettledLayout(&pane));
        EXPECT_EQ(shown("planningTime"), c.planning);
        EXPECT_EQ(shown("executionTime"), c.execution);
        const auto *title = view->findChild<ElidedLabel *>(QStringLiteral("planTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QString::fromUtf8(c.title));
        // Every text the header shows has the room it needs.
        for (const QLabel *label : view->findChildren<QLabel *>()) {
            // Labels inside the tree or the raw text belong to the body, not the header, so their
            // width is not judged here.
            const bool inBody = view->tree()->isAncestorOf(label) || view->rawText()->isAncestorOf(label);
            if (!label->isVisible() || label->text().isEmpty() || inBody)
                continue;
            // text() is what the label displays, the shortened "Pl…" included, so this holds for
            // an elided title as well.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << label->text().toStdString();
        }
        const QStringList problems = layoutProblems(&pane);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
}

// A title is semibold to stand out from its detail lines. SQLite's plan is titles alone:
// set in semibold every line would shout alike, so they read in the regular weight.
TEST_F(ExplainViewTest, TitlesStandOutOnlyInAPlanWithDetails)
{
    // Clicks a row's title to bring up its text widget and answers the weight of the first block,
    // which is the title. The row must lie one level deep, as the click point allows for one
    // indent.
    const auto titleWeight = [](ExplainView &view, int row) {
        QListView *tree = view.tree();
        const QPoint at = tree->visualRect(view.model()->index(row)).topLeft() + QPoint(PlanRowDelegate::kIndentPerLevel + 20, 6);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTextEdit *text = nullptr;
        viewtest::settle([&] {
            for (QWidget *under = tree->viewport()->childAt(at); under && !text; under = under->parentWidget())
                text = qobject_cast<QTextEdit *>(under);
            return text != nullptr;
        });
        // Black is neither of the weights expected below, so a row whose text never came up fails
        // the check instead of passing it.
        return text ? text->document()->firstBlock().charFormat().font().weight() : QFont::Black;
    };

    auto tabs = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT);"
                                                     "CREATE TABLE u (a INTEGER, t_a INTEGER REFERENCES t);"));
    auto tab = tabs->queryTab(QStringLiteral("SELECT * FROM t JOIN u ON u.t_a = t.a WHERE t.b = 'x'"));
    runTask(tab->explainCurrent(false));
    ASSERT_TRUE(tab->explainPlan().has_value());
    auto sqlite = show(*tab->explainPlan());
    ASSERT_GE(sqlite->model()->rowCount(), 2);
    EXPECT_EQ(titleWeight(*sqlite, 1), QFont::Normal);

    // The same kind of row with a detail line, which is the difference that calls for the heavier
    // title.
    PlanNode scan = node(12, std::nullopt);
    scan.title = QStringLiteral("Seq Scan on t");
    scan.detail = QStringLiteral("Filter: (b = 'x'::text)");
    ExplainPlan detailed;
    detailed.root = node(1, std::nullopt, std::nullopt, {scan});
    auto postgres = show(detailed);
    EXPECT_EQ(titleWeight(*postgres, 1), QFont::DemiBold);
}
