/*
 * Exercises the result grid together with its tab model: a test builds a QueryResult, shows it in
 * a DataGridView and compares the table with the tab's state or the clipboard. State flows both
 * ways. Clicks and header changes in the grid are written to the tab, while a sort, selection,
 * width or column order held by the tab is taken up by the grid. Large results are sorted and
 * copied asynchronously, so those steps wait for a signal or a clipboard change before reading
 * anything. The clipboard and the row height are shared by the whole process and not tied to one
 * grid.
 */
#include "views/results/GridTestSupport.h"

#include "session/SessionTestSupport.h"
#include "session/TabTestSupport.h"
#include "support/EventWait.h"
#include "views/results/GridRowHeight.h"
#include "views/shared/Fonts.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace marlox;
using namespace marlox::test;

namespace {

// Gives a test one connected SQLite session and one query tab. Grids hold a plain pointer to the
// tab, so they have to be destroyed before the fixture; as locals of the test body they are.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tabs = ConnectedTabs::sqlite(QString());
        tab = tabs->queryTab(QStringLiteral("SELECT 1"));
    }

    // Builds a grid on the fixture's tab and returns it once it is on screen. Tab state that the
    // grid should restore must be set before this call. The fixed 900 by 400 size matters to tests
    // that depend on scrolling.
    std::unique_ptr<DataGridView> show(const QueryResult &result, DataGridOptions options = {})
    {
        auto grid = std::make_unique<DataGridView>(tab.get(), result, std::move(options));
        grid->resize(900, 400);
        grid->show();
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        return grid;
    }

    // Declared before the tab, so that it is destroyed after it: the tab goes while the connection
    // it came from still exists.
    std::unique_ptr<ConnectedTabs> tabs;
    std::unique_ptr<TabModel> tab;
};

// Stands for SQL NULL in the row lists, which the grid shows as the word NULL.
const std::optional<QString> null = std::nullopt;

} // namespace

TEST_F(GridTest, LocalSortOrdersNullsNumbersAndTextBothWays)
{
    const QueryResult result = textResult({QStringLiteral("v")}, {{QStringLiteral("10")}, {QStringLiteral("9")}, {null},
                                                                  {QStringLiteral("abc")}, {QStringLiteral("0x10")},
                                                                  {QStringLiteral("inf")}});
    auto grid = show(result);
    EXPECT_EQ(shownColumn(*grid, 0), (QStringList{"10", "9", "NULL", "abc", "0x10", "inf"}));

    clickHeader(*grid, 0);
    // NULL comes first, then numbers by value (9 before 10, where text order would put 10 first),
    // then text. The string inf lands after abc, so it counts as text; read as infinity it would
    // sort before abc.
    EXPECT_EQ(shownColumn(*grid, 0), (QStringList{"NULL", "9", "10", "0x10", "abc", "inf"}));
    clickHeader(*grid, 0);
    // The second click gives the exact reverse, so NULL moves to the end and is not pinned to the
    // top.
    EXPECT_EQ(shownColumn(*grid, 0), (QStringList{"inf", "abc", "0x10", "10", "9", "NULL"}));
    // The local sort of a query tab is the grid's own.
    EXPECT_TRUE(tab->state().sort.isEmpty());
}

