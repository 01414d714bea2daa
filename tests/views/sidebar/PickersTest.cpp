/*
 * Drives the connection picker and the database picker with keys and clicks, then checks the pick,
 * the sheet and what the app model or session holds afterwards. The connection tests save SQLite
 * connections through PickerFixture; the database tests need a MySQL or MariaDB server, on which
 * MariaDBFixture makes two databases and drops them again. Connecting and switching finish later
 * than the click that starts them, so those results are polled with settle, while runTask waits
 * for calls made directly on the session. Some tests run once for each tour palette and judge
 * contrast and layout there.
 */
#include "drivers/sqlite/SQLiteDB.h"
#include "session/SessionTestSupport.h"
#include "support/SqlEngines.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "layoutcheck/LayoutCheck.h"
#include "views/shared/SystemColors.h"
#include "views/sidebar/OpenConnectionSheet.h"
#include "views/sidebar/DatabaseChooser.h"
#include "views/sidebar/OpenDatabaseSheet.h"
#include "views/sidebar/SchemaTreeView.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;
using marlox::viewtest::settle;

namespace {

// Names come in the order shown. A row's accessible text wins; the user data stands in where that
// text is empty.
QStringList listed(const QListWidget &list)
{
    QStringList names;
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem *item = list.item(row);
        names.append(item->data(Qt::AccessibleTextRole).toString().isEmpty() ? item->data(Qt::UserRole).toString()
                                                                             : item->data(Qt::AccessibleTextRole).toString());
    }
    return names;
}

// The colour of a symbol's most opaque pixel: its ink without the antialiased edges.
QColor inkOf(const QImage &symbol)
{
    QColor ink;
    for (int y = 0; y < symbol.height(); ++y) {
        for (int x = 0; x < symbol.width(); ++x) {
            const QColor pixel = symbol.pixelColor(x, y);
            // The invalid starting colour takes the first pixel whatever its alpha. After that
            // only a strictly more opaque pixel replaces it, so a tie keeps the earlier one, and
            // an empty image gives an invalid colour.
            if (!ink.isValid() || pixel.alpha() > ink.alpha())
                ink = pixel;
        }
    }
    return ink;
}

struct PickerFixture {
    AppHarness harness;
    // Refers into harness, which has to stay declared above it: members are initialized in the
    // order of their declaration.
    AppModel &app = *harness.app;

    // The file lies in the home folder, which the rows show as "~", and is named after the
    // connection: a search then finds in its path only what the test wrote, never the
    // random letters of a temporary folder.
    ConnectionConfig add(const QString &name, bool favorite = false, EnvironmentColor color = EnvironmentColor::none)
    {
        const QDir files(QDir::home().filePath(QStringLiteral("pickers")));
        // Creates the folder itself and succeeds if it is there already, so add() can be called
        // again and again.
        files.mkpath(QStringLiteral("."));
        const QString path = files.filePath(name + QStringLiteral(".sqlite"));
        // The unnamed object is destroyed at the end of this statement, before the connection to
        // the file is saved.
        SQLiteDB(path, false, true);
        ConnectionConfig config = sqliteConfig(path);
        config.name = name;
        config.favorite = favorite;
        config.color = color;
        // Name, favourite and colour have to be set by now, since this is what the app is given.
        // Tests compare the id of the returned config with the sheet's pick.
        harness.add(config);
        return config;
    }
};

