// The room under a connection's tabs: the bottom pane gives the tab's results the room it
// keeps empty, and shows its own rows in the room it keeps.
#include "WindowHarness.h"

#include "views/bottom/BottomTestSupport.h"

#include "support/EventWait.h"
#include "support/RunTask.h"
#include "support/TestServices.h"
#include "views/bottom/BottomPane.h"
#include "views/query/SQLEditor.h"
#include "views/results/DataGridView.h"
#include "views/results/GridTable.h"
#include "views/results/ResultChartView.h"
#include "views/results/ResultFooter.h"
#include "views/window/WorkspaceView.h"

#include <QAbstractAxis>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QChart>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace marlox;
using namespace marlox::test;

namespace {

const QString kReport = QStringLiteral(
    "SELECT c.id AS customer, count(*) AS orders, sum(o.total) AS revenue\n"
    "  FROM generate_series(1, 500) AS c(id)\n"
    "  JOIN (SELECT n AS id, n % 500 + 1 AS customer_id, (n % 97) * 1.5 AS total\n"
    "          FROM generate_series(1, 20000) AS n) AS o ON o.customer_id = c.id\n"
    " WHERE o.total > 20\n GROUP BY c.id\n ORDER BY revenue DESC\n LIMIT 10;");

QString bookshop()
{
    QString setup = QStringLiteral("CREATE TABLE books (id INTEGER PRIMARY KEY, title TEXT, price REAL);");
    for (int book = 1; book <= 10; ++book)
        setup += QStringLiteral("INSERT INTO books (title, price) VALUES ('Book %1', %1.5);").arg(book);
    return setup;
}

void resizeWindow(WindowHarness &h, int width, int height)
{
    h.window->resize(width, height);
    ASSERT_TRUE(waitUntil([&] { return h.window->width() == width && h.window->height() == height; }));
    pumpEvents(100);
}

template <typename View>
View *shownView(const WindowHarness &h, const QString &name)
{
    for (View *view : h.window->findChildren<View *>(name)) {
        if (view->isVisible() && view->model() && view->model()->rowCount() > 0)
            return view;
    }
    return nullptr;
}

// The rows of a list that show whole in its viewport.
int wholeRows(const QAbstractItemView &view)
{
    int rows = 0;
    for (int row = 0; row < view.model()->rowCount(view.rootIndex()); ++row) {
        if (view.viewport()->rect().contains(view.visualRect(view.model()->index(row, 0, view.rootIndex()))))
            ++rows;
    }
    return rows;
}

// While the results scroll, the bottom pane keeps no more than the room it opens with: the
// room of its tallest mode, so that its top stays put as its mode changes.
void expectResultsComeFirst(const WindowHarness &h, const QAbstractItemView &results)
{
    const QWidget *pane = h.workspace()->bottomPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_GT(results.verticalScrollBar()->maximum(), 0) << "the results fit: nothing to give them";
    const auto opening = [pane] { return std::max(pane->minimumHeight(), pane->sizeHint().height()); };
    EXPECT_TRUE(waitUntil([&] { return pane->height() <= opening(); }))
        << "the pane keeps " << pane->height() << " px where it needs " << opening();
    EXPECT_EQ(settledLayoutProblems(h.window.get()), QStringList());
}

int topOf(const QWidget &widget)
{
    return widget.mapToGlobal(QPoint(0, 0)).y();
}

// Where a widget stands on the screen.
QRect placeOf(const QWidget &widget)
{
    return {widget.mapToGlobal(QPoint(0, 0)), widget.size()};
}

// The segment of the results' grid/chart switch that reads `name`.
QAbstractButton *switchSegment(const WindowHarness &h, const QString &name)
{
    auto *footer = h.workspace()->content()->findChild<ResultFooter *>();
    if (!footer || !footer->isVisible())
        return nullptr;
    for (QAbstractButton *segment : footer->findChildren<QAbstractButton *>()) {
        if (segment->accessibleName() == name)
            return segment;
    }
    return nullptr;
}

// Clicks each mode's segment where the segments were before the first click, as a user
// whose pointer stays put does, and expects the pane's top to stay where it was. Activity
// lists a server's sessions, unless the connection has no server.
void clickModesWhereTheyWere(WindowHarness &h, BottomPane &pane, bool serverSessions = true)
{
    const int top = topOf(pane);
    QList<QPoint> aims;
    for (int index = 0; index < allBottomModes().size(); ++index)
        aims.append(pane.modeButton(index)->mapToGlobal(pane.modeButton(index)->rect().center()));
    for (const BottomMode mode : {BottomMode::activity, BottomMode::history, BottomMode::saved, BottomMode::messages,
                                  BottomMode::activity, BottomMode::messages}) {
        SCOPED_TRACE(toString(mode).toStdString());
        const int index = int(allBottomModes().indexOf(mode));
        QWidget *under = QApplication::widgetAt(aims[index]);
        ASSERT_EQ(under, pane.modeButton(index))
            << "the click lands on " << (under ? under->objectName().toStdString() : std::string("nothing"));
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(aims[index]));
        EXPECT_EQ(h.app->bottomMode(), mode);
        if (mode == BottomMode::activity && serverSessions) {
            EXPECT_TRUE(waitUntil([&] { return shownView<QTableView>(h, QStringLiteral("serverSessions")) != nullptr; }));
        }
        pumpEvents(200);
        EXPECT_EQ(topOf(pane), top);
    }
}

} // namespace

