/*
 * Drives a bottom pane the way a user does, with clicks, keys and resizes, and compares what its
 * widgets show with the state of the session and the app. The fixture's tests run on a SQLite
 * session; the last one needs a PostgreSQL server. Text enters through the session's log and is
 * read back from the list view's model, row rectangles and the clipboard. The chosen mode is kept
 * in the app object, so panes of different sessions share it. Layout and scrolling catch up
 * through the event loop, so tests let events run before they read geometry.
 */
#include "views/bottom/BottomPane.h"

#include "model/TextPreview.h"
#include "views/bottom/ActivityView.h"
#include "views/bottom/BottomTestSupport.h"
#include "views/bottom/HistoryView.h"
#include "views/bottom/MessageLogModel.h"
#include "views/bottom/MessageRowDelegate.h"
#include "views/bottom/MessagesView.h"
#include "views/bottom/SavedQueriesView.h"
#include "views/ViewTestSupport.h"
#include "views/shared/Fonts.h"
#include "support/EventWait.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace marlox;
using marlox::test::Started;
using marlox::viewtest::BottomHarness;
using marlox::viewtest::settle;

namespace {

// Each test gets its own harness, and the panes are locals of the test body, so a pane is
// destroyed before the app and session it refers to.
struct BottomPaneFixture : ::testing::Test {
    BottomHarness bottom;
    Session *session = nullptr;

    void SetUp() override
    {
        session = bottom.sqlite();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can
        // dereference the session without checking it again.
        ASSERT_NE(session, nullptr);
        // Tests address rows by number and count them from zero, so anything logged while the
        // session was opened has to go first.
        session->clearMessages();
    }

    std::unique_ptr<BottomPane> show(Session &on)
    {
        auto pane = std::make_unique<BottomPane>(*bottom.harness.app, on);
        pane->resize(700, 240);
        pane->show();
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // a pointer, so a pane that is not exposed is recorded as a failure and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        return pane;
    }
    // Found by object name anywhere below the pane. A renamed button gives null here, and the
    // callers dereference the result unchecked.
    QPushButton *clearButton(BottomPane &pane) { return pane.findChild<QPushButton *>(QStringLiteral("clearMessages")); }
};

TEST_F(BottomPaneFixture, EachSegmentShowsItsViewAndClearBelongsToANonEmptyLogOnly)
{
    auto pane = show(*session);
    EXPECT_EQ(bottom.harness.app->bottomMode(), BottomMode::messages);
    EXPECT_TRUE(qobject_cast<MessagesView *>(pane->modeView()));
    EXPECT_TRUE(clearButton(*pane)->isVisible());
    // On an empty log the button is visible but disabled: visibility follows the mode, while the
    // enabled state follows whether there is anything to clear.
    EXPECT_FALSE(clearButton(*pane)->isEnabled());
    EXPECT_TRUE(pane->findChild<QLabel *>(QStringLiteral("messagesEmpty"))->isVisible());

    session->log(QStringLiteral("Connected"));
    EXPECT_TRUE(clearButton(*pane)->isEnabled());

    struct Case {
        int segment;
        BottomMode mode;
        const char *view;
    };
    // Messages is the mode at the start, so it comes last: that way each click is a real change of
    // mode, and the loop ends with the clear button visible for the click below.
    for (const Case &step : {Case{1, BottomMode::activity, "activityView"}, Case{2, BottomMode::history, "historyView"},
                             Case{3, BottomMode::saved, "savedQueriesView"}, Case{0, BottomMode::messages, "messagesView"}}) {
        QTest::mouseClick(pane->modeButton(step.segment), Qt::LeftButton);
        EXPECT_EQ(bottom.harness.app->bottomMode(), step.mode);
        EXPECT_TRUE(pane->modeButton(step.segment)->isChecked());
        EXPECT_EQ(pane->modeView()->objectName(), QString::fromUtf8(step.view));
        EXPECT_EQ(clearButton(*pane)->isVisible(), step.mode == BottomMode::messages) << step.view;
    }

    QTest::mouseClick(clearButton(*pane), Qt::LeftButton);
    EXPECT_TRUE(session->messages().isEmpty());
    EXPECT_FALSE(clearButton(*pane)->isEnabled());
    EXPECT_TRUE(pane->modeView()->findChild<QLabel *>(QStringLiteral("messagesEmpty"))->isVisible());
}

// The second pass starts with the flag already off. A button that toggled the flag would turn it
// on there, so the test tells switching off from toggling.
TEST_F(BottomPaneFixture, HideTurnsTheFlagOffEvenWhenItIsOff)
{
    auto pane = show(*session);
    auto *hide = pane->findChild<QToolButton *>(QStringLiteral("hideBottom"));
    EXPECT_EQ(hide->toolTip(), QStringLiteral("Hide (Ctrl+Shift+J)"));
    for (const bool shownBefore : {true, false}) {
        bottom.harness.app->setShowBottom(shownBefore);
        QTest::mouseClick(hide, Qt::LeftButton);
        EXPECT_FALSE(bottom.harness.app->showBottom());
    }
    // Hiding leaves the chosen mode alone, so the pane can come back in the mode it had.
    EXPECT_EQ(bottom.harness.app->bottomMode(), BottomMode::messages);
}

// A pane dragged low scrolls a mode taller than it, never one whose empty text fits: a
// scroll bar beside a single line would only move blank room.
TEST_F(BottomPaneFixture, ALowPaneShowsAnEmptyModesTextWithoutAScrollBar)
{
    auto pane = show(*session);
    const int line = pane->fontMetrics().lineSpacing();
    // The height is the pane's own minimum plus two text lines, taken from the font in use rather
    // than in fixed pixels, so the pane stays low but has room for a single line under any font.
    pane->resize(pane->width(), pane->minimumSizeHint().height() + 2 * line);
    auto *scroll = pane->findChild<QScrollArea *>(QStringLiteral("bottomModeScroll"));
    ASSERT_TRUE(scroll);
    struct Case {
        int segment;
        const char *empty;
    };
    for (const Case &c : {Case{0, "messagesEmpty"}, Case{3, "savedEmpty"}}) {
        SCOPED_TRACE(c.empty);
        QTest::mouseClick(pane->modeButton(c.segment), Qt::LeftButton);
        // The scroll bar's visibility is decided by the layout that follows the click, so events
        // have to run before it is read.
        test::pumpEvents(50);
        auto *empty = pane->findChild<QLabel *>(QString::fromUtf8(c.empty));
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->isVisible());
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    }
}

