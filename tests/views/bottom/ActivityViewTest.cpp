#include "views/bottom/ActivityView.h"

#include "views/bottom/BottomTestSupport.h"
#include "views/bottom/RowTableSetup.h"
#include "views/bottom/RunningStatementsList.h"
#include "views/bottom/ServerSessionsModel.h"
#include "views/window/WindowHarness.h"
#include "support/EventWait.h"
#include "views/ViewTestSupport.h"
#include "support/MongoStandIn.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/Fonts.h"
#include "layoutcheck/LayoutCheck.h"
#include "views/shared/SheetPlacement.h"
#include "views/shared/SystemColors.h"

#include <QBrush>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace marlox;
using marlox::test::Started;
using marlox::viewtest::BottomHarness;
using marlox::viewtest::OtherClient;
using marlox::viewtest::settle;

namespace {

std::unique_ptr<ActivityView> show(Session &session)
{
    auto view = std::make_unique<ActivityView>(session);
    view->resize(900, 300);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return view;
}

int rowOf(const ActivityView &view, const QString &pid)
{
    for (int row = 0; row < view.serverModel()->rowCount(); ++row) {
        if (view.serverModel()->pidAt(row) == pid)
            return row;
    }
    return -1;
}

// A session of `bottom` on the stand-in MongoDB server.
Session *connectTo(BottomHarness &bottom, const test::MongoStandIn &server)
{
    ConnectionConfig config(QStringLiteral("mongo"), DatabaseKind::mongo);
    config.host = QStringLiteral("127.0.0.1");
    config.port = server.port();
    config.database = QStringLiteral("test");
    return bottom.connect(config);
}

QPushButton *rowButton(const ActivityView &view, int row, const char *name)
{
    QWidget *cell = view.serverTable()->indexWidget(view.serverModel()->index(row, ServerSessionsModel::actions));
    return cell ? cell->findChild<QPushButton *>(QString::fromUtf8(name)) : nullptr;
}

// Refreshes until the list shows the other client's session, or no longer shows it: the
// server lists a session a moment after it connects and ends one a moment after the
// request. Answers its row.
int waitForRow(ActivityView &view, const QString &pid, bool listed = true)
{
    settle([&] {
        if ((rowOf(view, pid) >= 0) == listed)
            return true;
        QSignalSpy loaded(view.serverModel(), &QAbstractItemModel::modelReset);
        view.findChild<QPushButton *>(QStringLiteral("refreshServerSessions"))->click();
        loaded.wait(2000);
        return false;
    });
    return rowOf(view, pid);
}

QString stateAt(const ActivityView &view, int row)
{
    return view.serverModel()->index(row, ServerSessionsModel::state).data().toString();
}

// Each row's Cancel and Terminate show whole: their cell as wide as it asks, each button
// as wide and as high as its text needs, the row as high as the buttons.
void expectReadableButtons(const ActivityView &view)
{
    QTableView *table = view.serverTable();
    for (int row = 0; row < view.serverModel()->rowCount(); ++row) {
        SCOPED_TRACE(row);
        const QWidget *cell = table->indexWidget(view.serverModel()->index(row, ServerSessionsModel::actions));
        ASSERT_NE(cell, nullptr);
        EXPECT_GE(cell->width(), cell->sizeHint().width());
        EXPECT_GE(table->rowHeight(row), cell->sizeHint().height());
        for (const QPushButton *button : cell->findChildren<QPushButton *>()) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            EXPECT_GE(button->height(), button->minimumSizeHint().height()) << button->text().toStdString();
        }
    }
}

bool logged(const Session &session, const QString &text)
{
    return std::any_of(session.messages().cbegin(), session.messages().cend(),
                       [&](const SessionMessage &message) { return message.text == text; });
}

QPushButton *runningCancel(const ActivityView &view, const RunningStatement &statement)
{
    auto *row = view.findChild<QWidget *>(QStringLiteral("running:") + statement.id.toString(QUuid::WithoutBraces));
    return row ? row->findChild<QPushButton *>(QStringLiteral("cancelRun")) : nullptr;
}

} // namespace

TEST(ActivityView, ElapsedTimeIsWholeMinutesAndSecondsWithoutHours)
{
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const struct {
        qint64 ms;
        const char *text;
    } cases[] = {{0, "0:00"}, {400, "0:00"}, {5900, "0:05"}, {75000, "1:15"}, {3600000, "60:00"}, {6003000, "100:03"}};
    for (const auto &step : cases)
        EXPECT_EQ(RunningStatementsList::elapsed(start, start.addMSecs(step.ms)), QString::fromUtf8(step.text)) << step.ms;
}

