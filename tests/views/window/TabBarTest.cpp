/*
 * Drives the window's tab strip in a real window and checks what a user would see there and what
 * the session holds afterwards. Each test builds a WindowHarness and a Session, fills the session
 * with tabs, and then acts through clicks, keys, wheel events, menu actions or direct calls on the
 * session. Results are read from the session's tabs, the diagnostics events, widget geometry or
 * the pixels of the grabbed viewport. Layout and scrolling can lag behind a change of the session,
 * so tests pump events or poll before they measure chips. chipOf leads from a tab to its chip, and
 * fullStrip gives two of the scrolling tests their common start.
 */
#include "WindowHarness.h"

#include "app/AppModel.h"
#include "model/UuidText.h"
#include "support/EventWait.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "views/shared/CapsuleBadge.h"
#include "views/window/TabBarView.h"
#include "views/window/TabChip.h"
#include "views/window/WorkspaceView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// Compares tab pointers and not titles, so two tabs with the same title are still told apart. Null
// means that no chip shows this tab.
TabChip *chipOf(WindowHarness &h, const TabModel *tab)
{
    // Work that a change of the session has queued is handled first, so that the list read next is
    // up to date.
    QCoreApplication::processEvents();
    for (TabChip *chip : h.workspace()->tabBar()->chips()) {
        if (chip->tab() == tab)
            return chip;
    }
    return nullptr;
}

// Eight query tabs, "Scratch" then "Query 1" to "Query 7", more than the strip shows; the
// first selected, and the strip come to rest at its start. Answers the bar.
TabBarView *fullStrip(WindowHarness &h, const QTemporaryDir &folder)
{
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder)));
    connectOrFail(session);
    // Kept by pointer, because its id is needed again after the loop has added seven more tabs, i
    // running from 1 to 7.
    TabModel *first = session->newQueryTab(std::nullopt, QStringLiteral("Scratch"));
    for (int i = 1; i < 8; ++i)
        session->newQueryTab(std::nullopt, QStringLiteral("Query %1").arg(i));
    // Selecting the first tab again is what brings the strip back to its start; the wait below
    // sees that as a scroll bar value of 0.
    session->setSelectedTabID(first->id());
    TabBarView *bar = h.workspace()->tabBar();
    auto *forward = bar->findChild<QToolButton *>(QStringLiteral("scrollTabsForward"));
    // A visible arrow means that the row overflows, and a value of 0 that the strip has scrolled
    // back. Both can come some events later, so they are polled together. ASSERT_TRUE returns
    // without a value and so does not compile in a function that answers a pointer; with
    // EXPECT_TRUE a failed wait is recorded and the caller still goes on.
    EXPECT_TRUE(forward && waitUntil([&] { return forward->isVisible() && bar->strip()->horizontalScrollBar()->value() == 0; }));
    return bar;
}

