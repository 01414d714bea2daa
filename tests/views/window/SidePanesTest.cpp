#include "WindowHarness.h"

#include "support/EventWait.h"
#include "support/RunTask.h"
#include "views/bottom/ActivityView.h"
#include "views/bottom/BottomPane.h"
#include "views/bottom/BottomTestSupport.h"
#include "views/bottom/ServerSessionsModel.h"
#include "views/window/DetailView.h"
#include "views/window/MainToolbar.h"
#include "views/window/WorkspaceView.h"

#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace marlox;
using namespace marlox::test;

namespace {

QRect inWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// The part of the widget that its parents leave in view, in the window's coordinates.
QRect inView(const QWidget *widget)
{
    QRect shown = inWindow(widget);
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        shown &= inWindow(parent);
    return shown;
}

// The rail, the sidebar, the detail area and the inspector that show: each inside the
// window's content, none over another.
::testing::AssertionResult panesApart(const MainWindow &window)
{
    QList<std::pair<const char *, const QWidget *>> shown;
    for (const auto &[name, pane] : {std::pair<const char *, const QWidget *>{"rail", window.rail()},
                                     {"sidebar", window.sidebar()},
                                     {"detail area", &window.detail()},
                                     {"inspector", window.inspector()}}) {
        if (pane && pane->isVisible())
            shown.append({name, pane});
    }
    const QRect content = inWindow(window.centralWidget());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRect place = inWindow(shown[i].second);
        if (!content.contains(place))
            return ::testing::AssertionFailure() << "the " << shown[i].first << " leaves the window";
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            if (place.intersects(inWindow(shown[j].second)))
                return ::testing::AssertionFailure() << "the " << shown[i].first << " lies over the " << shown[j].first;
        }
    }
    return ::testing::AssertionSuccess();
}

void resizeAndSettle(WindowHarness &h, int width, int height)
{
    h.window->resize(width, height);
    ASSERT_TRUE(waitUntil([&] { return h.window->width() == width && h.window->height() == height; }));
    ASSERT_TRUE(waitForSettledLayout(h.window.get()));
}

} // namespace

// With the rail, the sidebar and the inspector open, the smallest window has no room for
// all three beside the detail area: the sidebar steps aside rather than let the detail
// area slide under the inspector, the user's choice to have it stays as it was, and it
// comes back at its width as soon as the window is wide enough again.
TEST(SidePanes, InTheSmallestWindowTheSidebarStepsAsideAndComesBackWithRoom)
{
    WindowHarness h;
    QTemporaryDir folder;
    ConnectionConfig config = sqliteConfig(makeSqliteFile(folder, QStringLiteral("CREATE TABLE books (id INTEGER, title TEXT);")));
    config.name = QStringLiteral("Bookshop (SQLite)");
    Session *session = h.select(config);
    connectOrFail(session);
    session->newQueryTab(QStringLiteral("SELECT id, title FROM books;"));
    h.app->setShowInspector(true);
    resizeAndSettle(h, 1280, 820);
    ASSERT_TRUE(h.window->sidebar() && h.window->inspector());
    ASSERT_TRUE(h.window->sidebar()->isVisible());
    const int sidebarWidth = h.window->sidebar()->width();

    resizeAndSettle(h, 900, 600);
    EXPECT_TRUE(panesApart(*h.window));
    EXPECT_GE(h.window->detail().width(), 320);
    EXPECT_TRUE(h.window->inspector()->isVisible());
    EXPECT_FALSE(h.window->sidebar()->isVisible());
    EXPECT_TRUE(h.app->showTables());
    // What the user sees is what the toolbar and the menu tell.
    EXPECT_FALSE(h.toolbarItem(QStringLiteral("Tables"))->isChecked());
    EXPECT_EQ(h.command(QStringLiteral("toggleTables"))->text(), QStringLiteral("Show Tables"));
    EXPECT_EQ(settledLayoutProblems(h.window.get()), QStringList());

    // Without the rail there is room for both.
    h.command(QStringLiteral("toggleConnections"))->trigger();
    ASSERT_TRUE(waitForSettledLayout(h.window.get()));
    EXPECT_TRUE(h.window->sidebar()->isVisible());
    EXPECT_TRUE(h.window->inspector()->isVisible());
    EXPECT_TRUE(panesApart(*h.window));
    EXPECT_GE(h.window->detail().width(), 320);
    h.command(QStringLiteral("toggleConnections"))->trigger();
    ASSERT_TRUE(waitForSettledLayout(h.window.get()));
    EXPECT_FALSE(h.window->sidebar()->isVisible());

    resizeAndSettle(h, 1280, 820);
    EXPECT_TRUE(h.window->sidebar()->isVisible());
    EXPECT_EQ(h.window->sidebar()->width(), sidebarWidth);
    EXPECT_TRUE(panesApart(*h.window));
}

