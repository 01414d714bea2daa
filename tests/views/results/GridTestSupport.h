#pragma once

#include "model/QueryResult.h"
#include "views/results/DataGridView.h"
#include "views/results/GridTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStringList>
#include <QTest>

#include <cstdlib>

namespace marlox::test {

// A result of text columns built from rows of texts (nullopt for NULL).
inline QueryResult textResult(const QStringList &names, const QList<CellRow> &rows, const QStringList &types = {})
{
    QueryResult result;
    for (qsizetype i = 0; i < names.size(); ++i)
        result.columns.append(ColumnMeta{i, names.at(i), types.value(i, QStringLiteral("text"))});
    for (qsizetype i = 0; i < rows.size(); ++i)
        result.rows.append(ResultRow{i, rows.at(i)});
    result.statement = QStringLiteral("SELECT");
    return result;
}

// The texts a grid shows in one column, top to bottom.
inline QStringList shownColumn(const DataGridView &grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        texts.append(grid.model()->index(row, column).data().toString());
    return texts;
}

// Clicks the header of a model column.
inline void clickHeader(DataGridView &grid, int section)
{
    QHeaderView *header = grid.table()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at, QApplication::doubleClickInterval() + 10);
}

// The centre of a cell in the grid's viewport.
inline QPoint cellCentre(const DataGridView &grid, int row, int column)
{
    return grid.table()->visualRect(grid.model()->index(row, column)).center();
}

inline void clickCell(DataGridView &grid, int row, int column, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = {})
{
    // Spaced beyond the double-click interval, so that two clicks stay two clicks.
    QTest::mouseClick(grid.table()->viewport(), button, modifiers, cellCentre(grid, row, column),
                      QApplication::doubleClickInterval() + 10);
}

// How many pixels of the header's text colour the header shows inside the part of a
// model column that is in sight (its edges left out): none where the name is off screen.
inline int headerInkInSight(const DataGridView &grid, int column)
{
    QHeaderView *header = grid.table()->horizontalHeader();
    const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
    const QRect inSight = section.intersected(header->viewport()->rect()).adjusted(4, 2, -4, -2);
    const QImage image = header->viewport()->grab().toImage();
    const int text = header->palette().color(QPalette::ButtonText).lightness();
    const int ground = header->palette().color(QPalette::Button).lightness();
    int ink = 0;
    for (int y = inSight.top(); y <= inSight.bottom(); ++y) {
        for (int x = inSight.left(); x <= inSight.right(); ++x) {
            const int lightness = image.pixelColor(x, y).lightness();
            if (std::abs(lightness - text) < std::abs(lightness - ground) / 2)
                ++ink;
        }
    }
    return ink;
}

} // namespace marlox::test
