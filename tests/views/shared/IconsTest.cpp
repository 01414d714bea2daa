#include "views/shared/Icons.h"

#include "views/sidebar/RailRow.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>

using namespace marlox;

namespace {

double luminance(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The contrast (WCAG) of a symbol's mean opaque colour against `ground`.
double contrastOn(const QIcon &icon, const QColor &ground)
{
    const QImage image = icon.pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor pixel = image.pixelColor(x, y); pixel.alpha() >= 160) {
                sum += luminance(pixel);
                ++count;
            }
    if (count == 0)
        return 0;
    const double ink = sum / count;
    const double ground_ = luminance(ground);
    return (std::max(ink, ground_) + 0.05) / (std::min(ink, ground_) + 0.05);
}

QPalette paletteOn(const QColor &window)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, window);
    return palette;
}

// Restores the application's palette and icon theme when a case has changed them.
struct DesktopRestore {
    // The packaged theme is looked up at the first symbol: the theme kept is the one after it.
    QPalette palette = (Icons::symbol(QStringLiteral("play.fill")), QApplication::palette());
    QString theme = QIcon::themeName();
    ~DesktopRestore()
    {
        QApplication::setPalette(palette);
        QIcon::setThemeName(theme);
    }
};

} // namespace

// A symbol stands out from the ground it is drawn on, light or dark, whichever variant
// of the packaged theme the desktop names: a dark colour scheme often keeps the light
// icon theme.
TEST(Icons, SymbolsContrastWithALightOrDarkGroundWhateverVariantTheDesktopNames)
{
    const DesktopRestore restore;
    for (const char *desktopTheme : {"breeze", "breeze-dark"}) {
        for (const QColor &ground : {QColor(239, 240, 241), QColor(42, 46, 50)}) {
            SCOPED_TRACE(std::string(desktopTheme) + " on " + ground.name().toStdString());
            QIcon::setThemeName(QString::fromLatin1(desktopTheme));
            QApplication::setPalette(paletteOn(ground));
            for (const char *name : {"play.fill", "plus", "sidebar.left", "note.text", "arrow.clockwise"}) {
                SCOPED_TRACE(name);
                EXPECT_GE(contrastOn(Icons::symbol(QString::fromLatin1(name), paletteOn(ground)), ground), 3.0);
            }
        }
    }
}

// Each engine's rows in the connection list carry a symbol of their own; a tunnelled
// server's row the lock.
TEST(Icons, EachEngineHasItsOwnSymbolInTheConnectionList)
{
    QList<std::pair<QString, QImage>> drawn;
    for (const DatabaseKind kind : {DatabaseKind::postgres, DatabaseKind::mysql, DatabaseKind::sqlite, DatabaseKind::mongo}) {
        ConnectionConfig config;
        config.kind = kind;
        drawn.append({RailRow::symbol(config), QImage()});
    }
    ConnectionConfig tunnelled;
    tunnelled.ssh = SSHConfig{};
    drawn.append({RailRow::symbol(tunnelled), QImage()});
    EXPECT_EQ(drawn.last().first, QStringLiteral("lock"));
    for (auto &[name, image] : drawn) {
        image = Icons::symbol(name).pixmap(16, 16).toImage();
        ASSERT_FALSE(image.isNull()) << name.toStdString();
    }
    for (qsizetype i = 0; i < drawn.size(); ++i)
        for (qsizetype j = i + 1; j < drawn.size(); ++j)
            EXPECT_NE(drawn[i].second, drawn[j].second) << drawn[i].first.toStdString() << " and " << drawn[j].first.toStdString();
}

