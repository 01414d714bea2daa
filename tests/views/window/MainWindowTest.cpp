/*
 * Checks the program from start to quit: start-up and its failures, the window's layout, the
 * sheets and settings it opens, and when it may close. The MarloxApp tests run the real
 * application object against a temporary data folder, which has to be in place before the object
 * starts; the others act on a window and model that WindowHarness has built. Layout and window
 * placement settle through the event loop, so the tests run events or wait for a condition before
 * they measure. The QuitGuard tests that expect a refusal set up a blocking state, see close()
 * return false, clear the state and see close() succeed.
 */
#include "WindowHarness.h"

#include "app/AppModel.h"
#include "platform/SSHTunnel.h"
#include "support/EventLoopWatchdog.h"
#include "support/RunTask.h"
#include "support/ScrolledForm.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SheetPlacement.h"
#include "views/window/AppCommands.h"
#include "views/window/DetailView.h"
#include "views/window/MarloxApp.h"
#include "views/window/WelcomeView.h"
#include "views/window/WorkspaceView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>

#include <signal.h>
#include <unistd.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// A data folder of its own for one start of the program.
class FreshDataFolder {
public:
    // Members are initialised in the order they are declared, so the folder exists before the body
    // puts its path into the environment. Create this object before the MarloxApp that is to use
    // it: start() looks for its store below this path.
    FreshDataFolder() : m_previous(qgetenv("XDG_DATA_HOME")) { qputenv("XDG_DATA_HOME", m_folder.path().toUtf8()); }
    // The old value goes back before the members are destroyed, so the variable no longer names
    // the folder when QTemporaryDir removes it. A variable that was unset comes back empty, which
    // the XDG rules treat as unset.
    ~FreshDataFolder() { qputenv("XDG_DATA_HOME", m_previous); }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QByteArray m_previous;
};

} // namespace

TEST(MarloxApp, FreshStoreOpensOnTheWelcomeScreen)
{
    // Declared before the app and so destroyed after it: the folder outlives the store that is
    // open inside it.
    FreshDataFolder data;
    MarloxApp app;
    // start() returns the failure, so std::nullopt means that it succeeded.
    ASSERT_EQ(app.start(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window()));
    EXPECT_EQ(app.window()->windowTitle(), QStringLiteral("Tovarin"));
    EXPECT_EQ(app.window()->size(), QSize(1280, 820));
    EXPECT_EQ(app.window()->minimumSize(), QSize(900, 560));
    EXPECT_EQ(app.window()->detail().currentWidget(), app.window()->detail().welcome());
    EXPECT_TRUE(app.model()->diagnostics().isMonitoring());
    // The store lies under the temporary folder, which shows that start() followed XDG_DATA_HOME.
    EXPECT_TRUE(QFile::exists(data.path() + QStringLiteral("/Marlox/marlox.sqlite")));
}

// The window comes back as large as the user left it and where, inside the screens of
// the next start.
TEST(MarloxApp, TheWindowComesBackWithTheSizeAndPlaceItWasLeftIn)
{
    FreshDataFolder data;
    // The app lives inside the lambda, so it is gone when the call returns and the next start
    // finds the folder free. Two of them alive at once on one folder would have the second
    // refused.
    const auto leaveAt = [](const QRect &frame) {
        MarloxApp app;
        ASSERT_EQ(app.start(), std::nullopt);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window()));
        app.window()->setGeometry(frame);
        // Lets the window take in its new geometry before it closes.
        QCoreApplication::processEvents();
        ASSERT_TRUE(app.window()->close());
    };
    // A gtest ASSERT needs a function that returns void, so the results leave through the
    // reference parameters. The geometry is copied out before the app, and the window with it, is
    // destroyed.
    const auto startAgain = [](QRect &shown, QRect &screen) {
        MarloxApp app;
        ASSERT_EQ(app.start(), std::nullopt);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window()));
        shown = app.window()->geometry();
        screen = app.window()->screen()->availableGeometry();
    };
    QRect shown;
    QRect screen;
    leaveAt(QRect(51, 60, 1100, 700));
    startAgain(shown, screen);
    EXPECT_EQ(shown, QRect(51, 60, 1100, 700));

    // Left on a screen that is not there any more.
    leaveAt(QRect(screen.right() + 400, screen.bottom() + 300, 1000, 640));
    // With a screen whose right() is 1919 and bottom() is 1079, the window was left at 2319,1379,
    // wholly outside. The size must survive and the place must change until the screen contains
    // the whole window. Both rectangles are read afresh here, so the comparison uses the screen of
    // this start.
    startAgain(shown, screen);
    EXPECT_EQ(shown.size(), QSize(1000, 640));
    EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y();
}

