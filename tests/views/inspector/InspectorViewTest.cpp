/*
 * Drives an InspectorView through its TabModel and checks the fields, the cell editor or the
 * placeholder it shows. A selection, a staged edit or another chosen result changes the tab, and
 * the view follows; text typed into a field travels the other way, into the tab's pending changes.
 * Table tests go through InspectedTable, while the last two put a view on a query tab directly.
 * Field widgets can be replaced when the tab changes, so the tests ask field() again after a
 * change instead of keeping a pointer.
 */
#include "views/inspector/InspectorTestSupport.h"

#include "session/SessionTestSupport.h"
#include "support/RunTask.h"
#include "views/inspector/CellEditor.h"
#include "views/inspector/FormField.h"
#include "views/shared/ExactTextArea.h"
#include "views/shared/ContentUnavailableView.h"
#include "views/shared/SegmentedControl.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// With a declared key the listed fields are exactly these three, in this order. A table without
// one brings a hidden column along, as RowAddressColumnIsNotAField shows.
const QString kColumns = QStringLiteral("id INTEGER PRIMARY KEY, name TEXT, note TEXT");
// On the page these rows have the ids 0, 1 and 2, not their keys 1, 2 and 3. select() and
// fixture->row() take the key as text, while setSelection() takes page ids.
const QString kRows = QStringLiteral("(1, 'ann', NULL), (2, 'bob', 'x'), (3, 'cy', 'y')");

// Empty when the view has no placeholder, so a missing one fails the title comparison instead of
// dereferencing null.
QString placeholderTitle(const InspectorView &view)
{
    return view.placeholder() ? view.placeholder()->title() : QString();
}

} // namespace

TEST(InspectorViewTest, OneRowFieldByFieldOnEachEngine)
{
    for (Engine engine : kEngines) {
        SCOPED_TRACE(engineName(engine));
        InspectedTable table(EditFixture::open(engine, kColumns, kRows));
        // An engine whose fixture did not open is passed over, and the loop goes on with the next
        // one.
        if (!table)
            continue;
        EXPECT_EQ(placeholderTitle(*table.view), QStringLiteral("No row selected"));
        table.select(QStringLiteral("2"));
        EXPECT_EQ(table.view->placeholder(), nullptr);
        EXPECT_EQ(table.listedNames(), (QStringList{"id", "name", "note"}));
        FormField *name = table.field(QStringLiteral("name"))->formField();
        // formField() is null for a read-only row, so this also shows that the value can be
        // edited.
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->editor()->text(), QStringLiteral("bob"));
        EXPECT_FALSE(table.field(QStringLiteral("name"))->showsEdited());

        // Staging elsewhere (the grid) replaces the field with the new value, marked edited.
        table.tab().edit(table.fixture->row(QStringLiteral("2")), table.fixture->column(QStringLiteral("name")),
                         QStringLiteral("bo"));
        // Looked up again because `name` still points at the field that was replaced and must not
        // be read from here on.
        FormField *renamed = table.field(QStringLiteral("name"))->formField();
        EXPECT_EQ(renamed->editor()->text(), QStringLiteral("bo"));
        EXPECT_TRUE(table.field(QStringLiteral("name"))->showsEdited());

        // Several rows, and a row id that is not on the page.
        table.tab().setSelection({0, 1, 2});
        EXPECT_EQ(placeholderTitle(*table.view), QStringLiteral("3 rows selected"));
        table.tab().setSelection({99});
        EXPECT_EQ(placeholderTitle(*table.view), QStringLiteral("No row selected"));
    }
}

