/*
 * Draws a fixed set of named symbols as vector icons in colours the caller picks. A name is
 * matched to a Drawing, an outline on a 16-unit grid with flags for how to paint it, and
 * drawnSymbol wraps that in an icon engine holding its own copy and two colours. When Qt asks for
 * a paint or a pixmap, the engine passes the drawing to paintDrawing, which scales the grid to the
 * requested box. The colours are fixed when the icon is made, so a palette change needs a new
 * icon.
 */
#include "views/shared/DrawnSymbols.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <cmath>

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

// A four-pointed star. Each curve runs from one tip to the next with its control point near the
// centre, which bends the sides inwards; for a radius of 6 that point lies 1.32 units out on both
// axes.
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

// The path keeps QPainterPath's default odd-even fill, so the small ellipse inside the large one
// becomes a hole. The shaft and teeth only touch their neighbours: an overlap would turn into a
// hole too.
QPainterPath key()
{
    QPainterPath path;
    path.addEllipse(QPointF(5, 8), 3.5, 3.5);
    path.addEllipse(QPointF(4.5, 8), 1.2, 1.2);
    path.addRect(8.5, 7, 6.5, 2);
    path.addRect(12, 9, 1.5, 2.5);
    path.addRect(14, 9, 1, 2);
    return path;
}

// An open line, meant to be stroked and not filled: a fill would join its ends into a triangle.
QPainterPath checkmark()
{
    QPainterPath path;
    path.moveTo(3, 8.5);
    path.lineTo(6.5, 12);
    path.lineTo(13, 4);
    return path;
}

QPainterPath cross()
{
    QPainterPath path;
    path.moveTo(4.5, 4.5);
    path.lineTo(11.5, 11.5);
    path.moveTo(11.5, 4.5);
    path.lineTo(4.5, 11.5);
    return path;
}

QPainterPath numberOneInCircle()
{
    QPainterPath path;
    path.addEllipse(QPointF(8, 8), 6.5, 6.5);
    path.moveTo(6.5, 5.5);
    path.lineTo(8.5, 4.5);
    path.lineTo(8.5, 11.5);
    path.moveTo(6.5, 11.5);
    path.lineTo(10.5, 11.5);
    return path;
}

// The symbols whose meaning is their colour (a success, a failure, a warning, a stop)
// are filled shapes with their mark cut out, so the whole glyph takes the colour and
// nothing draws a box around it.
QPainterPath disc(qreal radius = 7)
{
    QPainterPath path;
    path.addEllipse(QPointF(8, 8), radius, radius);
    return path;
}

// The mark is a bare line without area, so it is first widened into a shape 1.8 units across with
// round ends; that shape is what gets subtracted.
QPainterPath cutOut(const QPainterPath &shape, const QPainterPath &mark)
{
    QPainterPathStroker stroker;
    stroker.setWidth(1.8);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return shape.subtracted(stroker.createStroke(mark));
}

QPainterPath checkmarkInDisc()
{
    QPainterPath check;
    check.moveTo(4.8, 8.3);
    check.lineTo(7, 10.5);
    check.lineTo(11.2, 5.6);
    return cutOut(disc(), check);
}

// The cross cut out of a filled disc or octagon.
QPainterPath innerCross()
{
    QPainterPath cross;
    cross.moveTo(5.6, 5.6);
    cross.lineTo(10.4, 10.4);
    cross.moveTo(10.4, 5.6);
    cross.lineTo(5.6, 10.4);
    return cross;
}

QPainterPath crossInDisc()
{
    return cutOut(disc(), innerCross());
}

QPainterPath crossInOctagon()
{
    // A regular octagon filling the 16-unit box as the disc does, a flat edge on each side.
    QPolygonF octagon;
    // Starting at 22.5 degrees puts the first corner near (14.7, 10.8) and the last near (14.7,
    // 5.2), so the right side stands upright.
    for (int corner = 0; corner < 8; ++corner) {
        const qreal angle = (22.5 + 45.0 * corner) * M_PI / 180.0;
        octagon << QPointF(8 + 7.3 * std::cos(angle), 8 + 7.3 * std::sin(angle));
    }
    QPainterPath shape;
    shape.addPolygon(octagon);
    shape.closeSubpath();
    return cutOut(shape, innerCross());
}

// The bar and dot already have area and are subtracted as they are; cutOut would trace their
// outlines instead.
QPainterPath exclamationInDisc()
{
    QPainterPath mark;
    // Bolder than the triangle's mark: the rail draws this disc at a dozen pixels.
    mark.addRoundedRect(QRectF(6.9, 3.3, 2.2, 6.1), 1.1, 1.1);
    mark.addEllipse(QPointF(8, 11.8), 1.3, 1.3);
    return disc().subtracted(mark);
}

QPainterPath infoInDisc()
{
    QPainterPath mark;
    mark.addEllipse(QPointF(8, 4.4), 1.3, 1.3);
    mark.addRoundedRect(QRectF(6.9, 6.6, 2.2, 6.1), 1.1, 1.1);
    return disc().subtracted(mark);
}

QPainterPath warningTriangle()
{
    QPainterPath triangle;
    triangle.moveTo(8, 1.2);
    triangle.lineTo(15.2, 14.4);
    triangle.lineTo(0.8, 14.4);
    triangle.closeSubpath();
    QPainterPath mark;
    mark.addRoundedRect(QRectF(7.1, 5.4, 1.8, 5.2), 0.9, 0.9);
    mark.addEllipse(QPointF(8, 12.3), 1.05, 1.05);
    return triangle.subtracted(mark);
}

