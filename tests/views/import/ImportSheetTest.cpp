// The CSV import sheet through its widgets on SQLite, PostgreSQL and MariaDB: choosing
// the file, both modes, the mapping pickers, the NULL option, progress and Cancel, the
// result line, and what reached the database, the history and the tabs.
#include "views/import/ImportSheet.h"

#include "concurrency/DrainEvents.h"
#include "store/LocalStore.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "views/shared/ErrorBanner.h"
#include "views/window/WindowHarness.h"
#include "layoutcheck/LayoutCheck.h"
#include "views/table/TableTestSupport.h"
#include "views/table/TableToolbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace marlox;
using namespace marlox::tabletest;
using marlox::viewtest::settle;

namespace {

QString writeFile(const QTemporaryDir &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray numbersFile(int rows)
{
    QByteArray text = "n\n";
    for (int i = 1; i <= rows; ++i)
        text += QByteArray::number(i) + '\n';
    return text;
}

QString labelText(const QWidget &sheet, const char *name)
{
    const auto *label = sheet.findChild<QLabel *>(QString::fromLatin1(name));
    return label && label->isVisibleTo(&sheet) ? label->text() : QString();
}

QAbstractButton *button(const QWidget &sheet, const char *name)
{
    return sheet.findChild<QAbstractButton *>(QString::fromLatin1(name));
}

// Moves a picker with the arrow keys, as a user does, until it shows `text`.
bool pick(QComboBox *picker, const QString &text)
{
    picker->setFocus();
    for (int tries = picker->count(); tries >= 0 && picker->currentText() != text; --tries)
        QTest::keyClick(picker, picker->findText(text) > picker->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
    return picker->currentText() == text;
}

QString displayName(const TableRef &table)
{
    return table.schema ? *table.schema + u'.' + table.name : table.name;
}

// The sheet's controls a user could still change: boxes, pickers and fields, wherever
// they stand, table cells included.
QStringList changeableControls(const QWidget &sheet)
{
    QStringList found;
    for (QWidget *control : sheet.findChildren<QWidget *>()) {
        const bool input = qobject_cast<QCheckBox *>(control) || qobject_cast<QComboBox *>(control)
            || (qobject_cast<QLineEdit *>(control) && !qobject_cast<QComboBox *>(control->parentWidget()));
        if (input && control->isVisibleTo(&sheet) && control->isEnabled())
            found.append(control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                         : control->objectName());
    }
    return found;
}

class ImportSheetScreen : public ::testing::TestWithParam<Engine> {
protected:
    void open(const QString &setup)
    {
        screen = TableScreen::open(GetParam(), setup);
        if (!screen && GetParam() == Engine::postgres)
            MARLOX_REQUIRE_SERVICE(test::postgresServer(), "MARLOX_TEST_PG");
        if (!screen && GetParam() == Engine::mariadb)
            MARLOX_REQUIRE_SERVICE(test::mysqlServer(), "MARLOX_TEST_MYSQL");
        ASSERT_TRUE(screen);
    }

    // A sheet of the session's own, as the window presents it for a request without a
    // table.
    ImportSheet *showSheet()
    {
        sheet = std::make_unique<ImportSheet>(*screen->session, std::nullopt, std::nullopt);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return sheet.get();
    }

    // The sheet the table tab's menu asks for, once the window shows it; none when it
    // does not.
    ImportSheet *sheetOfTheTab() const
    {
        QAction *importAction = nullptr;
        for (QAction *action : screen->view->toolbar()->findChildren<QAction *>())
            if (action->text() == QStringLiteral("Import CSV…"))
                importAction = action;
        if (!importAction)
            return nullptr;
        importAction->trigger();
        ImportSheet *view = nullptr;
        return settle([&] { return (view = qobject_cast<ImportSheet *>(screen->sheet())) && view->isVisible(); }) ? view
                                                                                                                 : nullptr;
    }

    // Clicks "Choose CSV…" and answers the panel with `path`; the file is then being read.
    static void startChoosing(ImportSheet &sheet, const QString &path)
    {
        QTest::mouseClick(button(sheet, "chooseFile"), Qt::LeftButton);
        QFileDialog *panel = nullptr;
        ASSERT_TRUE(settle([&] {
            panel = sheet.findChild<QFileDialog *>(QStringLiteral("importPanel"));
            return panel && panel->isVisible();
        }));
        panel->selectFile(path);
        static_cast<QDialog *>(panel)->accept();
    }

    // startChoosing(), then waits for the rows.
    static void choose(ImportSheet &sheet, const QString &path)
    {
        startChoosing(sheet, path);
        ASSERT_TRUE(settle([&] { return labelText(sheet, "fileName") == QFileInfo(path).fileName() && !sheet.model().loading(); }));
    }

    // The statement result of one query, cell by cell ("NULL" for NULL).
    QStringList column(const QString &sql) const
    {
        QStringList cells;
        const QueryResult result = screen->exec(screen->resolve(sql)).first();
        for (qsizetype row = 0; row < result.rows.size(); ++row)
            for (qsizetype c = 0; c < result.columns.size(); ++c)
                cells.append(result.rows.value(row, c).value_or(QStringLiteral("NULL")));
        return cells;
    }

    std::unique_ptr<TableScreen> screen;
    std::unique_ptr<ImportSheet> sheet;
    QTemporaryDir folder;
};

TEST_P(ImportSheetScreen, CreatesANewTableFromTheFileAndOpensIt)
{
    // The schema tree lists a schema once it holds a table.
    open(QStringLiteral("CREATE TABLE @other (x integer)"));
    ImportSheet &view = *showSheet();
    EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("hasHeader"))->isVisibleTo(&view));
    EXPECT_FALSE(button(view, "import")->isEnabled());

    choose(view, writeFile(folder, QStringLiteral("People List.csv"),
                           "First Name,Age,Note\nAda,36,\"a,b\"\nBob,,\n\"Cy\nD\",7,  \n"));
    EXPECT_EQ(labelText(view, "rowCount"), QStringLiteral("· 3 rows"));
    EXPECT_TRUE(button(view, "modeNewTable")->isChecked());
    EXPECT_TRUE(view.findChild<QCheckBox *>(QStringLiteral("hasHeader"))->isChecked());
    EXPECT_TRUE(view.findChild<QCheckBox *>(QStringLiteral("emptyAsNull"))->isChecked());
    auto *name = view.findChild<QLineEdit *>(QStringLiteral("tableName"));
    EXPECT_EQ(name->text(), QStringLiteral("people_list"));
    // The placeholder is gone once a name is there; a label still says what the field is.
    const QList<QLabel *> labels = view.findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [&](const QLabel *label) {
        return label->buddy() == name && label->text() == QStringLiteral("Table name") && label->isVisibleTo(&view);
    }));
    auto *columns = view.findChild<QTableWidget *>(QStringLiteral("columns"));
    ASSERT_EQ(columns->rowCount(), 3);
    EXPECT_EQ(qobject_cast<QLineEdit *>(columns->cellWidget(0, 1))->text(), QStringLiteral("first_name"));
    const SQLDialect dialect = screen->session->dialect();
    EXPECT_EQ(qobject_cast<QComboBox *>(columns->cellWidget(1, 2))->currentText(), dialect.typeName(InferredKind::integer));
    EXPECT_EQ(columns->item(0, 3)->text(), QStringLiteral("Ada · Bob · Cy\nD"));

    // The new table's name and place, typed and picked as a user does.
    const TableRef table{GetParam() == Engine::sqlite ? std::nullopt : screen->schema,
                         screen->prefix + QStringLiteral("people"), false};
    screen->tables.append(QStringLiteral("people"));
    name->selectAll();
    QTest::keyClicks(name, table.name);
    auto *schema = view.findChild<QComboBox *>(QStringLiteral("schema"));
    EXPECT_EQ(schema == nullptr, GetParam() == Engine::sqlite);
    if (schema) {
        ASSERT_TRUE(pick(schema, *table.schema));
    }
    const QString preview = view.findChild<QPlainTextEdit *>(QStringLiteral("ddlPreview"))->toPlainText();
    EXPECT_TRUE(preview.startsWith(QStringLiteral("CREATE TABLE ") + dialect.qualifiedName(table))) << preview.toStdString();

    EXPECT_EQ(button(view, "import")->text(), QStringLiteral("Import 3 rows"));
    QTest::mouseClick(button(view, "import"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return view.model().finished() || view.model().error(); }, 30000));
    ASSERT_FALSE(view.model().error()) << view.model().error()->message.toStdString();
    EXPECT_TRUE(view.findChild<QWidget *>(QStringLiteral("result"))->isVisible());
    EXPECT_EQ(view.findChild<QWidget *>(QStringLiteral("result"))->findChild<QLabel *>(QStringLiteral("text"))->text(),
              QStringLiteral("Imported 3 rows into ") + displayName(table) + u'.');
    EXPECT_FALSE(button(view, "import")->isVisible());
    EXPECT_EQ(button(view, "cancel")->text(), QStringLiteral("Close"));
    EXPECT_FALSE(button(view, "modeExisting")->isEnabled());
    // The finished sheet tells what it did: what it used can no longer be changed.
    EXPECT_FALSE(name->isEnabled());
    EXPECT_FALSE(view.findChild<QCheckBox *>(QStringLiteral("emptyAsNull"))->isEnabled());
    EXPECT_FALSE(columns->cellWidget(1, 2)->isEnabled());
    if (schema) {
        EXPECT_FALSE(schema->isEnabled());
    }

    // Empty cells and cells of spaces are NULL in a new table; text keeps its line end.
    EXPECT_EQ(column(QStringLiteral("SELECT first_name, age, note FROM %1 ORDER BY first_name").arg(dialect.qualifiedName(table))),
              (QStringList{QStringLiteral("Ada"), QStringLiteral("36"), QStringLiteral("a,b"), QStringLiteral("Bob"),
                           QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("Cy\nD"), QStringLiteral("7"),
                           QStringLiteral("NULL")}));
    const QList<HistoryEntry> history =
        screen->session->store().history(std::nullopt, screen->session->id(), 5);
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history.first().sql,
              QStringLiteral("-- imported 3 rows from People List.csv into ") + displayName(table));
    EXPECT_TRUE(history.first().ok);
    EXPECT_EQ(history.first().rowCount, 3);
    ASSERT_TRUE(settle([&] {
        const QList<TabModel *> tabs = screen->session->tabs();
        return std::any_of(tabs.cbegin(), tabs.cend(), [&](const TabModel *tab) {
            return tab->state().kind.kind == TabKind::table && tab->state().kind.tableRef.name == table.name;
        });
    }));
    // The table exists now because this import made it: no warning beside its name.
    const QList<TableInfo> listed = screen->session->allTables();
    ASSERT_TRUE(std::any_of(listed.cbegin(), listed.cend(), [&](const TableInfo &info) { return info.ref.name == table.name; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("tableNameTaken"))->isVisibleTo(&view));
}

