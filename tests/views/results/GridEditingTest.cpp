/*
 * Drives real grid widgets with synthetic keys, clicks and menu triggers, then checks what reached
 * the tab: the editing cell, the staged edits, inserts and deletes, the selection and, in several
 * tests, the rows in the database after an apply. `TableGrid` ties the parts together: it opens a
 * fixture table, loads its metadata and a page, and shows a grid on the resulting tab. Input goes
 * to the table widget or to the cell editor, both change the state held by the `TabModel`, and the
 * assertions mostly read that state back through the helpers. Rows are named by key text in the
 * tests, by row id in the tab and by display row in the grid, so the helpers translate between
 * them. Keys depend on focus, so a grid is loaded, shown and given focus before it is typed into.
 */
#include "views/results/GridTestSupport.h"

#include "views/LongTexts.h"

#include "session/EditFixture.h"
#include "session/TabTestSupport.h"
#include "support/EventWait.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "views/results/GridCellDelegate.h"
#include "views/results/GridCellEditor.h"
#include "layoutcheck/LayoutCheck.h"
#include "views/shared/SystemColors.h"
#include "views/shared/TableEditCommit.h"
#include "views/table/FKPickerView.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// Lists the top level only: a submenu contributes its own title, such as "Copy Row As", but not
// the formats inside it. The menu's order is kept, so comparing with a full list also pins the
// order of the entries.
QStringList entries(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        // A separator is an action too and would otherwise add an item of its own to the list.
        if (!action->isSeparator())
            texts.append(action->text());
    }
    return texts;
}

