#include "views/shared/Icons.h"

#include <QImage>
#include <QPalette>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// How many pixels of the image carry the colour (alpha aside), a rough measure of ink.
int inkOf(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200 && pixel.red() == colour.red() && pixel.green() == colour.green()
                && pixel.blue() == colour.blue())
                ++count;
        }
    return count;
}

QPalette paletteOf(const QColor &text, const QColor &disabled)
{
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::WindowText, text);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, text);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    return palette;
}

} // namespace

// The symbols no theme has in the look needed are drawn in the palette's text colour at any
// size asked for, greyed when disabled.
TEST(DrawnSymbolsTest, PaintAtTheAskedSizeInThePalettesColours)
{
    const QColor text(200, 20, 20);
    const QColor disabled(20, 20, 200);
    for (const char *name : {"bolt", "bolt.fill", "bolt.slash", "sparkles", "key.fill", "checkmark", "1.circle",
                             "checkmark.circle.fill", "xmark.circle.fill", "xmark.octagon.fill", "exclamationmark.triangle.fill",
                             "stop.circle"}) {
        SCOPED_TRACE(name);
        const QIcon icon = Icons::symbol(QString::fromLatin1(name), paletteOf(text, disabled));
        for (const int side : {13, 16, 40}) {
            const QPixmap normal = icon.pixmap(QSize(side, side), QIcon::Normal);
            ASSERT_EQ(normal.size(), QSize(side, side));
            EXPECT_GT(inkOf(normal.toImage(), text), 0);
            EXPECT_EQ(inkOf(normal.toImage(), disabled), 0);
            const QPixmap greyed = icon.pixmap(QSize(side, side), QIcon::Disabled);
            EXPECT_GT(inkOf(greyed.toImage(), disabled), 0);
            EXPECT_EQ(inkOf(greyed.toImage(), text), 0);
        }
    }
    // A filled outline carries more ink than the same outline drawn empty.
    const QPalette palette = paletteOf(text, disabled);
    EXPECT_GT(inkOf(Icons::symbol(QStringLiteral("bolt.fill"), palette).pixmap(32, 32).toImage(), text),
              inkOf(Icons::symbol(QStringLiteral("bolt"), palette).pixmap(32, 32).toImage(), text));
}
