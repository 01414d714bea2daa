/*
 * Drives the save-query dialog with real key presses and clicks, then checks what reached the
 * saved-query store and the tab. The sheet is given only the app, so the fixture first opens a
 * session, adds a query tab and selects it; that selection is how the sheet finds its text and
 * title. One test saves twice with different scopes, the other covers input that must write
 * nothing.
 */
#include "views/query/SaveQuerySheet.h"

#include "views/query/QueryTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace marlox;
using marlox::viewtest::QueryHarness;

namespace {

struct SaveFixture : ::testing::Test {
    QueryHarness harness;
    Session *session = nullptr;
    TabModel *tab = nullptr;

    void SetUp() override
    {
        session = harness.sqlite();
        // A fatal failure here also keeps the test body from running, so the tests use session and
        // tab without checking them.
        ASSERT_NE(session, nullptr);
        tab = session->newQueryTab(QStringLiteral("SELECT 42"), QStringLiteral("Answer"));
        session->setSelectedTabID(tab->id());
    }
};

TEST_F(SaveFixture, SavesTheActiveTabsTextForOneOrAllConnectionsAndRenamesTheTab)
{
    for (const bool allConnections : {false, true}) {
        SaveQuerySheet sheet(*harness.app);
        sheet.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        auto *name = sheet.findChild<QLineEdit *>(QStringLiteral("name"));
        // In the second pass the title is already "Mine", because the first save renamed the tab.
        EXPECT_EQ(name->text(), tab->state().title);
        if (allConnections)
            sheet.findChild<QRadioButton *>(QStringLiteral("allConnections"))->click();
        name->selectAll();
        QTest::keyClicks(name, allConnections ? QStringLiteral("Shared") : QStringLiteral("Mine"));
        // Read just before Return, so the +1 below counts this save alone.
        const qint64 version = harness.app->savedQueriesVersion();
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(harness.app->savedQueriesVersion(), version + 1);
        EXPECT_EQ(tab->state().title, allConnections ? QStringLiteral("Shared") : QStringLiteral("Mine"));
    }
    const QList<SavedQuery> saved = harness.store->savedQueries();
    ASSERT_EQ(saved.size(), 2);
    // Matched by name, so the order in which the store returns the two queries does not matter.
    for (const SavedQuery &query : saved) {
        EXPECT_EQ(query.sql, QStringLiteral("SELECT 42"));
        if (query.name == QStringLiteral("Mine"))
            EXPECT_EQ(query.connectionID, session->id());
        else
            EXPECT_EQ(query.connectionID, std::nullopt);
    }
}

TEST_F(SaveFixture, AnEmptyNameCannotBeSavedAndEscapeWritesNothing)
{
    SaveQuerySheet sheet(*harness.app);
    sheet.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    auto *name = sheet.findChild<QLineEdit *>(QStringLiteral("name"));
    name->clear();
    EXPECT_FALSE(sheet.findChild<QPushButton *>(QStringLiteral("save"))->isEnabled());
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    // Two spaces already enable the button: only an empty field blocks saving.
    QTest::keyClicks(name, QStringLiteral("  "));
    EXPECT_TRUE(sheet.findChild<QPushButton *>(QStringLiteral("save"))->isEnabled());
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(harness.store->savedQueries().isEmpty());
    EXPECT_EQ(tab->state().title, QStringLiteral("Answer"));
}

} // namespace
