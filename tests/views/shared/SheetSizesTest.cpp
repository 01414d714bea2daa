/*
 * Opens the application's sheets one by one over a 1280 by 820 window and checks that each shows
 * its whole layout within its size limits. Each `SheetCase` says how to build a sheet from a fresh
 * `SheetFixture` and, for some, how to change its content afterwards; the single parameterised
 * test does the showing, waiting and measuring. Sheets may load data after they are shown, so
 * sizes are read only once `settlesWhole` has polled the layout. The session must be connected and
 * the query run before a case opens its sheet, which the fixture's constructor sees to.
 */
#include "model/Exporters.h"
#include "session/SessionTestSupport.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "views/backup/BackupSheet.h"
#include "views/export/ExportSheet.h"
#include "views/import/ImportSheet.h"
#include "views/query/ConfirmSQLSheet.h"
#include "views/query/ParameterSheet.h"
#include "views/query/PromptSheet.h"
#include "views/query/SaveQuerySheet.h"
#include "views/query/UnsafeConfirmationSheet.h"
#include "views/schema/ERDiagramSheet.h"
#include "views/schema/TableDesignerSheet.h"
#include "layoutcheck/LayoutCheck.h"
#include "views/shared/SheetPlacement.h"
#include "views/sidebar/OpenConnectionSheet.h"
#include "views/sidebar/OpenDatabaseSheet.h"
#include "views/sidebar/TablePlusImportSheet.h"
#include "views/table/ApplySheet.h"
#include "views/table/FKPickerView.h"
#include "views/table/RowUndoSheet.h"
#include "views/transfer/TransferSheet.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>

using namespace marlox;
using namespace marlox::test;

namespace {

// A connected SQLite session of a small bookshop, a query tab holding a result of it,
// and the default window the sheets open over.
struct SheetFixture {
    // The steps build on each other: the file exists before the session connects, the session is
    // connected before the tab is made, and the tab has run its query before a case asks for its
    // results.
    SheetFixture()
    {
        window.resize(1280, 820);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // `books.author_id` refers to `authors`, so the sheets about relations and foreign keys
        // have a real reference to work with.
        ConnectionConfig config = sqliteConfig(makeSqliteFile(
            harness.folder,
            QStringLiteral("CREATE TABLE authors (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
                           "CREATE TABLE books (id INTEGER PRIMARY KEY, title TEXT NOT NULL,"
                           " author_id INTEGER REFERENCES authors(id), price NUMERIC);"
                           "INSERT INTO authors VALUES (1, 'Ada Lindqvist'), (2, 'Mei Tanaka');"
                           "INSERT INTO books VALUES (1, 'The Quiet Harbour', 1, 12.5), (2, 'Salt and Iron', 2, 9);")));
        // Set before `add`, so that the session is created with the name that the sheets get
        // through `displayName()`.
        config.name = QStringLiteral("Bookshop (staging)");
        session = harness.add(config);
        connectOrFail(session);
        tab = queryTab(session);
        // The export cases call `results().last()`, which needs at least one result; `runTask`
        // makes the constructor wait for it.
        runTask(tab->run(QStringLiteral("SELECT * FROM books"), true));
        csvFile = harness.folder.filePath(QStringLiteral("new books.csv"));
        // The local `QFile` closes when the constructor ends, which flushes these rows to disk
        // before the import sheet opens the file by its path.
        QFile csv(csvFile);
        EXPECT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("id,title,price\n3,Paper Lanterns,11.25\n4,Under Stone,8\n");
    }

