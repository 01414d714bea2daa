#include "views/shared/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>

namespace marlox::Fonts {

namespace {
constexpr qreal kDesignBodyPoints = 13.0;
// No text is set smaller than 11 px at 96 dpi: the screens' smallest sizes were drawn
// for a 13 pt body, and a smaller desktop font would scale them below readable.
constexpr qreal kSmallestPoints = 11.0 * 72.0 / 96.0;

qreal bodyPoints()
{
    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    return general.pointSizeF() > 0 ? general.pointSizeF() : 10.0;
}
} // namespace

qreal scaled(qreal designPoints)
{
    return designPoints * bodyPoints() / kDesignBodyPoints;
}

int pixels(qreal designPoints)
{
    const int bodyPixels = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).pixelSize();
    return int(designPoints * (bodyPixels > 0 ? bodyPixels : kDesignBodyPoints) / kDesignBodyPoints + 0.5);
}

QFont ui(qreal designPoints, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(std::max(scaled(designPoints), kSmallestPoints));
    font.setWeight(weight);
    return font;
}

QFont fixed(qreal designPoints)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(std::max(scaled(designPoints), kSmallestPoints));
    return font;
}

QFont headline() { return ui(13, QFont::DemiBold); }
QFont callout() { return ui(12); }
QFont caption() { return ui(10); }
QFont caption2() { return ui(10); }

} // namespace marlox::Fonts