// The new table's column list is as tall as its rows, without an empty band under them,
// and the CREATE TABLE preview shows the whole statement down to its closing line; the
// mapping of the other mode is as tall as its rows too.
TEST_P(ImportSheetScreen, TheFormsAreAsTallAsTheirRowsAndThePreviewShowsTheWholeStatement)
{
    open(QStringLiteral("CREATE TABLE @books (title text)"));
    ImportSheet &view = *showSheet();
    choose(view, writeFile(folder, QStringLiteral("new_books.csv"),
                           "title,author_id,price,published,in_stock\n"
                           "Winter Tide,2,18.50,2024-01-15,yes\nSmall Hours,3,12.00,2024-03-02,no\n"));
    ASSERT_TRUE(button(view, "modeNewTable")->isChecked());
    const auto asTallAsItsRows = [](const QTableWidget *table) {
        return table->verticalScrollBar()->maximum() == 0
            && table->viewport()->height() == table->verticalHeader()->length();
    };
    auto *columns = view.findChild<QTableWidget *>(QStringLiteral("columns"));
    auto *preview = view.findChild<QPlainTextEdit *>(QStringLiteral("ddlPreview"));
    ASSERT_EQ(columns->rowCount(), 5);
    EXPECT_TRUE(settle([&] { return asTallAsItsRows(columns) && preview->verticalScrollBar()->maximum() == 0; }))
        << "rows " << columns->verticalHeader()->length() << " in " << columns->viewport()->height()
        << "; preview scrolls " << preview->verticalScrollBar()->maximum() << " lines of "
        << preview->document()->blockCount();

    QTest::mouseClick(button(view, "modeExisting"), Qt::LeftButton);
    auto *mapping = view.findChild<QTableWidget *>(QStringLiteral("mapping"));
    ASSERT_EQ(mapping->rowCount(), 5);
    EXPECT_TRUE(settle([&] { return mapping->isVisible() && asTallAsItsRows(mapping); }))
        << "rows " << mapping->verticalHeader()->length() << " in " << mapping->viewport()->height();
}

