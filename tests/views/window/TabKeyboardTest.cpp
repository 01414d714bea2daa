/*
 * Checks which control has the keyboard while tabs are opened, selected, cycled, run and closed.
 * Each test starts from an active window on a SQLite file or on a PostgreSQL table of its own, and
 * sends its keys to the window or to the control in use. Focus can move some events after the key
 * that caused it, so tests poll focusedControl before they type again. Typed text is then looked
 * for in the tab's state, which shows whether the keys reached the right editor.
 */
#include "WindowHarness.h"

#include "support/EventWait.h"
#include "support/RunTask.h"
#include "views/query/QueryTabView.h"
#include "views/query/SQLEditor.h"
#include "support/SqlEngines.h"
#include "support/TestServices.h"
#include "views/results/GridTable.h"
#include "views/sidebar/ConnectionRail.h"
#include "views/table/PagingFooter.h"
#include "views/window/WorkspaceView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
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
    // With no active window Qt reports no focus widget, and each focus check would fail for that
    // reason alone.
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
    // Any other widget is named by its class, so a failed check can print where the keyboard went.
    return focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nothing");
}

} // namespace

// Walks one query tab and one table tab through opening, selecting and closing. Each step starts
// from the focus the last one left, so the waits are assertions that end the test.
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

    // Back to the query tab, which is first in the list, so that both kinds of tab are also
    // reached by selection and not only by opening.
    session->setSelectedTabID(session->tabs().first()->id());
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("editor"); }));
    session->setSelectedTabID(table->id());
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("grid"); })); // a page already loaded

    // The table tab is selected at this point, so it is the one closed, and the editor of the
    // remaining query tab must get the focus.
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

    // The presses build on each other: starting at tab 0 the selection goes 1, 2, 0, 2, 1, so a
    // row cannot be moved without changing the indexes after it. Shift+Tab is given as Key_Backtab
    // because that is how Qt reports it.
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
        // Taken before the press, to look afterwards at the tab that was left.
        TabModel *left = session->activeTab();
        // Sent to the editor itself, which could otherwise use Tab and the page keys for its own
        // text.
        QTest::keyClick(focus, press.key, press.modifiers);
        ASSERT_TRUE(waitUntil([&] { return session->activeTab() == tabs.at(press.selected); }));
        ASSERT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("editor"); }));
        EXPECT_FALSE(QApplication::focusWidget() == focus) << "focus moved to the new tab's editor";
        // The tabs start without SQL, so a tab character typed by mistake would show here.
        EXPECT_EQ(left->state().sql, QString()) << "the key typed nothing into the editor it left";
    }
}

namespace {

// A table of its own on the PostgreSQL test server, dropped when the test ends.
struct PostgresTable {
    // Without a server the engine is null, quoted stays empty and the destructor does nothing.
    // Failures are recorded with EXPECT_EQ, since the ASSERT macros return and cannot be used in a
    // constructor.
    explicit PostgresTable(int rows) : engine(openPostgresEngine()), name(uniqueName(QStringLiteral("kbd")))
    {
        if (!engine)
            return;
        quoted = engine->dialect().quoteIdentifier(name);
        EXPECT_EQ(engine->run(QStringLiteral("CREATE TABLE ") + quoted + QStringLiteral(" (id integer PRIMARY KEY, label text)"))
                      .error,
                  QString());
        // Makes ids 1 to rows with labels to match: for 3 rows, "row 1" to "row 3".
        EXPECT_EQ(engine->run(QStringLiteral("INSERT INTO ") + quoted
                              + QStringLiteral(" SELECT g, 'row ' || g FROM generate_series(1, %1) g").arg(rows))
                      .error,
                  QString());
    }
    ~PostgresTable()
    {
        // The tests declare the table before the window, so it is destroyed after it and the
        // window is gone before the DROP runs.
        if (engine)
            engine->run(QStringLiteral("DROP TABLE IF EXISTS ") + quoted);
    }
    TableRef ref() const { return TableRef{QStringLiteral("public"), name, false}; }

    // A connection apart from the session's. It is declared first and so set up before the names.
    std::unique_ptr<SqlEngine> engine;
    // The bare name, for TableRef and for typing into an editor; quoted is the same name made
    // ready for SQL text.
    QString name;
    QString quoted;
};

// A connected PostgreSQL session in a window that has the keyboard, with its table's tab
// open and its grid focused.
Session *activeWindowOnATable(WindowHarness &h, const PostgresServer &pg, const PostgresTable &table)
{
    Session *session = h.selectConnected(pg);
    h.window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
    session->openTable(table.ref());
    // The grid gets the focus after the first page has loaded, so this wait covers the loading as
    // well.
    EXPECT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("grid"); }));
    return session;
}

