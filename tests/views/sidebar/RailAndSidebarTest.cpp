/*
 * Tests the connection rail and the sidebar, two views over one AppModel. Some tests change the
 * model or a session and watch the view follow; others click, type or trigger menu entries and
 * read the model afterwards. RailFixture supplies connections to real SQLite files, and small
 * helpers turn menus into lists of text and find or answer message boxes. Opening a connection is
 * asynchronous, so its outcome is polled with settle, while selecting, disconnecting and deleting
 * are read at once. The sidebar tests also mind the double-click interval, because the connect
 * button drops clicks that follow too soon after it has turned.
 */
#include "platform/Keychain.h"
#include "session/SessionTestSupport.h"
#include "views/ViewTestSupport.h"
#include "views/shared/ContentUnavailableView.h"
#include "views/shared/EnvironmentColors.h"
#include "layoutcheck/LayoutCheck.h"
#include "views/shared/Spinner.h"
#include "views/shared/SystemColors.h"
#include "views/sidebar/ConnectionRail.h"
#include "views/sidebar/SchemaTreeView.h"
#include "views/sidebar/SidebarView.h"
#include "support/RunTask.h"
#include "support/WithoutKeyring.h"
#include "support/EventWait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace marlox;
using namespace marlox::test;
using marlox::viewtest::settle;