TEST_P(ImportSheetScreen, ATakenTableNameIsToldAsItIsTyped)
{
    open(QStringLiteral("CREATE TABLE @people (x integer)"));
    ImportSheet &view = *showSheet();
    choose(view, writeFile(folder, QStringLiteral("people.csv"), "n\n1\n"));
    auto *name = view.findChild<QLineEdit *>(QStringLiteral("tableName"));
    const auto taken = [&] { return view.findChild<QWidget *>(QStringLiteral("tableNameTaken"))->isVisibleTo(&view); };
    if (auto *schema = view.findChild<QComboBox *>(QStringLiteral("schema"))) {
        ASSERT_TRUE(pick(schema, screen->schema.value_or(QString())));
    }

    const struct {
        QString typed;
        bool taken;
    } names[] = {
        {screen->prefix + QStringLiteral("people"), true},
        {screen->prefix + QStringLiteral("people2"), false},
        {screen->prefix + QStringLiteral("peopl"), false},
        {screen->prefix + QStringLiteral("people"), true},
    };
    for (const auto &n : names) {
        SCOPED_TRACE(n.typed.toStdString());
        name->selectAll();
        QTest::keyClicks(name, n.typed);
        EXPECT_EQ(taken(), n.taken);
    }
    EXPECT_TRUE(button(view, "import")->isEnabled()) << "the name is told, not refused";
}

