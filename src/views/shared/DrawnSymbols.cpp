#include "views/shared/DrawnSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <functional>

namespace marlox::Icons {

namespace {

// Outlines on a 16 × 16 grid.
QPainterPath bolt()
{
    QPainterPath path;
    path.moveTo(9.5, 1);
    path.lineTo(3.5, 9);
    path.lineTo(7.5, 9);
    path.lineTo(6.5, 15);
    path.lineTo(12.5, 7);
    path.lineTo(8.5, 7);
    path.closeSubpath();
    return path;
}

QPainterPath pin()
{
    QPainterPath path;
    path.addEllipse(QPointF(8, 4.5), 3.5, 3.5);
    path.moveTo(4, 9);
    path.lineTo(12, 9);
    path.lineTo(10.5, 7);
    path.lineTo(5.5, 7);
    path.closeSubpath();
    path.addRect(7.4, 9, 1.2, 6);
    return path;
}

QPainterPath sparkle(QPointF centre, qreal radius)
{
    QPainterPath path;
    const qreal waist = radius * 0.22;
    path.moveTo(centre.x(), centre.y() - radius);
    path.quadTo(centre.x() + waist, centre.y() - waist, centre.x() + radius, centre.y());
    path.quadTo(centre.x() + waist, centre.y() + waist, centre.x(), centre.y() + radius);
    path.quadTo(centre.x() - waist, centre.y() + waist, centre.x() - radius, centre.y());
    path.quadTo(centre.x() - waist, centre.y() - waist, centre.x(), centre.y() - radius);
    return path;
}

QPainterPath sparkles()
{
    QPainterPath path = sparkle(QPointF(6.5, 9), 6);
    path.addPath(sparkle(QPointF(12.5, 3.5), 3));
    return path;
}

struct Drawing {
    QPainterPath outline;
    bool filled = false;
    bool slashed = false;
};

std::optional<Drawing> drawingFor(const QString &name)
{
    if (name == QStringLiteral("bolt"))
        return Drawing{bolt()};
    if (name == QStringLiteral("bolt.fill"))
        return Drawing{bolt(), true};
    if (name == QStringLiteral("bolt.slash"))
        return Drawing{bolt(), false, true};
    if (name == QStringLiteral("pin"))
        return Drawing{pin()};
    if (name == QStringLiteral("pin.fill"))
        return Drawing{pin(), true};
    if (name == QStringLiteral("pin.slash"))
        return Drawing{pin(), false, true};
    if (name == QStringLiteral("sparkles"))
        return Drawing{sparkles(), true};
    return std::nullopt;
}

QPixmap render(const Drawing &drawing, int size, const QColor &colour)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    QPen pen(colour, 1.2);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(drawing.filled ? QBrush(colour) : Qt::NoBrush);
    painter.drawPath(drawing.outline);
    if (drawing.slashed) {
        pen.setWidthF(1.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(2, 2), QPointF(14, 14));
    }
    return pixmap;
}

} // namespace

std::optional<QIcon> drawnSymbol(const QString &name, const QPalette &palette)
{
    const std::optional<Drawing> drawing = drawingFor(name);
    if (!drawing)
        return std::nullopt;
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        icon.addPixmap(render(*drawing, size, palette.color(QPalette::Active, QPalette::WindowText)), QIcon::Normal);
        icon.addPixmap(render(*drawing, size, palette.color(QPalette::Disabled, QPalette::WindowText)), QIcon::Disabled);
    }
    return icon;
}

} // namespace marlox::Icons
