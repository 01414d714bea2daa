/*
 * Drives QueryPadView in a real window and checks its list of statements, its narrow layout, the
 * storage of its text and the painting of its rows. The fixture stores the text under the
 * "queryPad" setting, opens a pad tab on a SQLite session and shows the view over it. Tests then
 * act on the list or the editor and read the outcome from the tab model, the editor's selection or
 * the stored setting. The list fills some time after the view opens, so tests wait for it before
 * they address rows.
 */
#include "views/query/QueryPadView.h"

#include "views/ViewTestSupport.h"
#include "views/query/QueryTestSupport.h"
#include "views/query/SQLEditor.h"
#include "views/shared/Fonts.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace marlox;
using marlox::viewtest::QueryHarness;
using marlox::viewtest::settle;

namespace {

// The third statement has extra spaces and a line break inside, so that its tooltip can show them
// collapsed to "SELECT 3 AS c".
const QString kScript = QStringLiteral("SELECT 1 AS a;\nSELECT 2 AS b;\nSELECT   3\n  AS c;");

struct PadFixture : ::testing::Test {
    QueryHarness harness;
    Session *session = nullptr;
    TabModel *tab = nullptr;
    std::unique_ptr<QueryPadView> pad;

    void open(const QString &text, int width = 900)
    {
        // Stored before openPad(), because the new tab takes its SQL from this setting.
        harness.store->setSetting(QStringLiteral("queryPad"), text);
        session = harness.sqlite();
        ASSERT_NE(session, nullptr);
        tab = session->openPad();
        pad = std::make_unique<QueryPadView>(*harness.app, tab);
        pad->resize(width, 600);
        pad->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pad.get()));
    }

    QListWidget *list() const { return pad->statementList(); }
    // The rectangle is in viewport coordinates, so clicks and pixel reads based on it must go to
    // list()->viewport(), not to the list itself.
    QRect rowRect(int row) const { return list()->visualItemRect(list()->item(row)); }
};

TEST_F(PadFixture, ListsTheStatementsAndADoubleClickRunsOnlyThatOne)
{
    open(kScript);
    ASSERT_TRUE(settle([&] { return list()->count() == 3; }));
    EXPECT_EQ(pad->findChild<QLabel *>(QStringLiteral("statementCount"))->text(), QStringLiteral("3"));
    EXPECT_EQ(list()->item(2)->toolTip(), QStringLiteral("SELECT 3 AS c"));

    // What a real double click sends: a click, then the double click.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowRect(1).center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rowRect(1).center());
    ASSERT_TRUE(settle([&] { return !tab->isRunning() && !tab->results().isEmpty(); }));
    // One result proves that the double click did not run the whole script, which would have left
    // three.
    ASSERT_EQ(tab->results().size(), 1);
    EXPECT_EQ(tab->results().first().statement, QStringLiteral("SELECT 2 AS b"));
    EXPECT_EQ(pad->queryTab()->editor()->textCursor().selectedText(), QStringLiteral("SELECT 2 AS b"));

    // Clicking the same statement again re-applies the selection.
    const qint64 token = tab->editorSelectionToken();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowRect(1).center());
    // The text is already selected at this point, so the selection could not show that the click
    // had an effect; the counter can.
    EXPECT_EQ(tab->editorSelectionToken(), token + 1);
}

TEST_F(PadFixture, Narrower_than_640TheListMovesIntoAPopover)
{
    // 640 is the smallest width that still shows the column, and 639 below is the first that hides
    // it, so the pair pins the limit exactly.
    open(kScript, 640);
    EXPECT_TRUE(pad->sideColumnShown());
    EXPECT_TRUE(pad->findChild<QWidget *>(QStringLiteral("queriesColumn"))->isVisible());
    pad->resize(639, 600);
    // Only the widget is hidden here. The flag behind sideColumnShown() survives the narrow spell,
    // which is why the column is back at 800 without a click.
    EXPECT_FALSE(pad->findChild<QWidget *>(QStringLiteral("queriesColumn"))->isVisible());
    EXPECT_FALSE(pad->popoverShown());

    auto *toggle = pad->findChild<QPushButton *>(QStringLiteral("queries"));
    ASSERT_NE(toggle, nullptr);
    // The same button has two jobs: in a narrow pad it opens the popover, in a wide one it
    // switches the column's flag, as the last click of this test shows.
    toggle->click();
    ASSERT_TRUE(pad->popoverShown());
    EXPECT_TRUE(toggle->isChecked());
    auto *compact = pad->findChild<QListWidget *>(QStringLiteral("compactQueries"));
    ASSERT_EQ(compact->count(), 3);
    // A single click both selects the statement in the editor and closes the popover, which also
    // releases the toggle.
    QTest::mouseClick(compact->viewport(), Qt::LeftButton, {}, compact->visualItemRect(compact->item(0)).center());
    EXPECT_FALSE(pad->popoverShown());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(pad->queryTab()->editor()->textCursor().selectedText(), QStringLiteral("SELECT 1 AS a"));

    // Back to wide: the column keeps its own flag; hiding it clears both.
    pad->resize(800, 600);
    EXPECT_TRUE(pad->sideColumnShown());
    pad->findChild<QToolButton *>(QStringLiteral("hideQueries"))->click();
    EXPECT_FALSE(pad->sideColumnShown());
    toggle->click();
    EXPECT_TRUE(pad->sideColumnShown());
}

