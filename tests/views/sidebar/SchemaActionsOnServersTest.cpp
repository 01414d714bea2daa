/*
 * Drives the schema sidebar against live PostgreSQL and MongoDB servers, checking both what the
 * tree lists and what its actions do to the server. The first test reads and filters the tree; the
 * others start an action from the view, confirm the statement in a sheet, then check the sheet,
 * the tabs or the server itself. Work finishes asynchronously, so a step is followed by runTask,
 * settle or shownSheet before its outcome is read. Each test takes its own connection and schema
 * from ConnectedTabs and builds the view on that fixture's session.
 */
#include "session/SchemaActions.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "views/query/ConfirmSQLSheet.h"
#include "views/query/PromptSheet.h"
#include "views/sidebar/SchemaTreeModel.h"
#include "views/sidebar/SchemaTreeView.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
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

// Returns once the statement has ended either way: the sheet was destroyed or hidden on success,
// or is still visible with an error. The QPointer matters because a sheet that closes may be
// deleted while this waits, and it then reads as null. Right after the click the sheet is visible
// without an error, so the wait goes on even if running has not begun.
void run(const QPointer<ConfirmSQLSheet> &sheet, const QString &label)
{
    QTest::mouseClick(buttonLabelled(sheet, label), Qt::LeftButton);
    settle([&] { return !sheet || (!sheet->isRunning() && (!sheet->isVisible() || sheet->error())); });
}

// Takes ownership of the menu and deletes it, so callers can pass a freshly built one straight in
// but must not use it afterwards. Separators become "-" so that their position can be compared
// too.
QStringList menuTexts(QMenu *menu)
{
    QStringList list;
    for (const QAction *action : menu->actions())
        list.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    delete menu;
    return list;
}

TEST(SchemaTreeOnPostgres, FoldsAllButPublicAndListsObjectGroups)
{
    // The "@." prefix puts the objects in the fixture's own schema, where the checks below look
    // for them under f->schema. One table, one sequence, one type, one trigger and two functions
    // give each expected group something to show.
    auto f = ConnectedTabs::postgres(QStringLiteral(
        "CREATE TABLE @.items(id int PRIMARY KEY);"
        "CREATE SEQUENCE @.counter;"
        "CREATE TYPE @.mood AS ENUM ('ok', 'sad');"
        "CREATE FUNCTION @.touch() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;"
        "CREATE FUNCTION @.add(a int, b int) RETURNS int LANGUAGE sql AS 'SELECT a + b';"
        "CREATE TRIGGER touching BEFORE INSERT ON @.items FOR EACH ROW EXECUTE FUNCTION @.touch();"));
    MARLOX_REQUIRE_SERVICE(f, "MARLOX_TEST_PG");
    Session *session = f->session;
    // More than three schemas with tables, public among them, whatever else runs there.
    for (int i = 0; i < 3; ++i)
        f->exec(QStringLiteral("CREATE SCHEMA \"%1_%2\"; CREATE TABLE \"%1_%2\".t(a int)").arg(*f->schema).arg(i));
    // Gives public a table as well. With the three numbered schemas and the fixture's own, at
    // least five schemas now hold tables.
    f->exec(QStringLiteral("CREATE TABLE public.\"%1\"(a int)").arg(*f->schema));
    runTask(session->refreshSchema());
    // Objects of other schemas may be listed already; wait for this schema's.
    ASSERT_TRUE(settle([&] {
        return std::any_of(session->objects().cbegin(), session->objects().cend(),
                           [&](const DBObject &object) { return object.schema == f->schema; });
    }));

    SchemaTreeView view(*session);
    view.show();
    EXPECT_FALSE(view.collapsed().contains(QStringLiteral("public")));
    EXPECT_TRUE(view.collapsed().contains(*f->schema));
    // Schema rows are found by their text, since other schemas on the server make the row number
    // unpredictable. An invalid index means the schema was not listed.
    const QModelIndex mine = [&] {
        for (int row = 0; row < view.model()->rowCount(); ++row) {
            if (view.model()->index(row, 0).data().toString() == *f->schema)
                return view.model()->index(row, 0);
        }
        return QModelIndex();
    }();
    ASSERT_TRUE(mine.isValid());
    EXPECT_FALSE(view.tree()->isExpanded(mine));
    QStringList children;
    // Only the first line of each row's text is kept, because a row may carry a second line, as
    // the function row checked below does with its arguments.
    for (int row = 0; row < view.model()->rowCount(mine); ++row)
        children.append(view.model()->index(row, 0, mine).data().toString().section(u'\n', 0, 0));
    EXPECT_EQ(children, (QStringList{"items", "Functions", "Triggers", "Sequences", "Types"}));
    // Row 1 follows from the order just checked: the single table is row 0 and Functions comes
    // next. Its trailing text counts touch and add, hence "2", and add sorts first.
    const QModelIndex functions = view.model()->index(1, 0, mine);
    EXPECT_EQ(functions.data(SchemaTreeModel::TrailingRole).toString(), QStringLiteral("2"));
    EXPECT_EQ(view.model()->index(0, 0, functions).data().toString(), QStringLiteral("add\na integer, b integer"));

    // The search filters objects by name too, and a folder without a match goes.
    QTest::keyClicks(view.searchField(), QStringLiteral("ADD"));
    bool listed = false;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        listed = listed || view.model()->index(row, 0).data().toString() == *f->schema;
    EXPECT_FALSE(listed) << "no table matches, so the folder is left out";

    // These schemas and the public table lie outside the fixture's own schema, so the test drops
    // them itself.
    for (int i = 0; i < 3; ++i)
        f->exec(QStringLiteral("DROP SCHEMA \"%1_%2\" CASCADE").arg(*f->schema).arg(i));
    f->exec(QStringLiteral("DROP TABLE public.\"%1\"").arg(*f->schema));
}