// The note about a taken name takes a room of its own: the name field keeps its width and
// shows the whole name, and nothing of the form moves as the note comes and goes.
TEST_P(ImportSheetScreen, ATakenNameLeavesTheNameFieldWholeAndTheFormStill)
{
    open(QStringLiteral("CREATE TABLE @long (x integer)"));
    ImportSheet &view = *showSheet();
    choose(view, writeFile(folder, QStringLiteral("long.csv"), "n\n1\n"));
    if (auto *schema = view.findChild<QComboBox *>(QStringLiteral("schema"))) {
        ASSERT_TRUE(pick(schema, screen->schema.value_or(QString())));
    }
    auto *name = view.findChild<QLineEdit *>(QStringLiteral("tableName"));
    auto *note = view.findChild<QWidget *>(QStringLiteral("tableNameTaken"));
    const QList<QWidget *> form{name, view.findChild<QWidget *>(QStringLiteral("addID")),
                                view.findChild<QWidget *>(QStringLiteral("columns")),
                                view.findChild<QWidget *>(QStringLiteral("ddlPreview"))};
    const auto placed = [&] {
        QList<QRect> at;
        for (const QWidget *widget : form)
            at.append(QRect(widget->mapTo(&view, QPoint()), widget->size()));
        return at;
    };
    const auto typeName = [&](const QString &typed) {
        name->selectAll();
        QTest::keyClicks(name, typed);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };

    typeName(screen->prefix + QStringLiteral("free"));
    ASSERT_FALSE(note->isVisibleTo(&view));
    const QList<QRect> before = placed();
    for (const QString &typed : {screen->prefix + QStringLiteral("long"), screen->prefix + QStringLiteral("free")}) {
        SCOPED_TRACE(typed.toStdString());
        typeName(typed);
        EXPECT_EQ(note->isVisible(), typed.endsWith(QStringLiteral("long")));
        EXPECT_EQ(placed(), before) << "the name field is " << name->width() << " px wide";
        EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width())
            << name->text().toStdString() << " in " << name->contentsRect().width() << " px";
        if (note->isVisible()) {
            const QRect noteAt(note->mapTo(&view, QPoint()), note->size());
            EXPECT_FALSE(noteAt.intersects(before.first())) << "the note covers the name";
            EXPECT_TRUE(view.rect().contains(noteAt));
        }
    }
}

