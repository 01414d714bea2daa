/*
 * Drives the saved-queries pane as a user would, over a harness with a local store and two SQLite
 * sessions. A test writes queries to the store and raises the app's version number, and an open
 * view then reloads its list. The store answers later, so a check made after a change first waits
 * for the load to end, except where the loading state itself is tested. Results are read from the
 * view's model, its widgets and the session's active tab.
 */
#include "views/bottom/SavedQueriesView.h"

#include "store/LocalStore.h"
#include "views/bottom/BottomTestSupport.h"
#include "views/bottom/SavedQueriesModel.h"
#include "support/EventWait.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace marlox;
using marlox::viewtest::BottomHarness;

namespace {

// Both sessions come from one harness, so a query in its store can belong to the session under
// test or to the other one. The view is declared last and so is destroyed first, while the app and
// the session it was given still exist.
struct SavedFixture : ::testing::Test {
    BottomHarness bottom;
    Session *session = nullptr;
    Session *other = nullptr;
    std::unique_ptr<SavedQueriesView> view;

    void SetUp() override
    {
        session = bottom.sqlite();
        other = bottom.sqlite();
        ASSERT_TRUE(session && other);
    }
    // A query without a connection id is listed for each connection. Called before show(), this
    // leaves the query for the view's first load; called after, it also waits until the open view
    // has reloaded.
    void save(const QString &name, std::optional<QUuid> connection, const QString &sql = QStringLiteral("SELECT 1"))
    {
        bottom.harness.store->save(SavedQuery{QUuid::createUuid(), connection, name, sql, QDateTime::currentDateTimeUtc()});
        // The store is written directly here, so the version has to be raised by hand; the view's
        // own delete raises it by one as well.
        bottom.harness.app->setSavedQueriesVersion(bottom.harness.app->savedQueriesVersion() + 1);
        if (view)
            loaded();
    }
    // Waits until the store has answered the view's newest reload.
    void loaded() const { ASSERT_TRUE(test::waitUntil([&] { return !view->isLoading(); })); }
    void show()
    {
        view = std::make_unique<SavedQueriesView>(*bottom.harness.app, *session);
        view->resize(700, 240);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        loaded();
    }
    QStringList names() const
    {
        QStringList shown;
        for (const SavedQuery &query : view->model()->queries())
            shown.append(query.name);
        return shown;
    }
    QString cell(int row, int column) const { return view->model()->index(row, column).data().toString(); }
};

TEST_F(SavedFixture, ListsThisConnectionsAndEveryConnectionsQueriesByNameWhateverTheCase)
{
    // Byte order would put "Beta" first, as 'B' is 66 and 'a' is 97, so the expected alpha, Beta,
    // gamma needs a comparison that ignores case.
    save(QStringLiteral("gamma"), session->id(), QStringLiteral("SELECT *\nFROM gamma"));
    save(QStringLiteral("Beta"), std::nullopt);
    save(QStringLiteral("alpha"), session->id());
    save(QStringLiteral("Other's"), other->id());
    show();
    EXPECT_FALSE(view->showsEmptyText());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("gamma")}));
    EXPECT_EQ(cell(1, SavedQueriesModel::scope), QStringLiteral("All connections"));
    EXPECT_EQ(cell(2, SavedQueriesModel::scope), QStringLiteral("This connection"));
    EXPECT_EQ(cell(2, SavedQueriesModel::sql), QStringLiteral("SELECT * FROM gamma"));
    // The scope reads whole at the desktop's font.
    const QTableView *table = view->findChild<QTableView *>(QStringLiteral("savedQueries"));
    EXPECT_GE(table->columnWidth(SavedQueriesModel::scope),
              QFontMetrics(table->font()).horizontalAdvance(QStringLiteral("All connections")) + 6);

    // "Added later" sorts before "alpha" because d comes before l, so the new query must turn up
    // in row 0 of the view that is already open.
    save(QStringLiteral("Added later"), std::nullopt);
    EXPECT_EQ(names().value(0), QStringLiteral("Added later"));
}

// The list is read on the store's thread: a long history entry being written there holds
// up no window that opens the pane. What the view shows comes once the store answers.
TEST_F(SavedFixture, TheListIsReadWithoutWaitingForTheStore)
{
    save(QStringLiteral("alpha"), session->id());
    // Built without the fixture's show(), which would wait for the load. The two checks that
    // follow must come before loaded(), while the list is still empty.
    view = std::make_unique<SavedQueriesView>(*bottom.harness.app, *session);
    EXPECT_TRUE(view->isLoading());
    EXPECT_TRUE(names().isEmpty()) << "the store was read on the window's thread";
    loaded();
    EXPECT_EQ(names(), QStringList{QStringLiteral("alpha")});
    EXPECT_FALSE(view->showsEmptyText());
}

