// Where the keyboard is after the user's own click or confirmation took the control that
// held it away: where the user was, never the rail's "Search connections".
#include "WindowHarness.h"

#include "support/EventWait.h"
#include "support/SqlEngines.h"
#include "views/ViewTestSupport.h"
#include "views/bottom/ActivityView.h"
#include "views/bottom/BottomTestSupport.h"
#include "views/bottom/ServerSessionsModel.h"
#include "views/query/SQLEditor.h"
#include "views/table/TableTabView.h"
#include "views/window/WorkspaceView.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// The control that has the keyboard once `window` has settled.
QWidget *settledFocus(QWidget *window)
{
    EXPECT_TRUE(waitForSettledLayout(window));
    return QApplication::focusWidget();
}

std::string described(const QWidget *widget)
{
    if (!widget)
        return "nothing";
    std::string text = widget->metaObject()->className();
    for (const QWidget *up = widget; up; up = up->parentWidget()) {
        if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_")))
            return text + " " + up->objectName().toStdString();
    }
    return text;
}

} // namespace

// Clear empties the filters and closes the bar, its own button with it: the keyboard
// stays in the table's grid, or goes there from the condition Clear took away.
TEST(KeyboardFocus, TheFilterBarsClearLeavesTheKeyboardInTheTab)
{
    const struct {
        const char *userWasIn;
        bool inCondition;
    } cases[] = {{"the grid", false}, {"the condition's value", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.userWasIn);
        WindowHarness h;
        QTemporaryDir folder;
        Session *session = h.select(sqliteConfig(makeSqliteFile(
            folder, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t VALUES (1, 'a'), (2, 'b');"))));
        connectOrFail(session);
        TabModel *tab = session->openTable(TableRef{std::nullopt, QStringLiteral("t"), false});
        ASSERT_TRUE(waitUntil([&] { return tab->hasLoaded(); }));
        auto *view = qobject_cast<TableTabView *>(h.workspace()->content());
        ASSERT_TRUE(view);
        QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("filters")), Qt::LeftButton);
        QLineEdit *value = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (value = view->findChild<QLineEdit *>(QStringLiteral("valueField"))) && value->isVisible(); }));
        QTest::mouseClick(value, Qt::LeftButton);
        QTest::keyClicks(value, QStringLiteral("1"));
        QTest::keyClick(value, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return tab->whereClause().has_value() && !tab->loading(); }));
        QWidget *grid = view->focusProxy();
        ASSERT_TRUE(grid);
        if (!c.inCondition)
            QTest::mouseClick(grid->focusProxy() ? grid->focusProxy() : grid, Qt::LeftButton, {}, QPoint(40, 40));
        ASSERT_TRUE(QApplication::focusWidget() == (c.inCondition ? static_cast<QWidget *>(value) : grid))
            << described(QApplication::focusWidget());

        QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("clearFilters")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !tab->whereClause() && !tab->loading(); }));
        QWidget *focus = settledFocus(h.window.get());
        EXPECT_EQ(focus, grid) << described(focus);
    }
}

namespace {

// A window on PostgreSQL with a query tab and the Activity pane listing another client's
// sleeping session, the user typing in the query.
struct ActivityWindow {
    explicit ActivityWindow(const PostgresServer &server) : other(postgresConfig(server), server.password)
    {
        Session *session = h.selectConnected(server);
        session->newQueryTab(QStringLiteral("SELECT 1"));
        other.startSleeping(30);
        h.app->setShowBottom(true);
        h.app->setBottomMode(BottomMode::activity);
    }

    // The other client's row, once the pane lists it; its button named `name`.
    QPushButton *rowButton(const char *name)
    {
        QPushButton *button = nullptr;
        const bool listed = waitUntil([&] {
            if (!(activity = h.window->findChild<ActivityView *>()) || !activity->isVisible())
                return false;
            QSignalSpy loaded(activity->serverModel(), &QAbstractItemModel::modelReset);
            activity->findChild<QPushButton *>(QStringLiteral("refreshServerSessions"))->click();
            loaded.wait(2000);
            for (int row = 0; row < activity->serverModel()->rowCount(); ++row) {
                if (activity->serverModel()->pidAt(row) != other.pid())
                    continue;
                QWidget *cell = activity->serverTable()->indexWidget(activity->serverModel()->index(row, ServerSessionsModel::actions));
                button = cell ? cell->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
            }
            return button != nullptr;
        });
        return listed ? button : nullptr;
    }

