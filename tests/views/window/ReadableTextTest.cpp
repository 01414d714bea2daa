#include "WindowHarness.h"

#include "support/EventWait.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "views/bottom/ActivityView.h"
#include "views/bottom/BottomTestSupport.h"
#include "views/bottom/ServerSessionsModel.h"
#include "views/results/GridTable.h"
#include "views/sidebar/SchemaTreeView.h"
#include "layoutcheck/LayoutCheck.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// What the layout check reads as faint text in every window shown: it measures each text
// against what it is drawn on in the window's picture.
QStringList faintTexts()
{
    QStringList faint = layoutProblemsOfVisibleWindows();
    faint.removeIf([](const QString &problem) { return !problem.contains(QStringLiteral("text contrast")); });
    return faint;
}

// Waits until the windows show no faint text, and tells what they showed last.
::testing::AssertionResult readable(const char *where)
{
    QStringList faint;
    if (QTest::qWaitFor([&] { return (faint = faintTexts()).isEmpty(); }, 3000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << where << ":\n" << faint.join(u'\n').toStdString();
}

template <typename View>
View *shownView(QWidget *window, const QString &name)
{
    for (View *view : window->findChildren<View *>(name)) {
        if (view->isVisible())
            return view;
    }
    return nullptr;
}

// Clicks the item of `view` that shows `text`, as a user picks it.
void clickItem(QAbstractItemView *view, const QString &text)
{
    const QModelIndexList found =
        view->model()->match(view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole, text, 1, Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(found.first()).center());
}

} // namespace

// On the tour's light and dark desktops, what a user picks reads as every other text:
// the table picked in the tree, the chosen segment, a picked grid row, the completion
// entry and the current find match stood in white on a light blue (2.4:1 on the dark
// desktop, 3.7:1 on the light one), and the "Get count" link faded into the footer.
TEST(ReadableText, PickedRowsSegmentsMatchesAndLinksReadInBothPalettes)
{
    const viewtest::TourDesktop desktop;
    for (const auto &[appearance, palette] : viewtest::tourPalettes()) {
        SCOPED_TRACE(appearance);
        desktop.use(palette);
        WindowHarness h;
        h.window->resize(1280, 820);
        QTemporaryDir folder;
        // More rows than a page holds: the table's footer offers to count them.
        Session *session = h.select(sqliteConfig(makeSqliteFile(
            folder, QStringLiteral("CREATE TABLE books (title TEXT, price REAL);"
                                   "INSERT INTO books VALUES ('Dune', 9.5), ('Emma', 7), ('Ulysses', 12);")
                        + numberedRows(QStringLiteral("books"), 40, QStringLiteral("'Volume ' || g, g")))));
        connectOrFail(session);

        // A table opened from the tree: picked there, its Data segment chosen, its rows
        // not yet counted.
        SchemaTreeView *schema = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (schema = shownView<SchemaTreeView>(h.window.get(), QString())); }));
        QTreeView *tree = schema->tree();
        ASSERT_TRUE(waitUntil([&] { return tree->model()->rowCount() > 0; }));
        clickItem(tree, QStringLiteral("books"));
        ASSERT_TRUE(waitUntil([&] {
            const TabModel *tab = session->activeTab();
            return tab && tab->state().kind.kind == TabKind::table && !tab->loading() && tab->result();
        }));
        GridTable *grid = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (grid = shownView<GridTable>(h.window.get(), QString())) && grid->model()->rowCount() > 0; }));
        clickItem(grid, QStringLiteral("Emma"));
        ASSERT_NE(shownView<QPushButton>(h.window.get(), QStringLiteral("countButton")), nullptr);
        EXPECT_TRUE(readable("a table picked in the tree, a row picked in its grid, the count's link"));

        // A query tab: a completion list open over the editor, then a find with its matches.
        TabModel *query = session->newQueryTab(QStringLiteral("SELECT title FROM books;\n"));
        ASSERT_TRUE(waitUntil([&] { return session->activeTab() == query; }));
        runTask(query->runCurrentStatement());
        auto *editor = shownView<QPlainTextEdit>(h.window.get(), QStringLiteral("sqlEditor"));
        ASSERT_NE(editor, nullptr);
        GridTable *results = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (results = shownView<GridTable>(h.window.get(), QString())) && results->model()->rowCount() > 0; }));
        clickItem(results, QStringLiteral("Dune"));
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral("SELECT title FROM bo"));
        QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
        QCompleter *completer = editor->findChild<QCompleter *>();
        ASSERT_TRUE(completer);
        ASSERT_TRUE(waitUntil([&] { return completer->popup()->isVisible(); }));
        EXPECT_TRUE(readable("the completion list"));
        QTest::keyClick(completer->popup(), Qt::Key_Escape);

        QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
        auto *search = shownView<QLineEdit>(h.window.get(), QStringLiteral("search"));
        ASSERT_NE(search, nullptr);
        QTest::keyClicks(search, QStringLiteral("title"));
        ASSERT_TRUE(waitUntil([&] { return editor->extraSelections().size() >= 2; }));
        EXPECT_TRUE(readable("the find's matches"));
    }
}

