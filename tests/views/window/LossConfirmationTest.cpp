/*
 * Checks that disconnecting or closing tabs asks for confirmation when an open transaction or
 * staged edits would be lost, and asks nothing otherwise. The tests set up a session, trigger the
 * action through a real control or command, then look up the box named lossConfirmation and answer
 * it by button label. Cancel must leave session, transaction and edits as they were, which lets a
 * test repeat the same action and confirm it the second time. The last test covers how names taken
 * from data appear in the question.
 */
#include "WindowHarness.h"

#include "views/ViewTestSupport.h"

#include "app/AppModel.h"
#include "support/EventLoopWatchdog.h"
#include "support/RunTask.h"
#include "views/shared/SheetPlacement.h"
#include "views/window/AppCommands.h"
#include "views/window/TabBarView.h"
#include "views/window/TabChip.h"
#include "views/window/WorkspaceView.h"

#include <QAction>
#include <QGuiApplication>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

TEST(LossConfirmation, DisconnectWithAnOpenTransactionAsksFirst)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    WindowHarness h;
    Session *session = h.selectWithOpenTransaction(*pg, QStringLiteral("CREATE TEMP TABLE kept(x int)"))->session();
    ASSERT_TRUE(session->inTransaction());
    // The user has waited since Disconnect took Connect's place: a press just after the
    // swap belongs to the click that made it.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);

    // Both ways to disconnect are cancelled in turn. The second round needs the transaction still
    // open after the first, which the last check of each round establishes.
    for (QAction *disconnect : {h.toolbarItem(QStringLiteral("Disconnect")), h.command(QStringLiteral("disconnect"))}) {
        disconnect->trigger();
        QMessageBox *box = h.messageBox(QStringLiteral("lossConfirmation"));
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->informativeText().contains(QStringLiteral("rolled back")));
        // Cancel is the default button, so pressing Return on the box loses nothing.
        EXPECT_EQ(box->defaultButton()->text(), box->button(QMessageBox::Cancel)->text());
        // The label is passed without its mnemonic ampersand, in the plain form the other answers
        // use.
        WindowHarness::answer(box, box->button(QMessageBox::Cancel)->text().remove(u'&'));
        EXPECT_TRUE(session->connection()) << "Cancel keeps the connection";
        EXPECT_TRUE(session->inTransaction());
    }

    // Started only after the cancelled rounds, so the longest stall measured belongs to the
    // confirmed disconnect.
    EventLoopWatchdog watchdog;
    h.toolbarItem(QStringLiteral("Disconnect"))->trigger();
    WindowHarness::answer(h.messageBox(QStringLiteral("lossConfirmation")), QStringLiteral("Disconnect"));
    EXPECT_FALSE(session->connection());
    EXPECT_LT(watchdog.longestStallMs(), kMaxStallMs);
}

TEST(LossConfirmation, DisconnectWithoutLossesAsksNothing)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *session = h.select(sqliteConfig(makeSqliteFile(folder)));
    connectOrFail(session);
    h.command(QStringLiteral("disconnect"))->trigger();
    // The connection is gone straight after the trigger, with no answer given in between.
    EXPECT_FALSE(session->connection());
    EXPECT_FALSE(h.messageBox(QStringLiteral("lossConfirmation"), 100));
}

