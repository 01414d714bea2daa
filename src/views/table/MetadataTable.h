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
// `width`; a flexible one is as wide as its title and cells need, between `minimum` and
// `width`, and takes more where its cells are cut while the others leave room empty.
struct Column {
    QString title;
    int width = 0;
    int minimum = 0;
    bool fixed = false;
};

// A read-only table of a few rows: no sorting, no selection, the callout font.
QTableWidget *make(std::initializer_list<Column> columns, QWidget *parent);
// A plain text cell; the monospaced ones show SQL text.
QTableWidgetItem *textCell(const QString &text, bool monospaced = false, bool secondary = false);
// A cell of a name led by symbols (key, link), each with its help text. The name stands
// after `places` symbols' room however many it has, so that the names of a column line up.
QWidget *symbolCell(std::initializer_list<std::pair<QString, QString>> symbols, const QString &text, bool bold,
                    QWidget *parent, qsizetype places = 0);

} // namespace marlox::MetadataTable