// The type a column is offered is the one the preview creates, also after a second file
// whose first records read as the first file's did: MySQL sizes a new decimal column
// from every row, and a late wide number in the second file widens it.
TEST_P(ImportSheetScreen, ThePickedTypeIsTheOneThePreviewCreatesForTheFileChosenLast)
{
    open(QStringLiteral("CREATE TABLE @other (x integer)"));
    ImportSheet &view = *showSheet();
    const QByteArray first = "price\n1.25\n2.5\n3.75\n";
    QByteArray second = first;
    for (int i = 0; i < 1000; ++i)
        second += "4.5\n";
    second += "123456789012345678901234567890.123456789\n";
    auto *columns = view.findChild<QTableWidget *>(QStringLiteral("columns"));
    auto *preview = view.findChild<QPlainTextEdit *>(QStringLiteral("ddlPreview"));
    const auto previewType = [&] {
        const QStringList lines = preview->toPlainText().split(u'\n');
        for (const QString &line : lines) {
            if (!line.contains(QStringLiteral("price")))
                continue;
            QString type = line.trimmed().section(u' ', 1);
            if (type.endsWith(u','))
                type.chop(1);
            return type;
        }
        return QString();
    };
    for (const auto &[name, bytes] : {std::pair{QStringLiteral("first.csv"), first}, std::pair{QStringLiteral("second.csv"), second}}) {
        SCOPED_TRACE(name.toStdString());
        choose(view, writeFile(folder, name, bytes));
        ASSERT_TRUE(button(view, "modeNewTable")->isChecked());
        ASSERT_EQ(columns->rowCount(), 1);
        EXPECT_FALSE(previewType().isEmpty()) << preview->toPlainText().toStdString();
        EXPECT_EQ(qobject_cast<QComboBox *>(columns->cellWidget(0, 2))->currentText(), previewType());
    }
}