TEST(ConnectionPickerSheet, PicksTheSelectedOrFirstAndFollowsTheSearch)
{
    PickerFixture f;
    const ConnectionConfig alpha = f.add(QStringLiteral("alpha"));
    const ConnectionConfig prod = f.add(QStringLiteral("orders"), false, EnvironmentColor::red);
    const ConnectionConfig star = f.add(QStringLiteral("zeta"), true);

    {
        // The inner block ends this sheet before another connection is selected, so the next sheet
        // meets that selection when it is built.
        OpenConnectionSheet sheet(f.app);
        sheet.show();
        // zeta was saved last and sorts last by name, yet leads the list as the favourite.
        EXPECT_EQ(listed(*sheet.list()), (QStringList{"zeta", "alpha", "orders"}));
        EXPECT_EQ(sheet.picked(), star.id) << "nothing selected: the first";
        EXPECT_EQ(sheet.focusWidget(), sheet.searchField());
    }

    f.app.setSelectedConnectionID(prod.id);
    OpenConnectionSheet sheet(f.app);
    sheet.show();
    EXPECT_EQ(sheet.picked(), prod.id) << "the selected connection, though not first";
    // No connection is called this: orders is found through the red environment it was saved with.
    QTest::keyClicks(sheet.searchField(), QStringLiteral("PROD"));
    EXPECT_EQ(listed(*sheet.list()), (QStringList{"orders"})) << "found by its environment";
    EXPECT_EQ(sheet.picked(), prod.id);
    // Only alpha has these letters in its name, so the pick on orders is filtered away and has to
    // move.
    sheet.searchField()->setText(QStringLiteral("al"));
    EXPECT_EQ(sheet.picked(), alpha.id) << "a hidden pick moves to the first match";
    sheet.searchField()->setText(QStringLiteral("nothing"));
    EXPECT_EQ(sheet.picked(), std::nullopt);
    EXPECT_FALSE(sheet.openButton()->isEnabled());
    EXPECT_TRUE(sheet.emptyState()->isVisible());
    QTest::keyClick(sheet.searchField(), Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible()) << "Return without a pick does nothing";

    sheet.searchField()->setText(QStringLiteral("al"));
    QTest::keyClick(sheet.searchField(), Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(f.app.selectedConnectionID(), alpha.id);
    // Closing and selecting are done by the time the key press returns; the connection opens later
    // and is waited for.
    EXPECT_TRUE(settle([&] { return f.app.session(alpha.id)->state().is(SessionState::connected); }));
}

TEST(ConnectionPickerSheet, NewStartsTheEditorOnANewPostgresConnection)
{
    PickerFixture f;
    OpenConnectionSheet sheet(f.app);
    sheet.show();
    EXPECT_FALSE(sheet.openButton()->isEnabled()) << "no saved connections";
    QTest::mouseClick(sheet.newButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    // An ASSERT, because the next two lines dereference the config.
    ASSERT_TRUE(f.app.editingConfig());
    EXPECT_EQ(f.app.editingConfig()->kind, DatabaseKind::postgres);
    EXPECT_TRUE(f.app.editingConfig()->name.isEmpty());
}

TEST(ConnectionPickerSheet, ADoubleClickOpensThatRow)
{
    PickerFixture f;
    f.add(QStringLiteral("first"));
    const ConnectionConfig second = f.add(QStringLiteral("second"));
    OpenConnectionSheet sheet(f.app);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QListWidget *list = sheet.list();
    // Row 1 and not row 0: a new sheet picks the first row by itself, so opening row 0 would not
    // show that the click's position counted. The rectangle is in viewport coordinates, which is
    // why the clicks go to the viewport.
    const QPoint at = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(f.app.selectedConnectionID(), second.id);
    EXPECT_FALSE(sheet.isVisible());
}

// On a dark desktop the picked row's monogram and environment tag kept the ink chosen for
// the window: light on the light blue selection, at 2.4:1. They read on whatever row they
// stand on, picked or not, as the pick moves.
TEST(ConnectionPickerSheet, ThePickedRowsMonogramAndTagReadOnBothDesktops)
{
    const viewtest::TourDesktop desktop;
    for (const auto &[appearance, palette] : viewtest::tourPalettes()) {
        SCOPED_TRACE(appearance);
        desktop.use(palette);
        // Fixture and sheet are built after the palette is set and go at the end of the pass, so
        // no widget carries colours over from the other desktop.
        PickerFixture f;
        f.add(QStringLiteral("Bookshop"), true, EnvironmentColor::blue);
        const ConnectionConfig orders = f.add(QStringLiteral("Orders"), false, EnvironmentColor::red);
        f.add(QStringLiteral("Notes"), false, EnvironmentColor::green);
        OpenConnectionSheet sheet(f.app);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QStringList problems;
        // The lambda stores each poll's findings in problems, so a timeout prints the last ones.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(&sheet)).isEmpty(); }, 5000)) << problems.join(u'\n').toStdString();

        // The favourite's star on the picked row says something: it reads as a text does.
        QListWidget *list = sheet.list();
        // Row 0 is Bookshop, the favourite. With no connection selected it is also the picked row,
        // so its star stands on the highlight colour used below.
        const auto *star = list->itemWidget(list->item(0))->findChild<QLabel *>(QStringLiteral("favorite"));
        ASSERT_NE(star, nullptr);
        EXPECT_GE(SystemColors::contrastRatio(inkOf(star->pixmap().toImage()), list->palette().color(QPalette::Highlight)), 4.5);

        // Orders is in row 2 although it was saved second: the favourite Bookshop leads, then come
        // Notes and Orders by name.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
        ASSERT_EQ(sheet.picked(), orders.id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(&sheet)).isEmpty(); }, 5000)) << "after the pick moved: " << problems.join(u'\n').toStdString();
    }
}