namespace {

// Flattens a menu so that one comparison covers order, wording and state: a separator becomes "-"
// and a disabled entry gains " (off)".
QStringList entries(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("-")
                                           : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return texts;
}

// The first action with exactly this text. Without a match the test is marked as failed but runs
// on, with null returned.
QAction *entry(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

// Polls until a message box below parent is visible and gives null if none turns up in time.
// Hidden boxes are passed over, since one already answered may still be a child of parent. Were
// several visible, the last one found would win.
QMessageBox *openMessageBox(QWidget *parent)
{
    QMessageBox *box = nullptr;
    settle([&] {
        for (QMessageBox *candidate : parent->findChildren<QMessageBox *>()) {
            if (candidate->isVisible())
                box = candidate;
        }
        return box != nullptr;
    });
    return box;
}

void press(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text) {
            QTest::mouseClick(button, Qt::LeftButton);
            // Leaves at once, because the click may close the box and take its buttons with it.
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

struct RailFixture {
    AppHarness harness;
    AppModel &app = *harness.app;

    ConnectionConfig sqlite(const QString &name)
    {
        // A real file with one table, so the tests can truly connect to it.
        ConnectionConfig config = sqliteConfig(makeSqliteFile(harness.folder, QStringLiteral("CREATE TABLE t(a)")));
        config.name = name;
        harness.add(config);
        return config;
    }
};

TEST(ConnectionRail, ListsFoldersAndRowsAndSaysWhenTheSearchFindsNothing)
{
    RailFixture f;
    ConnectionRail rail(f.app);
    rail.show();
    const auto noMatch = [&] {
        // Goes by the label's text among all labels of the rail, and gives false both for a hidden
        // label and for a missing one.
        for (QLabel *label : rail.findChildren<QLabel *>()) {
            if (label->text() == u"No matching connections")
                return label->isVisible();
        }
        return false;
    };
    QTest::keyClicks(rail.searchField(), QStringLiteral("x"));
    EXPECT_TRUE(noMatch()) << "no connections and a search";
    rail.searchField()->clear();
    EXPECT_FALSE(noMatch());

    ConnectionConfig grouped = f.sqlite(QStringLiteral("orders"));
    // sqlite() has already saved this connection without a folder. Saving it again under the same
    // id moves it, so orders is listed once below.
    grouped.folder = QStringLiteral("Prod");
    f.app.save(grouped, std::nullopt, std::nullopt);
    f.sqlite(QStringLiteral("local"));
    QStringList rows;
    for (int row = 0; row < rail.list()->model()->rowCount(); ++row)
        rows.append(rail.list()->model()->index(row, 0).data().toString());
    // Three rows for two connections: those outside a folder come first, then the folder's header
    // as a row of its own, followed by its members.
    EXPECT_EQ(rows, (QStringList{"local", "Prod", "orders"}));

    QTest::keyClicks(rail.searchField(), QStringLiteral("ORD"));
    // ORD matches orders whatever the case and drops local; the header stays because a row below
    // it matched.
    EXPECT_EQ(rail.list()->model()->rowCount(), 2) << "the folder header and its match";
    auto *clear = rail.findChild<QToolButton *>();
    ASSERT_NE(clear, nullptr);
}

// The rows are as wide as the rail shows them, however it was sized before: narrowed,
// the list scrolled sideways under a scroll bar that hid the names' first letters, and a
// long name ran past the edge without its ellipsis.
TEST(ConnectionRail, RowsFollowTheRailsWidthWithoutScrollingSideways)
{
    RailFixture f;
    f.sqlite(QStringLiteral("Analytics warehouse (PostgreSQL, read replica)"));
    f.sqlite(QStringLiteral("local"));
    ConnectionRail rail(f.app);
    // One rail takes all three widths in turn, so it is both narrowed, from 320 to 180, and
    // widened again, to 260.
    for (const int width : {320, 180, 260}) {
        SCOPED_TRACE(width);
        rail.resize(width, 400);
        rail.show();
        ASSERT_TRUE(waitForSettledLayout(&rail));
        const QListView *list = rail.list();
        // A maximum of 0 means there is nowhere to scroll, whether or not the bar is shown.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QRect shown = list->visualRect(list->model()->index(row, 0));
            EXPECT_GE(shown.left(), 0) << row;
            // right() is the last column inside the row: in a viewport 180 px wide it may be 179
            // at most.
            EXPECT_LE(shown.right(), list->viewport()->width() - 1) << row;
        }
    }
}

TEST(ConnectionRail, AClickSelectsAndConnectsTheRow)
{
    RailFixture f;
    const ConnectionConfig config = f.sqlite(QStringLiteral("notes"));
    ConnectionRail rail(f.app);
    rail.resize(240, 400);
    rail.show();
    const QRect row = rail.list()->visualRect(rail.list()->model()->index(0, 0));
    QTest::mouseClick(rail.list()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(f.app.selectedConnectionID(), config.id);
    Session *session = f.app.session(config.id);
    // The selection stands as soon as the click returns; the connection takes a while longer.
    EXPECT_TRUE(settle([&] { return session->state().is(SessionState::connected); }));
}

// On a dark desktop the picked row was filled with the fields' colour, a shade darker than
// the rail's grey and as good as invisible, and a failed connection's mark came out a dim
// grey: the pick and the failure show on both desktops.
TEST(ConnectionRail, ThePickedRowStandsOutAndAFailedConnectionsMarkIsRedOnBothDesktops)
{
    // The light desktop's white row on the rail's grey differs by about 1.2:1; a fill much
    // closer to the rail is lost.
    constexpr double kSeenFill = 1.15;
    const viewtest::TourDesktop desktop;
    for (const auto &[appearance, palette] : viewtest::tourPalettes()) {
        SCOPED_TRACE(appearance);
        desktop.use(palette);
        RailFixture f;
        // Nothing creates this file, so opening the connection fails, which is the state the mark
        // is judged in.
        ConnectionConfig gone = sqliteConfig(f.harness.folder.filePath(QStringLiteral("gone.sqlite")));
        gone.name = QStringLiteral("gone");
        f.harness.add(gone);
        f.sqlite(QStringLiteral("kept"));
        ConnectionRail rail(f.app);
        rail.resize(240, 400);
        rail.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&rail));
        QListView *list = rail.list();
        const QModelIndex row = list->model()->index(0, 0);
        // The samples below rely on gone being row 0 and kept row 1, so the order is made sure of
        // first.
        ASSERT_EQ(row.data().toString(), gone.name);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        // The click also starts the connection. The picture has to wait for the failure, or it
        // would show the mark of an earlier state.
        ASSERT_TRUE(settle([&] { return f.app.session(gone.id)->state().is(SessionState::failed); }));

        const QImage shown = list->viewport()->grab().toImage();
        const QRect box = list->visualRect(row);
        // The fill does not reach the row's edge: 2 px in still shows the rail, 12 px in shows the
        // fill. Both colours thus come from one row of one picture.
        const QColor railGrey = shown.pixelColor(box.left() + 2, box.center().y());
        const QColor picked = shown.pixelColor(box.left() + 12, box.center().y());
        EXPECT_GE(SystemColors::contrastRatio(picked, railGrey), kSeenFill)
            << picked.name().toStdString() << " on " << railGrey.name().toStdString();
        // The same column as the fill's sample, so the pick is the only thing that can make the
        // two rows differ.
        const QColor other = shown.pixelColor(box.left() + 12, list->visualRect(list->model()->index(1, 0)).center().y());
        EXPECT_EQ(other, railGrey) << "a row not picked keeps the rail's grey";

        // Cuts out the mark near the row's right end, 30 px wide and 16 high around the middle.
        // With the row's last column at 239 that is columns 199 to 228, short of the edge.
        const QImage mark = shown.copy(QRect(box.right() - 40, box.center().y() - 8, 30, 16));
        const viewtest::SymbolInk ink = viewtest::symbolInk(mark, SystemColors::red(), picked);
        EXPECT_GE(ink.share, 0.9) << "the failure's mark is red";
        EXPECT_GE(ink.inkShare, 0.04);
    }
}

TEST(ConnectionRail, AConnectingRowsMarkTurnsUntilTheConnectionSettles)
{
    RailFixture f;
    const ConnectionConfig config = f.sqlite(QStringLiteral("slow"));
    ConnectionRail rail(f.app);
    rail.resize(240, 400);
    rail.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rail));
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            // False lets the event through, so the viewport still paints while it is being
            // counted.
            return false;
        }
    } counter;
    // The counter is declared after the rail and so goes first; Qt drops a destroyed object from
    // the filters by itself.
    rail.list()->viewport()->installEventFilter(&counter);
    // A picture of the last 40 px of the first row, where the state's mark is drawn.
    const auto mark = [&] {
        const QRect row = rail.list()->visualRect(rail.list()->model()->index(0, 0));
        return rail.list()->viewport()->grab(QRect(row.right() - 40, row.top(), 40, row.height())).toImage();
    };

    // Set by hand, with no connection being opened, so the row stays connecting for as long as the
    // test needs.
    f.app.session(config.id)->setState(SessionState::makeConnecting());
    const QImage first = mark();
    // Three frame times leave room for a turn even if one tick comes late.
    QTest::qWait(3 * Spinner::kFrameMs);
    EXPECT_GE(counter.paints, 2) << "the rail draws the connecting row again by itself";
    EXPECT_NE(mark(), first);

    f.app.session(config.id)->setState(SessionState::makeDisconnected());
    // The change of state may itself repaint the row. That paint gets one frame time to happen
    // before the count starts again from zero, so any paint counted afterwards would come from a
    // spinner still turning.
    QTest::qWait(Spinner::kFrameMs);
    counter.paints = 0;
    QTest::qWait(3 * Spinner::kFrameMs);
    EXPECT_EQ(counter.paints, 0) << "nothing turns once no row connects";
}