// Searches depth first for an exact text and answers the first match, or nullptr. An action's own
// text is compared before its submenu is entered, so a submenu title can be found as well as what
// is inside it.
QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
        // This step reaches nested entries such as "CSV" and "SQL INSERT", which `entries` leaves
        // out.
        if (action->menu()) {
            if (QAction *inner = entry(action->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

// A table tab on a real table, its grid built the way the table tab builds it.
class TableGrid {
public:
    // Takes over the fixture and leaves the grid shown and active. The order matters: the options
    // read the tab's editability and hidden columns once, and the grid dereferences the tab's
    // result, so both loads have to finish before either is used.
    explicit TableGrid(std::unique_ptr<EditFixture> opened) : fixture(std::move(opened))
    {
        runTask(fixture->tab->loadMetadata());
        fixture->loadPage();
        TabModel *tab = fixture->tab.get();
        DataGridOptions options;
        options.editable = tab->isEditable();
        options.hiddenColumns = tab->hiddenColumnIndexes();
        // A filter chosen in the menu is only recorded, not run, so the page stays as it was. The
        // lambda holds `this`, so the object must stay at the address where it was constructed.
        options.onFilter = [this](const QString &name, const Cell &value) { filtered.append({name, value}); };
        grid = std::make_unique<DataGridView>(tab, *tab->result(), options);
        grid->resize(900, 300);
        grid->show();
        grid->activateWindow();
        // Key focus needs an active window. This is an EXPECT because a fatal gtest assertion
        // returns from its function and cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(grid.get()));
    }

    TabModel &tab() const { return *fixture->tab; }
    // Translates twice: the name to the fixture column's index, then that index to the model's
    // column. Cell clicks and model indexes take the second number, while `editingCell()` holds
    // the first.
    int modelColumn(const QString &name) const { return grid->model()->modelColumn(fixture->column(name).index); }
    // Selects by a real click instead of setting the tab's selection, so the current cell, the
    // focus and the pointer position change as they would for a user. `id` is the text of the
    // row's key, which is turned into a row id and then a display row.
    void select(const QString &id, const QString &column)
    {
        const int row = grid->model()->displayRow(fixture->row(id).id);
        clickCell(*grid, row, modelColumn(column));
    }
    // The staged value of a cell, or nothing when none is staged.
    std::optional<Cell> staged(const QString &id, const QString &column) const
    {
        // A `Cell` can itself be empty, meaning NULL, so the answer has two levels: an empty outer
        // optional says nothing is staged, a filled one holding an empty `Cell` says NULL is
        // staged. A row without a key also counts as having nothing staged.
        const auto key = tab().rowKey(fixture->row(id));
        return key ? tab().pending().value(*key, column) : std::nullopt;
    }
    // Finds the editor from the tab's state and not from the focus: the editing cell is mapped to
    // a model index and the widget placed on that index is returned. It is nullptr when no cell is
    // being edited, and also while the tab has an editing cell but its widget is not in place yet,
    // which is why some tests wait for it.
    GridCellEditor *editor() const
    {
        const auto cell = tab().editingCell();
        if (!cell)
            return nullptr;
        const QModelIndex index =
            grid->model()->index(grid->model()->displayRow(cell->row), grid->model()->modelColumn(cell->column));
        return qobject_cast<GridCellEditor *>(grid->table()->indexWidget(index));
    }

    // Declared before `grid` so that it is destroyed after it: the grid works on a raw pointer to
    // the tab the fixture owns.
    std::unique_ptr<EditFixture> fixture;
    std::unique_ptr<DataGridView> grid;
    // The column name and value of each filter the menu asked for, in the order they were chosen.
    QList<std::pair<QString, Cell>> filtered;
};

// The tests rely on these exact rows: row 1 has a NULL note for the NULL cases, and "cy" is at
// first the only name starting with c, for the lookup by typed character.
const QString kColumns = QStringLiteral("id INTEGER PRIMARY KEY, name TEXT, note TEXT");
const QString kRows = QStringLiteral("(1, 'ann', NULL), (2, 'bob', 'x'), (3, 'cy', 'y')");

} // namespace

// Editing starts from a single selected row, while Delete takes any number of them, and both
// depend on the grid being editable.
TEST(GridEditingTest, ReturnDeleteAndEditStartRules)
{
    TableGrid table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    table.select(QStringLiteral("2"), QStringLiteral("name"));
    QTest::keyClick(table.grid->table(), Qt::Key_Return);
    ASSERT_TRUE(table.tab().editingCell());
    EXPECT_EQ(table.tab().editingCell()->column, table.fixture->column(QStringLiteral("name")).index);
    ASSERT_NE(table.editor(), nullptr);
    EXPECT_EQ(table.editor()->text(), QStringLiteral("bob"));
    QTest::keyClick(table.editor(), Qt::Key_Escape);
    EXPECT_FALSE(table.tab().editingCell());

    // Two rows: Return starts nothing; Delete stages both.
    table.tab().setSelection({table.fixture->row(QStringLiteral("1")).id, table.fixture->row(QStringLiteral("3")).id});
    table.grid->table()->setFocus();
    QTest::keyClick(table.grid->table(), Qt::Key_Return);
    EXPECT_FALSE(table.tab().editingCell());
    QTest::keyClick(table.grid->table(), Qt::Key_Delete);
    EXPECT_EQ(table.tab().pending().deletes.size(), 2);
    // Display row 0 is the row with id 1, so the grid shows the deletion as a mark on a row that
    // stays in place.
    EXPECT_TRUE(table.grid->model()->index(0, 0).data(DataGridModel::DeletedRole).toBool());

    // A read-only grid of the same rows ignores Delete.
    table.tab().discard();
    // Built with default options on the same tab, so the only difference from the first grid is
    // that `editable` is not set. The discard before it matters: with the two deletions still
    // staged, the final check for an empty pending set would fail whatever Delete did here.
    DataGridView readOnly(&table.tab(), *table.tab().result());
    readOnly.show();
    readOnly.tab()->setSelection({table.fixture->row(QStringLiteral("1")).id});
    readOnly.table()->setFocus();
    QTest::keyClick(readOnly.table(), Qt::Key_Delete);
    EXPECT_TRUE(table.tab().pending().isEmpty());
}

// A row staged for deletion is grey text struck through in red on a red tint. On a dark
// desktop its translucent grey took the tint into its letters: red on dark red. Its text
// and its line read on the ground the cell paints, on either row colour, in both palettes.
TEST(GridEditingTest, ARowStagedForDeletionReadsOnItsTintInBothPalettes)
{
    const viewtest::TourDesktop desktop;
    for (const auto &[appearance, palette] : viewtest::tourPalettes()) {
        SCOPED_TRACE(appearance);
        // The palette is switched before the grid is built, so that each pass makes its widgets
        // and reads its colours under one palette.
        desktop.use(palette);
        TableGrid table(EditFixture::open(Engine::sqlite, kColumns, kRows));
        table.tab().deleteRows({table.fixture->row(QStringLiteral("1")).id, table.fixture->row(QStringLiteral("2")).id});
        QTableView *view = table.grid->table();
        // Two rows are enough for both row colours: row 0 lies on the base colour, and row 1,
        // where `row % 2` is 1, on the alternate one.
        for (int row = 0; row < 2; ++row) {
            const QModelIndex index = view->model()->index(row, table.modelColumn(QStringLiteral("name")));
            ASSERT_TRUE(index.data(DataGridModel::DeletedRole).toBool());
            const QColor text = index.data(Qt::ForegroundRole).value<QBrush>().color();
            EXPECT_EQ(text.alpha(), 255) << "no tint shows through the letters";
            // Stands in for the option the delegate gets while painting. `strikeColor` takes its
            // colours from this item, so the palette, the alternate flag and the background brush
            // have to be those of the row being checked.
            QStyleOptionViewItem item;
            item.initFrom(view);
            item.palette = view->palette();
            item.features = row % 2 ? QStyleOptionViewItem::Alternate : QStyleOptionViewItem::None;
            item.backgroundBrush = index.data(Qt::BackgroundRole).value<QBrush>();
            const QColor rowColour = view->palette().color(row % 2 ? QPalette::AlternateBase : QPalette::Base);
            // The tint is laid over the row's colour first, since contrast has to be measured
            // against the colour that ends up on screen and not against the brush alone. The text
            // is held to a ratio of 4.5, the thinner demand of 3.0 applies to the line through it.
            const QColor ground = SystemColors::over(item.backgroundBrush.color(), rowColour);
            EXPECT_GE(SystemColors::contrastRatio(text, ground), 4.5) << "row " << row;
            EXPECT_GE(SystemColors::contrastRatio(GridCellDelegate::strikeColor(item), ground), 3.0) << "row " << row;
        }
        const QStringList problems = layoutProblems(table.grid.get());
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
}

// Select all covers loaded rows and staged inserts alike, but Delete treats them differently: a
// loaded row is marked for deletion, a staged insert is simply dropped.
TEST(GridEditingTest, SelectAllTakesStagedInsertsAndDeleteStagesEveryRow)
{
    TableGrid table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    table.tab().addRow();
    // Adding a row opens its cell for editing, so editing is ended before the grid gets its
    // shortcuts.
    table.tab().setEditingCell(std::nullopt);
    ASSERT_EQ(table.grid->model()->rowCount(), 4);
    table.grid->table()->setFocus();
    QTest::keyClick(table.grid->table(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(table.tab().selection().size(), 4);
    for (const QString &id : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")})
        EXPECT_TRUE(table.tab().selection().contains(table.fixture->row(id).id)) << id.toStdString();
    // The staged insert has no row in the database yet and goes by the id -1.
    EXPECT_TRUE(table.tab().selection().contains(-1));

    QTest::keyClick(table.grid->table(), Qt::Key_Delete);
    // Of the four selected rows, three become staged deletions and the insert disappears. The row
    // count therefore falls from 4 to 3 and not to 0, because deleted rows stay visible until they
    // are applied.
    EXPECT_EQ(table.tab().pending().deletes.size(), 3);
    EXPECT_TRUE(table.tab().pending().inserts.isEmpty());
    EXPECT_TRUE(table.tab().selection().isEmpty());
    EXPECT_EQ(table.grid->model()->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(table.grid->model()->index(row, 0).data(DataGridModel::DeletedRole).toBool()) << row;
}

// Starts on row 1's name, "ann", and moves to row 2's note, "x". Row and column both differ from
// the clicked cell, so an editor opened by pointer position would fail each of the checks below.
TEST(GridEditingTest, F2AndReturnEditTheCellTheArrowKeysReached)
{
    const struct {
        const char *name;
        Qt::Key key;
    } keys[] = {{"F2", Qt::Key_F2}, {"Return", Qt::Key_Return}};
    for (const auto &k : keys) {
        SCOPED_TRACE(k.name);
        // A new table for each key, so that the second pass does not start with the first one's
        // open editor.
        TableGrid table(EditFixture::open(Engine::sqlite, kColumns, kRows));
        table.select(QStringLiteral("1"), QStringLiteral("name"));
        // The pointer stays over "name" while the keyboard goes one row down and one column right.
        QTest::keyClick(table.grid->table(), Qt::Key_Down);
        QTest::keyClick(table.grid->table(), Qt::Key_Right);
        QTest::keyClick(table.grid->table(), k.key);
        ASSERT_TRUE(table.tab().editingCell());
        EXPECT_EQ(table.tab().editingCell()->row, table.fixture->row(QStringLiteral("2")).id);
        EXPECT_EQ(table.tab().editingCell()->column, table.fixture->column(QStringLiteral("note")).index);
        // The tab's editing cell is checked at once, but the widget on it may take a turn of the
        // event loop to appear.
        ASSERT_TRUE(waitUntil([&] { return bool(table.editor()); }));
        EXPECT_EQ(table.editor()->text(), QStringLiteral("x"));
    }
}

// Runs each way of leaving the editor against a NULL cell and a text cell, and checks two things
// separately: what was staged, and whether the cell is still open.
TEST(GridEditingTest, CellEditorStagesPerWayOut)
{
    enum class Way { returnKey, escape, clickAway, applyCommand, windowSwitch };
    struct Case {
        const char *name;
        const char *column;
        const char *typed; // nullptr: nothing typed
        Way way;
        // std::nullopt here means that nothing is staged, not that NULL is staged. A staged value
        // is written as a `Cell`, so the comparison with `staged()` keeps the two apart.
        std::optional<Cell> expected;
        bool stillEditing = false;
    };
    // An empty text, which is different from NULL. Return on an untouched NULL cell stages it,
    // because Return confirms the empty field as the value; the other ways out leave the NULL
    // alone.
    const Cell empty = QString();
    // The rules in pairs: leaving by click or apply keeps typed text but does not turn an
    // untouched NULL into text, Escape drops what was typed, retyping the same "ann" stages
    // nothing, and switching windows neither stages nor closes.
    const QList<Case> cases = {
        {"NULL, Return", "note", nullptr, Way::returnKey, empty},
        {"NULL, Escape", "note", nullptr, Way::escape, std::nullopt},
        {"NULL, click away", "note", nullptr, Way::clickAway, std::nullopt},
        {"NULL, apply", "note", nullptr, Way::applyCommand, std::nullopt},
        {"NULL, window switch", "note", nullptr, Way::windowSwitch, std::nullopt, true},
        {"NULL typed, click away", "note", "new", Way::clickAway, Cell(QStringLiteral("new"))},
        {"text, Return", "name", "zed", Way::returnKey, Cell(QStringLiteral("zed"))},
        {"text, Escape", "name", "zed", Way::escape, std::nullopt},
        {"text, click away", "name", "zed", Way::clickAway, Cell(QStringLiteral("zed"))},
        {"text, apply", "name", "zed", Way::applyCommand, Cell(QStringLiteral("zed"))},
        {"text unchanged, Return", "name", "ann", Way::returnKey, std::nullopt},
        {"text, window switch", "name", "zed", Way::windowSwitch, std::nullopt, true},
    };
    // One grid serves all the cases, so each one starts by dropping staged edits and closing the
    // editor. The window switch cases need this most, as they end with the editor still open.
    TableGrid table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    for (const Case &c : cases) {
        table.tab().discard();
        table.tab().setEditingCell(std::nullopt);
        table.select(QStringLiteral("1"), QString::fromLatin1(c.column));
        QTest::keyClick(table.grid->table(), Qt::Key_Return);
        // Fetched before the way out is taken, because the pointer is used for typing and for the
        // synthetic focus event. It is not used again after the switch, when the editor may be
        // gone.
        GridCellEditor *editor = table.editor();
        ASSERT_NE(editor, nullptr) << c.name;
        ASSERT_TRUE(editor->hasFocus()) << c.name;
        if (c.typed) {
            // Selecting everything makes the typed text replace the old value, so "zed" is not
            // appended to "ann".
            editor->selectAll();
            QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        }
        switch (c.way) {
        case Way::returnKey: QTest::keyClick(editor, Qt::Key_Return); break;
        case Way::escape: QTest::keyClick(editor, Qt::Key_Escape); break;
        // The click lands in another row and column, so the editor loses focus within the same
        // window, unlike in the window switch case.
        case Way::clickAway: table.select(QStringLiteral("3"), QStringLiteral("id")); break;
        case Way::applyCommand: table.tab().requestApply(focusedTableEditCommit()); break; // what Ctrl+S does
        case Way::windowSwitch: {
            // The reason is what tells a window switch from a click elsewhere. The event is sent
            // straight to the editor, so no second window is needed and the real focus stays put.
            // It lives on the stack, which is fine for sendEvent since that delivers before it
            // returns.
            QFocusEvent leave(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(editor, &leave);
            break;
        }
        }
        QCoreApplication::processEvents(); // the focus-loss check runs on the next turn
        EXPECT_EQ(table.staged(QStringLiteral("1"), QString::fromLatin1(c.column)), c.expected) << c.name;
        EXPECT_EQ(table.tab().editingCell().has_value(), c.stillEditing) << c.name;
    }
}

// The same rows give different menus depending on the cell's value, the number of rows, staged
// deletions and whether the grid can edit.
TEST(GridEditingTest, MenuEntriesPerTabKind)
{
    TableGrid table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    // The key is put on the tab by hand, linking `name` to `nick` in "people", since the fixture's
    // own table declares none. The menu takes its pick and go-to entries from it.
    table.tab().setForeignKeys({ForeignKeyInfo{QStringLiteral("fk"), QStringLiteral("name"),
                                               TableRef{std::nullopt, QStringLiteral("people"), false}, QStringLiteral("nick")}});
    table.select(QStringLiteral("1"), QStringLiteral("name"));
    std::unique_ptr<QMenu> menu(table.grid->createContextMenu(nullptr));
    // The whole list is compared, so an added, missing or moved entry fails here. The formats
    // under "Copy Row As" are not part of it.
    EXPECT_EQ(entries(menu.get()),
              (QStringList{"Row Height", "Copy Value", "Copy Column Name", "Set NULL", "Edit Cell", "Pick a Row from people…",
                           "Filter: name = ann", "Go to people where nick = ann", "Copy Row As", "Duplicate Row",
                           "Delete Row(s)"}));

    // A NULL cell: filter by IS NULL, no go-to, "NULL" copied.
    table.select(QStringLiteral("1"), QStringLiteral("note"));
    menu.reset(table.grid->createContextMenu(nullptr));
    EXPECT_TRUE(entries(menu.get()).contains(QStringLiteral("Filter: note IS NULL")));
    // A NULL is copied as the word NULL here, whereas the copy of whole rows leaves its field
    // empty.
    entry(menu.get(), QStringLiteral("Copy Value"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("NULL"));
    entry(menu.get(), QStringLiteral("Filter: note IS NULL"))->trigger();
    ASSERT_EQ(table.filtered.size(), 1);
    // The filter carries an empty `Cell`, so the receiver can tell IS NULL from a comparison with
    // the text "NULL".
    EXPECT_EQ(table.filtered.first().second, std::nullopt);

    // Several rows: no cell entries, a row count, no duplicate; a staged deletion offers undelete.
    table.tab().setHoveredColumn(std::nullopt);
    // Row ids of loaded rows count from 0 here, so these are the rows with keys 1, 2 and 3.
    table.tab().setSelection({0, 1, 2});
    table.tab().deleteRows({1});
    // Set again because staging a deletion can clear the selection, as the select-all test shows,
    // and the menu has to see three rows.
    table.tab().setSelection({0, 1, 2});
    menu.reset(table.grid->createContextMenu(nullptr));
    // One staged deletion among the three rows is enough for the last entry to offer undelete.
    EXPECT_EQ(entries(menu.get()), (QStringList{"Row Height", "Copy 3 Rows As", "Duplicate Row", "Undelete Row(s)"}));
    // The entry stays in the list for several rows but is disabled, so its presence alone does not
    // show that it can be used.
    EXPECT_FALSE(entry(menu.get(), QStringLiteral("Duplicate Row"))->isEnabled());

    // A query tab's grid of the same rows: reading entries only.
    auto query = std::make_unique<TabModel>(TabState(), table.fixture->session);
    DataGridView results(query.get(), *table.tab().result());
    query->setSelection({0});
    // Nothing was clicked in this grid, so the selected column tells the menu which cell it is
    // about; without a column the cell entries would be absent.
    query->setSelectedColumn(1);
    menu.reset(results.createContextMenu(nullptr));
    EXPECT_EQ(entries(menu.get()), (QStringList{"Row Height", "Copy Value", "Copy Column Name", "Copy Row As"}));
}

// A staged value is what the cell shows, so it is what every copy gives: the cell, all
// rows, and the context menu's value and export forms.
TEST(GridEditingTest, EveryCopyGivesTheStagedValueTheGridShows)
{
    TableGrid table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    // Two staged changes with different old and new values: "bob" becomes "bobby", and row 3's
    // note goes from "y" to NULL. Old values turning up in a copy would then be noticed.
    table.tab().edit(table.fixture->row(QStringLiteral("2")), table.fixture->column(QStringLiteral("name")),
                     QStringLiteral("bobby"));
    table.tab().edit(table.fixture->row(QStringLiteral("3")), table.fixture->column(QStringLiteral("note")),
                     std::nullopt);
    table.select(QStringLiteral("2"), QStringLiteral("name"));
    ASSERT_EQ(table.grid->table()->currentIndex().data().toString(), QStringLiteral("bobby"));
    const auto copied = [] { return QApplication::clipboard()->text(); };

    table.grid->table()->setFocus();
    // Cleared so that the wait below can only be satisfied by this copy and not by text left from
    // an earlier one.
    QApplication::clipboard()->clear();
    QTest::keyClick(table.grid->table(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return copied() == QStringLiteral("bobby"); })) << copied().toStdString();

    std::unique_ptr<QMenu> menu(table.grid->createContextMenu(nullptr));
    entry(menu.get(), QStringLiteral("Copy Value"))->trigger();
    EXPECT_EQ(copied(), QStringLiteral("bobby"));
    entry(menu.get(), QStringLiteral("CSV"))->trigger();
    // Only the row's line is looked for, with the staged name between the loaded id and note, so
    // the check does not depend on what surrounds it.
    EXPECT_TRUE(waitUntil([&] { return copied().contains(QStringLiteral("2,bobby,x")); })) << copied().toStdString();

    QTest::keyClick(table.grid->table(), Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->clear();
    QTest::keyClick(table.grid->table(), Qt::Key_C, Qt::ControlModifier);
    // Waits for any text and compares afterwards, so that a wrong copy is reported with its
    // contents instead of as a timeout.
    EXPECT_TRUE(waitUntil([&] { return !copied().isEmpty(); }));
    // Fields are separated by tabs and each row ends with a newline. A NULL is an empty field, so
    // row 1, with its loaded NULL, and row 3, with its staged one, both end in a tab before the
    // newline.
    EXPECT_EQ(copied(), QStringLiteral("1\tann\t\n2\tbobby\tx\n3\tcy\t\n"));

    // Without a hovered column the menu is about the selected rows, here all three from the select
    // all above.
    table.tab().setHoveredColumn(std::nullopt);
    menu.reset(table.grid->createContextMenu(nullptr));
    entry(menu.get(), QStringLiteral("SQL INSERT"))->trigger();
    EXPECT_TRUE(waitUntil([&] { return copied().contains(QStringLiteral("'bobby'")); })) << copied().toStdString();
    // The closing quote matters: 'bob' with both quotes does not occur inside 'bobby', so only the
    // old value could match.
    EXPECT_FALSE(copied().contains(QStringLiteral("'bob'")));
    EXPECT_FALSE(copied().contains(QStringLiteral("'y'")));
}

// Covers two menu actions that build on staged values: duplicating a row and following a foreign
// key.
TEST(GridEditingTest, DuplicateLeavesKeysOutAndGoToOpensTheFilteredTable)
{
    TableGrid table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    table.tab().edit(table.fixture->row(QStringLiteral("2")), table.fixture->column(QStringLiteral("name")),
                     QStringLiteral("bobby"));
    table.select(QStringLiteral("2"), QStringLiteral("name"));
    std::unique_ptr<QMenu> menu(table.grid->createContextMenu(nullptr));
    entry(menu.get(), QStringLiteral("Duplicate Row"))->trigger();
    ASSERT_EQ(table.tab().pending().inserts.size(), 1);
    const QMap<QString, Cell> copied = table.tab().pending().inserts.first().values;
    // The key column is absent from the map altogether, not present as NULL, and the name is the
    // staged "bobby" and not the loaded "bob".
    EXPECT_EQ(copied, (QMap<QString, Cell>{{QStringLiteral("name"), QStringLiteral("bobby")},
                                           {QStringLiteral("note"), QStringLiteral("x")}}));
    EXPECT_EQ(table.grid->model()->rowCount(), 4) << "the staged insert shows last";
    // Display row 3 is the fourth row, after the three loaded ones, and carries the id of the
    // staged insert.
    EXPECT_EQ(table.grid->model()->rowId(3), -1);

    // Longer than the 30 characters the menu label shows, so the label and the value behind it
    // differ and a filter built from the label would be caught.
    const QString longValue(45, u'q');
    table.tab().setForeignKeys({ForeignKeyInfo{QStringLiteral("fk"), QStringLiteral("name"),
                                               TableRef{std::nullopt, QStringLiteral("people"), false}, QStringLiteral("nick")}});
    table.tab().edit(table.fixture->row(QStringLiteral("3")), table.fixture->column(QStringLiteral("name")), longValue);
    table.select(QStringLiteral("3"), QStringLiteral("name"));
    menu.reset(table.grid->createContextMenu(nullptr));
    QAction *goTo = entry(menu.get(), QStringLiteral("Go to people where nick = ") + longValue.left(30));
    ASSERT_NE(goTo, nullptr);
    goTo->trigger();
    // The go-to opens its table in a new tab of the session, which is appended at the end.
    TabModel *opened = table.fixture->session->tabs().last();
    EXPECT_EQ(opened->state().kind.tableRef.name, QStringLiteral("people"));
    ASSERT_FALSE(opened->state().filterGroups.isEmpty());
    // All 45 characters arrive, although the menu entry named only the first 30. The filter is on
    // `nick`, the column the key refers to, and not on `name`, where the click was.
    EXPECT_EQ(opened->state().filterGroups.first().filters.first().value, longValue);
    EXPECT_EQ(opened->state().filterGroups.first().filters.first().column, QStringLiteral("nick"));
}

TEST(GridEditingTest, InsertCopyRoundTripsUnderNoBackslashEscapes)
{
    auto fixture = EditFixture::open(Engine::mariadb, QStringLiteral("id INT PRIMARY KEY, v TEXT"),
                                     QStringLiteral("(1, 'it''s a \\\\ path\\\\'), (2, 'x'' OR ''1''=''1')"));
    MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_MYSQL");
    // Taken before the mode changes and the rows are deleted, as the reference for the round trip.
    const QList<TextRow> before = fixture->dump();
    // The mode is added after the rows were stored, since their literals rely on backslash
    // escapes. It is appended to the existing modes so the others stay in force, and it holds for
    // this session, in which the copied statements are run later.
    runTask(fixture->session->run(QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"),
                                  std::nullopt, nullptr, false));
    TableGrid table(std::move(fixture));
    table.tab().setSelection({0, 1});
    table.tab().setHoveredColumn(std::nullopt);
    std::unique_ptr<QMenu> menu(table.grid->createContextMenu(nullptr));
    entry(menu.get(), QStringLiteral("SQL INSERT"))->trigger();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("INSERT INTO `"))) << copied.toStdString();

    const QString quoted = u'`' + table.fixture->name + u'`';
    // Emptied first, otherwise the copied inserts would collide with the existing primary keys,
    // and the final comparison could pass without them.
    runTask(table.fixture->session->run(QStringLiteral("DELETE FROM ") + quoted, std::nullopt, nullptr, false));
    const QList<QueryResult> results = runTask(table.fixture->session->run(copied, std::nullopt, nullptr, false));
    for (const QueryResult &result : results)
        EXPECT_FALSE(result.error) << result.error->message.toStdString();
    // Two rows have to give exactly two results. If a quote inside a value ended its literal
    // early, the remaining text would be read as SQL and the count or the errors above would
    // change.
    EXPECT_EQ(results.size(), 2) << "each copied row is one statement, nothing more";
    EXPECT_EQ(table.fixture->dump(), before);
}

// A new grid shows the model's sort order, and showing it must not count as the user sorting
// again, which would send the tab back to its first page.
TEST(GridEditingTest, SortedTableTabStaysOnItsPageWhenTheGridIsRebuilt)
{
    // With 25 rows and a page size of 10 there are three pages, so the second one is full and has
    // a page on either side.
    QString setup = QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);");
    for (int i = 1; i <= 25; ++i)
        setup += QStringLiteral("INSERT INTO t VALUES (%1, 'v%1');").arg(i);
    auto tabs = ConnectedTabs::sqlite(setup);
    std::unique_ptr<TabModel> tab = tabs->tableTab(QStringLiteral("t"), 10);
    runTask(tab->loadPage(true));
    TabModel *model = tab.get();
    // Builds fresh options for each grid, so the rebuilt grid is wired to `model->sort` exactly as
    // the first one is. A sort it triggered by itself would reach the model and be seen.
    auto options = [model] {
        DataGridOptions o;
        o.onSort = [model](qint64 column, bool ascending) { model->sort(column, ascending); };
        return o;
    };
    auto grid = std::make_unique<DataGridView>(model, *model->result(), options());
    grid->resize(600, 300);
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    // The first click sorts ascending and the second turns it to descending, which is the state
    // the wait below looks for.
    clickHeader(*grid, 0);
    clickHeader(*grid, 0);
    ASSERT_TRUE(waitUntil([&] { return !model->loading() && !model->state().sort.isEmpty()
                                       && !model->state().sort.first().ascending; }));
    waitUntil([&] { return !model->loading(); });

    runTask(model->goToPage(1));
    ASSERT_EQ(model->state().page, 1);
    // Pages count from 0. Descending, page 0 holds 25 down to 16, so page 1 starts with 15.
    const QString firstOnPage2 = model->result()->rows.value(0, 0).value_or(QString());
    EXPECT_EQ(firstOnPage2, QStringLiteral("15"));

    // The table tab builds a new grid for the new page.
    grid = std::make_unique<DataGridView>(model, *model->result(), options());
    grid->show();
    // Gives a sort or a load started by the new grid time to take effect; checked at once, the
    // page would still look right.
    pumpEvents(200);
    EXPECT_EQ(model->state().page, 1);
    EXPECT_EQ(model->result()->rows.value(0, 0), firstOnPage2);
    EXPECT_EQ(grid->table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

namespace {

// Types `text` the way the keyboard does: each key goes to whatever has the focus then.
void typeIntoFocus(const QString &text)
{
    // The focus is looked up again for each character because the first one may open an editor
    // that has to receive the rest. Characters outside Latin-1 cannot be sent this way. The ASSERT
    // leaves only this helper, so a caller continues with its own checks.
    for (const QChar character : text) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, character.toLatin1());
    }
}

// Applies what the tab staged, as the apply sheet does, and answers the table as the
// second connection reads it.
QList<TextRow> appliedRows(TableGrid &table)
{
    // An apply answers with a value only when it failed, so an empty result means success. The
    // check is not fatal, and the rows are read and returned either way.
    EXPECT_FALSE(runTask(table.tab().apply(false)).has_value());
    return table.fixture->dump();
}

// Builds an expected row in the form `dump()` returns, with nullptr standing for NULL and "" for
// an empty text.
TextRow textRow(std::initializer_list<const char *> values)
{
    TextRow row;
    for (const char *value : values)
        row.append(value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt);
    return row;
}

} // namespace

TEST(GridEditingTest, TypingOnAnEditableCellStartsEditingItWithTheCharacter)
{
    auto fixture = EditFixture::open(Engine::postgres, kColumns, kRows);
    MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_PG");
    TableGrid table(std::move(fixture));
    table.select(QStringLiteral("2"), QStringLiteral("name"));
    // Only "c" is typed at the grid; "a" and "l" go to the editor it opened. The result "cal"
    // shows both that the first character was kept and that the later ones did not overwrite it.
    typeIntoFocus(QStringLiteral("cal"));
    ASSERT_NE(table.editor(), nullptr) << "the first character opened the cell";
    EXPECT_TRUE(table.editor()->hasFocus());
    EXPECT_EQ(table.editor()->text(), QStringLiteral("cal")) << "the typed text replaces the value, none of it lost";
    EXPECT_EQ(table.tab().selection(), RowSelection({table.fixture->row(QStringLiteral("2")).id}))
        << "the selection did not jump to the row starting with c";
    QTest::keyClick(table.editor(), Qt::Key_Return);
    EXPECT_EQ(appliedRows(table), (QList<TextRow>{textRow({"1", "ann", nullptr}), textRow({"2", "cal", "x"}),
                                                  textRow({"3", "cy", "y"})}));

    // A read-only grid of the same rows keeps looking rows up by their first characters.
    table.fixture->loadPage();
    DataGridView readOnly(&table.tab(), *table.tab().result());
    readOnly.show();
    readOnly.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&readOnly));
    clickCell(readOnly, 0, readOnly.model()->modelColumn(table.fixture->column(QStringLiteral("name")).index));
    QTest::keyClick(readOnly.table(), Qt::Key_C);
    EXPECT_EQ(readOnly.table()->currentIndex().row(), 1) << "on the next row starting with c";
    EXPECT_FALSE(table.tab().editingCell());
}

// Typed text longer than its cell stays in sight: the editor grows to the right over the
// next cells, as far as the grid reaches, instead of scrolling the start out of view.
TEST(GridEditingTest, TheCellEditorGrowsWithTheTypedTextUpToTheGridsEdge)
{
    TableGrid table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    table.select(QStringLiteral("2"), QStringLiteral("name"));
    QTest::keyClick(table.grid->table(), Qt::Key_Return);
    GridCellEditor *editor = table.editor();
    ASSERT_NE(editor, nullptr);
    QCoreApplication::processEvents(); // the view's delayed layout, as before anyone types
    const QModelIndex cell = table.grid->table()->currentIndex();
    const int cellWidth = table.grid->table()->visualRect(cell).width();
    // One pixel of tolerance, because the editor may cover the cell's grid line as well.
    EXPECT_LE(editor->width(), cellWidth + 1) << "a short value keeps to its cell";

    const QString typed = QStringLiteral("The Quiet Harbour (2nd ed.)");
    QTest::keyClicks(editor, typed);
    ASSERT_EQ(editor->text(), typed);
    // Measured with the editor's own font, as this is the width the text takes up inside the
    // field.
    const int textWidth = editor->fontMetrics().horizontalAdvance(typed);
    EXPECT_GT(textWidth, cellWidth) << "the test needs a text wider than the cell";
    EXPECT_GE(editor->width(), textWidth) << "the whole text fits";
    EXPECT_TRUE(editor->rect().contains(editor->inputMethodQuery(Qt::ImCursorRectangle).toRect())) << "the caret shows";
    // The left edge stays on the cell, so the extra width can only have been gained on the right.
    EXPECT_EQ(editor->geometry().left(), table.grid->table()->visualRect(cell).left()) << "it grows to the right";

    // A text wider than the grid stops at the grid's edge and scrolls inside from there.
    QTest::keyClicks(editor, QString(200, u'x'));
    // Two hundred more characters exceed the 900 pixel grid, so the width is now set by the grid's
    // edge and no longer by the text.
    EXPECT_LE(editor->geometry().right(), table.grid->table()->viewport()->width());
    editor->repaint(); // a field works out how far it scrolls as it paints
    const QRect caret = editor->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_TRUE(editor->rect().contains(caret.center()))
        << caret.x() << "," << caret.width() << " in " << editor->width();
}

// The column has to come from the keyboard's cell: the click is on `note`, Left moves to `name`,
// and each Return afterwards must stay in `name` although the pointer still rests on `note`.
TEST(GridEditingTest, ReturnAfterAnEditMovesDownTheSameColumn)
{
    auto fixture = EditFixture::open(Engine::postgres, kColumns, kRows);
    MARLOX_REQUIRE_SERVICE(fixture, "MARLOX_TEST_PG");
    TableGrid table(std::move(fixture));
    const int name = table.modelColumn(QStringLiteral("name"));
    table.select(QStringLiteral("1"), QStringLiteral("note"));
    QTest::keyClick(table.grid->table(), Qt::Key_Left); // the keyboard, not the pointer, picks the column
    QTest::keyClick(table.grid->table(), Qt::Key_Return);
    ASSERT_NE(table.editor(), nullptr);
    table.editor()->selectAll();
    QTest::keyClicks(table.editor(), QStringLiteral("amy"));
    QTest::keyClick(table.editor(), Qt::Key_Return);
    // The next Return has to reach the grid and not the closing editor, so the focus must be back
    // on the table before going on.
    ASSERT_TRUE(waitUntil([&] { return table.grid->table()->hasFocus(); }));
    EXPECT_EQ(table.grid->table()->currentIndex().row(), 1);
    EXPECT_EQ(table.grid->table()->currentIndex().column(), name);
    EXPECT_EQ(table.tab().selection(), RowSelection({table.fixture->row(QStringLiteral("2")).id}));

    // The next Return edits the cell below, and so on to the last row, where it stays.
    for (const char *typed : {"ben", "cat"}) {
        QTest::keyClick(table.grid->table(), Qt::Key_Return);
        ASSERT_NE(table.editor(), nullptr) << typed;
        table.editor()->selectAll();
        QTest::keyClicks(table.editor(), QString::fromLatin1(typed));
        QTest::keyClick(table.editor(), Qt::Key_Return);
    }
    EXPECT_EQ(table.grid->table()->currentIndex().row(), 2);
    EXPECT_EQ(table.grid->table()->currentIndex().column(), name);
    EXPECT_EQ(appliedRows(table), (QList<TextRow>{textRow({"1", "amy", nullptr}), textRow({"2", "ben", "x"}),
                                                  textRow({"3", "cat", "y"})}));
}

// Chooses a referenced row twice, first with Alt+Down and then through the menu with a search, and
// checks each choice in the database after an apply.
TEST(GridEditingTest, TheForeignKeyPickerOpensFromTheKeyboardAndTheMenu)
{
    auto people = EditFixture::open(Engine::postgres, QStringLiteral("id integer PRIMARY KEY, name text"),
                                    QStringLiteral("(1, 'ann'), (2, 'bob'), (3, 'cy')"));
    MARLOX_REQUIRE_SERVICE(people, "MARLOX_TEST_PG");
    // Derived from the fixture's table name, so the two tables belong together and the name
    // differs wherever the fixture's does.
    const QString orders = people->name + QStringLiteral("_orders");
    const QString quoted = u'"' + orders + u'"';
    people->outside(QStringLiteral("CREATE TABLE ") + quoted + QStringLiteral(" (id integer PRIMARY KEY, owner integer "
                                                                              "REFERENCES \"")
                    + people->name + QStringLiteral("\"(id))"));
    people->outside(QStringLiteral("INSERT INTO ") + quoted + QStringLiteral(" VALUES (10, 2), (11, 1)"));
    // Drops the extra table on every way out, including a failed ASSERT. It is declared after
    // `people`, so it runs while the fixture still exists, and the referencing table goes before
    // the one it refers to.
    struct DropOrders {
        EditFixture &people;
        QString table;
        ~DropOrders() { people.other->run(QStringLiteral("DROP TABLE IF EXISTS ") + table); }
    } drop{*people, quoted};

    TabState state;
    state.kind = TabKind::forTable(TableRef{QStringLiteral("public"), orders, false});
    TabModel tab(state, people->session);
    runTask(tab.loadMetadata());
    runTask(tab.loadPage(false));
    ASSERT_TRUE(tab.result());
    // This key comes from the table's real metadata and is not set by hand, so the picker is
    // tested with what the engine reports.
    ASSERT_EQ(tab.foreignKeys().size(), 1);
    DataGridOptions options;
    options.editable = tab.isEditable();
    options.hiddenColumns = tab.hiddenColumnIndexes();
    DataGridView grid(&tab, *tab.result(), options);
    grid.resize(700, 300);
    grid.show();
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    // Reads through `other` and not through the tab's session, so it sees what was really written
    // and not what the tab has staged. The ORDER BY keeps the rows comparable, as PostgreSQL
    // promises no order without it.
    const auto readOrders = [&] {
        return people->other->run(QStringLiteral("SELECT id, owner FROM ") + quoted + QStringLiteral(" ORDER BY id")).rows;
    };

    // Alt+Down on the owner of order 10 opens its cell with the picker, whose keys choose.
    clickCell(grid, 0, 1);
    QTest::keyClick(grid.table(), Qt::Key_Down, Qt::AltModifier);
    FKPickerView *picker = nullptr;
    // The picker appears first and gets its rows later, so the wait covers both, up to the three
    // people. The pointer is assigned inside the condition and is valid once this has passed.
    ASSERT_TRUE(waitUntil([&] {
        picker = grid.findChild<FKPickerView *>();
        return picker && picker->isVisible() && picker->list()->count() == 3;
    }));
    EXPECT_TRUE(picker->searchField()->hasFocus());
    QTest::keyClick(picker->searchField(), Qt::Key_Down); // from bob, the current value, to cy
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    EXPECT_FALSE(tab.editingCell());
    EXPECT_FALSE(runTask(tab.apply(false)).has_value());
    // Order 10 moves from owner 2 to 3, one step down from the current value, and order 11 is
    // untouched.
    EXPECT_EQ(readOrders(), (QList<TextRow>{textRow({"10", "3"}), textRow({"11", "1"})}));
    // The old picker has to be gone before the next part, otherwise `findChild` could return it in
    // place of the newly opened one.
    ASSERT_TRUE(waitUntil([&] { return grid.findChild<FKPickerView *>() == nullptr; }));

    // The cell's menu offers it too, with its key; a column without a key offers nothing.
    runTask(tab.loadPage(false));
    clickCell(grid, 1, 1);
    std::unique_ptr<QMenu> menu(grid.createContextMenu(nullptr));
    QAction *pick = entry(menu.get(), QStringLiteral("Pick a Row from ") + people->name + QStringLiteral("…"));
    // A missing entry ends the test here, with the actual entries printed, before the pointer is
    // used.
    ASSERT_NE(pick, nullptr) << entries(menu.get()).join(u'|').toStdString();
    EXPECT_EQ(pick->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Down));
    pick->trigger();
    ASSERT_TRUE(waitUntil([&] {
        picker = grid.findChild<FKPickerView *>();
        return picker && picker->isVisible() && picker->list()->count() == 3;
    }));
    QTest::keyClicks(picker->searchField(), QStringLiteral("bob"));
    // The search must have narrowed the list to bob before the keys go on, otherwise Down would
    // move within the full list and choose someone else.
    ASSERT_TRUE(waitUntil([&] { return picker->list()->count() == 1; }));
    QTest::keyClick(picker->searchField(), Qt::Key_Down);
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    EXPECT_FALSE(runTask(tab.apply(false)).has_value());
    // Order 11 moves from owner 1 to 2, while order 10 keeps the 3 from the first part.
    EXPECT_EQ(readOrders(), (QList<TextRow>{textRow({"10", "3"}), textRow({"11", "2"})}));

    clickCell(grid, 0, 0);
    menu.reset(grid.createContextMenu(nullptr));
    EXPECT_FALSE(entries(menu.get()).join(u'|').contains(QStringLiteral("Pick a Row"))) << "the id has no foreign key";
}

namespace {

// Whether two colours are the same but for rounding.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

// The colour the grid shows just inside the left edge of a cell, half way down.
QColor leftEdgeOf(DataGridView &grid, int row, int column)
{
    const QImage shown = grid.table()->viewport()->grab().toImage();
    const QRect cell = grid.table()->visualRect(grid.model()->index(row, column));
    return shown.pixelColor(cell.left() + 1, cell.center().y());
}

} // namespace

// Tab and Shift+Tab walk the cells of the current row and stop at its ends: from the last
// cell of the last row the next typed character never reaches the first row's key.
TEST(GridKeyboardTest, TabStaysInTheRowAndNeverWrapsIntoAnother)
{
    TableGrid table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    GridTable *view = table.grid->table();
    const qint64 last = table.fixture->row(QStringLiteral("3")).id;
    const int lastRow = table.grid->model()->displayRow(last);
    table.select(QStringLiteral("3"), QStringLiteral("note"));
    // The first 9 opens the editor from the grid and the second is typed into it, so leaving with
    // Tab has to stage "99".
    QTest::keyClicks(view, QStringLiteral("9"));
    ASSERT_TRUE(waitUntil([&] { return bool(table.editor()); }));
    QTest::keyClicks(table.editor(), QStringLiteral("9"));
    QTest::keyClick(table.editor(), Qt::Key_Tab);
    EXPECT_TRUE(waitUntil([&] { return table.staged(QStringLiteral("3"), QStringLiteral("note")).has_value(); }));
    // Sent to whatever holds the focus after Tab, because that is where a user's next key would
    // land.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("X"));
    EXPECT_EQ(table.staged(QStringLiteral("3"), QStringLiteral("note")), Cell(QStringLiteral("99")));
    EXPECT_FALSE(table.staged(QStringLiteral("1"), QStringLiteral("id"))) << "the first row's key was edited";
    // The typed X may or may not have opened an editor. Either is accepted, as long as an open one
    // is still in the last row.
    if (table.tab().editingCell()) {
        EXPECT_EQ(table.tab().editingCell()->row, last) << "typing went into another row";
    }
    EXPECT_EQ(view->currentIndex().row(), lastRow);

    // Within a row Tab goes right and Shift+Tab left; at the row's first cell Shift+Tab
    // stays in the row.
    table.tab().setEditingCell(std::nullopt);
    table.tab().discard();
    table.select(QStringLiteral("2"), QStringLiteral("id"));
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(view->currentIndex(), table.grid->model()->index(1, table.modelColumn(QStringLiteral("name"))));
    // The first Shift+Tab goes from `name` back to `id`, the second has no cell to the left and
    // must not move up. Qt reports Shift+Tab as its own key, Backtab, with Shift held.
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(view->currentIndex().row(), 1) << "Shift+Tab wrapped into the row above";
    EXPECT_EQ(table.tab().selection().size(), 1);
    EXPECT_TRUE(table.tab().selection().contains(table.fixture->row(QStringLiteral("2")).id));
}

// The cell the keyboard acts on is framed, inside a selected row too, and a typed
// character goes into exactly that cell: after Add Row and Escape the arrows move on from
// the new row's cell.
TEST(GridKeyboardTest, TheKeyboardsCellIsMarkedAndTakesWhatIsTyped)
{
    TableGrid table(EditFixture::open(Engine::sqlite, kColumns, kRows));
    GridTable *view = table.grid->table();
    // The mark is looked for in the colour of text on a selection, which stands out from the
    // selected row's background around it.
    const QColor onSelection = view->palette().color(QPalette::Active, QPalette::HighlightedText);

    table.select(QStringLiteral("2"), QStringLiteral("name"));
    const int name = table.modelColumn(QStringLiteral("name"));
    const int note = table.modelColumn(QStringLiteral("note"));
    ASSERT_EQ(view->currentIndex(), table.grid->model()->index(1, name));
    EXPECT_TRUE(near(leftEdgeOf(*table.grid, 1, name), onSelection)) << "no mark on the current cell";
    // The whole row is selected, so a second cell of it is checked to tell the frame apart from
    // the selection itself.
    EXPECT_FALSE(near(leftEdgeOf(*table.grid, 1, note), onSelection)) << "a mark on another cell of the row";

    table.tab().addRow();
    ASSERT_TRUE(waitUntil([&] { return bool(table.editor()); }));
    // The new row is staged only, so it is found by the id -1 and its place in the grid is asked
    // for, not assumed.
    const int added = table.grid->model()->displayRow(-1);
    const int id = table.modelColumn(QStringLiteral("id"));
    EXPECT_EQ(view->currentIndex(), table.grid->model()->index(added, id));
    QTest::keyClick(table.editor(), Qt::Key_Escape);
    ASSERT_TRUE(view->hasFocus());
    // Escape closes the editor but keeps the new row and its current cell, which is where the
    // arrow keys go on from.
    EXPECT_EQ(view->currentIndex(), table.grid->model()->index(added, id));
    EXPECT_TRUE(near(leftEdgeOf(*table.grid, added, id), onSelection)) << "the new row's cell shows no mark";

    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->currentIndex(), table.grid->model()->index(added, name));
    EXPECT_TRUE(near(leftEdgeOf(*table.grid, added, name), onSelection));
    QTest::keyClicks(view, QStringLiteral("Z"));
    ASSERT_TRUE(table.tab().editingCell());
    // The row of the address is the staged insert's -1, so the Z belongs to the new row and not to
    // "bob", which was clicked before.
    EXPECT_EQ(*table.tab().editingCell(), (CellAddress{-1, table.fixture->column(QStringLiteral("name")).index}));
    ASSERT_TRUE(waitUntil([&] { return bool(table.editor()); }));
    EXPECT_EQ(table.editor()->text(), QStringLiteral("Z"));
}

// A Qt line field keeps 32,767 characters unless told otherwise: the cell editor gives a
// longer value back whole. Opening it and leaving with Tab stages nothing; End, a typed
// character and Return stage the value with the character; the engine holds that. A value
// too long to lay out at once opens read only on its start and stages nothing, and keys it
// does not take stay with it (the grid would start a new value, or delete the row).
TEST(GridEditingTest, LongTextsAreNeverCutByTheCellEditorOnEachEngine)
{
    for (Engine engine : {Engine::sqlite, Engine::postgres, Engine::mariadb}) {
        // Pairs each text with whether it may be edited: the 100 KB value can be changed, the 10
        // MB line only opens read only.
        for (const auto &[value, editable] : {std::pair(k100KB, true), std::pair(k10MBLine, false)}) {
            SCOPED_TRACE(std::string(engineName(engine)) + ", " + value.name);
            auto fixture = openLongText(engine, value);
            // An engine that cannot be opened is passed over, so the remaining engines in the loop
            // still run.
            if (!fixture)
                continue;
            TableGrid table(std::move(fixture));
            const QString text = value.text();
            const QPoint cell = cellCentre(*table.grid, 0, table.modelColumn(QStringLiteral("big")));

            // Opens the editor with the mouse: a click makes the cell current, then the double
            // click goes to the viewport, where the view receives its mouse events. It answers
            // whether an editor appeared, so the caller can assert on it.
            const auto doubleClick = [&] {
                clickCell(*table.grid, 0, table.modelColumn(QStringLiteral("big")));
                QTest::mouseDClick(table.grid->table()->viewport(), Qt::LeftButton, {}, cell);
                return waitUntil([&] { return table.editor() != nullptr; });
            };
            ASSERT_TRUE(doubleClick());
            QTest::keyClick(table.editor(), Qt::Key_Tab);
            QCoreApplication::processEvents(); // the focus-loss check runs on the next turn
            EXPECT_TRUE(table.tab().pending().isEmpty()) << "opening and leaving staged a change";

            // Closes whatever Tab left open, so the second double click starts from a grid without
            // an editor.
            table.tab().setEditingCell(std::nullopt);
            ASSERT_TRUE(doubleClick());
            GridCellEditor *editor = table.editor();
            EXPECT_EQ(editor->isReadOnly(), !editable);
            QTest::keyClick(editor, Qt::Key_End);
            QTest::keyClick(editor, Qt::Key_Delete); // nothing after the end; never the row
            QTest::keyClicks(editor, QStringLiteral("Q"));
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
            // Compared with EXPECT_TRUE and not EXPECT_EQ, which would print both texts in full on
            // a failure, over 100 KB each.
            if (editable)
                EXPECT_TRUE(table.staged(QStringLiteral("1"), QStringLiteral("big")) == Cell(text + u'Q'))
                    << "Return staged another text";
            else
                EXPECT_TRUE(table.tab().pending().isEmpty()) << "a value shown by its start staged its start";
            EXPECT_FALSE(table.tab().editingCell());

            // The expected text is the original plus one Q for the editable value and the
            // unchanged original for the other, so the apply also shows that the long line was
            // left whole.
            expectHeldAfterApply(table.tab(), *table.fixture, editable ? text + u'Q' : text);
        }
    }
}

// A staged value longer than the loaded ones was cut beside the room the grid keeps empty
// after its last column: its column widens into that room. A column the user sized keeps
// its width.
TEST(GridEditingTest, AStagedValueTakesTheRoomTheGridKeepsEmpty)
{
    // Both passes stage the same text and differ only in whether the column has a width of its own
    // on record.
    for (const bool sizedByUser : {false, true}) {
        SCOPED_TRACE(sizedByUser);
        TableGrid table(EditFixture::open(Engine::sqlite, kColumns, kRows));
        QHeaderView *header = table.grid->table()->horizontalHeader();
        const int section = table.modelColumn(QStringLiteral("name"));
        const int before = header->sectionSize(section);
        if (sizedByUser) {
            // A width under the column's name is what marks it as sized by the user. It is set to
            // the current width, so nothing moves by itself and only the entry can make the
            // difference.
            TabState state = table.tab().state();
            state.resizedColumnWidths[QStringLiteral("name")] = before;
            table.tab().setState(state);
        }
        table.select(QStringLiteral("2"), QStringLiteral("name"));
        QTest::keyClick(table.grid->table(), Qt::Key_Return);
        ASSERT_NE(table.editor(), nullptr);
        const QString typed = QStringLiteral("The Quiet Harbour (2nd ed.)");
        QTest::keyClicks(table.editor(), typed);
        QTest::keyClick(table.editor(), Qt::Key_Return);
        ASSERT_EQ(table.staged(QStringLiteral("2"), QStringLiteral("name")), Cell(typed));
        const QModelIndex cell = table.grid->model()->index(table.grid->model()->displayRow(table.fixture->row(QStringLiteral("2")).id), section);
        // Uses the font the model gives for this cell, since a staged value may be drawn in
        // another font than the loaded ones and would then need another width.
        const QFontMetrics metrics(cell.data(Qt::FontRole).value<QFont>());
        if (sizedByUser) {
            EXPECT_EQ(header->sectionSize(section), before);
        } else {
            // The column has to be wider than the bare text, which leaves room for the cell's
            // margins, while all columns together still fit the viewport: the width comes from the
            // empty space and not from scrolling.
            EXPECT_GT(header->sectionSize(section), metrics.horizontalAdvance(typed));
            EXPECT_LE(header->length(), table.grid->table()->viewport()->width());
        }
    }
}