// A termination signal (the desktop logging out, a `kill`) ends the program even while
// the quit guard would refuse a quit: the workspace is saved and the event loop ends, with
// no box waiting for an answer that nobody will give.
TEST(MarloxApp, ATerminationSignalEndsTheProgramThoughEditsAreStaged)
{
    FreshDataFolder data;
    QTemporaryDir folder;
    MarloxApp app;
    ASSERT_EQ(app.start(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window()));
    const ConnectionConfig config =
        sqliteConfig(makeSqliteFile(folder, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);")));
    runTask(app.model()->save(config, std::nullopt, std::nullopt));
    Session *session = app.model()->session(config.id);
    connectOrFail(session);
    TabModel *table = session->openTable(TableRef{std::nullopt, QStringLiteral("t"), false});
    runTask(table->loadPage(false));
    table->addRow();
    table->setEditingCell(std::nullopt);
    // Proves that the staged row would refuse an ordinary quit; without this the test could pass
    // with nothing in the signal's way.
    ASSERT_TRUE(app.model()->restartBlocker());

    // The timer fires once exec() below is running, so the signal meets a live event loop. Qt
    // ignores a request to exit that comes before the loop has started.
    QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
    // Should the signal not end it, the loop ends here with another code; the timer goes
    // with the test, so that it cannot end a later test's loop.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    giveUp.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // A refused quit shows a top-level box of this name, the one that the QuitGuard tests look
    // for.
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_NE(top->objectName(), QStringLiteral("quitRefused"));
}

TEST(MarloxApp, SecondStartIsRefusedWhileTheFirstRuns)
{
    FreshDataFolder data;
    MarloxApp first;
    ASSERT_EQ(first.start(), std::nullopt);
    // Both objects share the data folder, and the first is still alive, so its hold on the folder
    // is what refuses the second.
    MarloxApp second;
    const std::optional<StartFailure> refused = second.start();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, QStringLiteral("Tovarin is already running."));
    // A refused start must not leave a window behind.
    EXPECT_EQ(second.window(), nullptr);
}

TEST(MarloxApp, UnopenableStoreNamesTheFileAndTheError)
{
    FreshDataFolder data;
    // A folder where the store file should be: SQLite cannot open it.
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("Marlox/marlox.sqlite")));
    MarloxApp app;
    const std::optional<StartFailure> failure = app.start();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text, QStringLiteral("Tovarin could not open its local store."));
    EXPECT_TRUE(failure->informativeText.contains(QStringLiteral("Marlox/marlox.sqlite")));
    EXPECT_GT(failure->informativeText.size(), QStringLiteral("Marlox/marlox.sqlite").size() + data.path().size());
    EXPECT_EQ(app.window(), nullptr);
    // The lock is not kept by a start that failed.
    QDir(data.path()).rmpath(QStringLiteral("Marlox/marlox.sqlite"));
    // The failed app is still in scope, so its start() must itself have let go of the lock; its
    // destructor has not run yet. The folder that blocked the store's path is removed first, which
    // lets SQLite create the file.
    MarloxApp retry;
    EXPECT_EQ(retry.start(), std::nullopt);
}

TEST(MainWindowShell, RailIsNarrowBelowAThousandPixelsOfContent)
{
    WindowHarness h;
    // Pairs of content width and expected rail width. 999 and 1000 stand on either side of the
    // threshold, and 900 after 1280 shows that the rail becomes narrow again when the window
    // shrinks.
    for (const auto &[width, rail] : {std::pair{999, 200}, std::pair{1000, 240}, std::pair{1280, 240}, std::pair{900, 200}}) {
        h.window->resize(width, 700);
        QCoreApplication::processEvents();
        // The threshold counts the central widget's width, so this confirms that the resize
        // arrived there in full before the rail is measured.
        EXPECT_EQ(h.window->centralWidget()->width(), width);
        EXPECT_EQ(h.window->rail()->width(), rail) << width;
    }
    h.app->setShowConnections(false);
    QCoreApplication::processEvents();
    // Hiding the rail leaves the layout to be redone; activate() does it now, so that the split
    // already has the freed width when it is compared.
    h.window->centralWidget()->layout()->activate();
    EXPECT_FALSE(h.window->rail()->isVisible());
    EXPECT_EQ(h.window->split()->width(), h.window->centralWidget()->width());
}