// Keys reach the popup that is open, else the focused widget, as they do on a desktop.
QWidget *keyTarget()
{
    // Looked up anew for each key, because a key may open or close a popup. It is null when there
    // is neither a popup nor a focused widget.
    QWidget *popup = QApplication::activePopupWidget();
    return popup ? popup : QApplication::focusWidget();
}

} // namespace

TEST(TabKeyboard, CtrlTFromATableTabLeavesTheCursorAfterTheSelectAndEveryTabKeepsItsPlace)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    PostgresTable table(3);
    WindowHarness h;
    Session *session = activeWindowOnATable(h, *pg, table);
    TabModel *tableTab = session->activeTab();

    QTest::keyClick(keyTarget(), Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("editor"); }));
    TabModel *query = session->activeTab();
    // Read from the tab and not spelled out here, so the test only asks that it starts with
    // SELECT.
    const QString prefilled = query->state().sql;
    ASSERT_TRUE(prefilled.startsWith(QStringLiteral("SELECT"))) << prefilled.toStdString();
    QTest::keyClicks(keyTarget(), QStringLiteral(" SELECT 2;"));
    // The typed text must follow the prefilled statement directly; a cursor left at the start
    // would put it in front.
    EXPECT_EQ(query->state().sql, prefilled + QStringLiteral(" SELECT 2;"));
    QTest::keyClick(keyTarget(), Qt::Key_R, Qt::ControlModifier); // the whole script
    // Two results are expected, one for the prefilled statement and one for the typed one.
    ASSERT_TRUE(waitUntil([&] { return !query->isRunning() && query->results().size() == 2; }));
    EXPECT_EQ(query->results().at(0).rows.size(), 3) << "the table's rows first";
    EXPECT_EQ(query->results().at(1).rows.value(0, 0), Cell(QStringLiteral("2")));

    // A long script scrolled to its end, the caret three lines up.
    QStringList lines;
    // Two hundred lines are more than the editor shows, so there is something to scroll; the
    // assertion on scroll makes sure of it.
    for (int line = 1; line <= 200; ++line)
        lines.append(QStringLiteral("SELECT %1;").arg(line));
    TabState state = query->state();
    state.sql = lines.join(u'\n');
    query->setState(state);
    auto *editor = qobject_cast<SQLEditor *>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    for (int up = 0; up < 3; ++up)
        QTest::keyClick(editor, Qt::Key_Up);
    const int caret = editor->textCursor().position();
    const int scroll = editor->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    EXPECT_EQ(query->editorScroll(), scroll) << "the tab knows where the caret's keys scrolled to";

    session->setSelectedTabID(tableTab->id());
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("grid"); }));
    session->setSelectedTabID(query->id());
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("editor"); }));
    // Fetched again, since the tab may be shown by another editor than before.
    editor = qobject_cast<SQLEditor *>(QApplication::focusWidget());
    ASSERT_TRUE(waitUntil([&] { return !editor->isLoading(); }));
    EXPECT_EQ(editor->textCursor().position(), caret);
    // The same first line, as far as the new view's height lets the text scroll.
    EXPECT_EQ(editor->verticalScrollBar()->value(), std::min(scroll, editor->verticalScrollBar()->maximum()));
    // The minimum alone would also accept an editor that can hardly scroll, so the position must
    // also be within two steps of the old one.
    EXPECT_GT(editor->verticalScrollBar()->value(), scroll - 3);
    QTest::keyClicks(editor, QStringLiteral("--"));
    EXPECT_EQ(query->state().sql.mid(caret - 2, 6), QStringLiteral("7;--\nS")) << "typed where the caret was";
}