// At the smallest window a table's rows take all the room but the room of the pane's modes,
// and show whole; back at the default window the pane has its usual height again.
TEST(ResultsFirst, AtTheSmallestWindowATablesRowsTakeAllButTheRoomOfThePanesModes)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder, bookshop())));
    connectOrFail(session);
    h.app->setShowBottom(true);
    h.app->setBottomMode(BottomMode::messages);
    TabModel *table = session->openTable(TableRef{std::nullopt, QStringLiteral("books"), false});
    runTask(table->loadPage(true));
    resizeWindow(h, 900, 600);

    GridTable *grid = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (grid = shownView<GridTable>(h, QString())) != nullptr; }));
    expectResultsComeFirst(h, *grid);
    EXPECT_GE(wholeRows(*grid), 4);

    resizeWindow(h, 1280, 820);
    EXPECT_TRUE(waitUntil([&] { return h.workspace()->bottomPane()->height() >= 130; }))
        << h.workspace()->bottomPane()->height();
}

// At the default window, while a query plan is taller than its pane, the bottom pane
// keeps no more than the room of its modes.
TEST(ResultsFirst, WhileAPlanScrollsTheBottomPaneKeepsOnlyTheRoomOfItsModes)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    WindowHarness h;
    resizeWindow(h, 1280, 820);
    Session *session = h.selectConnected(*pg);
    h.app->setShowBottom(true);
    h.app->setBottomMode(BottomMode::messages);
    TabModel *tab = session->newQueryTab(kReport);
    pumpEvents(100);
    runTask(tab->explainCurrent(true));
    ASSERT_TRUE(tab->explainPlan().has_value()) << tab->lastRunSummary().value_or(QString()).toStdString();

    QListView *plan = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (plan = shownView<QListView>(h, QStringLiteral("planTree"))) != nullptr; }));
    pumpEvents(100);
    expectResultsComeFirst(h, *plan);
}

// At the smallest window the History pane shows whole rows under its search row and
// column titles, where it showed none, and its search field reads whole.
TEST(ResultsFirst, AtTheSmallestWindowHistoryShowsItsRows)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder, bookshop())));
    connectOrFail(session);
    for (const QString &sql : {QStringLiteral("SELECT 1"), QStringLiteral("SELECT 2"), QStringLiteral("SELECT 3"),
                               QStringLiteral("SELECT 4")}) {
        HistoryEntry entry;
        entry.connectionID = session->id();
        entry.sql = sql;
        entry.startedAt = QDateTime::currentDateTimeUtc();
        entry.ok = true;
        h.store->addHistory(entry);
    }
    session->newQueryTab(QStringLiteral("SELECT title, price FROM books;"));
    h.app->setShowBottom(true);
    // With the tables beside the detail area, the pane is at its narrowest.
    h.app->setShowTables(true);
    resizeWindow(h, 900, 600);
    h.app->setBottomMode(BottomMode::history);

    QTableView *history = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (history = shownView<QTableView>(h, QStringLiteral("history"))) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return wholeRows(*history) >= 3; })) << wholeRows(*history) << " rows show";
    // Beside its box and button the search field kept 79 px and read "Searc…"; it needs its
    // placeholder's width, a 2 px margin on each side of it and its 1 px frame.
    auto *search = h.window->findChild<QLineEdit *>(QStringLiteral("searchHistory"));
    ASSERT_NE(search, nullptr);
    EXPECT_GE(search->width(), search->fontMetrics().horizontalAdvance(search->placeholderText()) + 6);
    // Its clear button keeps its room at the end even while hidden.
    int textEnd = search->width();
    for (const QToolButton *button : search->findChildren<QToolButton *>())
        textEnd = std::min(textEnd, button->geometry().left());
    EXPECT_GE(textEnd, search->fontMetrics().horizontalAdvance(search->placeholderText()) + 6);
    EXPECT_EQ(settledLayoutProblems(h.window.get()), QStringList());

    // Back to the log, the pane keeps its height, its top where the pointer left it.
    const int historyHeight = h.workspace()->bottomPane()->height();
    h.app->setBottomMode(BottomMode::messages);
    pumpEvents(200);
    EXPECT_EQ(h.workspace()->bottomPane()->height(), historyHeight);
}

