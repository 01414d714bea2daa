/*
 * Drives a SchemaTreeView with real key, mouse, menu and drag events and checks what reaches its
 * Session: tabs opened, statements run, messages logged, files written. Nearly every test builds a
 * SQLite session from a SQL script, shows the view on it, and then waits for a condition, because
 * objects, sizes and statements arrive after the call that asks for them. Schema changes pass
 * through startAction(), an optional name prompt and a confirmation sheet, and the tests read the
 * SQL off that sheet before running it. The session is the shared state: the tree opens tabs in
 * it, and a change of the active tab moves the highlight back in the tree.
 */
#include "session/SchemaExport.h"
#include "session/TabTestSupport.h"
#include "support/EventWait.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "views/query/ConfirmSQLSheet.h"
#include "views/query/PromptSheet.h"
#include "views/sidebar/SchemaTreeModel.h"
#include "views/sidebar/SchemaTreeView.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLocale>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;
using marlox::viewtest::buttonLabelled;
using marlox::viewtest::settle;
using marlox::viewtest::shownSheet;

namespace {

// The lines of the tree as the user sees them, folders indented, only expanded content.
QStringList visibleLines(const QTreeView &tree, const QModelIndex &parent = {}, const QString &indent = {})
{
    // Walks the model depth first, and goes into a row only if the view has it expanded, so a
    // folded group yields its own line alone. The text is cut at the first newline because object
    // rows carry a second line: "stamp\non users" would be listed as "stamp".
    QStringList lines;
    const QAbstractItemModel *model = tree.model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        lines.append(indent + index.data().toString().section(u'\n', 0, 0));
        if (tree.isExpanded(index))
            lines += visibleLines(tree, index, indent + QStringLiteral("  "));
    }
    return lines;
}

// Reads the SQL from the sheet's text editor, so a test compares what the user is shown and not
// what the action was built from. The sheet must still exist; check the pointer first.
QString shownSQL(const QPointer<ConfirmSQLSheet> &sheet)
{
    return sheet->findChild<QPlainTextEdit *>()->toPlainText();
}