// Compares the whole text, so "Close Tab" cannot match a longer entry that contains it. Null means
// that the menu has no such entry, which TableTabsOfferNoDuplicate relies on.
QAction *menuItem(TabChip *chip, const QString &text)
{
    for (QAction *action : chip->menuActions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// Runs every case on the first of two query tabs: acts through the chip, then judges the session
// by the case's outcome and the diagnostics by its line.
TEST(TabBar, ChipActionsAndTheirDiagnosticsLines)
{
    struct Case {
        const char *name;
        // When true, the tab is pinned through the session before its chip is looked up.
        bool pinned;
        std::function<void(TabChip *)> act;
        QString line; // empty: no line
        // Judges the session after the action. The second argument is the tab acted on; cases that
        // close it count the tabs left instead.
        std::function<bool(Session *, TabModel *)> outcome;
    };
    // The counts follow from the two tabs each case starts with: closing one leaves 1, duplicating
    // one gives 3, and the close button of a pinned tab leaves both and only takes the pin away.
    const QList<Case> cases = {
        {"select", false, [](TabChip *c) { QTest::mouseClick(c->selectArea(), Qt::LeftButton); }, "selectTab",
         [](Session *s, TabModel *t) { return s->selectedTabID() == t->id(); }},
        {"close button", false, [](TabChip *c) { QTest::mouseClick(c->closeButton(), Qt::LeftButton); }, "closeButton",
         [](Session *s, TabModel *) { return s->tabs().size() == 1; }},
        {"close button of a pinned tab unpins", true,
         [](TabChip *c) { QTest::mouseClick(c->closeButton(), Qt::LeftButton); }, "closeButton",
         [](Session *s, TabModel *) { return s->tabs().size() == 2 && !s->tabs().first()->state().isPinned; }},
        {"Unpin and Close", true, [](TabChip *c) { menuItem(c, QStringLiteral("Unpin and Close"))->trigger(); },
         "closeMenu", [](Session *s, TabModel *) { return s->tabs().size() == 1; }},
        {"Close Tab", false, [](TabChip *c) { menuItem(c, QStringLiteral("Close Tab"))->trigger(); }, "closeMenu",
         [](Session *s, TabModel *) { return s->tabs().size() == 1; }},
        {"Pin Tab", false, [](TabChip *c) { menuItem(c, QStringLiteral("Pin Tab"))->trigger(); }, "",
         [](Session *s, TabModel *) { return s->tabs().first()->state().isPinned; }},
        {"Close Others", false, [](TabChip *c) { menuItem(c, QStringLiteral("Close Others"))->trigger(); }, "",
         [](Session *s, TabModel *t) { return s->tabs() == QList<TabModel *>{t}; }},
        {"Duplicate", false, [](TabChip *c) { menuItem(c, QStringLiteral("Duplicate"))->trigger(); }, "",
         [](Session *s, TabModel *) {
             // The copy stands last in the list, carries the SQL of the tab it came from and has "
             // copy" after the title.
             return s->tabs().size() == 3 && s->tabs().last()->state().title == QStringLiteral("Query 1 copy")
                 && s->tabs().last()->state().sql == QStringLiteral("SELECT 3");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case keeps the tabs of one case out of the counts of the next.
        WindowHarness h;
        QTemporaryDir folder;
        Session *session = h.select(sqliteConfig(makeSqliteFile(folder)));
        // This SQL is what the Duplicate case looks for in the copy.
        TabModel *tab = session->newQueryTab(QStringLiteral("SELECT 3"));
        // The second tab gives Close Others something to close, and lets the closing cases tell
        // one closed tab from all tabs closed.
        session->newQueryTab();
        if (c.pinned)
            session->togglePin(tab->id());
        TabChip *chip = chipOf(h, tab);
        ASSERT_TRUE(chip);
        // Marks where the lines of this action begin; what the setup logged lies before it.
        const qsizetype before = h.app->diagnostics().events().size();
        c.act(chip);
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.outcome(session, tab));
        const QStringList events = h.app->diagnostics().events();
        // With no line expected, a failure needs three things: the action added an event, the last
        // event has " tab=" in it, and it does not mention "closeRequested". An event of another
        // kind may therefore follow the action.
        if (c.line.isEmpty()) {
            EXPECT_FALSE(events.size() > before && events.last().contains(QStringLiteral(" tab=")) &&
                         !events.last().contains(QStringLiteral("closeRequested")))
                << events.last().toStdString();
        } else {
            // For the close button this is "closeButton tab=" and then the tab's id as text.
            // Matching the end of the event leaves room for whatever stands before it.
            const QString expected = c.line + QStringLiteral(" tab=") + uuidText(tab->id());
            // Starting at the mark keeps a matching line from the setup from counting. Any of the
            // new lines may be the one, since an action can log others too.
            EXPECT_TRUE(std::any_of(events.begin() + before, events.end(),
                                    [&](const QString &e) { return e.endsWith(expected); }))
                << expected.toStdString();
        }
    }
}

// A closed tab's statement has nowhere to show its results: whichever way the tab goes,
// its statement stops on the server, and the next tab's statement is not kept waiting
// behind it.
TEST(TabBar, ClosingATabStopsItsStatementOnTheServer)
{
    const std::optional<PostgresServer> pg = postgresServer();
    // pg is dereferenced in the loop below, so the test must not get past this line without a
    // server.
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    // A connection apart from the window's session, so that it can ask about the session's
    // statement while that one is still running.
    const std::unique_ptr<SqlEngine> engine = openPostgresEngine();
    ASSERT_TRUE(engine);
    const auto ctrlW = [](WindowHarness &h, TabChip *) { QTest::keyClick(h.window.get(), Qt::Key_W, Qt::ControlModifier); };
    const auto run = Qt::Key_Return;
    const auto explainAnalyze = Qt::Key_E; // with Shift: Explain Analyze
    // Each row pairs the key that starts the statement with one way of closing its tab. The last
    // row closes as the first does but starts with Explain Analyze, so that the stop is checked
    // for that kind of run too.
    const struct {
        const char *door;
        Qt::Key start;
        std::function<void(WindowHarness &, TabChip *)> close;
    } doors[] = {
        {"Ctrl+W", run, ctrlW},
        {"Close Tab in the menu", run, [](WindowHarness &h, TabChip *) { h.command(QStringLiteral("closeTab"))->trigger(); }},
        {"the chip's close button", run, [](WindowHarness &, TabChip *c) { QTest::mouseClick(c->closeButton(), Qt::LeftButton); }},
        {"Close Tab in the chip's menu", run,
         [](WindowHarness &, TabChip *c) { menuItem(c, QStringLiteral("Close Tab"))->trigger(); }},
        {"Ctrl+W under Explain Analyze", explainAnalyze, ctrlW},
    };
    for (const auto &door : doors) {
        SCOPED_TRACE(door.door);
        WindowHarness h;
        Session *session = h.selectConnected(*pg);
        // Unique for each round, so a statement of an earlier round or of another test run on the
        // same server is not counted.
        const QString mark = uniqueName(QStringLiteral("closed"));
        // Counts the active statements whose text holds the mark: "1" while it sleeps, "0" once it
        // is gone. A query that gives no value answers an empty string, which satisfies neither
        // wait. Leaving out pg_backend_pid() is needed because this query's own text holds the
        // mark as well and would count itself.
        const auto onServer = [&] {
            return engine
                ->run(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE '%")
                      + mark + QStringLiteral("%' AND pid <> pg_backend_pid()"))
                .rows.value(0).value(0).value_or(QString());
        };
        // The mark serves as the column's alias, which puts it into the statement text that the
        // server lists. The sleep of 30 seconds is longer than the 10-second waits below, which is
        // how a stopped statement is told from one that ran to its end.
        TabModel *tab = session->newQueryTab(QStringLiteral("SELECT pg_sleep(30) AS ") + mark);
        // Return is pressed with Ctrl alone, E with Ctrl and Shift.
        QTest::keyClick(h.window.get(), door.start,
                        door.start == run ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
        // A tab closed before the server had the statement would prove nothing, so the test first
        // waits to see it there.
        ASSERT_TRUE(waitUntil([&] { return onServer() == QStringLiteral("1"); }));

        door.close(h, chipOf(h, tab));
        EXPECT_TRUE(waitUntil([&] { return session->tabs().isEmpty(); }));
        // The tab can be gone from the session before the server has dropped the statement, so
        // this is a second wait with a longer limit.
        EXPECT_TRUE(waitUntil([&] { return onServer() == QStringLiteral("0"); }, 10000)) << "still sleeping";

        TabModel *next = session->newQueryTab(QStringLiteral("SELECT 1"));
        QTest::keyClick(h.window.get(), Qt::Key_Return, Qt::ControlModifier);
        // The limit is again shorter than the sleep, so a statement that had to queue behind the
        // closed tab's would run out of time here.
        EXPECT_TRUE(waitUntil([&] { return !next->results().isEmpty() && !next->isRunning(); }, 10000))
            << "the next statement waited behind the closed tab's";
        // The session's own list must have let go of both statements, not only the server.
        EXPECT_TRUE(session->running().isEmpty());
    }
}

// Looks for an entry that must be missing and for one that must be there, so that an empty menu
// cannot pass.
TEST(TabBar, TableTabsOfferNoDuplicate)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY);"))));
    TabModel *table = session->openTable(TableRef{std::nullopt, QStringLiteral("t"), false});
    TabChip *chip = chipOf(h, table);
    ASSERT_TRUE(chip);
    EXPECT_FALSE(menuItem(chip, QStringLiteral("Duplicate")));
    EXPECT_TRUE(menuItem(chip, QStringLiteral("Pin Tab")));
}

// Scrolls the selected table chip out of view behind twelve others, stages one row, and checks
// both that the badge appears with the count and that the chip comes back into view.
TEST(TabBar, CountBadgeFollowsStagedChangesAndScrollsIntoView)
{
    WindowHarness h;
    // Thirteen chips with select areas of just 100 pixels, the lower bound checked below, would
    // need 1300, so a window of 900 makes the strip scroll.
    h.window->resize(900, 600);
    QTemporaryDir folder;
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY);"))));
    connectOrFail(session);
    TabModel *table = session->openTable(TableRef{std::nullopt, QStringLiteral("t"), false});
    runTask(table->loadPage(false));
    for (int i = 0; i < 12; ++i)
        session->newQueryTab(std::nullopt, QStringLiteral("A rather long query title %1").arg(i));
    // Adding the query tabs may have moved the selection, and the test is about the selected chip
    // coming back.
    session->setSelectedTabID(table->id());
    TabChip *chip = chipOf(h, table);
    ASSERT_TRUE(chip);
    // isVisibleTo asks whether the badge would show if the chip did, so the answer does not depend
    // on the chip being scrolled into view.
    EXPECT_FALSE(chip->countBadge()->isVisibleTo(chip));

    // Scrolled away; staging brings the selected chip back.
    QScrollArea *strip = h.workspace()->tabBar()->strip();
    // The table's tab was opened first, so the far end of the strip is where its chip is out of
    // sight.
    strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
    // One added row is one staged change, hence the "1" expected on the badge.
    table->addRow();
    pumpEvents(50);
    EXPECT_TRUE(chip->countBadge()->isVisibleTo(chip));
    EXPECT_EQ(chip->countBadge()->text(), QStringLiteral("1"));
    // Mapping to the viewport takes the scroll offset into account: a chip scrolled off to the
    // left gets a negative x and fails the containment check.
    const QRect inViewport(chip->mapTo(strip->viewport(), QPoint(0, 0)), chip->size());
    EXPECT_TRUE(strip->viewport()->rect().contains(inViewport)) << "chip scrolled into view";
    // The select area has to stay between 100 and 190 pixels wide with the badge showing.
    EXPECT_LE(chip->selectArea()->width(), 190);
    EXPECT_GE(chip->selectArea()->width(), 100);
    // Leaves no staged row behind when the window is destroyed.
    table->discard();
}

// A title longer than its chip gives up its middle to what shows beside it: the count
// badge that the first staged change brings sits whole in the chip, clear of the title,
// and the title still reads to its last letters, whole in its tool tip.
TEST(TabBar, AChipsTitleMakesRoomForTheCountBadge)
{
    WindowHarness h;
    h.window->resize(1280, 820);
    QTemporaryDir folder;
    // Long enough to need shortening in a chip, and ending in "archive", which the shortened title
    // must still show.
    const QString name = QStringLiteral("monthly_customer_invoice_adjustments_archive");
    Session *session = h.select(sqliteConfig(
        makeSqliteFile(folder, QStringLiteral("CREATE TABLE %1(id INTEGER PRIMARY KEY);").arg(name))));
    connectOrFail(session);
    TabModel *table = session->openTable(TableRef{std::nullopt, name, false});
    runTask(table->loadPage(false));
    session->setSelectedTabID(table->id());
    TabChip *chip = chipOf(h, table);
    ASSERT_TRUE(chip);
    auto *title = chip->findChild<QLabel *>(QStringLiteral("tabTitle"));
    ASSERT_TRUE(title);
    // The chip is laid out once without the badge, so that the badge has to take its room from a
    // title already in place.
    pumpEvents(50);

    table->addRow();
    pumpEvents(50);
    const CapsuleBadge *badge = chip->countBadge();
    ASSERT_TRUE(badge->isVisibleTo(chip));
    // Puts both widgets into the select area's coordinates, so that their edges can be compared
    // with each other and with the area's own rect().
    const auto inArea = [&](const QWidget *widget) { return QRect(widget->mapTo(chip->selectArea(), QPoint(0, 0)), widget->size()); };
    EXPECT_TRUE(chip->selectArea()->rect().contains(inArea(badge))) << "the badge is whole";
    // A badge narrower than its size hint would squeeze its number.
    EXPECT_GE(badge->width(), badge->sizeHint().width());
    // QRect::right() is the last pixel inside, left + width - 1: a title at 10 that is 100 wide
    // ends at 109, and a badge that starts at 110 is clear of it.
    EXPECT_LE(inArea(title).right(), inArea(badge).left()) << "the title stops before the badge";
    const QFontMetrics metrics(title->font());
    // Measures the text the label really holds, which is the shortened one. Were it wider than the
    // label, its end would be clipped when drawn.
    EXPECT_LE(metrics.horizontalAdvance(title->text()), title->contentsRect().width()) << title->text().toStdString();
    EXPECT_TRUE(title->text().endsWith(QStringLiteral("archive"))) << title->text().toStdString();
    EXPECT_TRUE(title->toolTip().contains(name));
    table->discard();
}

// Chips that run past the strip show no scroll bar under the row: arrows at its ends
// scroll it, each disabled at its end, and so does the wheel; a row that fits shows none.
TEST(TabBar, AnOverflowingStripScrollsByItsArrowsAndTheWheel)
{
    WindowHarness h;
    h.window->resize(900, 600);
    QTemporaryDir folder;
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder)));
    connectOrFail(session);
    // One chip alone comes first, so that the arrows are seen hidden before the row overflows.
    TabModel *first = session->newQueryTab(std::nullopt, QStringLiteral("Query 0"));
    TabBarView *bar = h.workspace()->tabBar();
    auto *back = bar->findChild<QToolButton *>(QStringLiteral("scrollTabsBack"));
    auto *forward = bar->findChild<QToolButton *>(QStringLiteral("scrollTabsForward"));
    ASSERT_TRUE(back && forward);
    pumpEvents(50);
    EXPECT_FALSE(back->isVisible() || forward->isVisible()) << "one chip fits";

    for (int i = 1; i < 8; ++i)
        session->newQueryTab(std::nullopt, QStringLiteral("Query %1").arg(i));
    session->setSelectedTabID(first->id());
    // The scroll bar stays hidden, as checked below, yet its value and maximum still tell where
    // the strip stands.
    QScrollBar *offset = bar->strip()->horizontalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return forward->isVisible() && offset->value() == 0; }));
    EXPECT_FALSE(offset->isVisible());
    // On an overflowing row both arrows show; at the start the one that leads back is disabled and
    // not hidden.
    EXPECT_TRUE(back->isVisible());
    EXPECT_FALSE(back->isEnabled());
    QTest::mouseClick(forward, Qt::LeftButton);
    // Read straight after the click with no events pumped, so the step must take effect within the
    // click.
    EXPECT_GT(offset->value(), 0);
    EXPECT_TRUE(back->isEnabled());

    const int before = offset->value();
    QWidget *viewport = bar->strip()->viewport();
    const QPoint at = viewport->rect().center();
    // One notch of an ordinary wheel, turned towards the user. The turn is vertical and the pixel
    // delta empty, so the strip has to make a sideways step out of the angle alone.
    QWheelEvent notch(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so the offset can be compared on the next
    // line.
    QCoreApplication::sendEvent(viewport, &notch);
    EXPECT_GT(offset->value(), before) << "the wheel turned down moves the chips on";

    // Moves the scroll bar directly, without the arrow, so the arrow's state must follow the
    // offset and not just its own clicks.
    offset->setValue(offset->maximum());
    EXPECT_FALSE(forward->isEnabled());
}