// Taking a disc of radius 5.6 from one of 7 leaves a ring 1.4 units thick, and the square added
// inside stays clear of it.
QPainterPath stopInRing()
{
    QPainterPath path = disc().subtracted(disc(5.6));
    path.addRoundedRect(QRectF(5.5, 5.5, 5, 5), 1, 1);
    return path;
}

// An outline with its painting flags. The defaults give a line drawing: stroked, neither filled
// nor slashed.
struct Drawing {
    QPainterPath outline;
    bool filled = false;
    bool slashed = false;
    bool stroked = true; // a cut-out shape is filled only, so its marks keep their width
};

// Names match exactly, case included. One that is not listed gives no drawing, which drawnSymbol
// passes on to its caller as no icon.
std::optional<Drawing> drawingFor(const QString &name)
{
    if (name == QStringLiteral("bolt"))
        return Drawing{bolt()};
    if (name == QStringLiteral("bolt.fill"))
        return Drawing{bolt(), true};
    if (name == QStringLiteral("bolt.slash"))
        return Drawing{bolt(), false, true};
    if (name == QStringLiteral("sparkles"))
        return Drawing{sparkles(), true};
    if (name == QStringLiteral("key.fill"))
        return Drawing{key(), true};
    if (name == QStringLiteral("checkmark"))
        return Drawing{checkmark()};
    if (name == QStringLiteral("xmark"))
        return Drawing{cross()};
    if (name == QStringLiteral("1.circle"))
        return Drawing{numberOneInCircle()};
    if (name == QStringLiteral("checkmark.circle.fill"))
        return Drawing{checkmarkInDisc(), true, false, false};
    if (name == QStringLiteral("xmark.circle.fill"))
        return Drawing{crossInDisc(), true, false, false};
    if (name == QStringLiteral("xmark.octagon.fill"))
        return Drawing{crossInOctagon(), true, false, false};
    if (name == QStringLiteral("exclamationmark.circle.fill"))
        return Drawing{exclamationInDisc(), true, false, false};
    if (name == QStringLiteral("info.circle.fill"))
        return Drawing{infoInDisc(), true, false, false};
    // The theme's warning is a speech bubble, and tinted in a warning's orange it read as
    // a pale bubble, not as a warning: the triangle is drawn for both.
    if (name == QStringLiteral("exclamationmark.triangle.fill") || name == QStringLiteral("exclamationmark.triangle"))
        return Drawing{warningTriangle(), true, false, false};
    if (name == QStringLiteral("stop.circle"))
        return Drawing{stopInRing(), true, false, false};
    return std::nullopt;
}

void paintDrawing(QPainter &painter, const Drawing &drawing, const QRectF &box, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The largest centred square is used, so a symbol is not stretched: a box of 32 by 20 gives a
    // side of 20, a left offset of 6 and a scale of 1.25.
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center() - QPointF(side, side) / 2);
    painter.scale(side / 16.0, side / 16.0);
    // Pen widths are in grid units and grow with the symbol: 1.2 becomes 2.4 pixels at a side of
    // 32.
    QPen pen(colour, 1.2);
    pen.setJoinStyle(Qt::RoundJoin);
    if (drawing.stroked)
        painter.setPen(pen);
    else
        painter.setPen(Qt::NoPen);
    painter.setBrush(drawing.filled ? QBrush(colour) : Qt::NoBrush);
    painter.drawPath(drawing.outline);
    // The slash is drawn after the outline so that it crosses over it, with a wider, round-ended
    // pen.
    if (drawing.slashed) {
        pen.setWidthF(1.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(2, 2), QPointF(14, 14));
    }
    painter.restore();
}

// Paints at whatever size a button or menu asks for, so no set of pixmaps is rendered
// up front for sizes nobody shows.
class DrawnIconEngine final : public QIconEngine {
public:
    DrawnIconEngine(Drawing drawing, QColor normal, QColor disabled)
        : m_drawing(std::move(drawing)), m_normal(normal), m_disabled(disabled)
    {
    }

    // Modes other than Disabled share the normal colour, and the on/off state makes no difference.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        paintDrawing(*painter, m_drawing, rect, mode == QIcon::Disabled ? m_disabled : m_normal);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined, so it must be cleared before the symbol is
        // painted on it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    // QIcon calls this when a shared icon has to detach; the copy carries the drawing and both
    // colours.
    QIconEngine *clone() const override { return new DrawnIconEngine(*this); }

private:
    Drawing m_drawing;
    QColor m_normal;
    QColor m_disabled;
};

} // namespace

// Takes both colours from the palette's window text, naming the Active group so that the icon does
// not depend on the palette's current group.
std::optional<QIcon> drawnSymbol(const QString &name, const QPalette &palette)
{
    return drawnSymbol(name, palette.color(QPalette::Active, QPalette::WindowText),
                       palette.color(QPalette::Disabled, QPalette::WindowText));
}

std::optional<QIcon> drawnSymbol(const QString &name, const QColor &colour, const QColor &disabled)
{
    const std::optional<Drawing> drawing = drawingFor(name);
    if (!drawing)
        return std::nullopt;
    // The icon takes ownership of the engine and deletes it.
    return QIcon(new DrawnIconEngine(*drawing, colour, disabled));
}

} // namespace marlox::Icons