// At the smallest window, with Activity listing a PostgreSQL server's sessions below, a
// failed statement's tab shows its editor, then its results with the error banner whole:
// the editor covered the banner, its divider standing in the middle of the editor.
TEST(ResultsFirst, AtTheSmallestWindowActivityLeavesTheEditorAndTheErrorBannerWhole)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    viewtest::OtherClient other(postgresConfig(*pg), pg->password);
    other.startSleeping(30);
    WindowHarness h;
    Session *session = h.selectConnected(*pg);
    TabModel *tab = session->newQueryTab(QStringLiteral("SELECT * FROM no_such_table;"));
    runTask(tab->runCurrentStatement());
    h.app->setShowBottom(true);
    h.app->setBottomMode(BottomMode::activity);
    resizeWindow(h, 900, 600);
    QTableView *sessions = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sessions = shownView<QTableView>(h, QStringLiteral("serverSessions"))) != nullptr; }));
    pumpEvents(100);

    auto *split = h.workspace()->content()->findChild<QSplitter *>();
    ASSERT_NE(split, nullptr);
    const QWidget *editor = split->widget(0);
    const QWidget *results = split->widget(1);
    EXPECT_LT(editor->geometry().bottom(), split->handle(1)->geometry().top());
    EXPECT_LT(split->handle(1)->geometry().bottom(), results->geometry().top());
    EXPECT_LE(results->geometry().bottom(), split->height() - 1);
    const auto *banner = results->findChild<QWidget *>(QStringLiteral("errorBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_LE(banner->mapTo(split, QPoint(0, banner->height())).y(), split->height());
    EXPECT_EQ(settledLayoutProblems(h.window.get()), QStringList());
}

// At the smallest window a chart takes the room it needs from the editor above it: its
// plot was a 20 px strip whose names read "…", its note on the rows it leaves out was
// gone, and its controls lay over one another.
TEST(ResultsFirst, AtTheSmallestWindowAChartShowsItsPlotItsNamesAndItsNote)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder, QStringLiteral(
        "CREATE TABLE authors (name TEXT, books INTEGER);"
        "INSERT INTO authors VALUES ('Ada Lindqvist', 8), ('Mei Tanaka', 7), ('Nia Okafor', 7),"
        " ('Oskar Brandt', 7), ('Tomás Ferreira', NULL);"))));
    connectOrFail(session);
    h.app->setShowBottom(true);
    h.app->setBottomMode(BottomMode::messages);
    resizeWindow(h, 900, 600);
    TabModel *tab = session->newQueryTab(QStringLiteral("SELECT name, books FROM authors;"));
    runTask(tab->runCurrentStatement());
    QToolButton *chartButton = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QToolButton *button : h.workspace()->content()->findChildren<QToolButton *>()) {
            if (button->accessibleName() == QStringLiteral("Chart") && button->isVisible())
                chartButton = button;
        }
        return chartButton != nullptr;
    }));
    // The user aims at the switch once the results have taken their room.
    ASSERT_TRUE(waitForSettledLayout(h.window.get()));
    QTest::mouseClick(chartButton, Qt::LeftButton);
    ResultChartView *chart = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chart = h.workspace()->content()->findChild<ResultChartView *>()) && chart->chart(); }));
    pumpEvents(200);

    EXPECT_TRUE(waitUntil([&] { return chart->chart()->plotArea().height() >= 80; }))
        << chart->chart()->plotArea().height() << " px of plot";
    for (QAbstractAxis *axis : chart->chart()->axes())
        EXPECT_FALSE(axis->labelsTruncated()) << axis->orientation();
    const auto *note = chart->findChild<QLabel *>(QStringLiteral("chartNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    EXPECT_EQ(settledLayoutProblems(h.window.get()), QStringList());

    // The chart's room never makes the window taller than the user left it.
    resizeWindow(h, 900, 560);
    pumpEvents(200);
    EXPECT_EQ(h.window->height(), 560);
}

// At the smallest and the default window, the chart takes the grid's room: the footer's
// switch, the editor above and the bottom pane's modes below stay where they were, so a
// second click where the switch stood lands on it again. At 900×600 the footer moved 60 px
// down, the pane's modes with it, and the second click landed in the plot.
TEST(ResultsFirst, TheChartTakesTheGridsRoomAndNothingAboveOrBelowMoves)
{
    QString authors = QStringLiteral("CREATE TABLE authors (name TEXT, books INTEGER);");
    for (int author = 1; author <= 40; ++author)
        authors += QStringLiteral("INSERT INTO authors VALUES ('Author %1', %2);").arg(author).arg(author % 9 + 1);
    for (const QSize size : {QSize(900, 600), QSize(1280, 820)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        WindowHarness h;
        QTemporaryDir folder;
        Session *session = h.select(sqliteConfig(makeSqliteFile(folder, authors)));
        connectOrFail(session);
        h.app->setShowBottom(true);
        h.app->setBottomMode(BottomMode::saved);
        resizeWindow(h, size.width(), size.height());
        TabModel *tab = session->newQueryTab(QStringLiteral("SELECT name, books FROM authors;"));
        runTask(tab->runCurrentStatement());
        ASSERT_TRUE(waitUntil([&] { return switchSegment(h, QStringLiteral("Chart")) != nullptr; }));
        ASSERT_TRUE(waitForSettledLayout(h.window.get()));

        auto *pane = qobject_cast<BottomPane *>(h.workspace()->bottomPane());
        ASSERT_NE(pane, nullptr);
        // What stands above and below the results, found anew each time: a part rebuilt
        // elsewhere has moved as surely as one pushed aside.
        QList<std::pair<QString, std::function<const QWidget *()>>> parts = {
            {QStringLiteral("editor"), [&] { return h.workspace()->content()->findChild<SQLEditor *>(); }},
            {QStringLiteral("footer"), [&] { return h.workspace()->content()->findChild<ResultFooter *>(); }},
            {QStringLiteral("bottom pane"), [&] { return h.workspace()->bottomPane(); }},
        };
        for (int index = 0; index < allBottomModes().size(); ++index)
            parts.append({toString(allBottomModes()[index]), [pane, index] { return pane->modeButton(index); }});
        const auto placesNow = [&] {
            QStringList places;
            for (const auto &[name, find] : std::as_const(parts)) {
                const QWidget *part = find();
                const QRect place = part ? placeOf(*part) : QRect();
                places.append(QStringLiteral("%1 at %2,%3 %4×%5")
                                  .arg(name).arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height()));
            }
            return places;
        };
        const QStringList places = placesNow();
        const auto *grid = h.workspace()->content()->findChild<DataGridView *>();
        ASSERT_NE(grid, nullptr);
        const QRect gridPlace = placeOf(*grid);

        for (const QString &name : {QStringLiteral("Chart"), QStringLiteral("Grid"), QStringLiteral("Chart")}) {
            SCOPED_TRACE(name.toStdString());
            QAbstractButton *segment = switchSegment(h, name);
            ASSERT_NE(segment, nullptr);
            const QPoint aim = segment->mapToGlobal(segment->rect().center());
            QWidget *under = QApplication::widgetAt(aim);
            ASSERT_EQ(under, segment) << "the click lands on " << (under ? under->metaObject()->className() : "nothing");
            QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(aim));
            const bool chart = name == QStringLiteral("Chart");
            ASSERT_TRUE(waitUntil([&] {
                const QWidget *shown = chart ? static_cast<QWidget *>(h.workspace()->content()->findChild<ResultChartView *>())
                                             : h.workspace()->content()->findChild<DataGridView *>();
                return shown && shown->isVisible();
            }));
            ASSERT_TRUE(waitForSettledLayout(h.window.get()));
            EXPECT_EQ(placesNow(), places);
            const QWidget *shown = chart ? static_cast<QWidget *>(h.workspace()->content()->findChild<ResultChartView *>())
                                         : h.workspace()->content()->findChild<DataGridView *>();
            EXPECT_EQ(placeOf(*shown), gridPlace);
            EXPECT_EQ(QApplication::widgetAt(aim), switchSegment(h, name)) << "a second click would miss the switch";
            EXPECT_GE(pane->height(), pane->minimumSizeHint().height());
        }
        EXPECT_EQ(settledLayoutProblems(h.window.get()), QStringList());
    }
}