// A tab opened with Ctrl+T on a full strip is scrolled into view whole and drawn as the
// active one, and the strip starts at a chip: no chip shows only its end (its close
// button, or the "<" of its symbol beside the strip's own arrow).
TEST(TabBar, ANewTabFromTheKeyboardShowsWholeAndActiveAndNoChipIsCut)
{
    // The same steps at two widths, so that chips meet the strip's edges at different places.
    for (const QSize size : {QSize(1280, 820), QSize(900, 600)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        WindowHarness h;
        h.window->resize(size);
        QTemporaryDir folder;
        Session *session = h.select(sqliteConfig(makeSqliteFile(folder)));
        connectOrFail(session);
        for (int i = 0; i < 6; ++i)
            session->newQueryTab();
        TabBarView *bar = h.workspace()->tabBar();
        QScrollArea *strip = bar->strip();
        h.window->activateWindow();
        // Keys follow the focus, and there is none to rely on until the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
        for (int press = 0; press < 3; ++press) {
            SCOPED_TRACE(press);
            // Sent to the focused widget, as a real press would be, and to the window only when
            // nothing has the focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : h.window.get(), Qt::Key_T,
                            Qt::ControlModifier);
            // Six tabs were there before the loop, so the first press makes 7 and the third 9.
            ASSERT_EQ(session->tabs().size(), qsizetype(7 + press));
            TabModel *added = session->tabs().last();
            ASSERT_EQ(session->selectedTabID(), added->id());
            pumpEvents(100);
            TabChip *chip = chipOf(h, added);
            ASSERT_TRUE(chip);
            const QRect inViewport(chip->mapTo(strip->viewport(), QPoint(0, 0)), chip->size());
            EXPECT_TRUE(strip->viewport()->rect().contains(inViewport))
                << "the new chip at " << inViewport.x() << "+" << inViewport.width() << " in "
                << strip->viewport()->width();
            for (TabChip *other : bar->chips()) {
                // Exactly one chip may be drawn as selected: the new one has to gain it and the
                // one before has to lose it.
                EXPECT_EQ(other->isSelectedChip(), other == chip);
                const int left = other->mapTo(strip->viewport(), QPoint(0, 0)).x();
                // A chip passes if it starts inside the strip or lies wholly before it. With a
                // width of 120, a chip at -30 still shows its last 90 pixels and fails, while one
                // at -120 ends at 0 and passes. The far edge is left to the next test.
                EXPECT_TRUE(left >= 0 || left + other->width() <= 0)
                    << other->tab()->state().title.toStdString() << " cut at the start: " << left;
            }
        }
    }
}

