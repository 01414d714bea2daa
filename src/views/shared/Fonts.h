#pragma once

#include <QFont>

namespace marlox::Fonts {

// Sizes in the screens are given against a 13 pt body text; the desktop's general font
// stands for that size and every other size scales from it by the same ratio.
qreal scaled(qreal designPoints);

// A length given in design points, in pixels: the screens' points are pixels beside a
// 13-pixel body text, so the desktop's body text in pixels sets the scale.
int pixels(qreal designPoints);

// The desktop's general font at a design size.
QFont ui(qreal designPoints = 13, QFont::Weight weight = QFont::Normal);

// The desktop's fixed-width font at a design size, for SQL text and grids.
QFont fixed(qreal designPoints = 13);

// The named text styles of the screens, at their design sizes.
QFont headline();  // 13, semibold
QFont callout();   // 12
QFont caption();   // 10
QFont caption2();  // 10

} // namespace marlox::Fonts