// Matches the full text of an entry, including a trailing "…", and looks at the top level of the
// menu without entering submenus. Returns null when nothing matches, so a caller that triggers the
// result at once relies on the entry being there.
QAction *menuEntry(QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Runs the confirmation that is showing and waits for it to close or show its error.
void run(const QPointer<ConfirmSQLSheet> &sheet, const QString &label = QStringLiteral("Run"))
{
    // Three outcomes end the wait: the sheet is deleted, it has stopped running and is hidden, or
    // it has stopped running and shows an error. The null test comes first because the QPointer
    // clears itself when the sheet is deleted during the wait.
    QTest::mouseClick(buttonLabelled(sheet, label), Qt::LeftButton);
    settle([&] { return !sheet || (!sheet->isRunning() && (!sheet->isVisible() || sheet->error())); });
}

// Expected values below hang on this script: two tables, one view and one trigger give four top
// rows, and the two rows in orders make emptying it observable. Adding an object here changes row
// numbers and counts in several tests.
const QString kShop = QStringLiteral("CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT);"
                                     "CREATE TABLE orders(id INTEGER PRIMARY KEY, user_id INTEGER);"
                                     "INSERT INTO orders(user_id) VALUES (1), (2);"
                                     "CREATE VIEW busy AS SELECT * FROM orders;"
                                     "CREATE TRIGGER stamp AFTER INSERT ON users BEGIN SELECT 1; END;");

// Checks the flat layout for a single schema and how the search text is normalised before it is
// matched.
TEST(SchemaTree, OneSchemaListsItsTablesWithoutAFolderAndTheSearchKeepsMatchingTables)
{
    const auto f = ConnectedTabs::sqlite(kShop);
    SchemaTreeView view(*f.get()->session);
    view.show();
    // The Triggers group comes from the session's objects, which arrive after the view is shown;
    // comparing the rows earlier could miss it.
    ASSERT_TRUE(settle([&] { return !f->session->objects().isEmpty(); }));
    // Tables come first in name order, then the view, then the object group: "busy" stands after
    // "users" although it sorts before it.
    EXPECT_EQ(visibleLines(*view.tree()), (QStringList{"orders", "users", "busy", "Triggers"}));
    EXPECT_TRUE(view.collapsed().isEmpty());

    // Once trimmed and compared without case, the text amounts to "or". That is part of "orders"
    // but not of "users", "busy", "Triggers" or "stamp", so one row is left.
    QTest::keyClicks(view.searchField(), QStringLiteral(" Or\t"));
    EXPECT_EQ(visibleLines(*view.tree()), (QStringList{"orders"})) << "case ignored, blanks trimmed, objects filtered too";
    view.searchField()->clear();
    QTest::keyClicks(view.searchField(), QStringLiteral("   "));
    EXPECT_EQ(visibleLines(*view.tree()).size(), 4) << "a search of blanks matches every table";
}

// Follows both directions between tree and session: a click opens a tab, and a tab activated
// elsewhere moves the highlight without opening anything again.
TEST(SchemaTree, SelectingARowOpensItsTableAndTheHighlightFollowsTheActiveTab)
{
    const auto f = ConnectedTabs::sqlite(kShop);
    Session *session = f->session;
    SchemaTreeView view(*session);
    view.resize(300, 500);
    view.show();
    // Row rectangles are used as click targets, so the view needs a size and an exposed window
    // before visualRect() is asked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QModelIndex users = view.model()->indexOf(TableRef{std::nullopt, QStringLiteral("users"), false});
    ASSERT_TRUE(users.isValid());

    // Asking for a row's menu opens nothing.
    QTest::mouseClick(view.tree()->viewport(), Qt::RightButton, {}, view.tree()->visualRect(users).center());
    // That nothing happens cannot be waited for as a condition, so the test gives a wrongly opened
    // tab 50 ms to appear before it checks.
    QTest::qWait(50);
    EXPECT_TRUE(session->tabs().isEmpty());
    // A popup menu left open would take the next mouse click, and the left click below would then
    // never reach the row.
    for (QMenu *menu : view.findChildren<QMenu *>()) {
        if (menu->isVisible())
            menu->close();
    }

    // A plain left click is enough to open the table; the active tab is checked at once, without a
    // wait.
    QTest::mouseClick(view.tree()->viewport(), Qt::LeftButton, {}, view.tree()->visualRect(users).center());
    ASSERT_NE(session->activeTab(), nullptr);
    EXPECT_EQ(session->activeTab()->state().kind.tableRef.name, QStringLiteral("users"));
    EXPECT_EQ(session->tabs().size(), 1);

    session->newQueryTab();
    // A query tab has no table row to stand for, so the selection must be cleared and not left on
    // "users".
    EXPECT_FALSE(view.tree()->selectionModel()->hasSelection()) << "a query tab highlights nothing";
    EXPECT_EQ(session->tabs().size(), 2);

    // Opened through the session and not through the tree. The highlight has to follow, and the
    // count must stop at 3: if moving the selection counted as a choice, the tree would ask for
    // the table a second time.
    TabModel *orders = session->openTable(TableRef{std::nullopt, QStringLiteral("orders"), false});
    EXPECT_EQ(view.tree()->currentIndex().data().toString(), QStringLiteral("orders"));
    EXPECT_EQ(session->tabs().size(), 3) << "following the tab does not open it again";
    EXPECT_EQ(session->activeTab(), orders);

    // A count of an unfiltered tab shows at the end of the row, with the tab's status.
    const QModelIndex row = view.model()->indexOf(orders->state().kind.tableRef);
    // No count is known yet, so the end of the row is empty rather than "0".
    EXPECT_EQ(row.data(SchemaTreeModel::TrailingRole).toString(), QString());
    // The count and the loaded flag are set by hand, which spares the test a query and shows that
    // the row reads them from the tab.
    orders->setTotalCount(12345);
    orders->setHasLoaded(true);
    // The number is formatted for the user's locale, for example "12,345" in US English, so the
    // expected text is built with QLocale too.
    EXPECT_EQ(row.data(SchemaTreeModel::TrailingRole).toString(), QLocale().toString(12345));
    EXPECT_EQ(row.data(SchemaTreeModel::TrailingToolTipRole).toString(),
              QStringLiteral("Counted rows: ") + QLocale().toString(12345));
    EXPECT_EQ(row.data(SchemaTreeModel::TabStatusRole).toInt(), SchemaTreeModel::tabLoaded);
    // The name, and the size once the background read of sizes has answered.
    const QString tip = row.data(Qt::ToolTipRole).toString();
    // Both forms are accepted because the test does not wait for the sizes: the tooltip is the
    // bare name before they arrive and has a suffix after " · " once they have.
    EXPECT_TRUE(tip == QStringLiteral("orders") || tip.startsWith(QStringLiteral("orders · "))) << tip.toStdString();
}

// A row's menu acts on that row: it is the highlighted one while its menu shows, and
// the highlight goes back to the active tab's table when the menu closes.
TEST(SchemaTree, TheRowOfAMenuIsHighlightedWhileTheMenuShows)
{
    const auto f = ConnectedTabs::sqlite(kShop);
    Session *session = f->session;
    SchemaTreeView view(*session);
    view.resize(300, 500);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const QModelIndex users = view.model()->indexOf(TableRef{std::nullopt, QStringLiteral("users"), false});
    const QModelIndex orders = view.model()->indexOf(TableRef{std::nullopt, QStringLiteral("orders"), false});
    ASSERT_TRUE(users.isValid() && orders.isValid());
    // Opening users first gives the highlight a place to return to when the menu on another row
    // closes.
    QTest::mouseClick(view.tree()->viewport(), Qt::LeftButton, {}, view.tree()->visualRect(users).center());
    // Reads the selection and not the current index, since the selection is what is painted as the
    // highlight.
    const auto highlighted = [&] {
        QStringList names;
        for (const QModelIndex &index : view.tree()->selectionModel()->selectedRows())
            names.append(index.data().toString());
        return names;
    };
    ASSERT_EQ(highlighted(), QStringList{QStringLiteral("users")});

    const QPoint atOrders = view.tree()->visualRect(orders).center();
    QTest::mouseClick(view.tree()->viewport(), Qt::RightButton, {}, atOrders);
    // The press and the request for a menu are two separate events in Qt. Both are sent, so the
    // row goes through the same pair that a real right click delivers.
    QContextMenuEvent ask(QContextMenuEvent::Mouse, atOrders, view.tree()->viewport()->mapToGlobal(atOrders));
    QApplication::sendEvent(view.tree()->viewport(), &ask);
    // Held weakly because the menu may be deleted when it closes; the wait after Escape therefore
    // accepts a null pointer as well as a hidden menu.
    QPointer<QMenu> menu;
    ASSERT_TRUE(waitUntil([&] {
        for (QMenu *shown : view.findChildren<QMenu *>()) {
            if (shown->isVisible())
                menu = shown;
        }
        return !menu.isNull();
    }));
    // Only the row under the menu may be selected: the list has one name, so users must have lost
    // its highlight for the moment.
    EXPECT_EQ(highlighted(), QStringList{QStringLiteral("orders")});
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !menu || !menu->isVisible(); }));
    EXPECT_EQ(highlighted(), QStringList{QStringLiteral("users")}) << "back on the active tab's table";
    EXPECT_EQ(session->tabs().size(), 1) << "the menu opened nothing";
}

