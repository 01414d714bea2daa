/*
 * Puts one FlipRow inside another and checks, at three window widths, which of the two stacks its
 * items and that no button is squeezed or overlaps another. NestedRows builds the window; the test
 * lets the layouts settle before it measures.
 */
#include "views/shared/FlipRow.h"

#include "views/ViewTestSupport.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace marlox;
using marlox::viewtest::settle;

namespace {

// The toolbar's shape: a row whose first item is itself a row of two buttons.
struct NestedRows {
    // Members are initialized in the order declared, which matters here: the window before the
    // buttons it parents, the buttons before the rows, and inner before outer.
    QWidget window;
    QPushButton *filter = new QPushButton(QStringLiteral("Filter"), &window);
    QPushButton *sqlFilter = new QPushButton(QStringLiteral("SQL Filter"), &window);
    QPushButton *newQuery = new QPushButton(QStringLiteral("New Query"), &window);
    FlipRow *inner = new FlipRow({filter, sqlFilter}, 8, 9);
    FlipRow *outer = new FlipRow({inner, newQuery}, 8, 9);

    explicit NestedRows(int width)
    {
        auto *stack = new QVBoxLayout(&window);
        stack->addWidget(outer);
        // The stretch takes up the spare height, so the rows are not pulled apart to fill 300
        // pixels.
        stack->addStretch(1);
        window.resize(width, 300);
        window.show();
    }

    // The buttons can have different parents, so their own geometries are not comparable; window
    // coordinates are.
    QRect onWindow(const QWidget *widget) const { return QRect(widget->mapTo(&window, QPoint()), widget->size()); }
};

TEST(FlipRowNesting, EveryButtonGetsItsHeightOnOneLineOrStacked)
{
    struct Case {
        int width;
        bool outerStacked;
        bool innerStacked;
    };
    // At 230 the outer row stacks, which leaves the inner one the full width, enough for its two
    // buttons side by side. At 110 even that is too narrow.
    for (const Case &c : {Case{800, false, false}, Case{230, true, false}, Case{110, true, true}}) {
        SCOPED_TRACE(c.width);
        NestedRows rows(c.width);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&rows.window));
        // The rows flip and place their buttons when their layouts run, which may be some
        // passes of the event loop after the window shows.
        const auto buttonsPlaced = [&] {
            for (const QPushButton *button : {rows.filter, rows.sqlFilter, rows.newQuery})
                if (button->height() < button->sizeHint().height())
                    return false;
            return true;
        };
        settle([&] {
            return rows.outer->isStacked() == c.outerStacked && rows.inner->isStacked() == c.innerStacked
                && buttonsPlaced();
        });
        // Checked again one by one, so if the state was never reached the failure names the row or
        // button at fault.
        EXPECT_EQ(rows.outer->isStacked(), c.outerStacked);
        EXPECT_EQ(rows.inner->isStacked(), c.innerStacked);
        QList<QRect> placed;
        for (const QPushButton *button : {rows.filter, rows.sqlFilter, rows.newQuery}) {
            const QRect rect = rows.onWindow(button);
            EXPECT_GE(rect.height(), button->sizeHint().height()) << button->text().toStdString();
            for (const QRect &other : placed)
                EXPECT_FALSE(rect.intersects(other)) << button->text().toStdString();
            placed.append(rect);
        }
    }
}

} // namespace