// The bottom pane's top stays where it is whichever mode it shows, at the default and the
// smallest window, and where the user dragged it: it moved 56 px between Messages and
// Activity, so a click aimed at Activity after a switch landed on Clear. PostgreSQL's
// Activity, listing another client's session, is the tallest of the modes.
TEST(ResultsFirst, TheBottomPanesTopStaysPutWhicheverModeItShows)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    for (const QSize size : {QSize(1280, 820), QSize(900, 600)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        viewtest::OtherClient other(postgresConfig(*pg), pg->password);
        other.startSleeping(60);
        WindowHarness h;
        resizeWindow(h, size.width(), size.height());
        Session *session = h.selectConnected(*pg);
        session->newQueryTab(QStringLiteral("SELECT 1;"));
        h.app->setBottomMode(BottomMode::messages);
        h.app->setShowBottom(true);
        pumpEvents(200);
        auto *pane = qobject_cast<BottomPane *>(h.workspace()->bottomPane());
        ASSERT_NE(pane, nullptr);
        clickModesWhereTheyWere(h, *pane);
        EXPECT_EQ(settledLayoutProblems(h.window.get()), QStringList());

        // Dragged up, then as low as it goes, it stays where it was left for every mode.
        auto *split = qobject_cast<QSplitter *>(pane->parentWidget());
        ASSERT_NE(split, nullptr);
        for (const int drag : {-60, 300}) {
            SCOPED_TRACE(drag);
            QWidget *handle = split->handle(1);
            const QPoint grip = handle->rect().center();
            QTest::mousePress(handle, Qt::LeftButton, {}, grip);
            QTest::mouseMove(handle, grip + QPoint(0, drag));
            QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, drag));
            pumpEvents(200);
            clickModesWhereTheyWere(h, *pane);
        }
        EXPECT_EQ(settledLayoutProblems(h.window.get()), QStringList());
    }
}

