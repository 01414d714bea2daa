/*
 * Drives the table designer sheet through DesignerDriver and checks what it shows, the statements
 * it derives from the design and, after Apply, what the database holds. A driver opened with a
 * TableRef alters that table, and one opened with std::nullopt designs a new one. Edits made
 * through the driver change the design, the sheet turns the design into statements and "-- "
 * notes, and the preview and main button follow from those. An apply that succeeds closes the
 * sheet, while one that fails or is refused leaves it open with its error. The connection or
 * harness is declared before the driver, so the session outlives the sheet working on it.
 */
#include "views/schema/TableDesignerSheet.h"

#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "views/schema/DesignerDriver.h"
#include "views/shared/ErrorBanner.h"
#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"
#include "layoutcheck/LayoutCheck.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace marlox;
using namespace marlox::test;
using marlox::viewtest::settle;

namespace {

const TableRef kOrders{std::nullopt, QStringLiteral("orders"), false};
// The index on note matters: SQLite refuses to drop a column that an index still uses, so a design
// that removes both has to drop the index first. The three columns of orders fill rows 0 to 2,
// which makes the first added column row 3. The single row in users lets a test tell a rollback
// from a commit by counting.
const QString kShop = QStringLiteral("CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT);"
                                     "CREATE TABLE orders(id INTEGER PRIMARY KEY, user_id INTEGER, note TEXT);"
                                     "CREATE INDEX orders_note ON orders(note);"
                                     "INSERT INTO orders(user_id, note) VALUES (1, 'a');"
                                     "INSERT INTO users(name) VALUES ('ann');");

QStringList columnNames(Session &session, const TableRef &table)
{
    // Forgetting comes before asking, so the names do not rest on columns the session learned when
    // the designer opened, before Apply changed the table.
    session.forgetTable(table);
    QStringList names;
    for (const ColumnInfo &column : runTask(session.columns(table)))
        names.append(column.name);
    return names;
}

} // namespace

TEST(TableDesignerSheet, NewSqliteTableStartsWithItsKeyAndWaitsForAName)
{
    const auto f = ConnectedTabs::sqlite(kShop);
    DesignerDriver d(*f->session, std::nullopt);
    EXPECT_EQ(d.sheet().findChild<QComboBox *>(QStringLiteral("designSchema")), nullptr) << "SQLite has no schemas";
    // Once a name is typed the placeholder is gone; a label still says what the field is.
    auto *name = d.sheet().findChild<QLineEdit *>(QStringLiteral("designTableName"));
    ASSERT_TRUE(name);
    const QList<QLabel *> labels = d.sheet().findChildren<QLabel *>();
    // The buddy link is compared as well as the text, because it is what ties a label to this
    // particular field.
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [&](const QLabel *label) {
        return label->buddy() == name && label->text() == QStringLiteral("Table name");
    }));
    ASSERT_EQ(d.sheet().columnsTable()->rowCount(), 1);
    EXPECT_EQ(d.typeField(0)->text(), QStringLiteral("INTEGER"));
    EXPECT_TRUE(d.keyBox(0)->isChecked());
    EXPECT_TRUE(d.keyBox(0)->isEnabled());
    // The preview is built even while the table cannot be created yet: an empty name gives the
    // quoted identifier "" and the statement is still shown.
    EXPECT_EQ(d.preview(), QStringLiteral("CREATE TABLE \"\" (\n    \"id\" INTEGER NOT NULL,\n    PRIMARY KEY (\"id\")\n);"));
    EXPECT_FALSE(d.sheet().mainButton()->isEnabled()) << "no name yet";
    EXPECT_EQ(d.sheet().mainButton()->text(), QStringLiteral("Create Table"));

    d.setTableName(QStringLiteral("items"));
    // The preset key column is row 0, so the added column becomes row 1.
    d.add(QStringLiteral("Column"));
    DesignerDriver::retype(d.nameField(1), QStringLiteral("price"));
    EXPECT_EQ(d.typeField(1)->text(), QStringLiteral("TEXT"));
    QList<QAction *> types = d.typeMenu(1)->menu()->actions();
    QStringList offered;
    for (QAction *action : types)
        offered.append(action->text());
    EXPECT_EQ(offered, (QStringList{"INTEGER", "REAL", "TEXT", "BLOB", "NUMERIC"}));
    // Entry 1 of the offered list is REAL. Triggering the action has to write its text into the
    // type field, replacing the TEXT the column started with.
    types.at(1)->trigger();
    EXPECT_EQ(d.typeField(1)->text(), QStringLiteral("REAL"));
    DesignerDriver::retype(d.defaultField(1), QStringLiteral("0"));
    // The default goes into the statement as typed, without quotes, and a column that may be null
    // gets no NOT NULL: "price" REAL DEFAULT 0.
    EXPECT_TRUE(d.preview().contains(QStringLiteral("\"price\" REAL DEFAULT 0")));
    ASSERT_TRUE(d.sheet().mainButton()->isEnabled());
    d.apply();
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(columnNames(*f->session, TableRef{std::nullopt, QStringLiteral("items"), false}),
              (QStringList{"id", "price"}));
}

