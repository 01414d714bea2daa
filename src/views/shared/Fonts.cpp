#include "views/shared/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace marlox::Fonts {

namespace {
constexpr qreal kDesignBodyPoints = 13.0;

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
    font.setPointSizeF(scaled(designPoints));
    font.setWeight(weight);
    return font;
}

QFont fixed(qreal designPoints)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(scaled(designPoints));
    return font;
}

QFont headline() { return ui(13, QFont::DemiBold); }
QFont callout() { return ui(12); }
QFont caption() { return ui(10); }
QFont caption2() { return ui(10); }

} // namespace marlox::Fonts
