#include "session/EditFixture.h"
#include "session/TestConnection.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "views/results/GridCellEditor.h"
#include "layoutcheck/LayoutCheck.h"
#include "views/table/FKPickerView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QListWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// A SQLite table of people referenced by a table of orders, with a session whose
// connection counts the statements it is given.
struct PickerTables {
    PickerTables()
        : fixture(EditFixture::open(Engine::sqlite, QStringLiteral("id INTEGER PRIMARY KEY, name TEXT, code TEXT"),
                                    QStringLiteral("(1, 'ann', 'A1'), (2, 'bob', NULL), (3, 'cy', 'C3')")))
    {
        if (!fixture)
            return;
        orders = fixture->name + QStringLiteral("_orders");
        fixture->outside(QStringLiteral("CREATE TABLE \"") + orders + QStringLiteral("\" (id INTEGER PRIMARY KEY, owner "
                                                                                     "INTEGER REFERENCES \"")
                         + fixture->name + QStringLiteral("\"(id))"));
        fixture->outside(QStringLiteral("INSERT INTO \"") + orders + QStringLiteral("\" VALUES (10, 2)"));
        fixture->session->disconnect();
        fixture->session->setOpener(testOpener({}, opened));
        connectOrFail(fixture->session);
        const QList<ForeignKeyInfo> keys =
            runTask(fixture->session->foreignKeys(TableRef{std::nullopt, orders, false}));
        EXPECT_EQ(keys.size(), 1);
        key = keys.value(0);
    }
    ~PickerTables()
    {
        if (fixture)
            fixture->other->run(QStringLiteral("DROP TABLE IF EXISTS \"") + orders + u'"');
    }

    // The page reads the connection was given.
    QStringList pageReads() const
    {
        QStringList reads;
        for (const QString &script : opened->last()->scripts) {
            if (script.startsWith(QStringLiteral("SELECT * FROM")))
                reads.append(script);
        }
        return reads;
    }

    std::unique_ptr<EditFixture> fixture;
    OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
    QString orders;
    ForeignKeyInfo key;
};

bool loaded(const FKPickerView &picker)
{
    return !picker.showsProgress();
}

class FKPickerViewTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tables.fixture); }

    // Shows the picker as a cell holding `current` opens it on `key`; its picks land in
    // `picked`.
    FKPickerView &showPicker(const ForeignKeyInfo &key, const QString &current)
    {
        shown = std::make_unique<FKPickerView>(tables.fixture->session, key, current,
                                               [this](const QString &value) { picked.append(value); });
        shown->show();
        return *shown;
    }

    PickerTables tables;
    QStringList picked;
    std::unique_ptr<FKPickerView> shown;
};

} // namespace

TEST_F(FKPickerViewTest, OneQueryAfterABurstOfKeysAndWhatTheRowsShow)
{
    FKPickerView &picker = showPicker(tables.key, QStringLiteral("2"));
    EXPECT_TRUE(picker.showsProgress());
    EXPECT_EQ(picker.searchField()->placeholderText(), QStringLiteral("Search ") + tables.fixture->name);
    ASSERT_TRUE(viewtest::settle([&] { return loaded(picker); }));
    EXPECT_EQ(tables.pageReads().size(), 1);
    EXPECT_EQ(picker.shownRows(), (QStringList{"1 ann · A1", "2 bob · NULL", "3 cy · C3"}));
    EXPECT_EQ(picker.highlightedRow(), 1); // the caller's current value
    EXPECT_EQ(picker.footer()->text(), QStringLiteral("3 matches"));

    // Typing quickly asks once, after the last key.
    QTest::keyClicks(picker.searchField(), QStringLiteral("ann"));
    ASSERT_TRUE(viewtest::settle([&] { return picker.list()->count() == 1; }));
    QTest::qWait(400);
    EXPECT_EQ(tables.pageReads().size(), 2);
    EXPECT_EQ(picker.footer()->text(), QStringLiteral("1 match"));
    EXPECT_EQ(picker.highlightedRow(), -1);

    QTest::keyClicks(picker.searchField(), QStringLiteral("zz"));
    ASSERT_TRUE(viewtest::settle([&] { return picker.list()->count() == 0; }));
    EXPECT_EQ(picker.footer()->text(), QStringLiteral("0 matches"));

    picker.searchField()->clear();
    ASSERT_TRUE(viewtest::settle([&] { return picker.list()->count() == 3; }));
    QListWidget *list = picker.list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(picked, QStringList{"3"});
}