// Nor at the far end: a chip the strip's right edge runs through is not drawn there, where
// the "<" of its symbol read as a second arrow beside the strip's own ">". Checked on
// what the strip paints, at each stop of its forward arrow.
TEST(TabBar, NoChipShowsAPieceAtTheStripsFarEnd)
{
    WindowHarness h;
    h.window->resize(900, 600);
    QTemporaryDir folder;
    TabBarView *bar = fullStrip(h, folder);
    auto *forward = bar->findChild<QToolButton *>(QStringLiteral("scrollTabsForward"));
    ASSERT_TRUE(forward);
    QWidget *viewport = bar->strip()->viewport();
    // Counts the chips found across the right edge, so that the test cannot pass without having
    // met one.
    int cutSeen = 0;
    // Eight stops are the upper limit; the loop ends sooner, once the forward arrow is disabled.
    for (int stop = 0; stop < 8; ++stop) {
        SCOPED_TRACE("stop " + std::to_string(stop));
        pumpEvents(20);
        const QImage painted = viewport->grab().toImage();
        // The row's top margin is plain strip.
        const QRgb background = painted.pixel(painted.width() - 1, 1);
        for (TabChip *chip : bar->chips()) {
            const int left = chip->mapTo(viewport, QPoint(0, 0)).x();
            // Leaves out chips wholly past the right edge or wholly inside it. In a viewport 800
            // wide, a chip of 150 at 700 would end at 850 and is examined; at 650 it ends at 800
            // and is skipped.
            if (left >= viewport->width() || left + chip->width() <= viewport->width())
                continue;
            ++cutSeen;
            int drawn = 0;
            // Goes over the full height from the chip's left edge to the end of the picture and
            // counts pixels that differ from the plain strip. Widget positions serve as image
            // positions here, which needs a device pixel ratio of 1.
            for (int x = left; x < painted.width(); ++x) {
                for (int y = 0; y < painted.height(); ++y)
                    drawn += painted.pixel(x, y) != background;
            }
            EXPECT_EQ(drawn, 0) << chip->tab()->state().title.toStdString() << " cut at " << left << " of "
                                << viewport->width() << " shows " << drawn << " pixels";
        }
        // Tested after the chips have been examined, so the last stop is checked as well.
        if (!forward->isEnabled())
            break;
        QTest::mouseClick(forward, Qt::LeftButton);
    }
    EXPECT_GT(cutSeen, 0) << "no stop had a chip under the strip's far edge";
}