// An empty list says why it is empty: the database has no tables, or the search finds
// none; a list with rows says nothing.
TEST(SchemaTree, AnEmptyListSaysWhy)
{
    const auto empty = ConnectedTabs::sqlite(QString());
    SchemaTreeView bare(*empty->session);
    bare.resize(300, 500);
    bare.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bare));
    // While the schema is still loading, an empty list does not yet mean that the database has no
    // tables, so the note is looked at after loading has ended.
    ASSERT_TRUE(waitUntil([&] { return !empty->session->schemaLoading(); }));
    auto *note = bare.findChild<QLabel *>(QStringLiteral("noTablesNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(waitUntil([&] { return note->isVisible(); }));
    EXPECT_EQ(note->text(), QStringLiteral("This database has no tables."));

    const auto f = ConnectedTabs::sqlite(kShop);
    SchemaTreeView view(*f->session);
    view.resize(300, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The same label serves both messages; it is looked up again because this is a second view
    // with a label of its own.
    note = view.findChild<QLabel *>(QStringLiteral("noTablesNote"));
    ASSERT_TRUE(note);
    EXPECT_FALSE(note->isVisible());
    // No name in the schema contains "zzz", so the filter hides every row and the note has to name
    // the search and not the database as the reason.
    QTest::keyClicks(view.searchField(), QStringLiteral("zzz"));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("No tables match “zzz”."));
    // Clearing the search brings the rows back, and the note must go in the same step; no wait
    // stands between the two.
    view.searchField()->clear();
    EXPECT_FALSE(note->isVisible());
}

// Guards the difference between the current row and a chosen one: Qt moves the current index on
// focus, right click and arrow keys, and none of these may open a tab. Return, a left click and
// the menu entry may.
TEST(SchemaTree, OnlyTheUsersChoiceOpensATableNeverTheFocusOrTheCurrentRow)
{
    const auto f = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE a(x); CREATE TABLE b(x); CREATE TABLE c(x);"));
    Session *session = f->session;
    SchemaTreeView view(*session);
    view.resize(300, 500);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const QModelIndex b = view.model()->indexOf(TableRef{std::nullopt, QStringLiteral("b"), false});
    ASSERT_TRUE(b.isValid());
    // Lists table names in tab order, so one comparison shows both how many tabs were opened and
    // for which tables.
    const auto openTables = [&] {
        QStringList names;
        for (const TabModel *tab : session->tabs())
            names.append(tab->state().kind.tableRef.name);
        return names;
    };

    // Tabbing into the list makes its first row current.
    view.tree()->setFocus(Qt::TabFocusReason);
    // Key events sent before the focus has arrived would not test the state a user gets by tabbing
    // in.
    ASSERT_TRUE(waitUntil([&] { return bool(view.tree()->hasFocus()); }));
    // Asking for the second row's menu and leaving it with Escape.
    const QPoint atB = view.tree()->visualRect(b).center();
    QTest::mouseClick(view.tree()->viewport(), Qt::RightButton, {}, atB);
    QContextMenuEvent ask(QContextMenuEvent::Mouse, atB, view.tree()->viewport()->mapToGlobal(atB));
    QApplication::sendEvent(view.tree()->viewport(), &ask);
    // Searches again on each call instead of keeping a pointer, so it stays valid if the menu is
    // deleted on closing; it then returns null like for a hidden one.
    const auto shownMenu = [&]() -> QMenu * {
        for (QMenu *menu : view.findChildren<QMenu *>()) {
            if (menu->isVisible())
                return menu;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return bool(shownMenu()); }));
    QTest::keyClick(shownMenu(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return bool(!shownMenu()); }));
    // The arrows move the current row.
    QTest::keyClick(view.tree(), Qt::Key_Down);
    // Gives a tab that was opened late the time to show up before the list is compared with an
    // empty one.
    QTest::qWait(50);
    EXPECT_EQ(openTables(), QStringList()) << "focus, a menu and the arrows open nothing";

    QTest::keyClick(view.tree(), Qt::Key_Return);
    // The expected name is read from the tree, so the test does not depend on which row the menu
    // and the Down key left current.
    EXPECT_EQ(openTables(), QStringList{view.tree()->currentIndex().data().toString()});
    QTest::mouseClick(view.tree()->viewport(), Qt::LeftButton, {}, atB);
    EXPECT_EQ(session->activeTab()->state().kind.tableRef.name, QStringLiteral("b"));

    // Taken after the click on b, so the check below holds whether or not Return had already
    // opened a tab for b.
    const qsizetype before = session->tabs().size();
    // The caller owns the menu that tableMenu() returns. It is deleted after the trigger, since
    // its actions go with it.
    QMenu *bMenu = view.tableMenu(TableRef{std::nullopt, QStringLiteral("b"), false});
    menuEntry(*bMenu, QStringLiteral("Open in New Tab"))->trigger();
    delete bMenu;
    EXPECT_EQ(session->tabs().size(), before + 1) << "one new tab";
}