TEST(SchemaTreeOnPostgres, ARefusedDropShowsItsErrorThenRunsWithCascadeAndClosesTheTab)
{
    // The view selects from the table, so PostgreSQL refuses a plain DROP TABLE and accepts one
    // with CASCADE.
    auto f = ConnectedTabs::postgres(QStringLiteral("CREATE TABLE @.users(id int PRIMARY KEY);"
                                                    "CREATE VIEW @.active AS SELECT * FROM @.users;"));
    MARLOX_REQUIRE_SERVICE(f, "MARLOX_TEST_PG");
    Session *session = f->session;
    SchemaTreeView view(*session);
    view.show();
    const TableRef users{f->schema, QStringLiteral("users"), false};
    // An open tab lets the test see both outcomes: it must survive the refused drop and be gone
    // after the successful one.
    session->openTable(users);
    const QStringList menu = menuTexts(view.tableMenu(users));
    EXPECT_EQ(menu.mid(menu.indexOf(QStringLiteral("Design Table…"))),
              (QStringList{"Design Table…", "Rename…", "Truncate…", "Drop…"}));

    view.startAction(SchemaAction::forTable(SchemaAction::drop, users));
    QPointer<ConfirmSQLSheet> sheet = shownSheet<ConfirmSQLSheet>(&view);
    ASSERT_NE(sheet, nullptr);
    const QString qualified = QStringLiteral("\"%1\".\"users\"").arg(*f->schema);
    EXPECT_EQ(sheet->shownSQL(), QStringLiteral("DROP TABLE ") + qualified);
    run(sheet, QStringLiteral("Run"));
    ASSERT_TRUE(sheet->error());
    EXPECT_TRUE(sheet->isVisible()) << "the error stays in the sheet";
    EXPECT_EQ(session->tabs().size(), 1);

    auto *cascade = sheet->findChild<QCheckBox *>();
    ASSERT_NE(cascade, nullptr);
    EXPECT_EQ(cascade->text(), QStringLiteral("Include dependent objects (CASCADE)"));
    // Ticking the box changes the statement in place and also the button's label, which is why the
    // next run looks for "Run with Cascade".
    cascade->click();
    EXPECT_EQ(sheet->shownSQL(), QStringLiteral("DROP TABLE ") + qualified + QStringLiteral(" CASCADE"));
    run(sheet, QStringLiteral("Run with Cascade"));
    EXPECT_TRUE(!sheet || !sheet->isVisible()) << "closed on success";
    EXPECT_TRUE(session->tabs().isEmpty());
    // to_regclass gives NULL for a relation that does not exist instead of raising an error, so an
    // empty value proves the table is gone.
    EXPECT_TRUE(f->exec(QStringLiteral("SELECT to_regclass('%1')").arg(qualified)).first().rows.first().values.first()
                    == std::nullopt);
}

