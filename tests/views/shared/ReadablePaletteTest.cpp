/*
 * Checks that a palette passed through `mended` has legible placeholder, selection and link
 * colours, and that `keep` holds the application's palette to this as it changes. The first two
 * tests are tables of palettes: each row is mended, measured with `SystemColors::contrastRatio`
 * against `kTextContrast`, and compared with the given colours, so that a needless change fails as
 * surely as a missing one. The last test sets palettes on the running `QApplication`, which the
 * whole process shares, and so puts the earlier one back at its end.
 */
#include "views/shared/ReadablePalette.h"
#include "views/shared/SystemColors.h"

#include <QApplication>

#include <cmath>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// `setColor` without a group writes the active, inactive and disabled groups alike, so tests may
// read any of them. Roles not named here keep what a default-constructed `QPalette` holds.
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

// Alpha 128 of 255 is about half: over white this blends to a mid grey near 127, roughly 4:1, and
// over a dark window it nearly vanishes.
const QColor halfBlack(0, 0, 0, 128);

// Whatever the desktop gives, the placeholder reads as any text does on the fields and on
// the window (it also draws hints and empty states there); one that already does stays.
TEST(ReadablePalette, APlaceholderReadsOnTheFieldsAndTheWindow)
{
    const QColor lightText(239, 240, 241);
    QColor halfLight = lightText;
    halfLight.setAlphaF(0.5);
    // By the WCAG formula the faint placeholder (161, 169, 177) has about 5.7:1 on the window (42,
    // 46, 50) and must change, while (190, 196, 202) has about 7.8:1 and must stay.
    const struct {
        const char *name;
        QPalette given;
        bool kept;
    } cases[] = {
        {"light desktop, Qt's default placeholder", palette(QColor(239, 239, 239), Qt::white, Qt::black, halfBlack), false},
        {"dark desktop, Qt's default placeholder", palette(QColor(42, 46, 50), QColor(27, 30, 32), lightText, halfBlack), false},
        {"dark desktop, its own faint placeholder", palette(QColor(42, 46, 50), QColor(27, 30, 32), lightText, QColor(161, 169, 177)),
         false},
        {"dark desktop, its own placeholder", palette(QColor(42, 46, 50), QColor(27, 30, 32), lightText, QColor(190, 196, 202)),
         true},
        {"light desktop left with a light placeholder", palette(QColor(239, 239, 239), Qt::white, Qt::black, halfLight), false},
        {"light desktop, a dark grey placeholder", palette(QColor(239, 239, 239), Qt::white, Qt::black, QColor(80, 80, 80)), true},
    };
    for (const auto &c : cases) {
        const QPalette mended = ReadablePalette::mended(c.given);
        const QColor shown = mended.color(QPalette::Active, QPalette::PlaceholderText);
        EXPECT_GE(SystemColors::contrastRatio(shown, mended.color(QPalette::Window)), SystemColors::kTextContrast) << c.name;
        EXPECT_GE(SystemColors::contrastRatio(shown, mended.color(QPalette::Base)), SystemColors::kTextContrast) << c.name;
        // Checked in both directions: a row with `kept` false fails if the colour comes back
        // untouched, one with `kept` true fails if it was altered at all, alpha included.
        EXPECT_EQ(shown == c.given.color(QPalette::Active, QPalette::PlaceholderText), c.kept) << c.name;
    }
}

// The selection's text and the links read as any text does whatever the desktop pairs: white on
// a light blue selection (Fusion's, a dark KDE scheme's) gets a deeper blue of the same
// hue under it, a link too faint for the window a stronger shade. Pairs that read stay.
TEST(ReadablePalette, SelectionsAndLinksRead)
{
    const QColor lightText(239, 240, 241);
    const struct {
        const char *name;
        QColor window, base, highlight, highlightedText, link;
        bool kept;
    } cases[] = {
        {"Fusion's light palette", QColor(239, 239, 239), Qt::white, QColor(48, 140, 198), Qt::white, QColor(0, 0, 255), false},
        {"a dark KDE scheme", QColor(42, 46, 50), QColor(27, 30, 32), QColor(61, 174, 233), QColor(252, 252, 252),
         QColor(29, 153, 243), false},
        {"a deep selection and a readable link", QColor(239, 239, 239), Qt::white, QColor(0, 84, 147), Qt::white,
         QColor(0, 0, 238), true},
        {"dark text on a light selection", QColor(239, 239, 239), Qt::white, QColor(160, 200, 255), Qt::black,
         QColor(0, 0, 238), true},
    };
    for (const auto &c : cases) {
        QPalette given = palette(c.window, c.base, Qt::black, halfBlack);
        given.setColor(QPalette::Highlight, c.highlight);
        given.setColor(QPalette::HighlightedText, c.highlightedText);
        given.setColor(QPalette::Link, c.link);
        const QPalette mended = ReadablePalette::mended(given);
        // Both groups are checked because a view without the focus draws its selection from the
        // inactive one.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QColor highlight = mended.color(group, QPalette::Highlight);
            EXPECT_GE(SystemColors::contrastRatio(mended.color(group, QPalette::HighlightedText), highlight),
                      SystemColors::kTextContrast) << c.name;
            // The text on the selection must come back as given, so the contrast can only be
            // gained by changing the highlight behind it.
            EXPECT_EQ(mended.color(group, QPalette::HighlightedText), c.highlightedText) << c.name;
            // `hue()` is in degrees and wraps at 360, which a plain difference ignores; the blues
            // here lie between about 201 and 215, far from the wrap.
            EXPECT_LE(std::abs(highlight.hue() - c.highlight.hue()), 3) << c.name << ": the accent keeps its hue";
            const QColor link = mended.color(group, QPalette::Link);
            EXPECT_GE(SystemColors::contrastRatio(link, c.window), SystemColors::kTextContrast) << c.name;
            EXPECT_GE(SystemColors::contrastRatio(link, c.base), SystemColors::kTextContrast) << c.name;
        }
        // `kept` covers the pair: one changed colour is enough for false. Fusion's blue link
        // already has about 7.5:1 on its window, but white on its highlight has only about 3.7:1.
        EXPECT_EQ(mended.color(QPalette::Highlight) == c.highlight && mended.color(QPalette::Link) == c.link, c.kept)
            << c.name;
    }
}

// No events are processed between `setPalette` and the checks, so the mended palette has to be in
// place when `setPalette` returns.
TEST(ReadablePalette, TheApplicationFollowsADesktopThatTurnsDarkAndLightAgain)
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_TRUE(application);
    const QPalette before = QApplication::palette();
    ReadablePalette::keep(*application);

    const QColor lightText(239, 240, 241);
    QApplication::setPalette(palette(QColor(42, 46, 50), QColor(27, 30, 32), lightText, halfBlack));
    const auto readsOnItsWindow = [] {
        const QPalette now = QApplication::palette();
        return SystemColors::contrastRatio(now.color(QPalette::PlaceholderText), now.color(QPalette::Window)) >= 4.5;
    };
    EXPECT_TRUE(readsOnItsWindow());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(42, 46, 50)) << "the rest stays as given";

    // The second switch starts from the same half black, so a light placeholder left over from the
    // dark palette would fail here.
    QApplication::setPalette(palette(QColor(239, 239, 239), Qt::white, Qt::black, halfBlack));
    EXPECT_TRUE(readsOnItsWindow());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(239, 239, 239));
    QApplication::setPalette(before);
}

} // namespace