TEST(ConnectionRail, RowMenuFollowsStateAndEngine)
{
    RailFixture f;
    const ConnectionConfig file = f.sqlite(QStringLiteral("file"));
    // This server is never connected, so its menu shows the entries of an idle connection:
    // Connect, and nothing about backups.
    ConnectionConfig server(QStringLiteral("server"), DatabaseKind::postgres);
    server.host = QStringLiteral("db1");
    server.user = QStringLiteral("app");
    f.harness.add(server);
    ConnectionRail rail(f.app);

    // The caller owns the menu rowMenu returns, hence the unique_ptr.
    const std::unique_ptr<QMenu> serverMenu(rail.rowMenu(server));
    EXPECT_EQ(entries(*serverMenu),
              (QStringList{"Connect", "Edit…", "Duplicate", "Add to Favorites", "Copy as Connection String",
                           "Copy Connection String with Password", "-", "Delete…"}));

    connectOrFail(f.app.session(file.id));
    const std::unique_ptr<QMenu> fileMenu(rail.rowMenu(file));
    // A connected SQLite file offers Disconnect and a backup, with Restore present but disabled,
    // and has no entry that copies a password.
    EXPECT_EQ(entries(*fileMenu), (QStringList{"Disconnect", "Edit…", "Duplicate", "Add to Favorites",
                                               "Copy as Connection String", "-", "Back Up…", "Restore… (off)", "-",
                                               "Delete…"}));
    // The entry only leaves a request on the app model, naming the session and telling a backup
    // from a restore, and that request is what is checked.
    entry(*fileMenu, QStringLiteral("Back Up…"))->trigger();
    ASSERT_TRUE(f.app.backupRequest());
    EXPECT_EQ(f.app.backupRequest()->sessionID, file.id);
    EXPECT_FALSE(f.app.backupRequest()->restore);

    entry(*fileMenu, QStringLiteral("Disconnect"))->trigger();
    // Read straight after the trigger, so disconnecting has to be complete when the call returns.
    EXPECT_TRUE(f.app.session(file.id)->state().is(SessionState::disconnected));
    entry(*fileMenu, QStringLiteral("Add to Favorites"))->trigger();
    EXPECT_TRUE(f.app.configs().first().favorite);
}