// Covers the rows that are not tables: their folded group, its count, the two-line text and the
// way to their definition.
TEST(SchemaTree, ObjectRowsShowTheirDetailAndOpenTheirDefinition)
{
    const auto f = ConnectedTabs::sqlite(kShop);
    Session *session = f->session;
    SchemaTreeView view(*session);
    view.show();
    ASSERT_TRUE(settle([&] { return !session->objects().isEmpty(); }));
    // Rows 0 to 2 are orders, users and busy, which puts the trigger group at row 3. The next
    // check stops the test if that order changes.
    const QModelIndex group = view.model()->index(3, 0);
    ASSERT_EQ(group.data().toString(), QStringLiteral("Triggers"));
    EXPECT_FALSE(view.tree()->isExpanded(group)) << "groups start folded";
    EXPECT_EQ(group.data(SchemaTreeModel::TrailingRole).toString(), QStringLiteral("1"));
    const QModelIndex trigger = view.model()->index(0, 0, group);
    // The second line tells which table the trigger belongs to; a view that shows one line must
    // cut at the newline.
    EXPECT_EQ(trigger.data().toString(), QStringLiteral("stamp\non users"));

    // The row hands over its object through ObjectRole, and that value alone is enough to open the
    // definition. The tab appears later, hence the wait.
    view.openDDL(trigger.data(SchemaTreeModel::ObjectRole).value<DBObject>());
    ASSERT_TRUE(settle([&] { return !session->tabs().isEmpty(); }));
    EXPECT_EQ(session->activeTab()->state().title, QStringLiteral("stamp"));
    EXPECT_TRUE(session->activeTab()->state().sql.contains(QStringLiteral("CREATE TRIGGER stamp")));
}

