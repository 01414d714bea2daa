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

    QList<QColor> made;
    for (const bool enabled : {true, false}) {
        screen.setEnabled(enabled);
        auto *label = new QLabel(QStringLiteral("7 columns"), &screen);
        SheetParts::makeSecondary(*label);
        screen.setEnabled(true);
        made.append(label->palette().color(QPalette::WindowText));
    }
    EXPECT_EQ(made.at(1), made.at(0));
    // A grey of the black text, as readable as every text on the window.
    EXPECT_LT(made.at(0).lightness(), 128);
    EXPECT_GE(SystemColors::contrastRatio(made.at(0), palette.color(QPalette::Window)), SystemColors::kTextContrast);
}

// An accent's mark stands out from the ground it is drawn on, light or dark: the bright
// yellow of a favourite's star and the green of a done mark read at 1.5:1 to 2:1 on white.
// A colour that already stands out is kept as it is.
TEST(SeenOn, DeepensAnAccentUntilItsMarkStandsOut)
{
    using namespace marlox::SystemColors;
    for (const QColor &ground : {QColor(Qt::white), QColor(0xef, 0xef, 0xef), QColor(0x2a, 0x2e, 0x32)}) {
        for (const QColor &accent : {yellow(), green(), orange(), red(), blue()}) {
            SCOPED_TRACE((accent.name() + QStringLiteral(" on ") + ground.name()).toStdString());
            EXPECT_GE(contrastRatio(seenOn(accent, ground), ground), 3.0);
        }
    }
    const QColor deep(0x1b, 0x6e, 0x30);
    EXPECT_EQ(seenOn(deep, Qt::white), deep);
}
