#include "views/shared/SheetParts.h"

#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// A sheet keeps the width it was set up with whatever its content asks for, while its
// height follows the content as parts appear and go.
TEST(SheetPartsTest, SheetKeepsItsWidthWhileItsHeightFollowsTheContent)
{
    QDialog sheet;
    QVBoxLayout *stack = SheetParts::setUp(sheet, 480, 12);
    stack->addWidget(new QLabel(QStringLiteral("Short"), &sheet));
    auto *tall = new QLabel(QStringLiteral("A part that comes and goes"), &sheet);
    tall->setMinimumHeight(200);
    tall->hide();
    stack->addWidget(tall);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.width(), 480);
    const int shortHeight = sheet.height();

    tall->show();
    QTRY_VERIFY(sheet.height() >= shortHeight + 200);
    EXPECT_EQ(sheet.width(), 480);
}

} // namespace