// Symbols shown side by side for different things are drawn apart: a query tab's chip,
// Format and the Queries switch on one bar read as three lines symbols; an inspector
// waiting for one row took the magnifier of its "No Results".
TEST(Icons, SymbolsShownTogetherForDifferentThingsDiffer)
{
    const QList<QStringList> together{
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("text.alignleft"),
         QStringLiteral("list.bullet")},
        {QStringLiteral("rectangle.and.text.magnifyingglass"), QStringLiteral("magnifyingglass")},
    };
    for (const QStringList &names : together) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QImage one = Icons::symbol(names[i]).pixmap(16, 16).toImage();
            for (qsizetype j = i + 1; j < names.size(); ++j)
                EXPECT_NE(one, Icons::symbol(names[j]).pixmap(16, 16).toImage())
                    << names[i].toStdString() << " and " << names[j].toStdString();
        }
    }
}

// A close mark is neutral on a light or a dark window: red is kept for errors and
// destructive actions, and the desktop themes' close icons are red discs.
TEST(Icons, TheCloseMarkIsDrawnInTheTextColourNotRed)
{
    DesktopRestore restore;
    for (const QColor &window : {QColor(239, 239, 239), QColor(42, 46, 50)}) {
        QPalette palette = paletteOn(window);
        palette.setColor(QPalette::WindowText, window.lightness() < 128 ? QColor(239, 240, 241) : QColor(35, 38, 41));
        palette.setColor(QPalette::ButtonText, palette.color(QPalette::WindowText));
        palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
        QApplication::setPalette(palette);
        const QImage image = Icons::symbol(QStringLiteral("xmark")).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        int reddish = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() < 160)
                    continue;
                ++opaque;
                if (pixel.hsvSaturation() > 80 && (pixel.hsvHue() < 20 || pixel.hsvHue() > 340))
                    ++reddish;
            }
        }
        EXPECT_GT(opaque, 0) << window.name().toStdString();
        EXPECT_EQ(reddish, 0) << window.name().toStdString();
        EXPECT_GE(contrastOn(Icons::symbol(QStringLiteral("xmark")), window), 3.0) << window.name().toStdString();
    }
}

// Under a dark palette an engine's symbol is still a glyph on the ground, not a coloured
// document tile: most of its box stays clear.
TEST(Icons, EngineSymbolsAreGlyphsNotSolidTilesInLightAndDarkPalettes)
{
    for (const QColor &ground : {QColor(239, 240, 241), QColor(42, 46, 50)}) {
        SCOPED_TRACE(ground.name().toStdString());
        for (const char *name : {"engine.postgres", "engine.mysql", "engine.sqlite", "engine.mongo"}) {
            SCOPED_TRACE(name);
            for (const int side : {12, 16, 22}) {
                SCOPED_TRACE(side);
                const QImage image = Icons::symbol(QString::fromLatin1(name), paletteOn(ground))
                                         .pixmap(side, side)
                                         .toImage()
                                         .convertToFormat(QImage::Format_ARGB32);
                int opaque = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        if (image.pixelColor(x, y).alpha() > 128)
                            ++opaque;
                EXPECT_GT(opaque, 0);
                EXPECT_LT(opaque, image.width() * image.height() / 2) << "a filled tile";
            }
        }
    }
}

// A coloured mark (an error's red, a success's green) on a disabled button greys as the
// button's label does, in the light and the dark palette, instead of a faded red or green.
TEST(Icons, ADisabledColouredMarkTakesTheDisabledTextColour)
{
    DesktopRestore restore;
    for (const QColor &disabledText : {QColor(190, 190, 190), QColor(98, 108, 118)}) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
        QApplication::setPalette(palette);
        const QImage image = Icons::coloured(QStringLiteral("xmark.circle.fill"), QColor(255, 59, 48))
                                 .pixmap(QSize(16, 16), QIcon::Disabled)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        int grey = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() < 200)
                    continue;
                ++opaque;
                grey += std::abs(pixel.red() - disabledText.red()) <= 8 && std::abs(pixel.green() - disabledText.green()) <= 8
                        && std::abs(pixel.blue() - disabledText.blue()) <= 8;
            }
        }
        EXPECT_GT(opaque, 20) << disabledText.name().toStdString();
        EXPECT_EQ(grey, opaque) << disabledText.name().toStdString();
    }
}