TEST(MainWindowShell, PanesFollowTheFlagsAndTheSelection)
{
    WindowHarness h;
    EXPECT_EQ(h.window->sidebar(), nullptr) << "no sidebar without a selected connection";
    QTemporaryDir folder;
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder)));
    ASSERT_TRUE(session);
    ASSERT_TRUE(h.window->sidebar());
    EXPECT_EQ(h.window->windowTitle(), session->config().displayName());
    EXPECT_EQ(h.window->detail().currentWidget(), h.workspace());

    h.app->setShowTables(false);
    // The accessor returns null while the pane is off, so ask for the sidebar again after a flag
    // or the selection changes instead of keeping the pointer.
    EXPECT_EQ(h.window->sidebar(), nullptr);
    h.app->setShowInspector(true);
    ASSERT_TRUE(h.window->inspector());
    // The new inspector gets its width when the splitter is laid out, so events run before the
    // limits are checked.
    QCoreApplication::processEvents();
    EXPECT_GE(h.window->inspector()->width(), 240);
    EXPECT_LE(h.window->inspector()->width(), 400);
    EXPECT_GE(h.window->detail().width(), 320);

    // A selected id whose connection is gone shows the welcome screen again.
    h.app->deleteConnection(session->id());
    QCoreApplication::processEvents();
    EXPECT_EQ(h.window->windowTitle(), QStringLiteral("Tovarin"));
    EXPECT_EQ(h.window->detail().currentWidget(), h.window->detail().welcome());
}

TEST(MainWindowShell, WelcomeButtonsOpenTheirSheets)
{
    WindowHarness h;
    auto *welcome = h.window->detail().welcome();
    auto *open = welcome->findChild<QPushButton *>(QStringLiteral("openConnection"));
    EXPECT_FALSE(open->isEnabled()) << "nothing saved to open yet";
    QTest::mouseClick(welcome->findChild<QPushButton *>(QStringLiteral("newConnection")), Qt::LeftButton);
    ASSERT_TRUE(h.app->editingConfig());
    EXPECT_EQ(h.app->editingConfig()->kind, DatabaseKind::postgres);
    EXPECT_TRUE(h.app->editingConfig()->name.isEmpty());
    // Takes the edited config back, so that the second half of the test starts with no connection
    // being edited.
    h.app->setEditingConfig(std::nullopt);

    QTemporaryDir folder;
    h.add(sqliteConfig(makeSqliteFile(folder)));
    // The same button, fetched while nothing was saved, has to become enabled without the welcome
    // screen being built again.
    EXPECT_TRUE(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_TRUE(h.app->showOpenConnection());
}

// Opened before the window manager had placed the window, the New Connection sheet stayed
// where the window had been: at the screen's top-left corner. A sheet keeps to its window.
TEST(MainWindowShell, TheNewConnectionSheetOpensAndStaysOverTheWindow)
{
    WindowHarness h;
    h.window->setGeometry(0, 0, 1280, 820);
    QCoreApplication::processEvents();
    QTest::mouseClick(h.window->detail().welcome()->findChild<QPushButton *>(QStringLiteral("newConnection")),
                      Qt::LeftButton);
    QDialog *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Cleared on each poll, so that a sheet seen earlier but hidden since does not count as
        // found.
        sheet = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            // The class is matched by its meta-object name, namespace included, so renaming it or
            // moving it to another namespace makes this wait time out.
            if (top->inherits("marlox::ConnectionSheet") && top->isVisible())
                sheet = qobject_cast<QDialog *>(top);
        }
        return sheet != nullptr;
    }));
    // Both frames are read anew on each call, so the same condition serves before and after the
    // window moves. For a window frame of 1280 by 820 at 0,0 the centre is 639,409: the sheet's
    // centre may lie at x 635 to 643 and its top at y 0 to 408.
    const auto overTheWindow = [&] {
        QCoreApplication::processEvents();
        const QRect window = h.window->frameGeometry();
        const QRect shown = sheet->frameGeometry();
        return std::abs(shown.center().x() - window.center().x()) <= 4 && shown.top() >= window.top()
            && shown.top() < window.center().y();
    };
    EXPECT_TRUE(QTest::qWaitFor(overTheWindow));
    // The window manager places the window once it maps it, after the sheet opened.
    h.window->move(120, 40);
    EXPECT_TRUE(QTest::qWaitFor(overTheWindow)) << "sheet at " << sheet->x() << "," << sheet->y() << ", window at "
                                                << h.window->x() << "," << h.window->y();
    sheet->reject();
}

