#pragma once

#include "views/schema/ERLayout.h"

#include <QGraphicsItem>

namespace marlox {

// The foreign-key curves beneath the boxes: one per key whose two tables are both in
// the diagram, ending in a dot on the referenced table's title row.
class ERLinkLayer : public QGraphicsItem {
public:
    ERLinkLayer();

    void setDiagram(const ERColumns &columns, const ERForeignKeys &fks, const ERPositions &positions);
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QList<ERLayout::Link> m_links;
    QRectF m_bounds;
};

} // namespace marlox