TEST(ActivityView, OnlyTheExactStateActiveIsGreen)
{
    QueryResult list;
    for (const char *state : {"active", "idle", "Active", "", "idle in transaction"}) {
        ResultRow row{list.rows.size(), {QStringLiteral("1"), {}, {}, {}, QString::fromUtf8(state), {}, {}, {}}};
        list.rows.append(row);
    }
    list.rows.append(ResultRow{list.rows.size(), {QStringLiteral("2")}}); // NULL state, short row
    ServerSessionsModel model;
    model.setResult(list);
    for (int row = 0; row < model.rowCount(); ++row) {
        const QColor ink = model.index(row, ServerSessionsModel::state).data(Qt::ForegroundRole).value<QBrush>().color();
        // The green of an active state, darkened where needed to read on the rows.
        const QColor green = SystemColors::readableOn(SystemColors::green(), QApplication::palette().color(QPalette::Base));
        EXPECT_EQ(ink == green, row == 0) << row;
    }
    EXPECT_EQ(model.index(5, ServerSessionsModel::query).data().toString(), QString());
}

TEST(ActivityView, SQLiteShowsOnlyItsOwnStatementsAndAsksTheServerNothing)
{
    BottomHarness bottom;
    Session *session = bottom.sqlite();
    ASSERT_NE(session, nullptr);
    auto view = show(*session);
    QTest::qWait(200);
    EXPECT_TRUE(view->findChild<QLabel *>(QStringLiteral("noRunningStatements"))->isVisible());
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("serverSessionsTitle")), nullptr);
    EXPECT_EQ(view->findChild<QCheckBox *>(QStringLiteral("autoRefresh")), nullptr);
    EXPECT_EQ(view->serverTable(), nullptr);
    EXPECT_EQ(bottom.connection().activityCalls, 0);
}

TEST(ActivityView, AutoRefreshLoadsAtOnceAndAgainFiveSecondsAfterTheLoadEnded)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    BottomHarness bottom;
    Session *session = bottom.postgres(*server);
    ASSERT_NE(session, nullptr);
    auto view = show(*session);
    settle([&] { return view->serverTable()->isVisible(); });
    EXPECT_EQ(bottom.connection().activityCalls, 1);

    QTest::qWait(300);
    EXPECT_EQ(bottom.connection().activityCalls, 1); // off by default: no timer

    view->findChild<QCheckBox *>(QStringLiteral("autoRefresh"))->click();
    EXPECT_EQ(bottom.connection().activityCalls, 2);
    QTest::qWait(4000);
    EXPECT_EQ(bottom.connection().activityCalls, 2);
    settle([&] { return bottom.connection().activityCalls == 3; }, 4000);

    // Unticking loads once more and stops the timer.
    view->findChild<QCheckBox *>(QStringLiteral("autoRefresh"))->click();
    EXPECT_EQ(bottom.connection().activityCalls, 4);
    QTest::qWait(5500);
    EXPECT_EQ(bottom.connection().activityCalls, 4);
}

TEST(ActivityView, AFailingLoadKeepsTheLastTableUnderTheRedLine)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    BottomHarness bottom;
    Session *session = bottom.postgres(*server);
    ASSERT_NE(session, nullptr);
    OtherClient other(test::postgresConfig(*server), server->password);
    auto view = show(*session);
    ASSERT_GE(waitForRow(*view, other.pid()), 0);
    auto *error = view->findChild<QLabel *>(QStringLiteral("serverError"));
    EXPECT_FALSE(error->isVisible());

    bottom.connection().activityBehaviour.failure = QStringLiteral("permission denied for view pg_stat_activity");
    view->findChild<QPushButton *>(QStringLiteral("refreshServerSessions"))->click();
    settle([&] { return error->isVisible(); });
    EXPECT_EQ(error->text(), QStringLiteral("permission denied for view pg_stat_activity"));
    EXPECT_TRUE(view->serverTable()->isVisible());
    EXPECT_GE(rowOf(*view, other.pid()), 0);
    EXPECT_TRUE(session->state().is(SessionState::connected));

    bottom.connection().activityBehaviour.failure.reset();
    view->findChild<QPushButton *>(QStringLiteral("refreshServerSessions"))->click();
    settle([&] { return !error->isVisible(); });
}