    SQLEditor *typingInQuery()
    {
        auto *editor = h.workspace()->content()->findChild<SQLEditor *>();
        if (editor)
            editor->setFocus(Qt::MouseFocusReason);
        return editor;
    }

    bool otherListed() const
    {
        for (int row = 0; row < activity->serverModel()->rowCount(); ++row) {
            if (activity->serverModel()->pidAt(row) == other.pid())
                return true;
        }
        return false;
    }

    WindowHarness h;
    viewtest::OtherClient other;
    ActivityView *activity = nullptr;
};

} // namespace

// Terminating a server session rebuilds the server list its button stood in: the keyboard
// stays where the user was, in the query they typed, whether the dialog was confirmed or
// cancelled, or in the list when Tab had taken it to the button.
TEST(KeyboardFocus, TheTerminateDialogLeavesTheKeyboardWhereTheUserWas)
{
    const auto server = postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    const struct {
        const char *door;
        bool keyboard;
        bool confirm;
    } cases[] = {{"a click, then Terminate", false, true},
                 {"a click, then Cancel", false, false},
                 {"Tab and Space, then Terminate", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.door);
        ActivityWindow w(*server);
        QPushButton *terminate = w.rowButton("terminateServerSession");
        ASSERT_TRUE(terminate);
        SQLEditor *editor = w.typingInQuery();
        ASSERT_TRUE(editor && QApplication::focusWidget() == editor);

        if (c.keyboard) {
            terminate->setFocus(Qt::TabFocusReason);
            QTest::keyClick(terminate, Qt::Key_Space);
        } else {
            QTest::mouseClick(terminate, Qt::LeftButton);
        }
        QMessageBox *dialog = w.activity->terminateDialog();
        ASSERT_TRUE(dialog);
        QTest::mouseClick(c.confirm ? dialog->findChild<QPushButton *>(QStringLiteral("confirmTerminate"))
                                    : dialog->button(QMessageBox::Cancel),
                          Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !w.activity->terminateDialog(); }));
        // As the window manager does once the dialog has gone.
        w.h.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.h.window.get()));
        if (c.confirm) {
            ASSERT_TRUE(waitUntil([&] { return !w.otherListed(); }));
        }
        QWidget *focus = settledFocus(w.h.window.get());
        EXPECT_EQ(focus, c.keyboard ? static_cast<QWidget *>(w.activity->serverTable()) : editor) << described(focus);
    }
}

// The pane's buttons stand in a scroll area, a row's in the list: a click on any of them
// acts and leaves the keyboard in the query the user was typing.
TEST(KeyboardFocus, AClickOnAPanesButtonLeavesTheKeyboardInTheQuery)
{
    const auto server = postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    ActivityWindow w(*server);
    ASSERT_TRUE(w.rowButton("cancelServerQuery"));
    const char *const buttons[] = {"refreshServerSessions", "autoRefresh", "cancelServerQuery"};
    for (const char *name : buttons) {
        SCOPED_TRACE(name);
        // A row's button is the other client's: the server also lists the sessions of
        // whatever else runs beside this test, which are not this test's to cancel.
        QAbstractButton *button = qstrcmp(name, "cancelServerQuery") == 0
            ? w.rowButton(name)
            : w.activity->findChild<QAbstractButton *>(QLatin1String(name));
        ASSERT_TRUE(button);
        SQLEditor *editor = w.typingInQuery();
        ASSERT_TRUE(editor && QApplication::focusWidget() == editor);
        QTest::mouseClick(button, Qt::LeftButton);
        QWidget *focus = settledFocus(w.h.window.get());
        EXPECT_EQ(focus, editor) << described(focus);
    }
    // The cancel acted, and the list has followed it to the statement's end: nothing of
    // the click is still waiting when the window goes.
    EXPECT_TRUE(waitUntil([&] { return w.other.sleepEnded(); }));
    EXPECT_TRUE(waitUntil([&] {
        const ServerSessionsModel *list = w.activity->serverModel();
        const int row = list->rowOf(w.other.pid());
        return row >= 0 && list->stateAt(row) != QStringLiteral("active");
    }));
}
