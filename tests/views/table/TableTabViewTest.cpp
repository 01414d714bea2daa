#include "views/table/ApplySheet.h"
#include "views/table/FilterBar.h"
#include "views/table/PagingFooter.h"
#include "views/table/TableTestSupport.h"
#include "views/table/TableToolbar.h"

#include "session/TabTestSupport.h"
#include "support/EventWait.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "views/results/DataGridView.h"
#include "views/results/GridTable.h"
#include "views/results/GridTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace marlox;
using marlox::test::waitUntil;
using namespace marlox::tabletest;
using marlox::viewtest::settle;

namespace {

// The screen placed as the window places a tab, in an area of a given size whatever the
// screen's own least size; the screen goes back to its owner at the end.
class PlacedScreen {
public:
    explicit PlacedScreen(TableTabView *view) : m_view(view)
    {
        m_view->setParent(&m_area);
        // Shown on its own, the screen took its layout's least size as its own.
        m_view->setMinimumSize(0, 0);
        m_area.show();
    }
    ~PlacedScreen() { m_view->setParent(nullptr); }
    bool resize(int width, int height)
    {
        m_area.resize(width, height);
        m_view->setGeometry(0, 0, width, height);
        const bool placed = waitUntil([&] { return m_view->size() == QSize(width, height); });
        return placed && marlox::test::waitForSettledLayout(&m_area);
    }

private:
    QWidget m_area;
    TableTabView *m_view;
};

struct NumbersTab : NumbersScreenTest {
    void SetUp() override
    {
        NumbersScreenTest::SetUp();
        if (!screen)
            return;
        screen->show(QStringLiteral("numbers"));
        ASSERT_TRUE(screen->waitForPage());
    }