// The bottom pane's divider goes down to the pane's header over a line, at the smallest
// and the default window: the table gets the rows the pane gives up, the header stays
// whole and where it was for every mode, and a mode taller than the pane scrolls under
// it. The divider stopped at about 190 px, the least of the pane's tallest mode.
TEST(ResultsFirst, TheBottomPanesDividerGoesDownToItsHeaderOverALine)
{
    QString shelf = QStringLiteral("CREATE TABLE books (id INTEGER PRIMARY KEY, title TEXT, price REAL);");
    for (int book = 1; book <= 60; ++book)
        shelf += QStringLiteral("INSERT INTO books (title, price) VALUES ('Book %1', %1.5);").arg(book);
    for (const QSize size : {QSize(900, 600), QSize(1280, 820)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        WindowHarness h;
        QTemporaryDir folder;
        Session *session = h.select(sqliteConfig(makeSqliteFile(folder, shelf)));
        connectOrFail(session);
        for (int run = 1; run <= 6; ++run) {
            HistoryEntry entry;
            entry.connectionID = session->id();
            entry.sql = QStringLiteral("SELECT %1").arg(run);
            entry.startedAt = QDateTime::currentDateTimeUtc();
            entry.ok = true;
            h.store->addHistory(entry);
        }
        h.app->setBottomMode(BottomMode::history);
        h.app->setShowBottom(true);
        resizeWindow(h, size.width(), size.height());
        TabModel *table = session->openTable(TableRef{std::nullopt, QStringLiteral("books"), false});
        runTask(table->loadPage(true));
        GridTable *grid = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (grid = shownView<GridTable>(h, QString())) != nullptr; }));
        ASSERT_TRUE(waitForSettledLayout(h.window.get()));
        const int gridBefore = grid->viewport()->height();

        auto *pane = qobject_cast<BottomPane *>(h.workspace()->bottomPane());
        ASSERT_NE(pane, nullptr);
        auto *split = qobject_cast<QSplitter *>(pane->parentWidget());
        ASSERT_NE(split, nullptr);
        const int paneBefore = pane->height();
        QWidget *handle = split->handle(1);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip + QPoint(0, 400));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, 400));
        ASSERT_TRUE(waitForSettledLayout(h.window.get()));

        EXPECT_EQ(pane->height(), std::max(80, pane->minimumSizeHint().height()));
        EXPECT_GT(paneBefore, pane->height() + 60);
        EXPECT_EQ(grid->viewport()->height() - gridBefore, paneBefore - pane->height()) << "the table takes the room";
        clickModesWhereTheyWere(h, *pane, false);
        const auto *modeScroll = pane->findChild<QScrollArea *>(QStringLiteral("bottomModeScroll"));
        ASSERT_NE(modeScroll, nullptr);
        for (const BottomMode mode : allBottomModes()) {
            SCOPED_TRACE(toString(mode).toStdString());
            h.app->setBottomMode(mode);
            ASSERT_TRUE(waitForSettledLayout(h.window.get()));
            const QAbstractButton *segment = pane->modeButton(int(allBottomModes().indexOf(mode)));
            EXPECT_GE(topOf(*modeScroll), segment->mapToGlobal(QPoint(0, segment->height())).y())
                << "the mode lies over its header";
            EXPECT_LE(modeScroll->mapTo(pane, QPoint(0, modeScroll->height())).y(), pane->height());
            if (mode == BottomMode::history) {
                EXPECT_GT(modeScroll->verticalScrollBar()->maximum(), 0) << "History's rows scroll under the header";
            }
        }
        EXPECT_EQ(settledLayoutProblems(h.window.get()), QStringList());
    }
}

