#include "WindowHarness.h"

#include "support/EventWait.h"
#include "support/RunTask.h"
#include "views/query/QueryTabView.h"
#include "views/query/SQLEditor.h"
#include "views/results/GridTable.h"
#include "views/window/WorkspaceView.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// A connected SQLite file with one table, in a window that has the keyboard.
Session *activeWindowOnAFile(WindowHarness &h, QTemporaryDir &folder)
{
    Session *session = h.select(sqliteConfig(
        makeSqliteFile(folder, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY); INSERT INTO t VALUES (1);"))));
    connectOrFail(session);
    h.window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
    return session;
}

// The widget that has the keyboard, as the main control of a tab kind.
QString focusedControl()
{
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<SQLEditor *>(focus))
        return QStringLiteral("editor");
    if (qobject_cast<GridTable *>(focus))
        return QStringLiteral("grid");
    return focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nothing");
}

} // namespace

TEST(TabKeyboard, OpeningSelectingAndClosingATabGivesItsMainControlTheKeyboard)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *session = activeWindowOnAFile(h, folder);

    QTest::keyClick(h.window.get(), Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(session->tabs().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("editor"); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1+1"));
    EXPECT_EQ(session->tabs().first()->state().sql, QStringLiteral("1+1")) << "typing reaches the new tab";

    TabModel *table = session->openTable(TableRef{std::nullopt, QStringLiteral("t"), false});
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("grid"); })); // once its first page has loaded

    session->setSelectedTabID(session->tabs().first()->id());
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("editor"); }));
    session->setSelectedTabID(table->id());
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("grid"); })); // a page already loaded

    QTest::keyClick(h.window.get(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(session->tabs().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("editor"); }));
}

TEST(TabKeyboard, CtrlTabAndCtrlPageKeysCycleTheTabsFromAnyControl)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *session = activeWindowOnAFile(h, folder);
    const QList<TabModel *> tabs = {session->newQueryTab(), session->newQueryTab(), session->newQueryTab()};
    session->setSelectedTabID(tabs.at(0)->id());
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("editor"); }));

    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int selected; // index after the press
    } presses[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 1},
        {"Ctrl+PgDown", Qt::Key_PageDown, Qt::ControlModifier, 2},
        {"Ctrl+Tab past the last wraps", Qt::Key_Tab, Qt::ControlModifier, 0},
        {"Ctrl+Shift+Tab before the first wraps", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
        {"Ctrl+PgUp", Qt::Key_PageUp, Qt::ControlModifier, 1},
    };
    for (const auto &press : presses) {
        SCOPED_TRACE(press.name);
        // The key is pressed where the user types: the editor of the tab shown.
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        TabModel *left = session->activeTab();
        QTest::keyClick(focus, press.key, press.modifiers);
        ASSERT_TRUE(waitUntil([&] { return session->activeTab() == tabs.at(press.selected); }));
        ASSERT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("editor"); }));
        EXPECT_FALSE(QApplication::focusWidget() == focus) << "focus moved to the new tab's editor";
        EXPECT_EQ(left->state().sql, QString()) << "the key typed nothing into the editor it left";
    }
}