namespace {

// Cancel stops the other client's statement; Terminate asks first and only its
// confirmation ends that client's session. None of it reaches the query history.
void cancelAndTerminateAnotherClient(BottomHarness &bottom, Session *session, const ConnectionConfig &config,
                                     const std::optional<QString> &password)
{
    OtherClient other(config, password);
    other.startSleeping(30);
    auto view = show(*session);
    int row = waitForRow(*view, other.pid());
    ASSERT_GE(row, 0);
    // Both buttons whole, whatever the desktop font.
    const QWidget *cell = view->serverTable()->indexWidget(view->serverModel()->index(row, ServerSessionsModel::actions));
    EXPECT_GE(cell->width(), cell->sizeHint().width());

    const QString running = stateAt(*view, row);
    rowButton(*view, row, "cancelServerQuery")->click();
    settle([&] { return other.sleepEnded(); });
    EXPECT_TRUE(other.answers());
    // The list follows the server by itself: the cancelled session's state changes.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const int now = rowOf(*view, other.pid());
        return now >= 0 && stateAt(*view, now) != running;
    }, 5000)) << running.toStdString();
    EXPECT_TRUE(logged(*session, QStringLiteral("Cancelled the running statement of server session %1.").arg(other.pid())));
    // Every row's buttons read whole after the list was loaded again, wide or narrow.
    for (const int width : {900, 520}) {
        SCOPED_TRACE(width);
        view->resize(width, 300);
        QTest::qWait(50);
        expectReadableButtons(*view);
    }
    view->resize(900, 300);

    row = waitForRow(*view, other.pid());
    QPushButton *terminate = rowButton(*view, row, "terminateServerSession");
    EXPECT_EQ(terminate->toolTip(), QStringLiteral("Terminate the session"));
    terminate->click();
    QMessageBox *dialog = view->terminateDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->text(), QStringLiteral("Terminate session %1?").arg(other.pid()));
    EXPECT_EQ(dialog->informativeText(), QStringLiteral("This disconnects that client and rolls back its open transaction."));
    // Its title whole in the frame, and the message across the dialog in a few lines.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const QStringList problems = layoutProblems(dialog);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_GE(dialog->width(), titleBarWidth(*dialog));
    const auto *message = dialog->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(message);
    EXPECT_LE(message->height(), 3 * message->fontMetrics().lineSpacing() + 4) << "wrapped into a thin column";
    // Return answers with the safe button: the other client lives on.
    QTest::keyClick(dialog, Qt::Key_Return);
    settle([&] { return !view->terminateDialog(); });
    QTest::qWait(200);
    EXPECT_TRUE(other.answers());

    rowButton(*view, waitForRow(*view, other.pid()), "terminateServerSession")->click();
    ASSERT_TRUE(view->terminateDialog());
    view->terminateDialog()->findChild<QPushButton *>(QStringLiteral("confirmTerminate"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowOf(*view, other.pid()) < 0; }, 5000)) << "the ended session leaves the list";
    EXPECT_TRUE(logged(*session, QStringLiteral("Terminated server session %1.").arg(other.pid())));
    expectReadableButtons(*view);
    EXPECT_FALSE(other.answers());
    EXPECT_TRUE(bottom.harness.history(*session).isEmpty());
}

} // namespace

TEST(ActivityViewOnServers, PostgreSQLListsCancelsAndTerminatesAnotherClient)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    BottomHarness bottom;
    const ConnectionConfig config = test::postgresConfig(*server);
    Session *session = bottom.connect(config, server->password);
    ASSERT_NE(session, nullptr);
    cancelAndTerminateAnotherClient(bottom, session, config, server->password);
}

TEST(ActivityViewOnServers, MariaDBListsCancelsAndTerminatesAnotherClient)
{
    const auto server = test::mysqlServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
    BottomHarness bottom;
    const ConnectionConfig config = test::mariaDBConfig(*server, server->database);
    Session *session = bottom.connect(config, server->password);
    ASSERT_NE(session, nullptr);
    cancelAndTerminateAnotherClient(bottom, session, config, server->password);
}

