#include "views/table/PagingFooter.h"
#include "views/table/TableTestSupport.h"
#include "views/results/DataGridView.h"
#include "views/results/GridTable.h"
#include "views/table/TableTabView.h"

#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "support/EventLoopWatchdog.h"
#include "views/ViewTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::tabletest;
using marlox::viewtest::settle;

namespace {

// The numbers table of numbersSetup, ten rows a page.
struct PagingTest : NumbersScreenTest {
    // Types into the page field and presses Return; waits until the tab is idle again.
    void typePage(const QString &text)
    {
        pageField()->setFocus();
        pageField()->selectAll();
        QTest::keyClicks(pageField(), text);
        QTest::keyClick(pageField(), Qt::Key_Return);
        test::spinFor(50);
        ASSERT_TRUE(screen->waitForPage());
        test::spinFor(20);
    }
    // The number of the page's first row.
    qint64 firstId() const { return shownNumbers().value(0, -1); }
};

TEST_P(PagingTest, ButtonsTypedNumbersAndTheCount)
{
    screen->show(QStringLiteral("numbers"));
    // Before the first page: the loader, no data controls.
    EXPECT_TRUE(screen->find<QWidget>(QStringLiteral("table-section-loader"))->isVisible());
    ASSERT_TRUE(screen->waitForPage());
    EXPECT_FALSE(screen->find<QWidget>(QStringLiteral("table-section-loader"))->isVisible());
    EXPECT_TRUE(screen->find<QWidget>(QStringLiteral("table-pagination-footer"))->isVisible());
    // From here on every page, count and typed jump loads while the loop keeps turning
    // (the first screen's one-off font and style set-up is not a load).
    test::EventLoopWatchdog watchdog;

    // A full first page says nothing of the total until it is counted.
    EXPECT_EQ(summary(), QStringLiteral("1–10 records"));
    auto *count = screen->find<QPushButton>(QStringLiteral("countButton"));
    ASSERT_TRUE(count->isVisible());
    EXPECT_EQ(count->text(), QStringLiteral("Get count"));
    EXPECT_FALSE(step("Last page")->isEnabled());
    EXPECT_TRUE(step("Next page")->isEnabled());
    EXPECT_FALSE(step("First page")->isEnabled());
    count->click();
    ASSERT_TRUE(settle([&] { return screen->tab->totalCount().has_value(); }));
    test::spinFor(20);
    EXPECT_EQ(summary(), QStringLiteral("1–10 of 25 records"));
    EXPECT_FALSE(count->isVisible());
    EXPECT_EQ(screen->find<QLabel>(QStringLiteral("pageCount"))->text(), QStringLiteral("of 3"));

    step("Next page")->click();
    ASSERT_TRUE(screen->waitForPage());
    EXPECT_EQ(pageField()->text(), QStringLiteral("2"));
    EXPECT_EQ(summary(), QStringLiteral("11–20 of 25 records"));
    step("Last page")->click();
    ASSERT_TRUE(screen->waitForPage());
    EXPECT_EQ(pageField()->text(), QStringLiteral("3"));
    EXPECT_EQ(summary(), QStringLiteral("21–25 of 25 records"));
    EXPECT_FALSE(step("Next page")->isEnabled());
    EXPECT_FALSE(step("Last page")->isEnabled());
    step("First page")->click();
    ASSERT_TRUE(screen->waitForPage());
    EXPECT_EQ(firstId(), 1);

    // Typed pages: what the field then shows and which page is loaded.
    struct Case {
        QString typed;
        QString shown;
        qint64 page;
    };
    const QList<Case> cases{
        {QStringLiteral("7"), QStringLiteral("3"), 2},   // past the end: the last page
        {QStringLiteral("0"), QStringLiteral("3"), 2},   // no such page: the field shows the current one
        {QStringLiteral("-1"), QStringLiteral("3"), 2},
        {QStringLiteral(" 2"), QStringLiteral("3"), 2},  // spaces are not part of a number
        {QStringLiteral("ab"), QStringLiteral("3"), 2},
        {QStringLiteral("+2"), QStringLiteral("2"), 1},
        {QString(), QStringLiteral("2"), 1},
    };
    for (const Case &c : cases) {
        typePage(c.typed);
        EXPECT_EQ(pageField()->text(), c.shown) << "typed '" << c.typed.toStdString() << "'";
        EXPECT_EQ(screen->tab->state().page, c.page) << "typed '" << c.typed.toStdString() << "'";
        EXPECT_EQ(firstId(), c.page * 10 + 1) << "typed '" << c.typed.toStdString() << "'";
    }
    EXPECT_LE(watchdog.longestStallMs(), kMaxLoadStallMs);
}

TEST_P(PagingTest, PageSizesKeepTheCountAndReturnToTheFirstPage)
{
    screen->show(QStringLiteral("numbers"));
    ASSERT_TRUE(screen->waitForPage());
    step("Next page")->click();
    ASSERT_TRUE(screen->waitForPage());

    auto *sizes = screen->find<QPushButton>(QStringLiteral("pageSize"));
    EXPECT_EQ(sizes->text(), QStringLiteral("10 rows per page"));
    QStringList items;
    for (QAction *item : sizes->menu()->actions())
        items.append(item->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("10 rows"), QStringLiteral("25 rows"), QStringLiteral("50 rows"),
                                  QStringLiteral("100 rows"), QStringLiteral("500 rows"), QStringLiteral("1,000 rows"),
                                  QStringLiteral("5,000 rows")}));
    sizes->menu()->actions().at(5)->trigger();
    ASSERT_TRUE(screen->waitForPage());
    EXPECT_EQ(sizes->text(), QStringLiteral("1000 rows per page"));
    EXPECT_EQ(pageField()->text(), QStringLiteral("1"));
    // A first page that is not full is the whole table.
    EXPECT_EQ(summary(), QStringLiteral("1–25 of 25 records"));
    EXPECT_FALSE(step("Next page")->isEnabled());
}