    // The numbers of the loaded page, smallest first: a filter promises no order.
    QList<qint64> matchedNumbers() const
    {
        QList<qint64> numbers = shownNumbers();
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
    // Waits out the load an action started.
    bool reloaded()
    {
        test::spinFor(50);
        return screen->waitForPage();
    }
    QPushButton *toolbarButton(const char *name) const { return screen->find<QPushButton>(QString::fromLatin1(name)); }
    // The message of the tab's error banner, or nothing when none is shown.
    std::optional<QString> bannerMessage() const
    {
        auto *banner = screen->find<QWidget>(QStringLiteral("tableError"));
        if (!banner || !banner->isVisible())
            return std::nullopt;
        return banner->findChild<QLabel *>(QStringLiteral("message"))->text();
    }
    FilterBar *bar() const { return screen->view->filterBar(); }
    // Sets one condition of the bar as a user would: column, operator, value.
    void setCondition(FilterConditionRow &row, const QString &column, const QString &op, const QString &value)
    {
        row.columnPicker()->setCurrentIndex(row.columnPicker()->findText(column));
        row.operatorPicker()->setCurrentIndex(row.operatorPicker()->findText(op));
        if (!row.valueField()->isHidden()) {
            row.valueField()->selectAll();
            QTest::keyClicks(row.valueField(), value);
        }
    }
    QAction *applyMenuItem(const QString &text) const
    {
        for (QAction *item : bar()->applyButton()->menu()->actions())
            if (item->text() == text)
                return item;
        return nullptr;
    }
};

TEST_P(NumbersTab, PagingPageSizeAndRefreshAreRefusedWhileEditsAreStaged)
{
    step("Next page")->click();
    ASSERT_TRUE(reloaded());
    screen->tab->deleteRows({screen->tab->result()->rows.at(0).id});
    ASSERT_EQ(screen->tab->pending().count(), 1);
    const QUuid resultID = screen->tab->result()->id;

    struct Case {
        const char *name;
        std::function<void()> act;
        QString refusal;
    };
    const QString pages = QStringLiteral("Apply or discard your pending edits before changing pages.");
    const QList<Case> cases{
        {"next page", [&] { step("Next page")->click(); }, pages},
        {"first page", [&] { step("First page")->click(); }, pages},
        {"typed page",
         [&] {
             pageField()->setFocus();
             pageField()->selectAll();
             QTest::keyClicks(pageField(), QStringLiteral("3"));
             QTest::keyClick(pageField(), Qt::Key_Return);
         },
         pages},
        {"page size",
         [&] { screen->find<QPushButton>(QStringLiteral("pageSize"))->menu()->actions().at(1)->trigger(); },
         QStringLiteral("Apply or discard your pending edits before changing page size.")},
        {"refresh", [&] { toolbarButton("refresh")->click(); },
         QStringLiteral("Apply or discard your pending edits before refreshing.")},
    };
    for (const Case &c : cases) {
        screen->tab->setError(std::nullopt);
        // The controls stay usable: the tab says why it refuses.
        c.act();
        ASSERT_TRUE(settle([&] { return bannerMessage().has_value(); })) << c.name;
        test::spinFor(50);
        EXPECT_EQ(bannerMessage(), c.refusal) << c.name;
        EXPECT_EQ(screen->tab->state().page, 1) << c.name;
        EXPECT_EQ(screen->tab->state().pageSize, 10) << c.name;
        EXPECT_EQ(screen->tab->result()->id, resultID) << c.name << ": the page was loaded again";
        EXPECT_EQ(shownNumbers().value(0), 11) << c.name;
        EXPECT_EQ(pageField()->text(), QStringLiteral("2")) << c.name;
        EXPECT_EQ(screen->tab->pending().count(), 1) << c.name;
    }
    // Discarding lets the same request through.
    toolbarButton("discard")->click();
    step("Next page")->click();
    ASSERT_TRUE(reloaded());
    EXPECT_EQ(shownNumbers().value(0), 21);
}

TEST_P(NumbersTab, FilterBarConditionsConjunctionsTextAndClear)
{
    const QString numberColumn = QStringLiteral("n");
    toolbarButton("filters")->click();
    ASSERT_NE(bar(), nullptr);
    ASSERT_TRUE(bar()->isVisible());
    // One starter condition on the table's first column, nothing applied yet.
    ASSERT_EQ(bar()->rows().size(), 1);
    EXPECT_EQ(bar()->rows().first()->columnPicker()->currentText(), screen->tab->columnsInfo().first().name);
    EXPECT_EQ(bar()->applyButton()->text(), QStringLiteral("Apply (AND)"));
    EXPECT_FALSE(screen->tab->whereClause());

    // Return in a value field applies the draft, with a fresh count.
    setCondition(*bar()->rows().first(), numberColumn, QStringLiteral(">"), QStringLiteral("20"));
    QTest::keyClick(bar()->rows().first()->valueField(), Qt::Key_Return);
    ASSERT_TRUE(reloaded());
    EXPECT_EQ(matchedNumbers(), (QList<qint64>{21, 22, 23, 24, 25}));
    ASSERT_TRUE(settle([&] { return screen->tab->totalCount().has_value(); }));
    test::spinFor(20);
    EXPECT_EQ(summary(), QStringLiteral("1–5 of 5 matching records"));

    // A second condition, then "any of them".
    bar()->addButton()->click();
    ASSERT_EQ(bar()->rows().size(), 2);
    setCondition(*bar()->rows().at(1), numberColumn, QStringLiteral("<"), QStringLiteral("3"));
    applyMenuItem(QStringLiteral("Apply with OR — match any"))->trigger();
    ASSERT_TRUE(reloaded());
    EXPECT_EQ(matchedNumbers(), (QList<qint64>{1, 2, 21, 22, 23, 24, 25}));
    EXPECT_EQ(bar()->applyButton()->text(), QStringLiteral("Apply (OR)"));

    // As text: the list empties into the free-text condition, which filters the same.
    const bool mongo = GetParam() == Engine::mongo;
    QAction *asText = applyMenuItem(mongo ? QStringLiteral("Edit as JSON") : QStringLiteral("Edit as SQL"));
    ASSERT_NE(asText, nullptr);
    asText->trigger();
    EXPECT_TRUE(bar()->rows().isEmpty());
    EXPECT_TRUE(bar()->rawSection()->isVisible());
    EXPECT_EQ(bar()->findChild<QLabel *>(QStringLiteral("rawCaption"))->text(),
              mongo ? QStringLiteral("JSON filter") : QStringLiteral("SQL filter"));
    EXPECT_FALSE(bar()->rawField()->text().isEmpty());
    QTest::keyClick(bar()->rawField(), Qt::Key_Return);
    ASSERT_TRUE(reloaded());
    EXPECT_EQ(matchedNumbers(), (QList<qint64>{1, 2, 21, 22, 23, 24, 25}));
    EXPECT_EQ(bar()->applyButton()->text(), QStringLiteral("Apply"));

    // Clear drops both and shows every row again.
    bar()->clearButton()->click();
    ASSERT_TRUE(reloaded());
    EXPECT_FALSE(screen->tab->whereClause());
    EXPECT_EQ(shownNumbers().size(), 10);
    EXPECT_FALSE(bar()->clearButton()->isEnabled());
    EXPECT_TRUE(bar()->rawSection()->isHidden());

    // Removing the last condition applies an unfiltered page at once.
    bar()->addButton()->click();
    setCondition(*bar()->rows().first(), numberColumn, QStringLiteral("≥"), QStringLiteral("24"));
    bar()->applyButton()->click();
    ASSERT_TRUE(reloaded());
    EXPECT_EQ(matchedNumbers(), (QList<qint64>{24, 25}));
    bar()->rows().first()->findChild<QToolButton *>(QStringLiteral("removeCondition"))->click();
    ASSERT_TRUE(reloaded());
    EXPECT_FALSE(screen->tab->whereClause());
    EXPECT_EQ(shownNumbers().size(), 10);
}

TEST_P(NumbersTab, FilteringByANullCellReloadsFromTheFirstPage)
{
    step("Next page")->click();
    ASSERT_TRUE(reloaded());
    screen->view->filterByValue(QStringLiteral("label"), std::nullopt);
    ASSERT_TRUE(reloaded());
    ASSERT_NE(bar(), nullptr);
    EXPECT_TRUE(bar()->isVisible());
    ASSERT_EQ(bar()->rows().size(), 1);
    EXPECT_EQ(bar()->rows().first()->operatorPicker()->currentText(), QStringLiteral("is NULL"));
    EXPECT_TRUE(bar()->rows().first()->valueField()->isHidden());
    EXPECT_EQ(screen->tab->state().page, 0);
    EXPECT_EQ(pageField()->text(), QStringLiteral("1"));
    EXPECT_EQ(matchedNumbers(), (QList<qint64>{5, 10, 15, 20, 25}));
    ASSERT_TRUE(settle([&] { return screen->tab->totalCount().has_value(); }));
    EXPECT_EQ(*screen->tab->totalCount(), 5);
}

TEST_P(NumbersTab, ARevisitedTabKeepsPageFilterAndEditsWithoutLoading)
{
    // The Filters toggle alone is view state: it does not come back.
    toolbarButton("filters")->click();
    ASSERT_TRUE(bar() && bar()->isVisible());
    screen->showAgain();
    EXPECT_FALSE(toolbarButton("filters")->isChecked());
    EXPECT_FALSE(bar() && bar()->isVisible());

    // An applied filter, the second page and a staged deletion do.
    toolbarButton("filters")->click();
    setCondition(*bar()->rows().first(), QStringLiteral("n"), QStringLiteral(">"), QStringLiteral("5"));
    QTest::keyClick(bar()->rows().first()->valueField(), Qt::Key_Return);
    ASSERT_TRUE(reloaded());
    step("Next page")->click();
    ASSERT_TRUE(reloaded());
    EXPECT_EQ(shownNumbers().value(0), 16);
    screen->tab->deleteRows({screen->tab->result()->rows.at(0).id});
    ASSERT_TRUE(settle([&] { return toolbarButton("apply")->isVisible(); }));
    EXPECT_EQ(toolbarButton("apply")->text(), QStringLiteral("Apply Changes (1)"));
    const QUuid resultID = screen->tab->result()->id;

    screen->showAgain();
    EXPECT_EQ(pageField()->text(), QStringLiteral("2"));
    // The section is presented again without loading the page anew.
    ASSERT_TRUE(settle([&] { return !screen->find<QWidget>(QStringLiteral("table-section-loader"))->isVisible(); }));
    test::spinFor(20);
    EXPECT_EQ(screen->tab->result()->id, resultID);
    ASSERT_NE(screen->view->grid(), nullptr);
    EXPECT_TRUE(screen->view->grid()->isVisible());
    EXPECT_EQ(shownNumbers().value(0), 16);
    ASSERT_NE(bar(), nullptr);
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_EQ(bar()->rows().size(), 1);
    EXPECT_EQ(pageField()->text(), QStringLiteral("2"));
    EXPECT_TRUE(toolbarButton("apply")->isVisible());
    EXPECT_EQ(toolbarButton("apply")->text(), QStringLiteral("Apply Changes (1)"));
    EXPECT_EQ(screen->tab->pending().count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, NumbersTab,
                         ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite, Engine::mongo),
                         [](const auto &info) { return std::string(engineName(info.param)); });

// What the screen does around the grid, the same on every engine.
using TableScreenLayout = NumbersTab;

// With nothing staged the toolbar ends under its last row of buttons: no band held empty
// for Discard and Apply, whose room is kept at the end of the filter row. They come with
// the first staged change and go with the discard, and the toolbar keeps its height.
TEST_P(TableScreenLayout, StagedChangesBringTheirControlsWithoutMovingTheGrid)
{
    TableTabView *view = screen->view.get();
    TableToolbar *toolbar = view->toolbar();
    PlacedScreen placed(view);
    ASSERT_TRUE(placed.resize(1000, 700));
    const QWidget *refresh = toolbarButton("refresh");
    const auto bandUnderButtons = [&] {
        return toolbar->height() - refresh->mapTo(toolbar, QPoint(0, refresh->height())).y();
    };
    EXPECT_LE(bandUnderButtons(), 10);
    const int height = toolbar->height();
    const QPoint grid = view->grid()->mapTo(view, QPoint(0, 0));

    screen->tab->deleteRows({screen->tab->result()->rows.at(0).id});
    ASSERT_TRUE(waitUntil([&] { return bool(toolbarButton("apply")->isVisible()); }));
    test::spinFor(50);
    EXPECT_EQ(toolbar->height(), height);
    EXPECT_EQ(view->grid()->mapTo(view, QPoint(0, 0)), grid);
    const auto middle = [&](const char *name) { return toolbarButton(name)->mapTo(toolbar, toolbarButton(name)->rect().center()).y(); };
    EXPECT_LE(std::abs(middle("apply") - middle("filters")), 1) << "Apply at the end of the filter row";
    screen->tab->discard();
    ASSERT_TRUE(waitUntil([&] { return bool(!toolbarButton("apply")->isVisible()); }));
    test::spinFor(50);
    EXPECT_EQ(toolbar->height(), height);
    EXPECT_LE(bandUnderButtons(), 10);
}

TEST_P(TableScreenLayout, FilterTurnedOffAndOnStartsAFreshBar)
{
    toolbarButton("sqlFilter")->click();
    ASSERT_NE(bar(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return bool(bar()->rawSection()->isVisible()); }));
    QTest::keyClicks(bar()->rawField(), QStringLiteral("n > 3"));
    // Emptied again, as a user does, and never applied.
    QTest::keyClick(bar()->rawField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(bar()->rawField(), Qt::Key_Backspace);
    ASSERT_EQ(bar()->rawField()->text(), QString());
    toolbarButton("filters")->click();
    ASSERT_TRUE(waitUntil([&] { return bool(!bar() || !bar()->isVisible()); }));
    toolbarButton("filters")->click();
    ASSERT_NE(bar(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return bool(bar()->isVisible()); }));
    EXPECT_TRUE(bar()->rawSection()->isHidden()) << "the emptied SQL filter field does not come back";
    EXPECT_EQ(bar()->rows().size(), 1) << "a starter condition";
}

// At the tab's size in the smallest window (the row actions stacked on two lines) the
// toolbar's buttons were squeezed to 16 px, their text on their borders, while the grid
// kept its own least height and an empty band held the Discard/Apply row's room. The
// toolbar keeps its natural height, and the room left goes to the grid.
TEST_P(TableScreenLayout, AShortTabKeepsTheToolbarsButtonsWholeAndGivesTheRestToTheGrid)
{
    TableTabView *view = screen->view.get();
    TableToolbar *toolbar = view->toolbar();
    PlacedScreen placed(view);
    ASSERT_TRUE(placed.resize(404, 337));

    for (QAbstractButton *button : toolbar->findChildren<QAbstractButton *>()) {
        if (!button->isVisible())
            continue;
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_GE(button->height(), button->sizeHint().height());
    }
    EXPECT_EQ(toolbar->height(), toolbar->sizeHint().height());
    const QWidget *refresh = toolbarButton("refresh");
    const int lastRowBottom = refresh->mapTo(toolbar, QPoint(0, refresh->height())).y();
    EXPECT_LE(toolbar->height() - lastRowBottom, 10) << "no empty band under the last row of buttons";
    DataGridView *grid = view->grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_GE(grid->height(), grid->minimumSizeHint().height());
}

// Beside an open inspector the tab may have no more than 320 px: the Data, Structure,
// Indexes and DDL segments then give up some of their room around the words, never the
// words, and stay inside the toolbar. With room they are as wide as ever.
TEST_P(TableScreenLayout, AtTheLeastWidthTheSegmentsKeepTheirWordsInsideTheToolbar)
{
    TableTabView *view = screen->view.get();
    TableToolbar *toolbar = view->toolbar();
    PlacedScreen placed(view);
    const auto place = [&](const QWidget *widget) { return QRect(widget->mapTo(view, QPoint(0, 0)), widget->size()); };
    auto *segments = toolbar->findChild<QWidget *>(QStringLiteral("segments"));
    ASSERT_NE(segments, nullptr);
    QList<QPushButton *> buttons;
    int widest = 0;
    for (const QString &segment : TableToolbar::segments()) {
        buttons.append(toolbar->findChild<QPushButton *>(QStringLiteral("table-section-") + segment));
        ASSERT_NE(buttons.last(), nullptr);
        widest = std::max(widest, buttons.last()->fontMetrics().horizontalAdvance(buttons.last()->text()));
    }
    for (const auto &[width, room] : {std::pair{1000, 24}, std::pair{320, 0}, std::pair{1000, 24}}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(placed.resize(width, 600));
        EXPECT_TRUE(place(toolbar).contains(place(segments))) << "the segments run past the toolbar";
        for (const QPushButton *button : std::as_const(buttons))
            EXPECT_GE(button->width(), widest + room) << button->text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(SQLite, TableScreenLayout, ::testing::Values(Engine::sqlite),
                         [](const auto &info) { return std::string(engineName(info.param)); });

// The user edits a cell and double-clicks the cell under it where it was: the first
// staged edit brings Discard and Apply, and a grid pushed down by them took the second
// edit to the row above (the value the server stored on n = 3, not 4). The rows stay
// put; after Apply the server holds each value on the row the user aimed at.
using StagedEditsInPlace = NumbersTab;

TEST_P(StagedEditsInPlace, TheCellUnderTheFirstEditStaysWhereTheUserAims)
{
    screen->hostSheets();
    TableTabView *view = screen->view.get();
    PlacedScreen placed(view);
    ASSERT_TRUE(placed.resize(1000, 700));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
    DataGridView *grid = view->grid();
    ASSERT_NE(grid, nullptr);
    const int label = grid->model()->modelColumn(1);
    const auto rowOf = [&](int n) { return grid->model()->displayRow(screen->tab->result()->rows.rowId(n - 1)); };
    ASSERT_EQ(screen->tab->result()->rows.value(3, 0), QStringLiteral("4"));
    const auto where = [&](int n) { return grid->table()->viewport()->mapToGlobal(test::cellCentre(*grid, rowOf(n), label)); };
    // Where the pointer goes for each row, as the screen showed them before any edit.
    const QPoint third = where(3);
    const QPoint fourth = where(4);
    QWidget *area = view->window();
    const auto typeAt = [&](QPoint global, const QString &text) {
        QWidget *under = area->childAt(area->mapFromGlobal(global));
        ASSERT_NE(under, nullptr);
        const QPoint at = under->mapFromGlobal(global);
        QTest::mouseClick(under, Qt::LeftButton, {}, at, QApplication::doubleClickInterval() + 10);
        QTest::mouseDClick(under, Qt::LeftButton, {}, at);
        ASSERT_TRUE(settle([&] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }));
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    };
    typeAt(third, QStringLiteral("third"));
    ASSERT_TRUE(waitUntil([&] { return bool(toolbarButton("apply")->isVisible()); }));
    test::spinFor(50);
    EXPECT_EQ(where(4), fourth) << "the row under the edit moved";
    typeAt(fourth, QStringLiteral("fourth"));
    ASSERT_TRUE(waitUntil([&] { return screen->tab->pending().count() == 2; }));

    toolbarButton("apply")->click();
    ASSERT_TRUE(settle([&] { return qobject_cast<ApplySheet *>(screen->sheet()); }));
    qobject_cast<ApplySheet *>(screen->sheet())->applyButton()->click();
    ASSERT_TRUE(settle([&] { return !screen->sheet(); }));
    const test::SqlOutcome stored = screen->outside().run(
        QStringLiteral("SELECT n, label FROM %1 WHERE n BETWEEN 2 AND 5 ORDER BY n").arg(screen->resolve(QStringLiteral("@numbers"))));
    ASSERT_EQ(stored.error, QString());
    QStringList rows;
    for (const auto &row : stored.rows)
        rows.append(row.value(0).value_or(QString()) + u'=' + row.value(1).value_or(QStringLiteral("NULL")));
    EXPECT_EQ(rows, (QStringList{QStringLiteral("2=row 2"), QStringLiteral("3=third"), QStringLiteral("4=fourth"),
                                 QStringLiteral("5=NULL")}));
}

INSTANTIATE_TEST_SUITE_P(Postgres, StagedEditsInPlace, ::testing::Values(Engine::postgres),
                         [](const auto &info) { return std::string(engineName(info.param)); });

// A row changed behind the session's back shows only after a reload.
using Reconnect = NumbersTab;

TEST_P(Reconnect, ReloadsTheSectionKeepingPageAndFilter)
{
    toolbarButton("filters")->click();
    setCondition(*bar()->rows().first(), QStringLiteral("n"), QStringLiteral(">"), QStringLiteral("12"));
    QTest::keyClick(bar()->rows().first()->valueField(), Qt::Key_Return);
    ASSERT_TRUE(reloaded());
    step("Next page")->click();
    ASSERT_TRUE(reloaded());
    EXPECT_EQ(matchedNumbers(), (QList<qint64>{23, 24, 25}));
    screen->outside().run(
        QStringLiteral("INSERT INTO %1 VALUES (26, 'late')").arg(screen->resolve(QStringLiteral("@numbers"))));

    screen->session->disconnect();
    ASSERT_TRUE(settle([&] { return screen->find<QWidget>(QStringLiteral("table-section-loader"))->isVisible(); }));
    test::runTask(screen->session->connect());
    ASSERT_TRUE(settle([&] { return screen->tab->hasLoaded() && !screen->tab->loading(); }));
    test::spinFor(20);
    EXPECT_FALSE(screen->find<QWidget>(QStringLiteral("table-section-loader"))->isVisible());
    EXPECT_EQ(screen->tab->state().page, 1);
    EXPECT_EQ(pageField()->text(), QStringLiteral("2"));
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_EQ(matchedNumbers(), (QList<qint64>{23, 24, 25, 26}));
}

INSTANTIATE_TEST_SUITE_P(SQLEngines, Reconnect, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         [](const auto &info) { return std::string(engineName(info.param)); });

// A cell still in its editor holds an edit too: it is refused like a staged one and
// stays in its editor.
using CellBeingTyped = NumbersTab;

TEST_P(CellBeingTyped, RefusesRefreshAndPagingAndKeepsTheEditor)
{
    screen->typeIntoCell(QStringLiteral("1"), QStringLiteral("label"), QStringLiteral("typed"));
    ASSERT_TRUE(screen->tab->pending().isEmpty());
    const QUuid resultID = screen->tab->result()->id;
    struct Case {
        const char *control;
        QString refusal;
    };
    const QList<Case> cases{
        {"refresh", QStringLiteral("Apply or discard your pending edits before refreshing.")},
        {"Next page", QStringLiteral("Apply or discard your pending edits before changing pages.")},
    };
    for (const Case &c : cases) {
        screen->tab->setError(std::nullopt);
        if (QPushButton *button = toolbarButton(c.control))
            button->click();
        else
            step(c.control)->click();
        ASSERT_TRUE(settle([&] { return bannerMessage().has_value(); })) << c.control;
        EXPECT_EQ(bannerMessage(), c.refusal) << c.control;
        EXPECT_EQ(screen->tab->result()->id, resultID) << c.control;
        EXPECT_EQ(screen->tab->state().page, 0) << c.control;
        EXPECT_TRUE(screen->tab->editingCell().has_value()) << c.control;
    }
}

INSTANTIATE_TEST_SUITE_P(SQLEngines, CellBeingTyped, ::testing::Values(Engine::postgres, Engine::sqlite),
                         [](const auto &info) { return std::string(engineName(info.param)); });

// The condition rows stack their pickers above the value field below 500 px.
TEST(FilterBarWidth, PickersAboveTheValueBelow500PixelsBesideItFrom500)
{
    std::unique_ptr<TableScreen> screen = TableScreen::open(Engine::sqlite, numbersSetup(Engine::sqlite));
    ASSERT_NE(screen, nullptr);
    screen->show(QStringLiteral("numbers"));
    ASSERT_TRUE(screen->waitForPage());
    screen->find<QPushButton>(QStringLiteral("filters"))->click();
    FilterBar *bar = screen->view->filterBar();
    ASSERT_NE(bar, nullptr);
    bar->addButton()->click();
    ASSERT_EQ(bar->rows().size(), 2);

    struct Case {
        int width;
        bool compact;
    };
    for (const Case &c : QList<Case>{{499, true}, {500, false}, {499, true}}) {
        screen->view->resize(c.width, 700);
        ASSERT_TRUE(settle([&] { return bar->width() == c.width && bar->isCompact() == c.compact; }))
            << c.width << " wide: the bar is " << bar->width();
        test::spinFor(20);
        for (FilterConditionRow *row : bar->rows()) {
            const QRect picker(row->columnPicker()->mapTo(row, QPoint(0, 0)), row->columnPicker()->size());
            const QRect value(row->valueField()->mapTo(row, QPoint(0, 0)), row->valueField()->size());
            if (c.compact) {
                EXPECT_GE(value.top(), picker.bottom()) << c.width;
                EXPECT_EQ(value.left(), picker.left()) << c.width;
            } else {
                EXPECT_EQ(value.center().y(), picker.center().y()) << c.width;
                EXPECT_GT(value.left(), picker.right()) << c.width;
            }
            // Nothing is cut off at either width.
            EXPECT_LE(row->mapTo(bar, QPoint(row->width(), 0)).x(), bar->width()) << c.width;
            EXPECT_GE(value.width(), 100) << c.width;
        }
    }
}

} // namespace

// On a view (no Add Row or Delete) the Refresh row started 8 px right of the Filter row:
// the empty row-edit group still took its spacing.
TEST(ViewToolbar, ItsRowsStartAtTheSameEdge)
{
    auto screen = TableScreen::open(Engine::sqlite, numbersSetup(Engine::sqlite)
                                                        + QStringLiteral(";CREATE VIEW @evens AS SELECT n FROM @numbers WHERE n % 2 = 0"));
    MARLOX_REQUIRE_TABLE_SCREEN(screen, Engine::sqlite);
    TableTabView *view = screen->show(QStringLiteral("evens"));
    ASSERT_TRUE(screen->waitForPage());
    ASSERT_TRUE(screen->tab->state().kind.tableRef.isView);
    TableToolbar *toolbar = view->toolbar();
    const auto leftEdge = [&](const char *name) {
        return screen->find<QWidget>(QString::fromLatin1(name))->mapTo(toolbar, QPoint(0, 0)).x();
    };
    ASSERT_TRUE(waitUntil([&] { return screen->find<QWidget>(QStringLiteral("refresh"))->isVisible(); }));
    EXPECT_FALSE(screen->find<QWidget>(QStringLiteral("addRow"))->isVisible());
    EXPECT_EQ(leftEdge("refresh"), leftEdge("filters"));
    // Stacked in a narrow tab, too.
    PlacedScreen placed(view);
    ASSERT_TRUE(placed.resize(300, 500));
    EXPECT_EQ(leftEdge("refresh"), leftEdge("filters"));
}

// On a PostgreSQL table whose fourth column holds long JSON, the column ran past the
// grid's edge and its header showed nothing: the table tab's grid names it in sight.
TEST(TableGridHeader, ALongJSONColumnIsNamedInSight)
{
    auto screen = TableScreen::open(
        Engine::postgres,
        QStringLiteral("CREATE TABLE @customers (id integer PRIMARY KEY, name text, email text, profile text);"
                       "INSERT INTO @customers VALUES (1, 'Ada Byron', 'ada@example.com', "
                       "'{\"tier\":\"gold\",\"tags\":[\"early\",\"vip\"],\"address\":{\"city\":\"London\",\"zip\":\"N1 9GU\"}}')"));
    MARLOX_REQUIRE_TABLE_SCREEN(screen, Engine::postgres);
    TableTabView *view = screen->show(QStringLiteral("customers"));
    ASSERT_TRUE(screen->waitForPage());
    PlacedScreen placed(view);
    ASSERT_TRUE(placed.resize(460, 500));
    DataGridView *grid = view->grid();
    ASSERT_NE(grid, nullptr);
    QHeaderView *header = grid->table()->horizontalHeader();
    ASSERT_EQ(grid->model()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("profile"));
    ASSERT_GT(header->sectionViewportPosition(3) + header->sectionSize(3) / 2, header->viewport()->width())
        << "the column's middle is past the grid's edge";
    ASSERT_LT(header->sectionViewportPosition(3), header->viewport()->width());
    EXPECT_GT(test::headerInkInSight(*grid, 3), 20);
}

// A filter value past the 32,767 characters a line field keeps by default (the grid's
// "Filter: column = value" takes a cell's whole value) stays whole when its condition is
// changed in the bar.
TEST(FilterBarValues, ALongValueStaysWholeWhenItsConditionChanges)
{
    std::unique_ptr<TableScreen> screen = TableScreen::open(Engine::sqlite, numbersSetup(Engine::sqlite));
    ASSERT_NE(screen, nullptr);
    screen->show(QStringLiteral("numbers"));
    ASSERT_TRUE(screen->waitForPage());
    const QString value = QStringLiteral("long ").repeated(20000);
    TabState draft = screen->tab->filterDraft();
    Filter filter;
    filter.column = QStringLiteral("label");
    filter.value = value;
    draft.filterGroups = {FilterGroup{QUuid::createUuid(), Conjunction::and_, {filter}}};
    screen->tab->setFilterDraft(draft);
    screen->find<QPushButton>(QStringLiteral("filters"))->click();
    FilterBar *bar = screen->view->filterBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->rows().size(), 1);
    EXPECT_EQ(bar->rows().first()->valueField()->text(), value);

    bar->rows().first()->operatorPicker()->setCurrentIndex(int(allFilterOps().indexOf(FilterOp::neq)));
    const QList<FilterGroup> groups = screen->tab->filterDraft().filterGroups;
    ASSERT_EQ(groups.size(), 1);
    ASSERT_EQ(groups.first().filters.size(), 1);
    EXPECT_EQ(groups.first().filters.first().op, FilterOp::neq);
    EXPECT_TRUE(groups.first().filters.first().value == value) << "the value was cut to "
                                                               << groups.first().filters.first().value.size();
}