// A rename closes the table's tabs: one holding staged edits asks first, and Cancel
// keeps the tab, its edits and the table's name.
TEST(SchemaTreeOnPostgres, RenamingATableWithStagedEditsAsksFirst)
{
    auto f = ConnectedTabs::postgres(QStringLiteral("CREATE TABLE @.people(id int PRIMARY KEY, name text);"
                                                    "INSERT INTO @.people VALUES (1, 'ann');"));
    MARLOX_REQUIRE_SERVICE(f, "MARLOX_TEST_PG");
    Session *session = f->session;
    SchemaTreeView view(*session);
    view.show();
    const TableRef people{f->schema, QStringLiteral("people"), false};
    TabModel *tab = session->openTable(people);
    const auto tabId = tab->id(); // asked about after the rename closed the tab
    // The page must be loaded first, because the staged edit is addressed by a row and a column
    // taken from the result. Column 1 is name, so "ann" becomes "annX" locally and stays
    // unapplied.
    runTask(tab->loadPage(true));
    ASSERT_TRUE(tab->result());
    tab->edit(tab->result()->rows.at(0), tab->result()->columns.at(1), QStringLiteral("annX"));
    // Waits for a visible confirmation and returns null if none appears. The visibility check
    // keeps a box that was already answered, but still exists as a child, from being taken for a
    // new one.
    const auto question = [&] {
        QMessageBox *found = nullptr;
        settle([&] {
            for (QMessageBox *box : view.findChildren<QMessageBox *>(QStringLiteral("lossConfirmation")))
                if (box->isVisible())
                    found = box;
            return found != nullptr;
        });
        return found;
    };
    // Asks the server directly instead of the tree. The schema holds a single table, so the first
    // cell is that table's current name.
    const auto nameOnServer = [&] {
        return f->exec(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = '%1'")
                           .arg(*f->schema))
            .first()
            .rows.value(0, 0);
    };

    QMenu *menu = view.tableMenu(people);
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Rename…"))
            action->trigger();
    delete menu;
    auto *prompt = shownSheet<PromptSheet>(&view);
    ASSERT_NE(prompt, nullptr);
    QLineEdit *field = prompt->findChild<QLineEdit *>();
    // Selecting first makes the typed name replace whatever the field holds instead of being added
    // to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("folk"));
    QTest::keyClick(field, Qt::Key_Return);
    QPointer<ConfirmSQLSheet> sheet = shownSheet<ConfirmSQLSheet>(&view);
    ASSERT_NE(sheet, nullptr);

    // Clicked directly, not through run(), which waits for the sheet to close or fail; here the
    // question has to be answered before either can happen.
    QTest::mouseClick(buttonLabelled(sheet, QStringLiteral("Run")), Qt::LeftButton);
    QMessageBox *box = question();
    ASSERT_TRUE(box) << "the rename closed the tab and dropped its edit without asking";
    EXPECT_EQ(box->informativeText(), QStringLiteral("Unapplied edits in “people” will be discarded."));
    QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet && sheet->isVisible() && !sheet->isRunning()) << "the statement waits in its sheet";
    EXPECT_TRUE(session->tab(tabId)) << "Cancel keeps the tab";
    EXPECT_EQ(tab->pending().count(), 1);
    EXPECT_EQ(nameOnServer(), QStringLiteral("people"));

    QTest::mouseClick(buttonLabelled(sheet, QStringLiteral("Run")), Qt::LeftButton);
    box = question();
    ASSERT_TRUE(box);
    // Accepting the loss lets the rename proceed. From here the tab is looked up by its id, since
    // the pointer may no longer be valid once the tab closes.
    QTest::mouseClick(buttonLabelled(box, QStringLiteral("Run")), Qt::LeftButton);
    settle([&] { return !sheet || !sheet->isVisible(); });
    EXPECT_FALSE(session->tab(tabId));
    EXPECT_EQ(nameOnServer(), QStringLiteral("folk"));
}

TEST(SchemaTreeOnPostgres, AnObjectDropRunsTheDriversStatement)
{
    auto f = ConnectedTabs::postgres(QStringLiteral("CREATE SEQUENCE @.counter;"));
    MARLOX_REQUIRE_SERVICE(f, "MARLOX_TEST_PG");
    Session *session = f->session;
    runTask(session->refreshSchema());
    ASSERT_TRUE(settle([&] {
        return std::any_of(session->objects().cbegin(), session->objects().cend(),
                           [&](const DBObject &o) { return o.schema == f->schema && o.name == u"counter"; });
    }));
    // The wait above has just found this object, so the search cannot come up empty. It is copied,
    // so later changes to the session's list do not affect it.
    const DBObject counter = *std::find_if(session->objects().cbegin(), session->objects().cend(),
                                           [&](const DBObject &o) { return o.schema == f->schema && o.name == u"counter"; });
    SchemaTreeView view(*session);
    view.show();
    EXPECT_EQ(menuTexts(view.objectMenu(counter)), (QStringList{"Open Definition", "Copy DDL", "-", "Drop…"}));
    view.startAction(SchemaAction::forObject(counter));
    QPointer<ConfirmSQLSheet> sheet = shownSheet<ConfirmSQLSheet>(&view);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Drop sequence counter?"));
    // Compared with the connection's own output, so the test pins where the statement comes from
    // and not its wording. A sequence drop also offers no cascade box.
    EXPECT_EQ(sheet->shownSQL(), *session->connection()->dropObjectSQL(counter));
    EXPECT_EQ(sheet->findChild<QCheckBox *>(), nullptr);
    run(sheet, QStringLiteral("Run"));
    EXPECT_TRUE(!sheet || !sheet->isVisible()) << "closed on success";
}