TEST_F(FKPickerViewTest, TheArrowsChooseARowAndReturnPicksIt)
{
    FKPickerView &picker = showPicker(tables.key, QStringLiteral("2"));
    ASSERT_TRUE(viewtest::settle([&] { return loaded(picker); }));
    QLineEdit *search = picker.searchField();

    QTest::keyClick(search, Qt::Key_Down); // on from the current value's row
    QTest::keyClick(search, Qt::Key_Down); // stays on the last row
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(picked, QStringList{"3"});
    QTest::keyClick(search, Qt::Key_Up);
    QTest::keyClick(search, Qt::Key_Up);
    QTest::keyClick(search, Qt::Key_Up);
    QTest::keyClick(picker.list(), Qt::Key_Enter); // from the list itself too
    EXPECT_EQ(picked, (QStringList{"3", "1"}));

    // A new search starts without a chosen row: Return picks nothing.
    QTest::keyClicks(search, QStringLiteral("cy"));
    ASSERT_TRUE(viewtest::settle([&] { return picker.list()->count() == 1; }));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(picked.size(), 2);
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(picked.last(), QStringLiteral("3"));
}

TEST_F(FKPickerViewTest, ValuesShowAsTheyAreNeverAsMarkup)
{
    tables.fixture->outside(QStringLiteral("UPDATE \"") + tables.fixture->name
                            + QStringLiteral("\" SET name = '<b>hi</b>', code = 'x &lt; y' WHERE id = 1"));
    FKPickerView &picker = showPicker(tables.key, QString());
    ASSERT_TRUE(viewtest::settle([&] { return loaded(picker); }));
    EXPECT_EQ(viewtest::literalTexts(picker.list(), QStringLiteral("<b>hi</b>")),
              QStringList{QStringLiteral("<b>hi</b> · x &lt; y")});
}

// A row whose other values run past the picker's width is shortened with "…" at its
// edge and shows them whole on hover; no row runs past the list.
TEST_F(FKPickerViewTest, ALongRowIsShortenedAtTheEdgeAndWholeOnHover)
{
    const QString json = QStringLiteral("{\"tier\":\"gold\",\"tags\":[\"early\",\"wholesale\",\"newsletter\"],"
                                        "\"since\":\"2019-04-01\"}");
    tables.fixture->outside(QStringLiteral("UPDATE \"") + tables.fixture->name + QStringLiteral("\" SET name = '")
                            + json + QStringLiteral("' WHERE id = 1"));
    FKPickerView &picker = showPicker(tables.key, QString());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    ASSERT_TRUE(viewtest::settle([&] { return loaded(picker) && picker.list()->count() == 3; }));
    QStringList problems;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(&picker)).isEmpty(); }, 5000))
        << problems.join(u'\n').toStdString();
    const QString whole = json + QStringLiteral(" · A1");
    QLabel *shortened = nullptr;
    for (QLabel *label : picker.list()->findChildren<QLabel *>()) {
        if (label->toolTip().contains(QStringLiteral("wholesale")))
            shortened = label;
    }
    ASSERT_TRUE(shortened);
    EXPECT_TRUE(shortened->text().endsWith(QChar(0x2026))) << shortened->text().toStdString();
    EXPECT_TRUE(shortened->toolTip().contains(whole)) << shortened->toolTip().toStdString();
}