// The wheel moves the chips under a pointer that stays put: the hover tint goes with the
// pointer to the chip now under it and leaves the one that was there, either way the
// wheel turns, and none stays behind when the pointer moves on. Read from what the strip
// paints.
TEST(TabBar, TheWheelTakesTheHoverToTheChipNowUnderThePointer)
{
    WindowHarness h;
    h.window->resize(1280, 820);
    QTemporaryDir folder;
    TabBarView *bar = fullStrip(h, folder);
    QScrollBar *offset = bar->strip()->horizontalScrollBar();
    QWidget *viewport = bar->strip()->viewport();
    // Answers an empty string when the point lies on no chip, such as in a gap between two;
    // callers check for that before they compare.
    const auto titleAt = [&](QPoint point) {
        for (TabChip *chip : bar->chips()) {
            if (QRect(chip->mapTo(viewport, QPoint(0, 0)), chip->size()).contains(point))
                return chip->tab()->state().title;
        }
        return QString();
    };
    // The titles of the chips other than the selected one that the strip paints tinted,
    // read at a spot of each chip where only its fill shows, against the strip's plain
    // top margin.
    const auto tinted = [&] {
        // Each call lets events run before it grabs, so a repaint due from the step before is in
        // the picture and the function can be polled.
        pumpEvents(20);
        const QImage painted = viewport->grab().toImage();
        const QRgb plain = painted.pixel(painted.width() - 1, 1);
        QStringList found;
        for (TabChip *chip : bar->chips()) {
            const QPoint spot = chip->mapTo(viewport, QPoint(5, chip->height() / 2));
            // QImage::pixel needs a position inside the image, so chips whose spot is scrolled out
            // of view are ruled out before it is called.
            if (!chip->isSelectedChip() && painted.rect().contains(spot) && painted.pixel(spot) != plain)
                found.append(chip->tab()->state().title);
        }
        return found;
    };
    // Delivers a notch at the given point without any mouse move, so the strip itself has to find
    // out which chip has come under the pointer.
    const auto turnWheel = [&](QPoint at, int delta) {
        QWheelEvent notch(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &notch);
    };

    h.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
    TabChip *second = bar->chips().at(1);
    // A fixed point of the viewport: the chips move under it when the strip scrolls, while the
    // point stays.
    const QPoint pointer = second->mapTo(viewport, second->rect().center());
    QTest::mouseMove(viewport, pointer);
    // The hover may need some events to arrive. The list is then compared as a whole, so a second
    // tinted chip would fail too.
    ASSERT_TRUE(waitUntil([&] { return !tinted().isEmpty(); })) << "the chip under the pointer is hovered";
    EXPECT_EQ(tinted(), QStringList{QStringLiteral("Query 1")});

    const int before = offset->value();
    turnWheel(pointer, -120);
    ASSERT_GT(offset->value(), before);
    const QString under = titleAt(pointer);
    // A notch that ended on a gap, or left the same chip under the pointer, would make the
    // comparison that follows meaningless.
    ASSERT_FALSE(under.isEmpty() || under == QStringLiteral("Query 1"));
    EXPECT_EQ(tinted(), QStringList{under}) << "after the wheel turned down";

    turnWheel(pointer, 120);
    // The notch back has to undo the notch forward exactly, or "Query 1" need not be under the
    // pointer again.
    ASSERT_EQ(offset->value(), before);
    EXPECT_EQ(tinted(), QStringList{QStringLiteral("Query 1")}) << "after the wheel turned back up";

    // Moved on from a chip the wheel brought under it, the pointer leaves no tint behind:
    // neither on the next chip along nor off the strip.
    turnWheel(pointer, -120);
    ASSERT_EQ(tinted(), QStringList{under});
    // One chip's width and 2 pixels further right. Chips can differ in width, so the assertion
    // below makes sure that this is a different chip.
    const QPoint next = pointer + QPoint(second->width() + 2, 0);
    const QString nextTitle = titleAt(next);
    ASSERT_FALSE(nextTitle.isEmpty() || nextTitle == under);
    QTest::mouseMove(viewport, next);
    EXPECT_TRUE(waitUntil([&] { return tinted() == QStringList{nextTitle}; }))
        << tinted().join(u',').toStdString() << " tinted with the pointer on " << nextTitle.toStdString();
    // Another notch first, so that the pointer again leaves a chip that the wheel brought under
    // it.
    turnWheel(next, -120);
    // Halfway across the window and 40 pixels above its bottom edge, away from the strip.
    QTest::mouseMove(h.window.get(), QPoint(h.window->width() / 2, h.window->height() - 40));
    EXPECT_TRUE(waitUntil([&] { return tinted().isEmpty(); })) << tinted().join(u',').toStdString() << " left tinted";
}

