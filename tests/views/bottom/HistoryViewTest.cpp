#include "views/bottom/HistoryView.h"

#include "drivers/sqlite/SQLiteDB.h"
#include "platform/SSHTunnel.h"
#include "store/LocalStore.h"
#include "layoutcheck/LayoutCheck.h"
#include "views/shared/Fonts.h"
#include "views/shared/SystemColors.h"
#include "support/EventLoopWatchdog.h"
#include "support/RunTask.h"
#include "support/ServerSessionGuard.h"
#include "views/bottom/BottomTestSupport.h"
#include "views/bottom/HistoryTableModel.h"
#include "views/ViewTestSupport.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace marlox;
using marlox::viewtest::BottomHarness;

namespace {

HistoryEntry entry(std::optional<QUuid> connection, const QString &sql, bool ok = true)
{
    HistoryEntry made;
    made.connectionID = connection;
    made.sql = sql;
    made.startedAt = QDateTime::currentDateTimeUtc();
    made.durationMs = 12;
    made.ok = ok;
    if (ok)
        made.rowCount = 3;
    else
        made.error = QStringLiteral("no such table: nope");
    return made;
}

struct HistoryFixture : ::testing::Test {
    BottomHarness bottom;
    Session *session = nullptr;
    Session *other = nullptr;
    std::unique_ptr<HistoryView> view;

