/*
 * Checks that `mended` gives a palette a placeholder colour of at least 4.5:1 on both the window
 * and the fields, and that `keep` does the same for the application's palette whenever a new one
 * is set. The first test mends a table of palettes without touching the application; the second
 * changes the palette the whole process shares and restores it last.
 */
#include "views/shared/ReadablePlaceholder.h"
#include "views/shared/SystemColors.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// One text colour serves both the fields and the window, and each colour goes into all colour
// groups at once.
QPalette palette(QColor window, QColor base, QColor text, QColor placeholder)
{
    QPalette result;
    result.setColor(QPalette::Window, window);
    result.setColor(QPalette::Base, base);
    result.setColor(QPalette::Text, text);
    result.setColor(QPalette::WindowText, text);
    result.setColor(QPalette::PlaceholderText, placeholder);
    return result;
}

const QColor halfBlack(0, 0, 0, 128);

// Whatever the desktop gives, the placeholder reads at 4.5:1 on the fields and on the
// window (it also draws hints and empty states there); one that already does stays.
TEST(ReadablePlaceholder, APlaceholderReadsOnTheFieldsAndTheWindow)
{
    const QColor lightText(239, 240, 241);
    QColor halfLight = lightText;
    halfLight.setAlphaF(0.5);
    // `kept` marks the rows that already pass: by the WCAG formula (161, 169, 177) has about 5.7:1
    // on the dark window, and grey 90 about 6:1 on the light one.
    const struct {
        const char *name;
        QPalette given;
        bool kept;
    } cases[] = {
        {"light desktop, Qt's default placeholder", palette(QColor(239, 239, 239), Qt::white, Qt::black, halfBlack), false},
        {"dark desktop, Qt's default placeholder", palette(QColor(42, 46, 50), QColor(27, 30, 32), lightText, halfBlack), false},
        {"dark desktop, its own placeholder", palette(QColor(42, 46, 50), QColor(27, 30, 32), lightText, QColor(161, 169, 177)),
         true},
        {"light desktop left with a light placeholder", palette(QColor(239, 239, 239), Qt::white, Qt::black, halfLight), false},
        {"light desktop, a dark grey placeholder", palette(QColor(239, 239, 239), Qt::white, Qt::black, QColor(90, 90, 90)), true},
    };
    for (const auto &c : cases) {
        const QPalette mended = ReadablePlaceholder::mended(c.given);
        const QColor shown = mended.color(QPalette::Active, QPalette::PlaceholderText);
        EXPECT_GE(SystemColors::contrastRatio(shown, mended.color(QPalette::Window)), 4.5) << c.name;
        EXPECT_GE(SystemColors::contrastRatio(shown, mended.color(QPalette::Base)), 4.5) << c.name;
        // Guards against mending too much: a placeholder that already reads must come back exactly
        // as given.
        EXPECT_EQ(shown == c.given.color(QPalette::Active, QPalette::PlaceholderText), c.kept) << c.name;
    }
}

TEST(ReadablePlaceholder, TheApplicationFollowsADesktopThatTurnsDarkAndLightAgain)
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_TRUE(application);
    const QPalette before = QApplication::palette();
    // Has to come before the palettes below are set, since the test relies on it to mend each of
    // them as it arrives.
    ReadablePlaceholder::keep(*application);

    const QColor lightText(239, 240, 241);
    QApplication::setPalette(palette(QColor(42, 46, 50), QColor(27, 30, 32), lightText, halfBlack));
    const auto readsOnItsWindow = [] {
        const QPalette now = QApplication::palette();
        return SystemColors::contrastRatio(now.color(QPalette::PlaceholderText), now.color(QPalette::Window)) >= 4.5;
    };
    EXPECT_TRUE(readsOnItsWindow());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(42, 46, 50)) << "the rest stays as given";

    QApplication::setPalette(palette(QColor(239, 239, 239), Qt::white, Qt::black, halfBlack));
    EXPECT_TRUE(readsOnItsWindow());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(239, 239, 239));
    // Later tests in the same process would otherwise start from the light test palette. The
    // checks above are `EXPECT`s, which don't end the test, so this line is reached even when they
    // fail.
    QApplication::setPalette(before);
}

} // namespace