TEST_P(ImportSheetScreen, MapsIntoTheTableOfTheTabWithTheNullOptionOff)
{
    open(QStringLiteral("CREATE TABLE @people (first_name varchar(20), email varchar(40), note varchar(20));"
                        "CREATE VIEW @people_view AS SELECT first_name FROM @people"));
    screen->show(QStringLiteral("people"));
    ASSERT_TRUE(screen->waitForPage());
    screen->hostSheets();
    const qsizetype tabsBefore = screen->session->tabs().size();

    // The table tab's menu asks for the sheet; the window shows it with the tab's table.
    ImportSheet *view = nullptr;
    ASSERT_TRUE((view = sheetOfTheTab()));
    EXPECT_TRUE(button(*view, "modeExisting")->isChecked());
    auto *target = view->findChild<QComboBox *>(QStringLiteral("targetTable"));
    const TableRef people = screen->ref(QStringLiteral("people"));
    EXPECT_EQ(target->currentText(), displayName(people));
    EXPECT_EQ(target->itemText(0), QStringLiteral("Choose…"));
    EXPECT_EQ(target->findText(displayName(screen->ref(QStringLiteral("people_view")))), -1) << "a view is offered";

    choose(*view, writeFile(folder, QStringLiteral("people.tsv"), "First Name\tE-mail\tRemark\nAda\t\tx\n   \tb@x\ty\n"));
    auto *mapping = view->findChild<QTableWidget *>(QStringLiteral("mapping"));
    ASSERT_TRUE(settle([&] { return mapping->rowCount() == 3 && view->model().mapping().size() == 2; }));
    EXPECT_EQ(mapping->item(0, 0)->text(), QStringLiteral("First Name"));
    EXPECT_EQ(mapping->item(1, 1)->text(), QString());
    const auto picker = [&](int row) { return qobject_cast<QComboBox *>(mapping->cellWidget(row, 2)); };
    EXPECT_EQ(picker(0)->currentText(), QStringLiteral("first_name"));
    EXPECT_EQ(picker(1)->currentText(), QStringLiteral("email"));
    EXPECT_EQ(picker(2)->currentText(), QStringLiteral("— skip —"));
    ASSERT_TRUE(pick(picker(2), QStringLiteral("note")));
    EXPECT_EQ(view->model().mapping().value(2), QStringLiteral("note"));

    QTest::mouseClick(view->findChild<QCheckBox *>(QStringLiteral("emptyAsNull")), Qt::LeftButton);
    EXPECT_FALSE(view->model().emptyAsNull());
    QTest::mouseClick(button(*view, "import"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return view->model().finished() || view->model().error(); }, 30000));
    ASSERT_FALSE(view->model().error()) << view->model().error()->message.toStdString();
    EXPECT_EQ(labelText(*view->findChild<QWidget *>(QStringLiteral("result")), "text"),
              QStringLiteral("Imported 2 rows into ") + displayName(people) + u'.');
    EXPECT_FALSE(target->isEnabled()) << "the finished sheet offers another target it will not import into";

    // With the option off an empty cell is empty text; spaces stay in an existing table.
    EXPECT_EQ(column(QStringLiteral("SELECT first_name, email, note FROM @people ORDER BY note")),
              (QStringList{QStringLiteral("Ada"), QString(), QStringLiteral("x"), QStringLiteral("   "),
                           QStringLiteral("b@x"), QStringLiteral("y")}));
    QTest::qWait(200);
    EXPECT_EQ(screen->session->tabs().size(), tabsBefore) << "an existing-table import opens no tab";
}