// Takes one table through truncate, rename and drop, then asks for a new one. Each step depends on
// the state the previous one left behind, so the order matters.
TEST(SchemaTree, SqliteActionsRunExactlyTheStatementShown)
{
    const auto f = ConnectedTabs::sqlite(kShop);
    Session *session = f->session;
    SchemaTreeView view(*session);
    view.show();
    // The three values are the schema, absent here, the name, and whether it is a view; the test
    // of the menus passes true for "busy".
    const TableRef orders{std::nullopt, QStringLiteral("orders"), false};
    // A tab is open before the actions start so that their effect on it shows: emptying keeps it,
    // renaming and dropping close it.
    session->openTable(orders);

    view.startAction(SchemaAction::forTable(SchemaAction::truncate, orders));
    QPointer<ConfirmSQLSheet> sheet = shownSheet<ConfirmSQLSheet>(&view);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Remove all rows from orders?"));
    EXPECT_EQ(shownSQL(sheet), QStringLiteral(R"(DELETE FROM "orders")"));
    EXPECT_EQ(sheet->findChild<QCheckBox *>(), nullptr) << "no cascade outside PostgreSQL";
    run(sheet);
    // Asks the database itself and not the sheet: the script put 2 rows into orders, so "0" proves
    // that the statement ran.
    EXPECT_EQ(f->exec(QStringLiteral("SELECT count(*) FROM orders")).first().rows.first().values.first(),
              QStringLiteral("0"));
    EXPECT_EQ(session->tabs().size(), 1) << "emptying keeps the table's tab";

    view.startAction(SchemaAction::forTable(SchemaAction::rename, orders));
    auto *prompt = shownSheet<PromptSheet>(&view);
    ASSERT_NE(prompt, nullptr);
    auto *field = prompt->findChild<QLineEdit *>();
    EXPECT_EQ(field->text(), QStringLiteral("orders"));
    // Blanks alone count as no name, so Return must leave the prompt open and must not lead on to
    // a confirmation.
    field->setText(QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(prompt->isVisible()) << "a blank name keeps the prompt";
    // The name is trimmed before it goes into the statement; otherwise the quoted identifier would
    // keep the blanks as part of the table's name.
    field->setText(QStringLiteral("  purchases "));
    QTest::keyClick(field, Qt::Key_Return);
    sheet = shownSheet<ConfirmSQLSheet>(&view);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Rename table"));
    EXPECT_EQ(shownSQL(sheet), QStringLiteral(R"(ALTER TABLE "orders" RENAME TO "purchases")"));
    run(sheet);
    EXPECT_TRUE(!sheet || !sheet->isVisible()) << "closed on success";
    EXPECT_TRUE(session->tabs().isEmpty()) << "the renamed table's tab is closed";

    const TableRef purchases{std::nullopt, QStringLiteral("purchases"), false};
    // The tree learns the new name from a reload after the statement, so the test waits for the
    // row before it uses the table.
    ASSERT_TRUE(settle([&] { return view.model()->indexOf(purchases).isValid(); }));
    // The rename closed the old tab; a new one is needed to see that dropping closes it as well.
    session->openTable(purchases);
    view.startAction(SchemaAction::forTable(SchemaAction::drop, purchases));
    sheet = shownSheet<ConfirmSQLSheet>(&view);
    EXPECT_EQ(shownSQL(sheet), QStringLiteral(R"(DROP TABLE "purchases")"));
    run(sheet);
    EXPECT_TRUE(session->tabs().isEmpty());
    ASSERT_TRUE(settle([&] { return !view.model()->indexOf(purchases).isValid(); }));

    // A new table has no existing target, so both remaining fields of the action stay empty.
    view.startAction(SchemaAction{SchemaAction::newTable, {}, {}});
    prompt = shownSheet<PromptSheet>(&view);
    prompt->findChild<QLineEdit *>()->setText(QStringLiteral("events"));
    QTest::keyClick(prompt->findChild<QLineEdit *>(), Qt::Key_Return);
    // No confirmation is expected here: the prompt leads straight to a tab with an editable CREATE
    // TABLE draft, and the user decides when to run it.
    ASSERT_EQ(session->tabs().size(), 1);
    EXPECT_EQ(session->activeTab()->state().title, QStringLiteral("Create events"));
    EXPECT_TRUE(session->activeTab()->state().sql.startsWith(QStringLiteral("CREATE TABLE \"events\" (\n")));
}

TEST(SchemaTree, MenusOfATableAViewAndAReadOnlyConnection)
{
    const auto f = ConnectedTabs::sqlite(kShop);
    Session *session = f->session;
    SchemaTreeView view(*session);
    // Takes over the menu and deletes it once the texts are copied, so a caller can pass the
    // result of tableMenu() directly. Separators become "-", which makes their position part of
    // the comparison.
    const auto texts = [](QMenu *menu) {
        QStringList list;
        for (const QAction *action : menu->actions())
            list.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        delete menu;
        return list;
    };
    // Entries shared by tables and views. The position matters: index 8, counted from 0 with the
    // separator included, is the CSV import that names its table.
    const QStringList common{"Open", "Open in New Tab", "Query Table", "Copy Name", "Refresh", "Table Info…", "-",
                             "Export Table As",
                             "Import CSV into orders…", "Copy CREATE Statement", "Transfer to Another Connection…"};
    EXPECT_EQ(texts(view.tableMenu(TableRef{std::nullopt, QStringLiteral("orders"), false})),
              (common + QStringList{"-", "Design Table…", "Rename…", "Truncate…", "Drop…"}));
    // A view gets the common part alone, without the trailing separator and the four entries that
    // design, rename, truncate or drop a table.
    QStringList forView = common;
    forView[8] = QStringLiteral("Import CSV into busy…");
    EXPECT_EQ(texts(view.tableMenu(TableRef{std::nullopt, QStringLiteral("busy"), true})), forView);

    QMenu *menu = view.tableMenu(TableRef{std::nullopt, QStringLiteral("orders"), false});
    menuEntry(*menu, QStringLiteral("Query Table"))->trigger();
    delete menu;
    // The name is quoted and the query is limited to 100 rows, so it stays small on a large table.
    EXPECT_EQ(session->activeTab()->state().sql, QStringLiteral(R"(SELECT * FROM "orders" LIMIT 100;)"));
    EXPECT_EQ(session->activeTab()->state().title, QStringLiteral("orders"));
}

// Runs the export once through the file dialog and once directly with a path, the second time with
// no connection behind the session.
TEST(SchemaTree, ExportWritesTheScriptWhenConnectedAndNothingWithoutAConnection)
{
    const auto f = ConnectedTabs::sqlite(kShop);
    Session *session = f->session;
    SchemaTreeView view(*session);
    view.show();
    QTemporaryDir folder;

    view.exportDDL();
    auto *panel = shownSheet<QFileDialog>(&view);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->selectedFiles().value(0).section(u'/', -1), proposedSchemaFileName(*session));
    const QString path = folder.filePath(QStringLiteral("shop-schema.sql"));
    panel->selectFile(path);
    // accept() is protected in QFileDialog, so it is called through the meta-object system, as if
    // the Save button had been pressed.
    QMetaObject::invokeMethod(panel, "accept");
    // The log line is the signal that the export has finished; the file is read after it. The
    // message gives the file name without its folder.
    ASSERT_TRUE(settle([&] { return logTexts(*session).contains(QStringLiteral("Exported schema DDL to shop-schema.sql")); }));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("CREATE TABLE users"));

    // While connecting the tree shows, but there is nothing to export: the file stays.
    QFile old(folder.filePath(QStringLiteral("old.sql")));
    // The file has content beforehand so that an export which opened its target for writing before
    // it checked the connection would be caught: the text would be gone.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    old.close();
    session->disconnect();
    // The connecting state is set by hand after the real disconnect, which holds the session in a
    // state that otherwise passes quickly.
    session->setState(SessionState::makeConnecting());
    runTask(exportSchemaDDL(session, old.fileName()));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArrayLiteral("keep me"));
    EXPECT_EQ(logTexts(*session).last(), QStringLiteral("Export failed: Not connected"));
    EXPECT_TRUE(session->messages().last().isError);
    // Leaves the state in line with the closed connection before the fixture is torn down.
    session->setState(SessionState::makeDisconnected());
}