TEST(ConnectionPickerSheet, OpenIsTheSheetsFilledDefaultButton)
{
    PickerFixture f;
    f.add(QStringLiteral("alpha"));
    OpenConnectionSheet sheet(f.app);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The one saved connection is there to give the sheet a pick; without a pick Open is disabled
    // and its fill could not be judged.
    ASSERT_TRUE(sheet.openButton()->isEnabled());
    EXPECT_TRUE(sheet.openButton()->isDefault());
    EXPECT_TRUE(viewtest::filledWithAccent(*sheet.openButton()));
}

// --- the database picker, on MariaDB

struct MariaDBFixture {
    AppHarness harness;
    // Null until start() has added the connection.
    Session *session = nullptr;
    // Filled by start() in a fixed order, _sales_eu at 0 and _shop at 1, which the tests index.
    // The destructor drops what is listed here.
    QStringList databases;

    bool start(const MySQLServer &server)
    {
        ConnectionConfig config = mariaDBConfig(server, QString());
        session = harness.add(config, server.password);
        connectOrFail(session);
        // A fatal failure inside connectOrFail ends that function alone, so the state is checked
        // again and the caller stops on the false result.
        if (!session->state().is(SessionState::connected))
            return false;
        // Eight random hex digits keep runs on one server apart, as in marlox_1a2b3c4d_sales_eu
        // and marlox_1a2b3c4d_shop.
        const QString prefix = QStringLiteral("marlox_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        for (const char *suffix : {"_sales_eu", "_shop"}) {
            // Listed before it is created, so the cleanup knows the name even if the statement
            // fails halfway.
            databases.append(prefix + QString::fromLatin1(suffix));
            exec(QStringLiteral("CREATE DATABASE `%1`").arg(databases.last()));
        }
        // The session connected before these databases existed and has to read the server again to
        // know them.
        runTask(session->refreshSchema());
        return true;
    }
    // Straight to the server, as another client would.
    void exec(const QString &sql) { EXPECT_EQ(engine->run(sql).error, QString()) << sql.toStdString(); }
    // A connection of its own beside the session's. It opens with the fixture and lasts until the
    // destructor's body has run, which needs it for the drops.
    std::unique_ptr<SqlEngine> engine = openMariaDBEngine();
    ~MariaDBFixture()
    {
        // Members are destroyed after this body, so the session still exists while the databases
        // go. IF EXISTS covers a name that a test dropped itself or that was never created.
        if (engine) {
            for (const QString &name : std::as_const(databases))
                exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
        }
    }
};