// A default longer than its field shows its start, where its function is named, whenever
// it is not being typed in: it showed "al('shop.customers_id_seq'::regclass)".
TEST(TableDesignerSheet, ALongDefaultShowsItsStartWhileNotBeingTyped)
{
    const auto f = ConnectedTabs::sqlite(QStringLiteral(
        "CREATE TABLE events(id INTEGER PRIMARY KEY, at TEXT DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now', 'localtime')));"));
    DesignerDriver d(*f->session, TableRef{std::nullopt, QStringLiteral("events"), false});
    QLineEdit *field = d.defaultField(d.row(QStringLiteral("at")));
    ASSERT_NE(field, nullptr);
    // Guards the check that follows. QLineEdit scrolls to keep its cursor visible, so position 0
    // says the start is shown, but that only means something when the text is wider than the
    // field.
    ASSERT_GT(field->fontMetrics().horizontalAdvance(field->text()), field->width()) << "the default fits its field";
    EXPECT_EQ(field->cursorPosition(), 0);

    // Typed at its end, then left for another field.
    field->setFocus();
    // Moves to the end without selecting, so the space is appended and the cursor ends up behind
    // the last character. A return to 0 can then only come from leaving the field.
    field->end(false);
    QTest::keyClicks(field, QStringLiteral(" "));
    d.nameField(0)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(field->cursorPosition(), 0);
}

// A design of a few columns showed its table four rows high, short of the ideal height it
// opens at while the sheet has room: a new table on the server, and a small one altered.
TEST(TableDesignerSheet, AFewColumnsOpenAtTheTablesIdealHeight)
{
    const auto postgres = ConnectedTabs::postgres(QString());
    MARLOX_REQUIRE_PG_TABS(postgres);
    const auto sqlite = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE small(id INTEGER PRIMARY KEY, a TEXT, b TEXT);"));
    const struct {
        const char *design;
        Session *session;
        // No value opens the sheet for a new table, otherwise this is the table to alter.
        std::optional<TableRef> existing;
        // Rows expected on opening: the preset key column alone for a new table, or the loaded
        // columns id, a and b. It is asserted before the height, so the height is known to belong
        // to a table with few rows.
        int rows;
    } cases[] = {
        {"a new table", postgres->session, std::nullopt, 1},
        {"a table of three columns", sqlite->session, TableRef{std::nullopt, QStringLiteral("small"), false}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.design);
        DesignerDriver d(*c.session, c.existing);
        // Heights are read only after the layout has settled, since a size taken earlier may still
        // change.
        ASSERT_TRUE(waitForSettledLayout(&d.sheet()));
        ASSERT_EQ(d.sheet().columnsTable()->rowCount(), c.rows);
        // A lower bound: the table may be taller than this, but it must not shrink to fit its one
        // or three rows.
        EXPECT_GE(d.sheet().columnsTable()->height(), Fonts::pixels(200));
        EXPECT_EQ(layoutProblems(&d.sheet()), QStringList());
    }
}