// A partial export is still written, but the message must be marked as an error so that the
// missing definitions are not overlooked.
TEST(SchemaTree, ExportNamesTheDefinitionsItCouldNotRead)
{
    TestConnectionOptions options;
    // Makes reading a table's definition fail with this text while the session itself works
    // normally.
    options.tableDDLFailure = QStringLiteral("permission denied");
    const auto f = ConnectedTabs::sqlite(kShop, options);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("partial.sql"));
    runTask(exportSchemaDDL(f->session, path));
    EXPECT_TRUE(QFile::exists(path)) << "what could be read is kept";
    // The number 3 matches the two tables and the view in the script.
    EXPECT_EQ(logTexts(*f->session).last(),
              QStringLiteral("Exported schema DDL to partial.sql without 3 definitions that could not be read"));
    EXPECT_TRUE(f->session->messages().last().isError);
}

// Sends the drag events by hand, since a real drag would need the window system, and reads the
// import request that the app receives.
TEST(SchemaTree, ADroppedFileStartsAnImportOfTheFirstFileIntoANewTable)
{
    const auto f = ConnectedTabs::sqlite(kShop);
    SchemaTreeView view(*f->session);
    view.resize(300, 400);
    view.show();
    auto *app = qobject_cast<AppModel *>(f->session->app());
    QMimeData data;
    // The first file does not end in .csv and the second does, so the test shows that position
    // decides and not the extension.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/first.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.csv"))});
    const QPoint at = view.tree()->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    // Qt delivers a drop only to a widget that accepted the drag, so an ignored enter event would
    // make the feature unreachable.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &drop);
    ASSERT_TRUE(app->importRequest());
    EXPECT_EQ(app->importRequest()->fileURL, QUrl::fromLocalFile(QStringLiteral("/tmp/first.txt")));
    // No table is set although the drop landed on the list: the import goes into a new table, not
    // into the row under the pointer.
    EXPECT_EQ(app->importRequest()->table, std::nullopt);
    EXPECT_EQ(app->importRequest()->sessionID, f->session->id());
}

} // namespace