namespace {

// A session has one connection, and the user's own statement holds it: the list asked for
// meanwhile (by Refresh, and after a row's Cancel, whose request queues as well) is read
// only when the statement ends. Until then the window goes on, the screen says what the
// list waits for, and the list it still shows reads as the earlier one: every cell in one
// grey that still reads on the rows, no "active" in green. Then the new list comes in and
// the note goes.
void listWaitsBehindTheUsersStatement(Session *session, const ConnectionConfig &config,
                                      const std::optional<QString> &password, const QString &userSleep)
{
    OtherClient other(config, password);
    other.startSleeping(30);
    auto view = show(*session);
    const int row = waitForRow(*view, other.pid());
    ASSERT_GE(row, 0);
    auto *note = view->findChild<ElidedLabel *>(QStringLiteral("serverSessionsWaiting"));
    ASSERT_TRUE(note) << "no line tells the list waits";
    EXPECT_FALSE(note->isVisible());
    const QString stateBefore = stateAt(*view, row);
    const auto ink = [&](int column) { return view->serverModel()->index(row, column).data(Qt::ForegroundRole); };
    ASSERT_FALSE(ink(ServerSessionsModel::pid).isValid()) << "a current list's PID has the rows' own ink";

    Started<QList<QueryResult>> mine(session->run(userSleep, std::nullopt, session->newQueryTab(), true));
    settle([&] { return session->running().size() == 1; });
    QTest::qWait(300);
    int loaded = 0;
    QObject::connect(view->serverModel(), &QAbstractItemModel::modelReset, view.get(), [&] { ++loaded; });
    rowButton(*view, row, "cancelServerQuery")->click();
    view->findChild<QPushButton *>(QStringLiteral("refreshServerSessions"))->click();
    EXPECT_TRUE(settle([&] { return note->isVisible(); }, 1000));
    EXPECT_TRUE(note->fullText().startsWith(QStringLiteral("Waiting for the running statement · list as of ")))
        << note->fullText().toStdString();
    const QVariant grey = ink(ServerSessionsModel::pid);
    EXPECT_TRUE(grey.isValid());
    for (const int column : {ServerSessionsModel::state, ServerSessionsModel::query})
        EXPECT_EQ(ink(column), grey) << column;
    // Whole in the header at the pane's usual width, where the rows under it stay in view.
    for (const int width : {900, 520}) {
        view->resize(width, 300);
        QTest::qWait(50);
        const QStringList problems = layoutProblems(view.get());
        EXPECT_TRUE(problems.isEmpty()) << width << ": " << problems.join(u'\n').toStdString();
        if (width == 900) {
            EXPECT_EQ(note->text(), note->fullText());
        }
        const auto *refresh = view->findChild<QPushButton *>(QStringLiteral("refreshServerSessions"));
        const int middle = note->mapTo(view.get(), QPoint(0, note->height() / 2)).y();
        const int top = refresh->mapTo(view.get(), QPoint(0, 0)).y();
        EXPECT_TRUE(middle >= top && middle < top + refresh->height()) << "on the header's line";
    }

    // Timers and paints go on while the statement holds the connection.
    QTest::qWait(1000);
    ASSERT_FALSE(mine.done());
    EXPECT_EQ(loaded, 0) << "a list was read beside the user's statement";
    EXPECT_FALSE(other.sleepEnded()) << "the cancel request was sent beside the user's statement";
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(stateAt(*view, row), stateBefore);

    settle([&] { return mine.done(); });
    EXPECT_TRUE(settle([&] { return other.sleepEnded(); }));
    EXPECT_TRUE(settle([&] { return !note->isVisible() && loaded > 0; }));
    const int now = rowOf(*view, other.pid());
    ASSERT_GE(now, 0);
    // The row's Cancel follows the session for a few looks; on a busy machine the server may
    // show the new state only after them, and then the next auto-refresh brings it in. The
    // list does not refresh by itself unless the user asked for it.
    view->findChild<QCheckBox *>(QStringLiteral("autoRefresh"))->setChecked(true);
    const int pastTheNextRefresh = (ActivityView::kAutoRefreshSeconds * 2 + 2) * 1000;
    EXPECT_TRUE(settle([&] { return stateAt(*view, rowOf(*view, other.pid())) != stateBefore; }, pastTheNextRefresh));
    EXPECT_FALSE(ink(ServerSessionsModel::pid).isValid()) << "the new list reads as current";
}

} // namespace

TEST(ActivityViewOnServers, TheListWaitsBehindTheUsersStatementAndSaysSo)
{
    const auto postgres = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(postgres, "MARLOX_TEST_PG");
    const auto mariaDB = test::mysqlServer();
    MARLOX_REQUIRE_SERVICE(mariaDB, "MARLOX_TEST_MYSQL");
    const struct {
        ConnectionConfig config;
        std::optional<QString> password;
        QString sleep;
    } engines[] = {
        {test::postgresConfig(*postgres), postgres->password, QStringLiteral("SELECT pg_sleep(4)")},
        {test::mariaDBConfig(*mariaDB, mariaDB->database), mariaDB->password, QStringLiteral("SELECT SLEEP(4)")},
    };
    for (const auto &engine : engines) {
        SCOPED_TRACE(engine.sleep.toStdString());
        BottomHarness bottom;
        Session *session = bottom.connect(engine.config, engine.password);
        ASSERT_NE(session, nullptr);
        listWaitsBehindTheUsersStatement(session, engine.config, engine.password, engine.sleep);
    }
}

