#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QAbstractItemModel;
class QTableView;
class QWidget;

namespace marlox::RowTableSetup {

// A read-only list table of the bottom pane: whole rows, no selection to keep, callout
// font, one line per row, no row numbers, a context menu asked for by position.
QTableView *make(QAbstractItemModel *model, const QString &objectName, QWidget *parent);

// Fixed widths in design points for the listed columns, sized beside the desktop's
// text; `flexible` takes the rest.
void fixColumns(QTableView &table, const QList<QPair<int, int>> &widths, int flexible);

// Every column but `flexible` as wide as its title and its rows' contents (cell widgets
// included); `flexible` takes the rest.
void fitColumns(QTableView &table, int flexible);

} // namespace marlox::RowTableSetup