TEST(ConnectionRail, CopiesTheConnectionStringWithThePasswordMarkedSecret)
{
    // The password goes through the desktop's Secret Service, so the test needs one to be running.
    if (!secretServiceAvailable()) {
        MARLOX_REQUIRE_SERVICE(std::optional<QString>(), "DBUS_SESSION_BUS_ADDRESS (Secret Service)");
    }
    RailFixture f;
    ConnectionConfig server(QStringLiteral("server"), DatabaseKind::postgres);
    server.host = QStringLiteral("db1");
    server.user = QStringLiteral("app");
    server.database = QStringLiteral("sales");
    f.harness.add(server, QStringLiteral("s3cret"));
    ConnectionRail rail(f.app);
    const std::unique_ptr<QMenu> menu(rail.rowMenu(server));

    entry(*menu, QStringLiteral("Copy Connection String with Password"))->trigger();
    // The password is read on the keyring's queue.
    for (int waited = 0; waited < 5000 && !QApplication::clipboard()->text().contains(QStringLiteral("s3cret")); waited += 10)
        QTest::qWait(10);
    // The clipboard owns this object and may replace it on the next copy, so everything is read
    // from it before the second entry is triggered.
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(copied->text().contains(QStringLiteral("app:s3cret@db1")));
    // KDE's clipboard manager looks for this format and leaves content marked secret out of its
    // history.
    EXPECT_EQ(copied->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));

    entry(*menu, QStringLiteral("Copy as Connection String"))->trigger();
    EXPECT_FALSE(QApplication::clipboard()->text().contains(QStringLiteral("s3cret")));
    // The plain copy replaces both text and mark: a string without a password must not be treated
    // as a secret.
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));
}

// Duplicate while the keyring cannot be read: the copy is made, and the user hears it
// has no saved passwords and why.
TEST(ConnectionRail, DuplicateSaysWhenTheKeyringCouldNotGiveThePasswords)
{
    // The test runs in two processes. The first one skips this block and calls rerunWithoutKeyring
    // at the end; the child takes the block and returns before reaching that call.
    if (inChildWithoutKeyring()) {
        RailFixture f;
        ConnectionConfig server(QStringLiteral("server"), DatabaseKind::postgres);
        server.host = QStringLiteral("db1");
        f.harness.add(server);
        ConnectionRail rail(f.app);
        rail.show();
        const std::unique_ptr<QMenu> menu(rail.rowMenu(server));
        entry(*menu, QStringLiteral("Duplicate"))->trigger();
        QMessageBox *box = nullptr;
        // openMessageBox gives up after its own wait, so it is asked again until the keyring's
        // failure has come back and the box is up.
        for (int waited = 0; waited < 5000 && !(box = openMessageBox(&rail)); waited += 10)
            QTest::qWait(10);
        ASSERT_NE(box, nullptr);
        // The original and its copy: failing to read passwords does not undo the duplicate.
        EXPECT_EQ(f.app.configs().size(), 2);
        EXPECT_EQ(box->text(), QStringLiteral("The copy has no saved passwords"));
        // Only the start is compared, because the error's number and wording follow it.
        EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("The keyring could not be read (Keychain error ")))
            << box->informativeText().toStdString();
        // The message names the copy, server copy, and not the connection it was made from.
        EXPECT_TRUE(box->informativeText().contains(QStringLiteral("\u201cserver copy\u201d has no saved passwords")));
        return;
    }
    rerunWithoutKeyring();
}