// The Edit Connection sheet of a PostgreSQL connection with every server row opened
// 740 high and ran past the bottom of the default window. It opens over the window at its
// engine's height, and stays over it at that height when the tunnel's rows show, its form
// whole.
TEST(MainWindowShell, TheEditConnectionSheetLiesOverTheWindowAtItsEnginesHeight)
{
    WindowHarness h;
    h.window->setGeometry(0, 0, 1280, 820);
    QCoreApplication::processEvents();
    ConnectionConfig config(QStringLiteral("Orders (staging)"), DatabaseKind::postgres);
    config.database = QStringLiteral("orders");
    config.sslMode = SSLMode::verifyFull;
    // Setting the config in the model is what opens the sheet; no button is pressed here.
    h.app->setEditingConfig(config);
    QDialog *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        sheet = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->inherits("marlox::ConnectionSheet") && top->isVisible())
                sheet = qobject_cast<QDialog *>(top);
        }
        return sheet != nullptr;
    }));
    auto *scroll = sheet->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    // The expected height is the design height of 740 as designLength() scales it, or the tallest
    // sheet allowed if that is less, so the test also holds on a low screen.
    const int height = std::min(SheetParts::designLength(740), tallestSheetHeight(*sheet));
    // A scroll bar maximum of 0 means that the whole form fits its viewport. The height is
    // compared exactly, so a sheet that grows or shrinks when rows appear fails even if it still
    // lies inside the window.
    const auto overTheWindowWhole = [&] {
        return h.window->frameGeometry().contains(sheet->frameGeometry()) && sheet->height() == height
            && scroll->verticalScrollBar()->maximum() == 0;
    };
    // gtest evaluates what is streamed only when the check fails, so this reports the geometry
    // after the wait has run out.
    const auto where = [&] {
        return QStringLiteral("sheet %1-%2, form %3 in %4")
            .arg(sheet->frameGeometry().top())
            .arg(sheet->frameGeometry().bottom())
            .arg(formHeightShown(*scroll))
            .arg(scroll->viewport()->height())
            .toStdString();
    };
    EXPECT_TRUE(QTest::qWaitFor(overTheWindowWhole)) << where();

    auto *tunnel = sheet->findChild<QCheckBox *>(QStringLiteral("sshToggle"));
    ASSERT_TRUE(tunnel);
    // QTest clicks the centre by default, which on a checkbox wider than its label can miss the
    // part that reacts. Four pixels from the left at half height lands on the box itself.
    QTest::mouseClick(tunnel, Qt::LeftButton, {}, QPoint(4, tunnel->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto *host = sheet->findChild<QLineEdit *>(QStringLiteral("sshHostField"));
        // Asks whether the field is shown within the sheet. The field may not exist at first,
        // hence the null check before it.
        return host && host->isVisibleTo(sheet);
    }));
    EXPECT_TRUE(QTest::qWaitFor(overTheWindowWhole)) << where();
    sheet->reject();
}