    void SetUp() override
    {
        session = bottom.sqlite();
        other = bottom.sqlite();
        ASSERT_TRUE(session && other);
        LocalStore &store = *bottom.harness.store;
        store.clearHistory();
        store.addHistory(entry(session->id(), QStringLiteral("SELECT 1")));
        store.addHistory(entry(other->id(), QStringLiteral("select name\nFROM other_table")));
        store.addHistory(entry(std::nullopt, QStringLiteral("SELECT 'no connection'")));
        store.addHistory(entry(session->id(), QStringLiteral("SELECT *\nFROM nope"), false));
    }
    void show()
    {
        view = std::make_unique<HistoryView>(*bottom.harness.app, *session);
        view->resize(900, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        loaded();
    }
    // Waits until the store has answered the view's newest reload.
    void loaded() const { ASSERT_TRUE(test::waitUntil([&] { return !view->isLoading(); })); }
    QStringList shownSQL() const
    {
        QStringList sql;
        for (const HistoryEntry &shown : view->model()->entries())
            sql.append(shown.sql);
        return sql;
    }
    QString cell(int row, int column) const { return view->model()->index(row, column).data().toString(); }
};

TEST_F(HistoryFixture, TheSearchAndTheCheckboxNarrowTheListOnEveryChange)
{
    show();
    EXPECT_TRUE(view->onlyThisConnection()->isChecked());
    EXPECT_EQ(shownSQL(), (QStringList{QStringLiteral("SELECT *\nFROM nope"), QStringLiteral("SELECT 1")}));

    view->onlyThisConnection()->click();
    loaded();
    EXPECT_EQ(shownSQL().size(), 4);
    EXPECT_EQ(cell(1, HistoryTableModel::connection), QStringLiteral("—")); // recorded without a connection
    EXPECT_EQ(cell(2, HistoryTableModel::connection), other->config().displayName());

    const struct {
        const char *typed;
        int shown;
    } searches[] = {{"   ", 4}, {"select", 4}, {"OTHER_table", 1}, {"nothing like it", 0}};
    for (const auto &search : searches) {
        view->searchField()->clear();
        QTest::keyClicks(view->searchField(), QString::fromUtf8(search.typed));
        loaded();
        EXPECT_EQ(shownSQL().size(), search.shown) << search.typed;
    }
}

TEST_F(HistoryFixture, RowsAreOneLineWithTheFullTextAsTooltipAndShowOutcomeDurationAndRows)
{
    show();
    EXPECT_EQ(cell(0, HistoryTableModel::query), QStringLiteral("SELECT * FROM nope"));
    EXPECT_EQ(view->model()->index(0, HistoryTableModel::query).data(Qt::ToolTipRole).toString(),
              QStringLiteral("SELECT *\nFROM nope"));
    EXPECT_EQ(cell(0, HistoryTableModel::rows), QStringLiteral("no such table: nope"));
    EXPECT_EQ(view->model()->index(0, HistoryTableModel::rows).data(Qt::ForegroundRole).value<QBrush>().color(),
              SystemColors::readableOn(SystemColors::red(), QApplication::palette().color(QPalette::Base)));
    EXPECT_EQ(cell(1, HistoryTableModel::rows), QStringLiteral("3"));
    EXPECT_EQ(cell(1, HistoryTableModel::duration), QStringLiteral("12 ms"));
    EXPECT_EQ(cell(1, HistoryTableModel::connection), session->config().displayName());
}

// The outcome is the symbol's own colour, not a coloured box: a green check, a red cross.
TEST_F(HistoryFixture, TheOutcomeSymbolsAreAGreenCheckAndARedCross)
{
    const QPalette previous = QApplication::palette();
    for (const auto &[appearance, palette] : viewtest::lightAndDarkPalettes()) {
        QApplication::setPalette(palette);
        show();
        for (const auto &[row, colour] : {std::pair{1, SystemColors::green()}, std::pair{0, SystemColors::red()}}) {
            SCOPED_TRACE(std::string(appearance) + (row == 1 ? " success" : " failure"));
            const QIcon icon = view->model()->index(row, HistoryTableModel::outcome).data(Qt::DecorationRole).value<QIcon>();
            for (const int side : {16, 24}) {
                const viewtest::SymbolInk ink = viewtest::symbolInk(icon.pixmap(side).toImage(), colour);
                EXPECT_GE(ink.share, 0.9) << side;
                EXPECT_GE(ink.inkShare, 0.2) << side;
                EXPECT_LE(ink.inkShare, 0.75) << side << ": a glyph with its mark cut out, not a filled box";
                EXPECT_TRUE(ink.cornersClear) << side;
            }
        }
    }
    QApplication::setPalette(previous);
}

// On a selected row (the one a right click opens the menu for) each outcome's mark keeps
// a shade of its colour that stands out from the selection, on both of the tour's desktops.
TEST_F(HistoryFixture, TheOutcomeSymbolsStandOutOnASelectedRow)
{
    const viewtest::TourDesktop desktop;
    for (const auto &[appearance, palette] : viewtest::tourPalettes()) {
        desktop.use(palette);
        show();
        // The selection as the program paints it: deepened until its text reads.
        const QColor selection = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
        for (const int row : {0, 1}) {
            SCOPED_TRACE(std::string(appearance) + (row == 1 ? " success" : " failure"));
            const QIcon icon = view->model()->index(row, HistoryTableModel::outcome).data(Qt::DecorationRole).value<QIcon>();
            const QImage mark = icon.pixmap(QSize(16, 16), QIcon::Selected).toImage().convertToFormat(QImage::Format_ARGB32);
            int opaque = 0;
            int standingOut = 0;
            for (int y = 0; y < mark.height(); ++y) {
                for (int x = 0; x < mark.width(); ++x) {
                    const QColor pixel = mark.pixelColor(x, y);
                    if (pixel.alpha() < 200)
                        continue;
                    ++opaque;
                    if (SystemColors::contrastRatio(pixel, selection) >= 3)
                        ++standingOut;
                }
            }
            ASSERT_GT(opaque, 0);
            EXPECT_GE(standingOut * 2, opaque) << standingOut << " of " << opaque << " pixels stand out";
        }
    }
}

// The search's clear button took the desktop's icon theme, which a dark colour scheme
// leaves at its light variant: a dark cross on a dark field.
TEST_F(HistoryFixture, TheSearchsClearButtonStandsOutOnBothDesktops)
{
    const viewtest::TourDesktop desktop;
    for (const auto &[appearance, palette] : viewtest::tourPalettes()) {
        SCOPED_TRACE(appearance);
        desktop.use(palette);
        show();
        QTest::keyClicks(view->searchField(), QStringLiteral("select"));
        QStringList problems;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(view.get())).isEmpty(); }, 5000))
            << problems.join(u'\n').toStdString();
    }
}

