#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

class QFont;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace marlox::MetadataTable {

// A column of a metadata table: its title and its width. A fixed column takes exactly
// `width`; a flexible one starts at `width` and never goes below `minimum`.
struct Column {
    QString title;
    int width = 0;
    int minimum = 0;
    bool fixed = false;
};

// A read-only table of a few rows: no sorting, no selection, the callout font.
QTableWidget *make(std::initializer_list<Column> columns, QWidget *parent);
// Sets a flexible column as wide as its title and cells need, between `minimum` and
// `ideal`: short names leave the room to the column that stretches.
void fitColumn(QTableWidget &table, int column, int minimum, int ideal);
// A plain text cell; the monospaced ones show SQL text.
QTableWidgetItem *textCell(const QString &text, bool monospaced = false, bool secondary = false);
// A cell of a name led by symbols (key, link), each with its help text. The name stands
// after `places` symbols' room however many it has, so that the names of a column line up.
QWidget *symbolCell(std::initializer_list<std::pair<QString, QString>> symbols, const QString &text, bool bold,
                    QWidget *parent, qsizetype places = 0);

} // namespace marlox::MetadataTable