TEST(LossConfirmation, ClosingTabsWithStagedEditsAsksFirst)
{
    struct Case {
        const char *name;
        // Takes both the window and the table's chip, because some ways of closing go through a
        // window command and others through a chip.
        std::function<void(WindowHarness &, TabChip *)> close;
        // Label of the button that goes ahead with the close. It differs for Close Others.
        const char *confirm;
    };
    const QList<Case> cases = {
        {"close button", [](WindowHarness &, TabChip *c) { QTest::mouseClick(c->closeButton(), Qt::LeftButton); }, "Close Tab"},
        {"Close Tab command", [](WindowHarness &h, TabChip *) { h.command(QStringLiteral("closeTab"))->trigger(); }, "Close Tab"},
        {"Close Tab menu",
         [](WindowHarness &, TabChip *c) {
             for (QAction *a : c->menuActions())
                 if (a->text() == QStringLiteral("Close Tab"))
                     a->trigger();
         },
         "Close Tab"},
        {"Close Others of another tab",
         [](WindowHarness &h, TabChip *c) {
             // Close Others spares the tab it is called on, so it is triggered from a chip other
             // than the table's; the table's tab is then among those to close.
             for (TabChip *other : h.workspace()->tabBar()->chips()) {
                 if (other == c)
                     continue;
                 for (QAction *a : other->menuActions())
                     if (a->text() == QStringLiteral("Close Others"))
                         a->trigger();
             }
         },
         "Close Others"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        QTemporaryDir folder;
        Session *session = h.select(sqliteConfig(makeSqliteFile(folder, QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY);"))));
        connectOrFail(session);
        // Gives the Close Others case a second tab to be called from.
        session->newQueryTab();
        TabModel *table = session->openTable(TableRef{std::nullopt, QStringLiteral("t"), false});
        const auto tableId = table->id(); // asked about after the tab is gone
        runTask(table->loadPage(false));
        // The staged edit that makes closing a loss: one added row, hence the pending count of 1
        // expected after Cancel.
        table->addRow();
        QCoreApplication::processEvents();
        TabChip *chip = nullptr;
        for (TabChip *candidate : h.workspace()->tabBar()->chips())
            if (candidate->tab() == table)
                chip = candidate;
        ASSERT_TRUE(chip);

        c.close(h, chip);
        QMessageBox *box = h.messageBox(QStringLiteral("lossConfirmation"));
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->informativeText().contains(QStringLiteral("“t”")));
        // The window manager cuts a title wider than its box: the question reads whole.
        ASSERT_TRUE(waitUntil([&] { return box->isVisible() && box->width() > 0; }));
        EXPECT_GE(box->frameGeometry().width(), titleBarWidth(*box)) << box->windowTitle().toStdString();
        WindowHarness::answer(box, box->button(QMessageBox::Cancel)->text().remove(u'&'));
        EXPECT_TRUE(session->tab(tableId)) << "Cancel keeps the tab";
        EXPECT_EQ(table->pending().count(), 1);

        // The same chip is used again, which relies on the cancelled round having left the tab in
        // place. After this round the table pointer is no longer touched, only its id.
        c.close(h, chip);
        box = h.messageBox(QStringLiteral("lossConfirmation"));
        ASSERT_TRUE(box);
        WindowHarness::answer(box, QString::fromLatin1(c.confirm));
        EXPECT_FALSE(session->tab(tableId));
    }
}

// Both names would look different if the box read them as rich text: the table's would become a
// bold hi without its tags, and the connection's would turn into x < y.
TEST(LossConfirmation, NamesFromDataShowAsWritten)
{
    WindowHarness h;
    QTemporaryDir folder;
    ConnectionConfig config =
        sqliteConfig(makeSqliteFile(folder, QStringLiteral("CREATE TABLE \"<b>hi</b>\"(id INTEGER PRIMARY KEY);")));
    config.name = QStringLiteral("x &lt; y");
    Session *session = h.select(config);
    connectOrFail(session);
    TabModel *table = session->openTable(TableRef{std::nullopt, QStringLiteral("<b>hi</b>"), false});
    runTask(table->loadPage(false));
    // Without a staged row the disconnect would go through unasked, and there would be no box to
    // read.
    table->addRow();

    h.command(QStringLiteral("disconnect"))->trigger();
    QMessageBox *box = h.messageBox(QStringLiteral("lossConfirmation"));
    ASSERT_TRUE(box);
    // The entity must still be spelled out in the question, and the tags in the quoted table name
    // below, each found exactly once.
    EXPECT_EQ(viewtest::literalTexts(box, QStringLiteral("Disconnect from x &lt; y?")).size(), 1);
    EXPECT_EQ(viewtest::literalTexts(box, QStringLiteral("“<b>hi</b>”")).size(), 1);
    WindowHarness::answer(box, box->button(QMessageBox::Cancel)->text().remove(u'&'));
}