// New Connection from Clipboard fills the sheet from the copied string as the paste row's
// Fill does, and says as that does when the string's port was no number, rather than
// leaving the default port to pass for the string's.
TEST(MainWindowShell, ANewConnectionFromTheClipboardSaysItsPortWasNotUnderstood)
{
    struct Case {
        QString copied;
        QString host;
        QString notice; // empty: the sheet shows none
    };
    // In the first string "notaport" is no number, so the host field keeps
    // "db.example.com:notaport" and the notice names the bad part. In the second, 6543 is a valid
    // port: the host stands alone and no notice shows.
    const Case cases[] = {
        {QStringLiteral("postgresql://bob@db.example.com:notaport/sales"), QStringLiteral("db.example.com:notaport"),
         QStringLiteral("The port \"notaport\" was not understood: check Host and Port.")},
        {QStringLiteral("postgresql://bob@db.example.com:6543/sales"), QStringLiteral("db.example.com"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.copied.toStdString());
        WindowHarness h;
        h.window->setGeometry(0, 0, 1280, 820);
        h.window->activateWindow();
        // The shortcut is sent as a key press, and Qt matches window shortcuts against the active
        // window, so the window has to be active first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
        // The clipboard is filled before the shortcut, since the command reads it to fill the
        // sheet.
        QGuiApplication::clipboard()->setText(c.copied);
        QTest::keyClick(h.window.get(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QDialog *sheet = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->inherits("marlox::ConnectionSheet") && top->isVisible())
                    sheet = qobject_cast<QDialog *>(top);
            }
            return sheet != nullptr;
        }));
        auto *host = sheet->findChild<QLineEdit *>(QStringLiteral("hostField"));
        auto *notice = sheet->findChild<QLabel *>(QStringLiteral("statusText"));
        ASSERT_TRUE(host && notice);
        QCoreApplication::processEvents();
        EXPECT_EQ(host->text(), c.host);
        // A hidden label counts as no notice, whatever text it may still hold.
        EXPECT_EQ(notice->isVisible() ? notice->text() : QString(), c.notice);
        sheet->reject();
    }
}

TEST(MainWindowShell, SettingsOpenOverTheWindowAsTallAsTheirContentAndOnlyOnce)
{
    WindowHarness h;
    h.window->setGeometry(300, 200, 1100, 760);
    QCoreApplication::processEvents();
    h.command(QStringLiteral("settings"))->trigger();
    auto *settings = qobject_cast<QWidget *>(QApplication::activeWindow());
    QWidget *found = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QStringLiteral("settingsView") && top->isVisible())
            found = top;
    }
    ASSERT_TRUE(found);
    settings = found;
    // manhattanLength() adds the horizontal and vertical distances: centres 2 and 2 pixels apart
    // pass, 3 and 2 fail.
    EXPECT_LE((settings->frameGeometry().center() - h.window->frameGeometry().center()).manhattanLength(), 4);
    EXPECT_GE(settings->height(), settings->sizeHint().height());

    // Moved by the user, it stays there when asked for again.
    settings->move(10, 20);
    h.command(QStringLiteral("settings"))->trigger();
    EXPECT_EQ(settings->pos(), QPoint(10, 20));
    // Each visible window of this name adds one, so a second settings window would make the sum 2.
    int shown = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        shown += top->objectName() == QStringLiteral("settingsView") && top->isVisible();
    EXPECT_EQ(shown, 1);
    settings->close();
}

// ---- quitting

TEST(QuitGuard, RefusesWhileStatementsRunAndAllowsAfterwards)
{
    const std::optional<PostgresServer> pg = postgresServer();
    // Has to stand before the first *pg: without a configured server the optional is empty.
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    WindowHarness h;
    Session *session = h.selectConnected(*pg);
    // Thirty seconds outlasts the checks below, so the statement is still running when close() is
    // asked.
    TabModel *tab = session->newQueryTab(QStringLiteral("SELECT pg_sleep(30)"));
    Started<void> run(tab->runCurrentStatement());
    // The run starts asynchronously; closing before the session lists it would find nothing to
    // refuse.
    ASSERT_TRUE(waitUntil([&] { return !session->running().isEmpty(); }));

    EXPECT_FALSE(h.window->close());
    // close() has already returned while the box is still open, so the refusal does not wait for
    // an answer.
    QMessageBox *box = h.messageBox(QStringLiteral("quitRefused"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Finish your database work before restarting"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Wait for running database operations to finish, then try again."));
    EXPECT_TRUE(h.window->isVisible());
    WindowHarness::answer(box, QStringLiteral("Return to Workspace"));

    session->cancel(tab);
    // Cancelling only asks the statement to stop. The guard is tried again once the run has really
    // ended.
    ASSERT_TRUE(waitUntil([&] { return run.done(); }));
    EXPECT_TRUE(h.window->close());
}