// At the pane's width beside the sidebars, User, App and Wait took their fixed widths and
// the Query column, what a user reads before terminating a session, was cut to
// "SELECT…". The other columns are as wide as their contents, the Query takes the rest.
TEST(ActivityViewOnServers, TheQueryColumnTakesTheWidthTheOthersLeave)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    BottomHarness bottom;
    const ConnectionConfig config = test::postgresConfig(*server);
    Session *session = bottom.connect(config, server->password);
    ASSERT_NE(session, nullptr);
    OtherClient other(config, server->password);
    other.startSleeping(30);
    auto view = show(*session);
    view->resize(655, 300);
    int row = -1;
    settle([&] {
        row = waitForRow(*view, other.pid());
        return row >= 0 && view->serverModel()->index(row, ServerSessionsModel::query).data().toString().contains(u"pg_sleep");
    });
    ASSERT_GE(row, 0);
    QTableView *table = view->serverTable();
    ASSERT_TRUE(marlox::test::waitForSettledLayout(view.get()));
    const QModelIndex query = view->serverModel()->index(row, ServerSessionsModel::query);
    EXPECT_GE(table->columnWidth(ServerSessionsModel::query), table->sizeHintForIndex(query).width())
        << query.data().toString().toStdString() << " reads whole";
    const auto contentWidth = [&](int column) {
        int width = table->horizontalHeader()->sectionSizeHint(column);
        for (int each = 0; each < view->serverModel()->rowCount(); ++each)
            width = std::max(width, table->sizeHintForIndex(view->serverModel()->index(each, column)).width());
        return width;
    };
    for (const int column : {ServerSessionsModel::user, ServerSessionsModel::app, ServerSessionsModel::wait}) {
        SCOPED_TRACE(column);
        EXPECT_LE(table->columnWidth(column), contentWidth(column));
    }
    int total = 0;
    for (int column = 0; column < ServerSessionsModel::columnTotal; ++column)
        total += table->columnWidth(column);
    EXPECT_EQ(total, table->viewport()->width()) << "the Query column takes what the others leave";
    const QWidget *cell = table->indexWidget(view->serverModel()->index(row, ServerSessionsModel::actions));
    EXPECT_GE(cell->width(), cell->sizeHint().width());
}

// Two tabs share one connection: the first executes, the second waits its turn. Each
// row's Cancel stops exactly its own run.
TEST(ActivityViewOnServers, ARunningRowsCancelStopsOnlyItsOwnRun)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    BottomHarness bottom;
    Session *session = bottom.postgres(*server);
    ASSERT_NE(session, nullptr);
    auto view = show(*session);
    TabModel *executing = session->newQueryTab();
    TabModel *waiting = session->newQueryTab();
    Started<QList<QueryResult>> first(session->run(QStringLiteral("SELECT pg_sleep(2)"), std::nullopt, executing, true));
    Started<QList<QueryResult>> second(session->run(QStringLiteral("SELECT pg_sleep(20)"), std::nullopt, waiting, true));
    settle([&] { return session->running().size() == 2; });
    QTest::qWait(300);

    // The waiting run is dropped: it never reaches the server, which would keep it for
    // 20 seconds, and the executing one ends on its own.
    runningCancel(*view, session->running().at(1))->click();
    settle([&] { return first.done() && second.done(); });
    EXPECT_FALSE(first.result().value(0).error);
    EXPECT_TRUE(second.result().value(0).error->cancelled);

    // An executing run's Cancel stops it on the server.
    Started<QList<QueryResult>> third(session->run(QStringLiteral("SELECT pg_sleep(20)"), std::nullopt, executing, true));
    settle([&] { return session->running().size() == 1; });
    QTest::qWait(300);
    runningCancel(*view, session->running().at(0))->click();
    settle([&] { return third.done(); });
    EXPECT_TRUE(third.result().value(0).error->cancelled);
    settle([&] { return view->findChild<QLabel *>(QStringLiteral("noRunningStatements"))->isVisible(); });
}

namespace {

// Activity in the window's bottom pane, once it shows; null if it does not.
ActivityView *showActivity(test::WindowHarness &h)
{
    h.app->setShowBottom(true);
    h.app->setBottomMode(BottomMode::activity);
    ActivityView *view = nullptr;
    const bool shown = test::waitUntil([&] {
        view = h.window->findChild<ActivityView *>();
        return view && view->isVisible();
    });
    return shown ? view : nullptr;
}

} // namespace