// A query saved as the editor wrote it, indented over several lines, reads as one line
// with one space where each line break and its indent were.
TEST_F(SavedFixture, AnIndentedQueryReadsAsOneLineWithSingleSpaces)
{
    // The carriage return and the blank line belong to the runs that each become one space; the
    // two spaces in 'a  b' have no line break between them and stay.
    save(QStringLiteral("report"), session->id(),
         QStringLiteral("SELECT title,\n       price\r\n  FROM books\n\n    WHERE price > 10 AND note = 'a  b'"));
    show();
    EXPECT_EQ(cell(0, SavedQueriesModel::sql),
              QStringLiteral("SELECT title, price FROM books WHERE price > 10 AND note = 'a  b'"));
}

TEST_F(SavedFixture, DoubleClickOpensANewTabTitledWithTheName)
{
    save(QStringLiteral("Monthly totals"), session->id(), QStringLiteral("SELECT month, sum(total) FROM sales GROUP BY 1"));
    show();
    QTableView *table = view->table();
    const QPoint at = table->visualRect(table->model()->index(0, SavedQueriesModel::name)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    TabModel *opened = session->activeTab();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->state().title, QStringLiteral("Monthly totals"));
    EXPECT_EQ(opened->state().sql, QStringLiteral("SELECT month, sum(total) FROM sales GROUP BY 1"));
}

// Another query saved while the menu is open reloads the list under it: the menu still
// acts on the query it was opened for.
TEST_F(SavedFixture, TheMenuActsOnItsQueryAfterAnotherIsSavedMeanwhile)
{
    save(QStringLiteral("beta"), session->id(), QStringLiteral("SELECT 'beta'"));
    save(QStringLiteral("gamma"), std::nullopt, QStringLiteral("SELECT 'gamma'"));
    show();
    int saved = 0;
    // Runs while the menu is open. In the first round beta moves from row 0 to row 1 as "alpha 1"
    // sorts in above it, so a menu that kept the row number would open "alpha 1"; in the second
    // round it moves from row 1 to row 2.
    const auto anotherIsSaved = [&] {
        save(QStringLiteral("alpha %1").arg(++saved), session->id(), QStringLiteral("SELECT 'alpha'"));
        EXPECT_TRUE(names().contains(QStringLiteral("alpha %1").arg(saved))) << "the list reloaded under the menu";
    };

    viewtest::chooseFromRowMenu(*view->table(), int(names().indexOf(QStringLiteral("beta"))), anotherIsSaved,
                                QStringLiteral("Open"));
    ASSERT_NE(session->activeTab(), nullptr);
    EXPECT_EQ(session->activeTab()->state().title, QStringLiteral("beta"));
    EXPECT_EQ(session->activeTab()->state().sql, QStringLiteral("SELECT 'beta'"));

    viewtest::chooseFromRowMenu(*view->table(), int(names().indexOf(QStringLiteral("beta"))), anotherIsSaved,
                                QStringLiteral("Delete"));
    loaded();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("alpha 1"), QStringLiteral("alpha 2"), QStringLiteral("gamma")}));
}

TEST_F(SavedFixture, DeletingTheLastQueryBringsBackTheEmptyText)
{
    show();
    EXPECT_TRUE(view->showsEmptyText());
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("savedEmpty"))->text(),
              QStringLiteral("Save the current query with Ctrl+S."));

    save(QStringLiteral("Only one"), std::nullopt);
    EXPECT_FALSE(view->showsEmptyText());
    const qint64 version = bottom.harness.app->savedQueriesVersion();
    viewtest::chooseFromRowMenu(*view->table(), 0, [] {}, QStringLiteral("Delete"));
    EXPECT_EQ(bottom.harness.app->savedQueriesVersion(), version + 1);
    // The store is already empty when the menu helper returns, but the view's list follows with
    // the reload, hence loaded() before the last check.
    EXPECT_TRUE(bottom.harness.store->savedQueries().isEmpty());
    loaded();
    EXPECT_TRUE(view->showsEmptyText());
}

} // namespace