TEST(ConnectionRail, DeleteAndDeleteAllKeepOnlyAConnectionWhoseRowsAreChanging)
{
    RailFixture f;
    const ConnectionConfig first = f.sqlite(QStringLiteral("first"));
    const ConnectionConfig busy = f.sqlite(QStringLiteral("busy"));
    const ConnectionConfig last = f.sqlite(QStringLiteral("last"));
    ConnectionRail rail(f.app);
    rail.show();

    // Cancel deletes nothing.
    rail.confirmDeleteAll();
    // The box is looked up from the rail, so the confirmation has to be a child of it and must not
    // block confirmDeleteAll until it is answered.
    QMessageBox *box = openMessageBox(&rail);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Delete all 3 saved connections?"));
    // Return answers with the safe button, in both confirmations.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(f.app.configs().size(), 3);
    rail.confirmDelete(f.app.configs().first());
    // Return goes to the box's default button, so the count staying at 3 shows that deleting is
    // not the default here either.
    QTest::keyClick(openMessageBox(&rail), Qt::Key_Return);
    EXPECT_EQ(f.app.configs().size(), 3);

    // A single delete of a busy connection is refused and named.
    f.app.session(busy.id)->setChangingRows(true);
    rail.confirmDelete(busy);
    box = openMessageBox(&rail);
    EXPECT_EQ(box->text(), QStringLiteral("Delete connection “busy”?"));
    press(box, QStringLiteral("Delete"));
    // The refusal comes as a second box once the confirmation has closed. Its object name, checked
    // below, tells it from the confirmation.
    QMessageBox *kept = openMessageBox(&rail);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->objectName(), QStringLiteral("keptConnections"));
    EXPECT_TRUE(kept->text().contains(QStringLiteral("busy")));
    kept->close();
    // This box has to be hidden before the next lookup, or openMessageBox could hand it back in
    // place of the new confirmation.
    settle([&] { return !kept->isVisible(); });

    // The selected connection is one that will be deleted, so the selection has to end up empty
    // and not keep the id of a connection that is gone.
    f.app.setSelectedConnectionID(first.id);
    rail.confirmDeleteAll();
    press(openMessageBox(&rail), QStringLiteral("Delete All Connections"));
    ASSERT_EQ(f.app.configs().size(), 1);
    EXPECT_EQ(f.app.configs().first().id, busy.id) << "the others went on";
    EXPECT_EQ(f.app.selectedConnectionID(), std::nullopt);
    kept = openMessageBox(&rail);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->text().contains(QStringLiteral("busy")));
    // The message lists what was kept, so a deleted connection must not appear in it.
    EXPECT_FALSE(kept->text().contains(QStringLiteral("last")));
    f.app.session(busy.id)->setChangingRows(false);
}

// --- the sidebar

QString emptyTitle(const SidebarView &sidebar)
{
    // An empty string means that no empty state is shown, which the tests use as the sign that the
    // tree has taken its place.
    return sidebar.emptyState() ? sidebar.emptyState()->title() : QString();
}

// Takes the place of really opening a connection: the session stays connecting for ms
// milliseconds, then the exception reaches it as a failed attempt. The time is passed by value, so
// the coroutine keeps its own copy across the wait.
QCoro::Task<OpenedConnection> refuseAfter(int ms)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    throw DatabaseError(QStringLiteral("connection refused"));
}