// The columns take the room the statements do not need: a table of twelve columns showed
// six of them and scrolled while the box of its one line of statements stayed tall.
TEST(TableDesignerSheet, TheColumnsTakeTheRoomTheStatementsDoNotNeed)
{
    QStringList columns;
    for (int column = 1; column <= 12; ++column)
        columns.append(QStringLiteral("c%1 TEXT").arg(column));
    // The placeholder takes c1 to c12, so together with id the sheet has 13 rows to show.
    const auto f = ConnectedTabs::sqlite(QStringLiteral("CREATE TABLE wide(id INTEGER PRIMARY KEY, %1);").arg(columns.join(u',')));
    DesignerDriver d(*f->session, TableRef{std::nullopt, QStringLiteral("wide"), false});
    ASSERT_TRUE(waitForSettledLayout(&d.sheet()));
    const QPlainTextEdit *statements = d.sheet().findChild<QPlainTextEdit *>(QStringLiteral("designStatements"));
    ASSERT_NE(statements, nullptr);
    // Nothing was edited, so the box holds only the line "-- nothing to change". It may be at most
    // 2 pixels taller than its whole text, which keeps spare height from staying in the statements
    // box.
    EXPECT_LE(statements->height(), SheetParts::wholeTextHeight(*statements) + 2);
    EXPECT_EQ(layoutProblems(&d.sheet()), QStringList());
}

TEST(TableDesignerSheet, AlteringLocksTheKeyAndDeletesWhatWasLoaded)
{
    const auto f = ConnectedTabs::sqlite(kShop);
    DesignerDriver d(*f->session, kOrders);
    EXPECT_EQ(d.sheet().windowTitle(), QStringLiteral("Design orders"));
    ASSERT_EQ(d.sheet().columnsTable()->rowCount(), 3);
    EXPECT_FALSE(d.keyBox(d.row(QStringLiteral("id")))->isEnabled());
    // An unedited design yields a comment line in place of a statement, and with nothing to run
    // the button stays disabled.
    EXPECT_EQ(d.preview(), QStringLiteral("-- nothing to change"));
    EXPECT_FALSE(d.sheet().mainButton()->isEnabled());
    EXPECT_EQ(d.sheet().mainButton()->text(), QStringLiteral("Apply Changes"));
    ASSERT_EQ(d.indexRows().size(), 1);
    EXPECT_FALSE(d.indexRows().first()->findChild<QLineEdit *>()->isEnabled()) << "a loaded index is read-only";

    // A retyped column gives SQLite only a note: nothing to run.
    DesignerDriver::retype(d.typeField(d.row(QStringLiteral("user_id"))), QStringLiteral("TEXT"));
    EXPECT_TRUE(d.preview().startsWith(QStringLiteral("-- SQLite cannot change type")));
    EXPECT_FALSE(d.sheet().mainButton()->isEnabled());

    // A column added here and deleted again leaves no trace; a loaded one is dropped
    // under its database name, after its index.
    d.add(QStringLiteral("Column"));
    DesignerDriver::click(d.deleteButton(3));
    EXPECT_EQ(d.sheet().columnsTable()->rowCount(), 3);
    // The row number is taken before the rename, since afterwards the row goes by "memo" and a
    // lookup by "note" would no longer fit it.
    const int note = d.row(QStringLiteral("note"));
    // Renaming first makes the two names differ. The drop has to use "note", the name the database
    // knows. A statement built from the edited name would refer to a column that does not exist
    // there.
    DesignerDriver::retype(d.nameField(note), QStringLiteral("memo"));
    DesignerDriver::click(d.deleteButton(note));
    DesignerDriver::click(d.indexRows().first()->findChild<QToolButton *>());
    EXPECT_EQ(d.sheet().design().removedColumns, QStringList{QStringLiteral("note")});
    // Only the first two entries are compared, as the retyped user_id still adds its note to the
    // list. The order is the point: the index goes first, because SQLite will not drop a column
    // while an index covers it.
    EXPECT_EQ(d.sheet().statements().mid(0, 2),
              (QStringList{"DROP INDEX \"orders_note\"", "ALTER TABLE \"orders\" DROP COLUMN \"note\""}));
    d.apply();
    EXPECT_FALSE(d.isOpen());
    // Read back from the database: note is gone, while user_id stays, its requested type change
    // having been only a note.
    EXPECT_EQ(columnNames(*f->session, kOrders), (QStringList{"id", "user_id"}));
}