// Chips that fit show no arrows, and the strip comes to rest: nothing keeps moving it
// or showing and hiding its arrows once the window has settled.
TEST(TabBar, AStripWhoseChipsFitComesToRestWithoutArrows)
{
    WindowHarness h;
    h.window->resize(1280, 820);
    QTemporaryDir folder;
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder, QStringLiteral("CREATE TABLE books(id INTEGER PRIMARY KEY);"))));
    connectOrFail(session);
    session->newQueryTab(std::nullopt, QStringLiteral("Scratch"));
    session->newQueryTab(std::nullopt, QStringLiteral("Query 1"));
    session->openTable(TableRef{std::nullopt, QStringLiteral("books"), false});
    TabBarView *bar = h.workspace()->tabBar();
    auto *back = bar->findChild<QToolButton *>(QStringLiteral("scrollTabsBack"));
    ASSERT_TRUE(back);
    // Changes made while the window settles are let pass; counting starts after this pause.
    pumpEvents(300);
    int toggles = 0;
    // Counts the changes of range during the second pause. A strip that kept resizing its row
    // would keep adding to it.
    QObject::connect(bar->strip()->horizontalScrollBar(), &QScrollBar::rangeChanged, [&] { ++toggles; });
    pumpEvents(300);
    EXPECT_EQ(toggles, 0) << "the strip keeps resizing its row";
    EXPECT_FALSE(back->isVisible());
    // A maximum of 0 means that there is nothing to scroll.
    EXPECT_EQ(bar->strip()->horizontalScrollBar()->maximum(), 0);
}

// Sets the flags on the session directly, so only the way from the session to the badges is
// checked. No events are pumped between a change and its check: the badges must follow within the
// call.
TEST(TabBar, BadgesFollowTheSession)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder)));
    TabBarView *bar = h.workspace()->tabBar();
    EXPECT_FALSE(bar->readOnlyBadge()->isVisibleTo(bar));
    EXPECT_FALSE(bar->transactionBadge()->isVisibleTo(bar));
    // A copy with one field changed goes back as a whole, so the other settings stay as they were.
    ConnectionConfig readOnly = session->config();
    readOnly.readOnly = true;
    session->setConfig(readOnly);
    session->setInTransaction(true);
    EXPECT_TRUE(bar->readOnlyBadge()->isVisibleTo(bar));
    EXPECT_TRUE(bar->transactionBadge()->isVisibleTo(bar));
    session->setInTransaction(false);
    EXPECT_FALSE(bar->transactionBadge()->isVisibleTo(bar));
}