// On the dark desktop the search field's edge stood at 1.05:1 on the pane, and under 2:1 on
// the light one: empty, "Search history" read as a label beside the pane's controls.
TEST_F(HistoryFixture, TheSearchFieldsEdgeStandsOutOnBothDesktops)
{
    const viewtest::TourDesktop desktop;
    for (const auto &[appearance, palette] : viewtest::tourPalettes()) {
        SCOPED_TRACE(appearance);
        desktop.use(palette);
        show();
        view->table()->setFocus();
        ASSERT_TRUE(test::waitForSettledLayout(view.get()));
        QLineEdit *field = view->searchField();
        ASSERT_TRUE(field->isVisible() && field->text().isEmpty() && !field->hasFocus());
        EXPECT_GE(viewtest::edgeContrast(*field), 3.0);
        EXPECT_EQ(layoutProblems(view.get()).filter(QStringLiteral("field edge")), QStringList());
    }
}

TEST_F(HistoryFixture, AStatementTimedOnlyWithItsScriptShowsNoTimeOfItsOwn)
{
    HistoryEntry untimed = entry(session->id(), QStringLiteral("INSERT INTO t SELECT 1"));
    untimed.durationMs.reset();
    bottom.harness.store->addHistory(untimed);
    show();
    ASSERT_EQ(view->model()->entries().first().durationMs, std::nullopt) << "kept through the store";
    EXPECT_EQ(cell(0, HistoryTableModel::duration), QStringLiteral("—"));
    EXPECT_FALSE(view->model()->index(0, HistoryTableModel::duration).data(Qt::ToolTipRole).toString().isEmpty());
    EXPECT_EQ(cell(1, HistoryTableModel::duration), QStringLiteral("12 ms"));
}

