#include "views/shared/SheetParts.h"
#include "views/shared/SystemColors.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace marlox;

// A secondary label made while its screen is disabled reads like any other once the
// screen is enabled again.
TEST(SecondaryText, TakesTheActiveTextColourWhileTheScreenIsDisabled)
{
    QWidget screen;
    QPalette palette = screen.palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(190, 190, 190));
    screen.setPalette(palette);
    QColor expected(Qt::black);
    expected.setAlphaF(0.55);

    for (const bool enabled : {true, false}) {
        screen.setEnabled(enabled);
        auto *label = new QLabel(QStringLiteral("7 columns"), &screen);
        SheetParts::makeSecondary(*label);
        screen.setEnabled(true);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), expected) << (enabled ? "enabled" : "disabled");
    }
}
