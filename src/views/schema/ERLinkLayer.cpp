/*
 * Draws the foreign keys of the diagram as one graphics item. setDiagram works out the curves and
 * their common bounds once, and paint only strokes what is stored, so setDiagram has to be called
 * again whenever a box moves or the tables change.
 */
#include "views/schema/ERLinkLayer.h"

#include "views/shared/SystemColors.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace marlox {

ERLinkLayer::ERLinkLayer()
{
    setZValue(0);
    setAcceptedMouseButtons(Qt::NoButton);
}

void ERLinkLayer::setDiagram(const ERColumns &columns, const ERForeignKeys &fks, const ERPositions &positions)
{
    // The scene must hear of the change while boundingRect still returns the old bounds, or its
    // index and repainting go stale.
    prepareGeometryChange();
    m_links.clear();
    m_bounds = QRectF();
    for (auto entry = fks.cbegin(); entry != fks.cend(); ++entry) {
        const auto from = positions.constFind(entry.key());
        if (from == positions.cend())
            continue;
        const QList<ColumnInfo> tableColumns = columns.value(entry.key());
        for (const ForeignKeyInfo &key : entry.value()) {
            const auto to = positions.constFind(key.refTable);
            if (to == positions.cend())
                continue;
            const auto column = std::find_if(tableColumns.cbegin(), tableColumns.cend(),
                                             [&](const ColumnInfo &c) { return c.name == key.column; });
            // A column that is not found in the table's list starts its curve at the first row.
            const int index = column == tableColumns.cend() ? 0 : int(column - tableColumns.cbegin());
            ERLayout::Link link = ERLayout::link(*from, ERLayout::boxWidth(tableColumns), *to,
                                                 ERLayout::boxWidth(columns.value(key.refTable)), index);
            // The dot reaches 4 past the curve's end and the pen 0.75 to either side; 6 covers
            // both, so nothing is painted outside the bounds.
            m_bounds |= link.curve.boundingRect().adjusted(-6, -6, 6, 6);
            m_links.append(std::move(link));
        }
    }
    update();
}

QRectF ERLinkLayer::boundingRect() const
{
    return m_bounds;
}

void ERLinkLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *widget)
{
    const QColor accent = (widget ? widget->palette() : QApplication::palette()).color(QPalette::Highlight);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(SystemColors::withAlpha(accent, 0.7), 1.5));
    for (const ERLayout::Link &link : std::as_const(m_links))
        painter->drawPath(link.curve);
    // The dots come in a second pass, so no curve crosses over a dot.
    painter->setPen(Qt::NoPen);
    painter->setBrush(accent);
    for (const ERLayout::Link &link : std::as_const(m_links))
        painter->drawEllipse(link.end, 4, 4);
    painter->restore();
}

} // namespace marlox