// In the smallest window with the inspector open, the Tables command shows the sidebar by
// every door, and the inspector steps aside for it; showing the inspector again sets the
// sidebar aside. The toolbar and the menu tell what the user sees at every step.
TEST(SidePanes, InTheSmallestWindowThePaneShownLastKeepsItsPlace)
{
    WindowHarness h;
    QTemporaryDir folder;
    ConnectionConfig config = sqliteConfig(makeSqliteFile(folder, QStringLiteral("CREATE TABLE books (id INTEGER, title TEXT);")));
    Session *session = h.select(config);
    connectOrFail(session);
    session->newQueryTab(QStringLiteral("SELECT id, title FROM books;"));
    h.app->setShowInspector(true);
    resizeAndSettle(h, 900, 600);
    ASSERT_TRUE(h.window->sidebar() && h.window->inspector());

    const auto expectShown = [&](bool tables) {
        ASSERT_TRUE(waitForSettledLayout(h.window.get()));
        EXPECT_EQ(h.window->sidebar()->isVisible(), tables);
        EXPECT_EQ(h.window->inspector()->isVisible(), !tables);
        EXPECT_EQ(h.toolbarItem(QStringLiteral("Tables"))->isChecked(), tables);
        EXPECT_EQ(h.toolbarItem(QStringLiteral("Inspector"))->isChecked(), !tables);
        EXPECT_EQ(h.command(QStringLiteral("toggleTables"))->text(), tables ? QStringLiteral("Hide Tables") : QStringLiteral("Show Tables"));
        EXPECT_EQ(h.command(QStringLiteral("toggleInspector"))->text(),
                  tables ? QStringLiteral("Show Inspector") : QStringLiteral("Hide Inspector"));
        EXPECT_TRUE(panesApart(*h.window));
        EXPECT_GE(h.window->detail().width(), 320);
        EXPECT_EQ(settledLayoutProblems(h.window.get()), QStringList());
        // Both choices stay on: each pane comes back by itself with room.
        EXPECT_TRUE(h.app->showTables());
        EXPECT_TRUE(h.app->showInspector());
    };
    const std::pair<const char *, std::function<void()>> doors[] = {
        {"toolbar button", [&] { QTest::mouseClick(h.window->toolbar().button(QStringLiteral("Tables")), Qt::LeftButton); }},
        {"menu item", [&] { h.command(QStringLiteral("toggleTables"))->trigger(); }},
        {"shortcut", [&] { QTest::keyClick(h.window.get(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier); }},
    };
    expectShown(false);
    for (const auto &[door, showTables] : doors) {
        SCOPED_TRACE(door);
        showTables();
        expectShown(true);
        h.command(QStringLiteral("toggleInspector"))->trigger();
        expectShown(false);
    }

    // The inspector by its toolbar button; then the Tables command hides nothing it
    // cannot see: the sidebar comes and the inspector goes.
    h.command(QStringLiteral("toggleTables"))->trigger();
    expectShown(true);
    QTest::mouseClick(h.window->toolbar().button(QStringLiteral("Inspector")), Qt::LeftButton);
    expectShown(false);

    // Seen at last, the Tables hide as their command says, and the inspector stays.
    h.command(QStringLiteral("toggleTables"))->trigger();
    expectShown(true);
    h.command(QStringLiteral("toggleTables"))->trigger();
    ASSERT_TRUE(waitForSettledLayout(h.window.get()));
    EXPECT_FALSE(h.app->showTables());
    EXPECT_TRUE(h.window->inspector()->isVisible());
    EXPECT_EQ(h.command(QStringLiteral("toggleTables"))->text(), QStringLiteral("Show Tables"));

    // With room both show, whichever came last.
    h.command(QStringLiteral("toggleTables"))->trigger();
    resizeAndSettle(h, 1280, 820);
    EXPECT_TRUE(h.window->sidebar()->isVisible());
    EXPECT_TRUE(h.window->inspector()->isVisible());
    EXPECT_EQ(h.command(QStringLiteral("toggleInspector"))->text(), QStringLiteral("Hide Inspector"));
    EXPECT_TRUE(panesApart(*h.window));
}

// Beside the inspector the detail area may have no more than its least width: Activity's
// Cancel and Terminate of a server session show there whole, in view and not under a side
// pane, in the smallest window and at 1024 pixels, where all three panes fit.
TEST(SidePanes, BesideTheInspectorActivitysRowButtonsAreInView)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    WindowHarness h;
    Session *session = h.selectConnected(*pg);
    session->newQueryTab(QStringLiteral("SELECT 1;"));
    viewtest::OtherClient other(postgresConfig(*pg), pg->password);
    other.startSleeping(30);
    h.app->setShowInspector(true);
    h.app->setShowBottom(true);
    h.app->setBottomMode(BottomMode::activity);
    for (const QSize size : {QSize(900, 600), QSize(1024, 700)}) {
        SCOPED_TRACE(size.width());
        // As the program starts again with the window and the panes the user left.
        h.window = std::make_unique<MainWindow>(*h.app, h.updater);
        h.window->resize(size);
        h.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window.get()));
        ActivityView *activity = h.window->findChild<ActivityView *>();
        ASSERT_NE(activity, nullptr);
        int row = -1;
        ASSERT_TRUE(waitUntil([&] {
            for (int at = 0; at < activity->serverModel()->rowCount(); ++at) {
                if (activity->serverModel()->pidAt(at) == other.pid())
                    row = at;
            }
            return row >= 0;
        }));
        ASSERT_TRUE(waitForSettledLayout(h.window.get()));
        EXPECT_TRUE(panesApart(*h.window));
        EXPECT_EQ(h.window->sidebar()->isVisible(), size.width() > 900);

        auto *table = activity->findChild<QTableView *>(QStringLiteral("serverSessions"));
        ASSERT_NE(table, nullptr);
        const QModelIndex actions = activity->serverModel()->index(row, ServerSessionsModel::actions);
        QWidget *cell = table->indexWidget(actions);
        ASSERT_NE(cell, nullptr);
        // The server may list other sessions above it: the user scrolls to its row.
        table->scrollTo(actions);
        for (const char *name : {"cancelServerQuery", "terminateServerSession"}) {
            auto *button = cell->findChild<QPushButton *>(QLatin1String(name));
            ASSERT_NE(button, nullptr) << name;
            activity->findChild<QScrollArea *>(QStringLiteral("activityScroll"))->ensureWidgetVisible(button, 0, 0);
            ASSERT_TRUE(waitForSettledLayout(h.window.get()));
            EXPECT_TRUE(button->isVisible()) << name;
            EXPECT_EQ(inView(button), inWindow(button)) << name << " is out of view";
            EXPECT_FALSE(inWindow(button).intersects(inWindow(h.window->inspector()))) << name << " is under the inspector";
        }
    }
}