// The designer writes SQL DDL: a MongoDB connection is not offered it, for a new table
// as for an existing one.
TEST(SchemaTree, NewTableIsOfferedOnlyWhereTheDesignerCanRun)
{
    // The MongoDB connection is added but never opened; the kind in its configuration has to be
    // enough to decide which entries are offered.
    AppHarness harness;
    ConnectionConfig mongo;
    mongo.id = QUuid::createUuid();
    mongo.kind = DatabaseKind::mongo;
    mongo.host = QStringLiteral("127.0.0.1");
    const auto entries = [](const SchemaTreeView &view) {
        QStringList list;
        for (const QAction *action : view.createMenu()->actions())
            list.append(action->text());
        return list;
    };
    SchemaTreeView mongoTree(*harness.add(mongo));
    EXPECT_FALSE(entries(mongoTree).contains(QStringLiteral("New Table…")));

    const auto f = ConnectedTabs::sqlite(kShop);
    SchemaTreeView sqliteTree(*f->session);
    EXPECT_TRUE(entries(sqliteTree).contains(QStringLiteral("New Table…")));
}

// Keeps the whole path on the keyboard, from the search field into the matches and back, with
// opening left to Return.
TEST(SchemaTree, DownAndReturnInTheSearchReachTheMatches)
{
    // "accounts" sorts first but does not match, so the first match is not the first row of the
    // model. The row with 7 identifies the table once its page is loaded.
    const auto f = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE accounts(id INTEGER PRIMARY KEY);"
                                                        "CREATE TABLE invoices(id INTEGER PRIMARY KEY);"
                                                        "CREATE TABLE invoice_lines(id INTEGER PRIMARY KEY);"
                                                        "INSERT INTO invoice_lines VALUES (7);"));
    Session *session = f->session;
    SchemaTreeView view(*session);
    view.resize(300, 500);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    ASSERT_TRUE(settle([&] { return visibleLines(*view.tree()).contains(QStringLiteral("invoices")); }));

    view.searchField()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(view.searchField(), QStringLiteral("invoice"));
    // "_" sorts before "s", which puts invoice_lines ahead of invoices.
    ASSERT_EQ(visibleLines(*view.tree()), (QStringList{"invoice_lines", "invoices"}));

    // Down goes to the first match and on through the others; it opens nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // The keys are sent to whichever widget has the focus, so the second Down reaches the tree
    // only if the first one really moved the focus there.
    EXPECT_TRUE(view.tree()->hasFocus());
    EXPECT_EQ(view.tree()->currentIndex().data().toString(), QStringLiteral("invoice_lines"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(view.tree()->currentIndex().data().toString(), QStringLiteral("invoices"));
    EXPECT_TRUE(session->tabs().isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_NE(session->activeTab(), nullptr);
    EXPECT_EQ(session->activeTab()->state().kind.tableRef.name, QStringLiteral("invoices"));

    // Return in the search opens the first match, whose rows come from the file.
    view.searchField()->setFocus(Qt::MouseFocusReason);
    // Selects the old search text, so that typing replaces "invoice" instead of adding to it.
    // "lines" then matches invoice_lines and not invoices.
    QTest::keyClick(view.searchField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(view.searchField(), QStringLiteral("lines"));
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    // Return was pressed in the search field while the invoices tab was active, so a different
    // active table proves that the match was opened.
    TabModel *lines = session->activeTab();
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->state().kind.tableRef.name, QStringLiteral("invoice_lines"));
    runTask(lines->loadPage(true));
    ASSERT_TRUE(lines->result());
    EXPECT_EQ(lines->result()->rows.value(0, 0), Cell(QStringLiteral("7")));
}