// Two query tabs of one connection each run a statement: the running list's rows stood
// squeezed in the bottom pane, their Cancel buttons cut, and at 900×600 the server list's
// waiting note read "Waiting for the r…". In the window as the program builds it, at its
// usual size and at the narrow one.
TEST(ActivityViewOnServers, TwoRunningStatementsKeepTheirCancelWholeInTheWindow)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    for (const QSize size : {QSize(1280, 820), QSize(900, 600)}) {
        SCOPED_TRACE(size.width());
        test::WindowHarness h;
        h.window->resize(size);
        Session *session = h.selectConnected(*server);
        ASSERT_NE(session, nullptr);
        ActivityView *view = showActivity(h);
        ASSERT_NE(view, nullptr);
        TabModel *first = session->newQueryTab(QStringLiteral("SELECT pg_sleep(60)"));
        Started<void> firstRun(first->runCurrentStatement());
        TabModel *second = session->newQueryTab(QStringLiteral("SELECT pg_sleep(60)"));
        Started<void> secondRun(second->runCurrentStatement());
        ASSERT_TRUE(test::waitUntil([&] { return session->running().size() == 2; }));
        view->findChild<QPushButton *>(QStringLiteral("refreshServerSessions"))->click();
        auto *note = view->findChild<ElidedLabel *>(QStringLiteral("serverSessionsWaiting"));
        ASSERT_TRUE(test::waitUntil([&] { return note->isVisible(); }));
        ASSERT_TRUE(test::waitForSettledLayout(h.window.get()));

        for (const RunningStatement &statement : session->running()) {
            const QPushButton *cancel = runningCancel(*view, statement);
            ASSERT_NE(cancel, nullptr);
            EXPECT_TRUE(cancel->isVisible());
            EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
            EXPECT_GE(cancel->width(), cancel->sizeHint().width());
            EXPECT_GE(cancel->height(), cancel->sizeHint().height());
            // Within the part of the pane the user sees, or scrolled to.
            const QRect seen = cancel->visibleRegion().boundingRect();
            EXPECT_TRUE(seen.isEmpty() || seen.size() == cancel->size()) << "cut by the pane";
        }
        // Shortened or wrapped, the note still says the list waits, in whole words.
        const QString said = QString(note->text()).replace(u'\n', u' ');
        EXPECT_TRUE(said.startsWith(QStringLiteral("Waiting for the ")) && !said.contains(QChar(0x2026)))
            << said.toStdString();
        EXPECT_EQ(test::settledLayoutProblems(h.window.get()), QStringList());

        session->cancel(first);
        session->cancel(second);
        ASSERT_TRUE(test::waitUntil([&] { return firstRun.done() && secondRun.done(); }, 10000));
    }
}

// The pane opens tall enough for what Activity shows when nothing of the user's runs: the
// list of server sessions with its rows, and no scroll bar beside it all.
// A row's Cancel and Terminate show in the pane as it opens, however narrow: they stand
// last where the row fits, its other columns narrowed or left out for the query, and
// first where it does not, rather than out of view at the end of a list that scrolls
// sideways.
TEST(ActivityView, EachRowsButtonsShowWithoutScrollingSidewaysHoweverNarrowThePane)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    BottomHarness bottom;
    Session *session = bottom.postgres(*server);
    ASSERT_NE(session, nullptr);
    OtherClient other(test::postgresConfig(*server), server->password);
    other.startSleeping(30);
    auto view = show(*session);
    const int row = waitForRow(*view, other.pid());
    ASSERT_GE(row, 0);
    QTableView *table = view->serverTable();
    const int lastColumn = view->serverModel()->columnCount() - 1;
    for (const int width : {1400, 420, 300, 1400}) {
        SCOPED_TRACE(width);
        view->resize(width, 300);
        QTest::qWait(50);
        const QWidget *cell = table->indexWidget(view->serverModel()->index(row, ServerSessionsModel::actions));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(table->horizontalScrollBar()->value(), 0);
        EXPECT_TRUE(table->viewport()->rect().contains(cell->geometry()))
            << cell->geometry().x() << "+" << cell->width() << " in " << table->viewport()->width();
        const bool fits = table->horizontalScrollBar()->maximum() == 0;
        EXPECT_EQ(table->horizontalHeader()->visualIndex(ServerSessionsModel::actions), fits ? lastColumn : 0);
        if (width == 1400) {
            EXPECT_TRUE(fits);
        }
    }
}