// Two sessions of one app each get a pane. The mode picked in the first has to appear in the
// second, while text typed into a view must not survive leaving that mode and coming back.
TEST_F(BottomPaneFixture, TheModeIsTheSameForEveryConnectionAndEverySwitchStartsTheViewAfresh)
{
    Session *other = bottom.sqlite();
    auto first = show(*session);
    QTest::mouseClick(first->modeButton(2), Qt::LeftButton);
    auto *history = qobject_cast<HistoryView *>(first->modeView());
    ASSERT_TRUE(history);
    // The typed text is a marker: if the same view were shown again after the switch, the field
    // would still hold it.
    QTest::keyClicks(history->searchField(), QStringLiteral("select"));

    auto second = show(*other);
    EXPECT_TRUE(second->modeButton(2)->isChecked());
    EXPECT_TRUE(qobject_cast<HistoryView *>(second->modeView()));

    QTest::mouseClick(first->modeButton(0), Qt::LeftButton);
    QTest::mouseClick(first->modeButton(2), Qt::LeftButton);
    // The view is fetched again because the switch replaces it; the pointer taken before the two
    // clicks must not be used any more.
    history = qobject_cast<HistoryView *>(first->modeView());
    EXPECT_TRUE(history->searchField()->text().isEmpty());
    EXPECT_TRUE(history->onlyThisConnection()->isChecked());
}

TEST_F(BottomPaneFixture, TheLogOpensAtItsOldestLineAndFollowsLinesAddedWhileShown)
{
    // The lines are logged before the pane exists, so they count as old ones and the list opens at
    // the top. For all 120 to fit into a pane 240 pixels high, a line could be at most 2 pixels
    // tall, so there is something to scroll.
    for (int line = 0; line < 120; ++line)
        session->log(QStringLiteral("line %1").arg(line), line % 7 == 0);
    auto pane = show(*session);
    auto *list = pane->findChild<QListView *>(QStringLiteral("messages"));
    ASSERT_TRUE(list);
    QCoreApplication::processEvents();
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);

    session->log(QStringLiteral("Relation \"nope\" does not exist"), true);
    // The result of the wait is not checked here; if the list does not reach its end, the check of
    // the last row's rectangle below fails instead.
    settle([&] { return list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum(); });
    const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
    EXPECT_EQ(last.data().toString(), QStringLiteral("Relation \"nope\" does not exist"));
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(last)));
}

