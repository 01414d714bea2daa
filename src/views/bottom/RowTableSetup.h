#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QAbstractItemModel;
class QTableView;
class QWidget;

namespace marlox::RowTableSetup {

// The whole rows a table keeps in view however low the window.
constexpr int kLeastRows = 3;

// A read-only list table of the bottom pane: whole rows, no selection to keep, callout
// font, one line per row, no row numbers, a context menu asked for by position.
QTableView *make(QAbstractItemModel *model, const QString &objectName, QWidget *parent);

// Fixed widths in design points for the listed columns, sized beside the desktop's
// text; `flexible` takes the rest.
void fixColumns(QTableView &table, const QList<QPair<int, int>> &widths, int flexible);


// Widths for columns that want `wanted` and give way down to `least`, the widest first,
// so that together they take at most `room`. Where even their least widths exceed it,
// each keeps what it wants, and the row scrolls sideways.
QList<int> givingWay(const QList<int> &wanted, const QList<int> &least, int room);

} // namespace marlox::RowTableSetup