// Counting a missing collection answers 0, so only the SQL engines can fail a count here.
using FailedCountTest = PagingTest;

TEST_P(FailedCountTest, OffersRetryWithItsReason)
{
    screen->show(QStringLiteral("numbers"));
    ASSERT_TRUE(screen->waitForPage());
    screen->outside().run(QStringLiteral("DROP TABLE ") + screen->resolve(QStringLiteral("@numbers")));
    auto *count = screen->find<QPushButton>(QStringLiteral("countButton"));
    count->click();
    ASSERT_TRUE(settle([&] { return !screen->tab->counting() && screen->tab->countError(); }));
    test::spinFor(20);
    EXPECT_EQ(count->text(), QStringLiteral("Retry count"));
    EXPECT_EQ(count->toolTip(), *screen->tab->countError());
    EXPECT_FALSE(screen->tab->totalCount());
}

INSTANTIATE_TEST_SUITE_P(Engines, PagingTest,
                         ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite, Engine::mongo),
                         [](const auto &info) { return std::string(engineName(info.param)); });
INSTANTIATE_TEST_SUITE_P(SQLEngines, FailedCountTest, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         [](const auto &info) { return std::string(engineName(info.param)); });

} // namespace

// One record is one record, and a row added to the page is numbered as new, not as the
// row before the first.
TEST(PagingFooter, OneRecordReadsSingularAndAnAddedRowIsNumberedAsNew)
{
    const auto screen = TableScreen::open(
        Engine::sqlite, QStringLiteral("CREATE TABLE @one(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO @one VALUES (1, 'a');"));
    ASSERT_TRUE(screen);
    screen->show(QStringLiteral("one"));
    ASSERT_TRUE(screen->waitForPage());
    EXPECT_EQ(screen->find<QLabel>(QStringLiteral("recordSummary"))->text(), QStringLiteral("1 of 1 record"));

    QTest::mouseClick(screen->find<QPushButton>(QStringLiteral("addRow")), Qt::LeftButton);
    QAbstractItemModel *rows = screen->view->grid()->table()->model();
    ASSERT_EQ(rows->rowCount(), 2);
    QStringList numbers;
    for (int row = 0; row < rows->rowCount(); ++row)
        numbers.append(rows->headerData(row, Qt::Vertical).toString());
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("1"), QStringLiteral("+1")}));
    QTest::mouseClick(screen->find<QPushButton>(QStringLiteral("addRow")), Qt::LeftButton);
    EXPECT_EQ(rows->headerData(rows->rowCount() - 1, Qt::Vertical).toString(), QStringLiteral("+2"));
    screen->tab->discard();
}

// A table tab comes back on the page it was left on; when the table has fewer pages by
// then, after a restart or on a new connection, it shows the last page there is rather
// than an empty one.
TEST(PagingFooter, APageLeftPastTheEndOfAShrunkTableShowsTheLastPage)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restoreLocale = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    test::AppHarness harness;
    QString setup = QStringLiteral("CREATE TABLE n(id INTEGER PRIMARY KEY);");
    for (int id = 1; id <= 70; ++id)
        setup += QStringLiteral("INSERT INTO n VALUES (%1);").arg(id);
    const ConnectionConfig config = test::sqliteConfig(test::makeSqliteFile(harness.folder, setup));
    Session *before = harness.add(config);
    test::connectOrFail(before);
    TabModel *left = before->openTable(TableRef{std::nullopt, QStringLiteral("n"), false});
    test::runTask(left->setPageSize(10));
    test::runTask(left->goToPage(6));
    ASSERT_EQ(left->result()->rows.size(), 10);
    before->persistWorkspace();
    before->disconnect();
    const std::unique_ptr<test::SqlEngine> file = test::openSqliteEngine(config.filePath);
    ASSERT_TRUE(file);

    // The next start: 55 rows left, six pages.
    ASSERT_EQ(file->run(QStringLiteral("DELETE FROM n WHERE id > 55")).error, QString());
    Session restarted(config, *harness.store, harness.app.get());
    test::connectOrFail(&restarted);
    TabModel *tab = restarted.activeTab();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->state().page, 6);
    TableTabView view(tab, {});
    view.resize(1000, 700);
    view.show();
    const auto summary = [&] { return view.findChild<QLabel *>(QStringLiteral("recordSummary"))->text(); };
    ASSERT_TRUE(settle([&] { return tab->hasLoaded(); }));
    EXPECT_EQ(tab->state().page, 5);
    EXPECT_EQ(summary(), QStringLiteral("51–55 of 55 records"));

    // Connected again after the table shrank once more: four pages.
    restarted.disconnect();
    ASSERT_EQ(file->run(QStringLiteral("DELETE FROM n WHERE id > 35")).error, QString());
    test::connectOrFail(&restarted);
    ASSERT_TRUE(settle([&] { return tab->hasLoaded() && tab->state().page == 3; }));
    EXPECT_EQ(summary(), QStringLiteral("31–35 of 35 records"));
}