TEST(Sidebar, ShowsNoConnectionNotConnectedConnectingConnectedAndFailed)
{
    RailFixture f;
    SidebarView sidebar(f.app);
    sidebar.show();
    EXPECT_EQ(emptyTitle(sidebar), QStringLiteral("No connection"));
    EXPECT_EQ(sidebar.session(), nullptr);

    const ConnectionConfig file = f.sqlite(QStringLiteral("a very long connection name that cannot fit"));
    f.app.setSelectedConnectionID(file.id);
    EXPECT_EQ(emptyTitle(sidebar), QStringLiteral("Not connected"));
    // The tooltip names what a click would do next, so it reads Connect while disconnected and
    // Disconnect while connected.
    EXPECT_EQ(sidebar.connectButton()->toolTip(), QStringLiteral("Connect"));
    EXPECT_TRUE(sidebar.connectButton()->isEnabled());
    // The header may have to shorten a name this long; the whole of it stays on hover.
    EXPECT_EQ(sidebar.nameLabel()->toolTip(), file.name);

    QTest::mouseClick(sidebar.connectButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return sidebar.session()->state().is(SessionState::connected); }));
    EXPECT_NE(sidebar.schemaTree(), nullptr);
    EXPECT_EQ(emptyTitle(sidebar), QString());
    EXPECT_EQ(sidebar.connectButton()->toolTip(), QStringLiteral("Disconnect"));
    // The expected colours are written out in this test, so a change to the dot's palette has to
    // be made here as well.
    EXPECT_EQ(sidebar.statusDot()->color(), QColor(0x34, 0xc7, 0x59));

    // The user aims again once the button has turned.
    const int turnMs = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
    // A click within the double-click interval would count as the tail of the one before and be
    // dropped. At an interval of 400 ms this waits 450.
    QTest::qWait(turnMs);
    QTest::mouseClick(sidebar.connectButton(), Qt::LeftButton);
    EXPECT_EQ(emptyTitle(sidebar), QStringLiteral("Not connected"));
    EXPECT_EQ(sidebar.schemaTree(), nullptr) << "the next connect gets a fresh tree";

    // Connecting shows the tree with a disabled Connect; a failure gives the empty state.
    sidebar.session()->setOpener([](ConnectionConfig, std::optional<QString>, std::optional<QString>) {
        // 400 ms keep the session connecting long enough for the checks below to see that state
        // before the refusal arrives.
        return refuseAfter(400);
    });
    QTest::qWait(turnMs);
    QTest::mouseClick(sidebar.connectButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return sidebar.session()->state().is(SessionState::connecting); }));
    EXPECT_NE(sidebar.schemaTree(), nullptr);
    // While an attempt runs the button takes no clicks, so a second one cannot be started on top
    // of it.
    EXPECT_FALSE(sidebar.connectButton()->isEnabled());
    EXPECT_EQ(sidebar.statusDot()->color(), QColor(0xff, 0x95, 0x00));
    ASSERT_TRUE(settle([&] { return sidebar.session()->state().is(SessionState::failed); }));
    EXPECT_EQ(emptyTitle(sidebar), QStringLiteral("Not connected"));
    // After a failure the button works again, so the user can retry.
    EXPECT_TRUE(sidebar.connectButton()->isEnabled());

    f.app.deleteConnection(file.id);
    // The deleted connection was the selected one, so the sidebar falls back to where the test
    // began.
    EXPECT_EQ(emptyTitle(sidebar), QStringLiteral("No connection"));
}

