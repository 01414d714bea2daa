#pragma once

#include "model/Schema.h"

#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

namespace marlox {

using ERColumns = QHash<TableRef, QList<ColumnInfo>>;
using ERForeignKeys = QHash<TableRef, QList<ForeignKeyInfo>>;
using ERPositions = QHash<TableRef, QPointF>;

// The geometry of an ER diagram in drawing coordinates (before zoom): where the boxes go,
// how big the drawing is, the curve of each link and how a dragged box moves.
namespace ERLayout {

constexpr double kBoxWidth = 220;
// A box whose rows need more is wider, up to this: the 60 between two columns of the grid
// keeps room for the links.
constexpr double kWidestBox = 260;
// Inside a box: its padding on either side, a row's key or link mark, and the room
// between a column's name and its type.
constexpr double kBoxPadding = 8;
constexpr double kMarkSize = 8;
constexpr double kTypeGap = 4;
constexpr double kRowHeight = 18;
constexpr double kHeaderHeight = 26;
// A box lists at most this many columns, then a "… n more" line.
constexpr int kMaxRows = 14;
constexpr double kMinZoom = 0.3;
constexpr double kMaxZoom = 2.5;
constexpr double kZoomStep = 0.1;
// A press becomes a drag after the pointer has moved this far.
constexpr double kDragStart = 10;

// The height of a table's box without its "more" line.
double boxHeight(int columnCount);
// The width of a table's box: room for each row's name and type whole, between
// kBoxWidth and kWidestBox.
double boxWidth(const QList<ColumnInfo> &columns);

// Grid placement: the most referenced tables first (then by name), dealt out over
// ⌈√n⌉ columns, each column stacking its boxes from the top.
ERPositions autoLayout(const QList<TableRef> &tables, const ERColumns &columns, const ERForeignKeys &fks);

// The extent of the drawing: at least 800 × 500, with a 60 margin past the farthest box.
QSizeF contentSize(const ERPositions &positions, const QList<TableRef> &tables, const ERColumns &columns);

struct Link {
    QPainterPath curve;
    QPointF end; // where the dot goes: the middle of the target's title row
};
// The link of a foreign key on the `columnIndex`-th column of the box at `from`, `fromWidth`
// wide, to the box at `to`, `toWidth` wide: it leaves the side of the source facing the
// target.
Link link(QPointF from, double fromWidth, QPointF to, double toWidth, int columnIndex);

// Where a dragged box goes: its position when the drag began plus the pointer's offset
// since then (in screen units, so divided by the zoom), never left of or above the origin.
QPointF dragged(QPointF positionAtPress, QPointF pointerOffset, double zoom);

double zoomedIn(double zoom);
double zoomedOut(double zoom);
// The zoom as the toolbar shows it: truncated percent, e.g. "100%".
QString zoomText(double zoom);

} // namespace ERLayout

} // namespace marlox
