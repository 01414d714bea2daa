#pragma once

#include "model/Schema.h"

#include <QGraphicsObject>
#include <QSet>

#include <functional>

namespace marlox {

// The card of one table in the ER diagram: its name over up to fourteen column rows,
// each marked as key or reference. Dragging it reports where it should go; the diagram
// decides and moves it.
class ERTableBox : public QGraphicsObject {
    Q_OBJECT
public:
    // Called with the pointer's offset (in view pixels) since the press, once the drag
    // has started.
    using DragHandler = std::function<void(const TableRef &table, QPointF positionAtPress, QPointF pointerOffset)>;

    ERTableBox(TableRef table, QList<ColumnInfo> columns, QSet<QString> fkColumns, DragHandler onDrag);

    const TableRef &table() const { return m_table; }

    // A column row's texts as drawn, each shortened with "…" only where the row cannot
    // hold both whole.
    struct RowTexts {
        QString name;
        QString type;
    };
    RowTexts rowTexts(qsizetype row) const;
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    TableRef m_table;
    QList<ColumnInfo> m_columns;
    QSet<QString> m_fkColumns;
    DragHandler m_onDrag;
    double m_width;
    QPointF m_positionAtPress;
    QPoint m_pressScreenPos;
    bool m_dragging = false;
};

} // namespace marlox