// Counts line up on the right like the durations beside them; an error is text and
// reads from the left.
TEST_F(HistoryFixture, RowCountsAlignRightLikeTheDurations)
{
    show();
    const auto alignment = [&](int row, int column) {
        return Qt::Alignment(view->model()->index(row, column).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(1, HistoryTableModel::duration), Qt::AlignRight);
    EXPECT_EQ(alignment(1, HistoryTableModel::rows), Qt::AlignRight) << "a count";
    EXPECT_NE(alignment(0, HistoryTableModel::rows), Qt::AlignRight) << "an error";
    for (const int column : {int(HistoryTableModel::duration), int(HistoryTableModel::rows)}) {
        const auto header = Qt::Alignment(view->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
        EXPECT_EQ(header & Qt::AlignHorizontal_Mask, Qt::AlignRight) << "the title stands over its numbers";
    }
}

// A row's menu near the window's bottom edge opens upwards: it stays over the window
// whose entry it acts on rather than hanging below it.
TEST_F(HistoryFixture, ARowsMenuStaysInsideTheWindow)
{
    show();
    view->resize(900, 130); // its last row near the bottom edge
    auto *table = view->findChild<QTableView *>(QStringLiteral("history"));
    ASSERT_TRUE(table);
    const int last = table->model()->rowCount() - 1;
    test::pumpEvents(50);
    ASSERT_GT(table->viewport()->mapTo(view->window(), table->visualRect(table->model()->index(last, 1)).bottomLeft()).y(),
              view->window()->height() / 2);
    QRect menuFrame;
    viewtest::chooseFromRowMenu(
        *table, last, [&] { menuFrame = QApplication::activePopupWidget()->frameGeometry(); }, QStringLiteral("Copy SQL"));
    const QRect window = view->window()->frameGeometry();
    EXPECT_TRUE(window.contains(menuFrame)) << "menu " << menuFrame.y() << "+" << menuFrame.height() << " in window "
                                           << window.y() << "+" << window.height();
}

TEST_F(HistoryFixture, TheWhenColumnReadsMonthDayAndTimeWithSecondsInTheLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime at(QDate(2026, 12, 13), QTime(18, 16, 5), Qt::LocalTime);
    EXPECT_EQ(HistoryTableModel::whenText(at.toUTC()), QStringLiteral("Dec 13, 6:16:05 PM"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(HistoryTableModel::whenText(at.toUTC()), QStringLiteral("13 Dez., 18:16:05"));
    QLocale::setDefault(previous);
}

// The When column fits the longest time the locale writes, however the view is sized:
// the Query column takes what is left.
TEST_F(HistoryFixture, TheWhenColumnIsNeverCutWhileQueryHasRoom)
{
    const QLocale previous;
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        show();
        auto *table = view->findChild<QTableView *>(QStringLiteral("history"));
        ASSERT_TRUE(table);
        const QFontMetrics metrics(table->font());
        // The item view's own padding around a cell's text.
        const int padding = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
        for (int month = 1; month <= 12; ++month) {
            for (const QTime time : {QTime(12, 58, 58), QTime(23, 58, 58), QTime(0, 0, 0)}) {
                const QString text = HistoryTableModel::whenText(QDateTime(QDate(2026, month, 28), time).toUTC());
                EXPECT_GE(table->columnWidth(HistoryTableModel::when), metrics.horizontalAdvance(text) + padding)
                    << text.toStdString();
            }
        }
        EXPECT_GT(table->columnWidth(HistoryTableModel::query), table->columnWidth(HistoryTableModel::when));
        view.reset();
    }
    QLocale::setDefault(previous);
}

// With the box ticked every row names this connection: its column gives its room to the
// query. A narrow pane (900×600) shows every other column without scrolling sideways, Rows
// giving up its room down to its counts before Query is cut to a word or two; with room
// the columns keep their usual widths, and unticked the connections show again.
TEST_F(HistoryFixture, TheQueryKeepsTheRoomOfAColumnThatWouldRepeatOneConnection)
{
    bottom.harness.store->addHistory(entry(session->id(), QStringLiteral("SELECT title, price FROM books ORDER BY title")));
    show();
    QTableView *table = view->table();
    const int queryLetter = QFontMetrics(Fonts::fixed(12)).averageCharWidth();
    for (const int width : {1400, 420}) {
        SCOPED_TRACE(width);
        view->onlyThisConnection()->setChecked(true);
        view->resize(width, 300);
        ASSERT_TRUE(test::waitForSettledLayout(view.get()));
        EXPECT_TRUE(table->isColumnHidden(HistoryTableModel::connection));
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
        EXPECT_GE(table->columnWidth(HistoryTableModel::query), 20 * queryLetter);
        if (width == 1400) {
            EXPECT_EQ(table->columnWidth(HistoryTableModel::duration), Fonts::pixels(70));
            EXPECT_EQ(table->columnWidth(HistoryTableModel::rows), Fonts::pixels(160));
        }
        view->onlyThisConnection()->setChecked(false);
        ASSERT_TRUE(test::waitForSettledLayout(view.get()));
        EXPECT_FALSE(table->isColumnHidden(HistoryTableModel::connection));
        if (width == 1400) {
            EXPECT_EQ(table->columnWidth(HistoryTableModel::connection), Fonts::pixels(120));
            EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
        }
    }
}

// An error wider than Rows' usual width was cut beside the room the short queries left
// empty: with room Rows shows it whole; short of room the query keeps its least.
TEST_F(HistoryFixture, RowsShowsAnErrorWholeWhereTheQueriesLeaveRoom)
{
    HistoryEntry failed = entry(session->id(), QStringLiteral("SELECT * FROM missing_table"), false);
    failed.error = QStringLiteral("no such table: missing_table_of_the_bookshop");
    bottom.harness.store->addHistory(failed);
    show();
    QTableView *table = view->table();
    const int errorWidth = table->fontMetrics().horizontalAdvance(*failed.error);
    const int queryLetter = QFontMetrics(Fonts::fixed(12)).averageCharWidth();
    for (const int width : {1400, 420}) {
        SCOPED_TRACE(width);
        view->resize(width, 300);
        ASSERT_TRUE(test::waitForSettledLayout(view.get()));
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
        if (width == 1400)
            EXPECT_GT(table->columnWidth(HistoryTableModel::rows), errorWidth);
        else
            EXPECT_GE(table->columnWidth(HistoryTableModel::query), 20 * queryLetter);
    }
}

TEST_F(HistoryFixture, DeleteRemovesOneEntryAndClearEmptiesEveryConnectionsHistory)
{
    show();
    const qint64 version = bottom.harness.app->historyVersion();
    viewtest::chooseFromRowMenu(*view->table(), 0, [] {}, QStringLiteral("Delete"));
    EXPECT_EQ(bottom.harness.app->historyVersion(), version + 1);
    loaded();
    EXPECT_EQ(shownSQL(), QStringList{QStringLiteral("SELECT 1")});

    QTest::keyClicks(view->searchField(), QStringLiteral("zzz"));
    view->findChild<QPushButton *>(QStringLiteral("clearHistory"))->click();
    EXPECT_TRUE(bottom.harness.store->history(std::nullopt, std::nullopt, 100).isEmpty());
    EXPECT_EQ(bottom.harness.app->historyVersion(), version + 2);
}

TEST_F(HistoryFixture, DoubleClickOpensTheSQLInANewTabAndCopyLeavesExactlyTheSQL)
{
    show();
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    viewtest::chooseFromRowMenu(*view->table(), 0, [] {}, QStringLiteral("Copy SQL"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("SELECT *\nFROM nope"));

    const qsizetype tabs = session->tabs().size();
    QTableView *table = view->table();
    const QRect cellRect = table->visualRect(table->model()->index(1, HistoryTableModel::query));
    // What a real double click sends: a click, then the double click.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellRect.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cellRect.center());
    ASSERT_EQ(session->tabs().size(), tabs + 1);
    EXPECT_EQ(session->activeTab()->state().sql, QStringLiteral("SELECT 1"));
    EXPECT_TRUE(session->activeTab()->state().title.startsWith(QStringLiteral("Query ")));
}

// A statement that ends while the menu is open reloads the list under it: the menu still
// acts on the entry it was opened for.
TEST_F(HistoryFixture, TheMenuActsOnItsEntryAfterAStatementReloadsTheList)
{
    show();
    int statements = 0;
    const auto aStatementEnds = [&] {
        const QString sql = QStringLiteral("SELECT %1 + 1").arg(++statements);
        test::runTask(session->run(sql, std::nullopt, nullptr, true));
        loaded();
        EXPECT_EQ(shownSQL().value(0), sql) << "the list reloaded under the menu";
    };
    const auto rowOfSelectOne = [&] { return int(shownSQL().indexOf(QStringLiteral("SELECT 1"))); };

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    viewtest::chooseFromRowMenu(*view->table(), rowOfSelectOne(), aStatementEnds, QStringLiteral("Copy SQL"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("SELECT 1"));

    viewtest::chooseFromRowMenu(*view->table(), rowOfSelectOne(), aStatementEnds,
                                QStringLiteral("Open in New Query Tab"));
    ASSERT_NE(session->activeTab(), nullptr);
    EXPECT_EQ(session->activeTab()->state().sql, QStringLiteral("SELECT 1"));

    viewtest::chooseFromRowMenu(*view->table(), rowOfSelectOne(), aStatementEnds, QStringLiteral("Delete"));
    loaded();
    QStringList stored;
    for (const HistoryEntry &kept : bottom.harness.store->history(std::nullopt, session->id(), 100))
        stored.append(kept.sql);
    EXPECT_EQ(stored, (QStringList{QStringLiteral("SELECT 3 + 1"), QStringLiteral("SELECT 2 + 1"),
                                   QStringLiteral("SELECT 1 + 1"), QStringLiteral("SELECT *\nFROM nope")}));
    EXPECT_EQ(shownSQL(), stored);
}

TEST_F(HistoryFixture, ARunOfTheSessionReloadsTheList)
{
    show();
    test::runTask(session->run(QStringLiteral("SELECT 40 + 2"), std::nullopt, nullptr, true));
    loaded();
    EXPECT_EQ(shownSQL().value(0), QStringLiteral("SELECT 40 + 2"));
}

TEST_F(HistoryFixture, TypingOverAHundredThousandEntriesNeverStallsTheWindow)
{
    // The store's own writes land first (a read waits behind them); then the entries are
    // written in one transaction beside the store, for speed, half of them this
    // connection's. IMMEDIATE takes the write lock up front, where a wait can still help.
    ASSERT_EQ(bottom.harness.store->history(std::nullopt, std::nullopt, 10).size(), 4);
    {
        SQLiteDB db(bottom.harness.store->path(), false, false);
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        db.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999)\n"
            "INSERT INTO query_history (connection_id, sql, started_at, duration_ms, ok, error, row_count)\n"
            "SELECT CASE i % 2 WHEN 1 THEN (SELECT connection_id FROM query_history WHERE sql = 'SELECT 1')\n"
            "       ELSE (SELECT connection_id FROM query_history WHERE sql LIKE 'select name%') END,\n"
            "       'SELECT * FROM orders WHERE id = ' || i, 1.0e9 + i, 5, 1, NULL, 1 FROM n"));
        db.exec(QStringLiteral("COMMIT"));
    }
    ASSERT_EQ(bottom.harness.store->history(QStringLiteral("orders"), std::nullopt, 1000).size(), 1000);
    show();
    view->onlyThisConnection()->click();
    loaded();
    test::EventLoopWatchdog watchdog;
    // Key by key with the loop turning between them, as a user types: each keystroke
    // reloads, and none of them may hold the window.
    for (const QChar key : QStringLiteral("id = 4242")) {
        QTest::keyClick(view->searchField(), key.toLatin1());
        QCoreApplication::processEvents();
    }
    EXPECT_LT(watchdog.longestStallMs(), test::kMaxStallMs);
    loaded();
    // With the box unticked: 4242 and 42420 to 42429, of both connections.
    EXPECT_EQ(shownSQL().size(), 11);
}

} // namespace

// A statement cut off by a dying tunnel is named in History as Messages and the overlay
// name it, not by the engine's socket error; a cell too narrow for its text shows it
// whole in its tooltip.
TEST(HistoryTunnel, AStatementLostWithTheTunnelIsNamedAsMessagesNameIt)
{
    const auto pg = test::postgresServer();
    const auto ssh = test::sshServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    test::AppHarness harness;
    Session *session = test::connectedThroughTunnel(harness, *pg, *ssh);
    ASSERT_TRUE(session->tunnel());
    const qint64 sshPid = session->tunnel()->process()->processId();
    const test::ServerSessionGuard orphan(*session);
    const auto tab = test::queryTab(session);
    test::Started<QList<QueryResult>> sleeping(session->run(QStringLiteral("SELECT pg_sleep(600)"), std::nullopt, tab.get(), true));
    test::pumpEvents(500);
    ASSERT_FALSE(sleeping.done());
    ASSERT_EQ(::kill(pid_t(sshPid), SIGKILL), 0);
    ASSERT_TRUE(test::waitUntil([&] { return sleeping.done(); }, 20000));
    ASSERT_TRUE(session->state().is(SessionState::failed));
    const QString told = session->state().message();
    ASSERT_TRUE(told.contains(QStringLiteral("The SSH tunnel closed"))) << told.toStdString();
    EXPECT_TRUE(test::logTexts(*session).contains(told));

    HistoryView view(*harness.app, *session);
    view.resize(900, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(test::waitUntil([&] { return !view.isLoading(); }));
    ASSERT_FALSE(view.model()->entries().isEmpty());
    EXPECT_EQ(view.model()->entries().first().sql, QStringLiteral("SELECT pg_sleep(600)"));
    const QModelIndex rows = view.model()->index(0, HistoryTableModel::rows);
    EXPECT_EQ(rows.data().toString(), told);
    EXPECT_EQ(rows.data(Qt::ToolTipRole).toString(), told) << "the cell is far narrower than its text";
}
