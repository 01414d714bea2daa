#include "views/shared/SystemColors.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace marlox::SystemColors {

namespace {
QPalette paletteOf(const QWidget *widget)
{
    return widget ? widget->palette() : QApplication::palette();
}
} // namespace

QColor red() { return QColor(255, 59, 48); }
QColor green() { return QColor(52, 199, 89); }
QColor blue() { return QColor(0, 122, 255); }
QColor orange() { return QColor(255, 149, 0); }
QColor yellow() { return QColor(255, 204, 0); }

QColor secondaryText(const QWidget *widget)
{
    return secondaryText(paletteOf(widget));
}

QColor secondaryText(const QPalette &palette)
{
    // The active text, whatever state the widget is in now: a label made while its screen
    // is disabled (a connection starting) would otherwise keep the faded disabled grey.
    QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    text.setAlphaF(0.55);
    return readableOn(readableOn(text, palette.color(QPalette::Active, QPalette::Window)),
                      palette.color(QPalette::Active, QPalette::Base));
}

QColor tertiaryText(const QPalette &palette, const QColor &background)
{
    return readableOn(withAlpha(palette.color(QPalette::Active, QPalette::WindowText), 0.35), background);
}

namespace {
double luminance(const QColor &colour)
{
    const auto channel = [](qreal c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

} // namespace

QColor over(const QColor &colour, const QColor &background)
{
    const qreal alpha = colour.alphaF();
    return QColor::fromRgbF(float(colour.redF() * alpha + background.redF() * (1 - alpha)),
                            float(colour.greenF() * alpha + background.greenF() * (1 - alpha)),
                            float(colour.blueF() * alpha + background.blueF() * (1 - alpha)));
}

namespace {
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a symbol needs to be seen by its shape is 3:1 (WCAG's contrast for graphical
// objects); its antialiased edges come out a little lighter, so the colour aims higher.
constexpr double kSeenContrast = 3.5;
} // namespace

double contrastRatio(const QColor &text, const QColor &background)
{
    return contrast(over(text, background), background);
}

namespace {

// `colour` over `background`, darkened on a light background or lightened on a dark one
// until it stands out by `wanted`; a colour that already does is kept.
QColor standingOut(const QColor &colour, const QColor &background, double wanted)
{
    const QColor opaqueBackground = over(background, Qt::white);
    QColor shown = over(colour, opaqueBackground);
    if (contrast(shown, opaqueBackground) >= wanted)
        return colour;
    const bool darken = luminance(opaqueBackground) > 0.18;
    for (int step = 0; step < 100 && contrast(shown, opaqueBackground) < wanted; ++step)
        shown = darken ? shown.darker(104) : shown.lighter(104);
    if (!darken && contrast(shown, opaqueBackground) < wanted)
        shown = Qt::white;
    return shown;
}

} // namespace

QColor readableOn(const QColor &colour, const QColor &background, double contrast)
{
    return standingOut(colour, background, contrast);
}

QColor seenOn(const QColor &colour, const QColor &background)
{
    return standingOut(colour, background, kSeenContrast);
}

QColor withAlpha(QColor colour, qreal opacity)
{
    colour.setAlphaF(opacity);
    return colour;
}

QColor tintUnderText(const QColor &tint, const QColor &text, const QColor &background)
{
    constexpr qreal kStep = 0.02;
    QColor fill = tint;
    while (fill.alphaF() > kStep && contrastRatio(text, over(fill, background)) < kTextContrast)
        fill.setAlphaF(fill.alphaF() - kStep);
    return fill;
}

bool isDark(const QWidget *widget)
{
    return paletteOf(widget).color(QPalette::Window).lightness() < 128;
}

} // namespace marlox::SystemColors