TEST(DatabasePickerSheet, SearchPickOpenAndAFailedSwitch)
{
    const std::optional<MySQLServer> server = mysqlServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
    MariaDBFixture f;
    ASSERT_TRUE(f.start(*server));
    Session *session = f.session;
    const QString salesEU = f.databases.at(0);
    const QString shop = f.databases.at(1);
    // _shop becomes the current database, which leaves _sales_eu as the one to switch to.
    runTask(session->selectDatabase(shop));

    SchemaTreeView tree(*session);
    tree.show();
    // Puts text into the table search, so that the end of the test can see it cleared by the
    // switch.
    QTest::keyClicks(tree.searchField(), QStringLiteral("x"));
    ASSERT_NE(tree.databaseButton(), nullptr);
    EXPECT_TRUE(tree.databaseButton()->text().endsWith(shop));
    QTest::mouseClick(tree.databaseButton(), Qt::LeftButton);
    // A QPointer turns null if the sheet is deleted on closing, so the waits below test it before
    // they use it.
    QPointer<OpenDatabaseSheet> sheet;
    ASSERT_TRUE(settle([&] { return (sheet = tree.findChild<OpenDatabaseSheet *>()) && sheet->isVisible(); }));
    EXPECT_EQ(sheet->picked(), shop);
    EXPECT_TRUE(sheet->list()->currentItem()->text().endsWith(QStringLiteral("Current")));

    // For marlox_1a2b3c4d_sales_eu the second field is 1a2b3c4d, so 1A2B3C4D_SALES is typed. The
    // random part keeps other databases on the server out of the single match.
    QTest::keyClicks(sheet->searchField(), salesEU.section(u'_', 1, 1).toUpper() + QStringLiteral("_SALES"));
    EXPECT_EQ(sheet->list()->count(), 1) << "matched ignoring case";
    EXPECT_EQ(sheet->picked(), salesEU);
    sheet->searchField()->setText(QStringLiteral("no such database"));
    EXPECT_EQ(sheet->picked(), std::nullopt);
    EXPECT_TRUE(sheet->emptyLabel()->isVisible());
    EXPECT_FALSE(sheet->openButton()->isEnabled());

    // A database dropped behind the list's back fails to open; the sheet stays with the message.
    sheet->searchField()->setText(salesEU);
    f.exec(QStringLiteral("DROP DATABASE `%1`").arg(salesEU));
    QTest::keyClick(sheet->searchField(), Qt::Key_Return);
    // Ends on either outcome, the sheet gone or the error shown; the next line tells them apart.
    ASSERT_TRUE(settle([&] { return !sheet || sheet->errorLabel()->isVisible(); }));
    ASSERT_TRUE(sheet) << "a failed switch keeps the sheet";
    EXPECT_FALSE(sheet->errorLabel()->text().isEmpty());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(session->selectedDatabase(), shop);

    // The same name exists again, so the sheet that has just failed is tried once more without a
    // new search or pick.
    f.exec(QStringLiteral("CREATE DATABASE `%1`").arg(salesEU));
    QTest::mouseClick(sheet->openButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return !sheet || !sheet->isVisible(); })) << "closed on success";
    EXPECT_EQ(session->selectedDatabase(), salesEU);
    EXPECT_TRUE(tree.searchField()->text().isEmpty()) << "choosing a database clears the table search";
    EXPECT_FALSE(session->showDatabasePicker());
}