// A run the engine refuses shows its error where the sheet keeps room for one: the sheet
// keeps its size and place, and Choose CSV…, Cancel and Import stay where the user aims,
// through the run's progress and its error. The error grew the sheet, which then moved up
// to stay inside a small window: Choose CSV… went from y 335 to 248.
TEST_P(ImportSheetScreen, ARefusedRunKeepsTheSheetsSizeAndItsButtonsWhereTheyStood)
{
    open(QStringLiteral("CREATE TABLE @shelf (id integer PRIMARY KEY, title varchar(40));"
                        "INSERT INTO @shelf VALUES (1, 'Kept')"));
    screen->show(QStringLiteral("shelf"));
    ASSERT_TRUE(screen->waitForPage());
    screen->hostSheets();
    ImportSheet *view = nullptr;
    ASSERT_TRUE((view = sheetOfTheTab()));
    choose(*view, writeFile(folder, QStringLiteral("clashing.csv"), "id,title\n2,New\n1,Clash\n"));
    auto *mapping = view->findChild<QTableWidget *>(QStringLiteral("mapping"));
    ASSERT_TRUE(settle([&] { return mapping->rowCount() == 2 && view->model().mapping().size() == 2; }));
    ASSERT_TRUE(test::waitForSettledLayout(view));

    const auto places = [&] {
        QStringList found{QStringLiteral("sheet at %1,%2 %3×%4")
                              .arg(view->x()).arg(view->y()).arg(view->width()).arg(view->height())};
        for (const char *name : {"chooseFile", "cancel", "import"}) {
            const QWidget *control = button(*view, name);
            const QPoint at = control->mapToGlobal(QPoint(0, 0));
            found.append(QStringLiteral("%1 at %2,%3").arg(QString::fromLatin1(name)).arg(at.x()).arg(at.y()));
        }
        return found;
    };
    const QStringList before = places();
    QAbstractButton *import = button(*view, "import");
    const QPoint aim = import->mapToGlobal(import->rect().center());
    QTest::mouseClick(import, Qt::LeftButton, {}, import->rect().center());
    ASSERT_TRUE(settle([&] { return view->model().error().has_value(); }, 30000));
    ASSERT_TRUE(test::waitForSettledLayout(view));
    const auto *banner = view->findChild<ErrorBanner *>(QStringLiteral("errorBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(places(), before);
    EXPECT_EQ(QApplication::widgetAt(aim), import) << "a second click where the user aimed misses Import";
    const QStringList problems = layoutProblems(view);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM @shelf ORDER BY id")), QStringList{QStringLiteral("1")})
        << "the refused run left nothing behind";
}

TEST_P(ImportSheetScreen, CancelAndEscapeRollTheRunBack)
{
    open(QStringLiteral("CREATE TABLE @counted (n integer); INSERT INTO @counted VALUES (0)"));
    const QString path = writeFile(folder, QStringLiteral("many.csv"), numbersFile(20000));

    // Cancel in the progress row: the sheet stays, the banner says so, nothing stays.
    ImportSheet &view = *showSheet();
    choose(view, path);
    ASSERT_TRUE(pick(view.findChild<QComboBox *>(QStringLiteral("targetTable")),
                     displayName(screen->ref(QStringLiteral("counted")))));
    QTest::mouseClick(button(view, "modeExisting"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return view.model().canImport(); }));
    // A rebuilt mapping's earlier pickers are still around until deleted later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList changeableBefore = changeableControls(view);
    EXPECT_TRUE(changeableBefore.contains(QStringLiteral("QComboBox"))) << "the mapping's pickers";
    EXPECT_TRUE(changeableBefore.contains(QStringLiteral("hasHeader")));
    bool progressShown = false;
    QStringList changeableWhileRunning;
    QObject::connect(&view.model(), &CSVImport::importedChanged, &view, [&] {
        if (view.model().imported() < 500 || progressShown)
            return;
        // What the run reads stays as it started.
        changeableWhileRunning = changeableControls(view);
        progressShown = labelText(view, "progress") == QStringLiteral("Imported 500 rows…");
        QTimer::singleShot(0, &view, [&] { QTest::mouseClick(button(view, "stopImport"), Qt::LeftButton); });
    });
    QTest::mouseClick(button(view, "import"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return view.model().error().has_value(); }, 30000));
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(changeableWhileRunning, QStringList());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(changeableControls(view), changeableBefore) << "all changeable again once the run ended";
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(view.findChild<ErrorBanner *>(QStringLiteral("errorBanner"))->findChild<QLabel *>(QStringLiteral("message"))->text(),
              QStringLiteral("Cancelled"));
    EXPECT_FALSE(view.model().finished());
    EXPECT_TRUE(button(view, "import")->isEnabled());
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM @counted")), QStringList{QStringLiteral("1")});

    // Escape during a new-table run closes the sheet; the run stops and takes the table.
    QTest::mouseClick(button(view, "modeNewTable"), Qt::LeftButton);
    auto *name = view.findChild<QLineEdit *>(QStringLiteral("tableName"));
    const TableRef created = screen->ref(QStringLiteral("fresh"));
    screen->tables.append(QStringLiteral("fresh"));
    name->selectAll();
    QTest::keyClicks(name, created.name);
    if (auto *schema = view.findChild<QComboBox *>(QStringLiteral("schema"))) {
        ASSERT_TRUE(pick(schema, *created.schema));
    }
    const QPointer<CSVImport> model(&view.model());
    EXPECT_TRUE(changeableControls(view).contains(QStringLiteral("QCheckBox"))) << "the columns' boxes";
    std::optional<QStringList> newTableChangeable;
    QObject::connect(model, &CSVImport::importedChanged, &view, [&] {
        if (model->imported() >= 500 && !newTableChangeable)
            newTableChangeable = changeableControls(view);
        if (model->imported() >= 500 && view.isVisible())
            QTimer::singleShot(0, &view, [&] { QTest::keyClick(&view, Qt::Key_Escape); });
    });
    QTest::mouseClick(button(view, "import"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return !view.isVisible(); }, 30000));
    EXPECT_EQ(newTableChangeable, QStringList());
    sheet.reset(); // the window lets a closed sheet go; the model stays until it rolled back
    ASSERT_TRUE(settle([&] { return !model || !model->importing(); }, 30000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(model) << "the model outlived its run";
    EXPECT_FALSE(screen->session->bulkWriter().has_value());
    EXPECT_FALSE(screen->session->inTransaction());
    test::runTask(screen->session->refreshSchema());
    for (const TableInfo &table : screen->session->allTables())
        EXPECT_NE(table.ref.name, created.name) << "the new table stayed";
}

// Import waits while another file is read: its rows are not known yet, and a run started
// then would race the file's arrival. Closing the sheet then leaves nothing running behind
// it; the model goes once the file is read.
TEST_P(ImportSheetScreen, ImportWaitsForTheFileBeingRead)
{
    // The schema tree lists a schema once it holds a table.
    open(QStringLiteral("CREATE TABLE @other (x integer)"));
    ImportSheet &view = *showSheet();
    choose(view, writeFile(folder, QStringLiteral("first.csv"), numbersFile(3)));
    auto *name = view.findChild<QLineEdit *>(QStringLiteral("tableName"));
    const TableRef table = screen->ref(QStringLiteral("waited"));
    screen->tables.append(QStringLiteral("waited"));
    name->selectAll();
    QTest::keyClicks(name, table.name);
    if (auto *schema = view.findChild<QComboBox *>(QStringLiteral("schema"))) {
        ASSERT_TRUE(pick(schema, *table.schema));
    }
    ASSERT_TRUE(button(view, "import")->isEnabled());

    const QString second = writeFile(folder, QStringLiteral("second.csv"), numbersFile(20000));
    startChoosing(view, second);
    ASSERT_TRUE(view.model().loading());
    EXPECT_FALSE(button(view, "import")->isEnabled());
    ASSERT_TRUE(settle([&] { return !view.model().loading(); }, 30000));
    EXPECT_EQ(labelText(view, "rowCount"), QStringLiteral("· ") + QLocale().toString(20000) + QStringLiteral(" rows"));
    EXPECT_TRUE(button(view, "import")->isEnabled());

    // Import pressed while a third file is read, then Cancel.
    startChoosing(view, writeFile(folder, QStringLiteral("third.csv"), numbersFile(20000)));
    ASSERT_TRUE(view.model().loading());
    QTest::mouseClick(button(view, "import"), Qt::LeftButton);
    EXPECT_FALSE(view.model().importing());
    const QPointer<CSVImport> model(&view.model());
    QTest::mouseClick(button(view, "cancel"), Qt::LeftButton);
    EXPECT_FALSE(view.isVisible());
    sheet.reset(); // the window lets a closed sheet go
    ASSERT_TRUE(drainEventsUntil([&] { return !model; }, std::chrono::seconds(30)));
    EXPECT_FALSE(screen->session->bulkWriter().has_value());
    EXPECT_FALSE(screen->session->inTransaction());
    test::runTask(screen->session->refreshSchema());
    for (const TableInfo &existing : screen->session->allTables())
        EXPECT_NE(existing.ref.name, table.name) << "a run started behind the closed sheet";
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportSheetScreen, ::testing::Values(Engine::sqlite, Engine::postgres, Engine::mariadb),
                         [](const auto &info) { return std::string(engineName(info.param)); });

} // namespace