// SQLite renames a table but cannot retype a column: Apply makes the rename, and the
// sheet beforehand and Messages afterwards name each listed change it did not make.
TEST(TableDesignerSheet, ChangesSQLiteCannotMakeAreNamedBeforeAndAfterApply)
{
    const auto f = ConnectedTabs::sqlite(kShop);
    DesignerDriver d(*f->session, kOrders);
    DesignerDriver::retype(d.typeField(d.row(QStringLiteral("user_id"))), QStringLiteral("TEXT"));
    // Toggles whether note may be null, a second kind of change that SQLite cannot make to an
    // existing column.
    DesignerDriver::click(d.nullBox(d.row(QStringLiteral("note"))));
    d.setTableName(QStringLiteral("purchases"));
    const QStringList notes = d.sheet().statements().filter(QRegularExpression(QStringLiteral("^-- ")));
    // One note for each changed column: the type of user_id and the nullability of note.
    ASSERT_EQ(notes.size(), 2) << d.preview().toStdString();
    // The statements end as SQL does; the notes read as the sentences they are.
    const QStringList lines = d.preview().split(u'\n', Qt::SkipEmptyParts);
    // The rename and the two notes, one line each.
    ASSERT_EQ(lines.size(), 3) << d.preview().toStdString();
    // Both directions are checked at once: a line ends with a semicolon exactly when it is not a
    // note.
    for (const QString &line : lines)
        EXPECT_EQ(line.endsWith(u';'), !line.startsWith(QStringLiteral("--"))) << line.toStdString();

    auto *skipped = d.sheet().findChild<QLabel *>(QStringLiteral("notMadeNote"));
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->isVisible());
    EXPECT_EQ(skipped->text(), QStringLiteral("Apply Changes will not make the 2 changes on lines that start with "
                                              "\"--\"."));
    d.apply();
    EXPECT_FALSE(d.isOpen());
    const QList<QueryResult> tables =
        f->exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    ASSERT_EQ(tables.size(), 1);
    // Sorted by name, "purchases" comes before "users", so row 0 is the renamed table. Two rows in
    // all mean the rename left no copy under the old name.
    EXPECT_EQ(tables.first().rows.size(), 2);
    EXPECT_EQ(tables.first().rows.value(0, 0), Cell(QStringLiteral("purchases")));

    QStringList told;
    // Each note comes back as a session message, with "Not made: " where the preview had "-- ", in
    // the order of the columns.
    for (const SessionMessage &message : f->session->messages()) {
        if (message.text.startsWith(QStringLiteral("Not made: ")))
            told.append(message.text);
    }
    EXPECT_EQ(told, (QStringList{
                        QStringLiteral("Not made: SQLite cannot change type, nullability or default of \"user_id\"; "
                                       "recreate the table instead"),
                        QStringLiteral("Not made: SQLite cannot change type, nullability or default of \"note\"; "
                                       "recreate the table instead")}));

    // With nothing but runnable statements the note is gone.
    DesignerDriver plain(*f->session, TableRef{std::nullopt, QStringLiteral("users"), false});
    plain.setTableName(QStringLiteral("people"));
    EXPECT_FALSE(plain.sheet().findChild<QLabel *>(QStringLiteral("notMadeNote"))->isVisible());
}

TEST(TableDesignerSheet, FailureShowsTheErrorAndKeepsTheDesign)
{
    const auto f = ConnectedTabs::sqlite(kShop);
    DesignerDriver d(*f->session, kOrders);
    // Three columns are added so that the failure falls in the middle: extra is accepted, note
    // clashes with an existing column, and more comes after the failing statement.
    d.add(QStringLiteral("Column"));
    DesignerDriver::retype(d.nameField(3), QStringLiteral("extra"));
    d.add(QStringLiteral("Column"));
    DesignerDriver::retype(d.nameField(4), QStringLiteral("note")); // already there
    d.add(QStringLiteral("Column"));
    DesignerDriver::retype(d.nameField(5), QStringLiteral("more"));
    d.apply();
    ASSERT_TRUE(d.isOpen());
    auto *banner = d.sheet().findChild<ErrorBanner *>();
    ASSERT_TRUE(banner && banner->isVisible());
    EXPECT_TRUE(banner->error().message.contains(QStringLiteral("duplicate column name")));
    // The three loaded rows and the three added ones, including the one that failed.
    EXPECT_EQ(d.sheet().columnsTable()->rowCount(), 6) << "the design stays for a second try";
    EXPECT_EQ(columnNames(*f->session, kOrders), (QStringList{"id", "user_id", "note"}))
        << "the first statement was rolled back with the failing second";
    // The transaction the apply ran in is over, so a second try does not start inside a leftover
    // one.
    EXPECT_FALSE(f->session->inTransaction());
    EXPECT_TRUE(d.sheet().mainButton()->isEnabled());
}

