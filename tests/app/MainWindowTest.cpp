/*
 * Shows a real main window, waits until it is exposed on screen, then checks its title, size and
 * minimum size.
 */
#include "app/MainWindow.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace marlox;

TEST(MainWindow, OpensTitledAtItsDefaultSize)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tovarin"));
    EXPECT_EQ(window.size(), QSize(1280, 820));
    EXPECT_EQ(window.minimumSize(), QSize(900, 560));
}