TEST(TabKeyboard, ChoosingARowsPerPageSizeLeavesTheKeyboardInTheGrid)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    // Sixty rows, so that a page of the size chosen below can be filled; with fewer rows than
    // that, the comparison of rows and page size would fail.
    PostgresTable table(60);
    WindowHarness h;
    Session *session = activeWindowOnATable(h, *pg, table);
    TabModel *tab = session->activeTab();
    auto *footer = h.window->findChild<PagingFooter *>();
    ASSERT_TRUE(footer);
    auto *sizes = footer->findChild<QPushButton *>(QStringLiteral("pageSize"));
    ASSERT_TRUE(sizes);
    const qint64 before = tab->state().pageSize;

    // The keyboard's way to the sizes: the button takes the focus and Space opens its menu,
    // where the arrows pick the next size and Return chooses it.
    sizes->setFocus(Qt::TabFocusReason);
    // Queued before Space is pressed: if the menu runs an event loop of its own, that keyClick
    // returns only after the menu has closed, and these keys must arrive while it is open.
    QTimer::singleShot(0, [] {
        QTest::keyClick(keyTarget(), Qt::Key_Down);
        QTest::keyClick(keyTarget(), Qt::Key_Down);
        QTest::keyClick(keyTarget(), Qt::Key_Return);
    });
    QTest::keyClick(sizes, Qt::Key_Space);
    // Waits for the new size and for the end of the load it starts, since the rows are counted
    // below.
    ASSERT_TRUE(waitUntil([&] { return tab->state().pageSize != before && !tab->loading(); }));
    // The closed menu gives the activation back to the window, as a window manager does;
    // the offscreen platform leaves that to the test.
    h.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("grid"); }))
        << focusedControl().toStdString();
    EXPECT_EQ(tab->result()->rows.size(), tab->state().pageSize) << "the new page came from the server";

    auto *rail = h.window->findChild<ConnectionRail *>();
    ASSERT_TRUE(rail);
    // The next key goes wherever the keyboard now is. The rail must show no trace of it: its
    // search stays empty and its list stays shown.
    QTest::keyClick(keyTarget(), Qt::Key_Down);
    EXPECT_EQ(rail->searchField()->text(), QString());
    EXPECT_FALSE(rail->list()->isHidden());
}

TEST(TabKeyboard, RunningWithCtrlReturnClosesTheCompletionList)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    PostgresTable table(4);
    WindowHarness h;
    Session *session = activeWindowOnATable(h, *pg, table);
    // Completion of a table name needs the session to know its tables.
    ASSERT_TRUE(waitUntil([&] { return !session->allTables().isEmpty(); }));
    TabModel *query = session->newQueryTab(QString());
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == QStringLiteral("editor"); }));
    auto *editor = qobject_cast<SQLEditor *>(QApplication::focusWidget());
    // The name is typed in full, so the statement can run as it stands and anything the list
    // inserted would change the text.
    QTest::keyClicks(editor, QStringLiteral("SELECT count(*) FROM ") + table.name);
    QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
    QAbstractItemView *list = editor->completer()->popup();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));

    // Goes to the list if that is the active popup. Return alone could choose an entry there; with
    // Ctrl it has to run the statement.
    QTest::keyClick(keyTarget(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !query->isRunning() && !query->results().isEmpty(); }));
    EXPECT_FALSE(query->results().first().error.has_value());
    // The table was made with four rows, so the count shows that the statement ran as typed.
    EXPECT_EQ(query->results().first().rows.value(0, 0), Cell(QStringLiteral("4")));
    EXPECT_TRUE(waitUntil([&] { return !list->isVisible(); }));
    EXPECT_EQ(query->state().sql, QStringLiteral("SELECT count(*) FROM ") + table.name) << "nothing was inserted";
}

// Tab from the grid's last column, and Shift+Tab from its first, hand the keyboard to
// another control of the same tab; the rail's search never takes the letters typed next.
TEST(TabKeyboard, TabPastTheGridsEndsStaysInTheTab)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *session = activeWindowOnAFile(h, folder);
    session->openTable(TableRef{std::nullopt, QStringLiteral("t"), false});
    ASSERT_TRUE(waitUntil([&] {
        TabModel *tab = session->activeTab();
        // The tab must also have its result and be done loading, because a cell is made current
        // below and the model needs its row by then.
        return tab && tab->result() && !tab->loading() && focusedControl() == QStringLiteral("grid");
    }));
    auto *rail = h.window->findChild<ConnectionRail *>();
    ASSERT_TRUE(rail);
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
        auto *grid = qobject_cast<GridTable *>(QApplication::focusWidget());
        ASSERT_TRUE(grid);
        grid->setCurrentIndex(grid->model()->index(0, 0)); // the only column: first and last
        // Backtab is sent with Shift held, as a keyboard would send it.
        QTest::keyClick(grid, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_NE(focus, grid);
        // Any control inside the workspace will do; the test does not fix which one comes next.
        EXPECT_TRUE(h.workspace()->isAncestorOf(focus)) << focus->metaObject()->className();
        EXPECT_NE(focus, rail->searchField());
        // Gives the grid the focus back, as the next round takes it from the focused widget.
        grid->setFocus(Qt::OtherFocusReason);
    }
}
