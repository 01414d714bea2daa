#pragma once

#include <QHeaderView>

namespace marlox {

// The column header of a grid. Names read from the column's leading edge, and a column
// wider than what shows of it paints its name, sort arrow and edges in the part that
// shows: a long value's column scrolled half out of sight still says what it holds.
class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GridHeader(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

} // namespace marlox
