#pragma once

#include <QColor>

class QWidget;

namespace marlox::SystemColors {

// The screens' named colours. The accents keep one value in light and dark, as the
// desktop's accent colours do; the secondary text colour follows the palette.
QColor red();
QColor green();
QColor orange();
QColor yellow();
QColor blue();
// Grey text for captions and less important lines.
QColor secondaryText(const QWidget *widget);
// A colour at a given opacity, for tinted backgrounds.
QColor withAlpha(QColor colour, qreal opacity);
// Whether the palette is a dark one, decided by the window colour's lightness.
bool isDark(const QWidget *widget);

} // namespace marlox::SystemColors