// Shown on an empty log, the list followed neither the first lines nor a burst of them,
// and long lines that wrap left their end below the edge.
TEST_F(BottomPaneFixture, TheLogFollowsItsNewestLineFromAnEmptyStartThroughBurstsAndLongLines)
{
    auto pane = show(*session);
    auto *list = pane->findChild<QListView *>(QStringLiteral("messages"));
    ASSERT_TRUE(list);
    // True when the end of the newest row is in view. visualRect and the viewport's rectangle use
    // the same coordinates, so they can be compared directly. On an empty log the row number is
    // -1, the index is invalid and the answer is false.
    const auto newestShown = [&] {
        QCoreApplication::processEvents();
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        const QRect row = list->visualRect(last);
        const QRect shown = list->viewport()->rect();
        // A line taller than the list shows its end, where the newest words are.
        return list->isVisible() && last.isValid() && shown.contains(row.bottomLeft())
            && (shown.contains(row.topLeft()) || row.height() > shown.height());
    };
    const QString longLine = QStringLiteral("ERROR: column \"quantity_on_hand\" does not exist ").repeated(6);
    // The steps build on each other, as the log is not cleared between them. The first four leave
    // 77 lines, and the fifth adds as many as the log can hold, so it is full whatever the limit
    // is. From then on each new line pushes out the oldest and the row count stays the same, so
    // the list has to follow without the count growing.
    const struct {
        const char *name;
        int lines;
        bool burst;
        QString text;
    } steps[] = {
        {"first lines one by one", 3, false, QStringLiteral("Connected to PostgreSQL 15")},
        {"a burst", 40, true, QStringLiteral("NOTICE: relation exists, skipping")},
        {"long lines that wrap", 4, false, longLine},
        {"lines one by one", 30, false, QStringLiteral("Query returned 1 row")},
        {"up to a full log", int(Session::kMaxMessages), true, QStringLiteral("NOTICE: table exists")},
        {"past a full log, one by one", 20, false, QStringLiteral("Query returned 2 rows")},
        {"past a full log, a burst", 30, true, QStringLiteral("Query returned 3 rows")},
        {"long lines in a low pane", 3, false, longLine.repeated(3)},
    };
    int line = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.text.size() > 1000)
            pane->resize(520, 110); // the pane as low as the window lets it be
        for (int i = 0; i < step.lines; ++i) {
            // The running number gives each line its own text, even where a step repeats the same
            // message.
            session->log(step.text + QStringLiteral(" #") + QString::number(++line), i % 2 == 1);
            // Without a burst the view handles each line before the next one arrives. In a burst
            // the event loop does not run here until the last line is logged, so the view has to
            // catch up with all of them at once.
            if (!step.burst)
                QCoreApplication::processEvents();
        }
        EXPECT_TRUE(settle(newestShown)) << "value " << list->verticalScrollBar()->value() << " of "
                                         << list->verticalScrollBar()->maximum();
    }
}

