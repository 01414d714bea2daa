#pragma once

#include <QColor>

class QPalette;
class QWidget;

namespace marlox::SystemColors {

// The contrast every text is given on what it is drawn on: 4.5:1 (WCAG AA) as the screen
// shows it. An antialiased glyph's strokes rarely cover a pixel whole and show lighter
// than its colour: an 11 px caption whose colour stood at 4.5:1 read at about 3.5:1 on
// its strokes, and reads at 4.5:1 there from about 6.5:1.
constexpr double kTextContrast = 6.5;

// The screens' named colours. The accents keep one value in light and dark, as the
// desktop's accent colours do; the secondary text colour follows the palette.
QColor red();
QColor green();
QColor orange();
QColor yellow();
QColor blue();
// Grey text for captions and less important lines, readable on the window and the fields.
QColor secondaryText(const QWidget *widget);
QColor secondaryText(const QPalette &palette);
// The faintest text (line numbers, costs, estimates): lighter than the secondary grey
// where that still reads on `background`, else as light as reads.
QColor tertiaryText(const QPalette &palette, const QColor &background);
// `colour` as a text on `background`: the same hue, darkened on a light background or
// lightened on a dark one until it reads at `contrast` (a text's contrast unless told); a
// colour that already does is kept.
QColor readableOn(const QColor &colour, const QColor &background, double contrast = kTextContrast);
// `colour` as a symbol on `background`: the same, darkened or lightened just until it
// stands out at 3:1, so a bright accent's mark does not melt into a light ground.
QColor seenOn(const QColor &colour, const QColor &background);
// The contrast ratio (1 to 21) of a possibly translucent text colour over an opaque background.
double contrastRatio(const QColor &text, const QColor &background);
// What a translucent `colour` shows over an opaque `background`.
QColor over(const QColor &colour, const QColor &background);
// A colour at a given opacity, for tinted backgrounds.
QColor withAlpha(QColor colour, qreal opacity);
// A translucent `tint` laid under `text` on `background` (a marked match): as strong as
// its own opacity where the text still reads on it, fainter where it would not.
QColor tintUnderText(const QColor &tint, const QColor &text, const QColor &background);
// Whether the palette is a dark one, decided by the window colour's lightness.
bool isDark(const QWidget *widget);

} // namespace marlox::SystemColors