// At the smallest window a PostgreSQL table with its filter bar open keeps the bar, the
// grid's column titles and a few whole rows apart, whichever mode the bottom pane shows:
// the pane gives way, its top the same for every mode. The table's rows used to slide
// under the bar, one of them left to read.
TEST(ResultsFirst, AtTheSmallestWindowAFilteredTableKeepsItsRowsWholeInEveryMode)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    viewtest::OtherClient other(postgresConfig(*pg), pg->password);
    other.startSleeping(60);
    WindowHarness h;
    resizeWindow(h, 900, 600);
    Session *session = h.selectConnected(*pg);
    const QString name = QStringLiteral("narrow_books");
    runTask(session->run(QStringLiteral("DROP TABLE IF EXISTS public.%1; CREATE TABLE public.%1 AS"
                                        " SELECT n AS id, 'Book ' || n AS title FROM generate_series(1, 40) AS n")
                             .arg(name),
                         std::nullopt, nullptr, false));
    runTask(session->refreshSchema());
    h.app->setBottomMode(BottomMode::messages);
    h.app->setShowBottom(true);
    TabModel *table = session->openTable(TableRef{QStringLiteral("public"), name, false});
    runTask(table->loadPage(true));
    GridTable *grid = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (grid = shownView<GridTable>(h, QString())) != nullptr; }));
    auto *filters = h.workspace()->content()->findChild<QAbstractButton *>(QStringLiteral("filters"));
    ASSERT_NE(filters, nullptr);
    QTest::mouseClick(filters, Qt::LeftButton);
    QWidget *bar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (bar = h.workspace()->content()->findChild<QWidget *>(QStringLiteral("filterBar"))) && bar->isVisible(); }));
    pumpEvents(200);

    const QWidget *pane = h.workspace()->bottomPane();
    std::optional<int> top;
    for (const BottomMode mode : allBottomModes()) {
        SCOPED_TRACE(toString(mode).toStdString());
        h.app->setBottomMode(mode);
        if (mode == BottomMode::activity) {
            EXPECT_TRUE(waitUntil([&] { return shownView<QTableView>(h, QStringLiteral("serverSessions")) != nullptr; }));
        }
        pumpEvents(200);
        const QWidget *header = grid->horizontalHeader();
        const int barBottom = bar->mapToGlobal(QPoint(0, bar->height())).y();
        EXPECT_LE(barBottom, header->mapToGlobal(QPoint(0, 0)).y()) << "the filter bar lies over the column titles";
        EXPECT_GE(bar->height(), bar->minimumSizeHint().height()) << "the filter bar's rows lie over one another";
        EXPECT_GE(wholeRows(*grid), 3);
        if (!top)
            top = topOf(*pane);
        EXPECT_EQ(topOf(*pane), *top);
        EXPECT_EQ(settledLayoutProblems(h.window.get()), QStringList());
    }
    runTask(session->run(QStringLiteral("DROP TABLE public.%1").arg(name), std::nullopt, nullptr, false));
}