TEST_F(FKPickerViewTest, TheCurrentRowReadsAsWellAsTheOthers)
{
    FKPickerView &picker = showPicker(tables.key, QStringLiteral("1"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    ASSERT_TRUE(viewtest::settle([&] { return loaded(picker) && picker.list()->count() == 3; }));
    ASSERT_EQ(picker.list()->currentRow(), 0);
    QStringList problems;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(&picker)).isEmpty(); }, 5000))
        << problems.join(u'\n').toStdString();
}

// The current row stands on the desktop's selection. On a dark desktop its texts, in the
// row's own colours, read at 2.2:1 on the light blue, and a row the arrows moved to kept
// its grey on either desktop: the selected row's texts read wherever the selection goes.
TEST_F(FKPickerViewTest, TheSelectedRowReadsOnBothDesktopsWhereverTheArrowsTakeIt)
{
    const viewtest::TourDesktop desktop;
    for (const auto &[appearance, palette] : viewtest::tourPalettes()) {
        SCOPED_TRACE(appearance);
        desktop.use(palette);
        FKPickerView &picker = showPicker(tables.key, QStringLiteral("1"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
        ASSERT_TRUE(viewtest::settle([&] { return loaded(picker) && picker.list()->count() == 3; }));
        ASSERT_EQ(picker.list()->currentRow(), 0);
        QStringList problems;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(&picker)).isEmpty(); }, 5000)) << problems.join(u'\n').toStdString();

        QTest::keyClick(picker.searchField(), Qt::Key_Down);
        ASSERT_EQ(picker.list()->currentRow(), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(&picker)).isEmpty(); }, 5000)) << "a row down: " << problems.join(u'\n').toStdString();
    }
}

TEST_F(FKPickerViewTest, NullReferencedValuesAndARefusalThatKeepsTheRows)
{
    // A key onto a column that holds NULL: it shows as "NULL", is never highlighted, and
    // picks as empty text.
    ForeignKeyInfo onCode = tables.key;
    onCode.refColumn = QStringLiteral("code");
    FKPickerView &picker = showPicker(onCode, QString());
    ASSERT_TRUE(viewtest::settle([&] { return loaded(picker); }));
    EXPECT_EQ(picker.shownRows(), (QStringList{"NULL 2 · bob", "A1 1 · ann", "C3 3 · cy"}));
    EXPECT_EQ(picker.highlightedRow(), -1);
    QListWidget *list = picker.list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(picked, QStringList{QString()});

    tables.fixture->session->disconnect();
    QTest::keyClicks(picker.searchField(), QStringLiteral("a"));
    ASSERT_TRUE(viewtest::settle([&] { return !picker.errorText()->isHidden(); }));
    EXPECT_EQ(picker.errorText()->text(), QStringLiteral("Not connected"));
    EXPECT_EQ(picker.list()->count(), 3);
}

// A first search that fails has no rows to keep: the picker shows the error alone, not a
// busy indicator still turning under it.
TEST_F(FKPickerViewTest, AFailedFirstSearchShowsItsErrorWithoutABusyIndicator)
{
    tables.fixture->session->disconnect();
    FKPickerView &picker = showPicker(tables.key, QString());
    ASSERT_TRUE(viewtest::settle([&] { return !picker.errorText()->isHidden(); }));
    EXPECT_EQ(picker.errorText()->text(), QStringLiteral("Not connected"));
    EXPECT_FALSE(picker.showsProgress());
    const QStringList problems = layoutProblems(&picker);
    EXPECT_FALSE(problems.join(u'\n').contains(QStringLiteral("busy indicator"))) << problems.join(u'\n').toStdString();
}