// Connect turns into Disconnect under the pointer: the rest of a burst of clicks that turned
// it is dropped, so the burst does what its first click did. A key is never part of a burst.
TEST(Sidebar, ClicksWhereConnectTurnsIntoDisconnectDoWhatTheFirstClickDid)
{
    struct Case {
        const char *name;
        bool startConnected;
        bool byKey;
        int presses;
        // The pause after each mouse click. The key case waits for the state to change instead and
        // does not use it.
        int apartMs;
        bool connectedAfter;
    };
    // In the first two cases every click after the first is dropped, so the session stays
    // connected. In the third the first click disconnects and the second must not connect again.
    // Keys are not dropped: two presses of Space connect and disconnect.
    const Case cases[] = {
        {"a double click on Connect", false, false, 2, 150, true},
        {"ten clicks on Connect, 40 ms apart", false, false, 10, 40, true},
        {"a double click on Disconnect", true, false, 2, 150, false},
        {"Space on Connect, then on Disconnect at once", false, true, 2, 150, false},
    };
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // Counts the session's messages that begin with start. The final state alone would not do:
    // connecting, disconnecting and connecting again also ends connected, but leaves two
    // "Connected to" messages.
    const auto count = [](const Session &session, const QString &start) {
        return std::count_if(session.messages().cbegin(), session.messages().cend(),
                             [&](const SessionMessage &message) { return message.text.startsWith(start); });
    };
    // Asks for the connection as well as the state, so a session that is marked connected but
    // holds none does not pass.
    const auto connected = [](const Session &session) {
        return session.state().is(SessionState::connected) && session.connection();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RailFixture f;
        SidebarView sidebar(f.app);
        sidebar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
        const ConnectionConfig file = f.sqlite(QStringLiteral("notes"));
        f.app.setSelectedConnectionID(file.id);
        Session &session = *sidebar.session();
        if (c.startConnected) {
            QTest::mouseClick(sidebar.connectButton(), Qt::LeftButton);
            ASSERT_TRUE(settle([&] { return connected(session); }));
            // The click that set up this case must not swallow the first click under test, so the
            // double-click interval is left to run out.
            QTest::qWait(interval + 100);
        }
        QToolButton *button = sidebar.connectButton();
        button->setFocus();
        for (int press = 0; press < c.presses; ++press) {
            if (c.byKey) {
                // Each key press comes once the button has turned.
                const bool turned = !connected(session);
                // turned holds the opposite of the state before the press: the first press waits
                // until the session is connected, the second until it no longer is.
                QTest::keyClick(button, Qt::Key_Space);
                ASSERT_TRUE(settle([&] { return connected(session) == turned; }));
            } else {
                QTest::mouseClick(button, Qt::LeftButton);
                QTest::qWait(c.apartMs);
            }
        }
        EXPECT_TRUE(settle([&] { return connected(session) == c.connectedAfter; }));
        // Whatever a late click would have started has had its time.
        QTest::qWait(interval + 300);
        // Asked again after the wait: the state was right once above, and here it must have stayed
        // so.
        EXPECT_EQ(connected(session), c.connectedAfter);
        // The keys make one connect and one disconnect. Clicks make exactly one change, a connect
        // if the case ends connected and a disconnect if not.
        const int connects = c.byKey ? 1 : c.connectedAfter ? 1 : 0;
        const int disconnects = c.byKey ? 1 : c.connectedAfter ? 0 : 1;
        // A case that starts connected already has one "Connected to" from its setup. For the
        // double click on Disconnect that leaves 1 - 1 = 0.
        EXPECT_EQ(count(session, QStringLiteral("Connected to")) - (c.startConnected ? 1 : 0), connects);
        EXPECT_EQ(count(session, QStringLiteral("Disconnected")), disconnects);
        EXPECT_EQ(button->toolTip(), c.connectedAfter ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    }
}

// The header's name stands on one line: the environment tag gives up its word before the
// name loses anything, and a name the line cannot hold is shortened in its middle, whole on
// hover. It took a second line ("Orders / (staging)"). Judged at the pane's usual widths by
// the layout check's own rule for a name crowded out of its row.
TEST(Sidebar, TheHeadersNameStandsOnOneLineShortenedInTheMiddle)
{
    RailFixture f;
    SidebarView sidebar(f.app);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    const QString tooLong =
        QStringLiteral("A connection whose name runs on far longer than any header could ever hold");
    const struct {
        QString name;
        EnvironmentColor environment;
    } cases[] = {
        {QStringLiteral("Bookshop (SQLite)"), EnvironmentColor::green},
        {QStringLiteral("Orders (staging)"), EnvironmentColor::yellow},
        {QStringLiteral("Analytics (PostgreSQL)"), EnvironmentColor::blue},
        {QStringLiteral("Reporting (no saved password)"), EnvironmentColor::blue},
        {QStringLiteral("Orders"), EnvironmentColor::blue},
        {tooLong, EnvironmentColor::yellow},
    };
    // 210 px: the least the window gives the sidebar.
    for (const int width : {280, 240, 210}) {
        sidebar.resize(width, 600);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name.toStdString() + " at " + std::to_string(width) + " px");
            // Each width saves the names anew, so several connections come to share a name. The
            // selection goes by id and always means the one just made.
            ConnectionConfig config = f.sqlite(c.name);
            config.color = c.environment;
            runTask(f.app.save(config, std::nullopt, std::nullopt));
            f.app.setSelectedConnectionID(config.id);
            QLabel *name = sidebar.nameLabel();
            // The tooltip carries the full name even when the label is shortened, so it tells that
            // the header has taken up the new selection.
            ASSERT_TRUE(settle([&] { return name->toolTip() == c.name; }));
            // Name and tag share the row and give way to each other, so their sizes mean nothing
            // until the layout has come to rest.
            ASSERT_TRUE(waitForSettledLayout(&sidebar));

            EXPECT_FALSE(name->text().contains(u'\n')) << name->text().toStdString();
            // Less than two lines high, not exactly one, so padding is allowed: at a line spacing
            // of 17 px the label must stay below 34.
            EXPECT_LT(name->height(), 2 * name->fontMetrics().lineSpacing()) << name->height() << " px high";
            const bool whole = name->text() == c.name;
            if (!whole) {
                // Shortened in its middle: its start and its end still name it.
                EXPECT_TRUE(name->text().contains(QChar(0x2026)) && name->text().startsWith(c.name.left(3))
                            && name->text().endsWith(c.name.right(3)))
                    << name->text().toStdString();
            }
            // Measures the text as shown, ellipsis included: it has to fit the label's inner
            // width, or it would be cut off without a sign.
            EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width())
                << name->text().toStdString();

            // The tag keeps its word only beside the whole name; without it, its colour
            // still shows and its word is on hover.
            const EnvironmentTag *tag = sidebar.environmentTag();
            ASSERT_TRUE(tag->isVisible());
            // Holds in one direction only: a tag with its word needs the whole name beside it, but
            // a whole name may stand beside a tag without a word.
            if (!tag->text().isEmpty()) {
                EXPECT_TRUE(whole);
            }
            EXPECT_TRUE(tag->text() == environmentName(c.environment)
                        || (tag->text().isEmpty() && tag->toolTip().contains(environmentName(c.environment))))
                << tag->text().toStdString() << " / " << tag->toolTip().toStdString();
            // A tag that has given up its word still has to be wide enough for its colour to be
            // seen.
            EXPECT_GE(tag->width(), 6);

            const QStringList problems = layoutProblems(&sidebar);
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        }
    }
    // The loop would also accept a tag that never shows its word. With a short name at the widest
    // of the three sizes the word has to be there.
    sidebar.resize(280, 600);
    ConnectionConfig orders = f.sqlite(QStringLiteral("Orders"));
    orders.color = EnvironmentColor::blue;
    runTask(f.app.save(orders, std::nullopt, std::nullopt));
    f.app.setSelectedConnectionID(orders.id);
    ASSERT_TRUE(settle([&] { return sidebar.nameLabel()->text() == QStringLiteral("Orders"); }));
    EXPECT_EQ(sidebar.environmentTag()->text(), environmentName(EnvironmentColor::blue)) << "a short name leaves the tag its word";
}