TEST_F(GridTest, OwnerSortLeavesRowsAndRestoredSortOnlyShowsTheIndicator)
{
    QList<std::pair<qint64, bool>> calls;
    DataGridOptions options;
    // With this callback set, the grid reports a header click as column and direction and leaves
    // the ordering to its owner. The lambda refers to calls, which is declared before the grid and
    // so outlives it.
    options.onSort = [&](qint64 column, bool ascending) { calls.append({column, ascending}); };
    TabState state = tab->state();
    state.sort = {SortKey{QStringLiteral("b"), false}};
    // Set before the grid is built, since the restored sort is read from the tab. The key names
    // column b, which is section 1, and false means descending.
    tab->setState(state);

    const QueryResult result = textResult({QStringLiteral("a"), QStringLiteral("b")},
                                          {{QStringLiteral("2"), QStringLiteral("x")}, {QStringLiteral("1"), QStringLiteral("y")}});
    auto grid = show(result, options);
    EXPECT_TRUE(calls.isEmpty()) << "a restored sort is shown, not requested again";
    EXPECT_EQ(grid->table()->horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(grid->table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    clickHeader(*grid, 0);
    clickHeader(*grid, 0);
    EXPECT_EQ(calls, (QList<std::pair<qint64, bool>>{{0, true}, {0, false}}));
    EXPECT_EQ(shownColumn(*grid, 0), (QStringList{"2", "1"}));

    grid->setResult(result); // the table tab shows its next page
    // Still only the two clicks: showing a new result must not be reported as a sort, or the owner
    // would be asked to sort again on every page.
    EXPECT_EQ(calls.size(), 2);
}

TEST_F(GridTest, AutomaticWidthsMeasureSampledValues)
{
    // The expected widths are measured with this font, so it has to be the one the cells are drawn
    // in. If the cell font changes, change it here too.
    const QFontMetricsF cells(Fonts::fixed(12));
    const QueryResult result = textResult({QStringLiteral("empty"), QStringLiteral("nulls"), QStringLiteral("long"),
                                           QStringLiteral("twin"), QStringLiteral("twin")},
                                          {{null, null, QString(10'000, u'x'), QStringLiteral("a"),
                                            QStringLiteral("a much wider value than the other")}});
    QueryResult noRows = result;
    // The copy would otherwise share its id with the full result that is shown later.
    noRows.id = QUuid::createUuid();
    noRows.rows.clear();

    auto grid = show(noRows);
    // With no rows to sample, the header alone decides the width.
    for (const ColumnMeta &column : noRows.columns)
        EXPECT_EQ(grid->columnWidths().value(column.name), DataGridView::headerWidth(column.name)) << column.name.toStdString();
    EXPECT_GE(DataGridView::headerWidth(QString()), 44);

    grid->setResult(result);
    // A value needs its text advance rounded up plus 24 px: an advance of 28.3 would give 29 + 24
    // = 53. The header may need more than that, so the check takes the larger of the two.
    const int nullWidth = int(std::ceil(cells.horizontalAdvance(QStringLiteral("NULL")))) + 24;
    EXPECT_EQ(grid->columnWidths().value(QStringLiteral("nulls")),
              std::max(DataGridView::headerWidth(QStringLiteral("nulls")), nullWidth));
    // Ten thousand characters would need thousands of pixels; the automatic width stops at 480.
    EXPECT_EQ(grid->columnWidths().value(QStringLiteral("long")), 480);
    // Five columns but four names, since widths are keyed by column name.
    EXPECT_EQ(grid->columnWidths().size(), 4) << "same-named columns share one entry";
    // The shared entry takes the widest value under that name, so the short "a" in the first twin
    // column does not shrink it.
    EXPECT_EQ(grid->columnWidths().value(QStringLiteral("twin")),
              int(std::ceil(cells.horizontalAdvance(QStringLiteral("a much wider value than the other")))) + 24);

    // A saved width wins for every column of that name.
    TabState state = tab->state();
    state.resizedColumnWidths[QStringLiteral("twin")] = 150;
    tab->setState(state);
    // Setting the result again makes the grid read the saved widths from the tab.
    grid->setResult(result);
    EXPECT_EQ(grid->table()->horizontalHeader()->sectionSize(3), 150);
    EXPECT_EQ(grid->table()->horizontalHeader()->sectionSize(4), 150);
}

TEST_F(GridTest, CopyTextOfCellRowRowsAndNothing)
{
    const QueryResult result = textResult({QStringLiteral("id"), QStringLiteral("note")},
                                          {{QStringLiteral("1"), QStringLiteral("tab\there")},
                                           {QStringLiteral("2"), null},
                                           {QStringLiteral("3"), QStringLiteral("plain")}});
    auto grid = show(result);
    // One copy to try: the selected row ids, the selected column (none means whole rows) and the
    // text expected on the clipboard.
    struct Case {
        const char *name;
        RowSelection selection;
        std::optional<qint64> column;
        QString expected;
    };
    // One row with a column copies the bare value, while one row without a column copies its
    // fields, tab-separated, with a newline. With several rows the column is ignored: {2, 0, 1}
    // with column 1 still gives whole rows, in the order 1, 2, 3. In row form a value containing a
    // tab is quoted and NULL becomes an empty field, though as a single cell it copies as the word
    // NULL.
    const QList<Case> cases = {
        {"cell", {0}, 1, QStringLiteral("tab\there")},
        {"NULL cell", {1}, 1, QStringLiteral("NULL")},
        {"row", {2}, std::nullopt, QStringLiteral("3\tplain\n")},
        {"rows in display order", {2, 0, 1}, 1, QStringLiteral("1\t\"tab\there\"\n2\t\n3\tplain\n")},
        {"nothing", {}, 0, QString()},
    };
    for (const Case &c : cases) {
        // Cleared so that a column left over from the mouse plays no part in the copy.
        tab->setHoveredColumn(std::nullopt);
        tab->setSelectedColumn(c.column);
        tab->setSelection(c.selection);
        // Replaces the previous case's text, so a copy that did nothing cannot pass on a leftover.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        grid->table()->setFocus();
        QTest::keySequence(grid->table(), QKeySequence::Copy);
        EXPECT_EQ(QApplication::clipboard()->text(), c.expected) << c.name;
    }
}

TEST_F(GridTest, ClicksSelectRowsAndRecordTheColumn)
{
    const QueryResult result = textResult({QStringLiteral("a"), QStringLiteral("b")},
                                          {{QStringLiteral("1"), QStringLiteral("x")}, {QStringLiteral("2"), QStringLiteral("y")},
                                           {QStringLiteral("3"), QStringLiteral("z")}, {QStringLiteral("4"), QStringLiteral("w")}});
    auto grid = show(result);
    clickCell(*grid, 0, 1);
    // The selection holds row ids. They match the display positions here only because the grid is
    // unsorted.
    EXPECT_EQ(tab->selection(), (RowSelection{0}));
    EXPECT_EQ(tab->selectedColumn(), 1);
    // Shift extends from the row clicked before, row 0, so row 1 is taken in as well.
    clickCell(*grid, 2, 0, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(tab->selection(), (RowSelection{0, 1, 2}));

    // Right-click inside the selection keeps it; outside it selects that row alone.
    clickCell(*grid, 1, 1, Qt::RightButton);
    EXPECT_EQ(tab->selection(), (RowSelection{0, 1, 2}));
    clickCell(*grid, 3, 0, Qt::RightButton);
    EXPECT_EQ(tab->selection(), (RowSelection{3}));
    EXPECT_EQ(tab->selectedColumn(), 0);

    // A selection set by the model shows in the table.
    tab->setSelection({0, 3});
    EXPECT_TRUE(grid->table()->selectionModel()->isRowSelected(0, {}));
    EXPECT_TRUE(grid->table()->selectionModel()->isRowSelected(3, {}));
    EXPECT_FALSE(grid->table()->selectionModel()->isRowSelected(1, {}));
}

// A right-click on a row number selects that row, clears the clicked column and opens
// the grid's menu for the whole row.
TEST_F(GridTest, ARightClickOnARowNumberOpensTheMenuForTheWholeRow)
{
    const QueryResult result = textResult({QStringLiteral("a"), QStringLiteral("b")},
                                          {{QStringLiteral("1"), QStringLiteral("x")}, {QStringLiteral("2"), QStringLiteral("y")},
                                           {QStringLiteral("3"), QStringLiteral("z")}});
    auto grid = show(result);
    // Records a column first, so that the empty column checked later shows it was cleared and not
    // merely never set.
    clickCell(*grid, 0, 1);
    ASSERT_EQ(tab->selectedColumn(), 1);

    QHeaderView *rowNumbers = grid->table()->verticalHeader();
    ASSERT_TRUE(rowNumbers->isVisible());
    // The middle of row 2 in the row-number header, in viewport coordinates, which is what the
    // mouse events below expect.
    const QPoint at(rowNumbers->width() / 2, rowNumbers->sectionViewportPosition(2) + rowNumbers->sectionSize(2) / 2);
    QTest::mousePress(rowNumbers->viewport(), Qt::RightButton, {}, at);
    // The menu request is sent by hand, because QTest's mouse functions deliver only mouse events
    // to a widget. It sits between press and release, as on platforms that raise the menu on the
    // press.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, rowNumbers->viewport()->mapToGlobal(at));
    QApplication::sendEvent(rowNumbers->viewport(), &click);
    QTest::mouseRelease(rowNumbers->viewport(), Qt::RightButton, {}, at);

    EXPECT_EQ(tab->selection(), (RowSelection{2}));
    EXPECT_EQ(tab->selectedColumn(), std::nullopt);
    EXPECT_EQ(tab->hoveredColumn(), std::nullopt);
    // The popup can be found here only if the menu opens without blocking; with exec() the
    // sendEvent call above would not return until the menu closed.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no menu on the row numbers";
    QStringList entries;
    for (const QAction *action : menu->actions())
        entries.append(action->text());
    EXPECT_TRUE(entries.contains(QStringLiteral("Copy Row As"))) << entries.join(u',').toStdString();
    EXPECT_FALSE(entries.contains(QStringLiteral("Copy Value"))) << "no cell: the whole row";

    QApplication::clipboard()->setText(QStringLiteral("before"));
    menu->close();
    grid->table()->setFocus();
    QTest::keySequence(grid->table(), QKeySequence::Copy);
    // With no column recorded, the copy is the whole row in row form, including its newline.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("3\tz\n"));
}

TEST_F(GridTest, HeaderMenuHidesAndShowsAndMovesAreSavedWithoutRebuild)
{
    const QueryResult result = textResult({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                          {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}});
    auto grid = show(result);
    QHeaderView *header = grid->table()->horizontalHeader();

    // Opens the header menu by emitting the signal a right-click would cause, triggers the entry
    // with the given column name and closes the menu. The same entry hides a visible column and
    // shows a hidden one. A failed ASSERT leaves only this lambda, not the test.
    auto toggleFromMenu = [&](const QString &name) {
        Q_EMIT header->customContextMenuRequested(QPoint(5, 5));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->actions()) {
            if (action->text() == name)
                action->trigger();
        }
        menu->close();
    };
    toggleFromMenu(QStringLiteral("b"));
    EXPECT_TRUE(header->isSectionHidden(1));
    EXPECT_TRUE(tab->state().columnCustomization.has_value());
    toggleFromMenu(QStringLiteral("b"));
    EXPECT_FALSE(header->isSectionHidden(1));
    // The column returns to its old place and not to the end.
    EXPECT_EQ(header->visualIndex(1), 1);

    // A resize drag is written once, when the button is released.
    header->resizeSection(0, 200);
    header->resizeSection(0, 210);
    EXPECT_TRUE(tab->state().resizedColumnWidths.isEmpty()) << "nothing is written while the drag goes on";
    // The widths are written on the button release, so a release without a matching press is
    // enough to end the drag.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), header->viewport()->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &release);
    EXPECT_EQ(tab->state().resizedColumnWidths.value(QStringLiteral("a")), 210);
    // The write stores the widths of all three columns, not only the one that was dragged.
    EXPECT_EQ(tab->state().resizedColumnWidths.size(), 3);

    // Connected before the move, to show that the new order is saved without resetting the model,
    // which would rebuild the table.
    QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
    // Both arguments are visual positions: taking the first section to the third turns a, b, c
    // into b, c, a.
    header->moveSection(0, 2);
    EXPECT_EQ(tab->state().columnOrder, (QStringList{"b", "c", "a"}));
    EXPECT_EQ(resets.count(), 0);

    // A hidden column and the order come back in the next grid of the tab.
    toggleFromMenu(QStringLiteral("c"));
    DataGridView next(tab.get(), result);
    // Sections are addressed by logical index, so c is still 2 after the move. Visual position 0
    // now holds b, logical index 1.
    EXPECT_TRUE(next.table()->horizontalHeader()->isSectionHidden(2));
    EXPECT_EQ(next.table()->horizontalHeader()->logicalIndex(0), 1);
}

TEST_F(GridTest, RowHeightIsSharedByEveryGrid)
{
    const QueryResult result = textResult({QStringLiteral("a")}, {{QStringLiteral("1")}});
    auto first = show(result);
    DataGridView second(tab.get(), result);
    // The height belongs to one shared instance and not to a grid or tab, so both grids must
    // follow, even the second one, which is never shown.
    GridRowHeight::instance().setValue(GridRowHeight::kSpacious);
    EXPECT_EQ(first->table()->verticalHeader()->defaultSectionSize(), 36);
    EXPECT_EQ(second.table()->verticalHeader()->defaultSectionSize(), 36);
    GridRowHeight::instance().setValue(GridRowHeight::kCompact);
    EXPECT_EQ(first->table()->rowHeight(0), 22);
}

TEST_F(GridTest, LongValuesShowAPrefixAndTooltip)
{
    QString text;
    // Each line has 8 characters, so 80 lines make 640. Cutting them to 600 leaves a value longer
    // than the 512 characters a cell shows.
    for (int i = 0; i < 80; ++i)
        text += QStringLiteral("line %1\n").arg(i, 2, 10, QLatin1Char('0'));
    text = text.left(600);
    const QueryResult result = textResult({QStringLiteral("v"), QStringLiteral("n")},
                                          {{text, QStringLiteral("5")}, {QString(512, u'y'), null}},
                                          {QStringLiteral("text"), QStringLiteral("interval")});
    auto grid = show(result);
    const QString shown = grid->model()->index(0, 0).data().toString();
    // The cut comes first, then the line breaks are replaced: 512 characters hold 64 lines of 8,
    // so 64 marks appear before the ellipsis. The tooltip keeps the full text with its real line
    // breaks.
    EXPECT_EQ(shown, text.left(512).replace(u'\n', u'⏎') + u'…');
    EXPECT_EQ(grid->model()->index(0, 0).data(Qt::ToolTipRole).toString(), text);
    // Exactly 512 characters is the boundary: nothing is cut, so no ellipsis is added.
    EXPECT_EQ(grid->model()->index(1, 0).data().toString(), QString(512, u'y'));
    EXPECT_EQ(grid->model()->index(1, 1).data().toString(), QStringLiteral("NULL"));
    // The italic font tells a real NULL from a text value that spells the same word.
    EXPECT_TRUE(grid->model()->index(1, 1).data(Qt::FontRole).value<QFont>().italic());
    EXPECT_TRUE(grid->model()->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
}

// Every kind of line break shows as one mark: a carriage return must not vanish from a
// one-line cell.
TEST_F(GridTest, EveryLineBreakShowsAsOneMark)
{
    // \r\n is a single break and gives one mark, while \r\r is two breaks and gives two. Replacing
    // the characters one by one would get the third row wrong.
    const QueryResult result = textResult({QStringLiteral("v")}, {{QStringLiteral("a\rb")},
                                                                  {QStringLiteral("a\nb")},
                                                                  {QStringLiteral("a\r\nb")},
                                                                  {QStringLiteral("a\r\rb")}});
    auto grid = show(result);
    EXPECT_EQ(shownColumn(*grid, 0), (QStringList{QStringLiteral("a⏎b"), QStringLiteral("a⏎b"), QStringLiteral("a⏎b"),
                                                  QStringLiteral("a⏎⏎b")}));
}

TEST_F(GridTest, SelectAllOfABigSortedResultCopiesEveryRowInOrderAndAClickReplacesIt)
{
    // More rows than the grid sorts or copies on the GUI thread.
    constexpr int kRows = 60'001;
    QList<CellRow> rows;
    rows.reserve(kRows);
    // 7919 and 60001 share no factor, so the products modulo kRows hit each number from 0 to 60000
    // exactly once, in scrambled order: row 1 gets 7919 and row 8 gets 63352 - 60001 = 3351. After
    // an ascending sort, display row k therefore shows the number k, which the checks below rely
    // on. If kRows changes, it must not become a multiple of 7919.
    for (int i = 0; i < kRows; ++i)
        rows.append({QString::number((i * 7919) % kRows), QStringLiteral("r%1").arg(i)});
    auto grid = show(textResult({QStringLiteral("n"), QStringLiteral("name")}, rows, {QStringLiteral("int4")}));
    // Connected before the click so the signal cannot be missed. The sort ends later, and until
    // then the model may still show the old order.
    QSignalSpy sorted(grid.get(), &DataGridView::sortApplied);
    clickHeader(*grid, 0);
    ASSERT_TRUE(waitUntil([&] { return !sorted.isEmpty(); }));
    ASSERT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("0"));

    // Starts from a single selected row, so select-all has to replace an existing selection.
    tab->setSelection({5});
    grid->table()->setFocus();
    QTest::keyClick(grid->table(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(tab->selection().size(), kRows);
    EXPECT_TRUE(tab->selection().contains(0) && tab->selection().contains(kRows - 1));
    EXPECT_TRUE(grid->table()->selectionModel()->isRowSelected(0, {}));
    EXPECT_TRUE(grid->table()->selectionModel()->isRowSelected(kRows - 1, {}));

    tab->setSelectedColumn(std::nullopt);
    // A marker that the copied text must replace. The copy finishes after the key press returns,
    // so the wait below watches for the marker to disappear.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keySequence(grid->table(), QKeySequence::Copy);
    ASSERT_TRUE(waitUntil([] { return QApplication::clipboard()->text() != QStringLiteral("before"); }));
    // Skipping empty parts drops the piece after the last newline, which would otherwise count as
    // an extra line.
    const QStringList lines = QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), kRows);
    for (const int shown : {0, 1, kRows / 2, kRows - 1}) {
        const QString expected = QString::number(shown) + u'\t' + grid->model()->index(shown, 1).data().toString();
        EXPECT_EQ(lines.at(shown), expected) << shown;
    }

    // The menu over every row counts them without gathering them, and its CSV copy (built
    // off the GUI thread at this size) has the header and every row in display order.
    std::unique_ptr<QMenu> menu(grid->createContextMenu(nullptr));
    QMenu *copyAs = nullptr;
    // The label carries the row count, so finding the entry also checks that the menu counted all
    // 60001 rows.
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral("Copy %1 Rows As").arg(kRows))
            copyAs = action->menu();
    }
    ASSERT_NE(copyAs, nullptr);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    const QList<QAction *> formats = copyAs->actions();
    const auto csv = std::ranges::find(formats, QStringLiteral("CSV"), &QAction::text);
    ASSERT_NE(csv, formats.end());
    (*csv)->trigger();
    ASSERT_TRUE(waitUntil([] { return QApplication::clipboard()->text() != QStringLiteral("before"); }));
    const QStringList csvLines = QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(csvLines.size(), kRows + 1);
    EXPECT_EQ(csvLines.first(), QStringLiteral("n,name"));
    for (const int shown : {0, kRows / 2, kRows - 1}) {
        const QString expected = QString::number(shown) + u',' + grid->model()->index(shown, 1).data().toString();
        EXPECT_EQ(csvLines.at(shown + 1).trimmed(), expected) << shown;
    }

    // A click replaces the whole selection; the grid shows only that row.
    clickCell(*grid, 3, 1);
    EXPECT_EQ(tab->selection().size(), 1);
    // The id has to come from the model, because ids do not follow the sort: source row 3 holds 3
    // * 7919 = 23757 and is shown far below position 3.
    EXPECT_TRUE(tab->selection().contains(grid->model()->rowId(3)));
    EXPECT_FALSE(grid->table()->selectionModel()->isRowSelected(kRows - 1, {}));
    QTest::keySequence(grid->table(), QKeySequence::Copy);
    // The click also recorded column 1, so only that cell's value is copied. At this size the text
    // is there at once, without a wait.
    EXPECT_EQ(QApplication::clipboard()->text(), grid->model()->index(3, 1).data().toString());
}

// A column of long JSON, 480 px wide, ran past a narrow grid's edge and its header was
// blank: the centred name sat off screen. The name reads where the column shows, with
// its leading edge in sight and with it scrolled away.
TEST_F(GridTest, AColumnWiderThanTheGridShowsItsNameWhereverItIsInSight)
{
    const QString profile = QStringLiteral(R"({"tier":"gold","tags":["early","vip"],"address":{"city":"London","zip":"N1 9GU"}})");
    const QueryResult result = textResult({QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("profile")},
                                          {{QStringLiteral("1"), QStringLiteral("Ada Byron"), profile}});
    auto grid = show(result);
    grid->resize(380, 300);
    QHeaderView *header = grid->table()->horizontalHeader();
    // Waits for the resize and confirms the case under test: were the column's middle still inside
    // the viewport, a plainly centred name would pass too.
    ASSERT_TRUE(waitUntil([&] {
        return grid->width() == 380
            && header->sectionViewportPosition(2) + header->sectionSize(2) / 2 > header->viewport()->width();
    })) << "the column's middle is past the grid's edge";
    EXPECT_GT(headerInkInSight(*grid, 2), 20) << "its leading edge in sight";

    QScrollBar *across = grid->table()->horizontalScrollBar();
    // Scrolls to 150 px past the column's left edge, which puts that edge at a negative viewport
    // position.
    across->setValue(header->sectionPosition(2) + 150);
    ASSERT_TRUE(waitUntil([&] { return header->sectionViewportPosition(2) < 0; }));
    EXPECT_GT(headerInkInSight(*grid, 2), 20) << "its leading edge scrolled away";
}

// Scrolled sideways by the keyboard (End), the header on the screen is the header as it
// paints afresh: no edge or name of a column stays where the column was before.
TEST_F(GridTest, AHeaderScrolledSidewaysLeavesNoTraceOfWhereItWas)
{
    // Fourteen columns are wider than the 900 px grid. Without the overflow, End would have
    // nothing to scroll and the wait below would fail.
    QStringList names;
    CellRow values;
    for (int i = 0; i < 14; ++i) {
        names.append(i == 9 ? QStringLiteral("published") : QStringLiteral("column_%1").arg(i));
        values.append(QStringLiteral("value %1").arg(i));
    }
    auto grid = show(textResult(names, {values}));
    GridTable *table = grid->table();
    QHeaderView *header = table->horizontalHeader();
    table->setFocus();
    // End moves from the current cell to the last column of its row, so the start is fixed at the
    // first cell.
    table->setCurrentIndex(table->model()->index(0, 0));
    pumpEvents(50);
    QTest::keyClick(table, Qt::Key_End);
    ASSERT_TRUE(waitUntil([&] { return table->horizontalScrollBar()->value() > 0; }));
    // Lets the painting caused by the scroll reach the screen before the first picture is taken.
    pumpEvents(100);
    // Takes the header's pixels from the screen. Grabbing the widget instead would paint it anew
    // and hide the very leftovers this test looks for. The position is mapped into the grid,
    // because the grid is the window being grabbed.
    const auto onScreen = [&] {
        const QPoint at = header->viewport()->mapTo(grid.get(), QPoint(0, 0));
        return grid->screen()
            ->grabWindow(grid->winId(), at.x(), at.y(), header->viewport()->width(), header->viewport()->height())
            .toImage();
    };
    const QImage shown = onScreen();
    // Forces a full repaint of the header, so the second picture is the reference: a difference
    // means the scroll left stale pixels.
    header->viewport()->repaint();
    pumpEvents(50);
    EXPECT_EQ(shown, onScreen());
}
