/*
 * Draws each header section inside its visible part instead of its full width.
 */
#include "views/results/GridHeader.h"

namespace marlox {

GridHeader::GridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextElideMode(Qt::ElideRight);
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // In a 400-pixel viewport, a section at -300 that is 500 wide is painted from 0 with a width
    // of 200.
    const QRect shown = rect.intersected(viewport()->rect());
    QHeaderView::paintSection(painter, shown.isEmpty() ? rect : shown, logicalIndex);
}

} // namespace marlox