TEST(Sidebar, TheSwitchMenuSelectsAndConnectsAnotherConnectionWithAFreshTree)
{
    RailFixture f;
    const ConnectionConfig first = f.sqlite(QStringLiteral("first"));
    const ConnectionConfig second = f.sqlite(QStringLiteral("second"));
    f.app.setSelectedConnectionID(first.id);
    // Connected before the sidebar is built, so the first connection's tree is there from the
    // start.
    connectOrFail(f.app.session(first.id));
    SidebarView sidebar(f.app);
    sidebar.show();
    const SchemaTreeView *firstTree = sidebar.schemaTree();
    ASSERT_NE(firstTree, nullptr);

    QMenu *menu = sidebar.switchButton()->menu();
    // Emitted by hand in place of opening the menu, so that whatever fills it on showing runs
    // before its entries are read.
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(entries(*menu), (QStringList{"first", "second"}));
    entry(*menu, QStringLiteral("second"))->trigger();
    EXPECT_EQ(f.app.selectedConnectionID(), second.id);
    // The first connection had a tree too, so finding one is not enough: it has to belong to the
    // second connection's session.
    ASSERT_TRUE(settle([&] { return sidebar.schemaTree() && &sidebar.schemaTree()->session() == f.app.session(second.id); }));
    EXPECT_EQ(sidebar.switchButton()->toolTip(), QStringLiteral("Switch connection: second"));
}

} // namespace