TEST_F(PadFixture, TheTextIsSharedByThePadsOfAllConnections)
{
    open(QStringLiteral("SELECT 'first'"));
    EXPECT_EQ(tab->state().sql, QStringLiteral("SELECT 'first'"));
    // Ctrl+End puts the caret behind the stored text, so the typing extends it to "SELECT 'first'
    // AS x".
    QTest::keyClick(pad->queryTab()->editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(pad->queryTab()->editor(), QStringLiteral(" AS x"));
    pad.reset(); // closing writes at once

    Session *other = harness.sqlite();
    ASSERT_NE(other, nullptr);
    TabModel *otherPad = other->openPad();
    EXPECT_EQ(otherPad->state().sql, QStringLiteral("SELECT 'first' AS x"));

    // A pad already open adopts text written meanwhile when it comes on screen.
    harness.store->setSetting(QStringLiteral("queryPad"), QStringLiteral("SELECT 'later'"));
    // otherPad was opened before the setting changed and still holds the old text; showing a view
    // over it is what brings the new text in.
    QueryPadView shown(*harness.app, otherPad);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    EXPECT_EQ(otherPad->state().sql, QStringLiteral("SELECT 'later'"));
    EXPECT_EQ(shown.queryTab()->editor()->sql(), QStringLiteral("SELECT 'later'"));
}

TEST_F(PadFixture, AnEmptyPadListsNothing)
{
    open(QString());
    // That nothing appears cannot be waited for as a condition, so a fixed pause gives a wrong row
    // the time to show up.
    QTest::qWait(250);
    EXPECT_EQ(list()->count(), 0);
    EXPECT_EQ(pad->findChild<QLabel *>(QStringLiteral("statementCount"))->text(), QStringLiteral("0"));
}

} // namespace

// A statement wrapped over several lines ran under its number: the number keeps a column
// of its own, and the wrapped lines stay beside it.
TEST_F(PadFixture, WrappedStatementsKeepClearOfTheirNumbers)
{
    open(QStringLiteral("SELECT id, title, author_id, price, published, notes FROM books WHERE price > 10 "
                        "AND published > '2020-01-01' ORDER BY title;\nSELECT 2;"));
    ASSERT_TRUE(settle([&] { return list()->count() == 2; }));
    // The wrapping depends on the viewport's width, so the row is measured only once the list is
    // on screen with a usable width.
    ASSERT_TRUE(settle([&] { return list()->isVisible() && list()->viewport()->width() > 100; }));
    // Heights are judged in lines of the font, not in fixed pixels: with a spacing of 15 the row
    // must reach 45.
    const int lineSpacing = QFontMetrics(Fonts::fixed(12)).lineSpacing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowRect(0).height() >= 3 * lineSpacing; }, 5000))
        << "three lines of the statement, not " << rowRect(0).height() << " px in lines of " << lineSpacing << " px";
    const QRect wrapped = rowRect(0);
    EXPECT_EQ(list()->item(0)->text().left(6), QStringLiteral("SELECT")) << "the number is not part of the text";

    // Below the first line, the number's column holds nothing: no text runs under it.
    const QImage shot = list()->viewport()->grab().toImage();
    // The grabbed image is in device pixels while the rectangles are in logical ones. Each point
    // is multiplied by this ratio: at 2, the point (5, 20) reads the pixel (10, 40).
    const qreal scale = shot.devicePixelRatio();
    // The strip leaves a margin of 2 px at both ends. For a row 45 high with lines of 15 it starts
    // 17 below the row's top, is 26 high and stops 2 short of the bottom.
    const QRect underNumber(wrapped.left(), wrapped.top() + lineSpacing + 2, Fonts::pixels(18), wrapped.height() - lineSpacing - 4);
    // The background is sampled inside the strip itself, so the count does not depend on the theme
    // or on the colour of the row.
    const QRgb blank = shot.pixel(QPoint(underNumber.left() + 1, underNumber.top()) * scale);
    int inked = 0;
    for (int y = underNumber.top(); y <= underNumber.bottom(); ++y) {
        for (int x = underNumber.left(); x <= underNumber.right(); ++x)
            inked += shot.pixel(QPoint(x, y) * scale) != blank;
    }
    EXPECT_EQ(inked, 0);
    // The number itself shows on the first line.
    const QRect numberLine(wrapped.left(), wrapped.top(), Fonts::pixels(30), lineSpacing);
    // Counted against the strip's own bottom left pixel. Without this check, a list that painted
    // no numbers at all would pass the test above.
    int numberInk = 0;
    for (int y = numberLine.top(); y <= numberLine.bottom(); ++y) {
        for (int x = numberLine.left(); x <= numberLine.right(); ++x)
            numberInk += shot.pixel(QPoint(x, y) * scale) != shot.pixel(QPoint(numberLine.left(), numberLine.bottom()) * scale);
    }
    EXPECT_GT(numberInk, 0);
}
