/*
 * Computes where the boxes of the diagram go, how big they and the whole drawing are, and the
 * curve between two of them, as pure functions that keep no state. autoLayout stacks boxes by
 * boxHeight, contentSize measures the result with boxHeight and boxWidth, and link takes widths
 * its caller got from boxWidth. Sizes and positions are in drawing units; dragged is where the
 * zoom enters, to turn screen distances into them.
 */
#include "views/schema/ERLayout.h"

#include "views/shared/Fonts.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace marlox::ERLayout {

// Rows past kMaxRows add nothing: 3 columns give 26 + 54 + 8 = 88, and 20 columns count as 14, 26
// + 252 + 8 = 286.
double boxHeight(int columnCount)
{
    return kHeaderHeight + kRowHeight * std::min(columnCount, kMaxRows) + 8;
}

double boxWidth(const QList<ColumnInfo> &columns)
{
    const QFontMetricsF name(Fonts::caption());
    const QFontMetricsF type(Fonts::caption2());
    double widest = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(columns.size(), kMaxRows); ++i)
        widest = std::max(widest, std::ceil(name.horizontalAdvance(columns.at(i).name)) + 1 + kTypeGap
                                      + std::ceil(type.horizontalAdvance(columns.at(i).type)) + 1);
    // The fixed parts take 28 beside the widest row, so a row of 150 asks for 178 and gets 220,
    // one of 200 gets 228, and one of 240 is cut from 268 to 260. The sum mirrors the room that
    // ERTableBox::rowTexts works out, and the two must change together.
    return std::clamp(2 * kBoxPadding + kMarkSize + 4 + widest, kBoxWidth, kWidestBox);
}

ERPositions autoLayout(const QList<TableRef> &tables, const ERColumns &columns, const ERForeignKeys &fks)
{
    QHash<TableRef, int> incoming;
    for (const QList<ForeignKeyInfo> &keys : fks) {
        for (const ForeignKeyInfo &key : keys)
            ++incoming[key.refTable];
    }
    // The most referenced tables first, then by name: their places in `tables` are
    // sorted, with each table's count looked up once.
    QList<int> references;
    references.reserve(tables.size());
    for (const TableRef &table : tables)
        references.append(incoming.value(table));
    QList<qsizetype> order(tables.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so tables of the same name in different schemas keep the order they have in
    // `tables`.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (references[a] != references[b])
            return references[a] > references[b];
        return tables[a].name < tables[b].name;
    });

    // Five tables give ⌈2.24⌉ = 3 columns at x 30, 310 and 590; the fourth table goes back under
    // the first. If the first is 88 high, the fourth starts at 30 + 88 + 40 = 158.
    const int gridColumns = std::max(1, int(std::ceil(std::sqrt(double(tables.size())))));
    QList<double> nextY(gridColumns, 30);
    ERPositions positions;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const TableRef &table = tables[order[i]];
        const int column = int(i % gridColumns);
        positions.insert(table, QPointF((kBoxWidth + 60) * column + 30, nextY[column]));
        nextY[column] += boxHeight(int(columns.value(table).size())) + 40;
    }
    return positions;
}

QSizeF contentSize(const ERPositions &positions, const QList<TableRef> &tables, const ERColumns &columns)
{
    double width = 800;
    if (!positions.isEmpty()) {
        width = 0;
        for (auto position = positions.cbegin(); position != positions.cend(); ++position)
            width = std::max(width, position.value().x() + boxWidth(columns.value(position.key())));
    }
    double height = 600;
    if (!tables.isEmpty()) {
        height = 0;
        for (const TableRef &table : tables)
            height = std::max(height, positions.value(table).y() + boxHeight(int(columns.value(table).size())));
    }
    return QSizeF(std::max(800.0, width + 60), std::max(500.0, height + 60));
}

Link link(QPointF from, double fromWidth, QPointF to, double toWidth, int columnIndex)
{
    // Boxes at the same x count as leftward: the curve leaves the source's left side and enters
    // the target's right side.
    const bool rightward = from.x() < to.x();
    const QPointF start(rightward ? from.x() + fromWidth : from.x(),
                        from.y() + kHeaderHeight + kRowHeight * std::min(columnIndex, kMaxRows - 1) + kRowHeight / 2);
    const QPointF end(rightward ? to.x() : to.x() + toWidth, to.y() + kHeaderHeight / 2);
    // Half the gap plus 20 keeps a bend even when the sides nearly touch. From x 250 to 310 the
    // reach is 50, so the control points lie at 300 and 260.
    const double reach = std::abs(end.x() - start.x()) / 2 + 20;
    const double direction = rightward ? 1 : -1;
    QPainterPath curve(start);
    curve.cubicTo(QPointF(start.x() + direction * reach, start.y()), QPointF(end.x() - direction * reach, end.y()), end);
    return Link{curve, end};
}

QPointF dragged(QPointF positionAtPress, QPointF pointerOffset, double zoom)
{
    const QPointF moved = positionAtPress + pointerOffset / zoom;
    return QPointF(std::max(0.0, moved.x()), std::max(0.0, moved.y()));
}

double zoomedIn(double zoom) { return std::min(zoom + kZoomStep, kMaxZoom); }
double zoomedOut(double zoom) { return std::max(zoom - kZoomStep, kMinZoom); }

QString zoomText(double zoom)
{
    return QString::number(qint64(zoom * 100)) + u'%';
}

} // namespace marlox::ERLayout