TEST(TableDesignerSheet, RefusedWhileTheUsersTransactionIsOpen)
{
    const auto f = ConnectedTabs::sqlite(kShop);
    runTask(f->session->run(QStringLiteral("BEGIN"), std::nullopt, nullptr, true));
    // An uncommitted change makes the outcome visible: whether the sheet committed or rolled back
    // behind the user's back shows in the row count of users.
    runTask(f->session->run(QStringLiteral("DELETE FROM users"), std::nullopt, nullptr, true));
    ASSERT_TRUE(f->session->inTransaction());
    DesignerDriver d(*f->session, kOrders);
    d.add(QStringLiteral("Column"));
    DesignerDriver::retype(d.nameField(3), QStringLiteral("extra"));
    d.apply();
    ASSERT_TRUE(d.isOpen());
    EXPECT_TRUE(d.sheet().error()->message.contains(QStringLiteral("transaction is open")));
    EXPECT_TRUE(f->session->inTransaction()) << "the user's transaction is neither committed nor rolled back";
    // The refusal comes before any ALTER is sent, so the open transaction does not pick up part of
    // the design.
    EXPECT_EQ(f->sent(QStringLiteral("ALTER")), QStringList());
    // The user's own rollback brings the deleted row back, giving a count of 1. Had the sheet
    // committed the transaction, the row would be gone and the count would be 0.
    runTask(f->session->endTransaction(Session::TransactionKeyword::rollback));
    EXPECT_EQ(f->exec(QStringLiteral("SELECT count(*) FROM users")).first().rows.first().values.first(),
              QStringLiteral("1"));
}

TEST(TableDesignerSheet, AutoCommitOffAppliesInATransactionTheSessionTracks)
{
    const auto f = ConnectedTabs::sqlite(kShop);
    f->session->setAutoCommit(false);
    DesignerDriver d(*f->session, kOrders);
    d.add(QStringLiteral("Column"));
    DesignerDriver::retype(d.nameField(3), QStringLiteral("extra"));
    d.apply();
    // The sheet's error is printed on failure. It is tested for null first because a sheet that
    // applied cleanly has none.
    EXPECT_FALSE(d.isOpen()) << (d.sheet().error() ? d.sheet().error()->message.toStdString() : std::string());
    // Even with auto-commit off, the apply ends its own transaction, so the user is not left with
    // one to commit.
    EXPECT_FALSE(f->session->inTransaction());
    EXPECT_TRUE(columnNames(*f->session, kOrders).contains(QStringLiteral("extra")));
}

TEST(TableDesignerSheet, CancelWaitsForTheRunningApply)
{
    // Declared before the connection that is given its address, so it is destroyed after it.
    Gate gate;
    TestConnectionOptions options;
    const auto f = ConnectedTabs::sqlite(kShop, options);
    DesignerDriver d(*f->session, kOrders);
    d.add(QStringLiteral("Column"));
    DesignerDriver::retype(d.nameField(3), QStringLiteral("extra"));
    // Set only once the design is loaded and edited, so that what it holds back is the statements
    // of Apply.
    f->connection().setExecuteGate(&gate);
    // The button is clicked directly instead of calling d.apply(), because the checks below need
    // the state while the statements are still running.
    DesignerDriver::click(d.sheet().mainButton());
    ASSERT_TRUE(d.sheet().isApplying());
    EXPECT_EQ(d.sheet().mainButton()->text(), QStringLiteral("Applying…"));
    QPushButton *cancel = d.button(QStringLiteral("Cancel"));
    EXPECT_FALSE(cancel->isEnabled());
    // Escape is a second way out beside the Cancel button and has to be held off in the same way.
    QTest::keyClick(&d.sheet(), Qt::Key_Escape);
    EXPECT_TRUE(d.isOpen()) << "the sheet stays until the statements end";
    gate.open();
    // Opening the gate lets the statements finish. The sheet then closes by itself, as after any
    // apply that succeeds.
    settle([&] { return !d.sheet().isApplying(); });
    EXPECT_FALSE(d.isOpen());
}

