// A sheet kept over its window: where it opens and where it goes as its content grows.
#include "views/shared/SheetPlacement.h"

#include "support/EventWait.h"

#include <QDialog>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// The default window at the screen's top-left, as the tour has it, and a sheet over it
// whose content is as tall as a test makes it.
struct PlacedSheet {
    PlacedSheet()
    {
        window.setGeometry(0, 0, 1280, 820);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        sheet = new QDialog(&window);
        auto *layout = new QVBoxLayout(sheet);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        content = new QWidget(sheet);
        content->setFixedSize(600, 200);
        layout->addWidget(content);
        keepOverWindow(*sheet, window);
        sheet->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
    }
    ~PlacedSheet() { delete sheet; }

    // Makes the content `height` high and waits until the sheet has taken it.
    bool grow(int height) const
    {
        const int around = sheet->height() - content->height();
        content->setFixedHeight(height);
        return waitUntil([&] { return sheet->height() == around + height; });
    }

    QWidget window;
    QDialog *sheet = nullptr;
    QWidget *content = nullptr;
};

// A sheet opens centred over its window. Content that appears later grows it downwards,
// the rows above staying where the user saw them; once the sheet would run past the
// window's bottom it moves up as far as it must, and never above the window.
TEST(SheetPlacement, AGrowingSheetKeepsItsTopUntilItMustMoveUpToStayOverItsWindow)
{
    PlacedSheet f;
    const QRect window = f.window.frameGeometry();
    ASSERT_TRUE(waitUntil([&] {
        return std::abs(f.sheet->frameGeometry().center().y() - window.center().y()) <= 2;
    })) << f.sheet->frameGeometry().top();
    const int top = f.sheet->frameGeometry().top();

    ASSERT_TRUE(f.grow(300));
    EXPECT_EQ(f.sheet->frameGeometry().top(), top) << "the sheet moved though it still fits";

    ASSERT_TRUE(f.grow(700));
    EXPECT_TRUE(waitUntil([&] { return window.contains(f.sheet->frameGeometry()); }))
        << "sheet " << f.sheet->frameGeometry().top() << "-" << f.sheet->frameGeometry().bottom() << " over window "
        << window.top() << "-" << window.bottom();
    EXPECT_EQ(f.sheet->frameGeometry().bottom(), window.bottom()) << "moved further up than it must";
}

// A sheet whose content is replaced (a file just chosen) is placed as it opens once the
// new content grows it, centred down its window; growing after that keeps its top again.
TEST(SheetPlacement, ASheetGivenNewContentIsCentredAgainWhenItGrows)
{
    PlacedSheet f;
    const QRect window = f.window.frameGeometry();
    const auto centred = [&] { return std::abs(f.sheet->frameGeometry().center().y() - window.center().y()) <= 2; };
    ASSERT_TRUE(waitUntil(centred));

    centreWhenNextGrown(*f.sheet);
    ASSERT_TRUE(f.grow(450));
    EXPECT_TRUE(waitUntil(centred)) << "top " << f.sheet->frameGeometry().top() << " bottom "
                                    << f.sheet->frameGeometry().bottom() << " over " << window.bottom();
    const int top = f.sheet->frameGeometry().top();

    ASSERT_TRUE(f.grow(500));
    EXPECT_EQ(f.sheet->frameGeometry().top(), top) << "only the growth that was asked for centres it";
}

// A window manager may frame a sheet only after it was placed, putting its title bar
// above the window and the screen: the sheet is placed again, whole over its window.
TEST(SheetPlacement, ASheetWhoseTopEndsUpAboveItsWindowIsPlacedAgain)
{
    PlacedSheet f;
    const QRect window = f.window.frameGeometry();
    ASSERT_TRUE(f.grow(500));
    f.sheet->move(f.sheet->x(), window.top() - 20);
    EXPECT_TRUE(waitUntil([&] { return window.contains(f.sheet->frameGeometry()); }))
        << "top " << f.sheet->frameGeometry().top();
    EXPECT_LE(std::abs(f.sheet->frameGeometry().center().y() - window.center().y()), 2);
}

} // namespace