TEST(InspectorViewTest, StagedInsertAndRowStagedForDeletion)
{
    InspectedTable table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    ASSERT_TRUE(table);
    table.tab().addRow();
    // The first staged insert has the row id -1, apart from the page rows, whose ids start at 0.
    table.tab().setSelection({-1});
    ASSERT_EQ(table.view->placeholder(), nullptr);
    for (const QString &name : {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("note")}) {
        FieldRow *field = table.field(name);
        // Every field counts as edited before anything is typed, since the whole row is staged. A
        // value not given yet appears as the placeholder text NULL in an empty editor.
        EXPECT_TRUE(field->showsEdited()) << name.toStdString();
        ASSERT_NE(field->formField(), nullptr) << name.toStdString();
        EXPECT_EQ(field->formField()->editor()->placeholderText(), QStringLiteral("NULL"));
    }
    QTest::keyClicks(table.field(QStringLiteral("name"))->formField()->editor(), QStringLiteral("dee"));
    // The value is checked after Return, and in the insert's own values, as there is no page row
    // whose edit it could be.
    QTest::keyClick(table.field(QStringLiteral("name"))->formField()->editor(), Qt::Key_Return);
    EXPECT_EQ(table.tab().pending().inserts.first().values.value(QStringLiteral("name")), Cell(QStringLiteral("dee")));

    // A row staged for deletion is read-only in both modes.
    const ResultRow bob = table.fixture->row(QStringLiteral("2"));
    table.tab().deleteRows({bob.id});
    // deleteRows() only stages the deletion, so the row is still on the page and can be selected.
    table.tab().setSelection({bob.id});
    EXPECT_EQ(table.field(QStringLiteral("name"))->formField(), nullptr);
    ASSERT_NE(table.field(QStringLiteral("name"))->valueText(), nullptr);
    EXPECT_EQ(table.field(QStringLiteral("name"))->valueText()->text(), QStringLiteral("bob"));
    QTest::mouseClick(table.view->modeSwitch()->segment(1), Qt::LeftButton);
    // Cell mode needs a column as well as a row before there is a cell editor to look at.
    table.tab().setSelectedColumn(table.fixture->column(QStringLiteral("name")).index);
    ASSERT_NE(table.view->cellEditor(), nullptr);
    EXPECT_FALSE(table.view->cellEditor()->textArea()->isEnabled());
    EXPECT_EQ(table.view->cellEditor()->saveButton(), nullptr);
}

TEST(InspectorViewTest, RowAddressColumnIsNotAField)
{
    for (Engine engine : {Engine::sqlite, Engine::postgres}) {
        SCOPED_TRACE(engineName(engine));
        // No primary key is declared here, which is what makes the result carry a column that the
        // table itself does not have.
        InspectedTable table(EditFixture::open(engine, QStringLiteral("name TEXT, note TEXT"),
                                               QStringLiteral("('ann', 'x')")));
        if (!table)
            continue;
        // Also guards the dereference of begin() further down, which needs at least one hidden
        // index.
        ASSERT_FALSE(table.tab().hiddenColumnIndexes().isEmpty());
        table.tab().setSelection({0});
        EXPECT_EQ(table.listedNames(), (QStringList{"name", "note"}));
        // In Cell mode the hidden column is not offered, and choosing it shows no cell.
        QTest::mouseClick(table.view->modeSwitch()->segment(1), Qt::LeftButton);
        // One entry more than the two listed fields; offering the hidden column too would make it
        // four.
        EXPECT_EQ(table.view->fieldPicker()->count(), 3);
        table.tab().setSelectedColumn(*table.tab().hiddenColumnIndexes().begin());
        ASSERT_NE(table.view->noCellPlaceholder(), nullptr);
        EXPECT_EQ(table.view->noCellPlaceholder()->title(), QStringLiteral("No cell selected"));
    }
}