TEST(ActivityViewOnServers, TheServerListShowsWithoutAScrollBarWhenNothingRuns)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    for (const QSize size : {QSize(1280, 820), QSize(900, 600)}) {
        SCOPED_TRACE(size.width());
        test::WindowHarness h;
        h.window->resize(size);
        Session *session = h.selectConnected(*server);
        ASSERT_NE(session, nullptr);
        OtherClient other(test::postgresConfig(*server), server->password);
        other.startSleeping(30);
        ActivityView *view = showActivity(h);
        ASSERT_NE(view, nullptr);
        ASSERT_GE(waitForRow(*view, other.pid()), 0);
        ASSERT_TRUE(test::waitForSettledLayout(h.window.get()));
        const auto *scroll = view->findChild<QScrollArea *>(QStringLiteral("activityScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        const auto *table = view->findChild<QTableView *>(QStringLiteral("serverSessions"));
        ASSERT_NE(table, nullptr);
        EXPECT_GE(table->viewport()->height(), table->verticalHeader()->defaultSectionSize()) << "a whole row";
    }
}

// With a statement of the user's running, the whole Activity view took a scroll bar, its
// least measured without the statement's row; at 900×600 the next session's Cancel and
// Terminate were cut at the pane's bottom, the Query column stood behind a sideways scroll
// bar, and after the window narrowed from 1280 the list stayed scrolled sideways. In the
// window as the program builds it, at its usual size and then narrowed.
TEST(ActivityViewOnServers, AStatementRunningLeavesTheListWholeAtEverySize)
{
    const auto server = test::postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    test::WindowHarness h;
    h.window->resize(1280, 820);
    Session *session = h.selectConnected(*server);
    ASSERT_NE(session, nullptr);
    // More sessions than the pane shows at 900×600.
    std::vector<std::unique_ptr<OtherClient>> others;
    for (int client = 0; client < 5; ++client) {
        others.push_back(std::make_unique<OtherClient>(test::postgresConfig(*server), server->password));
        others.back()->startSleeping(60);
    }
    ActivityView *view = showActivity(h);
    ASSERT_NE(view, nullptr);
    for (const auto &other : others)
        ASSERT_GE(waitForRow(*view, other->pid()), 0);
    ASSERT_TRUE(test::waitForSettledLayout(h.window.get()));
    const auto *title = view->findChild<QLabel *>(QStringLiteral("serverSessionsTitle"));
    const QPoint titleAt = title->mapTo(h.window.get(), QPoint(0, 0));

    TabModel *tab = session->newQueryTab(QStringLiteral("SELECT pg_sleep(60)"));
    Started<void> run(tab->runCurrentStatement());
    ASSERT_TRUE(test::waitUntil([&] { return session->running().size() == 1; }));
    for (const QSize size : {QSize(1280, 820), QSize(900, 600)}) {
        SCOPED_TRACE(size.width());
        h.window->resize(size);
        ASSERT_TRUE(test::waitForSettledLayout(h.window.get()));
        if (size.width() == 1280) {
            EXPECT_EQ(title->mapTo(h.window.get(), QPoint(0, 0)), titleAt) << "the running row moved the list";
        }
        const auto *scroll = view->findChild<QScrollArea *>(QStringLiteral("activityScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the whole view scrolls";
        QTableView *table = view->serverTable();
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << "the Query column stands behind a scroll bar";
        EXPECT_EQ(table->horizontalHeader()->visualIndex(ServerSessionsModel::actions),
                  view->serverModel()->columnCount() - 1);
        const int queryLetters = QFontMetrics(Fonts::fixed(12)).averageCharWidth() * 16;
        std::string widths;
        for (int column = 0; column < ServerSessionsModel::columnTotal; ++column)
            widths += std::to_string(table->columnWidth(column)) + " ";
        EXPECT_GE(table->columnWidth(ServerSessionsModel::query),
                  std::min(static_cast<QAbstractItemView *>(table)->sizeHintForColumn(ServerSessionsModel::query),
                           queryLetters))
            << "columns " << widths << "in " << table->viewport()->width();
        // Every row's buttons whole where the list shows them, or scrolled out of view.
        for (int row = 0; row < view->serverModel()->rowCount(); ++row) {
            for (const char *name : {"cancelServerQuery", "terminateServerSession"}) {
                const QPushButton *button = rowButton(*view, row, name);
                ASSERT_NE(button, nullptr);
                const QRect seen = button->visibleRegion().boundingRect();
                EXPECT_TRUE(seen.isEmpty() || seen.size() == button->size())
                    << name << " of row " << row << " cut to " << seen.height() << " of " << button->height() << " px";
            }
        }
        EXPECT_EQ(test::settledLayoutProblems(h.window.get()), QStringList());
    }
    session->cancel(tab);
    ASSERT_TRUE(test::waitUntil([&] { return run.done(); }, 10000));
}

// An empty list (no other client of the server) headed its columns with the buttons'
// untitled one, 150 px of blank header where the pane was narrow.
TEST(ActivityView, AnEmptyListHasNoUntitledColumn)
{
    test::MongoStandIn server;
    server.reply(QStringLiteral("currentOp"), QStringLiteral(R"({"inprog": [
        {"opid": 7, "effectiveUsers": [{"user": "ann", "db": "admin"}], "appName": "Nightly report",
         "client": "127.0.0.1:5000", "op": "query", "secs_running": 12, "command": {"find": "c"}}], "ok": 1})"));
    BottomHarness bottom;
    Session *session = connectTo(bottom, server);
    ASSERT_NE(session, nullptr);
    auto view = show(*session);
    ASSERT_EQ(waitForRow(*view, QStringLiteral("7")), 0);
    server.reply(QStringLiteral("currentOp"), QStringLiteral(R"({"inprog": [], "ok": 1})"));
    QTableView *table = view->serverTable();
    for (const int width : {900, 520}) {
        SCOPED_TRACE(width);
        view->resize(width, 300);
        ASSERT_EQ(waitForRow(*view, QStringLiteral("7"), false), -1);
        ASSERT_TRUE(test::waitForSettledLayout(view.get()));
        ASSERT_TRUE(table->isVisible());
        const QHeaderView *header = table->horizontalHeader();
        for (int place = 0; place < header->count(); ++place) {
            const int column = header->logicalIndex(place);
            if (!header->isSectionHidden(column))
                EXPECT_FALSE(view->serverModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty())
                    << "an untitled column at place " << place;
        }
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(layoutProblems(view.get()), QStringList());
        // Listed again, the row's buttons are back in their column.
        server.reply(QStringLiteral("currentOp"), QStringLiteral(R"({"inprog": [{"opid": 7, "op": "query"}], "ok": 1})"));
        ASSERT_EQ(waitForRow(*view, QStringLiteral("7")), 0);
        EXPECT_NE(rowButton(*view, 0, "terminateServerSession"), nullptr);
        EXPECT_FALSE(header->isSectionHidden(ServerSessionsModel::actions));
        server.reply(QStringLiteral("currentOp"), QStringLiteral(R"({"inprog": [], "ok": 1})"));
    }
}

// Short of room, the columns beside the query give way, the widest first, down to their
// titles; where even those do not fit, each keeps its own width.
TEST(ActivityView, ColumnsGiveWayWidestFirst)
{
    const struct {
        int room;
        QList<int> widths;
    } cases[] = {
        {400, {40, 80, 120, 60}},  // room for all
        {260, {40, 80, 80, 60}},   // the widest gives way first
        {220, {40, 60, 60, 60}},   // then the next, together
        {150, {40, 50, 30, 30}},   // down to their titles
        {120, {40, 80, 120, 60}},  // even their titles do not fit
    };
    const QList<int> wanted{40, 80, 120, 60};
    const QList<int> least{40, 50, 30, 30};
    for (const auto &c : cases)
        EXPECT_EQ(RowTableSetup::givingWay(wanted, least, c.room), c.widths) << c.room;
}

TEST(ActivityView, MongoDBListsCurrentOperationsAndCancelsThroughKillOp)
{
    test::MongoStandIn server;
    server.reply(QStringLiteral("currentOp"), QStringLiteral(R"({"inprog": [
        {"opid": 7, "effectiveUsers": [{"user": "ann", "db": "admin"}], "appName": "Marlox",
         "client": "127.0.0.1:5000", "op": "query", "secs_running": 12, "command": {"find": "c"}}], "ok": 1})"));
    server.reply(QStringLiteral("killOp"), QStringLiteral(R"({"info": "attempting to kill op", "ok": 1})"));
    BottomHarness bottom;
    Session *session = connectTo(bottom, server);
    ASSERT_NE(session, nullptr);
    auto view = show(*session);
    const int row = waitForRow(*view, QStringLiteral("7"));
    ASSERT_EQ(row, 0);
    EXPECT_EQ(view->serverModel()->index(row, ServerSessionsModel::user).data().toString(), QStringLiteral("ann"));

    // As on a real server, the operation is gone once killed.
    server.reply(QStringLiteral("currentOp"), QStringLiteral(R"({"inprog": [], "ok": 1})"));
    rowButton(*view, row, "cancelServerQuery")->click();
    settle([&] { return !server.received(QStringLiteral("killOp")).isEmpty(); });
    EXPECT_TRUE(server.received(QStringLiteral("killOp")).first().contains(QStringLiteral("\"op\" : 7")));
    EXPECT_TRUE(settle([&] { return logged(*session, QStringLiteral("Cancelled the running statement of server session 7.")); }));
    // The list follows the server by itself, and stops following once it shows the change.
    EXPECT_TRUE(settle([&] { return rowOf(*view, QStringLiteral("7")) < 0; }));
    EXPECT_TRUE(bottom.harness.history(*session).isEmpty());
}