// A message wraps between its words, as it reads; only a word wider than the whole line,
// a long path, is broken inside. Nothing of the text is lost to the wrapping, and the row
// is as tall as its lines.
TEST_F(BottomPaneFixture, AMessageWrapsBetweenWordsAndBreaksOnlyAWordLongerThanItsLine)
{
    auto pane = show(*session);
    pane->resize(520, 240);
    auto *list = pane->findChild<QListView *>(QStringLiteral("messages"));
    ASSERT_TRUE(list);
    const QString sentence = QStringLiteral("Not made: SQLite cannot change type, nullability or default of "
                                            "\"birth_year\"; recreate the table instead");
    // After the prefix "Private key: " comes one word of 141 characters: 10 for the directory, 8
    // times 16 for the repeated part and 3 for the ending. It has no space to wrap at, so it must
    // be broken inside.
    const QString path = QStringLiteral("Private key: /home/ops/") + QStringLiteral("staging-bastion-").repeated(8)
        + QStringLiteral("key");
    session->log(sentence);
    session->log(path);
    ASSERT_TRUE(settle([&] { return list->isVisible() && list->model()->rowCount() == 2; }));
    QCoreApplication::processEvents();
    const int lineSpacing = QFontMetrics(Fonts::fixed(12)).lineSpacing();
    for (int row = 0; row < 2; ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        const QString text = index.data().toString();
        SCOPED_TRACE(text.toStdString());
        const QRect shown = list->visualRect(index);
        // The delegate splits the text for the rectangle the list really gave the row, so the
        // lines checked are those for the width on screen.
        const QStringList lines = MessageRowDelegate::shownLines(shown, text);
        ASSERT_GT(lines.size(), 1) << "the pane is narrower than the message";
        // Joining with nothing in between must give back the message, so a line that ends between
        // words keeps its space at the end. The check for a trailing space below relies on this.
        EXPECT_EQ(lines.join(QString()), text);
        EXPECT_GE(shown.height(), lines.size() * lineSpacing);
        // The last line is left out: it ends with the message, not at a wrap, and has no line
        // after it to compare with.
        for (qsizetype line = 0; line + 1 < lines.size(); ++line) {
            const bool betweenWords = lines[line].endsWith(u' ');
            // A break inside the long word leaves a piece without any space on at least one side
            // of it. This excuse counts for the path in row 1 alone; the sentence in row 0 has to
            // break between words each time.
            const bool insideLongWord = !lines[line].contains(u' ') || !lines[line + 1].contains(u' ');
            EXPECT_TRUE(betweenWords || (row == 1 && insideLongWord))
                << "line " << line << " ends inside a word: " << lines[line].toStdString() << " | "
                << lines[line + 1].toStdString();
        }
    }
}

// Each row is as tall as its lines at the width the pane has now, straight after the
// window was made wider or narrower: a row measured at the old width overlaps the next.
TEST_F(BottomPaneFixture, EachRowFollowsThePanesWidthWhenTheWindowIsResized)
{
    auto pane = show(*session);
    auto *list = pane->findChild<QListView *>(QStringLiteral("messages"));
    ASSERT_TRUE(list);
    const QString longLine = QStringLiteral("NOTICE: relation \"orders\" already exists, skipping; the import goes on "
                                            "with the rows it read and keeps the table as it stood before, ")
                                 .repeated(3);
    session->log(longLine);
    session->log(QStringLiteral("Connected"));
    session->log(longLine);
    ASSERT_TRUE(settle([&] { return list->isVisible() && list->model()->rowCount() == 3; }));
    // The pane starts at 1280 and is fully laid out, so the widths below make it narrower, wider
    // and narrower again, and no step repeats the width before it.
    pane->resize(1280, 400);
    ASSERT_TRUE(test::waitForSettledLayout(pane.get()));
    const int lineSpacing = QFontMetrics(Fonts::fixed(12)).lineSpacing();
    for (const int width : {900, 1280, 900}) {
        SCOPED_TRACE(width);
        pane->resize(width, 400);
        // Events run once, without waiting for a condition: a wait would let rows that were
        // measured late still pass.
        QCoreApplication::processEvents();
        ASSERT_EQ(pane->width(), width);
        QRect above;
        for (int row = 0; row < 3; ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const QRect shown = list->visualRect(index);
            EXPECT_LE(shown.right(), list->viewport()->rect().right()) << "row " << row << " runs out of view";
            const qsizetype lines = MessageRowDelegate::shownLines(shown, index.data().toString()).size();
            EXPECT_GE(shown.height(), lines * lineSpacing) << "row " << row << " holds " << lines << " lines";
            // Together the two bounds catch a stale height in both directions. A row of 3 lines
            // must be between 3 and 4 line spacings tall: too low means it was measured at a wider
            // pane, too tall means at a narrower one.
            EXPECT_LE(shown.height(), (lines + 1) * lineSpacing) << "row " << row << " holds " << lines << " lines";
            if (row > 0) {
                EXPECT_FALSE(shown.intersects(above)) << "row " << row << " overlaps the row above it";
                // QRect::bottom() is the last pixel inside the rectangle, so rows that touch
                // differ by one: a row with top 0 and height 20 has bottom 19, and the next one
                // starts at 20.
                EXPECT_EQ(shown.top(), above.bottom() + 1) << "row " << row << " stands apart from the row above it";
            }
            above = shown;
        }
    }
}