TEST_F(FKPickerViewTest, GridCellEditorOffersThePickerAndStagesThePick)
{
    // A tab on the referencing table.
    TabState state;
    state.kind = TabKind::forTable(TableRef{std::nullopt, tables.orders, false});
    TabModel tab(state, tables.fixture->session);
    runTask(tab.loadMetadata());
    runTask(tab.loadPage(false));
    ASSERT_TRUE(tab.result());
    const ResultRow row = tab.result()->rows.first();
    const ColumnMeta owner = tab.result()->columns.at(1);
    const ColumnMeta id = tab.result()->columns.at(0);

    GridCellEditor plain(&tab, row, id);
    EXPECT_TRUE(plain.actions().isEmpty());

    tab.setEditingCell(CellAddress{row.id, owner.index});
    GridCellEditor editor(&tab, row, owner);
    editor.show();
    ASSERT_EQ(editor.actions().size(), 1);
    QAction *pick = editor.actions().first();
    EXPECT_EQ(pick->toolTip(), QStringLiteral("Pick a ") + tables.fixture->name + QStringLiteral(" row (Alt+Down)"));
    pick->trigger();
    FKPickerView *picker = editor.findChild<FKPickerView *>();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    ASSERT_TRUE(viewtest::settle([&] { return picker->list()->count() == 3; }));
    EXPECT_EQ(picker->highlightedRow(), 1);
    QListWidget *list = picker->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    const auto key = tab.rowKey(row);
    ASSERT_TRUE(key);
    EXPECT_EQ(tab.pending().value(*key, QStringLiteral("owner")), std::optional<Cell>(Cell(QStringLiteral("1"))));
    EXPECT_FALSE(tab.editingCell().has_value());
}

// A cell near the grid's right and bottom edges, with a pane of labels beside the grid:
// the picker opens over the grid, above the cell where there is no room under it, inside
// the window, and lies over none of the pane's labels.
TEST_F(FKPickerViewTest, ThePickerOpensOverItsGridInsideTheWindow)
{
    TabState state;
    state.kind = TabKind::forTable(TableRef{std::nullopt, tables.orders, false});
    TabModel tab(state, tables.fixture->session);
    runTask(tab.loadMetadata());
    runTask(tab.loadPage(false));
    ASSERT_TRUE(tab.result());
    const ResultRow row = tab.result()->rows.first();
    const ColumnMeta owner = tab.result()->columns.at(1);
    tab.setEditingCell(CellAddress{row.id, owner.index});

    QWidget window;
    window.setGeometry(0, 0, 900, 600);
    auto *columns = new QHBoxLayout(&window);
    auto *grid = new QTableView;
    columns->addWidget(grid, 1);
    auto *inspector = new QLabel(QStringLiteral("Inspector: owner, code, name"));
    inspector->setObjectName(QStringLiteral("inspector"));
    inspector->setFixedWidth(300);
    columns->addWidget(inspector);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *editor = new GridCellEditor(&tab, row, owner, grid->viewport());
    editor->setGeometry(grid->viewport()->width() - 120, grid->viewport()->height() - 30, 120, 24);
    editor->show();

    ASSERT_TRUE(editor->openPicker());
    auto *picker = editor->findChild<FKPickerView *>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    ASSERT_TRUE(viewtest::settle([&] { return picker->list()->count() == 3; }));
    const QRect frame = picker->frameGeometry();
    const QRect gridRect(grid->mapToGlobal(QPoint(0, 0)), grid->size());
    EXPECT_TRUE(gridRect.contains(frame)) << "picker " << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x'
                                          << frame.height();
    EXPECT_LE(frame.bottom(), editor->mapToGlobal(QPoint(0, 0)).y()) << "above the cell";
    const QStringList problems = layoutProblems(picker);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    picker->close();
}

// A search that fails before any rows came shows its error in a picker as high as the
// search field and the error, not in the room of fifty rows.
TEST_F(FKPickerViewTest, AnErrorWithoutRowsTakesOnlyTheRoomItNeeds)
{
    tables.fixture->session->disconnect();
    FKPickerView &picker = showPicker(tables.key, QString());
    const int withRows = picker.height();
    ASSERT_TRUE(viewtest::settle([&] { return !picker.errorText()->isHidden(); }));
    EXPECT_LT(picker.height(), withRows / 2);
    EXPECT_TRUE(picker.errorText()->isVisible());
    EXPECT_GE(picker.height(), picker.searchField()->height() + picker.errorText()->height());
    const QStringList problems = layoutProblems(&picker);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}