TEST(QuitGuard, RefusesWithAnOpenTransaction)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    WindowHarness h;
    Session *session = h.selectWithOpenTransaction(*pg, QStringLiteral("SELECT 1"))->session();
    ASSERT_TRUE(session->inTransaction());

    EXPECT_FALSE(h.window->close());
    QMessageBox *box = h.messageBox(QStringLiteral("quitRefused"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->informativeText(), QStringLiteral("Commit or roll back open transactions, then try again."));
    box->close();

    // Rolling back ends the transaction that caused the refusal, so the next close() goes through.
    runTask(session->endTransaction(Session::TransactionKeyword::rollback));
    EXPECT_TRUE(h.window->close());
}

TEST(QuitGuard, RefusesForStagedEditsOfAConnectionThatIsNotSelected)
{
    WindowHarness h;
    QTemporaryDir folder;
    // add() saves the connection without selecting it. Another one is selected further down, so
    // the guard has to look beyond the selected session to find the staged row.
    Session *edited = h.add(sqliteConfig(makeSqliteFile(folder, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"))));
    connectOrFail(edited);
    TabModel *table = edited->openTable(TableRef{std::nullopt, QStringLiteral("t"), false});
    runTask(table->loadPage(false));
    table->addRow();
    ASSERT_EQ(table->pending().count(), 1);
    // With no cell in edit, the staged row counted above is what the guard has to find.
    table->setEditingCell(std::nullopt);
    h.select(sqliteConfig(makeSqliteFile(folder)));

    EXPECT_FALSE(h.window->close());
    QMessageBox *box = h.messageBox(QStringLiteral("quitRefused"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Apply or discard pending row edits in your open connections, then try again."));
    box->close();

    table->discard();
    EXPECT_TRUE(h.window->close());
}

TEST(QuitGuard, QuitSavesWorkspaceSettingsAndFlags)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder)));
    session->newQueryTab(QStringLiteral("SELECT 42"), QStringLiteral("Kept"));
    h.app->setShowBottom(false);
    h.app->setShowInspector(true);

    // Quits through the menu's action instead of close(). With nothing running or staged it is
    // accepted, and the values read from the store below were written on the way out.
    h.window->commands().action(QStringLiteral("quit"))->trigger();
    EXPECT_FALSE(h.window->isVisible());
    // Flags are stored as the texts "0" and "1"; both were set explicitly above.
    EXPECT_EQ(h.store->setting(QStringLiteral("showBottom")), QStringLiteral("0"));
    EXPECT_EQ(h.store->setting(QStringLiteral("showInspector")), QStringLiteral("1"));
    EXPECT_TRUE(h.store->setting(QStringLiteral("settings")).has_value());
    const QStringList saved = h.store->workspaceJSON(session->id());
    // One string for the one open tab; its title has to be in it.
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.first().contains(QStringLiteral("Kept")));
}

TEST(QuitGuard, ShutdownLeavesNoSshProcessBehind)
{
    const std::optional<PostgresServer> pg = postgresServer();
    const std::optional<SSHServer> ssh = sshServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    WindowHarness h;
    ConnectionConfig config = postgresConfig(*pg);
    config.ssh = SSHConfig{ssh->host, ssh->port, ssh->user, SSHAuth::keyFile, ssh->keyFile};
    Session *session = h.select(config, pg->password);
    // Set before connecting, because ssh reads the file when it checks the server's host key.
    session->setKnownHostsFile(ssh->knownHostsFile);
    connectOrFail(session);
    ASSERT_TRUE(session->tunnel());
    // The process id is noted now, as the tunnel and its process object may not outlive the
    // shutdown.
    const qint64 sshPid = session->tunnel()->process()->processId();
    ASSERT_GT(sshPid, 0);

    // Started after connecting, so the longest stall it reports belongs to the shutdown and not to
    // the connection set-up.
    EventLoopWatchdog watchdog;
    h.app->shutdown();
    // shutdown() leaves closing to the background; this waits up to ten seconds for it to finish
    // before the process is looked for.
    EXPECT_TRUE(MarloxApp::waitForBackgroundCloses(std::chrono::seconds(10)));
    // On Linux an ended child keeps its /proc entry as a zombie until its parent collects it. A
    // missing entry therefore proves more than that ssh has exited.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(sshPid))) << "ssh was reaped";
    EXPECT_LT(watchdog.longestStallMs(), kMaxStallMs);
}