TEST(DatabasePickerSheet, MySQLWithoutADatabaseOffersToChooseOne)
{
    const std::optional<MySQLServer> server = mysqlServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
    MariaDBFixture f;
    ASSERT_TRUE(f.start(*server));
    Session *session = f.session;
    session->setSelectedDatabase(std::nullopt);
    // With the flag lowered here, finding it raised after the click shows that the click did it.
    session->setShowDatabasePicker(false);

    SchemaTreeView tree(*session);
    tree.show();
    EXPECT_EQ(tree.databaseButton()->text(), QStringLiteral("Choose database…"));
    EXPECT_EQ(tree.databaseButton()->toolTip(), QStringLiteral("Choose the database to open"));
    EXPECT_TRUE(tree.mysqlEmptyState()->isVisible());
    EXPECT_FALSE(tree.createButton()->isEnabled());
    QPushButton *open = nullptr;
    for (QPushButton *candidate : tree.mysqlEmptyState()->findChildren<QPushButton *>())
        open = candidate->text() == u"Open Database…" ? candidate : open;
    // Still null if no button has that text, and the click below needs a real one.
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_TRUE(session->showDatabasePicker());
    // Looked up without settle: the sheet has to exist by the time the click returns.
    QPointer<OpenDatabaseSheet> sheet = tree.findChild<OpenDatabaseSheet *>();
    ASSERT_TRUE(sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(session->showDatabasePicker()) << "closing the sheet lowers the flag";
}

TEST(DatabasePickerSheet, OpenIsTheSheetsFilledDefaultButton)
{
    const std::optional<MySQLServer> server = mysqlServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
    MariaDBFixture f;
    ASSERT_TRUE(f.start(*server));
    OpenDatabaseSheet sheet(*f.session);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Typing the full random name brings up the test's own database, whatever else the server
    // holds, and gives Open something to open.
    QTest::keyClicks(sheet.searchField(), f.databases.at(1));
    ASSERT_TRUE(sheet.openButton()->isEnabled());
    EXPECT_TRUE(sheet.openButton()->isDefault());
    EXPECT_TRUE(viewtest::filledWithAccent(*sheet.openButton()));
}

// The chooser reads as a field: a small caption over the database's name, a chevron at
// its end, and room between its text and its frame.
TEST(DatabasePickerSheet, TheChooserShowsASmallCaptionOverTheNameAndAChevron)
{
    const std::optional<MySQLServer> server = mysqlServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
    MariaDBFixture f;
    ASSERT_TRUE(f.start(*server));
    const QString shop = f.databases.at(1);
    runTask(f.session->selectDatabase(shop));
    SchemaTreeView tree(*f.session);
    tree.resize(280, 500);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    QAbstractButton *chooser = tree.databaseButton();
    ASSERT_TRUE(chooser);
    auto *caption = chooser->findChild<QLabel *>(QStringLiteral("chooserCaption"));
    auto *value = chooser->findChild<QLabel *>(QStringLiteral("chooserValue"));
    auto *chevron = chooser->findChild<QLabel *>(QStringLiteral("chooserChevron"));
    // The three parts are found by object name, so renaming one in the chooser ends the test here.
    ASSERT_TRUE(caption && value && chevron);
    EXPECT_EQ(caption->text(), QStringLiteral("Database"));
    EXPECT_EQ(value->text(), shop);
    // QFontInfo gives the pixel size really used, also for a font set in points, where QFont
    // itself reports -1.
    EXPECT_LT(QFontInfo(caption->font()).pixelSize(), QFontInfo(value->font()).pixelSize());
    EXPECT_LT(caption->geometry().bottom(), value->geometry().top()) << "the caption stands above the name";
    EXPECT_FALSE(chevron->pixmap().isNull());
    EXPECT_GT(chevron->geometry().left(), value->geometry().left());
    for (const QLabel *part : {caption, value, chevron}) {
        // Brings the part into the chooser's coordinates, however deeply the label is nested
        // inside it.
        const QRect in(part->mapTo(chooser, QPoint(0, 0)), part->size());
        EXPECT_GE(in.left(), 6) << part->objectName().toStdString();
        // right() is the last column inside the rectangle, hence the extra 1: in a chooser 260 px
        // wide the last column is 259 and a part may reach 253.
        EXPECT_LE(in.right(), chooser->width() - 1 - 6) << part->objectName().toStdString();
    }
    EXPECT_EQ(chooser->toolTip(), QStringLiteral("Current database: ") + shop + QStringLiteral(". Click to change."));
}

// The chooser's database symbol was a purple document tile, lost on a dark desktop's
// button.
TEST(DatabasePickerSheet, TheChoosersSymbolShowsOnBothDesktops)
{
    const std::optional<MySQLServer> server = mysqlServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
    MariaDBFixture f;
    ASSERT_TRUE(f.start(*server));
    // No database is chosen, so the button is judged with its prompt. The fixture serves both
    // passes; the tree is built anew under each palette.
    f.session->setSelectedDatabase(std::nullopt);
    const viewtest::TourDesktop desktop;
    for (const auto &[appearance, palette] : viewtest::tourPalettes()) {
        SCOPED_TRACE(appearance);
        desktop.use(palette);
        SchemaTreeView tree(*f.session);
        tree.resize(280, 500);
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
        ASSERT_TRUE(tree.databaseButton()->isEnabled());
        QStringList problems;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(&tree)).isEmpty(); }, 5000)) << problems.join(u'\n').toStdString();
    }
}

} // namespace