TEST(InspectorViewTest, FieldSearchIsTrimmedAndIgnoresCase)
{
    // The term "name" is in "Name" only when case is ignored, is inside "nickname", and is not in
    // "id", so each column tests a different outcome.
    InspectedTable table(EditFixture::open(Engine::sqlite, QStringLiteral("id INTEGER PRIMARY KEY, Name TEXT, nickname TEXT"),
                                           QStringLiteral("(1, 'ann', 'a')")));
    ASSERT_TRUE(table);
    table.select(QStringLiteral("1"));
    QLineEdit *search = table.view->fieldSearch();
    EXPECT_TRUE(table.view->clearSearchButton()->isHidden());
    QTest::keyClicks(search, QStringLiteral(" "));
    EXPECT_FALSE(table.view->clearSearchButton()->isHidden()); // any character, spaces included
    // A lone space trims to an empty term, which filters nothing, although the clear button
    // already reacts to the raw text.
    EXPECT_EQ(table.listedNames(), (QStringList{"id", "Name", "nickname"}));
    // The space typed before is still in front of the word, so nothing would match without
    // trimming.
    QTest::keyClicks(search, QStringLiteral("NAME\t"));
    EXPECT_EQ(table.listedNames(), (QStringList{"Name", "nickname"}));
    EXPECT_EQ(table.view->noSearchResults(), nullptr);

    search->setText(QStringLiteral("zzz"));
    ASSERT_NE(table.view->noSearchResults(), nullptr);
    EXPECT_TRUE(table.view->noSearchResults()->title().contains(QStringLiteral("zzz")));
    // Clearing has to empty the text and lift the filter as well, which brings all three fields
    // back.
    QTest::mouseClick(table.view->clearSearchButton(), Qt::LeftButton);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(table.listedNames().size(), 3);
}

TEST(InspectorViewTest, QueryTabIsReadOnlyAndFollowsTheChosenResult)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
    connectOrFail(session);
    TabModel *tab = session->newQueryTab(QStringLiteral("SELECT 1 AS a, 'x' AS b; SELECT 2 AS c"));
    // runTask() returns once the script has ended, so both results are there to be counted.
    runTask(tab->runScript());
    ASSERT_EQ(tab->results().size(), 2);
    InspectorView view(tab);
    view.show();
    tab->setSelection({0});
    EXPECT_EQ(view.fieldList()->fields().size(), 1); // the last result is chosen
    EXPECT_EQ(view.fieldList()->fields().first().name, QStringLiteral("c"));
    // Fields of a query result have no form field; their value is in valueText() instead.
    EXPECT_EQ(view.fieldList()->madeRows().first()->formField(), nullptr);
    EXPECT_EQ(view.fieldList()->madeRows().first()->valueText()->text(), QStringLiteral("2"));

    // No new selection is made: the inspector has to show the chosen result's own row, with the
    // columns a and b.
    tab->setSelectedResultIndex(0);
    EXPECT_EQ(view.fieldList()->fields().size(), 2);
    EXPECT_EQ(view.fieldList()->madeRows().at(1)->valueText()->text(), QStringLiteral("x"));
    // Only the indexes 0 and 1 exist, so this one names no result and the view must fall back to
    // its placeholder.
    tab->setSelectedResultIndex(5);
    EXPECT_EQ(placeholderTitle(view), QStringLiteral("No row selected"));
}

TEST(InspectorViewTest, ManyFieldsAreMadeAsTheyScrollIntoView)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
    TabModel *tab = session->newQueryTab();
    QueryResult wide;
    ResultRow row{0, {}};
    for (qint64 i = 0; i < 1600; ++i) {
        wide.columns.append(ColumnMeta{i, QStringLiteral("c%1").arg(i), QStringLiteral("text")});
        row.values.append(QString::number(i));
    }
    wide.rows.append(row);
    // The wide result is handed to the tab directly, so the test runs no query and needs no open
    // connection.
    tab->setResults({wide});
    tab->setSelection({0});
    InspectorView view(tab);
    view.resize(320, 600);
    view.show();
    QCoreApplication::processEvents();
    const qsizetype first = view.fieldList()->madeRows().size();
    EXPECT_GT(first, 0);
    // A loose ceiling: 100 fields in a window 600 pixels high would leave 6 pixels for each.
    EXPECT_LT(first, 100);
    QScrollBar *bar = view.fieldList()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_GT(view.fieldList()->madeRows().size(), first);
    // Jumping to the end makes the fields there, but those skipped on the way stay unmade, so the
    // total remains below 1600.
    EXPECT_LT(view.fieldList()->madeRows().size(), 1600);
}
