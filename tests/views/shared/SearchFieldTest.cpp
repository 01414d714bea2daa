#include "views/ViewTestSupport.h"
#include "views/shared/SearchField.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace marlox;
using marlox::viewtest::settle;

// The clear button appears with the first letter and goes with the last, and the field
// under it keeps its height and width all the while: nothing below it moves as one types.
TEST(SearchField, KeepsItsSizeWhileItsClearButtonComesAndGoes)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new SearchField(QStringLiteral("Search"), QStringLiteral("Clear search"), 14);
    column->addWidget(field);
    column->addStretch(1);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QSize empty = field->size();

    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("bo"));
    ASSERT_TRUE(settle([&] { return field->clearButton()->isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(field->size(), empty);

    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return !field->clearButton()->isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(field->size(), empty);
}
