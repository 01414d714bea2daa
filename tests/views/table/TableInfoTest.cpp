/*
 * Checks the popover that shows a table's row count and sizes, on Postgres. The fixture opens a
 * screen with a three-row table and a view over it; tests either build the popover directly
 * through open(), or trigger the schema tree's menu entry and find the popover among the tree's
 * children. Values arrive asynchronously, so they are read after isLoading() has turned false. The
 * cases also cover a busy session, a missing table and a lost connection, followed by a refresh
 * once connected again.
 */
#include "views/table/TableInfoView.h"
#include "views/table/TableTestSupport.h"

#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "layoutcheck/LayoutCheck.h"
#include "views/sidebar/SchemaTreeView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::tabletest;
using marlox::viewtest::settle;

namespace {

// The view selects from items without a filter, so the table and the view both count three rows.
const QString kSetup = QStringLiteral("CREATE TABLE @items (id integer PRIMARY KEY, name varchar(20));"
                                      "INSERT INTO @items VALUES (1, 'a'), (2, 'b'), (3, 'c');"
                                      "CREATE VIEW @recent AS SELECT id FROM @items");

// Gives the error lines as the user sees them; an empty list means that nothing was reported.
QStringList shownErrors(const TableInfoView &info)
{
    QStringList lines;
    for (const QLabel *line : info.findChildren<QLabel *>(QStringLiteral("errorLine")))
        lines.append(line->text());
    return lines;
}

struct TableInfoScreen : ::testing::Test {
    void SetUp() override
    {
        // The default locale is global to the process, so it is fixed here for the formatted
        // numbers and sizes, and TearDown puts the C locale back for later tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        screen = TableScreen::open(Engine::postgres, kSetup);
        MARLOX_REQUIRE_TABLE_SCREEN(screen, Engine::postgres);
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    std::unique_ptr<TableInfoView> open(const TableRef &table)
    {
        auto info = std::make_unique<TableInfoView>(screen->session, table);
        // The unique_ptr owns the popover. If Qt also deleted it on close, it would be destroyed
        // twice.
        info->setAttribute(Qt::WA_DeleteOnClose, false);
        info->popUp(QRect(0, 0, 10, 10));
        // Waits for the end of loading, whether it succeeded or not, so callers can read values
        // and errors at once.
        EXPECT_TRUE(settle([&] { return !info->isLoading(); }));
        return info;
    }

    std::unique_ptr<TableScreen> screen;
};

TEST_F(TableInfoScreen, CountsAndSizesOfATable)
{
    const auto info = open(screen->ref(QStringLiteral("items")));
    EXPECT_EQ(info->value(QStringLiteral("Rows")), QStringLiteral("3"));
    EXPECT_EQ(info->value(QStringLiteral("Connection")), screen->session->config().displayName());
    // Only the unit is compared, because the exact sizes depend on the server and its database.
    EXPECT_TRUE(info->value(QStringLiteral("Table size")).endsWith(QStringLiteral("kB")));
    EXPECT_TRUE(info->value(QStringLiteral("Database size")).endsWith(QStringLiteral("MB")));
    EXPECT_TRUE(shownErrors(*info).isEmpty());
    EXPECT_TRUE(info->findChild<QLabel *>(QStringLiteral("engineNote"))->text().startsWith(
        QStringLiteral("Row count includes all rows visible to your database user.")));
    EXPECT_TRUE(info->refreshButton()->isEnabled());
}

TEST_F(TableInfoScreen, RefusalsAndAFailingCount)
{
    // set puts the session in the wanted state before the popover opens and reset undoes it
    // afterwards. firstLine is matched as a prefix, so a reason that follows, as after "Size
    // unavailable: ", may vary.
    struct Case {
        const char *name;
        TableRef table;
        std::function<void()> set;
        std::function<void()> reset;
        QString firstLine;
        QString rows;
    };
    Session *session = screen->session;
    // The order matters: the disconnected case has an empty reset and leaves the session
    // disconnected, so it has to come last. The part after the loop starts from that state.
    const QList<Case> cases{
        {"busy", screen->ref(QStringLiteral("items")), [&] { session->setChangingRows(true); },
         [&] { session->setChangingRows(false); },
         QStringLiteral("Wait for the current operation to finish, then click Refresh."), QStringLiteral("Unavailable")},
        {"missing table", screen->ref(QStringLiteral("gone")), [] {}, [] {}, QStringLiteral("Size unavailable: "),
         QStringLiteral("Unavailable")},
        {"disconnected", screen->ref(QStringLiteral("items")), [&] { session->disconnect(); }, [] {},
         QStringLiteral("Connect to the database to view table information."), QStringLiteral("Unavailable")},
    };
    for (const Case &c : cases) {
        c.set();
        const auto info = open(c.table);
        // Safe to undo only now, because open() returns after loading has ended; an earlier reset
        // could let the popover load normally.
        c.reset();
        const QStringList errors = shownErrors(*info);
        // Fatal, because first() below must not be called on an empty list.
        ASSERT_FALSE(errors.isEmpty()) << c.name;
        EXPECT_TRUE(errors.first().startsWith(c.firstLine)) << c.name << ": " << errors.first().toStdString();
        EXPECT_EQ(info->value(QStringLiteral("Rows")), c.rows) << c.name;
        EXPECT_EQ(info->value(QStringLiteral("Table size")), QStringLiteral("Unavailable")) << c.name;
    }
    // Connecting again and refreshing fills the numbers in.
    auto info = std::make_unique<TableInfoView>(session, screen->ref(QStringLiteral("items")));
    info->setAttribute(Qt::WA_DeleteOnClose, false);
    // Shown while the session is still disconnected, so the popover has to recover through its
    // Refresh button after connect() has finished.
    info->show();
    test::runTask(session->connect());
    info->refreshButton()->click();
    ASSERT_TRUE(settle([&] { return !info->isLoading() && info->value(QStringLiteral("Rows")) == QLatin1String("3"); }));
}

TEST_F(TableInfoScreen, TheSchemaTreeOpensItUnderTheRowAsViewInfoForAView)
{
    SchemaTreeView tree(*screen->session);
    tree.resize(300, 500);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    // The true marks the reference as a view, which should change the popover's heading to "View
    // Info" while the menu entry and the close button keep their table wording.
    QMenu *menu = tree.tableMenu(screen->ref(QStringLiteral("recent"), true));
    QAction *entry = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Table Info…"))
            entry = action;
    // The entry is found by its exact text, ellipsis included; a renamed entry leaves the pointer
    // null and stops the test here.
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    auto *info = tree.findChild<TableInfoView *>();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isVisible());
    EXPECT_TRUE(info->windowFlags().testFlag(Qt::Popup));
    ASSERT_TRUE(settle([&] { return !info->isLoading(); }));
    EXPECT_NE(info->findChild<QLabel *>(QStringLiteral("text"))->text().indexOf(QStringLiteral("View Info")), -1);
    EXPECT_EQ(info->findChild<QToolButton *>(QStringLiteral("closeInfo"))->accessibleName(),
              QStringLiteral("Close Table Info"));
    // A view has its rows counted too: the three items seen through it.
    EXPECT_EQ(info->value(QStringLiteral("Rows")), QStringLiteral("3"));
    delete menu;
}

// In a window of a rail, the sidebar's tree and the tab area, the popover opens beside the
// row, over the tab area: the tables list and the rail stay in view, and it stays inside
// the window.
TEST_F(TableInfoScreen, TheSchemaTreeOpensItBesideTheRowOverTheTabArea)
{
    QWidget window;
    window.setGeometry(0, 0, 1280, 820);
    auto *columns = new QHBoxLayout(&window);
    // Without margins the columns start at the window's edge: the rail takes 200 pixels and the
    // tree 260, so the tab area begins at 460 plus any layout spacing and takes the rest of the
    // 1280.
    columns->setContentsMargins(0, 0, 0, 0);
    auto *rail = new QListWidget;
    rail->setObjectName(QStringLiteral("rail"));
    rail->addItems({QStringLiteral("Orders"), QStringLiteral("Reporting")});
    rail->setFixedWidth(200);
    columns->addWidget(rail);
    auto *tree = new SchemaTreeView(*screen->session);
    tree->setFixedWidth(260);
    columns->addWidget(tree);
    auto *detail = new QWidget;
    detail->setObjectName(QStringLiteral("DetailView"));
    columns->addWidget(detail, 1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenu *menu = tree->tableMenu(screen->ref(QStringLiteral("items"), false));
    // The menu is never shown, so it is moved by hand to a point over the tree, where it would
    // stand after a click on a row.
    menu->move(tree->mapToGlobal(QPoint(40, 120)));
    QAction *entry = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Table Info…"))
            entry = action;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    auto *info = tree->findChild<TableInfoView *>();
    ASSERT_NE(info, nullptr);
    // The frame is read after the popover is exposed and loaded, when its position and size
    // reflect its content.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(info));
    ASSERT_TRUE(settle([&] { return !info->isLoading(); }));
    const QRect frame = info->frameGeometry();
    // Both sides are in global coordinates: frameGeometry() of a window already is, and the left
    // edge of the tab area is mapped to them.
    EXPECT_GE(frame.left(), detail->mapToGlobal(QPoint(0, 0)).x()) << "beside the sidebar";
    EXPECT_TRUE(window.frameGeometry().contains(frame));
    const QStringList problems = layoutProblems(info);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    delete menu;
}

} // namespace