TEST(TableDesignerSheet, MongoDBOffersNoTypesAndNoForeignKeys)
{
    AppHarness harness;
    ConnectionConfig mongo;
    mongo.id = QUuid::createUuid();
    mongo.kind = DatabaseKind::mongo;
    DesignerDriver d(*harness.add(mongo), std::nullopt);
    EXPECT_EQ(d.typeField(0)->text(), QStringLiteral("bigserial"));
    EXPECT_TRUE(d.typeMenu(0)->menu()->actions().isEmpty());
    // A null result means the sheet has no such button at all, not one that is merely disabled.
    // The Index button is still there.
    EXPECT_EQ(d.button(QStringLiteral("Foreign key")), nullptr);
    EXPECT_NE(d.button(QStringLiteral("Index")), nullptr);
}

TEST(TableDesignerSheet, AnAddedColumnShowsWithItsNameFocusedAndTabLeadsToItsType)
{
    // Builds c1 to c14. With this many rows the appended one lands at the bottom of a long table,
    // where the sheet has to scroll to show it.
    QString columns = QStringLiteral("c1 integer PRIMARY KEY");
    for (int column = 2; column <= 14; ++column)
        columns += QStringLiteral(", c%1 integer").arg(column);
    // The @ stands for the schema of this connection, the one the test then reads from f->schema.
    const auto f = ConnectedTabs::postgres(QStringLiteral("CREATE TABLE @.wide (") + columns + u')');
    MARLOX_REQUIRE_PG_TABS(f);
    const TableRef wide{f->schema, QStringLiteral("wide"), false};
    DesignerDriver d(*f->session, wide);
    d.sheet().activateWindow();
    // A widget has keyboard focus only while its window is active, so the focus checks below
    // depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.sheet()));
    ASSERT_EQ(d.sheet().columnsTable()->rowCount(), 14);

    d.add(QStringLiteral("Column"));
    QTableWidget *table = d.sheet().columnsTable();
    // Rows count from 0, so after 14 loaded columns the added one is row 14.
    QLineEdit *name = d.nameField(14);
    ASSERT_TRUE(name);
    ASSERT_TRUE(settle([&] { return name->hasFocus(); }));
    const QRect shown = table->viewport()->rect();
    // The field's rectangle is mapped into the viewport's coordinates and must lie inside it
    // completely. A row that is only partly scrolled in fails.
    EXPECT_TRUE(shown.contains(QRect(name->mapTo(table->viewport(), QPoint(0, 0)), name->size())))
        << "the new row is scrolled into view";

    // Keys go to whichever widget has the focus, not to a field picked by the test, so a wrong
    // focus or tab order sends the text elsewhere and shows up below.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("price"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.typeField(14));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("numeric(8,2)"));
    // The field must hold exactly what was typed, so nothing it may have held before Tab reached
    // it can remain.
    EXPECT_EQ(d.typeField(14)->text(), QStringLiteral("numeric(8,2)"));
    d.apply();
    ASSERT_FALSE(d.isOpen()) << (d.sheet().error() ? d.sheet().error()->message.toStdString() : std::string());
    // PostgreSQL reports numeric(8,2) in three parts: the type name numeric, the precision 8 and
    // the scale 2. Checking all three shows that the typed arguments reached the database and not
    // just the bare type.
    const QList<QueryResult> types = f->exec(QStringLiteral("SELECT data_type, numeric_precision, numeric_scale FROM "
                                                            "information_schema.columns WHERE table_schema = '")
                                             + *f->schema + QStringLiteral("' AND table_name = 'wide' AND column_name = 'price'"));
    ASSERT_EQ(types.size(), 1);
    ASSERT_EQ(types.first().rows.size(), 1);
    EXPECT_EQ(types.first().rows.value(0, 0), Cell(QStringLiteral("numeric")));
    EXPECT_EQ(types.first().rows.value(0, 1), Cell(QStringLiteral("8")));
    EXPECT_EQ(types.first().rows.value(0, 2), Cell(QStringLiteral("2")));
}