TEST_F(BottomPaneFixture, AFullLogDropsItsOldestRowsAndSelectedLinesAreCopiedInOrder)
{
    for (qsizetype line = 0; line < Session::kMaxMessages; ++line)
        session->log(QStringLiteral("line %1").arg(line));
    auto pane = show(*session);
    auto *list = pane->findChild<QListView *>(QStringLiteral("messages"));
    QAbstractItemModel *rows = list->model();
    // Row 2 is selected before row 1, so the copy below shows that lines are put in the order of
    // the log and not in the order they were selected.
    list->selectionModel()->select(rows->index(2, 0), QItemSelectionModel::Select);
    list->selectionModel()->select(rows->index(1, 0), QItemSelectionModel::Select);

    session->log(QStringLiteral("one more"));
    ASSERT_EQ(rows->rowCount(), Session::kMaxMessages);
    EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("line 1"));
    EXPECT_EQ(rows->index(rows->rowCount() - 1, 0).data().toString(), QStringLiteral("one more"));

    // The selection stayed on its lines, now one row higher.
    list->setFocus();
    QTest::keySequence(list, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("line 1\nline 2"));
}

// A line that carries a statement of 10 MB: its row lays out the start of it, and a copy
// of the row gives the whole line.
TEST_F(BottomPaneFixture, ALineOfTenMegabytesShowsItsStartAndIsCopiedWhole)
{
    // The filler is 5 characters repeated 2,000,000 times, which makes 10,000,000 characters
    // between the start and the closing quote.
    const QString line = QStringLiteral("Cancelled: UPDATE t SET note = '") + QStringLiteral("long ").repeated(2'000'000)
        + QStringLiteral("'");
    session->log(line);
    {
        // The model is read directly, without a view, so the length of what a row would lay out is
        // checked before any pane has to draw it. The scope ends the model before the pane is
        // made.
        const MessageLogModel rows(*session);
        ASSERT_EQ(rows.rowCount(), 1);
        const QString shown = rows.index(0, 0).data().toString();
        ASSERT_LE(shown.size(), TextPreview::kCharacters + 1) << "the row lays out the whole line";
        // The shown text may be one character longer than the preview limit. That last character
        // is left out of the comparison, and the rest must be the exact start of the line.
        EXPECT_TRUE(line.startsWith(shown.chopped(1)));
        EXPECT_LE(rows.index(0, 0).data(Qt::ToolTipRole).toString().size(), 2 * (TextPreview::kCharacters + 1));
    }
    auto pane = show(*session);
    auto *list = pane->findChild<QListView *>(QStringLiteral("messages"));
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    list->setFocus();
    // A known text goes in first, so a copy that does nothing cannot pass on what the clipboard
    // held before.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keySequence(list, QKeySequence::Copy);
    // The comparison is made inside EXPECT_TRUE because EXPECT_EQ would print both texts when it
    // fails, some ten million characters each.
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == line) << "a copy gives the whole line";
}

} // namespace

// Two tabs running on the real server: the segment counts them, and each stops alone.
TEST(BottomPaneOnServer, ActivityCountsTheStatementsRunningInAnyTab)
{
    const auto server = test::postgresServer();
    // The server is dereferenced just below, so this check has to come first.
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    BottomHarness bottom;
    Session *session = bottom.postgres(*server);
    ASSERT_NE(session, nullptr);
    BottomPane pane(*bottom.harness.app, *session);
    pane.show();
    // With nothing running the segment carries its bare name, without a zero in brackets.
    EXPECT_EQ(pane.modeButton(1)->text(), QStringLiteral("Activity"));

    TabModel *first = session->newQueryTab();
    TabModel *second = session->newQueryTab();
    // Each statement sleeps for 20 seconds, so both are still running when the count is read. They
    // run in separate tabs because the cancel calls below pick a statement by its tab.
    Started<QList<QueryResult>> one(session->run(QStringLiteral("SELECT pg_sleep(20)"), std::nullopt, first, true));
    Started<QList<QueryResult>> two(session->run(QStringLiteral("SELECT pg_sleep(20)"), std::nullopt, second, true));
    settle([&] { return session->running().size() == 2; });
    EXPECT_EQ(pane.modeButton(1)->text(), QStringLiteral("Activity (2)"));

    session->cancel(first);
    session->cancel(second);
    // Both runs must have come to an end before the label is read, as the count drops with each
    // statement that stops.
    settle([&] { return one.done() && two.done(); });
    EXPECT_EQ(pane.modeButton(1)->text(), QStringLiteral("Activity"));
}