// Beside the inspector the detail area has its least width, and the bottom pane's header
// with it: in every mode each mode's segment is whole and answers a click, no word in the
// header is cut, and nothing in it moves as Clear comes and goes with the Messages mode.
// With room, the switch is as wide as ever and every control shows its words.
TEST(SidePanes, BesideTheInspectorTheBottomPanesHeaderKeepsItsWords)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *session = h.select(sqliteConfig(makeSqliteFile(
        folder, QStringLiteral("CREATE TABLE books (id INTEGER, title TEXT); INSERT INTO books VALUES (1, 'Dune');"))));
    connectOrFail(session);
    session->openTable(TableRef{std::nullopt, QStringLiteral("books"), false});
    h.app->setShowInspector(true);
    h.app->setBottomMode(BottomMode::messages);
    h.app->setShowBottom(true);
    resizeAndSettle(h, 900, 600);
    auto *pane = qobject_cast<BottomPane *>(h.workspace()->bottomPane());
    ASSERT_NE(pane, nullptr);
    // The user widens the inspector as far as it goes.
    auto *split = qobject_cast<QSplitter *>(h.window->inspector()->parentWidget());
    ASSERT_NE(split, nullptr);
    QWidget *handle = split->handle(split->indexOf(h.window->inspector()));
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(200, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(200, 0));
    ASSERT_TRUE(waitForSettledLayout(h.window.get()));
    ASSERT_EQ(h.window->detail().width(), 320);
    auto *clear = pane->findChild<QPushButton *>(QStringLiteral("clearMessages"));
    ASSERT_NE(clear, nullptr);

    const QList<BottomMode> modes = allBottomModes();
    const auto placesInHeader = [&] {
        QList<QRect> places{inWindow(clear)};
        for (int index = 0; index < modes.size(); ++index)
            places.append(inWindow(pane->modeButton(index)));
        return places;
    };
    const QList<QRect> places = placesInHeader();
    for (const BottomMode mode : {BottomMode::activity, BottomMode::history, BottomMode::saved, BottomMode::messages}) {
        SCOPED_TRACE(toString(mode).toStdString());
        QAbstractButton *segment = pane->modeButton(int(modes.indexOf(mode)));
        ASSERT_EQ(inView(segment), inWindow(segment));
        QTest::mouseClick(segment, Qt::LeftButton);
        ASSERT_TRUE(waitForSettledLayout(h.window.get()));
        EXPECT_EQ(h.app->bottomMode(), mode);
        EXPECT_TRUE(segment->isChecked());
        EXPECT_EQ(clear->isVisible(), mode == BottomMode::messages);
        EXPECT_EQ(placesInHeader(), places);
        EXPECT_EQ(settledLayoutProblems(h.window.get()), QStringList());
        // What the mode shows under the header is in view too, not cut at the pane's edge.
        for (const char *name : {"searchHistory", "onlyThisConnection", "clearHistory"}) {
            if (auto *control = pane->findChild<QWidget *>(QLatin1StringView(name)); control && control->isVisible()) {
                EXPECT_EQ(inView(control), inWindow(control)) << name;
            }
        }
        // A segment that shows its symbol alone is still named by its words.
        for (int index = 0; index < modes.size(); ++index) {
            const QAbstractButton *each = pane->modeButton(index);
            const QString words = toString(modes[index]);
            EXPECT_EQ(each->accessibleName(), words);
            EXPECT_EQ(each->text().isEmpty() || qobject_cast<const QToolButton *>(each)->toolButtonStyle() == Qt::ToolButtonIconOnly
                          ? each->toolTip()
                          : each->text(),
                      words);
        }
    }

    h.app->setShowInspector(false);
    resizeAndSettle(h, 1280, 820);
    auto *modeSwitch = pane->findChild<QWidget *>(QStringLiteral("bottomMode"));
    ASSERT_NE(modeSwitch, nullptr);
    EXPECT_EQ(modeSwitch->width(), 320);
    EXPECT_EQ(clear->text(), QStringLiteral("Clear"));
    for (int index = 0; index < modes.size(); ++index) {
        const auto *segment = qobject_cast<const QToolButton *>(pane->modeButton(index));
        EXPECT_EQ(segment->toolButtonStyle(), Qt::ToolButtonTextOnly);
        EXPECT_EQ(segment->text(), toString(modes[index]));
    }
    EXPECT_EQ(settledLayoutProblems(h.window.get()), QStringList());
}
