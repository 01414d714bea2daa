/*
 * Checks which widget InspectorContainer puts in its body as the app's selected connection, that
 * connection's active tab and the inspector mode change. The tests change the app model or click
 * the mode switch and read body() straight afterwards with no wait, so the container has to follow
 * the model synchronously. The type of the body tells the state: InspectorView for a tab, AIPanel
 * for the assistant, ContentUnavailableView for a placeholder. The harness is declared before the
 * container in each test, so the app outlives the container built on it.
 */
#include "session/SessionTestSupport.h"
#include "views/assistant/AIPanel.h"
#include "views/inspector/InspectorContainer.h"
#include "views/inspector/InspectorView.h"
#include "views/shared/ContentUnavailableView.h"
#include "views/shared/SegmentedControl.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace marlox;
using namespace marlox::test;

namespace {

// Gives an empty string when the body is some other widget, so comparing with a title also fails
// if an inspector or the assistant is on show.
QString shownTitle(const InspectorContainer &container)
{
    auto *placeholder = qobject_cast<ContentUnavailableView *>(container.body());
    return placeholder ? placeholder->title() : QString();
}

} // namespace

TEST(InspectorContainerTest, PlaceholdersAndTheActiveTabsInspector)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
    InspectorContainer container(*harness.app);
    container.show();

    // Nothing selected, then a connection without tabs.
    EXPECT_EQ(shownTitle(container), QStringLiteral("No selection"));
    harness.app->setSelectedConnectionID(session->id());
    EXPECT_EQ(shownTitle(container), QStringLiteral("No selection"));
    harness.app->setSelectedConnectionID(QUuid::createUuid()); // no such connection
    EXPECT_EQ(shownTitle(container), QStringLiteral("No selection"));
    // Puts the real session back as the selection, so the tabs opened next belong to the
    // connection the container looks at.
    harness.app->setSelectedConnectionID(session->id());

    // Opening a tab shows its inspector; switching tabs makes a fresh one.
    TabModel *first = session->newQueryTab(QStringLiteral("SELECT 1"));
    auto *firstView = qobject_cast<InspectorView *>(container.body());
    ASSERT_NE(firstView, nullptr);
    EXPECT_EQ(firstView->tab(), first);
    // A new tab becomes the active one by itself: nothing selects it before its inspector is
    // expected.
    TabModel *second = session->newQueryTab(QStringLiteral("SELECT 2"));
    auto *secondView = qobject_cast<InspectorView *>(container.body());
    ASSERT_NE(secondView, nullptr);
    EXPECT_EQ(secondView->tab(), second);
    session->setSelectedTabID(first->id());
    auto *again = qobject_cast<InspectorView *>(container.body());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->tab(), first);
    EXPECT_NE(again, firstView);

    // Changes of the tab that leave it active keep the inspector and its state.
    first->setSelection({0});
    EXPECT_EQ(container.body(), again);
}

TEST(InspectorContainerTest, AISegmentWithoutAConnectionSaysHowToChat)
{
    AppHarness harness;
    // Set before the container exists, so the constructor has to read the mode and cannot rely on
    // a change signal.
    harness.app->setInspectorMode(InspectorMode::ai);
    InspectorContainer container(*harness.app);
    container.show();
    auto *placeholder = qobject_cast<ContentUnavailableView *>(container.body());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->title(), QStringLiteral("No connection"));
    EXPECT_EQ(placeholder->description(), QStringLiteral("Select a connection to chat about its data."));
}

TEST(InspectorContainerTest, AISegmentShowsTheAssistantAndIsRemembered)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
    harness.app->setSelectedConnectionID(session->id());
    auto container = std::make_unique<InspectorContainer>(*harness.app);
    container->show();
    EXPECT_TRUE(container->modeSwitch()->segment(0)->isChecked());

    // The click has to write the mode into the app, not just swap the body, because the app is
    // what survives the reset below.
    QTest::mouseClick(container->modeSwitch()->segment(1), Qt::LeftButton);
    EXPECT_EQ(harness.app->inspectorMode(), InspectorMode::ai);
    EXPECT_NE(qobject_cast<AIPanel *>(container->body()), nullptr);

    // Hiding the column drops the container; the next one comes back in AI mode.
    container.reset();
    // This container is never shown, so its segment and body must be right from construction
    // alone.
    InspectorContainer shownAgain(*harness.app);
    EXPECT_TRUE(shownAgain.modeSwitch()->segment(1)->isChecked());
    EXPECT_NE(qobject_cast<AIPanel *>(shownAgain.body()), nullptr);

    // Back to Data with the model, as the toolbar does.
    harness.app->setInspectorMode(InspectorMode::cell);
    // The opposite direction to the click: the model changes and the segment follows. The session
    // is selected but has no tab, hence the placeholder.
    EXPECT_TRUE(shownAgain.modeSwitch()->segment(0)->isChecked());
    EXPECT_EQ(shownTitle(shownAgain), QStringLiteral("No selection"));
}