// The red words of the buttons that stop work (a query tab's Cancel, Activity's Cancel and
// Terminate, the confirmation's Terminate) stood at 3.4:1 on the dark desktop's buttons.
TEST(ReadableText, RedButtonsReadInBothPalettes)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    const viewtest::TourDesktop desktop;
    for (const auto &[appearance, palette] : viewtest::tourPalettes()) {
        SCOPED_TRACE(appearance);
        desktop.use(palette);
        WindowHarness h;
        h.window->resize(1280, 820);
        Session *session = h.selectConnected(*pg);
        // Another client's statement, listed with its Cancel and Terminate.
        viewtest::OtherClient other(postgresConfig(*pg), pg->password);
        other.startSleeping(30);
        h.app->setShowBottom(true);
        h.app->setBottomMode(BottomMode::activity);
        ActivityView *activity = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (activity = shownView<ActivityView>(h.window.get(), QString())); }));
        ASSERT_TRUE(waitUntil([&] {
            for (int row = 0; row < activity->serverModel()->rowCount(); ++row) {
                if (activity->serverModel()->pidAt(row) == other.pid())
                    return true;
            }
            return false;
        }));
        // A statement of the tab's own, with the tab's Cancel and the running list's.
        TabModel *tab = session->newQueryTab(QStringLiteral("SELECT pg_sleep(30)"));
        Started<void> run(tab->runCurrentStatement());
        ASSERT_TRUE(waitUntil([&] { return !session->running().isEmpty(); }));
        ASSERT_TRUE(waitUntil([&] { return shownView<QPushButton>(h.window.get(), QStringLiteral("cancel")) != nullptr; }));
        EXPECT_TRUE(readable("statements running, Activity open"));

        QPushButton *terminate = shownView<QPushButton>(activity, QStringLiteral("terminateServerSession"));
        ASSERT_NE(terminate, nullptr);
        terminate->click();
        ASSERT_TRUE(waitUntil([&] { return activity->terminateDialog() && activity->terminateDialog()->isVisible(); }));
        EXPECT_TRUE(readable("the terminate confirmation"));
        activity->terminateDialog()->reject();

        session->cancel(tab);
        ASSERT_TRUE(waitUntil([&] { return run.done(); }));
    }
}

// A message box's mark of its kind is a symbol and must stand out at 3:1: Qt's own yellow
// warning (a desktop without an icon theme) stood at 2.1:1 on the light window, the
// theme's blue information disc at 2:1 on the dark one.
TEST(ReadableText, AMessageBoxsKindSymbolStandsOutInBothPalettes)
{
    const viewtest::TourDesktop desktop;
    for (const auto &[appearance, palette] : viewtest::tourPalettes()) {
        for (const QString &theme : {QStringLiteral("breeze"), QStringLiteral("hicolor")}) {
            desktop.use(palette);
            QIcon::setThemeName(theme);
            for (const QMessageBox::Icon kind : {QMessageBox::Warning, QMessageBox::Critical, QMessageBox::Information}) {
                SCOPED_TRACE(std::string(appearance) + ", " + theme.toStdString() + ", kind " + std::to_string(int(kind)));
                QMessageBox box(kind, QStringLiteral("Discard?"), QStringLiteral("Unapplied edits will be discarded."),
                                QMessageBox::Cancel);
                box.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
                const QString problems = layoutProblems(&box).join(u'\n');
                EXPECT_FALSE(problems.contains(QStringLiteral("symbol contrast"))) << problems.toStdString();
            }
        }
    }
}