TEST(SchemaTreeOnMongo, CollectionsAreEmptiedRenamedAndDroppedWithShellCommands)
{
    auto f = ConnectedTabs::mongo();
    MARLOX_REQUIRE_SERVICE(f, "MARLOX_TEST_MONGO");
    Session *session = f->session;
    const TableRef events{f->schema, QStringLiteral("events"), false};
    const QString collection = SQLDialect::mongoCollection(events);
    // Inserting creates the collection, as MongoDB does on first write. The two documents make the
    // later count of 0 meaningful.
    f->exec(collection + QStringLiteral(".insertMany([{\"a\": 1}, {\"a\": 2}])"));
    runTask(session->refreshSchema());
    SchemaTreeView view(*session);
    view.show();
    const QStringList menu = menuTexts(view.tableMenu(events));
    EXPECT_FALSE(menu.contains(QStringLiteral("Design Table…"))) << "no table designer for a collection";
    EXPECT_EQ(menu.mid(menu.size() - 3), (QStringList{"Rename…", "Truncate…", "Drop…"}));

    view.startAction(SchemaAction::forTable(SchemaAction::truncate, events));
    QPointer<ConfirmSQLSheet> sheet = shownSheet<ConfirmSQLSheet>(&view);
    ASSERT_NE(sheet, nullptr);
    // Truncating deletes the documents but keeps the collection, which the rename below still
    // needs.
    EXPECT_EQ(sheet->shownSQL(), collection + QStringLiteral(".deleteMany({})"));
    EXPECT_EQ(sheet->findChild<QCheckBox *>(), nullptr);
    run(sheet, QStringLiteral("Run"));
    // The streamed message is evaluated only when the assertion fails, and in that case both the
    // sheet and its error exist.
    ASSERT_FALSE(sheet && sheet->error()) << sheet->error()->message.toStdString();
    EXPECT_EQ(f->exec(collection + QStringLiteral(".countDocuments({})")).first().rows.first().values.first(),
              QStringLiteral("0"));

    view.startAction(SchemaAction::forTable(SchemaAction::rename, events));
    auto *prompt = shownSheet<PromptSheet>(&view);
    ASSERT_NE(prompt, nullptr);
    prompt->findChild<QLineEdit *>()->setText(QStringLiteral("archive"));
    QTest::keyClick(prompt->findChild<QLineEdit *>(), Qt::Key_Return);
    sheet = shownSheet<ConfirmSQLSheet>(&view);
    ASSERT_NE(sheet, nullptr);
    run(sheet, QStringLiteral("Run"));
    ASSERT_FALSE(sheet && sheet->error()) << sheet->error()->message.toStdString();
    const TableRef archive{f->schema, QStringLiteral("archive"), false};
    // The tree catches up after the sheet closes, so the new name is waited for; the old one must
    // be gone by then.
    ASSERT_TRUE(settle([&] { return view.model()->indexOf(archive).isValid(); }));
    EXPECT_FALSE(view.model()->indexOf(events).isValid());

    // Dropping under the new name continues from the rename, so the steps of this test depend on
    // their order.
    view.startAction(SchemaAction::forTable(SchemaAction::drop, archive));
    sheet = shownSheet<ConfirmSQLSheet>(&view);
    EXPECT_EQ(sheet->shownSQL(), SQLDialect::mongoCollection(archive) + QStringLiteral(".drop()"));
    run(sheet, QStringLiteral("Run"));
    ASSERT_FALSE(sheet && sheet->error()) << sheet->error()->message.toStdString();
    ASSERT_TRUE(settle([&] { return !view.model()->indexOf(archive).isValid(); }));
}

} // namespace