    AppHarness harness;
    // Bound to what `harness` owns, so `harness` has to be declared first: members are initialised
    // in the order of declaration and destroyed in reverse.
    AppModel &app = *harness.app;
    Session *session = nullptr;
    std::unique_ptr<TabModel> tab;
    QString csvFile;
    // Last, so the sheets over it go before the session and the tab they show.
    QWidget window;
};

// Stands in for a statement the server refuses: the returned optional holds an error. The message
// is taken by value because a coroutine keeps its own copy of such a parameter, while a reference
// to a temporary could dangle.
QCoro::Task<std::optional<DatabaseError>> failWith(QString message)
{
    co_return DatabaseError(std::move(message));
}

// Far longer than one line of a 560 wide sheet, so it has to wrap; a sheet that widened to fit it
// would fail the width check.
const QString kLongMessage = QStringLiteral(
    "cannot drop table books because other objects depend on it: view cheap_books depends on table books, "
    "constraint orders_book_fk on table orders depends on table books. Use DROP … CASCADE to drop the dependent "
    "objects too.");

// One sheet: how it opens over the window and, where its content can change while it is
// open, what changes it.
struct SheetCase {
    // Also the end of the test's name, so it must be unique among the cases and made of letters,
    // digits and underscores only, as GoogleTest demands.
    const char *name;
    // The narrowest the sheet may be: its design width.
    int designWidth;
    // Builds the sheet with the fixture's window as its parent. The test never deletes the result,
    // so a sheet made without that parent would outlive the fixture it points into.
    std::function<QWidget *(SheetFixture &)> open;
    // Empty unless a case gives one; the test then ends after the first measurements.
    std::function<void(QWidget *sheet)> change = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `SheetCase`. Without it a failure would print the struct's raw bytes.
void PrintTo(const SheetCase &c, std::ostream *out)
{
    *out << c.name;
}

// Holds no state of its own: the test body makes a new `SheetFixture` for each case, so no sheet
// sees another's changes to the session or the database.
class SheetSizes : public testing::TestWithParam<SheetCase> {};

// Holds once the sheet's layout has no problem left; fails with the problems it still has.
testing::AssertionResult settlesWhole(QWidget *sheet)
{
    // Declared outside the lambda and overwritten at every poll, so that after the 5 seconds run
    // out the message lists what was wrong at the last look, not at the first.
    QStringList problems;
    if (QTest::qWaitFor([&] { return (problems = layoutProblems(sheet)).isEmpty(); }, 5000))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << problems.join(u'\n').toStdString();
}

// Every sheet opens over the default window showing its whole form: no scroll bar, no
// cut text, no squeezed part; it is no narrower than its design and fits the window;
// and a change of its content keeps its width while long messages wrap across it. Kept
// over the window as the window presents its sheets, it lies over the window throughout,
// also once what it loads after opening has grown it.
TEST_P(SheetSizes, OpensWholeAtTheDefaultWindowAndKeepsItsWidth)
{
    const SheetCase &c = GetParam();
    SheetFixture f;
    QWidget *sheet = c.open(f);
    ASSERT_TRUE(sheet);
    // Some cases may return a plain widget instead of a dialog; those are shown without being kept
    // over the window. For dialogs this comes before `show()`, so that it already applies to the
    // first placement.
    if (auto *dialog = qobject_cast<QDialog *>(sheet))
        keepOverWindow(*dialog, f.window);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_TRUE(settlesWhole(sheet));
    // The design width is a lower bound and the window's size the upper one: the connection
    // import, for example, may be 840 to 1280 wide and up to 820 high.
    EXPECT_GE(sheet->width(), c.designWidth);
    EXPECT_LE(sheet->width(), 1280);
    EXPECT_LE(sheet->height(), 820);
    if (!c.change)
        return;
    // Read only after the layout has settled, so that growth from late loading isn't mistaken for
    // an effect of the change.
    const int width = sheet->width();
    // A failed `ASSERT` inside a change returns from that helper alone; the checks below still
    // run, and the test is reported as failed.
    c.change(sheet);
    EXPECT_TRUE(settlesWhole(sheet));
    EXPECT_EQ(sheet->width(), width);
}

// Takes the first line edit that `findChild` comes upon, so it suits only sheets where that is the
// search field. `setText` emits `textChanged` but not `textEdited`, so a sheet has to listen to
// the former to filter here.
void typeSearch(QWidget *sheet, const QString &text)
{
    QLineEdit *search = sheet->findChild<QLineEdit *>();
    ASSERT_TRUE(search);
    search->setText(text);
}

// Only for a `ConfirmSQLSheet`: the result of the cast is used without a check. It returns once
// the statement has ended, so that the width is measured with the outcome shown and not while the
// statement still runs.
void confirm(QWidget *sheet)
{
    // Found by its object name, so renaming the button's object in the sheet makes this fail
    // before anything is clicked.
    auto *run = sheet->findChild<QPushButton *>(QStringLiteral("run"));
    ASSERT_TRUE(run);
    QTest::mouseClick(run, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !qobject_cast<ConfirmSQLSheet *>(sheet)->isRunning(); }, 5000))
        << "the statement still runs";
}

