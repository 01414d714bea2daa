#include "layoutcheck/LayoutCheck.h"
#include "views/table/LoadingOverlay.h"

#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace marlox;

// While the next page loads over the loaded one (a refresh, a sort, a filter), the rows
// still shown read as well as before, and the box over them says what is going on.
TEST(LoadingOverlay, TheLoadedRowsStayReadableWhileTheNextPageLoads)
{
    QWidget window;
    window.resize(640, 320);
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new QTableWidget(8, 3, &window);
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int column = 0; column < grid->columnCount(); ++column)
            grid->setItem(row, column, new QTableWidgetItem(QStringLiteral("order %1-%2").arg(row).arg(column)));
    }
    layout->addWidget(grid);
    auto *overlay = new LoadingOverlay(grid);
    overlay->setOverLoadedPage(true);
    overlay->show();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    const QStringList problems = layoutProblems(&window);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    const auto *words = overlay->findChild<QLabel *>();
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->text(), QStringLiteral("Loading rows…"));
    EXPECT_TRUE(words->isVisible());
}