// Each case here becomes a test of its own, named like
// `EverySheet/SheetSizes.OpensWholeAtTheDefaultWindowAndKeepsItsWidth/Backup`. The number after
// the name is the design width in pixels. A new sheet needs only another entry.
INSTANTIATE_TEST_SUITE_P(
    EverySheet, SheetSizes,
    testing::Values(
        // Opened on a search that finds nothing, as when there is nothing to list yet.
        SheetCase{"ConnectionPickerWithNothingFound", 520,
                  [](SheetFixture &f) -> QWidget * {
                      auto *sheet = new OpenConnectionSheet(f.app, &f.window);
                      // Typed before the sheet is shown, so the first layout measured is already
                      // the one without matches.
                      typeSearch(sheet, QStringLiteral("no such connection"));
                      return sheet;
                  },
                  [](QWidget *sheet) {
                      // Emptying the search lifts the filter and the next text applies it again,
                      // so the list is rebuilt twice before the width is compared.
                      typeSearch(sheet, QString());
                      typeSearch(sheet, QStringLiteral("still nothing"));
                  }},
        SheetCase{"DatabasePickerWithNothingFound", 420,
                  [](SheetFixture &f) -> QWidget * {
                      auto *sheet = new OpenDatabaseSheet(*f.session, &f.window);
                      typeSearch(sheet, QStringLiteral("no such database"));
                      return sheet;
                  },
                  [](QWidget *sheet) {
                      typeSearch(sheet, QString());
                      typeSearch(sheet, QStringLiteral("still nothing"));
                  }},
        SheetCase{"DestructiveStatement", 560,
                  [](SheetFixture &f) -> QWidget * {
                      // The statement is only displayed: the case has no change, so nothing
                      // confirms it and the rows in `books` stay.
                      const QString sql = QStringLiteral("DELETE FROM books");
                      return new UnsafeConfirmationSheet(f.tab.get(), UnsafeConfirmation{sql, {sql}},
                                                         f.session->config().displayName(), &f.window);
                  }},
        SheetCase{"DropTableWithAnError", 560,
                  [](SheetFixture &f) -> QWidget * {
                      ConfirmSQLSheet::Content content;
                      content.title = QStringLiteral("Drop table books?");
                      content.message = QStringLiteral("This permanently deletes the table and all of its rows.");
                      content.sql = QStringLiteral("DROP TABLE \"books\"");
                      content.destructive = true;
                      // Called when `confirm` presses the run button. It always yields the long
                      // error, so the table is never dropped and the sheet has to make room for
                      // the message while open.
                      content.perform = [] { return failWith(kLongMessage); };
                      return new ConfirmSQLSheet(content, &f.window);
                  },
                  confirm},
        SheetCase{"TruncateTable", 560,
                  [](SheetFixture &f) -> QWidget * {
                      ConfirmSQLSheet::Content content;
                      content.title = QStringLiteral("Truncate table books?");
                      content.message = QStringLiteral("This deletes every row of the table.");
                      content.sql = QStringLiteral("DELETE FROM \"books\"");
                      content.destructive = true;
                      // This case has no change, so the test never presses run; the sheet is
                      // measured as it opens, without an error.
                      content.perform = [] { return failWith(QStringLiteral("database is locked")); };
                      return new ConfirmSQLSheet(content, &f.window);
                  }},
        SheetCase{"RenameTable", 380,
                  [](SheetFixture &f) -> QWidget * {
                      // The callback does nothing because the prompt is never accepted; only its
                      // layout counts.
                      return new PromptSheet(QStringLiteral("Rename table books"), QStringLiteral("New name"),
                                             QStringLiteral("books"), [](const QString &) {}, &f.window);
                  }},
        SheetCase{"Parameters", 480,
                  [](SheetFixture &f) -> QWidget * {
                      // Two names, so that the form is measured with more than one parameter to
                      // fill in.
                      return new ParameterSheet(f.tab.get(), {QStringLiteral("author_id"), QStringLiteral("published_after")},
                                                &f.window);
                  }},
        SheetCase{"SaveQuery", 360, [](SheetFixture &f) -> QWidget * { return new SaveQuerySheet(f.app, &f.window); }},
        SheetCase{"ExportCSV", 460,
                  [](SheetFixture &f) -> QWidget * {
                      // Exports the two rows and four columns that the fixture's query gave. The
                      // next case differs only in the format, and both have to respect the same
                      // 460.
                      return new ExportSheet(f.tab.get(), Exporters::Format::csv, f.tab->results().last(), &f.window);
                  }},
        SheetCase{"ExportSQLInsert", 460,
                  [](SheetFixture &f) -> QWidget * {
                      return new ExportSheet(f.tab.get(), Exporters::Format::insert, f.tab->results().last(), &f.window);
                  }},
        SheetCase{"CSVImport", 700,
                  [](SheetFixture &f) -> QWidget * { return new ImportSheet(*f.session, f.csvFile, std::nullopt, &f.window); }},
        SheetCase{"Backup", 620, [](SheetFixture &f) -> QWidget * { return new BackupSheet(*f.session, false, &f.window); }},
        SheetCase{"Restore", 620, [](SheetFixture &f) -> QWidget * { return new BackupSheet(*f.session, true, &f.window); }},
        SheetCase{"TableCopy", 560,
                  [](SheetFixture &f) -> QWidget * {
                      // Names the `books` table of the fixture's own database, so the sheet has a
                      // real table to read its columns from.
                      return new TransferSheet(f.app, *f.session, TableRef{std::nullopt, QStringLiteral("books"), false},
                                               &f.window);
                  }},
        SheetCase{"ConnectionImport", 840,
                  [](SheetFixture &f) -> QWidget * { return new TablePlusImportSheet(f.app, &f.window); }},
        SheetCase{"NewTable", 820,
                  [](SheetFixture &f) -> QWidget * { return new TableDesignerSheet(*f.session, std::nullopt, &f.window); }},
        SheetCase{"AlterTable", 820,
                  [](SheetFixture &f) -> QWidget * {
                      // The same class as in the case before, but given an existing table instead
                      // of `nullopt`; both ways of opening it have to keep to 820.
                      return new TableDesignerSheet(*f.session, TableRef{std::nullopt, QStringLiteral("books"), false},
                                                    &f.window);
                  }},
        SheetCase{"ERDiagram", 900,
                  [](SheetFixture &f) -> QWidget * { return new ERDiagramSheet(*f.session, &f.window); }},
        SheetCase{"RowUndo", 600, [](SheetFixture &f) -> QWidget * { return new RowUndoSheet(f.session, &f.window); }},
        SheetCase{"ForeignKeyPicker", 420,
                  [](SheetFixture &f) -> QWidget * {
                      // Written by hand to match the reference in the fixture's schema, from
                      // `author_id` to `authors(id)`. If that schema changes, this has to follow.
                      const ForeignKeyInfo fk{QStringLiteral("books_author"), QStringLiteral("author_id"),
                                              TableRef{std::nullopt, QStringLiteral("authors"), false},
                                              QStringLiteral("id")};
                      // The value 1 is the id of a row that the fixture inserts into `authors`, so
                      // the picker opens on a key that exists.
                      return FKPickerView::popUp(&f.window, f.session, fk, QStringLiteral("1"), [](const QString &) {});
                  }}),
    [](const testing::TestParamInfo<SheetCase> &info) { return std::string(info.param.name); });

} // namespace
